// The registry of the control window classes and the helpers that every
// control's windows share.
#include "dialogs_private.h"
#include "sdk_control.h"

#include "driver_base.h"
#include "tag_base.h"

namespace {

struct ControlClassRow {
    const char *name;
    WNDPROC proc;
    bool whiteBrush;
};

// In the order of registration; unregistered in reverse.
const ControlClassRow kClasses[] = {
    {"SDKCheckBox", SDKCheckBoxProc, false},
    {"SDKComboBox", SDKComboBoxProc, false},
    {"SDKEdit", SDKEditProc, false},
    {"SDKHScroll", SDKPlainContainerProc, false},
    {"SDKPreview", SDKPlainContainerProc, false},
    {"SDKRuler", SDKPlainContainerProc, false},
    {"SDKPrevImg", SDKPlainContainerProc, false},
    {"SDKPushButton", SDKPushButtonProc, false},
    {"SDKPushDlg", SDKPushDlgProc, false},
    {"SDKPushFunc", SDKPlainContainerProc, false},
    {"SDKRadio", SDKRadioProc, false},
    {"SDKStatic", SDKStaticProc, false},
    {"SDKVScroll", SDKPlainContainerProc, false},
    {"SDKTimer", SDKPlainContainerProc, true},
    {"SDKPreviewButton", SDKPlainContainerProc, false},
    {"SDKIcon", SDKPlainContainerProc, false},
    {"SDKCertified", SDKPlainContainerProc, false},
    {"SDKAnimate", SDKPlainContainerProc, false},
    {"SDKHSlider", SDKPlainContainerProc, false},
    {"SDKListBox", SDKPlainContainerProc, false},
    {"SDKHotLink", SDKPlainContainerProc, false},
};
static_assert(sizeof kClasses / sizeof kClasses[0] == 21, "21 control classes");

constexpr const char *kAnimateClass = "PixAnimateCtrlNew";

void register_class(const char *name, WNDPROC proc, HBRUSH brush)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = SDKModuleHandle();
    wc.hbrBackground = brush;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

} // namespace

SDKControlClasses::SDKControlClasses()
{
    for (const ControlClassRow &row : kClasses)
        register_class(row.name, row.proc,
                       row.whiteBrush ? HBRUSH(GetStockObject(WHITE_BRUSH)) : HBRUSH(COLOR_MENU + 1));
}

SDKControlClasses::~SDKControlClasses()
{
    for (size_t i = sizeof kClasses / sizeof kClasses[0]; i-- > 0;)
        UnregisterClassA(kClasses[i].name, SDKModuleHandle());
}

void dialog_classes_acquire(SDKDriverBaseC *driver)
{
    if (!driver->m_controlClasses) {
        driver->m_controlClasses = new SDKControlClasses;
        register_class(kAnimateClass, SDKPlainContainerProc, HBRUSH(COLOR_MENU + 1));
    }
    ++driver->m_openDialogs;
}

void dialog_classes_release(SDKDriverBaseC *driver)
{
    if (--driver->m_openDialogs <= 0 && driver->m_controlClasses) {
        driver->m_openDialogs = 0;
        delete driver->m_controlClasses;
        driver->m_controlClasses = nullptr;
        UnregisterClassA(kAnimateClass, SDKModuleHandle());
    }
}

// Control classes that bind nothing yet: a container without a child.
LRESULT CALLBACK SDKPlainContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND control_child(HWND container, const char *className, DWORD style, DWORD exStyle, int id)
{
    RECT r = {};
    GetClientRect(container, &r);
    return CreateWindowExA(exStyle, className, "", style, 0, 0, r.right, r.bottom, container,
                           reinterpret_cast<HMENU>(INT_PTR(id)), SDKModuleHandle(), nullptr);
}

void control_show(SDKControlC *control, HWND container, bool visible)
{
    if (!visible) {
        if (control->m_child)
            EnableWindow(control->m_child, FALSE);
        EnableWindow(container, FALSE);
    }
    if (control->m_child)
        ShowWindow(control->m_child, visible ? SW_SHOW : SW_HIDE);
    ShowWindow(container, visible ? SW_SHOW : SW_HIDE);
}

void control_enable(SDKControlC *control, HWND container, bool enabled)
{
    if (control->m_child)
        EnableWindow(control->m_child, enabled);
    EnableWindow(container, enabled);
}

bool control_may_enable(SDKControlC *control)
{
    SDKTagBaseC *tag = control->m_tag;
    SDKDriverBaseC *d = control->m_driver;
    return tag && tag->IsEnabled() && !(d && d->m_scanBusy.load()) && !tag->IsWindowLocked();
}

std::string window_text(HWND window, int size)
{
    std::string text(size_t(size), '\0');
    int n = GetWindowTextA(window, &text[0], size);
    text.resize(n > 0 ? size_t(n) : 0);
    return text;
}

LRESULT control_generic_create(HWND container, SDKControlC *control, WPARAM wParam, LPARAM lParam)
{
    SetWindowLongPtrA(container, GWLP_USERDATA, LONG_PTR(control));
    return SDKControlWndProc(container, WM_CREATE, wParam, lParam);
}
