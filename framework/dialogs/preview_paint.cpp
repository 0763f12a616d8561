// The preview image: its creation, the paint callback protocol with the
// application, the conversion between the inch tags and window pixels, and
// the painting of a frame per scan window over the application's picture.
#include "preview.h"

#include "dialogs_private.h"

#include "dialog_records.h"
#include "driver_base.h"
#include "error_text.h"
#include "isis_tags.h"
#include "localize.h"
#include "tag_base.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr COLORREF kFrameColour = 0xC0C0C0;
constexpr COLORREF kHandleColour = 0x404040;
// A COLORREF is laid out as 0x00BBGGRR, so this is a light blue (blue 255, green 128, red 0) and
// the label colour below is pure blue, not red.
constexpr COLORREF kSubFrameColour = 0xFF8000;
constexpr COLORREF kSubLabelColour = 0xFF0000;
constexpr int kFaceSize = 32; // 31 characters and the end
constexpr LONG kSameCornerShift = 4; // average character widths between labels at one corner

// A negative LOGFONT height is a character height in pixels, and only that is converted: -11 at 96
// pixels per inch gives 11 * 72 / 96 = 8.25, rounded to 8. Zero and positive heights come back
// unchanged.
LONG height_to_points(LONG height)
{
    if (height >= 0)
        return height;
    HDC screen = GetDC(nullptr);
    LONG points = MulDiv(-height, 72, GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    return points;
}

// The way back from height_to_points: 8 points at 96 pixels per inch are 10.67 pixels, rounded to
// 11 and returned as -11, the sign that makes GDI match the character height. Zero stays zero,
// which lets GDI choose its default height.
LONG points_to_height(LONG points)
{
    if (points <= 0)
        return points;
    HDC screen = GetDC(nullptr);
    LONG height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    return height;
}

// "Face/points": a font; a text without "/" gives none.
HFONT font_from_text(const std::string &fontText)
{
    size_t slash = fontText.find('/');
    if (slash == std::string::npos)
        return nullptr;
    // The record starts all zero, so a face cut to 31 characters still has its terminating zero
    // after the memcpy below. The caller owns the font that is returned.
    LOGFONTA lf = {};
    lf.lfHeight = points_to_height(SDKParseDecimal(fontText.c_str() + slash + 1));
    lf.lfCharSet = DEFAULT_CHARSET;
    std::string face = fontText.substr(0, std::min<size_t>(slash, kFaceSize - 1));
    memcpy(lf.lfFaceName, face.c_str(), face.size());
    return CreateFontIndirectA(&lf);
}

// A frame's outline with `pen`, nothing filled.
void outline(HDC dc, HPEN pen, const RECT &c)
{
    // The old pen and brush must be back in the dc on return, because PaintSubFrame deletes its
    // pen right after this call and GDI does not delete a pen that is still selected.
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    int mode = SetROP2(dc, R2_COPYPEN);
    Rectangle(dc, c.left, c.top, c.right, c.bottom);
    SetROP2(dc, mode);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}

} // namespace

// The order is fixed: the corners top left, top right, bottom left, bottom right, then the middles
// of the top, bottom, left and right edges. Each box is 6 by 6 pixels, and across an edge it lies
// 2 pixels outside and 4 inside. For r = {10, 20, 110, 80} the first box is {8, 18, 14, 24} and
// the top middle one {57, 18, 63, 24}.
void preview_handle_boxes(const RECT &r, RECT (&boxes)[8])
{
    LONG c = r.left + (r.right - r.left) / 2, m = r.top + (r.bottom - r.top) / 2;
    LONG l = r.left, t = r.top, rr = r.right, b = r.bottom;
    const RECT all[8] = {{l - 2, t - 2, l + 4, t + 4}, {rr - 4, t - 2, rr + 2, t + 4}, {l - 2, b - 4, l + 4, b + 2},
                         {rr - 4, b - 4, rr + 2, b + 2}, {c - 3, t - 2, c + 3, t + 4}, {c - 3, b - 4, c + 3, b + 2},
                         {l - 2, m - 3, l + 4, m + 3}, {rr - 4, m - 3, rr + 2, m + 3}};
    std::copy(all, all + 8, boxes);
}

// ---- conversions ----

RECT SDKPrevImgC::Client()
{
    // Without a window the rectangle stays all zero, so whoever divides by its size must guard
    // against zero, as ClientToPage does.
    RECT c = {};
    if (m_window)
        GetClientRect(m_window, &c);
    return c;
}

// Turns the inch tags of window w, sub-window s into page pixels. The selection has to come before
// the tags are read, since they hold the values of whichever window is selected. Without Multi
// both numbers are ignored.
SDKFrameC SDKPrevImgC::GetFramePixels(LONG w, LONG s)
{
    SDKDriverBaseC *d = m_owner->Driver();
    SDKWindowSaveC save(d, m_owner->Multi());
    if (m_owner->Multi())
        save.Select(w, s);
    SDKRationalC x = preview_rational(d->m_tagXResolution), y = preview_rational(d->m_tagYResolution);
    SDKRationalC xp = preview_rational(d->m_tagXPositionInch), yp = preview_rational(d->m_tagYPositionInch);
    SDKRationalC wi = preview_rational(d->m_tagImageWidthInch), li = preview_rational(d->m_tagImageLengthInch);
    SDKFrameC f;
    // Positions are cut down to a whole pixel while the extents below are rounded to the nearest.
    // At 300 pixels per inch a position of 1/7 inch (42.86) gives 42, but a width of 1/7 inch
    // gives 43, so right becomes 85. WriteArea cuts in the same way when it reads a position back.
    // The products are 64 bits wide because two LONG factors can overflow 32.
    f.left = LONG((long long)xp.num * x.num / preview_nonzero((long long)x.den * xp.den));
    f.top = LONG((long long)yp.num * y.num / preview_nonzero((long long)y.den * yp.den));
    long long q = preview_nonzero((long long)x.den * wi.den);
    f.right = LONG(f.left + ((long long)wi.num * x.num + q / 2) / q);
    q = preview_nonzero((long long)y.den * li.den);
    f.bottom = LONG(f.top + ((long long)li.num * y.num + q / 2) / q);
    return f;
}

// Scales each edge on its own, rounded to the nearest client pixel: on a page 2550 wide shown in
// 425 pixels, 1000 becomes (425000 + 1275) / 2550 = 167. The division is direct, so PageW and
// PageH must not be zero.
RECT SDKPrevImgC::PageToClient(const SDKFrameC &f)
{
    RECT c = Client();
    long long w = m_owner->PageW(), h = m_owner->PageH();
    auto x = [&](LONG v) { return LONG(((long long)v * c.right + w / 2) / w); };
    auto y = [&](LONG v) { return LONG(((long long)v * c.bottom + h / 2) / h); };
    return RECT{x(f.left), y(f.top), x(f.right), y(f.bottom)};
}

// With `size` the extent comes from the rectangle and is limited to the page. Without it the
// extent of m_lastFrame is kept exactly, so that only the position passes through the client's
// coarser pixels and the area does not change size by rounding.
SDKFrameC SDKPrevImgC::ClientToPage(const RECT &r, bool size)
{
    RECT c = Client();
    long long cw = preview_nonzero(c.right), ch = preview_nonzero(c.bottom);
    long long W = m_owner->PageW(), H = m_owner->PageH();
    long long width = m_lastFrame.right - m_lastFrame.left, height = m_lastFrame.bottom - m_lastFrame.top;
    if (size) {
        width = std::min(W, ((long long)(r.right - r.left) * W + cw / 2) / cw);
        height = std::min(H, ((long long)(r.bottom - r.top) * H + ch / 2) / ch);
    }
    long long left = std::max(0LL, ((long long)r.left * W + cw / 2) / cw);
    long long top = std::max(0LL, ((long long)r.top * H + ch / 2) / ch);
    // An area past the far edge is moved back, not cut: on a page 2550 wide, left 2400 with width
    // 300 becomes 2250 to 2550. If the kept width is larger than the page, left stops at 0 and
    // right still lies beyond the page.
    if (left + width > W)
        left = std::max(0LL, W - width);
    if (top + height > H)
        top = std::max(0LL, H - height);
    SDKFrameC f;
    f.left = LONG(left);
    f.top = LONG(top);
    f.right = LONG(left + width);
    f.bottom = LONG(top + height);
    return f;
}

// ---- the paint callback ----

// A call-out of the dialog: the application may end the driver inside it,
// which may take the preview with its dialog, so nothing of the object is
// read after the call until the dialog has decided. False: the preview
// stops (it may be gone); `answer` is written only while it goes on.
bool SDKPrevImgC::CallBack(LONG code, LONG parameter, LRESULT *answer)
{
    SDKDriverBaseC *d = m_owner->Driver();
    auto callback = reinterpret_cast<PIXPAINTCALLBACK>(d->m_paintCallback);
    const LONG value = d->m_paintValue;
    // With no callback set, the answer is 0 and the function returns true, so a caller need not
    // test for a callback first.
    LRESULT result = 0;
    if (callback && !dialog_call_out(d, m_window, [&] { result = callback(code, parameter, value); }))
        return false;
    if (answer)
        *answer = result;
    return true;
}

// The application's picture resolution defaults to the preview's own, so
// that a callback that writes nothing gets a zoom of the client width.
bool SDKPrevImgC::SendScale()
{
    SDKDriverBaseC *d = m_owner->Driver();
    if (!d->m_paintCallback)
        return true;
    const SDKRationalC &x = m_owner->m_xres;
    LONG xres[2] = {x.num, x.den};
    LONG yres[2] = {m_owner->m_yres.num, m_owner->m_yres.den};
    LONG width = LONG(m_owner->m_W), length = LONG(m_owner->m_H);
    // The first call that returns false ends the chain, because the object may be gone by then.
    // This also covers `x`, a reference into the owner, which is read again only after all four
    // calls have succeeded.
    if (!CallBack(SDK_PAINT_ASK_XRES, LONG(reinterpret_cast<INT_PTR>(xres))) ||
        !CallBack(SDK_PAINT_ASK_YRES, LONG(reinterpret_cast<INT_PTR>(yres))) ||
        !CallBack(SDK_PAINT_ASK_WIDTH, LONG(reinterpret_cast<INT_PTR>(&width))) ||
        !CallBack(SDK_PAINT_ASK_LENGTH, LONG(reinterpret_cast<INT_PTR>(&length))))
        return false;
    long long cw = Client().right;
    // The zoom is the client width times the preview's resolution over the application's. With a
    // client of 425 pixels, a preview at 300/1 and an answer of 150/1, D is 150 and the zoom
    // (127500 + 75) / 150 = 850. An untouched 300/1 gives 425 again.
    long long D = preview_nonzero((long long)x.den * xres[0]);
    LONG zoom = LONG((cw * x.num * xres[1] + D / 2) / D);
    DWORD W = m_owner->PageW();
    // The page width goes in the high word and the zoom in the low word, each cut to 16 bits: 2550
    // and 425 make 0x09F601A9.
    return CallBack(SDK_PAINT_TELL_ZOOM, LONG(((W & 0xFFFF) << 16) | (DWORD(zoom) & 0xFFFF))) &&
           CallBack(SDK_PAINT_TELL_4098, 4) && CallBack(SDK_PAINT_TELL_4099, 1);
}

// ---- life ----

bool SDKPrevImgC::Create(HWND window)
{
    // Must be set before anything else here, since CallBack and Client both work on m_window.
    m_window = window;
    SDKDriverBaseC *d = m_owner->Driver();
    HFONT own = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
    std::string fontText = "MS Sans Serif/8";
    if (own) {
        LOGFONTA lf = {};
        GetObjectA(own, sizeof lf, &lf);
        // Large enough for a face of 31 characters, the slash, a signed 32-bit number of up to 11
        // characters and the end, 44 bytes in all.
        char text[LF_FACESIZE + 16];
        snprintf(text, sizeof text, "%s/%ld", lf.lfFaceName, long(height_to_points(lf.lfHeight)));
        fontText = text;
    }
    std::string localised = SDKLocalize(fontText.c_str());
    // A font is made only if localising changed the text or the window has no font of its own.
    // Otherwise m_font stays null, and PaintFrame and PaintSubFrame then draw no labels.
    m_font = (localised != fontText || !own) ? font_from_text(localised) : nullptr;
    m_framePen = CreatePen(PS_SOLID, 3, kFrameColour);
    if (d->m_paintCallback) {
        LRESULT created = 0;
        if (!CallBack(SDK_PAINT_CREATED, 0, &created))
            return false;
        // A negative answer turns the callback off for good: SendScale then has nothing to send
        // and Paint fills the background itself. Zero or more keeps it.
        if (created < 0)
            d->m_paintCallback = nullptr;
    }
    if (!SendScale())
        return false;
    if (SDKTagBaseC *w = d->m_tagWindow.load())
        m_current = w->GetLong(0);
    if (SDKTagBaseC *s = d->m_tagSubWindow.load())
        m_currentSub = s->GetLong(0);
    SetDragState(DragIdle);
    return true;
}

// Once the dialog only ends the application is not called: its end has
// answered, or is running.
SDKPrevImgC::~SDKPrevImgC()
{
    if (m_font)
        DeleteObject(m_font);
    if (m_framePen)
        DeleteObject(m_framePen);
    SDKDriverBaseC *d = m_owner->Driver();
    if (d && dialog_go_on(d, m_window) && d->m_paintCallback)
        CallBack(SDK_PAINT_DESTROYED, 0);
    // Messages that still reach the window after this find no image through image_of and go to the
    // default handling instead of a deleted object.
    if (m_window)
        SetWindowLongPtrA(m_window, GWLP_USERDATA, 0);
}

void SDKPrevImgC::Refresh()
{
    // A gesture in progress keeps its window numbers, so a refresh during one is dropped, not
    // postponed. Code that ends a gesture has to return to DragIdle before it updates the
    // controls.
    if (m_state != DragIdle)
        return;
    try {
        SDKDriverBaseC *d = m_owner->Driver();
        if (m_owner->Multi()) {
            if (SDKTagBaseC *w = d->m_tagWindow.load())
                m_current = w->GetLong(0);
            if (SDKTagBaseC *s = d->m_tagSubWindow.load())
                m_currentSub = s->GetLong(0);
        }
        if (!SendScale())
            return; // the dialog only ends
        // No erase is asked for, because Paint fills the whole client area or leaves it to the
        // callback.
        InvalidateRect(m_window, nullptr, FALSE);
    } catch (LONG status) {
        SDKReportError(m_owner->Driver(), status);
    }
}

// ---- painting ----

void SDKPrevImgC::Paint()
{
    // Kept in a local because after a failed CallBack the object may be gone, while EndPaint must
    // still be called for this window.
    const HWND window = m_window;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client = Client();
    if (m_owner->Driver()->m_paintCallback) {
        // The record lives on the stack, so it is valid for the application only during the call.
        // Its clip is the box that bounds the part of the client area to be repainted.
        SDKPaintRecord record = {sizeof(SDKPaintRecord), dc, client, {}};
        GetClipBox(dc, &record.clip);
        LRESULT painted = 0;
        if (!CallBack(SDK_PAINT_PAINT, LONG(reinterpret_cast<INT_PTR>(&record)), &painted)) {
            EndPaint(window, &ps); // the dialog only ends
            return;
        }
        // Zero means that the application has painted. Any other answer gets a plain grey ground
        // under the frames.
        if (painted != 0)
            FillRect(dc, &client, HBRUSH(GetStockObject(GRAY_BRUSH)));
    } else {
        HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_APPWORKSPACE));
        FillRect(dc, &client, brush);
        DeleteObject(brush);
    }
    PaintWindows(dc);
    EndPaint(m_window, &ps);
    // A released new-window drag is completed only after its last band is drawn and the dc given
    // back. CreateNewWindow sets DragIdle and invalidates the window, so the paint that follows
    // shows the new frame and does not create another.
    if (m_state == DragNewWindow && m_released)
        CreateNewWindow();
}

// The current window is painted last, which puts it on top and leaves its frame in m_lastFrame,
// where ClientToPage takes the size from. With 3 front and 2 back windows and window 2 current,
// the order is 1, 3, -1, -2, 2.
void SDKPrevImgC::PaintWindows(HDC dc)
{
    // A status thrown while drawing is caught here, so that Paint still reaches its EndPaint.
    try {
        SDKDriverBaseC *d = m_owner->Driver();
        SDKWindowSaveC save(d, m_owner->Multi());
        if (m_owner->Multi()) {
            LONG n = preview_count(d, ISIS_TAG_WINDOW_COUNT_FRONT), m = preview_count(d, ISIS_TAG_WINDOW_COUNT_BACK);
            for (LONG w = 1; w <= n; ++w)
                if (w != m_current)
                    PaintFrame(dc, w);
            for (LONG w = -1; w >= -m; --w)
                if (w != m_current)
                    PaintFrame(dc, w);
        }
        PaintFrame(dc, m_current);
        // The band comes after all the frames, so its ruler marks follow those set by the current
        // window's handles.
        if (m_state == DragNewWindow)
            FinishNewWindow(dc);
    } catch (LONG status) {
        preview_error_box(status, "paintWindows");
    }
}

void SDKPrevImgC::PaintFrame(HDC dc, LONG w)
{
    SDKFrameC f = GetFramePixels(w, 0);
    m_lastFrame = f;
    // While window 0 is current, window 1 gets no frame of its own, and window -1 gets one only if
    // its area differs from that of window 0.
    if (m_current == 0 && (w == 1 || (w == -1 && f == GetFramePixels(0, 0))))
        return;
    RECT c = PageToClient(f);
    outline(dc, m_framePen, c);
    if (w == m_current) {
        // The ruler marks belong to the window only while no sub-window is current. Otherwise
        // PaintSubFrame sets them for the current sub-window.
        PaintHandles(dc, c, m_currentSub == 0);
        // The end of a move or resize waits for this paint, when m_lastFrame has been filled with
        // the current window's frame.
        if ((m_state == DragMove || m_state == DragResize) && m_released)
            EndGesture();
    }
    if (m_font && m_owner->Multi())
        PaintLabel(dc, w, c);
    if (w == m_current && m_owner->Multi())
        PaintSubWindows(dc, c);
}

void SDKPrevImgC::PaintHandles(HDC dc, const RECT &r, bool marks)
{
    RECT boxes[8];
    preview_handle_boxes(r, boxes);
    HPEN pen = CreatePen(PS_SOLID, 0, kHandleColour);
    HBRUSH brush = CreateSolidBrush(kHandleColour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    int mode = SetROP2(dc, R2_COPYPEN);
    for (const RECT &b : boxes)
        Rectangle(dc, b.left, b.top, b.right, b.bottom);
    SetROP2(dc, mode);
    // The old objects go back into the dc first, since a selected brush or pen cannot be deleted.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
    if (marks)
        MarkRulers(&r);
}

void SDKPrevImgC::MarkRulers(const RECT *r)
{
    if (!m_owner->m_rulers)
        return;
    for (SDKRulerC *ruler : {m_owner->m_top, m_owner->m_left})
        if (ruler)
            ruler->SetMarks(r);
}

// The Window tag's value text names a window; without one "F n" / "B n"
// count from 0.
void SDKPrevImgC::PaintLabel(HDC dc, LONG w, const RECT &c)
{
    HGDIOBJ oldFont = SelectObject(dc, m_font);
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    LONG x = c.left + tm.tmAveCharWidth / 2 + 2;
    LONG y = c.top + tm.tmExternalLeading;
    SDKFrameC f = m_lastFrame;
    if (w < 0) {
        // Labels of back windows sit one text line lower so that they do not cover a front label
        // at the same corner. Window -1 moves down only if it shares its top left corner with
        // window 1, the further back windows in every case.
        bool lower = w != -1;
        if (w == -1) {
            SDKFrameC front = GetFramePixels(1, 0);
            lower = front.left == f.left && front.top == f.top;
        }
        if (lower)
            y += tm.tmHeight + tm.tmExternalLeading;
    }
    // Each window of the same side that is numbered before this one and has the same top left
    // corner pushes the label right. For window 3 with 1 and 2 at its corner that is 8 average
    // character widths, or 40 pixels at a width of 5. Window 0 is never pushed.
    for (LONG o = w > 0 ? 1 : -1; w != 0 && o != w; o += w > 0 ? 1 : -1) {
        SDKFrameC other = GetFramePixels(o, 0);
        if (other.left == f.left && other.top == f.top)
            x += kSameCornerShift * tm.tmAveCharWidth;
    }
    bool formatted = false;
    std::string text = WindowLabel(w, &formatted);
    SIZE size = {};
    GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
    LONG wide = size.cx + 2 * tm.tmAveCharWidth;
    // A name taken from the tag can only widen m_labelWidth. A formatted label sets it, even to a
    // smaller value, but only for the current window during a move.
    if (!formatted && wide > m_labelWidth)
        m_labelWidth = wide;
    if (formatted && w == m_current && m_state == DragMove)
        m_labelWidth = wide;
    int mode = SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, x, y, text.c_str(), int(text.size()));
    SetBkMode(dc, mode);
    SelectObject(dc, oldFont);
}

std::string SDKPrevImgC::WindowLabel(LONG w, bool *formatted)
{
    SDKDriverBaseC *d = m_owner->Driver();
    std::string text;
    {
        SDKWindowSaveC save(d, true);
        save.Select(w, 0);
        if (SDKTagBaseC *tag = d->m_tagWindow.load())
            text = tag->GetValueText(0, 0);
    }
    if (formatted)
        *formatted = text.empty();
    if (text.empty()) {
        char label[32];
        // Window 1 becomes "F 0", window 3 "F 2" and window -3 "B 2".
        snprintf(label, sizeof label, w >= 0 ? "F %ld" : "B %ld", long(w >= 0 ? w - 1 : -w - 1));
        text = label;
    }
    return text;
}

// ---- sub-windows ----

// The window itself counts: its sub-windows are 1 to the count less one.
LONG SDKPrevImgC::SubWindowCount()
{
    SDKDriverBaseC *d = m_owner->Driver();
    SDKTagBaseC *count = d->FindTagByNameNE("SubWindowCount");
    if (!count || !m_owner->Multi())
        return 0;
    SDKWindowSaveC save(d, true);
    // The count is read with the current window selected, since it differs from window to window.
    // A result of 0 or 1 makes PaintSubWindows draw nothing, and 3 makes it draw sub-windows 1 and
    // 2.
    save.Select(m_current, 0);
    return count->GetLong(0);
}

// A sub-window's position is relative to its window, so it is scaled first and then shifted by the
// window's corner in the client. With 2550 page pixels shown in 425, a left of 600 becomes 100,
// and in a window at 50 it ends at 150.
RECT SDKPrevImgC::SubClient(LONG s, const RECT &window)
{
    RECT r = PageToClient(GetFramePixels(m_current, s));
    OffsetRect(&r, window.left, window.top);
    return r;
}

void SDKPrevImgC::PaintSubWindows(HDC dc, const RECT &window)
{
    // Caught separately from PaintWindows, so that a failing sub-window does not end the painting
    // that follows, such as the band of a new window.
    try {
        LONG count = SubWindowCount();
        for (LONG s = 1; s < count; ++s)
            PaintSubFrame(dc, s, window);
    } catch (LONG status) {
        preview_error_box(status, "paintSubWindows");
    }
}

void SDKPrevImgC::PaintSubFrame(HDC dc, LONG s, const RECT &window)
{
    SDKDriverBaseC *d = m_owner->Driver();
    RECT c = SubClient(s, window);
    HPEN pen = CreatePen(PS_SOLID, 3, kSubFrameColour);
    outline(dc, pen, c);
    DeleteObject(pen);
    if (s == m_currentSub)
        PaintHandles(dc, c, true);
    if (!m_font)
        return;
    std::string sub;
    {
        SDKWindowSaveC save(d, true);
        save.Select(m_current, s);
        if (SDKTagBaseC *tag = d->m_tagSubWindow.load())
            sub = tag->GetValueText(0, 0);
    }
    if (sub.empty())
        sub = std::to_string(s);
    // The window's label comes first, for example "F 0, 2" for sub-window 2 of window 1 when
    // neither tag supplies a text.
    std::string text = WindowLabel(m_current, nullptr) + ", " + sub;
    HGDIOBJ oldFont = SelectObject(dc, m_font);
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    SIZE size = {};
    GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
    m_subLabelWidth = std::max<LONG>(m_subLabelWidth, size.cx + 2 * tm.tmAveCharWidth);
    int bk = SetBkMode(dc, TRANSPARENT);
    COLORREF colour = SetTextColor(dc, kSubLabelColour);
    TextOutA(dc, c.left + tm.tmAveCharWidth / 2 + 2, c.top + tm.tmExternalLeading, text.c_str(), int(text.size()));
    SetTextColor(dc, colour);
    SetBkMode(dc, bk);
    SelectObject(dc, oldFont);
}

// ---- the window procedure ----

namespace {

SDKPrevImgC *image_of(HWND window) { return reinterpret_cast<SDKPrevImgC *>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

// The words are taken as signed, because a captured mouse can be left of or above the client area:
// 0xFFFE has to arrive as -2, not 65534.
POINT point_of(LPARAM lParam) { return POINT{SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))}; }

} // namespace

// Each message holds the owner's driver and reaches it through the dialog's
// step; after a call-out that ended the dialog nothing of the object is read.
LRESULT CALLBACK SDKPrevImgWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // At WM_CREATE the pointer is not yet stored in the window, so it comes from the creation
    // parameters. Messages sent before that find a null image and get the default handling.
    SDKPrevImgC *image = message == WM_CREATE
                             ? static_cast<SDKPrevImgC *>(reinterpret_cast<const CREATESTRUCTA *>(lParam)->lpCreateParams)
                             : image_of(window);
    SDKDriverBaseC *const d = image ? image->m_owner->Driver() : nullptr;
    const SDKDriverHoldC held(d);
    // Once the dialog only ends, no message reaches the image. The default handling still
    // validates the window on WM_PAINT, so the message is not repeated endlessly.
    if (d && !dialog_go_on(d, window))
        return DefWindowProcA(window, message, wParam, lParam);
    LONG failed = 0;
    try {
        switch (message) {
        case WM_CREATE:
            SetWindowLongPtrA(window, GWLP_USERDATA, LONG_PTR(image));
            if (image)
                image->Create(window);
            // Zero lets the window's creation go on, whatever Create returned.
            return 0;
        case WM_PAINT:
            if (!image)
                break;
            image->Paint();
            return 0;
        case WM_KILLFOCUS:
            if (image)
                for (SDKRulerC *ruler : {image->m_owner->m_top, image->m_owner->m_left})
                    if (ruler)
                        ruler->Track(0, 0);
            break;
        case WM_LBUTTONDOWN:
            if (image)
                image->OnButtonDown(point_of(lParam), wParam);
            return 0;
        case WM_MOUSEMOVE:
            if (image)
                image->OnMouseMove(point_of(lParam), wParam);
            return 0;
        case WM_LBUTTONUP:
            if (image)
                image->OnButtonUp(point_of(lParam));
            return 0;
        default:
            break;
        }
    } catch (LONG status) {
        // The status is only noted here and reported below, after asking whether the dialog still
        // goes on. A status of 0 counts as no failure and falls through to the default handling.
        failed = status;
    } catch (...) {
        // No C++ exception may leave a window procedure, as the system's own code called it.
        failed = PIX_ERR_SOFTWARE;
    }
    if (failed) {
        if (!d || dialog_go_on(d, window))
            SDKReportError(d, failed);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
