// Buttons that call exported functions or the application's preview, the
// timer, the hot link, and the framework's default function.
#include "dialog_fixture.h"

#include "dialog_functions.h"
#include "msgbox.h"

namespace {

// The plain name, else "_<name>@8"; each call gets the driver and the
// button's container, and the dialog stays open.
TEST_F(DialogTest, PushFuncFindsItsExport)
{
    start_driver();
    std::vector<HWND> buttons;
    BOOL open = FALSE;
    script([&](HWND dialog, const std::string &) {
        SendMessageA(ControlChild(dialog, IDT_RUN), BM_CLICK, 0, 0);
        buttons.push_back(button_calls().button);
        SendMessageA(ControlChild(dialog, IDT_DECORATED), BM_CLICK, 0, 0);
        buttons.push_back(button_calls().button);
        buttons.push_back(GetDlgItem(dialog, IDT_RUN));
        buttons.push_back(GetDlgItem(dialog, IDT_DECORATED));
        open = IsWindow(dialog);
        PressButton(dialog, IDCANCEL);
    });
    call(PIX_DRV_SET_DIALOG, 0, 0);
    EXPECT_EQ(button_calls().calls, (std::vector<std::string>{"plain", "decorated"}));
    EXPECT_EQ(button_calls().driver, driver);
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_EQ(buttons[0], buttons[2]);
    EXPECT_EQ(buttons[1], buttons[3]);
    EXPECT_TRUE(open);
    EXPECT_TRUE(harness->boxes.empty());
}

// Enter on a focused function button runs it and keeps the dialog open.
TEST_F(DialogTest, EnterOnAPushFuncRunsIt)
{
    start_driver();
    bool openAfter = false;
    script([&](HWND dialog, const std::string &) {
        HWND button = ControlChild(dialog, IDT_RUN);
        SetFocus(button);
        PostMessageA(button, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageA(button, WM_KEYUP, VK_RETURN, 0);
        harness->Later(200, [&, dialog] {
            openAfter = IsWindow(dialog) != FALSE;
            PressButton(dialog, IDCANCEL);
        });
    });
    call(PIX_DRV_SET_DIALOG, 0, 0);
    EXPECT_EQ(button_calls().calls, std::vector<std::string>{"plain"});
    EXPECT_TRUE(openAfter);
}

// A function's answer is not used: one that fails shows no box, and the
// controls are refreshed after it as after any other.
TEST_F(DialogTest, PushFuncAnswerIsNotUsed)
{
    start_driver();
    std::string shown;
    script([&](HWND dialog, const std::string &) {
        driver->Tag("Brightness").SetValueText("77", 0); // not through a control
        SendMessageA(ControlChild(dialog, IDT_FAIL), BM_CLICK, 0, 0);
        shown = text_of(ControlChild(dialog, IDT_BRIGHTNESS_VALUE));
        PressButton(dialog, IDCANCEL);
    });
    call(PIX_DRV_SET_DIALOG, 0, 0);
    EXPECT_EQ(button_calls().calls, std::vector<std::string>{"failing"});
    EXPECT_EQ(shown, "77") << "refreshed after the failing function";
    EXPECT_TRUE(harness->boxes.empty());
}

// A missing export leaves the button disabled at creation; a button bound
// to an invisible tag is hidden and comes back with the tag.
TEST_F(DialogTest, PushFuncFollowsItsExportAndTag)
{
    start_driver();
    long_tag("Hidden").visible = false;
    BOOL helpEnabled = TRUE, hiddenVisible = TRUE, shownAgain = FALSE;
    script([&](HWND dialog, const std::string &name) {
        if (name == "MOREDIALOG") {
            helpEnabled = IsWindowEnabled(GetDlgItem(dialog, IDT_HELP));
        } else {
            hiddenVisible = IsWindowVisible(GetDlgItem(dialog, IDT_HIDDEN));
            long_tag("Hidden").visible = true;
            driver->UpdateControls(1);
            shownAgain = IsWindowVisible(GetDlgItem(dialog, IDT_HIDDEN));
        }
        PressButton(dialog, IDCANCEL);
    });
    call(PIX_DRV_SET_MORE, 0, 0);
    call(PIX_DRV_SET_DIALOG, 0, 0);
    EXPECT_FALSE(helpEnabled);
    EXPECT_FALSE(hiddenVisible);
    EXPECT_TRUE(shownAgain);
}

// Every tag back to its default but UseOldAffects.
TEST_F(DialogTest, DefaultFuncKeepsUseOldAffects)
{
    start_driver();
    long_tag("Brightness").SetLong(0, 42);
    long_tag("UseOldAffects").SetLong(0, 0);
    EXPECT_EQ(SDKDefaultFunc(driver, nullptr), 0);
    EXPECT_EQ(value("Brightness"), "128");
    EXPECT_EQ(value("UseOldAffects"), "0");
    EXPECT_EQ(SDKDefaultFunc(nullptr, nullptr), PIX_ERR_BAD_PARAMETER);
    // The readers have no tags here: nothing to read, nothing shown.
    for (SDKBUTTONFUNC reader : {SDKDitherAReadFunc, SDKDitherBReadFunc, SDKGammaMonoReadFunc, SDKGammaRedReadFunc,
                                 SDKGammaGreenReadFunc, SDKGammaBlueReadFunc})
        EXPECT_EQ(reader(driver, nullptr), 0);
    EXPECT_TRUE(harness->boxes.empty());
}

struct PreviewCall {
    LPVOID block;
    HWND button;
    LONG number;
};
std::vector<PreviewCall> g_previews;
void WINAPI record_preview(LPVOID block, HWND button, LONG number) { g_previews.push_back({block, button, number}); }

// PreviewCallback 0: nothing at all. With an address: the callback, then
// the flags and a refresh.
TEST_F(DialogTest, PreviewButtonCallsTheApplication)
{
    test_driver_script().previewTags = true;
    start_driver();
    g_previews.clear();
    HWND button = nullptr;
    bool changedWithout = true, changedWith = false;
    script([&](HWND dialog, const std::string &) {
        button = GetDlgItem(dialog, IDT_PREVIEW_BUTTON);
        SendMessageA(ControlChild(dialog, IDT_PREVIEW_BUTTON), BM_CLICK, 0, 0);
        changedWithout = driver->m_previewChanged;
        EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(1681), LONG(INT_PTR(record_preview))), 0);
        driver->m_scanBusy = true;
        SendMessageA(ControlChild(dialog, IDT_PREVIEW_BUTTON), BM_CLICK, 0, 0);
        changedWith = driver->m_previewChanged;
        PressButton(dialog, IDCANCEL);
    });
    call(PIX_DRV_SET_MORE, 0, 0);
    EXPECT_FALSE(changedWithout);
    EXPECT_TRUE(changedWith);
    EXPECT_FALSE(driver->m_scanBusy.load());
    ASSERT_EQ(g_previews.size(), 1u);
    EXPECT_EQ(g_previews[0].block, block);
    EXPECT_EQ(g_previews[0].button, button);
    EXPECT_EQ(g_previews[0].number, 7);
    EXPECT_TRUE(harness->boxes.empty());
}

HWND g_timer = nullptr;
int g_boxTicks = 0;
int WINAPI tick_during_box(HWND, LPCSTR, LPCSTR, UINT)
{
    ++g_boxTicks;
    SendMessageA(g_timer, WM_TIMER, 1, 0); // a tick while the box is open
    return IDOK;
}

// The timer prepares the scan on the dialog's thread as scan thread; while
// a scan runs it only waits; the first tick after takes its interval back;
// a failing tick shows one box and ticks during it do nothing.
TEST_F(DialogTest, TimerPreparesTheScanBetweenScans)
{
    start_driver();
    TestDriverScript &s = test_driver_script();
    std::vector<int> calls;
    script([&](HWND dialog, const std::string &) {
        g_timer = GetDlgItem(dialog, IDT_TIMER);
        auto tick = [&] {
            SendMessageA(g_timer, WM_TIMER, 1, 0);
            calls.push_back(s.prepareScans);
        };
        tick();                                   // 1
        driver->m_scanBusy = true;
        tick();                                   // backs off
        tick();                                   // waits
        driver->m_scanBusy = false;
        tick();                                   // its interval back, no call
        tick();                                   // 2
        s.prepareThrows = PIX_ERR_BAD_PARAMETER;
        g_boxTicks = 0;
        SDKMessageBoxHook harnessBox = SDKMessageBoxTestSetHook(tick_during_box);
        tick();                                   // 3, one box
        SDKMessageBoxTestSetHook(harnessBox);
        s.prepareThrows = 0;
        PressButton(dialog, IDCANCEL);
    });
    call(PIX_DRV_SET_MORE, 0, 0);
    EXPECT_EQ(calls, (std::vector<int>{1, 1, 1, 1, 2, 3}));
    EXPECT_TRUE(s.prepareOnScanThread);
    EXPECT_EQ(g_boxTicks, 1);
    EXPECT_EQ(driver->m_scanThreadId.load(), 0u) << "the scan thread id is put back";
}

// A read that fails at every refresh of the open dialog: while the box of
// the refresh after a change is open, the timer's refreshes fail again and
// only answer their status; once it is answered the next refresh shows the
// next box.
TEST_F(DialogTest, OneErrorBoxAtATime)
{
    start_driver();
    size_t duringFirst = 0, afterFirst = 0;
    HWND timer = nullptr;
    harness->answer = [&](const HarnessBox &) {
        if (harness->boxes.size() == 1) {
            for (int i = 0; i < 3; ++i)
                SendMessageA(timer, WM_TIMER, 1, 0);
            duringFirst = harness->boxes.size();
        }
        return IDOK;
    };
    script([&](HWND dialog, const std::string &) {
        timer = GetDlgItem(dialog, IDT_TIMER);
        long_tag("Brightness").failChoice = PIX_ERR_BAD_PARAMETER;
        driver->UpdateControls(0);
        afterFirst = harness->boxes.size();
        SendMessageA(timer, WM_TIMER, 1, 0);
        long_tag("Brightness").failChoice = 0;
        PressButton(dialog, IDCANCEL);
    });
    call(PIX_DRV_SET_MORE, 0, 0);
    EXPECT_EQ(duringFirst, 1u) << "no box while the first is open";
    ASSERT_GE(afterFirst, 1u);
    EXPECT_GT(harness->boxes.size(), afterFirst) << "the next refresh reports again";
    for (const HarnessBox &box : harness->boxes)
        EXPECT_EQ(box.caption, "RIZEZ Error");
}

std::vector<std::string> g_opened;
void record_open(const char *target) { g_opened.push_back(target); }

// The link shows the tag's value and opens its template's target on a click.
TEST_F(DialogTest, HotLinkOpensItsTargetOnAClick)
{
    start_driver();
    g_opened.clear();
    SDKHotLinkTestSetOpener(record_open);
    std::vector<std::string> shown;
    script([&](HWND dialog, const std::string &) {
        HWND link = GetDlgItem(dialog, IDT_HOT_LINK);
        shown.push_back(text_of(ControlChild(dialog, IDT_HOT_LINK)));
        EXPECT_TRUE(g_opened.empty()) << "nothing opens without a click";
        driver->Tag("PageSize").SetValueText("A4", 0);
        driver->UpdateControls(1);
        shown.push_back(text_of(ControlChild(dialog, IDT_HOT_LINK)));
        SendMessageA(link, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessageA(link, WM_LBUTTONUP, 0, 0);
        PressButton(dialog, IDCANCEL);
    });
    call(PIX_DRV_SET_MORE, 0, 0);
    EXPECT_EQ(shown, (std::vector<std::string>{"Letter", "A4"}));
    EXPECT_EQ(g_opened, std::vector<std::string>{"http://example.invalid/manual"});
}

} // namespace
