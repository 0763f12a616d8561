// The rulers above and left of the preview image: a scale in the current
// Units, a tracking line under the pointer and marks at the edges of the
// frame being edited, both drawn as XOR lines so that a second draw removes
// them.
#include "preview.h"

#include "driver_base.h"
#include "error_text.h"
#include "tag_base.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kCentimetresPerInch = 2.540005;
constexpr double kPointsPerInch = 72.25433526;
constexpr LONG kTickBase = 22; // ticks grow up (or left) from here
constexpr COLORREF kDark = 0x404040;

// Three rules hold in the tables: spacings[0] is a multiple of n, so labels are whole units; each
// spacing is a multiple of the next, so stepping by the last one meets every longer tick; count
// tells how many entries are filled. {4, {40, 20, 4, 2, 1}} labels every 10 units and ends with
// quarters.
struct RulerLevel {
    LONG n;           // sub-units per unit
    LONG spacings[6]; // in sub-units: the labelled first, the finest last
    LONG lengths[6];  // tick length per spacing
    int count;
};

const RulerLevel kInch[] = {
    {1, {1000, 500, 100}, {16, 6, 3}, 3},
    {1, {100, 50, 5}, {16, 6, 3}, 3},
    {1, {10, 5, 1}, {16, 6, 3}, 3},
    {2, {20, 10, 2, 1}, {16, 6, 4, 2}, 4},
    {4, {40, 20, 4, 2, 1}, {16, 9, 6, 4, 2}, 5},
    {8, {8, 4, 2, 1}, {16, 6, 4, 2}, 4},
    {16, {16, 8, 4, 2, 1}, {16, 8, 6, 4, 2}, 5},
    {32, {32, 16, 8, 4, 2, 1}, {16, 10, 8, 6, 4, 2}, 6},
    {64, {64, 32, 16, 8, 4, 1}, {16, 10, 8, 6, 4, 2}, 6},
};
const RulerLevel kCentimetre[] = {
    {1, {1000, 500, 100}, {16, 6, 3}, 3},
    {1, {100, 50, 10, 5}, {16, 6, 4, 2}, 4},
    {1, {10, 5, 1}, {16, 6, 3}, 3},
    {2, {20, 10, 2, 1}, {16, 9, 6, 3}, 4},
    {10, {10, 5, 1}, {16, 6, 3}, 3},
    {20, {20, 10, 2, 1}, {16, 12, 6, 3}, 4},
    {100, {100, 50, 10, 5, 1}, {16, 12, 9, 6, 3}, 5},
};
const RulerLevel kPoint[] = {
    {12, {110592, 13824, 1728}, {16, 6, 3}, 3},
    {12, {13824, 1728, 432}, {16, 6, 3}, 3},
    {144, {1728, 144, 72}, {16, 6, 3}, 3},
    {12, {1728, 864, 144}, {16, 6, 3}, 3},
    {24, {144, 24, 12}, {16, 6, 3}, 3},
    {144, {144, 72, 24, 12}, {16, 9, 6, 3}, 4},
};
const RulerLevel kPixel[] = {
    {1, {100000, 50000, 10000}, {16, 6, 3}, 3},
    {1, {10000, 5000, 1000, 500}, {16, 12, 6, 3}, 4},
    {1, {1000, 500, 100, 50}, {16, 12, 6, 3}, 4},
    {1, {1000, 500, 100, 50}, {16, 12, 6, 3}, 4},
    {1, {100, 50, 10}, {16, 6, 3}, 3},
    {1, {10, 5, 1}, {16, 6, 3}, 3},
};

template <size_t N> int table_size(const RulerLevel (&)[N]) { return int(N); }

// The units with a table of their own must match those that PixelsPerUnit converts. Any value but
// 1, 2 and 3 gets the pixel table here and the plain pixel ratio there.
const RulerLevel *table_of(LONG units, int &count)
{
    switch (units) {
    case 1:
        count = table_size(kInch);
        return kInch;
    case 2:
        count = table_size(kCentimetre);
        return kCentimetre;
    case 3:
        count = table_size(kPoint);
        return kPoint;
    default:
        count = table_size(kPixel);
        return kPixel;
    }
}

int digits_of(long long n)
{
    int digits = 1;
    for (n = std::llabs(n); n >= 10; n /= 10)
        ++digits;
    return digits;
}

void line(HDC dc, LONG x0, LONG y0, LONG x1, LONG y1)
{
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

// Places each character by itself. Across, a '1' advances 4 pixels instead of 6: 12 at position
// 100 puts the '1' at 101 and the '2' at 106. Down, the digits stand below one another, lineHeight
// apart.
void draw_number(HDC dc, bool horizontal, long long value, LONG at, LONG lineHeight)
{
    char text[24];
    int n = snprintf(text, sizeof text, "%lld", value);
    LONG c = at - 4;
    for (int i = 0; i < n; ++i) {
        if (horizontal) {
            bool one = text[i] == '1';
            TextOutA(dc, c + (one ? 5 : 6), 0, &text[i], 1);
            c += one ? 4 : 6;
        } else {
            TextOutA(dc, 3, at + i * lineHeight, &text[i], 1);
        }
    }
}

} // namespace

// Searches from the last entry for the first whose labels are at least 9 pixels per digit plus 2
// apart and whose finest ticks are at least 2 pixels apart. Inches with p 100 and end 800 have one
// digit and need 11 pixels: entry 8 fails with ticks 1.56 pixels apart, entry 7 passes with 3.125.
// Entry 0 is the untested fallback, also for a p that is not positive.
int SDKRulerC::ScaleLevel(LONG units, double p, LONG end)
{
    int count = 0;
    const RulerLevel *table = table_of(units, count);
    int digits = digits_of(p > 0 ? (long long)(end / p) : 0);
    for (int level = count - 1; level > 0; --level) {
        const RulerLevel &l = table[level];
        long long labelled = (long long)(l.spacings[0] * p / l.n);
        double finest = l.spacings[l.count - 1] * p / l.n;
        if (labelled >= 9 * digits + 2 && finest >= 2.0)
            return level;
    }
    return 0;
}

void SDKRulerC::PaintScale(HDC dc, bool horizontal, LONG units, double p, LONG start, LONG end)
{
    // The negated test turns away NaN as well as 0, which PixelsPerUnit returns for a resolution
    // with a zero denominator.
    if (!(p > 0))
        return;
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    int count = 0;
    const RulerLevel &l = table_of(units, count)[ScaleLevel(units, p, end)];
    double e = p / l.n;
    LONG d = l.spacings[l.count - 1];
    // k counts sub-units and is rounded up to a multiple of the finest spacing, which keeps the
    // loop on the tick grid: with d 5, a k of 12 becomes 15. A tick still before start is skipped
    // in the loop.
    long long k = (long long)(start / e);
    if (k % d)
        k += d - k % d;
    // x is computed anew from k instead of being summed, so rounding errors do not build up along
    // the ruler.
    for (double x = k * e; x <= end; k += d, x = k * e) {
        LONG h = LONG(x + 0.5);
        if (h < start || h >= end)
            continue;
        // Finds the longest tick that falls on k; the last spacing needs no test, as k is a
        // multiple of it. With spacings {32, 16, 8, 4, 2, 1} and n 32, k 48 stops at 16, and k 64
        // stops at 32 and is labelled 2.
        int s = 0;
        while (s < l.count - 1 && k % l.spacings[s])
            ++s;
        LONG at = h - start;
        if (h != start) {
            if (horizontal)
                line(dc, at, kTickBase, at, kTickBase - l.lengths[s]);
            else
                line(dc, kTickBase, at, kTickBase - l.lengths[s], at);
        }
        if (s == 0)
            draw_number(dc, horizontal, std::llabs(k) / l.n, at, tm.tmHeight - 3);
    }
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldFont);
}

// Window width over page width gives screen pixels per page pixel, and the resolution turns that
// into pixels per inch. An image 400 wide for a page of 1600 gives 0.25; at 300 per inch that
// makes 75 per inch, or about 29.5 per centimetre.
double SDKRulerC::PixelsPerUnit(LONG units)
{
    RECT image = {};
    GetClientRect(m_owner->m_imageWindow, &image);
    double width = image.right - image.left;
    double perPixel = width / m_owner->PageW();
    if (units < 1 || units > 3)
        return perPixel;
    const SDKRationalC &x = m_owner->m_xres;
    double inch = perPixel * (x.den ? double(x.num) / x.den : 0.0);
    return units == 1 ? inch : units == 2 ? inch / kCentimetresPerInch : inch / kPointsPerInch;
}

// Clearing the user data lets the window outlive this object: its procedure then finds no ruler
// and paints nothing.
SDKRulerC::~SDKRulerC()
{
    if (m_window)
        SetWindowLongPtrA(m_window, GWLP_USERDATA, 0);
}

void SDKRulerC::Paint(HDC dc)
{
    RECT c = {};
    GetClientRect(m_window, &c);
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HPEN dark = CreatePen(PS_SOLID, 1, kDark);
    HGDIOBJ old = SelectObject(dc, white);
    SetROP2(dc, R2_COPYPEN);
    if (m_horizontal) {
        line(dc, 0, 0, c.right, 0);
        SelectObject(dc, dark);
        line(dc, 0, c.bottom - 1, c.right, c.bottom - 1);
        // The range has to be stored before SetMarks runs below, because XorLine checks positions
        // against it.
        m_start = c.left;
        m_end = c.right;
    } else {
        line(dc, 0, 0, 0, c.bottom);
        SelectObject(dc, dark);
        line(dc, c.right - 1, 0, c.right - 1, c.bottom);
        m_start = c.top;
        m_end = c.bottom;
    }
    SelectObject(dc, old);
    m_units = preview_named_long(m_owner->Driver(), "Units");
    m_paintedW = m_owner->m_W;
    m_paintedH = m_owner->m_H;
    PaintScale(dc, m_horizontal, m_units, PixelsPerUnit(m_units), m_start, m_end);
    // The old XOR lines count as gone after a paint. With -1 recorded, the next Track does not try
    // to erase a missing line, which would draw it, and SetMarks only draws. The marks are copied
    // first, since m_marks is reset before they are used.
    m_track = -1;
    RECT marks = m_marks;
    m_marks = {-1, -1, -1, -1};
    if (marks.left != -1 || marks.top != -1 || marks.right != -1 || marks.bottom != -1)
        SetMarks(&marks);
    DeleteObject(white);
    DeleteObject(dark);
}

// XOR with white flips the pixels, and the same call again flips them back, so callers must
// remember what they drew, in m_track or m_marks. A position of -1 or beyond the ruler's length is
// ignored both when drawing and when erasing, which makes it harmless to record.
void SDKRulerC::XorLine(LONG position)
{
    if (position < 0 || position > m_end - m_start || !m_window)
        return;
    HDC dc = GetDC(m_window);
    RECT c = {};
    GetClientRect(m_window, &c);
    HPEN pen = CreatePen(PS_DASH, 1, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, pen);
    int mode = SetROP2(dc, R2_XORPEN);
    if (m_horizontal)
        line(dc, position, 0, position, c.bottom - 2);
    else
        line(dc, 0, position, c.right - 2, position);
    SetROP2(dc, mode);
    SelectObject(dc, old);
    DeleteObject(pen);
    ReleaseDC(m_window, dc);
}

// Erases at the old position, then draws at the new one; if both are equal, the line is simply put
// back. A coordinate of 0 becomes -1 and leaves no line.
void SDKRulerC::Track(LONG x, LONG y)
{
    LONG position = m_horizontal ? x - 1 : y - 1;
    XorLine(m_track);
    XorLine(position);
    m_track = position;
}

// Compares only the two edges that lie along this ruler. An unchanged edge must be left alone,
// since one more draw would remove it: going from 10 and 50 to 10 and 60 erases 50 and draws 60.
// Null removes both lines.
void SDKRulerC::SetMarks(const RECT *marks)
{
    RECT none = {-1, -1, -1, -1};
    const RECT &n = marks ? *marks : none;
    LONG oldA = m_horizontal ? m_marks.left : m_marks.top;
    LONG oldB = m_horizontal ? m_marks.right : m_marks.bottom;
    LONG newA = m_horizontal ? n.left : n.top;
    LONG newB = m_horizontal ? n.right : n.bottom;
    if (oldA != newA) {
        XorLine(oldA);
        XorLine(newA);
    }
    if (oldB != newB) {
        XorLine(oldB);
        XorLine(newB);
    }
    m_marks = n;
}

// Compares the present state with what the last Paint recorded and asks for a repaint only on a
// difference.
void SDKRulerC::Refresh()
{
    try {
        RECT c = {};
        GetClientRect(m_window, &c);
        LONG start = m_horizontal ? c.left : c.top;
        LONG end = m_horizontal ? c.right : c.bottom;
        LONG units = preview_named_long(m_owner->Driver(), "Units");
        if (units != m_units || m_owner->m_W != m_paintedW || m_owner->m_H != m_paintedH || start != m_start ||
            end != m_end)
            InvalidateRect(m_window, nullptr, TRUE);
    } catch (LONG status) {
        SDKReportError(m_owner->Driver(), status);
    }
}

LRESULT CALLBACK SDKRulerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    SDKRulerC *ruler = reinterpret_cast<SDKRulerC *>(GetWindowLongPtrA(window, GWLP_USERDATA));
    try {
        switch (message) {
        case WM_CREATE: {
            const CREATESTRUCTA *cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
            ruler = static_cast<SDKRulerC *>(cs->lpCreateParams);
            SetWindowLongPtrA(window, GWLP_USERDATA, LONG_PTR(ruler));
            if (ruler) {
                ruler->m_window = window;
                // The longer side decides the direction, once, at creation; equal sides make the
                // ruler vertical.
                ruler->m_horizontal = cs->cy < cs->cx;
            }
            break;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            // EndPaint must follow BeginPaint even when Paint throws; the outer handlers then
            // report the error.
            try {
                if (ruler)
                    ruler->Paint(dc);
            } catch (...) {
                EndPaint(window, &ps);
                throw;
            }
            EndPaint(window, &ps);
            return 0;
        }
        default:
            break;
        }
    } catch (LONG status) {
        SDKReportError(ruler ? ruler->m_owner->Driver() : nullptr, status);
        // Exceptions stop here instead of unwinding into the system's caller. For WM_CREATE, -1
        // makes the creation of the window fail.
        return message == WM_CREATE ? -1 : 0;
    } catch (...) {
        SDKReportError(ruler ? ruler->m_owner->Driver() : nullptr, PIX_ERR_SOFTWARE);
        return message == WM_CREATE ? -1 : 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
