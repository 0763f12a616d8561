// The dialog runners, the dialog procedure and the basic controls (combo,
// check box, edit, up-down, static, push and modeless dialogs), driven
// through PixMain with real windows.
#include "dialog_fixture.h"

namespace {

// Cancel answers 0 (with RETURN -4526) and puts the value back; OK keeps it.
TEST_F(DialogTest, SetDialogCancelRestoresAndOkKeeps)
{
    start_driver();
    std::string before = value("XResolution");
    std::string caption;
    int button = IDCANCEL;
    script([&](HWND dialog, const std::string &) {
        caption = text_of(dialog);
        pick_combo(dialog, IDT_RESOLUTION, "300");
        PressButton(dialog, button);
    });
    EXPECT_EQ(call(PIX_DRV_SET_DIALOG, 0, 0), 0);
    EXPECT_EQ(value("XResolution"), before);
    EXPECT_EQ(caption, value("Config_1")) << "the caption names Config_1's value";
    EXPECT_EQ(DWORD(call(PIX_DRV_SET_DIALOG, 0, PIX_DRV_SET_DIALOG_RETURN)), 0xFFFFEE52u);
    EXPECT_EQ(value("XResolution"), before);
    button = IDOK;
    EXPECT_EQ(call(PIX_DRV_SET_DIALOG, 0, 0), 0);
    EXPECT_EQ(value("XResolution"), "300");
    EXPECT_EQ(harness->opened, (std::vector<std::string>{"SETDIALOG", "SETDIALOG", "SETDIALOG"}));
}

// "%600%XResolution%100": the first and last, the divisors of 600 and the
// multiples of 100; the model-word label loses its ending.
TEST_F(DialogTest, ComboListsTheFilteredChoices)
{
    start_driver();
    std::vector<std::string> listed;
    std::string label;
    script([&](HWND dialog, const std::string &) {
        listed = combo_items(ControlChild(dialog, IDT_RESOLUTION));
        for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
            if (text_of(w).find("inch") != std::string::npos)
                label = text_of(w);
        PressButton(dialog, IDCANCEL);
    });
    call(PIX_DRV_SET_DIALOG, 0, 0);
    EXPECT_EQ(listed, (std::vector<std::string>{"50", "75", "100", "150", "200", "300", "400", "500", "600", "700",
                                                "800", "900", "1000", "1100", "1200"}));
    EXPECT_EQ(label, "Dots pe&r inch :");
}

TEST_F(DialogTest, UnknownTagFailsTheDialog)
{
    start_driver();
    EXPECT_EQ(driver->RunAreaDialog(nullptr, 0), -1);
    ASSERT_EQ(harness->boxes.size(), 2u);
    EXPECT_EQ(harness->boxes[0].caption, "RIZEZ Create Control");
    EXPECT_EQ(harness->boxes[0].text, "Can't find tag (NoSuchTag)");
    EXPECT_EQ(harness->boxes[1].caption, "Dialog Error");
    EXPECT_TRUE(harness->opened.empty());
}

// A check box click sets "1" and the refresh checks it; a second sets "0".
TEST_F(DialogTest, CheckBoxSetsItsValue)
{
    start_driver();
    std::vector<std::string> seen;
    std::vector<LRESULT> checks;
    script([&](HWND dialog, const std::string &) {
        HWND box = ControlChild(dialog, IDT_JOB_SEPARATION);
        for (int i = 0; i < 2; ++i) {
            SendMessageA(box, BM_CLICK, 0, 0);
            seen.push_back(value("JobSepDetected"));
            checks.push_back(SendMessageA(box, BM_GETCHECK, 0, 0));
        }
        PressButton(dialog, IDOK);
    });
    call(PIX_DRV_SET_DIALOG, 0, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(checks, (std::vector<LRESULT>{BST_CHECKED, BST_UNCHECKED}));
}

// Typing and Tab commit the text once; the limit holds the largest value's length.
TEST_F(DialogTest, TabOutOfAnEditCommitsIt)
{
    start_driver();
    std::string afterTab, afterSecondTab;
    LRESULT limit = 0;
    script([&](HWND dialog, const std::string &) {
        HWND edit = ControlChild(dialog, IDT_BRIGHTNESS_EDIT);
        limit = SendMessageA(edit, EM_GETLIMITTEXT, 0, 0);
        SetFocus(edit);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        for (char c : std::string("42"))
            SendMessageA(edit, WM_CHAR, WPARAM(c), 0);
        PostMessageA(edit, WM_KEYDOWN, VK_TAB, 0);
        PostMessageA(edit, WM_KEYUP, VK_TAB, 0);
        harness->Later(200, [&, dialog] {
            afterTab = value("Brightness");
            driver->Tag("Brightness").SetValueText("7", 0); // from outside, while the focus is elsewhere
            driver->UpdateControls(0);
            afterSecondTab = text_of(ControlChild(dialog, IDT_BRIGHTNESS_EDIT));
            PressButton(dialog, IDOK);
        });
    });
    call(PIX_DRV_SET_DIALOG, 0, 0);
    EXPECT_EQ(limit, 3) << "255 has three digits";
    EXPECT_EQ(afterTab, "42");
    EXPECT_EQ(afterSecondTab, "7") << "no second commit overwrote the outside change";
}

// Enter in an edit commits its text and closes the dialog with OK.
TEST_F(DialogTest, EnterInAnEditCommitsAndCloses)
{
    start_driver();
    script([&](HWND dialog, const std::string &) {
        HWND edit = ControlChild(dialog, IDT_BRIGHTNESS_EDIT);
        SetFocus(edit);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        for (char c : std::string("37"))
            SendMessageA(edit, WM_CHAR, WPARAM(c), 0);
        PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageA(edit, WM_KEYUP, VK_RETURN, 0);
    });
    EXPECT_EQ(call(PIX_DRV_SET_DIALOG, 0, 0), 0);
    EXPECT_EQ(value("Brightness"), "37");
    EXPECT_EQ(harness->leftOpen, 0);
}

// The up-down steps through Mode's list {1, 2, 4} and beeps at both ends.
TEST_F(DialogTest, UpDownStepsTheListAndBeepsAtItsEnds)
{
    start_driver();
    std::vector<std::string> seen;
    script([&](HWND dialog, const std::string &) {
        HWND container = GetDlgItem(dialog, IDT_MODE_EDIT);
        HWND updown = FindWindowExA(container, nullptr, UPDOWN_CLASSA, nullptr);
        auto step = [&](int position, int delta) {
            NMUPDOWN n = {};
            n.hdr.hwndFrom = updown;
            n.hdr.idFrom = UINT_PTR(IDT_MODE_EDIT);
            n.hdr.code = UDN_DELTAPOS;
            n.iPos = position;
            n.iDelta = delta;
            SendMessageA(container, WM_NOTIFY, IDT_MODE_EDIT, LPARAM(&n));
            seen.push_back(value("Mode"));
        };
        step(1, 1);
        step(2, 1);
        step(0, -1);
        seen.push_back(text_of(ControlChild(dialog, IDT_MODE_EDIT)));
        PressButton(dialog, IDOK);
    });
    call(PIX_DRV_SET_DIALOG, 0, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"4", "4", "4", "4"}));
    EXPECT_EQ(harness->beeps, 2);
}

TEST_F(DialogTest, StaticShowsAStringResource)
{
    start_driver();
    std::string shown;
    script([&](HWND dialog, const std::string &) {
        shown = text_of(ControlChild(dialog, IDT_STRING));
        PressButton(dialog, IDCANCEL);
    });
    call(PIX_DRV_SET_DIALOG, 0, 0);
    EXPECT_EQ(shown, "Test Driver String 128");
}

// The classes exist while a dialog is open, and not after the last closed.
TEST_F(DialogTest, ControlClassesLiveWithTheDialogs)
{
    start_driver();
    WNDCLASSA wc;
    BOOL during = FALSE;
    script([&](HWND dialog, const std::string &) {
        during = GetClassInfoA(GetModuleHandleA(nullptr), "SDKComboBox", &wc);
        PressButton(dialog, IDCANCEL);
    });
    call(PIX_DRV_SET_DIALOG, 0, 0);
    EXPECT_TRUE(during);
    EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "SDKComboBox", &wc));
    EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), SDK_ANIMATE_CLASS, &wc));
}

// A nested dialog shares the outer save; its caption ",1" edits both
// sides (Window 0) for its life.
TEST_F(DialogTest, PushDialogOpensANestedDialog)
{
    start_driver();
    std::string window, caption;
    script([&](HWND dialog, const std::string &name) {
        if (name == "NESTEDDIALOG") {
            window = value("Window");
            caption = text_of(dialog);
            SetWindowTextA(ControlChild(dialog, IDT_COMMENT), "nested");
            SendMessageA(GetDlgItem(dialog, IDT_COMMENT), WM_COMMAND, MAKEWPARAM(IDT_COMMENT, EN_CHANGE),
                         LPARAM(ControlChild(dialog, IDT_COMMENT)));
            SetFocus(ControlChild(dialog, IDT_COMMENT));
            PressButton(dialog, IDOK);
            return;
        }
        PostMessageA(ControlChild(dialog, IDT_NESTED), BM_CLICK, 0, 0);
        harness->Later(300, [dialog] { PressButton(dialog, IDOK); });
    });
    call(PIX_DRV_SET_DIALOG, 0, 0);
    EXPECT_EQ(harness->opened, (std::vector<std::string>{"SETDIALOG", "NESTEDDIALOG"}));
    EXPECT_EQ(value("Comment"), "nested");
    EXPECT_EQ(window, "0");
    EXPECT_EQ(caption, "Nested");
    EXPECT_EQ(value("Window"), "1");
}

LONG g_okCalls = 0;
LONG WINAPI count_ok(ExtendedDialogRecord *) { return ++g_okCalls, 0; }
LONG WINAPI agree(ExtendedDialogRecord *) { return 0; }

// The modeless dialog: OK calls the callback and stays; Cancel with a
// callback answering 0 destroys it; UseOldAffects is 0 for its whole life.
TEST_F(DialogTest, ModelessDialogStaysUntilItsCancel)
{
    start_driver();
    script([](HWND, const std::string &) {});
    g_okCalls = 0;
    ExtendedDialogRecord record = {nullptr, 0, 0, count_ok, agree};
    WORD oldAffects = TEST_TAG_USE_OLD_AFFECTS;
    auto old_affects = [&] {
        LONG v = -1;
        EXPECT_EQ(call(PIX_TAG_GET_LONG, tag_arg(oldAffects), ptr(&v)), 0);
        return v;
    };
    ASSERT_EQ(old_affects(), 1);
    ASSERT_EQ(call(PIX_DRV_EXTENDED_DIALOG, 0, ptr(&record)), 0);
    ASSERT_NE(record.window, nullptr);
    EXPECT_TRUE(IsWindowVisible(record.window));
    EXPECT_EQ(old_affects(), 0);
    DialogHarness::Pump(100);
    SendMessageA(record.window, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(g_okCalls, 1);
    ASSERT_NE(record.window, nullptr);
    EXPECT_TRUE(IsWindow(record.window));
    EXPECT_EQ(old_affects(), 0) << "the dialog is still open";
    HWND window = record.window;
    SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(record.window, nullptr);
    EXPECT_EQ(old_affects(), 1) << "back once the dialog ended";
    EXPECT_EQ(harness->opened, std::vector<std::string>{"EXTENDEDDIALOG"});
}

} // namespace
