// The COM side of PIXIP.PXN as the system reaches it: registration in the
// prefix, the category manager's list of filters, each class, the chain and
// its text, the rotation filter's property page in a property frame, the
// help object and PixMain2.
#include "pixip_fixture.h"

#include <comcat.h>
#include <olectl.h>

#include <algorithm>

namespace {

// Owns one reference and releases it at the end of the scope. Copying is barred, since two owners
// would release the same reference twice.
template <class T> class Ptr {
public:
    Ptr() = default;
    ~Ptr() { reset(); }
    Ptr(const Ptr &) = delete;
    Ptr &operator=(const Ptr &) = delete;
    // Lets go of what is held before handing out the address, so a Ptr used again for an out
    // parameter doesn't leak.
    T **out()
    {
        reset();
        return &p_;
    }
    void **vout() { return reinterpret_cast<void **>(out()); }
    T *operator->() const { return p_; }
    T *get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset()
    {
        if (p_)
            p_->Release();
        p_ = nullptr;
    }

private:
    T *p_ = nullptr;
};

std::string guid_text(REFGUID guid)
{
    wchar_t wide[40] = {0};
    StringFromGUID2(guid, wide, 40);
    std::wstring w(wide);
    // Narrowing character by character loses nothing here, as a GUID's text is plain ASCII.
    return std::string(w.begin(), w.end());
}

// Takes a null BSTR as empty text; the caller still owns the string.
std::string narrow(BSTR text)
{
    std::wstring w(text ? text : L"");
    return std::string(w.begin(), w.end());
}

// Widens plain ASCII text to a BSTR and frees it at the end of the scope, so a callee must not
// free it.
struct Bstr {
    explicit Bstr(const char *text)
    {
        std::string s(text);
        std::wstring w(s.begin(), s.end());
        value = SysAllocString(w.c_str());
    }
    ~Bstr() { SysFreeString(value); }
    BSTR value;
};

// The broken filter is included: it is registered and listed like the others, though creating it
// fails.
const CLSID *const kFilters[] = {&CLSID_PixRotationFilter, &CLSID_PixPlainFilter,   &CLSID_PixBarcodeFilter,
                                 &CLSID_PixPatchcodeFilter, &CLSID_PixUnlistedFilter, &CLSID_PixBrokenFilter};

// Each test starts with the module's journal, faults and delays reset and must end with no live
// object. The tests' own Ptrs are gone by TearDown, so a count above 0 points to a leaked
// reference.
class PixipComTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module) << pixip_path() << " (installed by ./run)";
        module.reset();
    }
    void TearDown() override { EXPECT_EQ(module.live(), 0) << "COM objects left alive"; }

    // Fills an out parameter because a fatal ASSERT needs a function that returns void; it leaves
    // this helper only, not the calling test.
    void chain(Ptr<IPixFilterChain> &c)
    {
        ASSERT_EQ(CoCreateInstance(CLSID_PixFilterChain, nullptr, CLSCTX_INPROC_SERVER, IID_IPixFilterChain, c.vout()),
                  S_OK);
    }
    std::string text(IPixFilterChain *c)
    {
        BSTR t = nullptr;
        EXPECT_EQ(c->SaveText(&t), S_OK);
        std::string s = narrow(t);
        SysFreeString(t);
        return s;
    }

    // Members are destroyed in reverse order, so the module goes before COM is left.
    ComScope com;
    PixipModule module;
};

TEST_F(PixipComTest, EveryClassIsRegisteredWithTheInstalledFile)
{
    std::vector<const CLSID *> classes(std::begin(kFilters), std::end(kFilters));
    // Adds the three classes outside the filter category, which makes nine to check.
    classes.insert(classes.end(), {&CLSID_PixFilterChain, &CLSID_PixIpHelp, &CLSID_PixRotationPage});
    for (const CLSID *c : classes) {
        SCOPED_TRACE(guid_text(*c));
        std::string key = "CLSID\\" + guid_text(*c) + "\\InprocServer32";
        char value[MAX_PATH] = {0};
        LONG size = sizeof value;
        ASSERT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), value, &size), ERROR_SUCCESS);
        // Paths are compared without regard to case, as Windows file names are.
        EXPECT_STRCASEEQ(value, pixip_path().c_str());
    }
}

// The category manager of Windows lists exactly the six filter classes.
TEST_F(PixipComTest, TheCategoryManagerListsTheFilters)
{
    Ptr<ICatInformation> cats;
    ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatInformation,
                               cats.vout()),
              S_OK);
    // The second pass also names the category among those the caller supports as required; the
    // list must stay the same.
    for (ULONG required : {0u, 1u}) {
        SCOPED_TRACE(required ? "implemented and required" : "implemented");
        CATID category = CATID_PixFilters;
        Ptr<IEnumGUID> classes;
        ASSERT_EQ(cats->EnumClassesOfCategories(1, &category, required, required ? &category : nullptr, classes.out()),
                  S_OK);
        std::vector<std::string> found;
        GUID g;
        ULONG n = 0;
        while (classes->Next(1, &g, &n) == S_OK && n == 1)
            found.push_back(guid_text(g));
        std::vector<std::string> expected;
        for (const CLSID *c : kFilters)
            expected.push_back(guid_text(*c));
        // The order of enumeration isn't promised, so both lists are sorted before they are
        // compared.
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
    }
    char name[128] = {0};
    LONG size = sizeof name;
    // Reads the key's default value and checks just that the category is registered, not what it
    // says.
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, ("Component Categories\\" + guid_text(CATID_PixFilters)).c_str(),
                             name, &size),
              ERROR_SUCCESS);
}

TEST_F(PixipComTest, EachFilterClassAnswersItsNameAndInterfaces)
{
    struct Row {
        const CLSID *clsid;
        HRESULT created;
        const char *name;
        const IID *code; // the code interface it answers, else null
        LONG pages;      // -1: no ISpecifyPropertyPages
    } rows[] = {
        {&CLSID_PixRotationFilter, S_OK, "Rotation", nullptr, 1},
        {&CLSID_PixPlainFilter, S_OK, "Plain Filter", nullptr, 0},
        {&CLSID_PixBarcodeFilter, S_OK, "Barcode Detection", &IID_IPixBarcodeFilter, -1},
        {&CLSID_PixPatchcodeFilter, S_OK, "Patch Code Detection", &IID_IPixPatchcodeFilter, -1},
        {&CLSID_PixUnlistedFilter, S_OK, "Unlisted Filter", nullptr, -1},
        {&CLSID_PixBrokenFilter, E_FAIL, nullptr, nullptr, -1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(guid_text(*r.clsid));
        Ptr<IPixFilter> f;
        // Several contexts are allowed, as a general client might ask; the in-process registration
        // has to satisfy the request.
        HRESULT hr = CoCreateInstance(*r.clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                      IID_IPixFilter, f.vout());
        EXPECT_EQ(hr, r.created);
        // The broken filter ends here, after its E_FAIL has been checked.
        if (FAILED(hr))
            continue;
        BSTR name = nullptr;
        ASSERT_EQ(f->GetName(&name), S_OK);
        EXPECT_EQ(narrow(name), r.name);
        SysFreeString(name);
        for (const IID *code : {&IID_IPixBarcodeFilter, &IID_IPixPatchcodeFilter}) {
            Ptr<IUnknown> u;
            // Checks both ways: a filter answers its own code interface and refuses the other;
            // with a null r.code both must be refused.
            EXPECT_EQ(f->QueryInterface(*code, u.vout()) == S_OK, code == r.code);
        }
        Ptr<ISpecifyPropertyPages> pages;
        HRESULT has = f->QueryInterface(IID_ISpecifyPropertyPages, pages.vout());
        // 0 and -1 differ: the plain filter has the interface but lists no pages, while the
        // barcode filter lacks the interface.
        EXPECT_EQ(has == S_OK, r.pages >= 0);
        if (has == S_OK) {
            CAUUID list = {};
            ASSERT_EQ(pages->GetPages(&list), S_OK);
            EXPECT_EQ(LONG(list.cElems), r.pages);
            // pElems can't be read when the list is empty.
            if (list.cElems) {
                EXPECT_EQ(list.pElems[0], CLSID_PixRotationPage);
            }
            // The array belongs to the caller once GetPages succeeds.
            CoTaskMemFree(list.pElems);
        }
    }
}

// A text is taken as a whole or not at all: "ROTATE,1|PIXIP" has a good first entry, yet the chain
// must still read PLAIN afterwards. A missing count is saved as 0, so ROTATE comes back as
// ROTATE,0.
TEST_F(PixipComTest, TheChainLoadsAndSavesItsText)
{
    struct Row {
        const char *load;
        HRESULT answer;
        const char *saved; // after loading over "PLAIN"
    } rows[] = {
        {"ROTATE,1|PLAIN", S_OK, "ROTATE,1|PLAIN"},
        {"ROTATE", S_OK, "ROTATE,0"},
        {"BARCODE|PATCHCODE|UNLISTED|ROTATE,3", S_OK, "BARCODE|PATCHCODE|UNLISTED|ROTATE,3"},
        {"", S_OK, ""},
        {"ROTATE,4", E_INVALIDARG, "PLAIN"},
        {"PLAIN,1", E_INVALIDARG, "PLAIN"},
        {"ROTATE,1|PIXIP", E_INVALIDARG, "PLAIN"},
        {"ROTATE,1||PLAIN", E_INVALIDARG, "PLAIN"},
    };
    Ptr<IPixFilterChain> c;
    chain(c);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.load);
        Bstr plain("PLAIN"), load(r.load);
        // Puts the known content back, so a refused load can be told from one that emptied the
        // chain.
        ASSERT_EQ(c->LoadText(plain.value), S_OK);
        EXPECT_EQ(c->LoadText(load.value), r.answer);
        EXPECT_EQ(text(c.get()), r.saved);
    }
    // The last row is refused and then saved, yet its load is the newest line: refused loads are
    // journalled, and SaveText adds no line.
    EXPECT_EQ(module.journal().back(), "LoadText(ROTATE,1||PLAIN)");
}

// Entries 7 to 11 and copies: a copy is a filter of its own.
TEST_F(PixipComTest, FiltersAreCountedInsertedAndRemovedFromOne)
{
    Ptr<IPixFilterChain> c;
    chain(c);
    Bstr start("ROTATE,2|PLAIN");
    ASSERT_EQ(c->LoadText(start.value), S_OK);
    LONG count = 0;
    ASSERT_EQ(c->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);

    VARIANT item;
    ASSERT_EQ(c->get_Item(1, &item), S_OK);
    ASSERT_EQ(item.vt, VT_UNKNOWN);
    Ptr<IPixFilter> rotation, copy;
    // Takes a reference of its own, so the filter outlives the clearing of the variant.
    ASSERT_EQ(item.punkVal->QueryInterface(IID_IPixFilter, rotation.vout()), S_OK);
    VariantClear(&item);
    ASSERT_EQ(rotation->Copy(copy.out()), S_OK);
    EXPECT_NE(copy.get(), rotation.get());
    // Positions count from 1, and one past the end appends: with two filters, 3 is the last valid
    // place.
    EXPECT_EQ(c->Insert(copy.get(), 3), S_OK);
    EXPECT_EQ(text(c.get()), "ROTATE,2|PLAIN|ROTATE,2");

    Ptr<IPixFilter> barcode;
    ASSERT_EQ(CoCreateInstance(CLSID_PixBarcodeFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IPixFilter, barcode.vout()),
              S_OK);
    // Inserting at 1 moves the others up by one.
    EXPECT_EQ(c->Insert(barcode.get(), 1), S_OK);
    EXPECT_EQ(text(c.get()), "BARCODE|ROTATE,2|PLAIN|ROTATE,2");
    // With four filters 5 would still append, so 6 is the first position refused.
    EXPECT_EQ(c->Insert(barcode.get(), 6), E_INVALIDARG);
    EXPECT_EQ(c->Insert(barcode.get(), 0), E_INVALIDARG);
    // Reading has no place past the end, so 5 is refused here although Insert would take it.
    EXPECT_EQ(c->get_Item(5, &item), E_INVALIDARG);
    EXPECT_EQ(c->Remove(0), E_INVALIDARG);
    // The third entry is PLAIN, so both rotations remain.
    EXPECT_EQ(c->Remove(3), S_OK);
    EXPECT_EQ(text(c.get()), "BARCODE|ROTATE,2|ROTATE,2");
    EXPECT_EQ(c->RemoveAll(), S_OK);
    EXPECT_EQ(c->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(c->Configure(nullptr), S_OK);
    EXPECT_EQ(module.journal().back(), "Configure");
}

TEST_F(PixipComTest, TheHelpObjectAndPixMain2AreJournalled)
{
    Ptr<IPixIpHelp> help;
    ASSERT_EQ(CoCreateInstance(CLSID_PixIpHelp, nullptr, CLSCTX_INPROC_SERVER, IID_IPixIpHelp, help.vout()), S_OK);
    Bstr file("DE550_pixipdlg.hlp");
    EXPECT_EQ(help->SetHelpFile(file.value), S_OK);
    auto main2 = module.proc<PIXMAIN2PROC>("PixMain2");
    ASSERT_NE(main2, nullptr);
    EXPECT_EQ(main2(PIXIP_MAIN2_START), 0);
    EXPECT_EQ(main2(0), 0);
    // The whole journal is compared, so an extra line would fail the test as well as a missing
    // one.
    EXPECT_EQ(module.journal(), (Lines{"HelpFile(DE550_pixipdlg.hlp)", "PixMain2(768)", "PixMain2(0)"}));
}

// ---- the property frame ----

struct FrameScript {
    const char *turns; // typed into the page
    UINT button;       // IDOK or IDCANCEL
    const char *picture;
    // Set by drive_frame and read by the test once the frame has closed; false means the page
    // never appeared.
    bool found = false;
    bool saved = false;
};

// A timer callback has no parameter for the caller's data, so the running script is passed through
// this global.
FrameScript *g_frame;

// Answering FALSE stops the enumeration at the first match; the handle goes out through the
// LPARAM.
BOOL CALLBACK find_turns(HWND window, LPARAM out)
{
    if (GetDlgCtrlID(window) == PIXIP_PAGE_TURNS_ID) {
        *reinterpret_cast<HWND *>(out) = window;
        return FALSE;
    }
    return TRUE;
}

// Takes the first visible top-level window of the thread, which is the frame, as the test shows no
// other.
BOOL CALLBACK find_frame(HWND window, LPARAM out)
{
    if (IsWindowVisible(window)) {
        *reinterpret_cast<HWND *>(out) = window;
        return FALSE;
    }
    return TRUE;
}

// Runs inside the frame's modal loop: types the turns, takes the picture
// and presses the button.
void CALLBACK drive_frame(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND frame = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), find_frame, reinterpret_cast<LPARAM>(&frame));
    HWND edit = nullptr;
    if (frame)
        EnumChildWindows(frame, find_turns, reinterpret_cast<LPARAM>(&edit));
    // The frame may not be up yet; the timer is left running, so the next tick tries again.
    if (!edit)
        return;
    // Stopped before the page is touched, so a message loop run by the steps below can't start the
    // script a second time.
    KillTimer(nullptr, timer);
    g_frame->found = true;
    // Changing the text sends EN_CHANGE, which marks the page dirty just as typing would.
    SetWindowTextA(edit, g_frame->turns);
    g_frame->saved = save_window_png(frame, g_frame->picture);
    HWND button = GetDlgItem(frame, int(g_frame->button));
    // If the button can't be found by its id, the command is posted to the frame instead.
    if (button)
        SendMessageA(button, BM_CLICK, 0, 0);
    else
        PostMessageA(frame, WM_COMMAND, g_frame->button, 0);
}

// Starts from ROTATE,1 both times: OK must carry the typed 3 into the chain's filter, while Cancel
// must drop the typed 2 and leave 1.
TEST_F(PixipComTest, ThePropertyPageSetsTheQuarterTurns)
{
    struct Row {
        FrameScript script;
        const char *saved;
    } rows[] = {
        {{"3", IDOK, "rotation_page_ok"}, "ROTATE,3"},
        {{"2", IDCANCEL, "rotation_page_cancel"}, "ROTATE,1"},
    };
    for (Row &r : rows) {
        SCOPED_TRACE(r.script.picture);
        Ptr<IPixFilterChain> c;
        chain(c);
        Bstr start("ROTATE,1");
        ASSERT_EQ(c->LoadText(start.value), S_OK);
        VARIANT item;
        ASSERT_EQ(c->get_Item(1, &item), S_OK);
        // Borrowed from the variant, which must therefore stay uncleared until the frame has
        // returned.
        IUnknown *filter = item.punkVal;
        CLSID page = CLSID_PixRotationPage;
        g_frame = &r.script;
        // Set before the frame opens, because the next call doesn't return until the frame is
        // closed; its message loop delivers the ticks.
        UINT_PTR timer = SetTimer(nullptr, 0, 100, drive_frame);
        HRESULT hr = OleCreatePropertyFrame(nullptr, 0, 0, L"Rotation", 1, &filter, 1, &page, 0, 0, nullptr);
        // Needed if drive_frame never found the page; otherwise the timer would tick on into the
        // next row.
        KillTimer(nullptr, timer);
        VariantClear(&item);
        EXPECT_EQ(hr, S_OK);
        EXPECT_TRUE(r.script.found);
        EXPECT_TRUE(r.script.saved);
        EXPECT_EQ(text(c.get()), r.saved);
    }
}

} // namespace
