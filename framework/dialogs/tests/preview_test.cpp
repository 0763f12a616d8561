// The area preview: the dialog narrowed or sized to the page, the rulers, the
// paint callback protocol, the frames read back from the image's pixels, and
// the edits of the mouse and the keys. Positions come from the conversions
// between the inch tags and the image's client pixels.
#include "dialog_fixture.h"
#include "../../tags/tests/trace_capture.h"

#include "msgbox.h"
#include "preview.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr LONG kUserValue = 0x1234;
constexpr LONG kRes = 100;  // dots per inch on every window
constexpr LONG kPageW = 850; // Letter at 100 dpi
constexpr LONG kPageH = 1100;

struct PaintCall {
    LONG code;
    LONG parameter;
    LONG value;
    SDKPaintRecord record;
};
std::vector<PaintCall> g_calls;
LONG g_paintAnswer = 0;

// The application's side: journals every call, answers the picture's
// resolution, paints white (answer 0) or asks for the grey page (1).
LONG WINAPI paint_callback(LONG code, LONG parameter, LONG value)
{
    PaintCall call = {code, parameter, value, {}};
    if (code == SDK_PAINT_PAINT) {
        call.record = *reinterpret_cast<const SDKPaintRecord *>(INT_PTR(parameter));
        if (g_paintAnswer == 0)
            FillRect(call.record.dc, &call.record.client, HBRUSH(GetStockObject(WHITE_BRUSH)));
    }
    if (code == SDK_PAINT_ASK_XRES) {
        LONG *answer = reinterpret_cast<LONG *>(INT_PTR(parameter));
        answer[0] = kRes;
        answer[1] = 1;
    }
    g_calls.push_back(call);
    return code == SDK_PAINT_PAINT || (code == SDK_PAINT_CREATED && g_paintAnswer < 0) ? g_paintAnswer : 0;
}

COLORREF pixel(HWND window, int x, int y)
{
    HDC dc = GetDC(window);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
}

RECT client_of(HWND window)
{
    RECT r = {};
    GetClientRect(window, &r);
    return r;
}

std::string hex(COLORREF c)
{
    char text[16];
    snprintf(text, sizeof text, "%06lx", static_cast<unsigned long>(c));
    return text;
}

// A point just inside each of a frame's eight handles.
std::vector<POINT> handle_points(const RECT &f)
{
    LONG cx = f.left + (f.right - f.left) / 2, my = f.top + (f.bottom - f.top) / 2;
    std::vector<POINT> out;
    for (POINT p : {POINT{f.left, f.top}, POINT{f.right - 1, f.top}, POINT{f.left, f.bottom - 1},
                    POINT{f.right - 1, f.bottom - 1}, POINT{cx, f.top}, POINT{cx, f.bottom - 1}, POINT{f.left, my},
                    POINT{f.right - 1, my}})
        out.push_back(POINT{p.x + 1, p.y + 1});
    return out;
}

class PreviewTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        g_calls.clear();
        g_paintAnswer = 0;
    }

    // The duplex model opens AREADIALOG_151; the page is Letter at 100 dpi
    // on every window, window 1 a 2 x 3 inch area at (1, 1).
    void start(LONG front = 1, LONG back = 0)
    {
        test_driver_script().windowCountTags = true;
        started(TEST_MODEL_DUPLEX);
        driver->TagAs<FixtureAsciiTag>("PageSize").choice.items = {
            SDKChoiceAsciiItemC("Letter", SDKPackMeasure(SDKRationalC(17, 2)), SDKPackMeasure(SDKRationalC(11)))};
        // A step on which eighths, millimetres and points all lie.
        const SDKRationalC step(1, 9144);
        driver->TagAs<FixtureRationalTag>("ImageWidthInch").choice =
            FixtureChoice::MakeRange(SDKRationalC(0), SDKRationalC(17, 2), step, SDKRationalC(17, 2));
        driver->TagAs<FixtureRationalTag>("ImageLengthInch").choice =
            FixtureChoice::MakeRange(SDKRationalC(0), SDKRationalC(11), step, SDKRationalC(11));
        for (LONG w = -2; w <= 3; ++w) {
            driver->Tag("Window").SetLong(0, w);
            driver->Tag("XResolution").SetRational(0, SDKRationalC(kRes));
            driver->Tag("YResolution").SetRational(0, SDKRationalC(kRes));
        }
        driver->Tag("WindowCountFront").SetLong(0, front);
        driver->Tag("WindowCountBack").SetLong(0, back);
        area(1, 1, 1, 2, 3);
        driver->Tag("Window").SetLong(0, 1);
    }
    // An area in inches for window w (Window is left at w).
    void area(LONG w, LONG x, LONG y, LONG width, LONG length)
    {
        driver->Tag("Window").SetLong(0, w);
        driver->Tag("XPositionInch").SetRational(0, SDKRationalC(x));
        driver->Tag("YPositionInch").SetRational(0, SDKRationalC(y));
        driver->Tag("ImageWidthInch").SetRational(0, SDKRationalC(width));
        driver->Tag("ImageLengthInch").SetRational(0, SDKRationalC(length));
    }
    SDKRationalC inch(LONG w, const char *tag)
    {
        LONG old = driver->Tag("Window").GetLong(0);
        driver->Tag("Window").SetLong(0, w);
        SDKRationalC r = driver->Tag(tag).GetRational(0);
        driver->Tag("Window").SetLong(0, old);
        return r;
    }
    LONG window() { return driver->Tag("Window").GetLong(0); }
    void set_callback() { call(PIX_DRV_SET_PAINT_CALLBACK, LONG(INT_PTR(paint_callback)), kUserValue); }
    LONG area_dialog(DWORD flags) { return call(PIX_DRV_AREA_DIALOG, 0, LONG(flags)); }

    // The client rectangle of window w's frame, from its inch tags.
    static RECT frame_of(HWND image, double x, double y, double width, double length)
    {
        RECT c = client_of(image);
        auto cx = [&](double inches) { return LONG((LONG(inches * kRes) * c.right + kPageW / 2) / kPageW); };
        auto cy = [&](double inches) { return LONG((LONG(inches * kRes) * c.bottom + kPageH / 2) / kPageH); };
        return RECT{cx(x), cy(y), cx(x + width), cy(y + length)};
    }
    static double value_of(const SDKRationalC &r) { return double(r.num) / r.den; }
    RECT frame(HWND image, LONG w)
    {
        return frame_of(image, value_of(inch(w, "XPositionInch")), value_of(inch(w, "YPositionInch")),
                        value_of(inch(w, "ImageWidthInch")), value_of(inch(w, "ImageLengthInch")));
    }
    static HWND image_of(HWND dialog) { return SDKPreviewOf(GetDlgItem(dialog, IDT_PREVIEW))->m_imageWindow; }
    // The live area dialog on a grey page (the application answers 1 to
    // every paint): `look` gets the image once it is painted.
    void on_grey_page(std::function<void(HWND image)> look)
    {
        set_callback();
        g_paintAnswer = 1;
        script([&](HWND dialog, const std::string &) {
            HWND image = image_of(dialog);
            InvalidateRect(image, nullptr, FALSE);
            UpdateWindow(image);
            look(image);
            PressButton(dialog, IDOK);
        });
        EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    }
    static void mouse(HWND image, UINT message, POINT p, WPARAM keys = 0)
    {
        SendMessageA(image, message, keys, MAKELPARAM(p.x, p.y));
    }
};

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

// ---- sub-windows ----

// Window 1 is a 5 x 6 inch area at (1, 1) with sub-windows 1 (2 x 1 inch at
// (0.5, 0.5) within it) and 2 (2 x 2 inch at (1, 3)); the count holds the
// window itself too.
class PreviewSubTest : public PreviewTest {
protected:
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
    double sub_inch(LONG s, const char *tag)
    {
        LONG old = driver->Tag("SubWindow").GetLong(0);
        driver->Tag("SubWindow").SetLong(0, s);
        double v = value_of(inch(1, tag));
        driver->Tag("SubWindow").SetLong(0, old);
        return v;
    }
    LONG sub_window() { return driver->Tag("SubWindow").GetLong(0); }
    LONG sub_count()
    {
        driver->Tag("Window").SetLong(0, 1);
        return driver->Tag("SubWindowCount").GetLong(0);
    }
    // Window 1 in image client pixels, whichever sub-window is selected.
    RECT window_frame(HWND image)
    {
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
            expect(name + " top", POINT{x, f.top}, 0xFF8000);
            expect(name + " top inside", POINT{x, f.top + 1}, 0xFF8000);
            expect(name + " left", POINT{f.left - 1, y}, 0xFF8000);
            expect(name + " bottom", POINT{x, f.bottom - 1}, 0xFF8000);
            expect(name + " inside", POINT{x, y}, 0x808080);
        }
        for (POINT p : handle_points(sub_frame(image, 2)))
            expect("handle", p, 0x404040);
        RECT f = sub_frame(image, 1);
        expect("no handle on sub 1", POINT{f.right - 1, f.bottom - 1}, 0xFF8000);
        f = window_frame(image);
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
        for (POINT p : {POINT{s2.left, s2.top}, POINT{s2.right - 2, centre(s2).y},
                        POINT{s1.left + (s1.right - s1.left) / 4, s1.top + 1}, POINT{s1.left + 1, centre(s1).y + 2},
                        POINT{centre(s1).x, centre(s1).y}, POINT{centre(s2).x + 5, centre(s2).y + 5},
                        POINT{w.right - 10, w.top + 10}}) {
            DWORD flags = 0;
            LONG hit = img->HitAll(p, flags);
            seen.push_back({hit, img->m_hitSub, flags});
        }
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    std::vector<Seen> expected = {
        {1, 2, 0x11A},   // top-left handle of the current sub-window
        {1, 2, 0x401A},  // its right handle
        {1, 1, 0x1000A}, // top border of sub-window 1
        {1, 1, 0x2000A}, // its left border
        {1, 1, 0xA},     // inside sub-window 1
        {1, 2, 0x1A},    // inside the current sub-window
        {1, 0, 0x3},     // inside the window only
    };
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
        pixel = 8.5 / client_of(image).right;
        POINT p = centre(sub_frame(image, 2));
        mouse(image, WM_LBUTTONDOWN, p);
        mouse(image, WM_MOUSEMOVE, POINT{p.x + 10, p.y}, MK_LBUTTON);
        moved = sub_inch(2, "XPositionInch");
        mouse(image, WM_MOUSEMOVE, POINT{p.x + 2000, p.y + 2000}, MK_LBUTTON);
        mouse(image, WM_LBUTTONUP, POINT{p.x + 2000, p.y + 2000});
        UpdateWindow(image);
        POINT other = centre(sub_frame(image, 1));
        mouse(image, WM_LBUTTONDOWN, other);
        mouse(image, WM_LBUTTONUP, other);
        UpdateWindow(image);
        selected = sub_window();
        driver->Tag("SubWindow").SetLong(0, 0);
        for (const char *t : {"XPositionInch", "YPositionInch", "ImageWidthInch", "ImageLengthInch"})
            window.push_back(value_of(inch(1, t)));
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    EXPECT_NEAR(moved, 1.0 + 10 * pixel, pixel);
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
        POINT corner = {f.right - 1, f.bottom - 1};
        mouse(image, WM_LBUTTONDOWN, corner);
        mouse(image, WM_MOUSEMOVE, POINT{corner.x + 2000, corner.y + 2000}, MK_LBUTTON);
        mouse(image, WM_LBUTTONUP, POINT{corner.x + 2000, corner.y + 2000});
        UpdateWindow(image);
        grown = sub_frame(image, 2);
        right = sub_inch(2, "XPositionInch") + sub_inch(2, "ImageWidthInch");
        bottom = sub_inch(2, "YPositionInch") + sub_inch(2, "ImageLengthInch");
        f = sub_frame(image, 2); // its bottom-right handle is the window's now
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
    EXPECT_LE(right, 5.0 + step);
    EXPECT_GT(right, 5.0 - 2 * pixel) << "up to the window's right edge";
    EXPECT_LE(bottom, 6.0 + step);
    EXPECT_GT(bottom, 6.0 - 2 * pixel) << "up to the window's bottom edge";
    EXPECT_EQ(grown.left, before.left) << "the bottom-right handle keeps the top-left corner";
    EXPECT_EQ(grown.top, before.top);
    EXPECT_GT(sub_inch(2, "XPositionInch"), 4.5) << "the top-left handle went to the far corner";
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
        w = window_frame(image);
        POINT corner = {w.right - 1, w.bottom - 1};
        mouse(image, WM_LBUTTONDOWN, corner);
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
    EXPECT_EQ(afterMove, (std::vector<double>{0.5, 0.5, 2, 1, 1, 3, 2, 2}));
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
        auto keys = [preview](std::initializer_list<WPARAM> downs) {
            PostMessageA(preview, WM_KEYDOWN, VK_SHIFT, 0);
            for (WPARAM k : downs)
                PostMessageA(preview, WM_KEYDOWN, k, 0);
            PostMessageA(preview, WM_KEYUP, VK_SHIFT, 0);
        };
        keys({VK_INSERT});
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
                        PressButton(dialog, IDOK);
                    });
                });
            });
        });
    });
    EXPECT_EQ(area_dialog(PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
    EXPECT_EQ(counts, (std::vector<LONG>{2, 3, 3, 2}));
    EXPECT_EQ(subs, (std::vector<LONG>{1, 2, 1, 0}));
    ASSERT_EQ(first.size(), 4u);
    const double inside[4] = {0.2, 0.2, 4.6, 5.6}; // the extents on the tags' step
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(first[i], inside[i], 1e-3) << i;
    EXPECT_EQ(beepsAtFirst, 1);
    EXPECT_EQ(harness->beeps, 1);
    EXPECT_EQ(driver->Tag("WindowCountFront").GetLong(0), 1) << "no window went";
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
