// The filters of the image-processing category: one object class serves all
// of them, its behaviour chosen by its row of the class table.
#include "pixip_private.h"

#include <new>

// {7A1E0C52-3B8C-4C8E-9A55-1F2B6D0E4C11}: finds the module's own filter
// object behind any of its interfaces (answers PixFilterC's IPixFilter).
static const GUID IID_PixFilterObject = {0x7A1E0C52, 0x3B8C, 0x4C8E, {0x9A, 0x55, 0x1F, 0x2B, 0x6D, 0x0E, 0x4C, 0x11}};

// Filters keep a reference to their row, so rows must stay in place for the life of the module.
// The header's extern declaration gives this const array external linkage; without it the other
// sources could not link to it. A new row with a token can be loaded from a chain's text at once,
// because pixip_filter_from_text searches the whole table.
const PixFilterClassS kPixFilterClasses[] = {
    {&CLSID_PixRotationFilter, PixFilterKindE::Rotation, "ROTATE", L"Rotation"},
    {&CLSID_PixPlainFilter, PixFilterKindE::Plain, "PLAIN", L"Plain Filter"},
    {&CLSID_PixBarcodeFilter, PixFilterKindE::Barcode, "BARCODE", L"Barcode Detection"},
    {&CLSID_PixPatchcodeFilter, PixFilterKindE::Patchcode, "PATCHCODE", L"Patch Code Detection"},
    {&CLSID_PixUnlistedFilter, PixFilterKindE::Unlisted, "UNLISTED", L"Unlisted Filter"},
    {&CLSID_PixBrokenFilter, PixFilterKindE::Broken, nullptr, L"Broken Filter"},
};
const size_t kPixFilterClassCount = sizeof kPixFilterClasses / sizeof kPixFilterClasses[0];

class PixFilterC : public IPixFilter, public ISpecifyPropertyPages, public PixRefCountC {
public:
    explicit PixFilterC(const PixFilterClassS &cls) : cls_(cls) {}

    PIXIP_IUNKNOWN

    HRESULT STDMETHODCALLTYPE Copy(IPixFilter **copy) override
    {
        if (!copy)
            return E_POINTER;
        // Starts with a count of one, which becomes the caller's reference. The turns are the only
        // state beyond the class row, so they are all that is copied.
        PixFilterC *twin = new (std::nothrow) PixFilterC(cls_);
        if (!twin) {
            *copy = nullptr;
            return E_OUTOFMEMORY;
        }
        twin->turns_ = turns_;
        *copy = twin;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetName(BSTR *name) override
    {
        if (!name)
            return E_POINTER;
        *name = SysAllocString(cls_.name);
        return *name ? S_OK : E_OUTOFMEMORY;
    }

    // The rotation filter has its page; the plain filter answers none.
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID *pages) override
    {
        if (!pages)
            return E_POINTER;
        pages->cElems = 0;
        pages->pElems = nullptr;
        if (cls_.kind != PixFilterKindE::Rotation)
            return S_OK;
        // Comes from the COM task allocator because the caller frees the array. The count is
        // raised only once the array exists, so a failure leaves an empty list.
        pages->pElems = static_cast<GUID *>(CoTaskMemAlloc(sizeof(GUID)));
        if (!pages->pElems)
            return E_OUTOFMEMORY;
        pages->pElems[0] = CLSID_PixRotationPage;
        pages->cElems = 1;
        return S_OK;
    }

    PixFilterKindE Kind() const { return cls_.kind; }
    LONG Turns() const { return turns_; }
    // Keeps turns_ within 0 to 3 for any input: 5 becomes 1 and -1 becomes 3. Text relies on this,
    // as pixip_filter_from_text takes a single digit from 0 to 3.
    void SetTurns(LONG turns) { turns_ = turns & 3; }
    std::string Text() const
    {
        std::string text = cls_.token ? cls_.token : "";
        if (cls_.kind == PixFilterKindE::Rotation)
            text += "," + std::to_string(turns_);
        return text;
    }

private:
    // What an object answers depends on its kind. The casts matter, because both interface bases
    // carry an IUnknown: IID_IUnknown must give the same pointer each time, here the one of
    // IPixFilter, while ISpecifyPropertyPages has an address of its own.
    void *Find(REFIID iid)
    {
        if (iid == IID_IUnknown || iid == IID_IPixFilter || iid == IID_PixFilterObject)
            return static_cast<IPixFilter *>(this);
        if ((iid == IID_IPixBarcodeFilter && cls_.kind == PixFilterKindE::Barcode) ||
            (iid == IID_IPixPatchcodeFilter && cls_.kind == PixFilterKindE::Patchcode))
            return static_cast<IPixFilter *>(this);
        bool pages = cls_.kind == PixFilterKindE::Rotation || cls_.kind == PixFilterKindE::Plain;
        if (iid == IID_ISpecifyPropertyPages && pages)
            return static_cast<ISpecifyPropertyPages *>(this);
        return nullptr;
    }

    const PixFilterClassS &cls_;
    LONG turns_ = 0;
};

PixFilterC *pixip_filter_of(IUnknown *unknown)
{
    if (!unknown)
        return nullptr;
    void *found = nullptr;
    if (FAILED(unknown->QueryInterface(IID_PixFilterObject, &found)) || !found)
        return nullptr;
    // Goes back through IPixFilter, the type Find cast to before the pointer became void; the
    // second cast then makes any adjustment to the whole object.
    auto *filter = static_cast<PixFilterC *>(static_cast<IPixFilter *>(found));
    filter->Release(); // the caller holds its own reference to `unknown`
    return filter;
}

// These helpers let other sources use the class without its definition. They do not test for null,
// so a result of pixip_filter_of must be checked first.
PixFilterKindE pixip_filter_kind(const PixFilterC *filter) { return filter->Kind(); }
LONG pixip_filter_turns(const PixFilterC *filter) { return filter->Turns(); }
void pixip_filter_set_turns(PixFilterC *filter, LONG turns) { filter->SetTurns(turns); }
std::string pixip_filter_text(const PixFilterC *filter) { return filter->Text(); }

IPixFilter *pixip_filter_from_text(const std::string &token, const std::string &parameter)
{
    for (size_t i = 0; i < kPixFilterClassCount; ++i) {
        const PixFilterClassS &cls = kPixFilterClasses[i];
        // The match is exact, including case. A row without a token cannot be reached from a text.
        if (!cls.token || token != cls.token)
            continue;
        LONG turns = 0;
        if (!parameter.empty()) {
            // Only the rotation filter takes a parameter, and it must be one digit: "ROTATE,3"
            // gives 3 turns, while "ROTATE,4", "ROTATE,01" and "PLAIN,0" fail. "ROTATE," counts as
            // having none and gives 0.
            if (cls.kind != PixFilterKindE::Rotation || parameter.size() != 1 || parameter[0] < '0' ||
                parameter[0] > '3')
                return nullptr;
            turns = parameter[0] - '0';
        }
        PixFilterC *filter = new (std::nothrow) PixFilterC(cls);
        if (filter)
            filter->SetTurns(turns);
        return filter;
    }
    return nullptr;
}

HRESULT pixip_filter_create(const PixFilterClassS &cls, REFIID iid, void **out)
{
    // A null out skips this branch on purpose of the test, and pixip_new then answers E_POINTER
    // for it.
    if (out && cls.kind == PixFilterKindE::Broken) {
        *out = nullptr;
        return E_FAIL;
    }
    return pixip_new<PixFilterC>(iid, out, cls);
}
