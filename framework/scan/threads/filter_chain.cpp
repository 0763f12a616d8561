// Filter-chain access of the driver base. COM errors are turned into ISIS
// statuses here, once; a chain whose class is not registered is no chain.
#include "filter_chain.h"

#include "driver_base.h"
#include "filter_pipe.h"
#include "raise.h"
#include "tag_base.h"
#include "trace.h"

#include <oleauto.h>

#include <string>

namespace {

constexpr DWORD kContexts = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

SDKFilterChainFactoryP g_factory = nullptr;

// An ANSI text as a BSTR for one COM call; freed when the holder ends.
class BstrHolder {
public:
    explicit BstrHolder(const char *text)
    {
        // A null text counts as an empty one, so the holder then carries an empty BSTR and not a
        // null one.
        const char *t = text ? text : "";
        int n = MultiByteToWideChar(CP_ACP, 0, t, -1, nullptr, 0);
        if (n <= 0)
            return;
        // The count n includes the terminator, while SysAllocStringLen adds its own: for "ABC" n
        // is 4, 3 characters are asked for and the 4 written below fit.
        m_bstr = SysAllocStringLen(nullptr, UINT(n - 1));
        if (m_bstr)
            MultiByteToWideChar(CP_ACP, 0, t, -1, m_bstr, n);
    }
    ~BstrHolder() { SysFreeString(m_bstr); }
    BstrHolder(const BstrHolder &) = delete;
    BstrHolder &operator=(const BstrHolder &) = delete;
    BSTR Get() const { return m_bstr; }

private:
    BSTR m_bstr = nullptr;
};

std::string text_of(BSTR bstr)
{
    // The BSTR stays the caller's to free. A null one gives an empty text.
    if (!bstr)
        return std::string();
    int n = WideCharToMultiByte(CP_ACP, 0, bstr, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return std::string();
    // Room for the terminator that the conversion writes, cut off again below: "AB" gives n = 3
    // and a text of length 2.
    std::string text(size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, bstr, -1, &text[0], n, nullptr, nullptr);
    text.resize(size_t(n - 1));
    return text;
}

// A failed COM call: traced with its code, raised as a software error.
void check(HRESULT hr, const char *call)
{
    if (FAILED(hr)) {
        SDKPrintf("%s failed; error 0x%08lx\n", call, DWORD(hr));
        SDKRaise(PIX_ERR_SOFTWARE);
    }
}

LONG filter_count(IPixFilterChain *chain)
{
    LONG count = 0;
    check(chain->get_Count(&count), "IPixFilterChain::get_Count");
    return count;
}

// The last filter of the chain that answers `iid`, and its 1-based position.
SDKComPtrC<IUnknown> find_filter(IPixFilterChain *chain, REFIID iid, LONG *position)
{
    // Set before anything can return, so that 0 means "none found" for a null chain as well.
    if (position)
        *position = 0;
    if (!chain)
        return SDKComPtrC<IUnknown>();
    // Positions run from the count down to 1, so of two matching filters at 1 and 3 the one at 3
    // is answered.
    for (LONG pos = filter_count(chain); pos >= 1; --pos) {
        VARIANT item;
        VariantInit(&item);
        check(chain->get_Item(pos, &item), "IPixFilterChain::get_Item");
        // Borrowed from the variant without a reference of its own; an item of another type gives
        // null and is passed over.
        IUnknown *unknown = item.vt == VT_DISPATCH ? item.pdispVal : item.vt == VT_UNKNOWN ? item.punkVal : nullptr;
        SDKComPtrC<IUnknown> found;
        if (unknown && FAILED(unknown->QueryInterface(iid, reinterpret_cast<void **>(found.Put()))))
            found.Reset();
        // Comes after the query: `found` then has its own reference and outlives the variant's.
        VariantClear(&item);
        if (found) {
            if (position)
                *position = pos;
            return found;
        }
    }
    return SDKComPtrC<IUnknown>();
}

} // namespace

SDKFilterChainFactoryP SDKFilterChainTestSetFactory(SDKFilterChainFactoryP factory)
{
    SDKFilterChainFactoryP old = g_factory;
    g_factory = factory;
    return old;
}

SDKComPtrC<IPixFilterChain> SDKCreateEmptyFilterChain()
{
    SDKComPtrC<IPixFilterChain> chain;
    HRESULT hr = g_factory ? g_factory(chain.Put())
                           : CoCreateInstance(CLSID_PixFilterChain, nullptr, kContexts, IID_IPixFilterChain,
                                              reinterpret_cast<void **>(chain.Put()));
    // A factory that reports success but gives no object counts as a failure too. Nothing is
    // raised; the caller has to test for null.
    if (FAILED(hr) || !chain) {
        SDKPrintf("CreateFilterChain: no filter-chain object; error 0x%08lx\n", DWORD(hr));
        chain.Reset();
    }
    return chain;
}

// No chain (null) when the class cannot be made; a chain whose text does not
// load stays empty.
SDKComPtrC<IPixFilterChain> SDKDriverBaseC::CreateFilterChain()
{
    SDKComPtrC<IPixFilterChain> chain = SDKCreateEmptyFilterChain();
    if (!chain)
        return chain;
    // Without the tag the chain is answered empty. A load that fails may have added some filters
    // already, so the chain is emptied again.
    if (m_tagFilterChain) {
        BstrHolder text(m_tagFilterChain->GetAscii());
        if (FAILED(chain->LoadText(text.Get())))
            chain->RemoveAll();
    }
    return chain;
}

void SDKDriverBaseC::StoreFilterChain(IPixFilterChain *chain)
{
    // With a null chain these values are stored as they are: an empty text and a switch of 0.
    std::string text;
    LONG count = 0;
    if (chain) {
        BSTR saved = nullptr;
        HRESULT hr = chain->SaveText(&saved);
        // The text is copied and the BSTR freed before the check, which may raise and would
        // otherwise leak it. Both checks come before the tags are written, so a failed save or
        // count leaves the two tags as they were.
        text = text_of(saved);
        SysFreeString(saved);
        check(hr, "IPixFilterChain::SaveText");
        count = filter_count(chain);
    }
    if (m_tagFilterChain)
        m_tagFilterChain->SetAscii(text.c_str());
    if (m_tagFilterChainEnabled)
        m_tagFilterChainEnabled->SetLong(0, count > 0 ? 1 : 0);
}

SDKComPtrC<IUnknown> SDKDriverBaseC::GetPatchcodeFilter(IPixFilterChain *chain, LONG *position)
{
    // Answers null, with position 0, when no filter of the chain has the interface; a COM error is
    // raised instead.
    return find_filter(chain, IID_IPixPatchcodeFilter, position);
}

SDKComPtrC<IUnknown> SDKDriverBaseC::GetBarcodeFilter(IPixFilterChain *chain, LONG *position)
{
    return find_filter(chain, IID_IPixBarcodeFilter, position);
}
