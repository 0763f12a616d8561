// The area preview's paint callback protocol, the frames read back from the
// image's pixels, and the boxes of failing paints.
#include "preview_fixture.h"

namespace {

// ---- the paint callback ----

TEST_F(PreviewTest, CallbackSeesCreationScaleStepsPaintsAndTheEnd)
{
    start();
    set_callback();
    RECT client = {};
    script([&](HWND dialog, const std::string &) {
        HWND image = image_of(dialog);
        client = client_of(image);
        InvalidateRect(image, nullptr, FALSE);
        UpdateWindow(image);
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    ASSERT_GE(g_calls.size(), 9u);
    LONG zoom = client.right; // the picture has the page's resolution
    std::vector<std::pair<LONG, LONG>> expected = {{SDK_PAINT_CREATED, 0},
                                                   {SDK_PAINT_ASK_XRES, -1},
                                                   {SDK_PAINT_ASK_YRES, -1},
                                                   {SDK_PAINT_ASK_WIDTH, -1},
                                                   {SDK_PAINT_ASK_LENGTH, -1},
                                                   {SDK_PAINT_TELL_ZOOM, (kPageW << 16) + zoom},
                                                   {SDK_PAINT_TELL_4098, 4},
                                                   {SDK_PAINT_TELL_4099, 1}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_calls[i].code, expected[i].first);
        if (expected[i].second != -1) {
            EXPECT_EQ(g_calls[i].parameter, expected[i].second);
        }
    }
    int paints = 0;
    for (const PaintCall &c : g_calls) {
        EXPECT_EQ(c.value, kUserValue);
        if (c.code != SDK_PAINT_PAINT)
            continue;
        ++paints;
        EXPECT_EQ(c.record.size, 40);
        EXPECT_NE(c.record.dc, nullptr);
        EXPECT_TRUE(EqualRect(&c.record.client, &client));
        EXPECT_LE(c.record.clip.right, client.right);
    }
    EXPECT_GE(paints, 1);
    EXPECT_EQ(g_calls.back().code, SDK_PAINT_DESTROYED);
}

// A negative answer to the creation call switches the application's
// painting off: no paint calls, the page in the workspace colour.
TEST_F(PreviewTest, RefusedCreationPaintsWithoutTheApplication)
{
    start();
    set_callback();
    g_paintAnswer = -1;
    std::string page;
    bool cleared = false;
    script([&](HWND dialog, const std::string &) {
        HWND image = image_of(dialog);
        InvalidateRect(image, nullptr, FALSE);
        UpdateWindow(image);
        RECT c = client_of(image);
        page = hex(pixel(image, c.right - 3, c.bottom - 3));
        cleared = driver->m_paintCallback == nullptr;
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].code, SDK_PAINT_CREATED);
    EXPECT_TRUE(cleared);
    EXPECT_EQ(page, hex(GetSysColor(COLOR_APPWORKSPACE)));
}

// An answer 1 to a paint: the grey page, a frame per window where the
// conversion puts it, the current one with its eight handles.
TEST_F(PreviewTest, GreyPageWithFramesAndHandles)
{
    start(2);
    area(2, 4, 5, 3, 2);
    driver->Tag("Window").SetLong(0, 2);
    std::vector<std::string> seen, expected;
    on_grey_page([&](HWND image) {
        RECT c = client_of(image);
        seen.push_back("page " + hex(pixel(image, c.right - 3, c.bottom - 3)));
        expected.push_back("page " + hex(0x808080));
        for (LONG w : {1, 2}) {
            RECT f = frame(image, w);
            LONG x = f.left + (f.right - f.left) / 4, y = f.top + (f.bottom - f.top) / 4;
            for (POINT p : {POINT{x, f.top}, POINT{x, f.top + 1}, POINT{f.left, y}, POINT{f.left - 1, y}}) {
                seen.push_back(std::to_string(w) + " frame " + hex(pixel(image, p.x, p.y)));
                expected.push_back(std::to_string(w) + " frame " + hex(0xC0C0C0));
            }
            seen.push_back(std::to_string(w) + " inside " + hex(pixel(image, x, y)));
            expected.push_back(std::to_string(w) + " inside " + hex(0x808080));
        }
        for (POINT p : handle_points(frame(image, 2))) {
            seen.push_back("handle " + hex(pixel(image, p.x, p.y)));
            expected.push_back("handle " + hex(0x404040));
        }
        RECT f = frame(image, 1);
        seen.push_back("no handle on 1 " + hex(pixel(image, f.left + 1, f.top + 1)));
        expected.push_back("no handle on 1 " + hex(0xC0C0C0));
    });
    EXPECT_EQ(seen, expected);
}

// A count that grows while the dialog is open (the feeder lifts a limit):
// the remembered frames follow it, and the new windows are drawn.
TEST_F(PreviewTest, GrowingCountIsFollowed)
{
    start(1);
    std::string third;
    script([&](HWND dialog, const std::string &) {
        HWND image = image_of(dialog);
        UpdateWindow(image);
        area(2, 4, 1, 2, 2);
        area(3, 4, 5, 3, 4);
        driver->Tag("Window").SetLong(0, 1);
        driver->Tag("WindowCountFront").SetLong(0, 3);
        driver->UpdateControls(1);
        UpdateWindow(image);
        RECT f = frame(image, 3);
        third = hex(pixel(image, f.left, f.top + (f.bottom - f.top) / 4));
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    EXPECT_EQ(third, hex(0xC0C0C0));
}

// ---- failures ----

// A box that, while open, repaints the image and moves the mouse over it.
HWND g_boxImage = nullptr;
int g_nestedBoxes = 0;
int WINAPI nesting_box(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    CurrentHarness()->boxes.push_back({caption, text});
    if (g_nestedBoxes++ == 0) {
        RedrawWindow(g_boxImage, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        SendMessageA(g_boxImage, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    }
    return IDOK;
}

// A tag error while painting shows one "PixErr" box; paints and mouse moves
// while it is open show none, a mouse move afterwards its own; Window and
// SubWindow are back as they were.
TEST_F(PreviewTest, PaintErrorsShowOneBoxAtATime)
{
    start(2);
    area(2, 4, 5, 3, 2);
    driver->Tag("Window").SetLong(0, 1);
    g_boxImage = nullptr;
    g_nestedBoxes = 0;
    std::vector<size_t> saves;
    LONG after = 0;
    script([&](HWND dialog, const std::string &) {
        HWND image = image_of(dialog);
        g_boxImage = image;
        FixtureLongTag &w = driver->TagAs<FixtureLongTag>("Window");
        w.failing = true;
        w.failOnWindow = 1;
        SDKMessageBoxHook old = SDKMessageBoxTestSetHook(nesting_box);
        RedrawWindow(image, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        SDKMessageBoxTestSetHook(old);
        SendMessageA(image, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5)); // no box open now
        w.failing = false;
        saves = {w.SavedCount(0), driver->TagAs<FixtureLongTag>("SubWindow").SavedCount(0)};
        after = window();
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    ASSERT_EQ(harness->boxes.size(), 2u);
    EXPECT_EQ(harness->boxes[0].caption, "paintWindows");
    EXPECT_EQ(harness->boxes[0].text, "PixErr: Error ffffee6b");
    EXPECT_EQ(harness->boxes[1].caption, "hitTest");
    EXPECT_EQ(harness->boxes[1].text, "PixErr: Error ffffee6b");
    EXPECT_EQ(saves, (std::vector<size_t>{1, 1}));
    EXPECT_EQ(after, 1);
}

} // namespace
