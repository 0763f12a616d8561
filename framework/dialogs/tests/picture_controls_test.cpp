// The icon, the certification mark of an unstamped program, and the frame
// animation window.
#include "dialog_fixture.h"

#include <cstring>

namespace {

// "Mode,icon": the bitmap ICON<value>; a click steps to the next choice,
// after the last to the first.
TEST_F(DialogTest, IconFollowsItsTagAndStepsIt)
{
    start_driver();
    std::vector<std::string> values;
    std::vector<bool> images;
    script([&](HWND dialog, const std::string &) {
        HWND container = GetDlgItem(dialog, IDT_ICON);
        HWND picture = ControlChild(dialog, IDT_ICON);
        for (int i = 0; i < 3; ++i) {
            values.push_back(value("Mode"));
            images.push_back(SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0);
            SendMessageA(container, WM_COMMAND, MAKEWPARAM(IDT_ICON, STN_CLICKED), LPARAM(picture));
        }
        values.push_back(value("Mode"));
        PressButton(dialog, IDOK);
    });
    call(PIX_DRV_SET_MORE, 0, 0);
    EXPECT_EQ(values, (std::vector<std::string>{"2", "4", "1", "2"}));
    EXPECT_EQ(images, (std::vector<bool>{true, true, true}));
}

// An unstamped program: a group box and the notice.
TEST_F(DialogTest, UncertifiedDriverShowsTheNotice)
{
    start_driver();
    std::vector<std::string> classes;
    std::string notice;
    script([&](HWND dialog, const std::string &) {
        for (HWND w = GetWindow(GetDlgItem(dialog, IDT_CERTIFIED), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
            char name[64] = {0};
            GetClassNameA(w, name, sizeof name);
            classes.push_back(name);
            if (_stricmp(name, "Static") == 0)
                notice = text_of(w);
        }
        PressButton(dialog, IDOK);
    });
    call(PIX_DRV_ABOUT_DIALOG, 0, 0);
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(_stricmp(classes[0].c_str(), "Button"), 0);
    EXPECT_EQ(_stricmp(classes[1].c_str(), "Static"), 0);
    EXPECT_NE(notice.find("compatible with ISIS; not certified"), std::string::npos) << notice;
}

// A packed 2 x 2, 8-bit frame.
struct TinyFrame {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
    BYTE pixels[8];
};

// One frame: shown without a timer. Four: a step per tick, back to the
// first after the fourth; new frames start from the first again.
TEST_F(DialogTest, AnimationStepsThroughItsFrames)
{
    start_driver();
    static TinyFrame frames[4];
    const BYTE *list[4];
    for (int i = 0; i < 4; ++i) {
        memset(&frames[i], 0, sizeof frames[i]);
        frames[i].header = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 8, BI_RGB, 8, 0, 0, 256, 0};
        list[i] = reinterpret_cast<const BYTE *>(&frames[i]);
    }
    std::vector<LONG> seen;
    BOOL timerWithOne = TRUE;
    script([&](HWND dialog, const std::string &) {
        HWND animation = CreateWindowExA(0, SDK_ANIMATE_CLASS, "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, dialog,
                                         nullptr, GetModuleHandleA(nullptr), nullptr);
        SendMessageA(animation, WM_USER + 60, 1, LPARAM(list));
        timerWithOne = KillTimer(animation, 1);
        SendMessageA(animation, WM_USER + 60, 4, LPARAM(list));
        for (int i = 0; i < 5; ++i) {
            seen.push_back(PixAnimateTestFrame(animation));
            SendMessageA(animation, WM_TIMER, 1, 0);
        }
        SendMessageA(animation, WM_USER + 60, 4, LPARAM(list));
        seen.push_back(PixAnimateTestFrame(animation));
        UpdateWindow(animation);
        DestroyWindow(animation);
        PressButton(dialog, IDOK);
    });
    call(PIX_DRV_SET_MORE, 0, 0);
    EXPECT_FALSE(timerWithOne);
    EXPECT_EQ(seen, (std::vector<LONG>{0, 1, 2, 3, 0, 0}));
}

} // namespace
