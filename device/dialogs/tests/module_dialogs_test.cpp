// The dialog engine inside the installed module: its exports, SETDIALOG's
// brightness bar, the About box with and without a certification stamp, and
// the templates that the driver's own functions open.
#include "cert_stamp.h"
#include "dialog_functions.h"
#include "dialog_harness.h"
#include "dialog_ids.h"
#include "dialog_records.h"
#include "dialogs_private.h"
#include "module_fixture.h"
#include "ini_fixture.h"
#include "driver_base.h"
#include "tag_base.h"
#include "window_text.h"

#include <cstring>

namespace {

std::vector<std::string> child_classes(HWND window)
{
    std::vector<std::string> out;
    for (HWND w = GetWindow(window, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        char name[64] = {0};
        GetClassNameA(w, name, sizeof name);
        out.push_back(name);
    }
    return out;
}

// SDKDefaultFunc undecorated, the six readers decorated; each reader has
// no tag in this driver and answers 0 without a box.
TEST_F(InstalledModule, ExportsTheButtonFunctions)
{
    StartedModule started;
    ASSERT_TRUE(started.ok);
    LoadedModule &m = started.m;
    EXPECT_NE(GetProcAddress(m.handle(), "SDKDefaultFunc"), nullptr);
    EXPECT_EQ(GetProcAddress(m.handle(), "_SDKDefaultFunc@8"), nullptr);
    ModuleDriver &d = started.d;
    TestHooks seams(m, d);
    ASSERT_TRUE(seams.ok());
    for (const char *name : {"SDKDitherAReadFunc", "SDKDitherBReadFunc", "SDKGammaMonoReadFunc", "SDKGammaRedReadFunc",
                             "SDKGammaGreenReadFunc", "SDKGammaBlueReadFunc"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GetProcAddress(m.handle(), name), nullptr);
        auto reader = m.proc<SDKBUTTONFUNC>(("_" + std::string(name) + "@8").c_str());
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader(seams.driver(), nullptr), 0);
    }
    EXPECT_TRUE(harness.boxes.empty());
}

// SETDIALOG's combo on XResolution: Cancel answers 0 (with RETURN
// -4526) and keeps tag 282 as it was, OK keeps the pick; the caption is
// Config_1's value.
TEST_F(InstalledModule, SetDialogCancelRestoresAndOkKeeps)
{
    StartedModule started;
    ASSERT_TRUE(started.ok);
    ModuleDriver &d = started.d;
    auto resolution = [&] {
        LONG pair[2] = {0, 1};
        EXPECT_EQ(d.pixMain(d.block, PIX_TAG_GET_RATIONAL, 282, ptr(pair)), 0);
        return std::to_string(pair[0] / (pair[1] ? pair[1] : 1));
    };
    char config[256] = {0};
    ASSERT_EQ(d.pixMain(d.block, PIX_TAG_GET_ASCII, MAKELONG(1537, sizeof config - 1), ptr(config)), 0);
    std::string caption, picked;
    int button = IDCANCEL;
    harness.SetScript([&](HWND dialog, const std::string &) {
        caption = text_of(dialog);
        HWND container = GetDlgItem(dialog, IDC_SET_RESOLUTION);
        HWND combo = GetWindow(container, GW_CHILD);
        LRESULT selected = SendMessageA(combo, CB_GETCURSEL, 0, 0);
        LRESULT other = selected == 0 ? 1 : 0;
        char text[64] = {0};
        SendMessageA(combo, CB_GETLBTEXT, WPARAM(other), LPARAM(text));
        picked = text;
        SendMessageA(combo, CB_SETCURSEL, WPARAM(other), 0);
        SendMessageA(container, WM_COMMAND, MAKEWPARAM(0, CBN_SELENDOK), LPARAM(combo));
        PressButton(dialog, button);
    });
    // The driver's own tag (through its own table) and the unit's (what
    // PixMain answers for 282): the pick reaches the unit at once, and the
    // exitcancel callback puts the unit's values back.
    TestHooks seams(started.m, d);
    ASSERT_TRUE(seams.ok());
    const std::string own = seams.text("XResolution"), before = resolution();
    EXPECT_EQ(d.pixMain(d.block, PIX_DRV_SET_DIALOG, 0, 0), 0);
    EXPECT_EQ(seams.text("XResolution"), own);
    EXPECT_EQ(resolution(), before);
    EXPECT_EQ(caption, config);
    EXPECT_EQ(DWORD(d.pixMain(d.block, PIX_DRV_SET_DIALOG, 0, PIX_DRV_SET_DIALOG_RETURN)), 0xFFFFEE52u);
    EXPECT_EQ(seams.text("XResolution"), own);
    EXPECT_EQ(resolution(), before);
    // OK keeps the pick, and the unit has it too.
    button = IDOK;
    EXPECT_EQ(d.pixMain(d.block, PIX_DRV_SET_DIALOG, 0, 0), 0);
    EXPECT_EQ(seams.text("XResolution"), picked);
    EXPECT_EQ(picked.rfind(resolution(), 0), 0u) << picked; // "<dpi> dpi"
    for (const HarnessBox &box : harness.boxes)
        ADD_FAILURE() << box.caption << ": " << box.text;
}

// SETDIALOG's bar on BrightnessUI and the static beside it: a
// line step to the next choice, Home to the first, End to the last.
TEST_F(InstalledModule, SetDialogBrightnessBarFollowsItsChoices)
{
    StartedModule started;
    ASSERT_TRUE(started.ok);
    ModuleDriver &d = started.d;
    std::vector<int> positions;
    std::vector<std::string> shown;
    int high = 0;
    harness.SetScript([&](HWND dialog, const std::string &) {
        HWND container = GetDlgItem(dialog, IDC_SET_BRIGHTNESS);
        HWND bar = GetWindow(container, GW_CHILD);
        int low = 0;
        GetScrollRange(bar, SB_CTL, &low, &high);
        for (WORD code : {WORD(SB_LEFT), WORD(SB_LINERIGHT), WORD(SB_LINELEFT), WORD(SB_RIGHT)}) {
            SendMessageA(container, WM_HSCROLL, MAKEWPARAM(code, 0), LPARAM(bar));
            positions.push_back(GetScrollPos(bar, SB_CTL));
            shown.push_back(text_of(GetDlgItem(dialog, IDC_SET_BRIGHTNESS_VALUE)));
        }
        PressButton(dialog, IDCANCEL);
    });
    d.pixMain(d.block, PIX_DRV_SET_DIALOG, 0, 0);
    ASSERT_GT(high, 1);
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 0, high}));
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_EQ(shown[0], shown[2]);
    EXPECT_NE(shown[3], shown[0]);
    for (const HarnessBox &box : harness.boxes)
        ADD_FAILURE() << box.caption << ": " << box.text;
}

// The About box's certification mark: the notice of an unstamped file; the logo,
// stepping every tick and back to its first frame after the fourth, in a
// stamped copy.
struct AboutSeen {
    std::vector<std::string> classes;
    std::string notice;
    bool noticeInDialogFont = false;
    SIZE noticeBox = {0, 0};   // the static's client area
    SIZE noticeNeeds = {0, 0}; // what DrawText needs for the notice in its width
    std::vector<LONG> frames;
};

// The size the notice's text takes, broken into lines as the static breaks
// them, in the static's font within its width.
SIZE text_needs(HWND label, const std::string &text)
{
    RECT box = {};
    GetClientRect(label, &box);
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageA(label, WM_GETFONT, 0, 0)));
    RECT need = {0, 0, box.right, 0};
    DrawTextA(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    return {need.right - need.left, need.bottom - need.top};
}

AboutSeen open_about(const std::string &path, DialogHarness &harness)
{
    AboutSeen seen;
    LoadedModule m(path);
    EXPECT_NE(m.handle(), nullptr) << path;
    if (!m.handle())
        return seen;
    harness.SetScript([&](HWND dialog, const std::string &) {
        HWND mark = GetDlgItem(dialog, IDC_ABOUT_CERTIFIED);
        seen.classes = child_classes(mark);
        for (HWND w = GetWindow(mark, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
            char name[64] = {0};
            GetClassNameA(w, name, sizeof name);
            if (_stricmp(name, "Static") == 0) {
                seen.notice = text_of(w);
                seen.noticeInDialogFont =
                    SendMessageA(w, WM_GETFONT, 0, 0) == SendMessageA(dialog, WM_GETFONT, 0, 0);
                RECT box = {};
                GetClientRect(w, &box);
                seen.noticeBox = {box.right, box.bottom};
                seen.noticeNeeds = text_needs(w, seen.notice);
            }
            if (strcmp(name, SDK_ANIMATE_CLASS) == 0)
                for (int i = 0; i < 5; ++i) {
                    // the animation state begins with the shown frame's index
                    seen.frames.push_back(*reinterpret_cast<const LONG *>(GetWindowLongPtrA(w, GWLP_USERDATA)));
                    SendMessageA(w, WM_TIMER, 1, 0);
                }
        }
        PressButton(dialog, IDOK);
    });
    ModuleDriver d(m);
    EXPECT_EQ(d.create(), 0);
    EXPECT_EQ(d.start(), 0);
    d.pixMain(d.block, PIX_DRV_ABOUT_DIALOG, 0, 0);
    d.end();
    return seen;
}

TEST_F(InstalledModule, AboutBoxShowsTheCertificationMark)
{
    AboutSeen plain = open_about(installed_driver(), harness);
    ASSERT_EQ(plain.classes.size(), 2u);
    EXPECT_EQ(_stricmp(plain.classes[0].c_str(), "Button"), 0);
    EXPECT_EQ(_stricmp(plain.classes[1].c_str(), "Static"), 0);
    EXPECT_NE(plain.notice.find("compatible with ISIS; not certified"), std::string::npos) << plain.notice;
    // The whole notice fits the fixed box, in the dialog's own font.
    EXPECT_TRUE(plain.noticeInDialogFont);
    EXPECT_LE(plain.noticeNeeds.cx, plain.noticeBox.cx);
    EXPECT_LE(plain.noticeNeeds.cy, plain.noticeBox.cy)
        << plain.notice << ": " << plain.noticeNeeds.cx << " x " << plain.noticeNeeds.cy << " in "
        << plain.noticeBox.cx << " x " << plain.noticeBox.cy;

    std::string folder = temp_folder() + "de550-stamped";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string copy = folder + "\\DE550.pxn";
    ASSERT_TRUE(CopyFileA(installed_driver().c_str(), copy.c_str(), FALSE));
    {
        SDKCertStampC stamp;
        stamp.Read(copy.c_str());
        EXPECT_EQ(stamp.Write("1 certified for the test"), SDK_STAMP_VALID);
    }
    harness.opened.clear();
    AboutSeen stamped = open_about(copy, harness);
    EXPECT_EQ(stamped.classes, std::vector<std::string>{SDK_ANIMATE_CLASS});
    // One frame a tick, back to the first after the fourth (a tick may have
    // passed before the first look).
    ASSERT_EQ(stamped.frames.size(), 5u);
    for (size_t i = 0; i < stamped.frames.size(); ++i)
        EXPECT_EQ(stamped.frames[i], LONG((size_t(stamped.frames[0]) + i) % 4)) << "tick " << i;
    EXPECT_EQ(harness.opened, std::vector<std::string>{"ABOUTDIALOG"});
    DeleteFileA(copy.c_str());
    RemoveDirectoryA(folder.c_str());
}

// The templates that only the driver's own functions open are opened here
// as those functions open them: nested in SETDIALOG, through the module's
// SDKDialogFunc with the driver object, so that each is seen and saved.
TEST_F(InstalledModule, TemplatesOfTheDriverFunctionsOpen)
{
    StartedModule started;
    ASSERT_TRUE(started.ok);
    LoadedModule &m = started.m;
    ModuleDriver &d = started.d;
    TestHooks seams(m, d);
    ASSERT_TRUE(seams.ok());
    auto dialogFunc = m.proc<DLGPROC>("SDKDialogFunc");
    ASSERT_NE(dialogFunc, nullptr);
    std::vector<INT_PTR> results;
    harness.SetScript([&](HWND dialog, const std::string &name) {
        if (name == "SETDIALOG")
            for (const char *nested : {"AUTOSIZEDIALOG1", "AUTOSIZEDIALOG2", "MOREDIALOGEX", "STANDARD_DLG"}) {
                SDKDialogInfo info;
                info.driver = seams.driver();
                info.name = nested;
                results.push_back(DialogBoxParamA(m.handle(), nested, dialog, dialogFunc, LPARAM(&info)));
            }
        if (name == "STANDARD_DLG") { // its default button finds SDKDefaultFunc
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_STANDARD_DEFAULT)));
        }
        PressButton(dialog, IDCANCEL);
    });
    d.pixMain(d.block, PIX_DRV_SET_DIALOG, 0, 0);
    EXPECT_EQ(harness.opened, (std::vector<std::string>{"SETDIALOG", "AUTOSIZEDIALOG1", "AUTOSIZEDIALOG2",
                                                        "MOREDIALOGEX", "STANDARD_DLG"}));
    EXPECT_EQ(results, (std::vector<INT_PTR>{PIX_ERR_CANCEL, PIX_ERR_CANCEL, PIX_ERR_CANCEL, PIX_ERR_CANCEL}));
    for (const HarnessBox &box : harness.boxes)
        ADD_FAILURE() << box.caption << ": " << box.text;
}

} // namespace
