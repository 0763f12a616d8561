// The preview container: its classes, creation, the dialog's sizing, the
// placing of its children and the change test that decides their redraw.
#include "preview.h"

#include "dialogs_private.h"

#include "choice.h"
#include "driver_base.h"
#include "error_text.h"
#include "isis_tags.h"
#include "msgbox.h"
#include "tag_base.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr LONG kHugSlack = 30; // pixels between the preview and the dialog's edge
constexpr LONG kMargin = 8;    // right and bottom margin of the preview

// A tag the driver lacks reads as 0, which lets the frame and state readers below skip their own
// tests.
LONG long_of(SDKTagBaseC *tag) { return tag ? tag->GetLong(0) : 0; }

bool same_rect(const RECT &a, const RECT &b) { return EqualRect(&a, &b) != FALSE; }

// SWP_NOMOVE and SWP_NOZORDER make the call ignore the zero position and the null window, so only
// the size changes.
void resize_window(HWND window, LONG width, LONG height)
{
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The work area's size; the screen's when it cannot be read.
void work_size(LONG &width, LONG &height)
{
    RECT work = {};
    if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
        width = work.right - work.left;
        height = work.bottom - work.top;
    } else {
        width = GetSystemMetrics(SM_CXSCREEN);
        height = GetSystemMetrics(SM_CYSCREEN);
    }
}

// Leaves out `remembered`, which says whether a state was ever stored and is tested on its own by
// HasChanged. A new field of State must be added here, or its changes will not cause a redraw.
bool same_state(const SDKPreviewC::State &a, const SDKPreviewC::State &b)
{
    return a.front == b.front && a.back == b.back && same_rect(a.dialog, b.dialog) && a.frontCount == b.frontCount &&
           a.backCount == b.backCount && a.window == b.window && a.sub == b.sub && a.units == b.units &&
           a.snap == b.snap && a.xn == b.xn && a.xd == b.xd && a.yn == b.yn && a.yd == b.yd &&
           a.widthMax == b.widthMax && a.lengthMax == b.lengthMax && a.paintValue == b.paintValue;
}

LRESULT create_preview(HWND window, WPARAM wParam, LPARAM lParam)
{
    SDKPreviewC *preview = new (std::nothrow) SDKPreviewC;
    if (!preview)
        return -1;
    return preview->Create(window, wParam, lParam);
}

} // namespace

// ---- helpers shared by the preview files ----

SDKFrameC preview_pixel_frame(SDKDriverBaseC *d)
{
    // Left and top are positions, right and bottom are position plus extent: XPosition 100 with
    // ImageWidth 50 gives 100 to 150. The tags answer for the window currently selected, so
    // callers select it first.
    SDKFrameC f;
    f.left = long_of(d->m_tagXPosition);
    f.top = long_of(d->m_tagYPosition);
    f.right = f.left + long_of(d->m_tagImageWidth);
    f.bottom = f.top + long_of(d->m_tagImageLength);
    return f;
}

LONG preview_count(SDKDriverBaseC *d, WORD number)
{
    // FindTagNE's null covers a driver without the tag; a null driver gives 0 too.
    SDKTagBaseC *tag = d ? d->FindTagNE(number) : nullptr;
    return tag ? tag->GetLong(0) : 0;
}

LONG preview_long_max(SDKTagBaseC *tag)
{
    if (!tag)
        return 0;
    SDKChoiceHolderC holder;
    tag->GetChoice(holder);
    // The maximum is read as the choice's last value.
    return holder.Ref().GetLong(SDK_CHOICE_LAST);
}

SDKRationalC preview_rational_max(SDKTagBaseC *tag)
{
    if (!tag)
        return SDKRationalC();
    SDKChoiceHolderC holder;
    tag->GetChoice(holder);
    return holder.Ref().GetRational(SDK_CHOICE_LAST);
}

LONG preview_count_max(SDKDriverBaseC *d, WORD number) { return d ? preview_long_max(d->FindTagNE(number)) : 0; }

LONG preview_named_long(SDKDriverBaseC *d, const char *name, LONG absent)
{
    SDKTagBaseC *tag = d ? d->FindTagByNameNE(name) : nullptr;
    return tag ? tag->GetLong(0) : absent;
}

SDKRationalC preview_rational(SDKTagBaseC *tag) { return tag ? tag->GetRational(0) : SDKRationalC(); }

void preview_set_long(SDKTagBaseC *tag, LONG value)
{
    if (tag)
        tag->SetLong(0, value);
}

// Size is settled before position. In a window 100 wide, a sub-window from 90 to 130 keeps its
// width of 40 and moves left to 60, ending at 100. With a window 5 wide and a least width of 10
// the result is 5, as the window's extent wins over the minimum.
SDKFrameC preview_fit_inside(const SDKFrameC &sub, const SDKFrameC &window, LONG leastW, LONG leastH)
{
    LONG ww = window.right - window.left, wh = window.bottom - window.top;
    LONG width = std::max(std::min(ww, leastW), std::min(ww, sub.right - sub.left));
    LONG height = std::max(std::min(wh, leastH), std::min(wh, sub.bottom - sub.top));
    SDKFrameC in;
    // The outer max holds the corner at 0 or above, so a negative position moves to the window's
    // edge with its size kept.
    in.left = std::max<LONG>(0, std::min(sub.left, ww - width));
    in.top = std::max<LONG>(0, std::min(sub.top, wh - height));
    in.right = in.left + width;
    in.bottom = in.top + height;
    return in;
}

SDKWindowSaveC::SDKWindowSaveC(SDKDriverBaseC *d, bool active)
{
    // An inactive save leaves both pointers null, and then Select and the destructor do nothing.
    if (!active || !d)
        return;
    if (SDKTagBaseC *w = d->m_tagWindow.load()) {
        w->SaveValue();
        m_window = w;
    }
    if (SDKTagBaseC *s = d->m_tagSubWindow.load()) {
        try {
            s->SaveValue();
            m_sub = s;
        } catch (...) {
            m_window->RestoreValue();
            throw;
        }
    }
}

// Each restore has its own try: a destructor must not let an exception out, and a failed SubWindow
// must not keep Window from being restored.
SDKWindowSaveC::~SDKWindowSaveC()
{
    try {
        if (m_sub)
            m_sub->RestoreValue();
    } catch (...) {
    }
    try {
        if (m_window)
            m_window->RestoreValue();
    } catch (...) {
    }
}

// Window is set before SubWindow, the reverse of the order in which they are restored.
void SDKWindowSaveC::Select(LONG window, LONG sub)
{
    if (m_window)
        m_window->SetLong(0, window);
    if (m_sub)
        m_sub->SetLong(0, sub);
}

namespace {
// A message box runs its own message loop, in which a window can be painted again and fail again.
// Without the flag each such failure would open another box on top.
thread_local bool g_errorBoxOpen = false; // one painting or hit-test box at a time on a thread
}

void preview_error_box(LONG status, const char *caption)
{
    if (g_errorBoxOpen)
        return;
    g_errorBoxOpen = true;
    char text[64];
    snprintf(text, sizeof text, "PixErr: Error %lx", static_cast<unsigned long>(status));
    SDKMessageBox(nullptr, text, caption, MB_OK);
    g_errorBoxOpen = false;
}

// ---- classes ----

void SDKPreviewC::RegisterClasses()
{
    struct Row {
        const char *name;
        WNDPROC proc;
        HBRUSH brush;
    };
    const Row rows[] = {
        {"SDKPreview", SDKPreviewWndProc, HBRUSH(GetStockObject(LTGRAY_BRUSH))},
        {"SDKRuler", SDKRulerWndProc, HBRUSH(GetStockObject(LTGRAY_BRUSH))},
        {"SDKPrevImg", SDKPrevImgWndProc, HBRUSH(COLOR_INACTIVEBORDER + 1)},
    };
    // CS_DBLCLKS makes the windows receive double-click messages. The third brush is a system
    // colour index plus 1, the form Windows expects in place of a brush handle.
    for (const Row &row : rows) {
        WNDCLASSA wc = {};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = row.proc;
        wc.hInstance = SDKModuleHandle();
        wc.hbrBackground = row.brush;
        wc.lpszClassName = row.name;
        dialog_register_class(wc);
    }
}

namespace {
// Also the order in which MissingClass looks, so it names the first of these that is absent.
const char *const kPreviewClasses[] = {"SDKRuler", "SDKPrevImg", "SDKPreview"}; // in the order of unregistration
}

void SDKPreviewC::UnregisterClasses()
{
    for (const char *name : kPreviewClasses)
        UnregisterClassA(name, SDKModuleHandle());
}

const char *SDKPreviewC::MissingClass()
{
    WNDCLASSA wc;
    for (const char *name : kPreviewClasses)
        if (!GetClassInfoA(SDKModuleHandle(), name, &wc))
            return name;
    return nullptr;
}

// The cast gives null for a window whose control is of another type, as it does for a window
// without a control.
SDKPreviewC *SDKPreviewOf(HWND preview) { return dynamic_cast<SDKPreviewC *>(SDKControlOf(preview)); }

// ---- the control ----

// "0" or "0,..." or "": no rulers; "x,1" with x '0' or '1': one window.
void SDKPreviewC::ParseText(char *text)
{
    const char *t = text ? text : "";
    // "1" gives rulers, "0,1" no rulers and a single window, "1,1" both. A text such as "2,1"
    // gives rulers but not the single window, since the first character must be 0 or 1 for that.
    m_rulers = !(t[0] == 0 || (t[0] == '0' && (t[1] == 0 || t[1] == ',')));
    m_single = (t[0] == '0' || t[0] == '1') && t[1] == ',' && t[2] == '1';
}

SDKPreviewC::~SDKPreviewC()
{
    // The destructor deletes the ruler and image objects, so their window procedures must not
    // delete them as well.
    delete m_top;
    delete m_left;
    delete m_image;
}

// Builds the preview in a fixed order: attach the control, lay out the rectangles, create the
// image and then the rulers inside them, refresh the driver's controls, and last put the key
// procedure in front.
LRESULT SDKPreviewC::Create(HWND window, WPARAM wParam, LPARAM lParam)
{
    if (control_start(window, this, wParam, lParam, [] {}) == -1)
        return -1;
    HWND dialog = GetParent(window);
    RECT p = {}, d = {};
    GetWindowRect(window, &p);
    GetWindowRect(dialog, &d);
    LONG caption = GetSystemMetrics(SM_CYCAPTION);
    // The preview hugs the dialog when it reaches from just below the caption to near the right
    // and bottom edges. Only then does a later Layout resize the dialog.
    m_hug = p.top <= d.top + caption + kHugSlack && p.right >= d.right - kHugSlack && p.bottom >= d.bottom - kHugSlack;
    m_dialogNow = m_dialogAtCreation = d;
    if (!m_driver || !(m_driver->m_dialogFlags & PIX_DRV_SET_DIALOG_AREAPREVIEW)) {
        // Without the preview flag a hugging preview's space is removed: the dialog's new width
        // ends where the preview began.
        if (m_hug)
            resize_window(dialog, p.left - d.left, d.bottom - d.top);
        m_hug = false;
        return 0;
    }
    // Must come before the child windows: with their handles still null, Place just stores the
    // rectangles that CreateWindowExA uses below.
    Layout(true);
    m_image = new (std::nothrow) SDKPrevImgC(this);
    if (!m_image)
        return -1;
    HMENU id = reinterpret_cast<HMENU>(INT_PTR(GetDlgCtrlID(window)));
    const RECT &ir = m_imageRect;
    // The image calls the application (its paint callback): a dialog ended
    // inside it may have taken this control with it.
    SDKDriverBaseC *const driver = m_driver;
    const HWND image = CreateWindowExA(0, "SDKPrevImg", "", WS_CHILD | WS_VISIBLE, ir.left, ir.top,
                                       ir.right - ir.left, ir.bottom - ir.top, window, id, SDKModuleHandle(), m_image);
    // Tested through the local driver and window before any member is touched. The new handle
    // waits in a local for the same reason.
    if (!dialog_go_on(driver, window))
        return -1;
    m_imageWindow = image;
    if (m_rulers) {
        struct Side {
            SDKRulerC *&object;
            HWND &window;
            const RECT &rect;
        };
        // The references let one loop fill the object and window members of both rulers, left
        // first.
        for (Side side : {Side{m_left, m_leftWindow, m_leftRect}, Side{m_top, m_topWindow, m_topRect}}) {
            side.object = new (std::nothrow) SDKRulerC(this);
            if (!side.object)
                return -1;
            const RECT &r = side.rect;
            side.window = CreateWindowExA(0, "SDKRuler", "", WS_CHILD | WS_VISIBLE | WS_BORDER, r.left, r.top,
                                          r.right - r.left, r.bottom - r.top, window, id, SDKModuleHandle(),
                                          side.object);
        }
    }
    // Refreshing the controls can end the dialog too, so the same test follows before m_oldProc is
    // written.
    driver->UpdateControls(1);
    if (!dialog_go_on(driver, window))
        return -1;
    // The former procedure is kept in m_oldProc. Installed last, the key procedure sees no message
    // sent during creation.
    m_oldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SDKPreviewKeyProc)));
    return 0;
}

// Works out the page extent with every tag put back afterwards, then (at
// creation, or while the preview hugs the dialog) sizes the dialog so that
// the image keeps the page's aspect within the work area.
void SDKPreviewC::Layout(bool creation)
{
    SDKDriverBaseC *d = m_driver;
    if (!d)
        return;
    bool saved = false;
    try {
        d->TagSaveValue(0);
        saved = true;
        // Window and SubWindow 0 and a zero position are set before the page is asked for, so that
        // a selected window's values do not stand in for those of the page.
        if (Multi()) {
            if (SDKTagBaseC *w = d->m_tagWindow.load())
                w->SetLong(0, 0);
            if (SDKTagBaseC *s = d->m_tagSubWindow.load())
                s->SetLong(0, 0);
        }
        for (SDKTagBaseC *t : {d->m_tagXPositionInch, d->m_tagYPositionInch})
            if (t)
                t->SetRational(0, SDKRationalC(0, 1));
        SDKRationalC width, length;
        d->DeliveredPage(width, length);
        m_xres = d->m_tagXResolution ? d->m_tagXResolution->GetRational(0) : SDKRationalC();
        m_yres = d->m_tagYResolution ? d->m_tagYResolution->GetRational(0) : SDKRationalC();
        // Resolution times length, rounded down, in 64 bits so that the products do not overflow:
        // 200/1 times 17/2 is 3400 / 2 = 1700 pixels. A zero denominator gives 0, which PageW and
        // PageH turn into 1 for the divisions below.
        auto whole = [](const SDKRationalC &a, const SDKRationalC &b) {
            long long den = (long long)a.den * b.den;
            return DWORD(den ? (long long)a.num * b.num / den : 0);
        };
        m_W = whole(m_xres, width);
        m_H = whole(m_yres, length);
        // Cleared before the restore, so that a restore that throws is not tried a second time in
        // the handler.
        saved = false;
        d->TagRestoreValue(0);
    } catch (LONG status) {
        if (saved) {
            try {
                d->TagRestoreValue(0);
            } catch (...) {
            }
        }
        SDKReportError(d, status);
    }
    HWND dialog = m_container ? GetParent(m_container) : nullptr;
    // The page extent is worked out on every call, but the dialog is sized only at creation or
    // while the preview hugs it.
    if (!(m_hug || creation) || !dialog)
        return;
    RECT p = {}, now = {};
    GetWindowRect(m_container, &p);
    GetWindowRect(dialog, &now);
    RECT dr = now;
    long long r = m_rulers ? m_thickness : 0;
    LONG workW = 0, workH = 0;
    work_size(workW, workH);
    long long createdH = m_dialogAtCreation.bottom - m_dialogAtCreation.top;
    // A dialog reaching below the work height is cut to it, but never below the height it had at
    // creation.
    if (dr.bottom > workH)
        dr.bottom = LONG(std::max<long long>(workH, dr.top + createdH));
    // Height decides first. With the preview's top at 60, the dialog's bottom at 700, rulers of 24
    // and a margin of 8, h is 608; a page of 1700 by 2200 then gives w = 608 * 1700 / 2200 = 469.
    long long h = std::max<long long>(0, dr.bottom - p.top - r - kMargin);
    long long w = h * PageW() / PageH();
    // If that width passes the work width, the width decides instead and the height follows from
    // the page's aspect. The dialog's bottom moves up with it, again no higher than its creation
    // height allows.
    if (p.left + w + r + kMargin > workW) {
        w = std::max<long long>(0, workW - p.left - r - kMargin);
        h = w * PageH() / PageW();
        dr.bottom = LONG(std::max<long long>(p.top + h + r + kMargin, dr.top + createdH));
    }
    dr.right = LONG(p.left + w + r + kMargin);
    m_dialogNow = dr;
    if (!same_rect(dr, now))
        resize_window(dialog, dr.right - dr.left, dr.bottom - dr.top);
    // Place takes the size with the rulers included and subtracts them again for the image.
    Place(LONG(w + r), LONG(h + r));
}

// Each rectangle is stored and its window resized only when it changed, which spares needless size
// messages on every refresh.
void SDKPreviewC::Place(LONG width, LONG height)
{
    RECT control = {0, 0, width, height};
    if (!same_rect(control, m_controlRect)) {
        m_controlRect = control;
        resize_window(m_container, width, height);
    }
    LONG r = m_rulers ? m_thickness : 0;
    // The max keeps the image rectangle from turning inside out when the area is smaller than the
    // rulers.
    RECT image = {r, r, std::max(r, width), std::max(r, height)};
    if (!same_rect(image, m_imageRect)) {
        m_imageRect = image;
        if (m_imageWindow)
            resize_window(m_imageWindow, image.right - image.left, image.bottom - image.top);
    }
    if (!m_rulers)
        return;
    // The rulers run along the image's edges, leaving the square of side r at the top left to
    // neither.
    RECT left = {0, image.top, r, image.bottom};
    RECT top = {image.left, 0, image.right, r};
    if (!same_rect(left, m_leftRect)) {
        m_leftRect = left;
        if (m_leftWindow)
            resize_window(m_leftWindow, left.right - left.left, left.bottom - left.top);
    }
    if (!same_rect(top, m_topRect)) {
        m_topRect = top;
        if (m_topWindow)
            resize_window(m_topWindow, top.right - top.left, top.bottom - top.top);
    }
}

void SDKPreviewC::Refresh()
{
    // Comes before the change test because the dialog's rectangle, which Layout may alter, is
    // among the compared values.
    Layout(false);
    if (HasChanged()) {
        if (m_top)
            m_top->Refresh();
        if (m_left)
            m_left->Refresh();
        if (m_image) {
            // Copied before the call, since dialog_go_on must be asked without reading a member of
            // a control that may be gone.
            SDKDriverBaseC *const d = m_driver;
            const HWND container = m_container;
            m_image->Refresh();
            if (!dialog_go_on(d, container))
                return; // its paint callback ended the dialog, which may have taken this control
        }
    }
    // Taken after the redraw, so values changed during it belong to the new base and do not count
    // as a change next time.
    Remember();
}

// The compared values, read with Window and SubWindow put back. The frame
// lists are as long as the counts read now, so a count that grows while the
// dialog is open never takes them past their end.
SDKPreviewC::State SDKPreviewC::Read()
{
    SDKDriverBaseC *d = m_driver;
    State s;
    s.remembered = true;
    if (Multi()) {
        // The block ends the save, so Window and SubWindow are back before the resolutions and
        // maxima are read. The current selection is noted before the loops change it.
        SDKWindowSaveC save(d, true);
        s.window = long_of(d->m_tagWindow.load());
        s.sub = long_of(d->m_tagSubWindow.load());
        s.frontCount = std::max<LONG>(0, preview_count(d, ISIS_TAG_WINDOW_COUNT_FRONT));
        s.backCount = std::max<LONG>(0, preview_count(d, ISIS_TAG_WINDOW_COUNT_BACK));
        // One entry more than the count, because windows are numbered from 1. A negative count was
        // raised to 0 above, so the size is at least 1.
        s.front.resize(size_t(s.frontCount) + 1);
        s.back.resize(size_t(s.backCount) + 1);
        for (LONG i = 1; i <= s.frontCount; ++i) {
            save.Select(i, 0);
            s.front[size_t(i)] = preview_pixel_frame(d);
        }
        for (LONG i = 1; i <= s.backCount; ++i) {
            // Back windows are selected by negative numbers: the second one is Window -2, stored
            // at index 2.
            save.Select(-i, 0);
            s.back[size_t(i)] = preview_pixel_frame(d);
        }
    } else {
        // A single-window preview keeps its one frame at index 0 and leaves both counts at 0.
        s.front.assign(1, preview_pixel_frame(d));
    }
    SDKRationalC x = d->m_tagXResolution ? d->m_tagXResolution->GetRational(0) : SDKRationalC();
    SDKRationalC y = d->m_tagYResolution ? d->m_tagYResolution->GetRational(0) : SDKRationalC();
    s.xn = x.num;
    s.xd = x.den;
    s.yn = y.num;
    s.yd = y.den;
    s.widthMax = preview_long_max(d->m_tagImageWidth);
    s.lengthMax = preview_long_max(d->m_tagImageLength);
    if (HWND dialog = m_container ? GetParent(m_container) : nullptr)
        GetWindowRect(dialog, &s.dialog);
    s.paintValue = d->m_paintValue;
    s.units = preview_named_long(d, "Units");
    s.snap = preview_named_long(d, "SnapCoords");
    return s;
}

bool SDKPreviewC::HasChanged()
{
    if (!m_driver)
        return false;
    // The driver's flag forces one redraw and is used up here, so a second call without a new
    // change falls through to the comparison.
    if (m_driver->m_previewChanged) {
        m_driver->m_previewChanged = false;
        return true;
    }
    // Before the first Remember there is nothing to compare with, so the answer is true and Read
    // is not called.
    return !m_remembered.remembered || !same_state(Read(), m_remembered);
}

void SDKPreviewC::Remember()
{
    if (m_driver)
        m_remembered = Read();
}

LRESULT CALLBACK SDKPreviewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        // Creation runs inside control_dispatch, as for the other controls; just this message and
        // WM_DESTROY take the controls' common path, the rest go to the system's default.
        return control_dispatch(window, message, wParam, lParam, [&](LRESULT &result) {
            result = create_preview(window, wParam, lParam);
            return true;
        });
    case WM_DESTROY:
        return SDKControlWndProc(window, message, wParam, lParam);
    case WM_SETFONT:
        return 1;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
