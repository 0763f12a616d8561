// Hit testing and drags in the preview image: which window, sub-window,
// handle or border strip is under a point and its cursor, the mouse
// gestures (select, move, resize, draw a new window, join front and back)
// with their drag state, and the repaints while a frame moves. Every step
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
    // The low bits say what was hit, kHandles covers the eight single-handle bits and kStrips the
    // four border bits. HitTest and HitTestSub combine them, so kTopLeft | kHitWindow |
    // kHitCurrent means the top left handle of the current window.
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
constexpr LONG kCat = SDK_TRACE_UNKNOWN; // the category the dialog controls trace under
// A separate value is needed because 0 can be a real hit: m_current becomes 0 when front and back
// are joined, and HitTest returns m_current.
constexpr LONG kNoWindow = 999;
constexpr LONG kMinClient = 8;    // smallest frame a resize leaves, in image pixels
constexpr LONG kRepaintSlack = 5;

const SDKIdNameC kDragStateNames[] = {
    {DragIdle, "DragIdle"},           {DragMove, "DragMove"},       {DragResize, "DragResize"},
    {DragNewWindow, "DragNewWindow"}, {DragMoveSub, "DragMoveSub"}, {SDK_ID_OTHER, nullptr},
};

// The handle under a point, as its flag.
DWORD handle_at(const RECT &r, POINT p)
{
    // Entry i names boxes[i], so this order must match the order in which preview_handle_boxes
    // fills the array. Corners come first and therefore win where boxes of a small frame overlap.
    static const DWORD kFlags[8] = {kTopLeft, kTopRight, kBottomLeft, kBottomRight, kTop, kBottom, kLeft, kRight};
    RECT boxes[8];
    preview_handle_boxes(r, boxes);
    for (int i = 0; i < 8; ++i)
        if (PtInRect(&boxes[i], p))
            return kFlags[i];
    return 0;
}

// The strips are three pixels wide and lie inside the frame. PtInRect leaves out the right and
// bottom edges, so a frame from x = 10 to 110 has its left strip at 10 to 12 and its right strip
// at 107 to 109. In a corner the earlier row wins, which gives top before left.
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

// The windows in painting order: front 1 to n, then back -1 to -m.
template <class Each> void each_window(LONG n, LONG m, Each each)
{
    // A false result from the callback ends the whole walk, including the back windows. A count of
    // zero or less gives no calls for that side.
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
        // HitTest sets this again only together with kHitSub, so callers may read m_hitSub once
        // that flag is present.
        m_hitSub = 0;
        RECT current = PageToClient(GetFramePixels(m_current, 0));
        // Handles come before strips, so a point lying in both resizes the frame instead of moving
        // it.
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
        // The current window's border is tried before the others, so where two borders coincide
        // the current window keeps the grab.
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
            // A border of another window beats the inside of the current one. This is how a window
            // lying within the current frame can still be picked.
            if (found != kNoWindow)
                return found;
            if (LONG sub = HitSubBorder(p, current, flags)) {
                m_hitSub = sub;
                return m_current;
            }
        }
        // One pixel of tolerance on each side: a frame from x = 10 to 110 accepts 9 to 110 here,
        // where PtInRect on the plain frame would accept 10 to 109.
        RECT grown = current;
        InflateRect(&grown, 1, 1);
        if (PtInRect(&grown, p)) {
            flags = kHitWindow | kHitCurrent | handle_at(current, p);
            return m_current;
        }
        if (multi) {
            // The size compared is width plus height, so 100 by 40 counts as 140, and -1 means no
            // candidate yet. Because of the <= a tie goes to the window visited later, for example
            // back -1 over an equally large front 1.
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
        // Sub-windows are numbered from 1, and index 0 addresses the window itself, so a count of
        // 3 means sub-windows 1 and 2.
        for (LONG s = 1; s < count; ++s)
            if (DWORD strip = strip_at(SubClient(s, window), p)) {
                // kHitCurrent is set for every sub-window here, since they belong to the current
                // window; kHitCurrentSub tells whether it is the selected one.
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
    // Leaves `flags` untouched, as does any other miss, so the result of an earlier HitTest stays
    // valid for the caller.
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
            // Same ranking as for windows in HitTest: the smallest width plus height wins, and a
            // tie goes to the higher number.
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

// The branches follow the priority of the hit test: handles, then strips, then the inside. The
// inside of a window that is not current keeps the arrow, because a press there selects it first.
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
        // On a border strip of the selected sub-window the cursor is left as it is.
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
    // Tracing only real changes keeps the log short, since OnMouseMove sets DragIdle on every move
    // without the left button.
    SDKDragStateE old = std::exchange(m_state, state);
    if (old != state)
        SDKPrintfCat(kCat, "%s->%s", SDKIdName(kDragStateNames, old, "?"), SDKIdName(kDragStateNames, state, "?"));
}

// Common start of all gestures. It clears m_grabbedSub, so a caller that grabs a sub-window must
// set that field afterwards and before the first step.
void SDKPrevImgC::StartGesture(SDKDragStateE state, POINT p, DWORD flags, LONG window, const RECT &frame)
{
    // Capture keeps mouse messages coming while the pointer is outside the preview.
    SetCapture(m_window);
    SetDragState(state);
    m_gesture = frame;
    // The pair -1, -1 marks a gesture without a movement yet. MoveStep and MoveSubStep then only
    // record where in the frame it was grabbed.
    m_previous = POINT{-1, -1};
    m_last = p;
    m_released = false;
    m_grab = flags;
    m_grabbed = window;
    m_grabbedSub = 0;
}

// Looks for sub-windows only when the window hit was neither handle nor strip, so the window's own
// handles and borders keep priority over what lies inside it.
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
    // Must come between StartGesture, which resets it, and MoveSubStep, which reads it to find the
    // frame being moved.
    m_grabbedSub = m_hitSub;
    InvalidateRect(m_window, nullptr, FALSE);
    MoveSubStep();
}

// Modifier keys are handled first, then sub-windows, then windows. A press on an unselected window
// or sub-window only selects it; a drag can follow from the DragIdle case of OnMouseMove while the
// button stays down.
void SDKPrevImgC::OnButtonDown(POINT p, WPARAM keys)
{
    SDKDriverBaseC *d = m_owner->Driver();
    SetFocus(m_owner->m_container);
    DWORD flags = 0;
    LONG hit = HitAll(p, flags);
    SetHitCursor(flags);
    bool multi = m_owner->Multi();
    if (keys & MK_CONTROL) {
        // Joining needs window 1 or -1 selected without a sub-window, and a click on its
        // counterpart: with m_current 1 the hit must be -1. Window 0 then stands for the joined
        // pair.
        if (multi && (m_current == 1 || m_current == -1) && m_currentSub == 0 && hit == -m_current &&
            !(flags & (kHitSub | kHandles))) {
            m_current = 0;
            preview_set_long(d->m_tagWindow.load(), 0);
            d->UpdateControls(1);
        }
        return;
    }
    // After a release, move, resize and new-window gestures keep their state for a while, and a
    // new press is ignored until it is idle again.
    if (m_state != DragIdle)
        return;
    if ((keys & MK_SHIFT) && multi) {
        if (CanAddWindow(1)) {
            // The new frame starts empty at the pressed point, and 0 is passed because no existing
            // window is grabbed.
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
            // The snapshot must precede the first step, so that InvalidateMovedFrames can later
            // compare against the frames as they were before the gesture changed anything.
            RememberFrames();
            ResizeStep();
            return;
        }
        if (flags & kHitCurrentSub) {
            StartSubMove(p, flags);
            return;
        }
        m_currentSub = m_hitSub;
        preview_set_long(d->m_tagWindow.load(), m_current);
        preview_set_long(d->m_tagSubWindow.load(), m_hitSub);
        d->UpdateControls(1);
        InvalidateRect(m_window, nullptr, FALSE);
        return;
    }
    RECT frame = PageToClient(GetFramePixels(m_current, 0));
    if (hit == m_current && (flags & kHandles)) {
        StartGesture(DragResize, p, flags & kHandles, m_current, frame);
        RememberFrames();
        // Unlike MoveStep, this acts at the press itself: the grabbed edge goes to the pointer,
        // even when the press was a few pixels beside it.
        ResizeStep();
    } else if (hit != kNoWindow && hit != m_current) {
        m_current = hit;
        preview_set_long(d->m_tagWindow.load(), hit);
        // Read after the window tag was written, so m_currentSub takes the value that holds with
        // the new window selected. Without the tag it keeps its old value.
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
    // A move without the left button ends any open gesture, even if the release itself was never
    // seen here.
    if (!(keys & MK_LBUTTON)) {
        HitAll(p, flags);
        SetHitCursor(flags);
        SetDragState(DragIdle);
        if (GetCapture() == m_window)
            ReleaseCapture();
        return;
    }
    switch (m_state) {
    // Reached with the button down but no gesture running, typically right after a press that only
    // selected something. The hit is now current, so the same press can turn into a move.
    case DragIdle: {
        LONG hit = HitAll(p, flags);
        // Keeps a Shift or Ctrl press that started nothing from becoming a move of the current
        // window.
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
        // The old point is kept because InvalidateFrame derives the area to repaint from the
        // distance between m_previous and m_last. It also replaces the -1, -1 marker, so the steps
        // now really move the frame.
        m_previous = m_last;
        m_last = p;
        if (m_state == DragMove)
            MoveStep(m_grabbed);
        else
            ResizeStep();
        // Writing one frame may change others. They are compared with the last snapshot before a
        // new one is taken; in the reverse order no difference would ever show.
        InvalidateMovedFrames();
        RememberFrames();
        break;
    case DragNewWindow:
        // Only the points advance and the view is repainted; no tag is written during this
        // movement.
        m_previous = m_last;
        m_last = p;
        InvalidateRect(m_window, nullptr, FALSE);
        break;
    case DragMoveSub:
        m_previous = m_last;
        m_last = p;
        // No snapshot is needed, since AfterSubStep repaints the whole view when the sub-window
        // changed.
        MoveSubStep();
        break;
    }
}

void SDKPrevImgC::OnButtonUp(POINT p)
{
    // A sub-window move is finished here at once. The other gestures only set m_released and keep
    // state and capture for EndGesture.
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
    // The check avoids releasing a capture that has meanwhile passed to another window.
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
    // With snapping on, the stored frame can differ from the computed one, so the ruler marks are
    // taken from what was actually stored.
    if (preview_named_long(d, "SnapCoords"))
        marks = image.PageToClient(now);
    image.MarkRulers(&marks);
    // A step too small to change the stored frame causes neither a repaint nor a refresh of the
    // controls.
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
        // The offset from the pointer to the frame's corner stays fixed for the gesture. Pressing
        // at x = 130 on a frame starting at 100 gives 30, so a pointer at 150 later puts the left
        // edge at 120.
        m_grabX = m_last.x - f.left;
        m_grabY = m_last.y - f.top;
        return;
    }
    RECT c = Client();
    LONG fw = f.right - f.left, fh = f.bottom - f.top;
    // Keeps the frame inside the view: 80 pixels wide in a 300 pixel view, left runs from 0 to
    // 220. The outer max makes 0 win if the frame is wider than the view.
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
    // Sub-window frames are stored relative to their window, so the window's corner is subtracted:
    // left 70 in a window starting at 50 is written as 20.
    RECT moved = {left - window.left, top - window.top, left - window.left + fw, top - window.top + fh};
    m_lastFrame = page;
    SetFramePixels(preview_fit_inside(ClientToPage(moved, false), win, 0, 0), m_current, m_grabbedSub, false);
    AfterSubStep(page, window);
}

void SDKPrevImgC::AfterSubStep(const SDKFrameC &before, const RECT &window)
{
    // `window` may be the rectangle from before the step, because changing a sub-window leaves its
    // window in place.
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
    // The pointer is limited to this area, so an edge cannot be pulled out of the view or, for a
    // sub-window, out of its window.
    RECT c = sub ? window : Client();
    POINT q = {std::max<LONG>(c.left, std::min<LONG>(m_last.x, c.right)),
               std::max<LONG>(c.top, std::min<LONG>(m_last.y, c.bottom))};
    // Opposite edges stay at least kMinClient apart and can never cross. For a frame from 100 to
    // 200 the left edge stops at 192 and the right one at 108.
    LONG leftX = std::min<LONG>(q.x, f.right - kMinClient), rightX = std::max<LONG>(q.x, f.left + kMinClient);
    LONG topY = std::min<LONG>(q.y, f.bottom - kMinClient), bottomY = std::max<LONG>(q.y, f.top + kMinClient);
    RECT n = f;
    DWORD h = m_grab & kHandles;
    // A corner handle matches two of these four tests and moves two edges; a side handle matches
    // one. Edges not matched keep their place.
    if (h & (kTop | kTopLeft | kTopRight))
        n.top = topY;
    if (h & (kBottom | kBottomLeft | kBottomRight))
        n.bottom = bottomY;
    if (h & (kLeft | kTopLeft | kBottomLeft))
        n.left = leftX;
    if (h & (kRight | kTopRight | kBottomRight))
        n.right = rightX;
    // True when the left edge is the one being dragged, so that SetFramePixels can be told to hold
    // the right edge.
    bool holdRight = (h & (kLeft | kTopLeft | kBottomLeft)) != 0;
    if (!sub) {
        SetFramePixels(ClientToPage(n, true), m_grabbed, 0, holdRight);
        after_step(*this, m_grabbed, n, page);
        return;
    }
    OffsetRect(&n, -window.left, -window.top);
    SDKFrameC resized = ClientToPage(n, true); // cut where rounding passes the window's edge
    // The sub-window frame is relative, so its limit is the window's width, not its right edge: in
    // a window from 100 to 500, right may be at most 400.
    resized.right = std::min<LONG>(resized.right, win.right - win.left);
    resized.bottom = std::min<LONG>(resized.bottom, win.bottom - win.top);
    SetFramePixels(resized, m_grabbed, m_grabbedSub, holdRight);
    AfterSubStep(page, window);
}

// ---- repaints during a gesture ----

void SDKPrevImgC::InvalidateFrame(LONG w)
{
    SDKDriverBaseC *d = m_owner->Driver();
    RECT r = PageToClient(GetFramePixels(w, 0));
    RECT c = Client();
    LONG units = preview_named_long(d, "Units");
    long long mx = 0, my = 0;
    // Snapping can shift a frame further than the pointer moved. The extra margin is 1/8 or
    // 254/1000 of the resolution's length unit, scaled to the view: 800 pixels of view, resolution
    // 300/1 and image width 2400 give 12 for units 1 and 25 for units 2.
    if (preview_named_long(d, "SnapCoords") && (units == 1 || units == 2)) {
        SDKRationalC x = preview_rational(d->m_tagXResolution), y = preview_rational(d->m_tagYResolution);
        long long iw = d->m_tagImageWidth ? d->m_tagImageWidth->GetLong(0) : 0;
        long long il = d->m_tagImageLength ? d->m_tagImageLength->GetLong(0) : 0;
        // A missing or zero image size is replaced by 100, which keeps it from making the divisor
        // zero.
        iw = iw ? iw : 100;
        il = il ? il : 100;
        long long f = units == 1 ? 1 : 254, g = units == 1 ? 8 : 1000;
        mx = (long long)c.right * x.num * f / preview_nonzero((long long)x.den * g * iw);
        my = (long long)c.bottom * y.num * f / preview_nonzero((long long)y.den * g * il);
    }
    // During the first resize step m_previous is still -1, -1, so the distance is large and the
    // repainted area is merely bigger than necessary.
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
    // A negative count is raised to 0, since converted to size_t it would ask for an enormous
    // list.
    LONG n = std::max<LONG>(0, preview_count(d, ISIS_TAG_WINDOW_COUNT_FRONT));
    LONG m = std::max<LONG>(0, preview_count(d, ISIS_TAG_WINDOW_COUNT_BACK));
    // One extra slot lets the window number serve directly as index: two front windows use slots 1
    // and 2, and back window -2 uses m_snapBack[2]. Slot 0 stays unused.
    m_snapFront.assign(size_t(n) + 1, SDKFrameC());
    m_snapBack.assign(size_t(m) + 1, SDKFrameC());
    each_window(n, m, [&](LONG w) {
        // preview_pixel_frame takes no window number, so the window must be selected before each
        // read.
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
        // A changed selection counts as a move as well, because the frame read now may then belong
        // to another window than the snapshot.
        if (w != m_snapWindow || s != m_snapSub || preview_pixel_frame(d) != m_snapSingle)
            InvalidateFrame(m_current);
        return;
    }
    // Windows are collected first and repainted only after `save` has left its scope, because
    // InvalidateFrame reads frames itself.
    std::vector<LONG> moved;
    {
        SDKWindowSaveC save(d, true);
        // Only windows present both in the snapshot and now are compared, which keeps the indexes
        // within the lists. A list that was never filled gives -1 and no comparisons.
        LONG n = LONG(m_snapFront.size()) - 1, m = LONG(m_snapBack.size()) - 1;
        n = std::min(n, preview_count(d, ISIS_TAG_WINDOW_COUNT_FRONT));
        m = std::min(m, preview_count(d, ISIS_TAG_WINDOW_COUNT_BACK));
        each_window(n, m, [&](LONG w) {
            // The current window is the one being dragged, and after_step has already invalidated
            // it.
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
