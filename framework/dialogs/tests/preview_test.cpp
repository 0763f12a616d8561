// The area preview: the dialog narrowed or sized to the page, the preview
// inside the dialog and the rulers. The paint callback, the edits and the
// sub-windows have files of their own beside this one (preview_fixture.h).
#include "preview_fixture.h"

namespace {

// ---- the preview control ----

TEST(PreviewText, RulersAndSingleWindow)
{
    struct Row {
        const char *text;
        bool rulers, single;
    } rows[] = {{"", false, false},   {"0", false, false}, {"0,1", false, true}, {"1", true, false},
                {"1,0", true, false}, {"1,1", true, true}, {"1,7", true, false}, {"2,1", true, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        SDKPreviewC preview;
        std::string text = r.text;
        preview.ParseText(&text[0]);
        EXPECT_EQ(preview.m_rulers, r.rulers);
        EXPECT_EQ(preview.m_single, r.single);
        EXPECT_TRUE(preview.m_tagName.empty());
    }
}

// Without the preview flag the dialog ends at the preview's left edge, the
// preview stays empty and the application is never called.
TEST_F(PreviewTest, PlainAreaDialogIsNarrowed)
{
    start();
    set_callback();
    LONG dialogRight = 0, previewLeft = -1;
    HWND child = HWND(1);
    script([&](HWND dialog, const std::string &) {
        RECT d = {}, p = {};
        GetWindowRect(dialog, &d);
        GetWindowRect(GetDlgItem(dialog, IDT_PREVIEW), &p);
        dialogRight = d.right;
        previewLeft = p.left;
        child = GetWindow(GetDlgItem(dialog, IDT_PREVIEW), GW_CHILD);
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(area_dialog(0), 0);
    EXPECT_EQ(dialogRight, previewLeft);
    EXPECT_EQ(child, nullptr);
    EXPECT_TRUE(g_calls.empty());
}

// A preview away from the dialog's edges leaves the dialog as it is.
TEST_F(PreviewTest, PreviewInsideTheDialogLeavesItsWidth)
{
    start();
    LONG width = 0, atCreation = 0;
    script([&](HWND dialog, const std::string &) {
        RECT d = {};
        GetWindowRect(dialog, &d);
        width = d.right - d.left;
        SDKPreviewC *p = SDKPreviewOf(GetDlgItem(dialog, IDT_PREVIEW));
        atCreation = p->m_dialogAtCreation.right - p->m_dialogAtCreation.left;
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(driver->RunDialog(nullptr, "PREVIEWINSIDE", 0), 0);
    EXPECT_EQ(width, atCreation);
}

// With the flag the image takes the page's aspect, the dialog ends 8 pixels
// right of it and is never shorter than at creation.
TEST_F(PreviewTest, LiveDialogTakesThePagesAspect)
{
    start();
    RECT d = {}, p = {}, image = {}, created = {}, top = {}, left = {};
    HWND topRuler = nullptr;
    COLORREF topEdge = 0, bottomEdge = 0;
    script([&](HWND dialog, const std::string &) {
        SDKPreviewC *preview = SDKPreviewOf(GetDlgItem(dialog, IDT_PREVIEW));
        GetWindowRect(dialog, &d);
        GetWindowRect(GetDlgItem(dialog, IDT_PREVIEW), &p);
        GetWindowRect(preview->m_imageWindow, &image);
        GetWindowRect(preview->m_topWindow, &top);
        GetWindowRect(preview->m_leftWindow, &left);
        created = preview->m_dialogAtCreation;
        topRuler = preview->m_topWindow;
        UpdateWindow(topRuler);
        RECT c = client_of(topRuler);
        topEdge = pixel(topRuler, c.right / 3, 0);
        bottomEdge = pixel(topRuler, c.right / 3, c.bottom - 1);
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    LONG w = image.right - image.left, h = image.bottom - image.top;
    EXPECT_EQ(w, LONG(h * kPageW / kPageH));
    EXPECT_EQ(d.right, p.left + w + 24 + 8);
    EXPECT_GE(d.bottom - d.top, created.bottom - created.top);
    EXPECT_EQ(image.left - p.left, 24);
    EXPECT_EQ(image.top - p.top, 24);
    EXPECT_EQ(top.left, image.left);
    EXPECT_EQ(top.right, image.right);
    EXPECT_EQ(left.top, image.top);
    EXPECT_EQ(left.bottom, image.bottom);
    EXPECT_EQ(topEdge, RGB(255, 255, 255));
    EXPECT_EQ(bottomEdge, COLORREF(0x404040));
}

// Without rulers the image fills the preview; single-window mode shows only
// the current window.
TEST_F(PreviewTest, PlainAndSingleWindowPreviews)
{
    start(2);
    area(2, 4, 5, 2, 2);
    driver->Tag("Window").SetLong(0, 1);
    RECT p = {}, image = {};
    bool rulers = true;
    COLORREF otherFrame = 0, ownFrame = 0;
    script([&](HWND dialog, const std::string &name) {
        SDKPreviewC *preview = SDKPreviewOf(GetDlgItem(dialog, IDT_PREVIEW));
        if (name == "PREVIEWPLAIN") {
            GetWindowRect(GetDlgItem(dialog, IDT_PREVIEW), &p);
            GetWindowRect(preview->m_imageWindow, &image);
            rulers = preview->m_topWindow || preview->m_leftWindow;
        } else {
            HWND img = preview->m_imageWindow;
            UpdateWindow(img);
            RECT f1 = frame(img, 1), f2 = frame(img, 2);
            ownFrame = pixel(img, f1.left, (f1.top + f1.bottom) / 2 + 5);
            otherFrame = pixel(img, f2.left, (f2.top + f2.bottom) / 2 + 5);
        }
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(driver->RunDialog(nullptr, "PREVIEWPLAIN", PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    EXPECT_FALSE(rulers);
    EXPECT_TRUE(EqualRect(&p, &image));
    EXPECT_EQ(driver->RunDialog(nullptr, "PREVIEWSINGLE", PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    EXPECT_EQ(hex(ownFrame), hex(0xC0C0C0));
    EXPECT_NE(hex(otherFrame), hex(0xC0C0C0));
}

// Creating and refreshing the preview changes no tag and leaves no save of
// its own: the runner's one save per tag is all there is.
TEST_F(PreviewTest, PreviewLeavesTagsAndSavesAsTheyWere)
{
    start(2, 1);
    area(-1, 2, 2, 1, 1);
    driver->Tag("Window").SetLong(0, 2);
    auto values = [&] {
        std::vector<std::string> out;
        for (LONG w = -1; w <= 2; ++w)
            for (const char *t : {"XPositionInch", "YPositionInch", "ImageWidthInch", "XResolution"}) {
                SDKRationalC r = inch(w, t);
                out.push_back(std::to_string(w) + t + std::to_string(r.num) + "/" + std::to_string(r.den));
            }
        for (const char *t : {"Window", "SubWindow", "WindowCountFront", "WindowCountBack", "PageSize"})
            out.push_back(std::string(t) + "=" + driver->Tag(t).GetValueText(0, 0));
        return out;
    };
    std::vector<std::string> before = values(), during;
    std::vector<size_t> saves;
    script([&](HWND dialog, const std::string &) {
        driver->UpdateControls(1);
        during = values();
        saves = {driver->TagAs<FixtureLongTag>("Window").SavedCount(0),
                 driver->TagAs<FixtureLongTag>("SubWindow").SavedCount(0),
                 driver->TagAs<FixtureRationalTag>("XPositionInch").SavedCount(0),
                 driver->TagAs<FixtureLongTag>("WindowCountFront").SavedCount(0)};
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    EXPECT_EQ(during, before);
    EXPECT_EQ(saves, (std::vector<size_t>{1, 1, 1, 1}));
}

// ---- rulers ----

// A 24-pixel high DIB section, white, to draw a scale on.
struct Canvas {
    Canvas(int width, int height) : width(width), height(height)
    {
        BITMAPINFO bi = {};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void **>(&bits), nullptr, 0);
        old = SelectObject(dc, bitmap);
        RECT all = {0, 0, width, height};
        FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    bool dark(int x, int y) const { return (bits[y * width + x] & 0xFFFFFF) == 0; }
    int darkCount() const
    {
        int n = 0;
        for (int i = 0; i < width * height; ++i)
            n += (bits[i] & 0xFFFFFF) != 0xFFFFFF;
        return n;
    }
    int width, height;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    DWORD *bits = nullptr;
};

// 200 pixels at 5 pixels per inch (largest number 40): level 3, numbers
// every 10 inches, ticks every half inch; a scale of 0 draws nothing.
TEST(PreviewRuler, InchScaleTakesLevelThree)
{
    EXPECT_EQ(SDKRulerC::ScaleLevel(1, 5.0, 200), 3);
    Canvas c(200, 24);
    SDKRulerC::PaintScale(c.dc, true, 1, 5.0, 0, 200);
    struct Tick {
        int x, length; // at H = x + 0.5 of k half inches
    } ticks[] = {{3, 2}, {5, 4}, {25, 6}, {50, 16}, {100, 16}, {150, 16}, {53, 2}};
    for (const Tick &t : ticks) {
        SCOPED_TRACE(t.x);
        EXPECT_TRUE(c.dark(t.x, 22 - t.length + 1));
        EXPECT_FALSE(c.dark(t.x, 22 - t.length - 1));
    }
    EXPECT_FALSE(c.dark(4, 21)) << "no tick between half inches";
    Canvas empty(200, 24);
    SDKRulerC::PaintScale(empty.dc, true, 1, 0.0, 0, 200);
    EXPECT_EQ(empty.darkCount(), 0);
}

TEST(PreviewRuler, LevelsPerUnit)
{
    struct Row {
        LONG units;
        double perUnit;
        LONG end;
        int level;
    } rows[] = {
        {1, 100.0, 850, 7}, // numbers every inch, ticks every 32nd (3.1 pixels)
        {1, 0.5, 850, 1},   // four digits: numbers every 100 inches (50 pixels)
        {2, 40.0, 850, 5},  // centimetres: ticks every half millimetre (2 pixels)
        {9, 1.0, 850, 4},   // pixels: numbers every 100
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.units * 1000 + r.perUnit);
        EXPECT_EQ(SDKRulerC::ScaleLevel(r.units, r.perUnit, r.end), r.level);
    }
}

// Marks are XOR lines: drawn, then erased, the ruler is as before.
TEST_F(PreviewTest, RulerMarksVanishWhenErased)
{
    start();
    std::vector<COLORREF> before, marked, after;
    script([&](HWND dialog, const std::string &) {
        SDKPreviewC *preview = SDKPreviewOf(GetDlgItem(dialog, IDT_PREVIEW));
        SDKRulerC *ruler = preview->m_top;
        UpdateWindow(ruler->m_window);
        ruler->SetMarks(nullptr);
        auto column = [&](LONG x) {
            std::vector<COLORREF> out;
            for (int y = 1; y < 20; y += 2)
                out.push_back(pixel(ruler->m_window, x, y));
            return out;
        };
        before = column(41);
        RECT r = {41, 3, 60, 9};
        ruler->SetMarks(&r);
        marked = column(41);
        ruler->SetMarks(nullptr);
        after = column(41);
        ruler->Track(42, 0);
        ruler->Track(300, 0);
        EXPECT_EQ(column(41), before) << "the tracking line went with the next";
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    EXPECT_NE(marked, before);
    EXPECT_EQ(after, before);
}

} // namespace
