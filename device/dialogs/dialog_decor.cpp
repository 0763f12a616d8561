// Trackbars over the SDKHScroll controls of the settings dialogs: each
// SDKHScroll (a container with a scroll bar whose position is the index of
// the tag's value) is moved out of sight and a trackbar takes its place,
// whose positions are the tag's values themselves. Trackbar, container and
// scroll bar find each other through window properties; the scroll bar,
// the container and the dialog are subclassed to keep tag and trackbar in
// step. Dialog thread; no status leaves a window procedure.
#include "dialog_decor.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "choice.h"
#include "driver_base.h"
#include "error_text.h"
#include "icon_painters.h"
#include "sdk_control.h"
#include "tag_base.h"
#include "tag_host.h"

namespace {

constexpr const char *kOriginalProc = "SliderOriginalProc";
constexpr const char *kSliderWindow = "SliderWindows";
constexpr const char *kSliderOwner = "SliderPixel";
constexpr DWORD kTrackbarStyle = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP;
constexpr int kOutOfSight = -1000;
constexpr int kHiddenSize = 10;

// Each stops its procedure from re-entering itself through what it sends
// (on the thread of its windows).
thread_local BYTE g_inContainer = 0;
thread_local BYTE g_inDialog = 0;

LRESULT CALLBACK SliderScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SliderContainerProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SliderDialogProc(HWND, UINT, WPARAM, LPARAM);

void subclass(HWND window, WNDPROC procedure)
{
    LONG_PTR old = SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
    SetPropA(window, kOriginalProc, reinterpret_cast<HANDLE>(old));
}

LRESULT call_original(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto original = reinterpret_cast<WNDPROC>(GetPropA(window, kOriginalProc));
    return original ? CallWindowProcA(original, window, message, wParam, lParam)
                    : DefWindowProcA(window, message, wParam, lParam);
}

HWND trackbar_of(HWND container) { return static_cast<HWND>(GetPropA(container, kSliderWindow)); }

SDKTagBaseC *tag_of(HWND container)
{
    SDKControlC *control = SDKControlOf(container);
    return control ? control->m_tag : nullptr;
}

// The choice's maximum and minimum (its step is not used), from the full
// choice also while the tag is disabled.
void tag_range(SDKTagBaseC *tag, LONG *maximum, LONG *minimum)
{
    SDKBulkLoadingScopeC all(tag->GetDriver());
    SDKChoiceHolderC holder = tag->Choice();
    *maximum = holder.Ref().GetLong(0xFFFE);
    *minimum = holder.Ref().GetLong(0xFFFF);
}

// A tick step after a comma of the container's text; 0 for the automatic one.
LONG tick_step(HWND container)
{
    char text[256] = {0};
    GetWindowTextA(container, text, sizeof text);
    const char *comma = strchr(text, ',');
    LONG step = comma ? LONG(strtol(comma + 1, nullptr, 10)) : 0;
    return step > 0 ? step : 0;
}

void sync_trackbar(HWND container)
{
    HWND child = GetWindow(container, GW_CHILD);
    SDKTagBaseC *tag = tag_of(container);
    if (!child || !tag)
        return;
    HWND trackbar = trackbar_of(container);
    // The trackbar takes the scroll bar's visible and disabled state.
    LONG style = GetWindowLongA(child, GWL_STYLE);
    if (!(style & TBS_TOP))
        SetWindowLongA(trackbar, GWL_STYLE, style | TBS_TOP);
    LONG maximum = 0, minimum = 0;
    tag_range(tag, &maximum, &minimum);
    const LONG n = maximum - minimum + 1;
    const LONG step = tick_step(container);
    const double t = step > 0 ? double(step) : double(n) / double(std::max<LONG>(std::min<LONG>(n, 10), 1));
    SendMessageA(trackbar, TBM_SETRANGEMAX, FALSE, maximum);
    SendMessageA(trackbar, TBM_SETRANGEMIN, FALSE, minimum);
    SendMessageA(trackbar, TBM_SETPAGESIZE, 0, LPARAM(LONG(t)));
    SendMessageA(trackbar, TBM_SETLINESIZE, 0, 1);
    SendMessageA(trackbar, TBM_CLEARTICS, FALSE, 0);
    LONG target = minimum;
    if (tag->IsEnabled()) {
        for (double x = minimum + t; LONG(x) < minimum + n && t > 0; x += t)
            SendMessageA(trackbar, TBM_SETTIC, 0, LPARAM(LONG(x)));
        target = tag->GetLong(0);
    }
    // A move away first, so that the trackbar redraws its thumb at the target.
    if (target != 0)
        SendMessageA(trackbar, TBM_SETPOS, FALSE, target == maximum ? minimum : maximum);
    SendMessageA(trackbar, TBM_SETPOS, TRUE, target);
    InvalidateRect(trackbar, nullptr, FALSE);
    UpdateWindow(trackbar);
}

// A status thrown inside a window procedure is shown, never passed on.
template <class Body> void guarded(SDKDriverBaseC *driver, Body body)
{
    try {
        body();
    } catch (LONG status) {
        SDKReportError(driver, status);
    } catch (...) {
        SDKReportError(driver, PIX_ERR_SOFTWARE);
    }
}

SDKDriverBaseC *driver_of(HWND container)
{
    SDKControlC *control = SDKControlOf(container);
    return control ? control->m_driver : nullptr;
}

void SyncTrackbar(HWND container)
{
    guarded(driver_of(container), [container] { sync_trackbar(container); });
}

void show_tag_value(HWND container)
{
    guarded(driver_of(container), [container] {
        if (SDKTagBaseC *tag = tag_of(container))
            SendMessageA(trackbar_of(container), TBM_SETPOS, TRUE, tag->GetLong(0));
    });
}

LRESULT CALLBACK SliderScrollBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT answer = call_original(bar, message, wParam, lParam);
    HWND container = GetParent(bar);
    switch (message) {
    case WM_ENABLE:
        SyncTrackbar(container);
        guarded(driver_of(container), [container, bar] {
            SDKTagBaseC *tag = tag_of(container);
            if (!tag)
                return;
            LONG maximum = 0, minimum = 0;
            tag_range(tag, &maximum, &minimum);
            SendMessageA(bar, TBM_SETRANGE, TRUE, MAKELPARAM(minimum, maximum));
        });
        break;
    case TBM_SETPOS:
        show_tag_value(container);
        break;
    case TBM_SETRANGE:
        SyncTrackbar(container);
        break;
    default:
        break;
    }
    return answer;
}

// A change through the hidden scroll bar shows on the trackbar.
LRESULT CALLBACK SliderContainerProc(HWND container, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT answer = call_original(container, message, wParam, lParam);
    if (message == WM_HSCROLL && !g_inContainer) {
        g_inContainer = 1;
        show_tag_value(container);
        g_inContainer = 0;
    }
    return answer;
}

// Every notification of a trackbar, the drag included, sets the tag to the
// position. A value the tag refuses is shown as an error and the trackbar
// goes back to the tag's value.
LRESULT CALLBACK SliderDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT answer = call_original(dialog, message, wParam, lParam);
    if (message != WM_HSCROLL || g_inDialog || !lParam)
        return answer;
    HWND trackbar = reinterpret_cast<HWND>(lParam);
    HWND container = static_cast<HWND>(GetPropA(trackbar, kSliderOwner));
    if (!container)
        return answer;
    LONG position = LONG(SendMessageA(trackbar, TBM_GETPOS, 0, 0));
    g_inDialog = 1;
    SDKControlC *control = SDKControlOf(container);
    if (control && control->m_tag) {
        SDKTagBaseC *tag = control->m_tag;
        SDKDriverBaseC *driver = control->m_driver;
        try {
            if (tag->IsEnabled())
                tag->SetLong(0, position);
        } catch (LONG status) {
            SDKReportError(driver, status);
            SyncTrackbar(container);
        } catch (...) {
            SDKReportError(driver, PIX_ERR_SOFTWARE);
            SyncTrackbar(container);
        }
        if (driver)
            guarded(driver, [driver] { driver->UpdateControls(1); });
    }
    g_inDialog = 0;
    return answer;
}

void AttachTrackbar(HWND container)
{
    HWND child = GetWindow(container, GW_CHILD);
    if (!child)
        return;
    if (!GetPropA(child, kOriginalProc)) {
        subclass(child, SliderScrollBarProc);
        subclass(container, SliderContainerProc);
    }
    HWND dialog = GetParent(container);
    if (!trackbar_of(container)) {
        RECT r = {};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
        HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
        HWND trackbar = CreateWindowExA(0, TRACKBAR_CLASSA, "", kTrackbarStyle, r.left, r.top, r.right - r.left,
                                        r.bottom - r.top, dialog, nullptr, instance, nullptr);
        if (trackbar) {
            SetPropA(container, kSliderWindow, trackbar);
            SetPropA(trackbar, kSliderOwner, container);
            // Its place in the z-order is the container's place in the tab order.
            SetWindowPos(trackbar, container, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
    SetWindowLongA(container, GWL_STYLE, GetWindowLongA(container, GWL_STYLE) & ~WS_TABSTOP);
    MoveWindow(container, kOutOfSight, kOutOfSight, kHiddenSize, kHiddenSize, TRUE);
    if (!GetPropA(dialog, kOriginalProc))
        subclass(dialog, SliderDialogProc);
    SyncTrackbar(container);
}

BOOL CALLBACK attach_each(HWND window, LPARAM)
{
    char name[32] = {0};
    GetClassNameA(window, name, sizeof name);
    if (strcmp(name, "SDKHScroll") == 0)
        AttachTrackbar(window);
    return TRUE;
}

} // namespace

void AttachTrackbars(SDKDriverBaseC *driver, HWND dialog)
{
    if (!dialog)
        return;
    // Every tag answers its full choice meanwhile, a disabled one too.
    SDKBulkLoadingScopeC all(driver);
    EnumChildWindows(dialog, attach_each, 0);
}

void CreateIconControl(SDKDriverBaseC *, HWND dialog, int spot, int type)
{
    IconPainterC *painter = nullptr;
    switch (type) {
    case 0:
        painter = new (std::nothrow) BrightSunIconC;
        break;
    case 1:
        painter = new (std::nothrow) DimSunIconC;
        break;
    case 2:
        painter = new (std::nothrow) HighContrastIconC;
        break;
    case 3:
        painter = new (std::nothrow) LowContrastIconC;
        break;
    default:
        return;
    }
    if (painter)
        painter->Create(dialog, spot);
}
