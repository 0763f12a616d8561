// The area preview's tests: a started duplex test driver whose area dialog
// shows a Letter page at 100 dpi, the application's paint callback that
// journals every call, and the conversions between the inch tags and the
// image's client pixels.
#pragma once

#include "dialog_fixture.h"

#include "msgbox.h"
#include "preview.h"

#include <algorithm>
#include <cstdio>
#include <functional>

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
inline std::vector<PaintCall> g_calls;
inline LONG g_paintAnswer = 0;

// The application's side: journals every call, answers the picture's
// resolution, paints white (answer 0) or asks for the grey page (1).
inline LONG WINAPI paint_callback(LONG code, LONG parameter, LONG value)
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

inline COLORREF pixel(HWND window, int x, int y)
{
    HDC dc = GetDC(window);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
}

inline RECT client_of(HWND window)
{
    RECT r = {};
    GetClientRect(window, &r);
    return r;
}

inline std::string hex(COLORREF c)
{
    char text[16];
    snprintf(text, sizeof text, "%06lx", static_cast<unsigned long>(c));
    return text;
}

// A point just inside each of a frame's eight handles.
inline std::vector<POINT> handle_points(const RECT &f)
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
