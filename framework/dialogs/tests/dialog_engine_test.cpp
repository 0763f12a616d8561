// The dialog runners, the dialog procedure and the basic controls (combo,
// check box, edit, up-down, static, push and modeless dialogs), driven
// through PixMain with real windows.
#include "dialog_fixture.h"

#include "error_text.h"

#include <functional>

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

// The driver's text of a status, as its error box shows it.
std::string status_text(SDKDriverBaseC *driver, LONG status)
{
    char text[SDK_ERROR_TEXT_SIZE] = {0};
    SDKErrorText(driver, status, text, sizeof text);
    return text;
}

// The dialog fails; its "Dialog Error" box names why: the tag that was not
// found (the thread's last error says nothing then).
TEST_F(DialogTest, UnknownTagFailsTheDialog)
{
    start_driver();
    EXPECT_EQ(driver->RunAreaDialog(nullptr, 0), -1);
    ASSERT_EQ(harness->boxes.size(), 2u);
    EXPECT_EQ(harness->boxes[0].caption, "RIZEZ Create Control");
    EXPECT_EQ(harness->boxes[0].text, "Can't find tag (NoSuchTag)");
    EXPECT_EQ(harness->boxes[1].caption, "Dialog Error");
    EXPECT_EQ(harness->boxes[1].text, status_text(driver, PIX_ERR_TAG_NOT_FOUND));
    EXPECT_TRUE(harness->opened.empty());
}

// A nested dialog that cannot be made says why too, and its button's
// dialog stays usable.
TEST_F(DialogTest, PushDialogThatFailsSaysWhy)
{
    start_driver();
    size_t boxesAfterClick = 0;
    script([&](HWND dialog, const std::string &) {
        SendMessageA(ControlChild(dialog, IDT_PUSH_FAIL), BM_CLICK, 0, 0);
        boxesAfterClick = harness->boxes.size();
        PressButton(dialog, IDCANCEL);
    });
    EXPECT_EQ(driver->RunDialog(nullptr, "PUSHFAIL", 0), 0);
    EXPECT_EQ(harness->opened, std::vector<std::string>{"PUSHFAIL"});
    EXPECT_EQ(boxesAfterClick, 2u);
    ASSERT_EQ(harness->boxes.size(), 2u);
    EXPECT_EQ(harness->boxes[0].text, "Can't find tag (NoSuchTag)");
    EXPECT_EQ(harness->boxes[1].caption, "Dialog Error");
    EXPECT_EQ(harness->boxes[1].text, status_text(driver, PIX_ERR_TAG_NOT_FOUND));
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
// A value on a RATIONAL range is valid when the whole part of its distance
// from the minimum is a multiple of the step's whole part; a step below 1
// asks for an exact multiple. The check box "5/2" is enabled exactly then.
TEST_F(DialogTest, CheckBoxOnARationalRangeFollowsTheWholeSteps)
{
    start_driver();
    struct Row {
        const char *what;
        LONG min, max, stepNum, stepDen;
        bool valid;
    };
    const Row rows[] = {
        {"0 to 10 step 2", 0, 10, 2, 1, true},     {"1 to 10 step 2", 1, 10, 2, 1, false},
        {"0 to 10 step 3", 0, 10, 3, 1, false},    {"0 to 10 step 5/2", 0, 10, 5, 2, true},
        {"0 to 10 step 1/2", 0, 10, 1, 2, true},   {"0 to 10 step 2/3", 0, 10, 2, 3, false},
        {"0 to 2 step 1", 0, 2, 1, 1, false},
    };
    std::vector<bool> enabled;
    script([&](HWND dialog, const std::string &) {
        for (const Row &row : rows) {
            driver->TagAs<FixtureRationalTag>("XResolution").choice =
                FixtureChoice::MakeRange(SDKRationalC(row.min), SDKRationalC(row.max),
                                         SDKRationalC(row.stepNum, row.stepDen), SDKRationalC(row.min));
            driver->UpdateControls(1);
            enabled.push_back(IsWindowEnabled(ControlChild(dialog, IDT_HALF_STEP)) != FALSE);
        }
        PressButton(dialog, IDCANCEL);
    });
    call(PIX_DRV_SET_DIALOG, 0, 0);
    ASSERT_EQ(enabled.size(), std::size(rows));
    for (size_t i = 0; i < enabled.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        EXPECT_EQ(enabled[i], rows[i].valid);
    }
}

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

// A cancelled dialog calls the exitcancel export of the template that
// opened: "<name>_<model>" when that one did; when it has none, the
// dialog's own name's.
TEST_F(DialogTest, ExitCancelOfTheTemplateThatOpened)
{
    started(TEST_MODEL_DUPLEX);
    std::string caption;
    script([&](HWND dialog, const std::string &) {
        caption = text_of(dialog);
        PressButton(dialog, IDCANCEL);
    });
    const struct {
        const char *name;
        const char *exitCancel;
    } rows[] = {
        {"SETDIALOG", "SETDIALOG_exitcancel"},       // no SETDIALOG_151
        {"AREADIALOG", "AREADIALOG_151_exitcancel"}, // AREADIALOG_151 opens
        {"CANCELTEST", "CANCELTEST_exitcancel"},     // CANCELTEST_151 opens, without its own
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        exit_cancels().clear();
        EXPECT_EQ(driver->RunDialog(nullptr, row.name, 0), 0);
        EXPECT_EQ(exit_cancels(), std::vector<std::string>{row.exitCancel});
    }
    EXPECT_EQ(caption, "Cancel Test 151");
}

LONG WINAPI agree(ExtendedDialogRecord *) { return 0; }

// The modeless dialog holds the classes while it is open; once it is gone
// (closed with Cancel, or with its driver's end, which clears the
// application's record too) no window of any of them can be made, so that
// no window procedure outlives its module.
TEST_F(DialogTest, ClassesGoWithTheModelessDialogAndItsDriver)
{
    start_driver();
    script([](HWND, const std::string &) {});
    HINSTANCE module = GetModuleHandleA(nullptr);
    ExtendedDialogRecord record = {nullptr, 0, 0, nullptr, agree};
    ASSERT_EQ(call(PIX_DRV_EXTENDED_DIALOG, 0, ptr(&record)), 0);
    ASSERT_NE(record.window, nullptr);
    WNDCLASSA wc;
    for (const char *name : {"SDKComboBox", "SDKTimer", "SDKPreview", SDK_ANIMATE_CLASS}) {
        EXPECT_TRUE(GetClassInfoA(module, name, &wc)) << name << " while the dialog is open";
    }
    SendMessageA(record.window, WM_COMMAND, IDCANCEL, 0);
    ASSERT_EQ(record.window, nullptr);
    EXPECT_EQ(CreatableEngineClasses(module), std::vector<std::string>{}) << "after Cancel";

    ASSERT_EQ(call(PIX_DRV_EXTENDED_DIALOG, 0, ptr(&record)), 0);
    HWND window = record.window;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(call(PIX_DRV_EDRIVER, 0, 0), 0);
    block = nullptr;
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(record.window, nullptr) << "the application's record after the driver's end";
    EXPECT_EQ(CreatableEngineClasses(module), std::vector<std::string>{}) << "after the driver's end";
}

// The classes register in the registry's order, the preview's three after
// SDKHScroll.
TEST_F(DialogTest, ClassesRegisterInTheirOrder)
{
    start_driver();
    std::vector<std::string> registered;
    SDKControlClassesTestRecord(&registered);
    call(PIX_DRV_SET_DIALOG, 0, 0);
    SDKControlClassesTestRecord(nullptr);
    EXPECT_EQ(registered,
              (std::vector<std::string>{"SDKCheckBox", "SDKComboBox", "SDKEdit", "SDKHScroll", "SDKPreview",
                                        "SDKRuler", "SDKPrevImg", "SDKPushButton", "SDKPushDlg", "SDKPushFunc",
                                        "SDKRadio", "SDKStatic", "SDKVScroll", "SDKTimer", "SDKPreviewButton",
                                        "SDKIcon", "SDKCertified", "SDKAnimate", "SDKHSlider", "SDKListBox",
                                        "SDKHotLink", SDK_ANIMATE_CLASS}));
}

// A nested dialog shares the outer save; its caption ",1" edits both
// sides (Window 0) for its life.
TEST_F(DialogTest, PushDialogOpensANestedDialog)
{
    start_driver();
    std::string window, caption;
    HWND nested = nullptr;
    std::function<void(HWND)> ok_after_nested = [&](HWND set) {
        if (nested && !IsWindow(nested))
            PressButton(set, IDOK);
        else
            harness->Later(100, [&, set] { ok_after_nested(set); });
    };
    script([&](HWND dialog, const std::string &name) {
        if (name == "NESTEDDIALOG") {
            nested = dialog;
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
        harness->Later(300, [&, dialog] { ok_after_nested(dialog); });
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
