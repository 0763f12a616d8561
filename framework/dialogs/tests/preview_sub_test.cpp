// The area preview's sub-windows: drawn and hit inside their window, moved
// and resized within it, added and deleted.
#include "preview_fixture.h"

namespace {

// ---- sub-windows ----

// Window 1 is a 5 x 6 inch area at (1, 1) with sub-windows 1 (2 x 1 inch at
// (0.5, 0.5) within it) and 2 (2 x 2 inch at (1, 3)); the count holds the
// window itself too.
class PreviewSubTest : public PreviewTest {
protected:
    // The selection is written after the areas because sub_area() puts SubWindow back to 0 when it
    // ends. A count of 3 stands for the window plus its two sub-windows; without sub-windows the
    // tag starts at 0, not at 1. A current of 0 selects the window itself.
    void start_subs(LONG current, bool withSubs = true)
    {
        test_driver_script().subWindowTags = true;
        start();
        area(1, 1, 1, 5, 6);
        if (withSubs) {
            sub_area(1, 1, SDKRationalC(1, 2), SDKRationalC(1, 2), 2, 1);
            sub_area(1, 2, SDKRationalC(1), SDKRationalC(3), 2, 2);
        }
        driver->Tag("SubWindowCount").SetLong(0, withSubs ? 3 : 0);
        driver->Tag("SubWindow").SetLong(0, current);
        driver->Tag("Window").SetLong(0, 1);
    }
    // The area tags answer for whatever Window and SubWindow select, so both are set before the
    // four values are written. Going back to SubWindow 0 makes later area writes address the
    // window again; Window stays at w.
    void sub_area(LONG w, LONG s, SDKRationalC x, SDKRationalC y, LONG width, LONG length)
    {
        driver->Tag("Window").SetLong(0, w);
        driver->Tag("SubWindow").SetLong(0, s);
        driver->Tag("XPositionInch").SetRational(0, x);
        driver->Tag("YPositionInch").SetRational(0, y);
        driver->Tag("ImageWidthInch").SetRational(0, SDKRationalC(width));
        driver->Tag("ImageLengthInch").SetRational(0, SDKRationalC(length));
        driver->Tag("SubWindow").SetLong(0, 0);
    }
    // Reads one value of sub-window s by selecting it for a moment. The old selection is put back
    // because the tests also check which sub-window the preview left current, and a changed tag
    // would spoil that. Positions are inches from the window's corner, not the page's.
    double sub_inch(LONG s, const char *tag)
    {
        LONG old = driver->Tag("SubWindow").GetLong(0);
        driver->Tag("SubWindow").SetLong(0, s);
        double v = value_of(inch(1, tag));
        driver->Tag("SubWindow").SetLong(0, old);
        return v;
    }
    LONG sub_window() { return driver->Tag("SubWindow").GetLong(0); }
    // Leaves Window at 1, since the count belongs to the selected window. The result includes the
    // window itself, so one sub-window gives 2.
    LONG sub_count()
    {
        driver->Tag("Window").SetLong(0, 1);
        return driver->Tag("SubWindowCount").GetLong(0);
    }
    // Window 1 in image client pixels, whichever sub-window is selected.
    RECT window_frame(HWND image)
    {
        // With a sub-window selected the area tags would give that sub-window's area, so 0 is
        // selected while the frame is worked out.
        LONG old = sub_window();
        driver->Tag("SubWindow").SetLong(0, 0);
        RECT r = frame(image, 1);
        driver->Tag("SubWindow").SetLong(0, old);
        return r;
    }
    // Sub-window s of window 1 in image client pixels: its area converted,
    // moved by the window's client origin.
    RECT sub_frame(HWND image, LONG s)
    {
        RECT w = window_frame(image);
        // The area is converted as if it were measured from the page's corner, then shifted.
        // Sub-window 2 at (1, 3) in a window at (1, 1) so ends up at page position (2, 4), give or
        // take the rounding to pixels.
        RECT r = frame_of(image, sub_inch(s, "XPositionInch"), sub_inch(s, "YPositionInch"),
                          sub_inch(s, "ImageWidthInch"), sub_inch(s, "ImageLengthInch"));
        OffsetRect(&r, w.left, w.top);
        return r;
    }
    static SDKPrevImgC *object_of(HWND dialog) { return SDKPreviewOf(GetDlgItem(dialog, IDT_PREVIEW))->m_image; }
    static POINT centre(const RECT &r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
};

// The current window's sub-windows in their own colour inside it, the
// current one with the eight handles.
TEST_F(PreviewSubTest, SubWindowsAreDrawnInsideTheirWindow)
{
    start_subs(2);
    // The samples are gathered as labelled strings and compared once after the dialog has closed,
    // so one failure shows which points differ and what colour they had.
    std::vector<std::string> seen, expected;
    on_grey_page([&](HWND image) {
        auto expect = [&](const std::string &what, POINT p, COLORREF colour) {
            seen.push_back(what + " " + hex(pixel(image, p.x, p.y)));
            expected.push_back(what + " " + hex(colour));
        };
        for (LONG s : {1, 2}) {
            RECT f = sub_frame(image, s);
            // three quarters in, off the label at the top-left corner
            LONG x = f.left + (f.right - f.left) * 3 / 4, y = f.top + (f.bottom - f.top) * 3 / 4;
            std::string name = "sub " + std::to_string(s);
            // The frame is sampled at its first two rows to show that it is more than one pixel
            // thick. The left sample lies one pixel outside the rectangle, while right and bottom
            // are exclusive, which makes bottom - 1 the last row inside. The grey sample shows
            // that the interior is not filled.
            expect(name + " top", POINT{x, f.top}, 0xFF8000);
            expect(name + " top inside", POINT{x, f.top + 1}, 0xFF8000);
            expect(name + " left", POINT{f.left - 1, y}, 0xFF8000);
            expect(name + " bottom", POINT{x, f.bottom - 1}, 0xFF8000);
            expect(name + " inside", POINT{x, y}, 0x808080);
        }
        // The handles are expected on sub-window 2 because start_subs(2) made it current.
        for (POINT p : handle_points(sub_frame(image, 2)))
            expect("handle", p, 0x404040);
        RECT f = sub_frame(image, 1);
        // The bottom-right corner is where a current sub-window has a handle; here the plain
        // border colour must show instead.
        expect("no handle on sub 1", POINT{f.right - 1, f.bottom - 1}, 0xFF8000);
        f = window_frame(image);
        // The window keeps its own frame colour while one of its sub-windows is current.
        // Sub-window 1 starts half an inch lower, so it does not cover this point.
        expect("window frame", POINT{f.left + (f.right - f.left) * 3 / 4, f.top}, 0xC0C0C0);
    });
    EXPECT_EQ(seen, expected);
}

// The hit flags: the current sub-window's handles, sub-window borders, and
// inside a sub-window (the smallest holding the point).
TEST_F(PreviewSubTest, HitTestsFindSubWindows)
{
    start_subs(2);
    struct Seen {
        LONG window, sub;
        DWORD flags;
        bool operator==(const Seen &o) const { return window == o.window && sub == o.sub && flags == o.flags; }
    };
    std::vector<Seen> seen;
    script([&](HWND dialog, const std::string &) {
        HWND image = image_of(dialog);
        SDKPrevImgC *img = object_of(dialog);
        RECT s1 = sub_frame(image, 1), s2 = sub_frame(image, 2), w = window_frame(image);
        // The points follow the order of the expected table below. Those on sub-window 1 probe its
        // border and interior while it is not current; the last one lies near the window's
        // top-right corner, beyond both sub-windows, which end at 2.5 and 3 inches of the window's
        // 5.
        for (POINT p : {POINT{s2.left, s2.top}, POINT{s2.right - 2, centre(s2).y},
                        POINT{s1.left + (s1.right - s1.left) / 4, s1.top + 1}, POINT{s1.left + 1, centre(s1).y + 2},
                        POINT{centre(s1).x, centre(s1).y}, POINT{centre(s2).x + 5, centre(s2).y + 5},
                        POINT{w.right - 10, w.top + 10}}) {
            DWORD flags = 0;
            // HitAll returns the window, fills in the flags and leaves the sub-window in m_hitSub,
            // so the member has to be read after the call and before the next one.
            LONG hit = img->HitAll(p, flags);
            seen.push_back({hit, img->m_hitSub, flags});
        }
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    // The flags are sums of bits: 0x11A is 0x100 for the handle plus 0x1A, and 0x1A is 0xA plus
    // 0x10. The 0x10 is set just in the rows of sub-window 2, the current one, and 0x8 in the rows
    // that hit a sub-window.
    std::vector<Seen> expected = {
        {1, 2, 0x11A},   // top-left handle of the current sub-window
        {1, 2, 0x401A},  // its right handle
        {1, 1, 0x1000A}, // top border of sub-window 1
        {1, 1, 0x2000A}, // its left border
        {1, 1, 0xA},     // inside sub-window 1
        {1, 2, 0x1A},    // inside the current sub-window
        {1, 0, 0x3},     // inside the window only
    };
    // The loop indexes both vectors with the same i, so a different number of hits has to end the
    // test here.
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].window, expected[i].window);
        EXPECT_EQ(seen[i].sub, expected[i].sub);
        EXPECT_EQ(seen[i].flags, expected[i].flags);
    }
}

// A drag on the current sub-window moves it within its window only; a click
// on another sub-window selects it.
TEST_F(PreviewSubTest, DragMovesASubWindowInsideItsWindow)
{
    start_subs(2);
    double moved = 0, pixel = 0;
    LONG selected = -1;
    std::vector<double> window;
    script([&](HWND dialog, const std::string &) {
        HWND image = image_of(dialog);
        // Inches per image pixel, from a page 8.5 inches wide. A client 850 pixels wide would give
        // 0.01; the tolerances below are multiples of this value, so they hold for other image
        // sizes too.
        pixel = 8.5 / client_of(image).right;
        // The centre is clear of the handles on the corners and edges, so the drag moves the
        // sub-window instead of resizing it.
        POINT p = centre(sub_frame(image, 2));
        mouse(image, WM_LBUTTONDOWN, p);
        mouse(image, WM_MOUSEMOVE, POINT{p.x + 10, p.y}, MK_LBUTTON);
        // Read while the button is still down: the tag has to follow the drag itself, not just its
        // end.
        moved = sub_inch(2, "XPositionInch");
        // Far beyond the window on both axes, so the position has to stop at the window's edges.
        mouse(image, WM_MOUSEMOVE, POINT{p.x + 2000, p.y + 2000}, MK_LBUTTON);
        mouse(image, WM_LBUTTONUP, POINT{p.x + 2000, p.y + 2000});
        UpdateWindow(image);
        // The first drag leaves sub-window 2 in the window's bottom-right corner, about (3, 4) to
        // (5, 6), so it does not cover the centre of sub-window 1 at (1.5, 1).
        POINT other = centre(sub_frame(image, 1));
        mouse(image, WM_LBUTTONDOWN, other);
        mouse(image, WM_LBUTTONUP, other);
        UpdateWindow(image);
        selected = sub_window();
        // The window's own area can be read just with SubWindow at 0, which is why the selection
        // was saved first.
        driver->Tag("SubWindow").SetLong(0, 0);
        for (const char *t : {"XPositionInch", "YPositionInch", "ImageWidthInch", "ImageLengthInch"})
            window.push_back(value_of(inch(1, t)));
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    EXPECT_NEAR(moved, 1.0 + 10 * pixel, pixel);
    // Each edge is checked from two sides: the sub-window may not pass it, yet must come within
    // two pixels of it. With a width of 2 in a window of 5 the largest X is 3, and with a length
    // of 2 in 6 the largest Y is 4.
    EXPECT_LE(sub_inch(2, "XPositionInch") + 2.0, 5.0);
    EXPECT_GT(sub_inch(2, "XPositionInch") + 2.0, 5.0 - 2 * pixel) << "at the window's right edge";
    EXPECT_LE(sub_inch(2, "YPositionInch") + 2.0, 6.0);
    EXPECT_GT(sub_inch(2, "YPositionInch") + 2.0, 6.0 - 2 * pixel) << "at the window's bottom edge";
    EXPECT_EQ(sub_inch(2, "ImageWidthInch"), 2.0) << "a move keeps the size";
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(window, (std::vector<double>{1, 1, 5, 6})) << "the window stays";
}

// A handle of the current sub-window resizes it up to its window's edges
// and down to 8 image pixels; the window stays as it was.
TEST_F(PreviewSubTest, HandleDragResizesASubWindowWithinItsWindow)
{
    start_subs(2);
    double pixel = 0;
    double right = 0, bottom = 0;
    RECT before = {}, grown = {}, small = {};
    std::vector<double> window;
    script([&](HWND dialog, const std::string &) {
        HWND image = image_of(dialog);
        pixel = 8.5 / client_of(image).right;
        RECT f = before = sub_frame(image, 2);
        // The rectangle's right and bottom are exclusive, so the corner pixel that holds the
        // handle is one less on both axes.
        POINT corner = {f.right - 1, f.bottom - 1};
        mouse(image, WM_LBUTTONDOWN, corner);
        mouse(image, WM_MOUSEMOVE, POINT{corner.x + 2000, corner.y + 2000}, MK_LBUTTON);
        mouse(image, WM_LBUTTONUP, POINT{corner.x + 2000, corner.y + 2000});
        UpdateWindow(image);
        grown = sub_frame(image, 2);
        // Still in inches from the window's corner, so the edges to reach are the window's width
        // of 5 and length of 6. Before the drag they were 1 + 2 = 3 and 3 + 2 = 5.
        right = sub_inch(2, "XPositionInch") + sub_inch(2, "ImageWidthInch");
        bottom = sub_inch(2, "YPositionInch") + sub_inch(2, "ImageLengthInch");
        f = sub_frame(image, 2); // its bottom-right handle is the window's now
        // The second drag uses the top-left handle, because the bottom-right corners of window and
        // sub-window now coincide. Pulled far past the opposite corner, the sub-window must stop
        // at its smallest size instead of turning inside out.
        corner = {f.left, f.top};
        mouse(image, WM_LBUTTONDOWN, corner);
        mouse(image, WM_MOUSEMOVE, POINT{corner.x + 2000, corner.y + 2000}, MK_LBUTTON);
        mouse(image, WM_LBUTTONUP, POINT{corner.x + 2000, corner.y + 2000});
        UpdateWindow(image);
        small = sub_frame(image, 2);
        driver->Tag("SubWindow").SetLong(0, 0);
        for (const char *t : {"XPositionInch", "YPositionInch", "ImageWidthInch", "ImageLengthInch"})
            window.push_back(value_of(inch(1, t)));
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    const double step = 1e-3; // the extents lie on the tags' step
    // Position and size are rounded to the tags' step, so their sum may pass the edge by a trace.
    EXPECT_LE(right, 5.0 + step);
    EXPECT_GT(right, 5.0 - 2 * pixel) << "up to the window's right edge";
    EXPECT_LE(bottom, 6.0 + step);
    EXPECT_GT(bottom, 6.0 - 2 * pixel) << "up to the window's bottom edge";
    EXPECT_EQ(grown.left, before.left) << "the bottom-right handle keeps the top-left corner";
    EXPECT_EQ(grown.top, before.top);
    // The sub-window ends near 5 inches and is now about 8 pixels wide; at 0.01 inch a pixel its
    // left edge would be near 4.92.
    EXPECT_GT(sub_inch(2, "XPositionInch"), 4.5) << "the top-left handle went to the far corner";
    // The smallest size is 8 pixels; one pixel either way allows for rounding the inches back to
    // pixels.
    EXPECT_GE(small.right - small.left, 7);
    EXPECT_LE(small.right - small.left, 9);
    EXPECT_GE(small.bottom - small.top, 7);
    EXPECT_LE(small.bottom - small.top, 9);
    EXPECT_EQ(window, (std::vector<double>{1, 1, 5, 6}));
}

// A window that moves takes its sub-windows along (their areas are its
// own); one that shrinks pulls them inside, a quarter inch at least.
TEST_F(PreviewSubTest, ShrunkWindowKeepsItsSubWindowsInside)
{
    // With 0 the window itself is current, so the drags below act on it and not on a sub-window.
    start_subs(0);
    std::vector<double> afterMove;
    RECT sub2 = {}, win = {};
    double width = 0, length = 0;
    script([&](HWND dialog, const std::string &) {
        HWND image = image_of(dialog);
        RECT w = window_frame(image);
        POINT p = {w.right - 6, w.top + 12}; // inside, off the sub-windows
        mouse(image, WM_LBUTTONDOWN, p);
        mouse(image, WM_MOUSEMOVE, POINT{p.x + 20, p.y + 20}, MK_LBUTTON);
        mouse(image, WM_LBUTTONUP, POINT{p.x + 20, p.y + 20});
        UpdateWindow(image);
        for (LONG s : {1, 2})
            for (const char *t : {"XPositionInch", "YPositionInch", "ImageWidthInch", "ImageLengthInch"})
                afterMove.push_back(sub_inch(s, t));
        // The window has moved by 20 pixels, so its frame is read again before its corner is
        // grabbed.
        w = window_frame(image);
        POINT corner = {w.right - 1, w.bottom - 1};
        mouse(image, WM_LBUTTONDOWN, corner);
        // A third of the size leaves about 1.67 x 2 inches. Neither sub-window fits there as it
        // was: the first reaches to 2.5 inches across, the second starts 3 inches down.
        POINT to = {w.left + (w.right - w.left) / 3, w.top + (w.bottom - w.top) / 3};
        mouse(image, WM_MOUSEMOVE, to, MK_LBUTTON);
        mouse(image, WM_LBUTTONUP, to);
        UpdateWindow(image);
        width = value_of(inch(1, "ImageWidthInch"));
        length = value_of(inch(1, "ImageLengthInch"));
        win = window_frame(image);
        sub2 = sub_frame(image, 2);
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    // Exact equality is right here: the areas are relative to the window, so moving it may not
    // rewrite them at all.
    EXPECT_EQ(afterMove, (std::vector<double>{0.5, 0.5, 2, 1, 1, 3, 2, 2}));
    // Had the window kept its 5 x 6 inches, the sub-windows would fit unchanged and the checks
    // below would pass without proving anything.
    ASSERT_LT(width, 2.5) << "the window shrank";
    for (LONG s : {1, 2}) {
        SCOPED_TRACE(s);
        EXPECT_GE(sub_inch(s, "XPositionInch"), 0.0);
        EXPECT_GE(sub_inch(s, "YPositionInch"), 0.0);
        EXPECT_GE(sub_inch(s, "ImageWidthInch"), 0.25);
        EXPECT_GE(sub_inch(s, "ImageLengthInch"), 0.25);
        EXPECT_LE(sub_inch(s, "XPositionInch") + sub_inch(s, "ImageWidthInch"), width + 1e-9);
        EXPECT_LE(sub_inch(s, "YPositionInch") + sub_inch(s, "ImageLengthInch"), length + 1e-9);
    }
    EXPECT_LE(sub2.right, win.right + 1);
    EXPECT_LE(sub2.bottom, win.bottom + 1);
}

// Shift+Insert adds sub-windows up to SubWindow's maximum, each 20 pixels
// inside its window; Delete takes only the last, the window becomes current.
TEST_F(PreviewSubTest, ShiftInsertAddsAndDeleteTakesTheLast)
{
    start_subs(0, false);
    std::vector<LONG> counts, subs;
    std::vector<double> first;
    int beepsAtFirst = -1;
    script([&](HWND dialog, const std::string &) {
        HWND preview = GetDlgItem(dialog, IDT_PREVIEW);
        SetFocus(preview);
        // The keys are posted, so they take effect when the dialog's message loop runs, not on
        // return. That is why the checks sit in callbacks started later. The handle is captured by
        // value because this lambda is copied into a callback that outlives the script's own
        // scope.
        auto keys = [preview](std::initializer_list<WPARAM> downs) {
            PostMessageA(preview, WM_KEYDOWN, VK_SHIFT, 0);
            for (WPARAM k : downs)
                PostMessageA(preview, WM_KEYDOWN, k, 0);
            PostMessageA(preview, WM_KEYUP, VK_SHIFT, 0);
        };
        keys({VK_INSERT});
        // Each stage starts the next from inside itself, which keeps keys and checks in order.
        // Locals of the script are captured by value, as it has returned by then; the result
        // vectors belong to the test body, which waits in area_dialog().
        harness->Later(50, [&, dialog, preview, keys] {
            counts.push_back(sub_count());
            subs.push_back(sub_window());
            for (const char *t : {"XPositionInch", "YPositionInch", "ImageWidthInch", "ImageLengthInch"})
                first.push_back(sub_inch(1, t));
            keys({VK_INSERT, VK_INSERT}); // the second finds no room
            harness->Later(50, [&, dialog, preview] {
                counts.push_back(sub_count());
                subs.push_back(sub_window());
                PostMessageA(preview, WM_KEYDOWN, VK_LEFT, 0);   // sub-window 1
                PostMessageA(preview, WM_KEYDOWN, VK_DELETE, 0); // not the last: a beep
                harness->Later(50, [&, dialog, preview] {
                    counts.push_back(sub_count());
                    subs.push_back(sub_window());
                    beepsAtFirst = harness->beeps;
                    PostMessageA(preview, WM_KEYDOWN, VK_RIGHT, 0);  // sub-window 2
                    PostMessageA(preview, WM_KEYDOWN, VK_DELETE, 0); // the last goes
                    harness->Later(50, [&, dialog] {
                        counts.push_back(sub_count());
                        subs.push_back(sub_window());
                        // Pressed in the innermost callback, so the dialog stays open until the
                        // last stage has run.
                        PressButton(dialog, IDOK);
                    });
                });
            });
        });
    });
    EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    // One entry for each stage. The first insert gives window plus one, the next two add just one
    // more, the refused Delete changes nothing, and the last Delete goes from 3 to 2 and leaves
    // SubWindow at 0, the window.
    EXPECT_EQ(counts, (std::vector<LONG>{2, 3, 3, 2}));
    EXPECT_EQ(subs, (std::vector<LONG>{1, 2, 1, 0}));
    ASSERT_EQ(first.size(), 4u);
    // The new sub-window is set in by 0.2 inch on each side, so the 5 x 6 inch window leaves 5 -
    // 0.4 = 4.6 by 6 - 0.4 = 5.6.
    const double inside[4] = {0.2, 0.2, 4.6, 5.6}; // the extents on the tags' step
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(first[i], inside[i], 1e-3) << i;
    // The insert beyond the maximum and the refused Delete have both happened by now, yet there is
    // a single beep: the extra insert is refused silently.
    EXPECT_EQ(beepsAtFirst, 1);
    EXPECT_EQ(harness->beeps, 1);
    EXPECT_EQ(driver->Tag("WindowCountFront").GetLong(0), 1) << "no window went";
}

} // namespace
