// The area preview's edits: clicks and drags of the mouse, Shift to add a
// window, and the keys.
#include "preview_fixture.h"
#include "trace_capture.h"

namespace {

// ---- editing ----

// A click selects; a drag writes the inch tags at every step (the edit of
// XPositionInch follows during the drag) and stops at the page's edge.
TEST_F(PreviewTest, ClickSelectsAndDragMovesUpToTheEdge)
{
    start(2);
    area(2, 4, 5, 3, 2);
    driver->Tag("Window").SetLong(0, 1);
    LONG selected = 0;
    std::string shown, tag;
    SDKRationalC moved, atEdge, top;
    LONG width = 1;
    script([&](HWND dialog, const std::string &) {
        HWND image = image_of(dialog);
        RECT f = frame(image, 2);
        POINT inside = {(f.left + f.right) / 2, (f.top + f.bottom) / 2};
        mouse(image, WM_LBUTTONDOWN, inside);
        mouse(image, WM_LBUTTONUP, inside);
        UpdateWindow(image);
        selected = window();
        mouse(image, WM_LBUTTONDOWN, inside);
        POINT step = {inside.x + 10, inside.y};
        mouse(image, WM_MOUSEMOVE, step, MK_LBUTTON);
        width = client_of(image).right;
        moved = inch(2, "XPositionInch");
        shown = text_of(ControlChild(dialog, IDT_X_POSITION));
        tag = driver->Tag("XPositionInch").GetValueText(0, 0);
        mouse(image, WM_MOUSEMOVE, POINT{inside.x + 2000, inside.y - 2000}, MK_LBUTTON);
        atEdge = inch(2, "XPositionInch");
        top = inch(2, "YPositionInch");
        mouse(image, WM_LBUTTONUP, POINT{inside.x + 2000, inside.y - 2000});
        UpdateWindow(image);
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    EXPECT_EQ(selected, 2);
    double pixel = 8.5 / width; // inches of one image pixel
    EXPECT_NEAR(value_of(moved), 4.0 + 10 * pixel, pixel);
    EXPECT_EQ(shown, tag);
    EXPECT_LE(value_of(atEdge) + 3.0, 8.5);
    EXPECT_GT(value_of(atEdge) + 3.0, 8.5 - pixel) << "the right edge on the page's";
    EXPECT_EQ(value_of(top), 0.0);
    EXPECT_EQ(value_of(inch(2, "ImageWidthInch")), 3.0) << "a move keeps the size";
}

// With SnapCoords a drag leaves the area on the grid of the Units: eighths
// of an inch, or whole millimetres (positions down, extents up).
TEST_F(PreviewTest, DragSnapsToTheUnitsGrid)
{
    start();
    driver->Tag("SnapCoords").SetLong(0, 1);
    std::vector<SDKRationalC> eighths, millimetres;
    script([&](HWND dialog, const std::string &) {
        HWND image = image_of(dialog);
        for (LONG units : {1, 2}) {
            driver->Tag("Units").SetLong(0, units);
            RECT f = frame(image, 1);
            POINT p = {(f.left + f.right) / 2, (f.top + f.bottom) / 2};
            mouse(image, WM_LBUTTONDOWN, p);
            mouse(image, WM_MOUSEMOVE, POINT{p.x + 7, p.y + 3}, MK_LBUTTON);
            mouse(image, WM_LBUTTONUP, POINT{p.x + 7, p.y + 3});
            UpdateWindow(image);
            auto &out = units == 1 ? eighths : millimetres;
            for (const char *t : {"XPositionInch", "YPositionInch", "ImageWidthInch", "ImageLengthInch"})
                out.push_back(inch(1, t));
        }
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    ASSERT_EQ(eighths.size(), 4u);
    ASSERT_EQ(millimetres.size(), 4u);
    EXPECT_NE(value_of(eighths[0]), 1.0) << "the drag moved the window";
    for (const SDKRationalC &r : eighths) {
        SCOPED_TRACE(std::to_string(r.num) + "/" + std::to_string(r.den));
        EXPECT_EQ((long long)r.num * 8 % r.den, 0);
    }
    for (const SDKRationalC &r : millimetres) {
        SCOPED_TRACE(std::to_string(r.num) + "/" + std::to_string(r.den));
        EXPECT_EQ((long long)r.num * 254 % ((long long)r.den * 10), 0);
    }
    EXPECT_GE(value_of(millimetres[2]), 2.0) << "an extent rounds up";
}

// A handle drag resizes; far past the opposite edge the frame keeps 8
// image pixels; the left handle keeps the right edge where it was.
TEST_F(PreviewTest, HandleDragResizesDownToEightPixels)
{
    start();
    RECT after = {}, before = {};
    double right = 0;
    script([&](HWND dialog, const std::string &) {
        HWND image = image_of(dialog);
        before = frame(image, 1);
        POINT corner = {before.right - 1, before.bottom - 1};
        mouse(image, WM_LBUTTONDOWN, corner);
        mouse(image, WM_MOUSEMOVE, POINT{0, 0}, MK_LBUTTON);
        mouse(image, WM_LBUTTONUP, POINT{0, 0});
        UpdateWindow(image);
        after = frame(image, 1);
        RECT f = after;
        POINT leftHandle = {f.left, (f.top + f.bottom) / 2};
        right = value_of(inch(1, "XPositionInch")) + value_of(inch(1, "ImageWidthInch"));
        mouse(image, WM_LBUTTONDOWN, leftHandle);
        mouse(image, WM_MOUSEMOVE, POINT{2, leftHandle.y}, MK_LBUTTON);
        mouse(image, WM_LBUTTONUP, POINT{2, leftHandle.y});
        UpdateWindow(image);
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_GE(after.right - after.left, 7);
    EXPECT_LE(after.right - after.left, 9);
    EXPECT_GE(after.bottom - after.top, 7);
    EXPECT_LE(after.bottom - after.top, 9);
    EXPECT_LT(value_of(inch(1, "XPositionInch")), 0.2);
    EXPECT_NEAR(value_of(inch(1, "XPositionInch")) + value_of(inch(1, "ImageWidthInch")), right, 0.011);
}

// Shift+drag draws a new window; Ctrl+click on the opposite side of window
// 1 joins front and back (window 0).
struct ShiftDrag {
    LONG made = 0, joined = 99, front = 0, back = 0;
    double width = 0;
    int beeps = -1;
};

class PreviewShiftTest : public PreviewTest {
protected:
    ShiftDrag shift_drag(LONG front, LONG back)
    {
        start(front, back);
        area(2, 4, 5, 3, 2);
        driver->Tag("Window").SetLong(0, 1);
        ShiftDrag out;
        script([&](HWND dialog, const std::string &) {
            HWND image = image_of(dialog);
            RECT c = client_of(image);
            POINT a = {c.right - 40, c.bottom - 40}, b = {c.right - 10, c.bottom - 10};
            mouse(image, WM_LBUTTONDOWN, a, MK_SHIFT);
            mouse(image, WM_MOUSEMOVE, b, MK_LBUTTON | MK_SHIFT);
            mouse(image, WM_LBUTTONUP, b);
            UpdateWindow(image);
            out.made = window();
            if (out.made == -1) {
                POINT on1 = {frame(image, 1).left + 3, frame(image, 1).top + 5};
                mouse(image, WM_LBUTTONDOWN, on1);
                mouse(image, WM_LBUTTONUP, on1);
                UpdateWindow(image);
                RECT f = frame(image, -1);
                mouse(image, WM_LBUTTONDOWN, POINT{(f.left + f.right) / 2, (f.top + f.bottom) / 2}, MK_CONTROL);
                out.joined = window();
            }
            PressButton(dialog, IDOK);
        });
        EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
        out.front = driver->Tag("WindowCountFront").GetLong(0);
        out.back = driver->Tag("WindowCountBack").GetLong(0);
        out.width = value_of(inch(out.made, "ImageWidthInch"));
        out.beeps = harness->beeps;
        return out;
    }
};

// One front window and no back window: back window -1; two front windows
// and no back window: front window 3; three front windows: no room, a beep.
struct ShiftRow {
    LONG front, back;
    LONG made, frontAfter, backAfter, joined;
    int beeps;
};

class PreviewShiftRows : public PreviewShiftTest, public ::testing::WithParamInterface<ShiftRow> {};

TEST_P(PreviewShiftRows, AddsOnTheRightSide)
{
    const ShiftRow &row = GetParam();
    ShiftDrag r = shift_drag(row.front, row.back);
    EXPECT_EQ(r.made, row.made);
    EXPECT_EQ(r.front, row.frontAfter);
    EXPECT_EQ(r.back, row.backAfter);
    EXPECT_GT(r.width, 0.0);
    EXPECT_EQ(r.joined, row.joined);
    EXPECT_EQ(r.beeps, row.beeps);
}

INSTANTIATE_TEST_SUITE_P(Counts, PreviewShiftRows,
                         ::testing::Values(ShiftRow{1, 0, -1, 1, 1, 0, 0}, ShiftRow{2, 0, 3, 3, 0, 99, 0},
                                           ShiftRow{3, 0, 1, 3, 0, 99, 1}));

// ---- keys ----

// Each change of the drag state is traced as OLD->NEW: a move and a resize
// end at the paint after the release, a new window when it is made there.
TEST_F(PreviewTest, DragStateChangesAreTraced)
{
    start(1, 0);
    TraceCapture trace("1");
    script([&](HWND dialog, const std::string &) {
        HWND image = image_of(dialog);
        RECT f = frame(image, 1);
        POINT inside = {(f.left + f.right) / 2, (f.top + f.bottom) / 2};
        mouse(image, WM_LBUTTONDOWN, inside);
        mouse(image, WM_MOUSEMOVE, POINT{inside.x + 5, inside.y + 5}, MK_LBUTTON);
        mouse(image, WM_LBUTTONUP, POINT{inside.x + 5, inside.y + 5});
        UpdateWindow(image);
        f = frame(image, 1);
        POINT corner = {f.right - 1, f.bottom - 1};
        mouse(image, WM_LBUTTONDOWN, corner);
        mouse(image, WM_MOUSEMOVE, POINT{corner.x - 5, corner.y - 5}, MK_LBUTTON);
        mouse(image, WM_LBUTTONUP, POINT{corner.x - 5, corner.y - 5});
        UpdateWindow(image);
        RECT c = client_of(image);
        POINT a = {c.right - 40, c.bottom - 40}, b = {c.right - 10, c.bottom - 10};
        mouse(image, WM_LBUTTONDOWN, a, MK_SHIFT);
        mouse(image, WM_MOUSEMOVE, b, MK_LBUTTON | MK_SHIFT);
        mouse(image, WM_LBUTTONUP, b);
        UpdateWindow(image);
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    std::vector<std::string> states;
    for (const std::string &line : trace.Lines())
        if (line.compare(0, 4, "Drag") == 0 && line.find("->") != std::string::npos)
            states.push_back(line);
    std::vector<std::string> expected = {"DragIdle->DragMove",      "DragMove->DragIdle",
                                         "DragIdle->DragResize",    "DragResize->DragIdle",
                                         "DragIdle->DragNewWindow", "DragNewWindow->DragIdle"};
    EXPECT_EQ(states, expected);
}

// Keys posted to the preview pass the dialog manager (its WM_GETDLGCODE
// answer asks for all keys) and reach the editing.
TEST_F(PreviewTest, KeysStepDeleteAndReset)
{
    start(2, 2);
    area(-1, 1, 1, 1, 1);
    area(-2, 2, 2, 1, 1);
    driver->Tag("Window").SetLong(0, 1);
    std::vector<LONG> windows;
    LRESULT code = 0;
    int beeps = -1;
    script([&](HWND dialog, const std::string &) {
        HWND preview = GetDlgItem(dialog, IDT_PREVIEW);
        code = SendMessageA(preview, WM_GETDLGCODE, 0, 0);
        SetFocus(preview); // as a click into the image does
        PostMessageA(preview, WM_KEYDOWN, VK_UP, 0);
        harness->Later(50, [&, dialog, preview] {
            windows.push_back(window()); // 1 -> -2
            PostMessageA(preview, WM_KEYDOWN, VK_DOWN, 0);
            PostMessageA(preview, WM_KEYDOWN, VK_DOWN, 0);
            PostMessageA(preview, WM_KEYDOWN, VK_DOWN, 0);
            PostMessageA(preview, WM_KEYDOWN, VK_UP, 0);
            harness->Later(50, [&, dialog, preview] {
                windows.push_back(window()); // -2 -> 1 -> 2 -> -1, then up: 2
                PostMessageA(preview, WM_KEYDOWN, VK_UP, 0);
                PostMessageA(preview, WM_KEYDOWN, VK_DELETE, 0); // window 1 of 2 front: a beep
                harness->Later(50, [&, dialog, preview] {
                    windows.push_back(window());
                    beeps = harness->beeps;
                    PressButton(dialog, IDOK);
                });
            });
        });
    });
    EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    EXPECT_EQ(code & (DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTCHARS),
              LRESULT(DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTCHARS));
    EXPECT_EQ(windows, (std::vector<LONG>{-2, 2, 1}));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(driver->Tag("WindowCountFront").GetLong(0), 2);
    EXPECT_EQ(value_of(inch(1, "XPositionInch")), 1.0);
}

// Delete on the only front window gives it the whole page; on the last of
// two it goes and the one before becomes current.
TEST_F(PreviewTest, DeleteResetsTheOnlyWindowAndRemovesTheLast)
{
    start(2);
    area(2, 4, 5, 3, 2);
    driver->Tag("Window").SetLong(0, 2);
    std::vector<LONG> windows;
    script([&](HWND dialog, const std::string &) {
        HWND preview = GetDlgItem(dialog, IDT_PREVIEW);
        SetFocus(preview); // as a click into the image does
        PostMessageA(preview, WM_KEYDOWN, VK_DELETE, 0);
        PostMessageA(preview, WM_KEYDOWN, VK_DELETE, 0);
        harness->Later(50, [&, dialog] {
            windows.push_back(window());
            PressButton(dialog, IDOK);
        });
    });
    EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    EXPECT_EQ(windows, (std::vector<LONG>{1}));
    EXPECT_EQ(driver->Tag("WindowCountFront").GetLong(0), 1);
    EXPECT_EQ(value_of(inch(1, "XPositionInch")), 0.0);
    EXPECT_EQ(value_of(inch(1, "YPositionInch")), 0.0);
    EXPECT_EQ(value_of(inch(1, "ImageWidthInch")), 8.5);
    EXPECT_EQ(value_of(inch(1, "ImageLengthInch")), 11.0);
    EXPECT_EQ(harness->beeps, 0);
}

} // namespace
