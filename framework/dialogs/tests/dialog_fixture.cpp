/*
 * Logs the calls to the exported functions, resets the shared test state around each test, and
 * plays a user's input by sending a control's container the notifications its child window would
 * send. The logs are function-local statics that outlive a test, so SetUp() empties them. A test
 * calls start_driver() first, then sets its script, then opens the dialog. The pick and scroll
 * helpers take the container's first child as the list or bar.
 */
#include "dialog_fixture.h"

#include <algorithm>

ButtonCalls &button_calls()
{
    static ButtonCalls calls;
    return calls;
}

namespace {

// The driver and button are overwritten by each call and so describe the last one; the list of
// names keeps the whole order.
LONG record_call(const char *name, SDKDriverBaseC *driver, HWND button)
{
    ButtonCalls &c = button_calls();
    c.calls.push_back(name);
    c.driver = driver;
    c.button = button;
    return 0;
}

} // namespace

// The exports of dialog_tests.def: plain, decorated, and one that fails.
extern "C" LONG WINAPI TestButtonFunc(SDKDriverBaseC *driver, HWND button)
{
    return record_call("plain", driver, button);
}

extern "C" LONG WINAPI TestDecoratedFunc(SDKDriverBaseC *driver, HWND button)
{
    return record_call("decorated", driver, button);
}

extern "C" LONG WINAPI TestFailingFunc(SDKDriverBaseC *driver, HWND button)
{
    // Logged before the error is returned, so a test can tell a failed call from one never made.
    record_call("failing", driver, button);
    return PIX_ERR_BAD_PARAMETER;
}

std::vector<std::string> &exit_cancels()
{
    static std::vector<std::string> calls;
    return calls;
}

// The exitcancel exports of dialog_tests.def: a plain template's, a model
// template's, and one that only the plain name of a model template has.
extern "C" LONG WINAPI SETDIALOG_exitcancel(SDKDriverBaseC *, HWND)
{
    exit_cancels().push_back("SETDIALOG_exitcancel");
    return 0;
}

extern "C" LONG WINAPI AREADIALOG_151_exitcancel(SDKDriverBaseC *, HWND)
{
    exit_cancels().push_back("AREADIALOG_151_exitcancel");
    return 0;
}

extern "C" LONG WINAPI CANCELTEST_exitcancel(SDKDriverBaseC *, HWND)
{
    exit_cancels().push_back("CANCELTEST_exitcancel");
    return 0;
}

void DialogTest::SetUp()
{
    SelectionTest::SetUp();
    button_calls() = ButtonCalls();
    exit_cancels().clear();
    SDKTimerTestReset();
    // The default script cancels a dialog at once, so that a test without its own script does not
    // wait for input.
    script([](HWND dialog, const std::string &) { PressButton(dialog, IDCANCEL); });
}

void DialogTest::TearDown()
{
    SDKTimerTestSetBusyInterval(0);
    SDKTimerTestReset();
    // A null opener and key reader take out whatever the test installed, before the next test
    // runs.
    SDKHotLinkTestSetOpener(nullptr);
    SDKSetKeyStateReader(nullptr);
    SelectionTest::TearDown();
}

void DialogTest::start_driver()
{
    started();
    driver->TagAs<FixtureRationalTag>("XResolution").choice = FixtureChoice::MakeRange(50, 1200, 25, 200);
}

namespace {

std::vector<std::string> items(HWND list, UINT count, UINT length, UINT get)
{
    std::vector<std::string> out;
    LRESULT n = SendMessageA(list, count, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        LRESULT size = SendMessageA(list, length, WPARAM(i), 0);
        // The length leaves out the terminator, hence the extra byte. An error answer of -1 counts
        // as 0, and the resize below cuts the text at its terminator.
        std::string text(size_t(std::max<LRESULT>(size, 0)) + 1, '\0');
        SendMessageA(list, get, WPARAM(i), LPARAM(&text[0]));
        text.resize(strlen(text.c_str()));
        out.push_back(text);
    }
    return out;
}

HWND list_child(HWND dialog, int id)
{
    HWND container = GetDlgItem(dialog, id);
    return container ? GetWindow(container, GW_CHILD) : nullptr;
}

} // namespace

std::vector<std::string> combo_items(HWND combo) { return items(combo, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT); }
std::vector<std::string> list_items(HWND list) { return items(list, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT); }

void pick_combo(HWND dialog, int id, const std::string &item)
{
    HWND combo = list_child(dialog, id);
    LRESULT index = SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(item.c_str()));
    // A failed assertion leaves only this helper; the calling script goes on and can still close
    // the dialog.
    ASSERT_NE(index, CB_ERR) << item;
    SendMessageA(combo, CB_SETCURSEL, WPARAM(index), 0);
    // CB_SETCURSEL sends no notification of its own, so the container has to be told of the pick
    // here.
    SendMessageA(GetDlgItem(dialog, id), WM_COMMAND, MAKEWPARAM(0, CBN_SELENDOK), LPARAM(combo));
}

void pick_list(HWND dialog, int id, const std::string &item)
{
    HWND list = list_child(dialog, id);
    LRESULT index = SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(item.c_str()));
    ASSERT_NE(index, LB_ERR) << item;
    SendMessageA(list, LB_SETCURSEL, WPARAM(index), 0);
    SendMessageA(GetDlgItem(dialog, id), WM_COMMAND, MAKEWPARAM(0, LBN_SELCHANGE), LPARAM(list));
}

void scroll(HWND dialog, int id, UINT message, WORD code, WORD position)
{
    HWND container = GetDlgItem(dialog, id);
    // Packed as Windows does for a scroll bar control: code in the low word, position in the high
    // word, the bar's window in LPARAM.
    SendMessageA(container, message, MAKEWPARAM(code, position), LPARAM(GetWindow(container, GW_CHILD)));
}
