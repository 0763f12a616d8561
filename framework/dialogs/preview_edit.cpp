// Editing the scan windows in the preview image: the hit test and cursors,
// the mouse gestures (select, move, resize, draw a new window, join front and
// back), the writing of an area into the inch tags, and the keys. Every step
// writes the tags at once and refreshes the dialog's controls.
#include "preview.h"

#include "driver_base.h"
#include "error_text.h"
#include "id_name.h"
#include "isis_tags.h"
#include "tag_base.h"
#include "trace.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// ---- hit flags ----
enum : DWORD {
    kHitWindow = 0x1,
    kHitCurrent = 0x2,
    kHitSub = 0x8,
    kHitCurrentSub = 0x10,
    kTopLeft = 0x100,
    kTopRight = 0x200,
    kBottomRight = 0x400,
    kBottomLeft = 0x800,
    kLeft = 0x1000,
    kTop = 0x2000,
    kRight = 0x4000,
    kBottom = 0x8000,
    kHandles = 0xFF00,
    kStripTop = 0x10000,
    kStripLeft = 0x20000,
    kStripBottom = 0x40000,
    kStripRight = 0x80000,
    kStrips = 0xF0000,
};
constexpr LONG kCat = SDK_TRACE_UNKNOWN; // the dialogs' own category
constexpr LONG kNoWindow = 999;
constexpr LONG kMinClient = 8;    // smallest frame a resize leaves, in image pixels
constexpr LONG kInsertInset = 20; // a new window inside the current one
constexpr LONG kRepaintSlack = 5;
constexpr LONG kSubLeast = 20;    // a sub-window kept inside its window, in page pixels

const SDKIdNameC kDragStateNames[] = {
    {DragIdle, "DragIdle"},           {DragMove, "DragMove"},       {DragResize, "DragResize"},
    {DragNewWindow, "DragNewWindow"}, {DragMoveSub, "DragMoveSub"}, {SDK_ID_OTHER, nullptr},
};

// Shift, Ctrl and Alt as the key subclass saw them (all previews share them).
bool g_shift = false;
bool g_control = false;
bool g_alt = false;

SDKRationalC rational_of(SDKTagBaseC *tag) { return tag ? tag->GetRational(0) : SDKRationalC(); }
long long nonzero(long long v) { return v ? v : 1; }
void set_long(SDKTagBaseC *tag, LONG value)
{
    if (tag)
        tag->SetLong(0, value);
}
void set_rational(SDKTagBaseC *tag, const SDKRationalC &value)
{
    if (tag)
        tag->SetRational(0, value);
}

// The handle under a point, as its flag.
DWORD handle_at(const RECT &r, POINT p)
{
    static const DWORD kFlags[8] = {kTopLeft, kTopRight, kBottomLeft, kBottomRight, kTop, kBottom, kLeft, kRight};
    RECT boxes[8];
    preview_handle_boxes(r, boxes);
    for (int i = 0; i < 8; ++i)
        if (PtInRect(&boxes[i], p))
            return kFlags[i];
    return 0;
}

DWORD strip_at(const RECT &r, POINT p)
{
    const struct {
        RECT box;
        DWORD flag;
    } rows[] = {
        {{r.left, r.top, r.right, r.top + 3}, kStripTop},
        {{r.left, r.top, r.left + 3, r.bottom}, kStripLeft},
        {{r.left, r.bottom - 3, r.right, r.bottom}, kStripBottom},
        {{r.right - 3, r.top, r.right, r.bottom}, kStripRight},
    };
    for (const auto &row : rows)
        if (PtInRect(&row.box, p))
            return row.flag;
    return 0;
}

// A sub-window's area (relative to its window) inside the window's extents,
// at least `leastW` x `leastH` where the window has room.
SDKFrameC fit_inside(const SDKFrameC &sub, const SDKFrameC &window, LONG leastW, LONG leastH)
{
    LONG ww = window.right - window.left, wh = window.bottom - window.top;
    LONG width = std::max(std::min(ww, leastW), std::min(ww, sub.right - sub.left));
    LONG height = std::max(std::min(wh, leastH), std::min(wh, sub.bottom - sub.top));
    SDKFrameC in;
    in.left = std::max<LONG>(0, std::min(sub.left, ww - width));
    in.top = std::max<LONG>(0, std::min(sub.top, wh - height));
    in.right = in.left + width;
    in.bottom = in.top + height;
    return in;
}

// The windows in painting order: front 1 to n, then back -1 to -m.
template <class Each> void each_window(LONG n, LONG m, Each each)
{
    for (LONG w = 1; w <= n; ++w)
        if (!each(w))
            return;
    for (LONG w = -1; w >= -m; --w)
        if (!each(w))
            return;
}

} // namespace

// ---- hit test and cursor ----

LONG SDKPrevImgC::HitTest(POINT p, DWORD &flags)
{
    flags = 0;
    LONG found = kNoWindow;
    SDKDriverBaseC *d = m_owner->Driver();
    bool multi = m_owner->Multi();
    try {
        SDKWindowSaveC save(d, multi);
        LONG n = multi ? preview_count(d, ISIS_TAG_WINDOW_COUNT_FRONT) : 0;
        LONG m = multi ? preview_count(d, ISIS_TAG_WINDOW_COUNT_BACK) : 0;
        m_hitSub = 0;
        RECT current = PageToClient(GetFramePixels(m_current, 0));
        if (DWORD handle = handle_at(current, p)) {
            flags = handle | kHitWindow | kHitCurrent;
            return m_current;
        }
        if (multi && m_currentSub != 0) {
            if (DWORD handle = handle_at(SubClient(m_currentSub, current), p)) {
                flags = handle | kHitSub | kHitCurrent | kHitCurrentSub;
                m_hitSub = m_currentSub;
                return m_current;
            }
        }
        if (DWORD strip = strip_at(current, p)) {
            flags = strip | kHitWindow | kHitCurrent;
            return m_current;
        }
        if (multi) {
            each_window(n, m, [&](LONG w) {
                DWORD strip = strip_at(PageToClient(GetFramePixels(w, 0)), p);
                if (!strip)
                    return true;
                flags = strip | kHitWindow | (w == m_current ? DWORD(kHitCurrent) : 0);
                found = w;
                return false;
            });
            if (found != kNoWindow)
                return found;
            if (LONG sub = HitSubBorder(p, current, flags)) {
                m_hitSub = sub;
                return m_current;
            }
        }
        RECT grown = current;
        InflateRect(&grown, 1, 1);
        if (PtInRect(&grown, p)) {
            flags = kHitWindow | kHitCurrent | handle_at(current, p);
            return m_current;
        }
        if (multi) {
            long long smallest = -1;
            each_window(n, m, [&](LONG w) {
                RECT r = PageToClient(GetFramePixels(w, 0));
                long long size = (long long)(r.right - r.left) + (r.bottom - r.top);
                if (PtInRect(&r, p) && (smallest < 0 || size <= smallest)) {
                    smallest = size;
                    found = w;
                    flags = kHitWindow | (w == m_current ? DWORD(kHitCurrent) : 0);
                }
                return true;
            });
        }
    } catch (LONG status) {
        preview_error_box(status, "hitTest");
    }
    if (found == kNoWindow)
        flags = 0;
    return found;
}

// The border strips of the current window's sub-windows.
LONG SDKPrevImgC::HitSubBorder(POINT p, const RECT &window, DWORD &flags)
{
    try {
        LONG count = SubWindowCount();
        for (LONG s = 1; s < count; ++s)
            if (DWORD strip = strip_at(SubClient(s, window), p)) {
                flags = strip | kHitSub | kHitCurrent | (s == m_currentSub ? DWORD(kHitCurrentSub) : 0);
                return s;
            }
    } catch (LONG status) {
        preview_error_box(status, "hitTestSubWindowBorder");
    }
    return 0;
}

// The current sub-window's handles, all sub-window borders, then the
// smallest sub-window holding the point; a hit replaces `flags`.
LONG SDKPrevImgC::HitTestSub(POINT p, DWORD &flags)
{
    if (!m_owner->Multi())
        return 0;
    LONG found = 0;
    try {
        RECT window = PageToClient(GetFramePixels(m_current, 0));
        if (m_currentSub != 0)
            if (DWORD handle = handle_at(SubClient(m_currentSub, window), p)) {
                flags = handle | kHitSub | kHitCurrent | kHitCurrentSub;
                return m_hitSub = m_currentSub;
            }
        DWORD border = 0;
        if (LONG sub = HitSubBorder(p, window, border)) {
            flags = border;
            return m_hitSub = sub;
        }
        LONG count = SubWindowCount();
        long long smallest = -1;
        for (LONG s = 1; s < count; ++s) {
            RECT r = SubClient(s, window);
            long long size = (long long)(r.right - r.left) + (r.bottom - r.top);
            if (PtInRect(&r, p) && (smallest < 0 || size <= smallest)) {
                smallest = size;
                found = s;
            }
        }
    } catch (LONG status) {
        preview_error_box(status, "hitTest");
    }
    if (found) {
        flags = kHitSub | kHitCurrent | (found == m_currentSub ? DWORD(kHitCurrentSub) : 0);
        m_hitSub = found;
    }
    return found;
}

void SDKPrevImgC::SetHitCursor(DWORD flags)
{
    LPCSTR cursor = IDC_ARROW;
    if (flags & (kTopLeft | kBottomRight))
        cursor = IDC_SIZENWSE;
    else if (flags & (kTopRight | kBottomLeft))
        cursor = IDC_SIZENESW;
    else if (flags & (kLeft | kRight))
        cursor = IDC_SIZEWE;
    else if (flags & (kTop | kBottom))
        cursor = IDC_SIZENS;
    else if (flags & kStrips) {
        if ((flags & (kHitCurrent | kHitCurrentSub)) == (kHitCurrent | kHitCurrentSub))
            return;
        cursor = IDC_UPARROW;
    } else if (flags & kHitCurrent)
        cursor = IDC_SIZEALL;
    SetCursor(LoadCursorA(nullptr, cursor));
}

// ---- gestures ----

void SDKPrevImgC::SetDragState(SDKDragStateE state)
{
    SDKDragStateE old = std::exchange(m_state, state);
    if (old != state)
        SDKPrintfCat(kCat, "%s->%s", SDKIdName(kDragStateNames, old, "?"), SDKIdName(kDragStateNames, state, "?"));
}

void SDKPrevImgC::StartGesture(SDKDragStateE state, POINT p, DWORD flags, LONG window, const RECT &frame)
{
    SetCapture(m_window);
    SetDragState(state);
    m_gesture = frame;
    m_previous = POINT{-1, -1};
    m_last = p;
    m_released = false;
    m_grab = flags;
    m_grabbed = window;
    m_grabbedSub = 0;
}

LONG SDKPrevImgC::HitAll(POINT p, DWORD &flags)
{
    LONG hit = HitTest(p, flags);
    if (hit != kNoWindow && !(flags & (kHandles | kStrips)) && HitTestSub(p, flags))
        hit = m_current;
    return hit;
}

void SDKPrevImgC::StartSubMove(POINT p, DWORD flags)
{
    RECT window = PageToClient(GetFramePixels(m_current, 0));
    StartGesture(DragMoveSub, p, flags, m_current, SubClient(m_hitSub, window));
    m_grabbedSub = m_hitSub;
    InvalidateRect(m_window, nullptr, FALSE);
    MoveSubStep();
}

void SDKPrevImgC::OnButtonDown(POINT p, WPARAM keys)
{
    SDKDriverBaseC *d = m_owner->Driver();
    SetFocus(m_owner->m_container);
    DWORD flags = 0;
    LONG hit = HitAll(p, flags);
    SetHitCursor(flags);
    bool multi = m_owner->Multi();
    if (keys & MK_CONTROL) {
        if (multi && (m_current == 1 || m_current == -1) && m_currentSub == 0 && hit == -m_current &&
            !(flags & (kHitSub | kHandles))) {
            m_current = 0;
            set_long(d->m_tagWindow.load(), 0);
            d->UpdateControls(1);
        }
        return;
    }
    if (m_state != DragIdle)
        return;
    if ((keys & MK_SHIFT) && multi) {
        if (CanAddWindow(1)) {
            StartGesture(DragNewWindow, p, flags, 0, RECT{p.x, p.y, p.x, p.y});
            InvalidateRect(m_window, nullptr, FALSE);
        } else {
            SDKBeep();
        }
        return;
    }
    if (flags & kHitSub) {
        if ((flags & kHitCurrentSub) && (flags & kHandles)) {
            RECT window = PageToClient(GetFramePixels(m_current, 0));
            StartGesture(DragResize, p, flags & kHandles, m_current, SubClient(m_hitSub, window));
            m_grabbedSub = m_hitSub;
            RememberFrames();
            ResizeStep();
            return;
        }
        if (flags & kHitCurrentSub) {
            StartSubMove(p, flags);
            return;
        }
        m_currentSub = m_hitSub;
        set_long(d->m_tagWindow.load(), m_current);
        set_long(d->m_tagSubWindow.load(), m_hitSub);
        d->UpdateControls(1);
        InvalidateRect(m_window, nullptr, FALSE);
        return;
    }
    RECT frame = PageToClient(GetFramePixels(m_current, 0));
    if (hit == m_current && (flags & kHandles)) {
        StartGesture(DragResize, p, flags & kHandles, m_current, frame);
        RememberFrames();
        ResizeStep();
    } else if (hit != kNoWindow && hit != m_current) {
        m_current = hit;
        set_long(d->m_tagWindow.load(), hit);
        if (SDKTagBaseC *s = d->m_tagSubWindow.load())
            m_currentSub = s->GetLong(0);
        d->UpdateControls(1);
        InvalidateRect(m_window, nullptr, FALSE);
    } else if (flags & kHitCurrent) {
        StartGesture(DragMove, p, flags, m_current, frame);
        RememberFrames();
        MoveStep(m_current);
    }
}

void SDKPrevImgC::OnMouseMove(POINT p, WPARAM keys)
{
    for (SDKRulerC *ruler : {m_owner->m_top, m_owner->m_left})
        if (ruler)
            ruler->Track(p.x, p.y);
    DWORD flags = 0;
    if (!(keys & MK_LBUTTON)) {
        HitAll(p, flags);
        SetHitCursor(flags);
        SetDragState(DragIdle);
        if (GetCapture() == m_window)
            ReleaseCapture();
        return;
    }
    switch (m_state) {
    case DragIdle: {
        LONG hit = HitAll(p, flags);
        if (keys & (MK_SHIFT | MK_CONTROL))
            return;
        if (hit != kNoWindow && m_owner->m_rulers) {
            RECT r = PageToClient(GetFramePixels(hit, 0));
            if (flags & kHitSub)
                r = SubClient(m_hitSub, r);
            MarkRulers(&r);
        }
        if ((flags & kHitCurrentSub) && !(flags & kHandles)) {
            StartSubMove(p, flags);
        } else if ((flags & kHitCurrent) && !(flags & kHandles)) {
            StartGesture(DragMove, p, flags, m_current, PageToClient(GetFramePixels(m_current, 0)));
            RememberFrames();
            MoveStep(m_current);
        }
        break;
    }
    case DragMove:
    case DragResize:
        m_previous = m_last;
        m_last = p;
        if (m_state == DragMove)
            MoveStep(m_grabbed);
        else
            ResizeStep();
        InvalidateMovedFrames();
        RememberFrames();
        break;
    case DragNewWindow:
        m_previous = m_last;
        m_last = p;
        InvalidateRect(m_window, nullptr, FALSE);
        break;
    case DragMoveSub:
        m_previous = m_last;
        m_last = p;
        MoveSubStep();
        break;
    }
}

void SDKPrevImgC::OnButtonUp(POINT p)
{
    if (m_state == DragMoveSub) {
        SetDragState(DragIdle);
        if (GetCapture() == m_window)
            ReleaseCapture();
        InvalidateRect(m_window, nullptr, FALSE);
        m_owner->Driver()->UpdateControls(1);
        return;
    }
    if (m_state != DragMove && m_state != DragResize && m_state != DragNewWindow)
        return;
    m_released = true;
    m_previous = m_last;
    m_last = p;
    m_owner->Driver()->UpdateControls(1);
    InvalidateRect(m_window, nullptr, FALSE);
}

void SDKPrevImgC::EndGesture()
{
    SetDragState(DragIdle);
    if (GetCapture() == m_window)
        ReleaseCapture();
    m_owner->Driver()->UpdateControls(1);
}

// Ruler marks, repaint and refresh after a move or resize step wrote `page`
// for window w over `before`.
namespace {
void after_step(SDKPrevImgC &image, LONG w, const RECT &computed, const SDKFrameC &before)
{
    SDKDriverBaseC *d = image.m_owner->Driver();
    SDKFrameC now = image.GetFramePixels(w, 0);
    RECT marks = computed;
    if (preview_named_long(d, "SnapCoords"))
        marks = image.PageToClient(now);
    image.MarkRulers(&marks);
    if (now != before) {
        image.InvalidateFrame(w);
        d->UpdateControls(1);
    }
}
} // namespace

void SDKPrevImgC::MoveStep(LONG w)
{
    SDKFrameC page = GetFramePixels(w, 0);
    m_lastFrame = page;
    RECT f = PageToClient(page);
    if (m_previous.x == -1 && m_previous.y == -1) {
        m_grabX = m_last.x - f.left;
        m_grabY = m_last.y - f.top;
        return;
    }
    RECT c = Client();
    LONG fw = f.right - f.left, fh = f.bottom - f.top;
    LONG left = std::max<LONG>(0, std::min<LONG>(m_last.x - m_grabX, c.right - fw));
    LONG top = std::max<LONG>(0, std::min<LONG>(m_last.y - m_grabY, c.bottom - fh));
    RECT moved = {left, top, left + fw, top + fh};
    SetFramePixels(ClientToPage(moved, false), w, 0, false);
    after_step(*this, w, moved, page);
}

// A sub-window keeps its size and stays inside its window.
void SDKPrevImgC::MoveSubStep()
{
    SDKFrameC win = GetFramePixels(m_current, 0);
    SDKFrameC page = GetFramePixels(m_current, m_grabbedSub);
    RECT window = PageToClient(win);
    RECT f = SubClient(m_grabbedSub, window);
    if (m_previous.x == -1 && m_previous.y == -1) {
        m_grabX = m_last.x - f.left;
        m_grabY = m_last.y - f.top;
        return;
    }
    LONG fw = f.right - f.left, fh = f.bottom - f.top;
    LONG left = std::max<LONG>(window.left, std::min<LONG>(m_last.x - m_grabX, window.right - fw));
    LONG top = std::max<LONG>(window.top, std::min<LONG>(m_last.y - m_grabY, window.bottom - fh));
    RECT moved = {left - window.left, top - window.top, left - window.left + fw, top - window.top + fh};
    m_lastFrame = page;
    SetFramePixels(fit_inside(ClientToPage(moved, false), win, 0, 0), m_current, m_grabbedSub, false);
    AfterSubStep(page, window);
}

void SDKPrevImgC::AfterSubStep(const SDKFrameC &before, const RECT &window)
{
    RECT marks = SubClient(m_grabbedSub, window);
    MarkRulers(&marks);
    if (GetFramePixels(m_current, m_grabbedSub) != before) {
        InvalidateRect(m_window, nullptr, FALSE);
        m_owner->Driver()->UpdateControls(1);
    }
}

// A grabbed sub-window is resized within its window.
void SDKPrevImgC::ResizeStep()
{
    bool sub = m_grabbedSub != 0;
    SDKFrameC win = GetFramePixels(m_grabbed, 0);
    RECT window = PageToClient(win);
    SDKFrameC page = sub ? GetFramePixels(m_grabbed, m_grabbedSub) : win;
    m_lastFrame = page;
    RECT f = sub ? SubClient(m_grabbedSub, window) : window;
    RECT c = sub ? window : Client();
    POINT q = {std::max<LONG>(c.left, std::min<LONG>(m_last.x, c.right)),
               std::max<LONG>(c.top, std::min<LONG>(m_last.y, c.bottom))};
    LONG leftX = std::min<LONG>(q.x, f.right - kMinClient), rightX = std::max<LONG>(q.x, f.left + kMinClient);
    LONG topY = std::min<LONG>(q.y, f.bottom - kMinClient), bottomY = std::max<LONG>(q.y, f.top + kMinClient);
    RECT n = f;
    DWORD h = m_grab & kHandles;
    if (h & (kTop | kTopLeft | kTopRight))
        n.top = topY;
    if (h & (kBottom | kBottomLeft | kBottomRight))
        n.bottom = bottomY;
    if (h & (kLeft | kTopLeft | kBottomLeft))
        n.left = leftX;
    if (h & (kRight | kTopRight | kBottomRight))
        n.right = rightX;
    bool holdRight = (h & (kLeft | kTopLeft | kBottomLeft)) != 0;
    if (!sub) {
        SetFramePixels(ClientToPage(n, true), m_grabbed, 0, holdRight);
        after_step(*this, m_grabbed, n, page);
        return;
    }
    OffsetRect(&n, -window.left, -window.top);
    SDKFrameC resized = ClientToPage(n, true); // cut where rounding passes the window's edge
    resized.right = std::min<LONG>(resized.right, win.right - win.left);
    resized.bottom = std::min<LONG>(resized.bottom, win.bottom - win.top);
    SetFramePixels(resized, m_grabbed, m_grabbedSub, holdRight);
    AfterSubStep(page, window);
}

// ---- writing an area ----

namespace {

// Snapped to the grid of the Units: eighths of an inch, whole millimetres
// (positions down, extents up) or points (positions down, extents up).
SDKRationalC snapped(LONG units, long long pixels, const SDKRationalC &res, bool extent)
{
    long long xn = nonzero(res.num), xd = res.den;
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

SDKRationalC exact(long long pixels, const SDKRationalC &res) { return SDKRationalC::Normalise(pixels * res.den, nonzero(res.num)); }

} // namespace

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
    SDKRationalC x = rational_of(d->m_tagXResolution), y = rational_of(d->m_tagYResolution);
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
        long long x1 = (long long)back.num * x.num / nonzero((long long)back.den * x.den);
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
        long long quarter = 4 * nonzero(res.den); // pixels of a quarter inch, rounded up
        return snapped ? kSubLeast : std::max<LONG>(kSubLeast, LONG((res.num + quarter - 1) / quarter));
    };
    LONG leastW = least(rational_of(d->m_tagXResolution));
    LONG leastH = least(rational_of(d->m_tagYResolution));
    for (LONG t = 1; t < count; ++t) {
        SDKFrameC sub = GetFramePixels(w, t);
        SDKFrameC in = fit_inside(sub, win, leastW, leastH);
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
    set_long(d->FindTagNE(number > 0 ? ISIS_TAG_WINDOW_COUNT_FRONT : ISIS_TAG_WINDOW_COUNT_BACK), std::abs(number));
    set_long(d->m_tagWindow.load(), number);
    set_long(d->m_tagSubWindow.load(), 0);
    set_long(d->FindTagByNameNE("SubWindowCount"), 0);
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
    set_long(d->m_tagWindow.load(), m_current);
    SDKTagBaseC *count = d->FindTagByNameNE("SubWindowCount");
    LONG number = std::max<LONG>(1, count ? count->GetLong(0) : 0);
    if (!count || number > preview_long_max(d->m_tagSubWindow.load()))
        return;
    SDKFrameC f = GetFramePixels(m_current, 0);
    SDKFrameC inside = {kInsertInset, kInsertInset, std::max(kInsertInset, f.right - f.left - kInsertInset),
                        std::max(kInsertInset, f.bottom - f.top - kInsertInset)};
    count->SetLong(0, number + 1);
    set_long(d->m_tagSubWindow.load(), number);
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
        set_long(d->FindTagNE(countTag), count);
        m_current = next;
        set_long(d->m_tagWindow.load(), next);
        set_long(d->m_tagSubWindow.load(), 0);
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
        set_long(d->m_tagWindow.load(), m_current);
        SDKTagBaseC *count = d->FindTagByNameNE("SubWindowCount");
        LONG k = count ? count->GetLong(0) : 0;
        if (count && m_currentSub == k - 1) {
            count->SetLong(0, k - 1);
            set_long(d->m_tagSubWindow.load(), 0);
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
    set_long(d->m_tagWindow.load(), w);
    set_long(d->m_tagSubWindow.load(), 0);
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
    set_long(window, m_current);
    set_long(sub, m_currentSub);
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
        set_long(window, c);
    }
    set_long(sub, s);
    m_current = c;
    m_currentSub = s;
    d->UpdateControls(1);
}

// ---- repaints during a gesture ----

void SDKPrevImgC::InvalidateFrame(LONG w)
{
    SDKDriverBaseC *d = m_owner->Driver();
    RECT r = PageToClient(GetFramePixels(w, 0));
    RECT c = Client();
    LONG units = preview_named_long(d, "Units");
    long long mx = 0, my = 0;
    if (preview_named_long(d, "SnapCoords") && (units == 1 || units == 2)) {
        SDKRationalC x = rational_of(d->m_tagXResolution), y = rational_of(d->m_tagYResolution);
        long long iw = d->m_tagImageWidth ? d->m_tagImageWidth->GetLong(0) : 0;
        long long il = d->m_tagImageLength ? d->m_tagImageLength->GetLong(0) : 0;
        iw = iw ? iw : 100;
        il = il ? il : 100;
        long long f = units == 1 ? 1 : 254, g = units == 1 ? 8 : 1000;
        mx = (long long)c.right * x.num * f / nonzero((long long)x.den * g * iw);
        my = (long long)c.bottom * y.num * f / nonzero((long long)y.den * g * il);
    }
    LONG dx = LONG(std::abs(m_last.x - m_previous.x) + m_labelWidth + mx + kRepaintSlack);
    LONG dy = LONG(std::abs(m_last.y - m_previous.y) + my + kRepaintSlack);
    InflateRect(&r, dx, dy);
    InvalidateRect(m_window, &r, FALSE);
}

// The snapshot lists are as long as the counts read now.
void SDKPrevImgC::RememberFrames()
{
    SDKDriverBaseC *d = m_owner->Driver();
    SDKWindowSaveC save(d, m_owner->Multi());
    if (!m_owner->Multi()) {
        m_snapWindow = d->m_tagWindow.load() ? d->m_tagWindow.load()->GetLong(0) : 0;
        m_snapSub = d->m_tagSubWindow.load() ? d->m_tagSubWindow.load()->GetLong(0) : 0;
        m_snapSingle = preview_pixel_frame(d);
        return;
    }
    LONG n = std::max<LONG>(0, preview_count(d, ISIS_TAG_WINDOW_COUNT_FRONT));
    LONG m = std::max<LONG>(0, preview_count(d, ISIS_TAG_WINDOW_COUNT_BACK));
    m_snapFront.assign(size_t(n) + 1, SDKFrameC());
    m_snapBack.assign(size_t(m) + 1, SDKFrameC());
    each_window(n, m, [&](LONG w) {
        save.Select(w, 0);
        (w > 0 ? m_snapFront[size_t(w)] : m_snapBack[size_t(-w)]) = preview_pixel_frame(d);
        return true;
    });
}

void SDKPrevImgC::InvalidateMovedFrames()
{
    SDKDriverBaseC *d = m_owner->Driver();
    if (!m_owner->Multi()) {
        LONG w = d->m_tagWindow.load() ? d->m_tagWindow.load()->GetLong(0) : 0;
        LONG s = d->m_tagSubWindow.load() ? d->m_tagSubWindow.load()->GetLong(0) : 0;
        if (w != m_snapWindow || s != m_snapSub || preview_pixel_frame(d) != m_snapSingle)
            InvalidateFrame(m_current);
        return;
    }
    std::vector<LONG> moved;
    {
        SDKWindowSaveC save(d, true);
        LONG n = LONG(m_snapFront.size()) - 1, m = LONG(m_snapBack.size()) - 1;
        n = std::min(n, preview_count(d, ISIS_TAG_WINDOW_COUNT_FRONT));
        m = std::min(m, preview_count(d, ISIS_TAG_WINDOW_COUNT_BACK));
        each_window(n, m, [&](LONG w) {
            if (w == m_current)
                return true;
            save.Select(w, 0);
            if (preview_pixel_frame(d) != (w > 0 ? m_snapFront[size_t(w)] : m_snapBack[size_t(-w)]))
                moved.push_back(w);
            return true;
        });
    }
    for (LONG w : moved)
        InvalidateFrame(w);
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
