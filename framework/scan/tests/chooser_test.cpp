// The filter chooser as a real window under Xvfb: the program carries the
// "PIXIPDIALOG" template; a script inside the modal loop reads the lists,
// presses the buttons and saves a picture; the chain of the PIXIP.PXN
// stand-in shows what OK wrote.
#include "scan_fixture.h"

#include "chooser_ids.h"
#include "dialog_harness.h"
#include "filter_pipe.h"
#include "pixip_hooks.h"

#include <commctrl.h>

#include <algorithm>
#include <functional>

namespace {

// Lists, buttons and the up-down control share one id space, so the helpers below take any of
// these ids.
enum : int {
    kFrom = IDC_CHOOSER_AVAILABLE,
    kTo = IDC_CHOOSER_CHAIN,
    kAdd = IDC_CHOOSER_ADD,
    kRemove = IDC_CHOOSER_REMOVE,
    kMove = IDC_CHOOSER_MOVE,
    kProperties = IDC_CHOOSER_PROPERTIES,
};

using Script = std::function<void(HWND)>;

// A hook procedure and a timer procedure get no pointer of the caller's, so what they share with
// Drive has to be global. Drive resets it before each opening, and only one chooser can be driven
// at a time.
Script g_script;
// Null until a dialog has handled WM_INITDIALOG. It keeps the handle after the dialog is
// destroyed, hence the IsWindow test in run_script.
HWND g_dialog = nullptr;
HHOOK g_hook = nullptr;
bool g_ran = false;

// A WH_CALLWNDPROCRET hook runs after the window procedure has returned, so by the time g_dialog
// is set the dialog has finished its own WM_INITDIALOG work.
LRESULT CALLBACK catch_dialog(int code, WPARAM wParam, LPARAM lParam)
{
    const auto *m = reinterpret_cast<const CWPRETSTRUCT *>(lParam);
    // Only the first dialog is kept: one that opens later, on top of the chooser, must not become
    // the script's target.
    if (code >= 0 && m && m->message == WM_INITDIALOG && !g_dialog)
        g_dialog = m->hwnd;
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

// Runs the script once the chooser shows; a chooser left open is cancelled.
void CALLBACK run_script(HWND, UINT, UINT_PTR, DWORD)
{
    // Outlives a single chooser, but it is read only while g_ran is true, and the step that sets
    // g_ran also sets it anew.
    static DWORD since = 0;
    if (!g_dialog || !IsWindow(g_dialog))
        return;
    // WM_INITDIALOG comes before the window is shown, so early ticks can find a dialog that is
    // still hidden; they leave it for a later tick.
    if (!g_ran && IsWindowVisible(g_dialog)) {
        // Set before the script starts: if a message loop runs inside the script, it dispatches
        // this timer again, and the script must not start a second time.
        g_ran = true;
        since = GetTickCount();
        SaveDialogPng(g_dialog, "PIXIPDIALOG");
        g_script(g_dialog);
        return;
    }
    // The unsigned difference stays right when the tick count wraps. Without this way out, a
    // script that forgets to close the dialog would keep the modal loop, and so the test program,
    // waiting forever.
    if (g_ran && GetTickCount() - since > 10000) {
        ADD_FAILURE() << "chooser left open";
        PostMessageA(g_dialog, WM_COMMAND, IDCANCEL, 0);
        // Starts the ten seconds again, so that a dialog that ignores the cancel adds a failure
        // every ten seconds and not on every 30 ms tick.
        since = GetTickCount();
    }
}

// Gives the entries in list order; a missing control or an empty list gives an empty vector.
// LB_GETTEXT is told no buffer size, so the entries have to be shorter than 128 bytes.
std::vector<std::string> texts(HWND dialog, int id)
{
    std::vector<std::string> out;
    HWND list = GetDlgItem(dialog, id);
    for (LRESULT i = 0, n = SendMessageA(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
        char text[128] = {0};
        SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
        out.push_back(text);
    }
    return out;
}

// Sends the notification that the control's parent would get. It is handled before the call
// returns, so the next script line can read its effect. A disabled button is not respected here,
// which is why tests ask IsWindowEnabled themselves.
void command(HWND dialog, int id, int code = BN_CLICKED)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(GetDlgItem(dialog, id)));
}

// Selects exactly the entries `items` of a list, as the user's clicks do.
void select(HWND dialog, int id, std::initializer_list<int> items)
{
    HWND list = GetDlgItem(dialog, id);
    // Index -1 means every entry, so this clears what earlier steps left selected.
    SendMessageA(list, LB_SETSEL, FALSE, -1);
    for (int i : items)
        SendMessageA(list, LB_SETSEL, TRUE, i);
    // A list box sends no LBN_SELCHANGE for a selection made by LB_SETSEL, so the dialog has to be
    // told, or it could not bring its buttons up to date.
    command(dialog, id, LBN_SELCHANGE);
}

// The search covers the whole list and wants the full text. An absent name gives LB_ERR (-1),
// which LB_SETSEL in select would read as every entry, so scripts ask only for names that are
// listed.
int index_of(HWND dialog, int id, const char *text)
{
    return int(SendMessageA(GetDlgItem(dialog, id), LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text)));
}

std::vector<int> selection(HWND dialog, int id)
{
    std::vector<int> out;
    HWND list = GetDlgItem(dialog, id);
    for (LRESULT i = 0, n = SendMessageA(list, LB_GETCOUNT, 0, 0); i < n; ++i)
        if (SendMessageA(list, LB_GETSEL, WPARAM(i), 0) > 0)
            out.push_back(int(i));
    return out;
}

// Builds the UDN_DELTAPOS message that the up-down control sends for an arrow click. A negative
// delta moves entries towards the top: with {2, 3} selected, -1 leads to {1, 2}.
void move(HWND dialog, int delta)
{
    NMUPDOWN n = {};
    n.hdr.hwndFrom = GetDlgItem(dialog, kMove);
    n.hdr.idFrom = kMove;
    n.hdr.code = UINT(UDN_DELTAPOS);
    n.iDelta = delta;
    SendMessageA(dialog, WM_NOTIFY, kMove, LPARAM(&n));
}

// A chain in front of another whose insert answers E_FAIL once `inserts`
// inserts have gone through: a COM error while OK writes the chain.
class FailingChain : public IPixFilterChain {
public:
    // The inner chain gets no AddRef, so it has to outlive this object.
    FailingChain(IPixFilterChain *inner, LONG inserts) : m_inner(inner), m_left(inserts) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // The inner chain's own pointer is never handed out, so whoever queries this object still
        // has its inserts counted.
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IPixFilterChain)
            return E_NOINTERFACE;
        *out = static_cast<IPixFilterChain *>(this);
        AddRef();
        return S_OK;
    }
    // The count is kept only to give plausible answers; reaching zero frees nothing.
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(InterlockedDecrement(&m_refs)); } // lives on the stack
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Count(LONG *count) override { return m_inner->get_Count(count); }
    HRESULT STDMETHODCALLTYPE Insert(IUnknown *filter, LONG position) override
    {
        // With m_left at 1, the first insert finds 1, lowers it to 0 and goes through; the second
        // finds 0 and fails without reaching the inner chain. The value only falls, so every later
        // insert fails too.
        if (m_left-- <= 0)
            return E_FAIL;
        return m_inner->Insert(filter, position);
    }
    HRESULT STDMETHODCALLTYPE get_Item(LONG position, VARIANT *filter) override
    {
        return m_inner->get_Item(position, filter);
    }
    HRESULT STDMETHODCALLTYPE Remove(LONG position) override { return m_inner->Remove(position); }
    HRESULT STDMETHODCALLTYPE RemoveAll() override { return m_inner->RemoveAll(); }
    HRESULT STDMETHODCALLTYPE LoadText(BSTR text) override { return m_inner->LoadText(text); }
    HRESULT STDMETHODCALLTYPE SaveText(BSTR *text) override { return m_inner->SaveText(text); }
    HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved15() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved16() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved19() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved20() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Configure(HWND owner) override { return m_inner->Configure(owner); }

private:
    IPixFilterChain *m_inner;
    LONG m_left;
    LONG m_refs = 1;
};

// GetModuleHandleA finds the module only if it is already loaded, and does not load it. The answer
// is -1 when the module or its export is absent, which callers must tell apart from a count of 0.
LONG pixip_live_objects()
{
    HMODULE module = GetModuleHandleA(PIXIP_MODULE);
    auto live = module ? reinterpret_cast<PixIpTestLiveObjectsProc>(
                             reinterpret_cast<void *>(GetProcAddress(module, "PixIpTestLiveObjects")))
                       : nullptr;
    return live ? live() : -1;
}

// Works on a copy, so the caller's vector keeps its order.
std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Each test gets a driver with the two filter tags and a new, empty chain. Tests open the chooser
// through Show or Drive and afterwards read the chain with ChainNames.
class Chooser : public ScanTest {
protected:
    void SetUp() override
    {
        // The tags have to be in this list before ScanTest::SetUp runs. The list is emptied right
        // after, so that they do not reach the tests of other fixtures.
        scan_extra_tags() = {
            {"FilterChain", 5408, 'A', FixtureChoice()},
            {"FilterChainEnabled", 5409, 'L', FixtureChoice::MakeList({0, 1}, 0)},
        };
        ScanTest::SetUp();
        scan_extra_tags().clear();
        // The up-down class must be registered before the dialog is created, since a dialog with a
        // control of an unknown class normally fails to open.
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_UPDOWN_CLASS};
        InitCommonControlsEx(&icc);
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        chain = SDKCreateEmptyFilterChain();
        ASSERT_TRUE(chain);
    }
    void TearDown() override
    {
        // Takes back the template name a test may have set, so that it does not carry over to the
        // next test.
        SDKIpDialogTestSetTemplate(nullptr);
        // The chain must be released while COM is still initialized on this thread, so this comes
        // before CoUninitialize.
        chain.Reset();
        CoUninitialize();
        ScanTest::TearDown();
    }
    // `open` shows the chooser; `script` is its user.
    LONG Drive(Script script, const std::function<LONG()> &open)
    {
        // `open` blocks in the dialog's modal loop until the chooser closes, so the script cannot
        // simply follow it. The state is reset first, then the hook finds the window and the timer
        // runs the script from inside that loop.
        g_script = std::move(script);
        g_dialog = nullptr;
        g_ran = false;
        g_hook = SetWindowsHookExA(WH_CALLWNDPROCRET, catch_dialog, nullptr, GetCurrentThreadId());
        // With no window the id passed in is ignored, and the returned one is needed for
        // KillTimer. The dialog's own message loop dispatches the ticks.
        UINT_PTR timer = SetTimer(nullptr, 0, 30, run_script);
        LONG result = open();
        KillTimer(nullptr, timer);
        UnhookWindowsHookEx(g_hook);
        // Catches an `open` that returned without a visible dialog, where the result alone could
        // look right.
        EXPECT_TRUE(g_ran) << "the chooser did not show";
        return result;
    }
    // Works on the fixture's chain, so a second Show in the same test starts from what the first
    // one's OK wrote.
    LONG Show(LONG mode, Script script)
    {
        return Drive(std::move(script), [&] { return driver->ShowPixipDialog(chain.Get(), nullptr, mode); });
    }
    std::vector<std::string> ChainNames()
    {
        std::vector<std::string> out;
        LONG count = 0;
        chain->get_Count(&count);
        // Positions in the chain count from 1, so the last one equals the count.
        for (LONG pos = 1; pos <= count; ++pos) {
            VARIANT item;
            VariantInit(&item);
            chain->get_Item(pos, &item);
            IPixFilter *filter = nullptr;
            // QueryInterface adds a reference of its own, released below, apart from the one
            // VariantClear gives back. An item that is no IPixFilter is left out, so the result
            // can be shorter than the chain.
            if (item.punkVal && SUCCEEDED(item.punkVal->QueryInterface(IID_IPixFilter, reinterpret_cast<void **>(&filter)))) {
                BSTR name = nullptr;
                filter->GetName(&name);
                char text[128] = {0};
                WideCharToMultiByte(CP_ACP, 0, name, -1, text, sizeof text, nullptr, nullptr);
                out.push_back(text);
                SysFreeString(name);
                filter->Release();
            }
            VariantClear(&item);
        }
        return out;
    }

    SDKComPtrC<IPixFilterChain> chain;
};

TEST_F(Chooser, TheAvailableListFollowsCategoryAndMode)
{
    struct Row {
        LONG mode;
        // In alphabetical order, because the list is sorted before the comparison; the order shown
        // on screen is not tested.
        std::vector<std::string> listed;
    } rows[] = {{1, {"Plain Filter", "Rotation"}},
                {2, {"Barcode Detection", "Patch Code Detection", "Plain Filter", "Rotation"}}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.mode);
        // The script may capture locals by reference, as it has finished before Show returns.
        std::vector<std::string> listed;
        EXPECT_EQ(Show(r.mode,
                       [&](HWND d) {
                           listed = texts(d, kFrom);
                           command(d, IDCANCEL);
                       }),
                  PIX_ERR_CANCEL);
        EXPECT_EQ(sorted(listed), r.listed);
    }
}

TEST_F(Chooser, AFilterAddedTwiceIsNumberedAndOkWritesTheListInOrder)
{
    std::vector<std::string> chainList, afterRemove;
    // Each flag starts as the opposite of what is expected, so a script that did not get that far
    // fails the test.
    bool addEnabled = false, propertiesForPlain = true, propertiesForTwo = true, propertiesForRotation = false;
    EXPECT_EQ(Show(2,
                   [&](HWND d) {
                       select(d, kFrom, {index_of(d, kFrom, "Rotation")});
                       addEnabled = IsWindowEnabled(GetDlgItem(d, kAdd));
                       command(d, kAdd);
                       // Adds Rotation again without a new selection, so the first add must leave
                       // the available list's selection alone.
                       command(d, kAdd);
                       select(d, kFrom, {index_of(d, kFrom, "Plain Filter")});
                       command(d, kAdd);
                       chainList = texts(d, kTo);
                       select(d, kTo, {2});
                       propertiesForPlain = IsWindowEnabled(GetDlgItem(d, kProperties));
                       select(d, kTo, {0, 1});
                       propertiesForTwo = IsWindowEnabled(GetDlgItem(d, kProperties));
                       select(d, kTo, {0});
                       propertiesForRotation = IsWindowEnabled(GetDlgItem(d, kProperties));
                       // The second one out and in again: the next number.
                       select(d, kTo, {1});
                       command(d, kRemove);
                       select(d, kFrom, {index_of(d, kFrom, "Rotation")});
                       command(d, kAdd);
                       afterRemove = texts(d, kTo);
                       SaveDialogPng(d, "PIXIPDIALOG-chain");
                       command(d, IDOK);
                   }),
              0);
    EXPECT_TRUE(addEnabled);
    EXPECT_EQ(chainList, (std::vector<std::string>{"Rotation 1", "Rotation 2", "Plain Filter 1"}));
    EXPECT_FALSE(propertiesForPlain) << "a filter without pages";
    EXPECT_FALSE(propertiesForTwo) << "two entries";
    EXPECT_TRUE(propertiesForRotation);
    // Removing Rotation 2 does not free its number: the next Rotation goes to the end as number 3.
    EXPECT_EQ(afterRemove, (std::vector<std::string>{"Rotation 1", "Plain Filter 1", "Rotation 3"}));
    EXPECT_EQ(ChainNames(), (std::vector<std::string>{"Rotation", "Plain Filter", "Rotation"}));

    // The chain's filters come back numbered; Cancel leaves the chain as it was.
    std::vector<std::string> shown;
    EXPECT_EQ(Show(2,
                   [&](HWND d) {
                       shown = texts(d, kTo);
                       select(d, kTo, {0, 1, 2});
                       command(d, kRemove);
                       command(d, IDCANCEL);
                   }),
              PIX_ERR_CANCEL);
    // The chain stores no numbers, so a new chooser counts afresh from its order, and the former
    // Rotation 3 shows as Rotation 2.
    EXPECT_EQ(shown, (std::vector<std::string>{"Rotation 1", "Plain Filter 1", "Rotation 2"}));
    // The script removed all three entries in the dialog, yet the chain still has them, since only
    // OK writes to it.
    EXPECT_EQ(ChainNames().size(), 3u);
}

TEST_F(Chooser, TheUpDownMovesTheSelectedEntriesOnePlace)
{
    struct Row {
        std::initializer_list<int> chosen;
        int delta;
        std::vector<int> after;
    } rows[] = {{{2, 3}, 1, {2, 3}}, {{0, 1}, -1, {0, 1}}, {{2, 3}, -1, {1, 2}}, {{0, 1}, 1, {1, 2}}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.delta);
        std::vector<int> after;
        std::vector<std::string> before, order;
        Show(2, [&](HWND d) {
            // Numbering makes the four texts distinct (Rotation 1, Plain Filter 1, Rotation 2,
            // Plain Filter 2), so a lost or doubled entry shows up when the sorted lists are
            // compared.
            for (const char *name : {"Rotation", "Plain Filter", "Rotation", "Plain Filter"}) {
                select(d, kFrom, {index_of(d, kFrom, name)});
                command(d, kAdd);
            }
            before = texts(d, kTo);
            select(d, kTo, r.chosen);
            move(d, r.delta);
            after = selection(d, kTo);
            order = texts(d, kTo);
            // Cancelling keeps the fixture's chain empty, so each row starts again with just its
            // own four entries.
            command(d, IDCANCEL);
        });
        EXPECT_EQ(after, r.after);
        EXPECT_EQ(sorted(order), sorted(before)) << "entries keep their texts";
    }
}

// A COM error while OK writes the chain: the error box, the answer of
// Cancel, and the chain with the filters inserted before the error.
TEST_F(Chooser, AComErrorWhileOkWritesTheChainIsShownAndAnswersCancel)
{
    // Lets one insert through. OK has three to write, so the error comes at the second, with one
    // filter already in the chain.
    FailingChain failing(chain.Get(), 1);
    EXPECT_EQ(Drive(
                  [](HWND d) {
                      for (const char *name : {"Rotation", "Plain Filter", "Rotation"}) {
                          select(d, kFrom, {index_of(d, kFrom, name)});
                          command(d, kAdd);
                      }
                      command(d, IDOK);
                  },
                  [&] { return driver->ShowPixipDialog(&failing, nullptr, 2); }),
              PIX_ERR_CANCEL);
    EXPECT_EQ(scan_boxes().size(), 1u) << "the error box";
    scan_boxes().clear();
    // The chain is read directly, not through the failing wrapper: the first filter stays in and
    // nothing is rolled back.
    EXPECT_EQ(ChainNames(), std::vector<std::string>{"Rotation"});
}

// The bar-code filter's object is kept while the chooser runs, also in the
// mode that does not list it, and let go with the dialog.
TEST_F(Chooser, TheBarcodeFilterIsKeptAlsoWhereTheModeHidesIt)
{
    for (LONG mode : {1, 2}) {
        SCOPED_TRACE(mode);
        const LONG before = pixip_live_objects();
        // Rules out the -1 of a module that is not loaded, which would make the differences below
        // meaningless.
        ASSERT_GE(before, 0);
        LONG during = 0, listed = 0;
        EXPECT_EQ(Show(mode,
                       [&](HWND d) {
                           during = pixip_live_objects();
                           listed = LONG(texts(d, kFrom).size());
                           command(d, IDCANCEL);
                       }),
                  PIX_ERR_CANCEL);
        // Mode 1 lists two filters and holds three objects, the third being the hidden bar-code
        // filter; mode 2 lists four and holds four.
        EXPECT_EQ(during - before, listed + (mode == 1 ? 1 : 0)) << "the listed filters and the kept bar-code filter";
        EXPECT_EQ(pixip_live_objects(), before) << "every filter let go";
    }
}

// The FilterConfigure operation: the chain of the filter tags in the
// chooser, stored back into them.
TEST_F(Chooser, ConfiguringTheFiltersStoresTheChosenChainInTheFilterTags)
{
    SDKTagBaseC *text = driver->FindTagNE(5408), *enabled = driver->FindTagNE(5409);
    ASSERT_TRUE(text && enabled);
    // Points the driver at the two extra tags, so that ConfigureFilters reads its chain from them
    // and stores it there.
    driver->m_tagFilterChain = text;
    driver->m_tagFilterChainEnabled = enabled;
    EXPECT_EQ(Drive(
                  [](HWND d) {
                      select(d, kFrom, {index_of(d, kFrom, "Rotation")});
                      command(d, kAdd);
                      command(d, IDOK);
                  },
                  [&] { return driver->ConfigureFilters(nullptr); }),
              0);
    // Compares only the first six characters; whatever the filter writes after its name is left
    // open.
    EXPECT_EQ(std::string(text->GetAscii()).compare(0, 6, "ROTATE"), 0) << text->GetAscii();
    EXPECT_EQ(enabled->GetLong(0), 1);
}

TEST_F(Chooser, WithoutTheTemplateTheChainsOwnDialogRuns)
{
    // No template has this name, so the chooser cannot be built and the call has to take the other
    // path.
    SDKIpDialogTestSetTemplate("NOSUCHDIALOG");
    // Called without Drive, as there is no chooser window for a script to work on.
    EXPECT_EQ(driver->ShowPixipDialog(chain.Get(), nullptr, 2), 0);
    HMODULE module = GetModuleHandleA(PIXIP_MODULE);
    ASSERT_TRUE(module);
    auto read = reinterpret_cast<LONG(WINAPI *)(LONG, LPSTR, LONG)>(
        reinterpret_cast<void *>(GetProcAddress(module, "PixIpTestJournal")));
    ASSERT_TRUE(read);
    bool configured = false;
    // Called without a buffer, the journal function answers the number of entries; the loop then
    // copies them one at a time.
    for (LONG i = 0, n = read(0, nullptr, 0); i < n; ++i) {
        char text[128] = {0};
        read(i, text, sizeof text);
        // One matching entry anywhere is enough, so other calls recorded in the journal do not
        // disturb the test.
        configured = configured || std::string(text) == "Configure";
    }
    EXPECT_TRUE(configured);
}

} // namespace
