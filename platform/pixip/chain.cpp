// The filter-chain object: its filters in order (positions from 1), its text
// form, and the quarter turns its rotation filters add up to.
#include "pixip_private.h"

#include <new>
#include <vector>

namespace {

// Holds one owned reference per filter in a vector and lets COM callers edit it by position or
// replace it from a text. Insert and Load are the two ways in, and both admit only the module's
// own filters, which is why Save can ask each entry for its text. Clear gives the references back,
// for the destructor, RemoveAll and Load alike. Outside the class, pixip_chain_create makes the
// object, and pixip_chain_turns sums the rotations of a chain using only get_Count and get_Item.
class PixChainC : public IPixFilterChain, public PixRefCountC {
public:
    ~PixChainC() override { Clear(filters_); }

    PIXIP_IUNKNOWN
    PIXIP_NO_DISPATCH

    HRESULT STDMETHODCALLTYPE get_Count(LONG *count) override
    {
        if (!count)
            return E_POINTER;
        *count = LONG(filters_.size());
        return S_OK;
    }

    // Takes the module's own filters only, at 1 to count + 1.
    HRESULT STDMETHODCALLTYPE Insert(IUnknown *filter, LONG position) override
    {
        if (position < 1 || size_t(position) > filters_.size() + 1 || !pixip_filter_of(filter))
            return E_INVALIDARG;
        return pixip_guarded([&] {
            // Room is made before QueryInterface takes a reference, so the insert cannot run out
            // of memory and leak it. With two filters, position 3 gives begin() + 2, the end, and
            // so appends.
            filters_.reserve(filters_.size() + 1);
            IPixFilter *f = nullptr;
            HRESULT hr = filter->QueryInterface(IID_IPixFilter, reinterpret_cast<void **>(&f));
            if (SUCCEEDED(hr))
                filters_.insert(filters_.begin() + (position - 1), f);
            return hr;
        });
    }

    HRESULT STDMETHODCALLTYPE get_Item(LONG position, VARIANT *filter) override
    {
        if (!filter)
            return E_POINTER;
        // Set empty before the position check, so a caller that gets E_INVALIDARG still holds a
        // VARIANT it can clear.
        VariantInit(filter);
        if (!Valid(position))
            return E_INVALIDARG;
        IPixFilter *f = filters_[size_t(position - 1)];
        f->AddRef();
        filter->vt = VT_UNKNOWN;
        filter->punkVal = f;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Remove(LONG position) override
    {
        if (!Valid(position))
            return E_INVALIDARG;
        filters_[size_t(position - 1)]->Release();
        filters_.erase(filters_.begin() + (position - 1));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE RemoveAll() override
    {
        Clear(filters_);
        return S_OK;
    }

    // All or nothing: a text with an unknown token leaves the chain as it was.
    HRESULT STDMETHODCALLTYPE LoadText(BSTR text) override
    {
        return pixip_guarded([&] { return Load(pixip_narrow(text)); });
    }

    HRESULT STDMETHODCALLTYPE SaveText(BSTR *text) override
    {
        if (!text)
            return E_POINTER;
        *text = nullptr;
        return pixip_guarded([&] { return Save(text); });
    }

    HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved15() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved16() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved19() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved20() override { return E_NOTIMPL; }

    // The chain's own dialog is journalled, not shown, so that no test blocks.
    HRESULT STDMETHODCALLTYPE Configure(HWND) override
    {
        pixip_journal("Configure");
        return S_OK;
    }

private:
    // Builds the new list aside and touches filters_ only when the whole text has parsed. For
    // "ROTATE,1|PLAIN" the first pass takes characters 0 to 7 and splits them at the comma into
    // ROTATE and 1; the second starts at 9 and runs to the text's length, 14. A separator at the
    // very end is accepted, as the loop stops there, but an empty item before a separator matches
    // no token and fails.
    HRESULT Load(const std::string &narrow)
    {
        pixip_journal("LoadText(" + narrow + ")");
        std::vector<IPixFilter *> loaded;
        size_t at = 0;
        while (at < narrow.size()) {
            size_t end = narrow.find('|', at);
            if (end == std::string::npos)
                end = narrow.size();
            std::string item = narrow.substr(at, end - at);
            size_t comma = item.find(',');
            std::string parameter = comma == std::string::npos ? "" : item.substr(comma + 1);
            IPixFilter *f = pixip_filter_from_text(item.substr(0, comma), parameter);
            if (!f) {
                Clear(loaded);
                return E_INVALIDARG;
            }
            // Until push_back succeeds no list owns f, so it is released apart from the filters
            // already loaded.
            try {
                loaded.push_back(f);
            } catch (...) {
                f->Release();
                Clear(loaded);
                throw;
            }
            at = end + 1;
        }
        // Nothing can fail from here on: the old references go first, then the swap hands the new
        // ones over without touching their counts.
        Clear(filters_);
        filters_.swap(loaded);
        return S_OK;
    }

    HRESULT Save(BSTR *text)
    {
        std::string narrow;
        for (IPixFilter *f : filters_) {
            if (!narrow.empty())
                narrow += '|';
            narrow += pixip_filter_text(pixip_filter_of(f));
        }
        std::wstring wide(narrow.begin(), narrow.end());
        *text = SysAllocStringLen(wide.data(), UINT(wide.size()));
        return *text ? S_OK : E_OUTOFMEMORY;
    }

    void *Find(REFIID iid)
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IPixFilterChain)
            return static_cast<IPixFilterChain *>(this);
        return nullptr;
    }
    // Position 0 would pass the upper test alone and then index before the first filter.
    bool Valid(LONG position) const { return position >= 1 && size_t(position) <= filters_.size(); }
    static void Clear(std::vector<IPixFilter *> &filters)
    {
        for (IPixFilter *f : filters)
            f->Release();
        filters.clear();
    }

private:
    std::vector<IPixFilter *> filters_;
};

} // namespace

HRESULT pixip_chain_create(REFIID iid, void **out) { return pixip_new<PixChainC>(iid, out); }

// Walks any chain through its interface; filters of other modules add nothing.
LONG pixip_chain_turns(IPixFilterChain *chain)
{
    LONG count = 0;
    if (!chain || FAILED(chain->get_Count(&count)))
        return 0;
    LONG turns = 0;
    for (LONG position = 1; position <= count; ++position) {
        VARIANT item;
        VariantInit(&item);
        if (FAILED(chain->get_Item(position, &item)))
            continue;
        if (item.vt == VT_UNKNOWN || item.vt == VT_DISPATCH) {
            // Borrowed from the item, so its turns must be read before VariantClear drops the
            // reference.
            PixFilterC *own = pixip_filter_of(item.punkVal);
            if (own && pixip_filter_kind(own) == PixFilterKindE::Rotation)
                turns += pixip_filter_turns(own);
        }
        VariantClear(&item);
    }
    // Four quarter turns make a full one: rotations of 3 and 2 add up to 5, which gives 1.
    return turns & 3;
}
