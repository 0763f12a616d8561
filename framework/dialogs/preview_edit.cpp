// Editing the scan windows in the preview image: the writing of an area
// into the inch tags (snapped to the grid of the Units), adding, inserting,
// deleting and resetting windows and sub-windows, moving between them, and
// the keys. Every edit writes the tags at once and refreshes the dialog's
// controls.
#include "preview.h"

#include "driver_base.h"
#include "error_text.h"
#include "isis_tags.h"
#include "tag_base.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr LONG kInsertInset = 20; // a new window inside the current one
constexpr LONG kSubLeast = 20;    // a sub-window kept inside its window, in page pixels

// Shift, Ctrl and Alt as the key subclass saw them (all previews of the
// thread share them, as they share its keyboard state).
thread_local bool g_shift = false;
thread_local bool g_control = false;
thread_local bool g_alt = false;

void set_rational(SDKTagBaseC *tag, const SDKRationalC &value)
{
    if (tag)
        tag->SetRational(0, value);
}

// Snapped to the grid of the Units: eighths of an inch, whole millimetres
// (positions down, extents up) or points (positions down, extents up).
SDKRationalC snapped(LONG units, long long pixels, const SDKRationalC &res, bool extent)
{
    long long xn = preview_nonzero(res.num), xd = res.den;
    switch (units) {
    case 1:
        return SDKRationalC::Normalise((pixels * 8 * xd + xn / 2) / xn, 8);
    case 2: {
        long long a = (pixels * 254 * xd + xn / 2) / xn;
        a = extent ? (a + 9) / 10 * 10 : a / 10 * 10;
        return SDKRationalC::Normalise(a, 254);
    }
    default:
        return SDKRationalC::Normalise(extent ? (pixels * 72 * xd - 1) / xn + 1 : pixels * 72 * xd / xn, 72);
    }
}

SDKRationalC exact(long long pixels, const SDKRationalC &res)
{
    return SDKRationalC::Normalise(pixels * res.den, preview_nonzero(res.num));
}

} // namespace

// ---- writing an area ----

void SDKPrevImgC::SetFramePixels(const SDKFrameC &f, LONG w, LONG s, bool holdRight)
{
    SDKDriverBaseC *d = m_owner->Driver();
    SDKWindowSaveC save(d, m_owner->Multi());
    if (m_owner->Multi())
        save.Select(w, s);
    LONG snap = preview_named_long(d, "SnapCoords");
    LONG units = preview_named_long(d, "Units");
    WriteArea(f, holdRight, units, snap);
    if (s == 0 && m_owner->Multi())
        KeepSubWindowsInside(w, units, snap);
}

// The inch tags of the window and sub-window selected now.
void SDKPrevImgC::WriteArea(const SDKFrameC &f, bool holdRight, LONG units, LONG snap)
{
    SDKDriverBaseC *d = m_owner->Driver();
    SDKRationalC x = preview_rational(d->m_tagXResolution), y = preview_rational(d->m_tagYResolution);
    long long width = (long long)f.right - f.left, length = (long long)f.bottom - f.top;
    if (units >= 1 && units <= 3 && snap) {
        set_rational(d->m_tagXPositionInch, snapped(units, f.left, x, false));
        set_rational(d->m_tagYPositionInch, snapped(units, f.top, y, false));
        set_rational(d->m_tagImageWidthInch, snapped(units, width, x, true));
        set_rational(d->m_tagImageLengthInch, snapped(units, length, y, true));
        return;
    }
    set_rational(d->m_tagXPositionInch, exact(f.left, x));
    if (holdRight && d->m_tagXPositionInch) {
        SDKRationalC back = d->m_tagXPositionInch->GetRational(0);
        long long x1 = (long long)back.num * x.num / preview_nonzero((long long)back.den * x.den);
        if (x1 != f.left)
            width = f.right - x1;
    }
    set_rational(d->m_tagYPositionInch, exact(f.top, y));
    set_rational(d->m_tagImageWidthInch, exact(width, x));
    set_rational(d->m_tagImageLengthInch, exact(length, y));
}

// After window w got a new area (Window selects it): each sub-window is
// pulled inside it, at least 20 pixels (exact: a quarter inch) each way.
void SDKPrevImgC::KeepSubWindowsInside(LONG w, LONG units, LONG snap)
{
    SDKDriverBaseC *d = m_owner->Driver();
    SDKTagBaseC *countTag = d->FindTagByNameNE("SubWindowCount");
    LONG count = countTag ? countTag->GetLong(0) : 0;
    if (count <= 1)
        return;
    SDKFrameC win = GetFramePixels(w, 0);
    bool snapped = units >= 1 && units <= 3 && snap;
    auto least = [&](const SDKRationalC &res) {
        long long quarter = 4 * preview_nonzero(res.den); // pixels of a quarter inch, rounded up
        return snapped ? kSubLeast : std::max<LONG>(kSubLeast, LONG((res.num + quarter - 1) / quarter));
    };
    LONG leastW = least(preview_rational(d->m_tagXResolution));
    LONG leastH = least(preview_rational(d->m_tagYResolution));
    for (LONG t = 1; t < count; ++t) {
        SDKFrameC sub = GetFramePixels(w, t);
        SDKFrameC in = preview_fit_inside(sub, win, leastW, leastH);
        if (in == sub)
            continue;
        SDKWindowSaveC save(d, true);
        save.Select(w, t);
        WriteArea(in, false, units, snap);
    }
}

// ---- new windows ----

RECT SDKPrevImgC::Band()
{
    RECT c = Client();
    LONG x = std::max<LONG>(0, std::min<LONG>(m_last.x, c.right));
    LONG y = std::max<LONG>(0, std::min<LONG>(m_last.y, c.bottom));
    return RECT{std::min(m_gesture.left, x), std::min(m_gesture.top, y), std::max(m_gesture.left, x),
                std::max(m_gesture.top, y)};
}

void SDKPrevImgC::FinishNewWindow(HDC dc)
{
    RECT band = Band();
    FrameRect(dc, &band, HBRUSH(GetStockObject(BLACK_BRUSH)));
    MarkRulers(&band);
}

// The new window becomes the current one: the gesture ends before the
// controls are refreshed, so that the image's refresh takes it.
void SDKPrevImgC::CreateNewWindow()
{
    SDKFrameC page = ClientToPage(Band(), true);
    if (LONG number = CanAddWindow(1)) {
        AddWindow(number);
        SetFramePixels(page, number, 0, false);
    }
    SetDragState(DragIdle);
    if (GetCapture() == m_window)
        ReleaseCapture();
    InvalidateRect(m_window, nullptr, FALSE);
    m_owner->Driver()->UpdateControls(1);
}

LONG SDKPrevImgC::CanAddWindow(int how)
{
    if (m_current == 0)
        return 0;
    SDKDriverBaseC *d = m_owner->Driver();
    LONG n = preview_count(d, ISIS_TAG_WINDOW_COUNT_FRONT), m = preview_count(d, ISIS_TAG_WINDOW_COUNT_BACK);
    bool back = how == 1 ? (n > m && !(n >= 2 && m == 0)) : m_current < 0;
    LONG number = std::max<LONG>(1, (back ? m : n) + 1);
    if (number > preview_count_max(d, back ? ISIS_TAG_WINDOW_COUNT_BACK : ISIS_TAG_WINDOW_COUNT_FRONT))
        return 0;
    return back ? -number : number;
}

void SDKPrevImgC::AddWindow(LONG number)
{
    SDKDriverBaseC *d = m_owner->Driver();
    preview_set_long(d->FindTagNE(number > 0 ? ISIS_TAG_WINDOW_COUNT_FRONT : ISIS_TAG_WINDOW_COUNT_BACK), std::abs(number));
    preview_set_long(d->m_tagWindow.load(), number);
    preview_set_long(d->m_tagSubWindow.load(), 0);
    preview_set_long(d->FindTagByNameNE("SubWindowCount"), 0);
}

void SDKPrevImgC::InsertWindow()
{
    LONG number = CanAddWindow(2);
    if (!number)
        return;
    SDKFrameC f = GetFramePixels(m_current, 0);
    f.left += kInsertInset;
    f.top += kInsertInset;
    f.right = std::max(f.left, f.right - kInsertInset);
    f.bottom = std::max(f.top, f.bottom - kInsertInset);
    AddWindow(number);
    SetFramePixels(f, number, 0, false);
    m_current = number;
    m_currentSub = 0;
    InvalidateRect(m_window, nullptr, FALSE);
    m_owner->Driver()->UpdateControls(1);
}

// The new sub-window takes the count's number; the count then counts it and
// the window itself. This driver's SubWindow has no value above 0.
void SDKPrevImgC::InsertSubWindow()
{
    SDKDriverBaseC *d = m_owner->Driver();
    preview_set_long(d->m_tagWindow.load(), m_current);
    SDKTagBaseC *count = d->FindTagByNameNE("SubWindowCount");
    LONG number = std::max<LONG>(1, count ? count->GetLong(0) : 0);
    if (!count || number > preview_long_max(d->m_tagSubWindow.load()))
        return;
    SDKFrameC f = GetFramePixels(m_current, 0);
    SDKFrameC inside = {kInsertInset, kInsertInset, std::max(kInsertInset, f.right - f.left - kInsertInset),
                        std::max(kInsertInset, f.bottom - f.top - kInsertInset)};
    count->SetLong(0, number + 1);
    preview_set_long(d->m_tagSubWindow.load(), number);
    SetFramePixels(inside, m_current, number, false);
    m_currentSub = number;
    InvalidateRect(m_window, nullptr, FALSE);
    d->UpdateControls(1);
}

// Only the last window of a side goes; the only one of a side is reset to
// the whole page instead.
void SDKPrevImgC::DeleteWindow()
{
    if (m_currentSub != 0) {
        DeleteSubWindow();
        return;
    }
    SDKDriverBaseC *d = m_owner->Driver();
    LONG n = preview_count(d, ISIS_TAG_WINDOW_COUNT_FRONT), m = preview_count(d, ISIS_TAG_WINDOW_COUNT_BACK);
    LONG c = m_current;
    auto step_to = [&](WORD countTag, LONG count, LONG next) {
        preview_set_long(d->FindTagNE(countTag), count);
        m_current = next;
        preview_set_long(d->m_tagWindow.load(), next);
        preview_set_long(d->m_tagSubWindow.load(), 0);
        d->UpdateControls(1);
    };
    if (c == 0 && n == 1 && m == 1)
        ResetArea(0);
    else if (c == n)
        n > 1 ? step_to(ISIS_TAG_WINDOW_COUNT_FRONT, n - 1, c - 1) : ResetArea(c);
    else if (c == -m)
        m > 1 ? step_to(ISIS_TAG_WINDOW_COUNT_BACK, m - 1, c + 1) : ResetArea(c);
    else
        SDKBeep();
}

// Only the last sub-window goes; the window itself becomes current.
void SDKPrevImgC::DeleteSubWindow()
{
    SDKDriverBaseC *d = m_owner->Driver();
    try {
        preview_set_long(d->m_tagWindow.load(), m_current);
        SDKTagBaseC *count = d->FindTagByNameNE("SubWindowCount");
        LONG k = count ? count->GetLong(0) : 0;
        if (count && m_currentSub == k - 1) {
            count->SetLong(0, k - 1);
            preview_set_long(d->m_tagSubWindow.load(), 0);
            m_currentSub = 0;
            InvalidateRect(m_window, nullptr, FALSE);
        } else {
            SDKBeep();
        }
        d->UpdateControls(1);
    } catch (LONG status) {
        SDKReportError(d, status);
    }
}

void SDKPrevImgC::ResetArea(LONG w)
{
    SDKDriverBaseC *d = m_owner->Driver();
    preview_set_long(d->m_tagWindow.load(), w);
    preview_set_long(d->m_tagSubWindow.load(), 0);
    set_rational(d->m_tagXPositionInch, SDKRationalC(0));
    set_rational(d->m_tagYPositionInch, SDKRationalC(0));
    set_rational(d->m_tagImageWidthInch, preview_rational_max(d->m_tagImageWidthInch));
    set_rational(d->m_tagImageLengthInch, preview_rational_max(d->m_tagImageLengthInch));
    InvalidateRect(m_window, nullptr, FALSE);
    d->UpdateControls(1);
}

// Window level: 1 .. n, then -1 .. -m, then 1 again; back the same way.
void SDKPrevImgC::Navigate(bool next, int level)
{
    if (m_current == 0)
        return;
    SDKDriverBaseC *d = m_owner->Driver();
    SDKTagBaseC *window = d->m_tagWindow.load(), *sub = d->m_tagSubWindow.load();
    preview_set_long(window, m_current);
    preview_set_long(sub, m_currentSub);
    LONG k = std::max<LONG>(0, preview_named_long(d, "SubWindowCount") - 1); // the last sub-window
    LONG s = m_currentSub, c = m_current;
    if (k == 0 && level == 1)
        level = 0;
    if (level == 1) {
        s = next ? (s + 1 > k ? 1 : s + 1) : (s - 1 < 1 ? k : s - 1);
    } else if (level == 2 && next && s + 1 <= k) {
        s = s + 1;
    } else if (level == 2 && !next && s - 1 >= 1) {
        s = s - 1;
    } else {
        LONG n = preview_count(d, ISIS_TAG_WINDOW_COUNT_FRONT), m = preview_count(d, ISIS_TAG_WINDOW_COUNT_BACK);
        s = 0;
        if (next)
            c = c > 0 ? (c < n ? c + 1 : (m > 0 ? -1 : 1)) : (-c < m ? c - 1 : 1);
        else
            c = c == 1 ? (m > 0 ? -m : n) : c == -1 ? n : c > 1 ? c - 1 : c + 1;
        preview_set_long(window, c);
    }
    preview_set_long(sub, s);
    m_current = c;
    m_currentSub = s;
    d->UpdateControls(1);
}

// ---- keys ----

bool SDKPrevImgC::OnKey(UINT message, WPARAM key)
{
    bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    if (key == VK_SHIFT && (message == WM_KEYDOWN || message == WM_KEYUP))
        g_shift = down;
    if (key == VK_CONTROL && (message == WM_KEYDOWN || message == WM_KEYUP))
        g_control = down;
    if (key == VK_MENU && (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP))
        g_alt = down;
    if (message != WM_KEYDOWN || !m_owner->Multi())
        return false;
    switch (key) {
    case VK_RIGHT:
        Navigate(true, 1);
        return false;
    case VK_LEFT:
        Navigate(false, 1);
        return false;
    case VK_DOWN:
        Navigate(true, 0);
        return false;
    case VK_UP:
        Navigate(false, 0);
        return false;
    case VK_TAB:
        Navigate(!g_shift, 2);
        return true;
    case VK_INSERT:
        g_shift ? InsertSubWindow() : InsertWindow();
        return false;
    case VK_DELETE:
        DeleteWindow();
        return true;
    default:
        // Esc and Ctrl+Z would undo to a restore point; no edit makes one.
        return false;
    }
}

LRESULT CALLBACK SDKPreviewKeyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    SDKPreviewC *preview = SDKPreviewOf(window);
    WNDPROC previous = preview && preview->m_oldProc ? preview->m_oldProc : SDKPreviewWndProc;
    try {
        switch (message) {
        case WM_GETDLGCODE:
            return CallWindowProcA(previous, window, message, wParam, lParam) | DLGC_WANTARROWS | DLGC_WANTTAB |
                   DLGC_WANTALLKEYS | DLGC_WANTCHARS;
        case WM_DESTROY:
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
            break;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            if (preview && preview->m_image && preview->m_image->OnKey(message, wParam))
                return 0;
            break;
        default:
            break;
        }
    } catch (LONG status) {
        SDKReportError(preview ? preview->Driver() : nullptr, status);
        return 0;
    } catch (...) {
        SDKReportError(preview ? preview->Driver() : nullptr, PIX_ERR_SOFTWARE);
        return 0;
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}
