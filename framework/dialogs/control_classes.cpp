// The registry of the control window classes and the helpers that every
// control's windows share.
#include "dialogs_private.h"
#include "preview.h"
#include "sdk_control.h"

#include "choice.h"
#include "driver_base.h"
#include "error_text.h"
#include "lock.h"
#include "tag_base.h"
#include "isis_tags.h"

#include <cstdio>
#include <cstring>

namespace {

struct ControlClassRow {
    const char *name; // null: the preview's member (its three classes)
    WNDPROC proc;
    bool whiteBrush;
};

// In the order of registration; unregistered in reverse.
const ControlClassRow kClasses[] = {
    {"SDKCheckBox", SDKCheckBoxProc, false},
    {"SDKComboBox", SDKComboBoxProc, false},
    {"SDKEdit", SDKEditProc, false},
    {"SDKHScroll", SDKHScrollProc, false},
    {nullptr, nullptr, false}, // SDKPreview, SDKRuler, SDKPrevImg (preview.h)
    {"SDKPushButton", SDKPushButtonProc, false},
    {"SDKPushDlg", SDKPushDlgProc, false},
    {"SDKPushFunc", SDKPushFuncProc, false},
    {"SDKRadio", SDKRadioProc, false},
    {"SDKStatic", SDKStaticProc, false},
    {"SDKVScroll", SDKVScrollProc, false},
    {"SDKTimer", SDKTimerProc, true},
    {"SDKPreviewButton", SDKPreviewButtonProc, false},
    {"SDKIcon", SDKIconProc, false},
    {"SDKCertified", SDKCertifiedProc, false},
    {"SDKAnimate", SDKAnimateProc, false},
    {"SDKHSlider", SDKHSliderProc, false},
    {"SDKListBox", SDKListBoxProc, false},
    {"SDKHotLink", SDKHotLinkProc, false},
};
static_assert(sizeof kClasses / sizeof kClasses[0] == 19, "18 control classes and the preview's member");

std::vector<std::string> *g_registered = nullptr; // test seam: the names registered, in order

// The other class fields stay zero. No extra window bytes are needed, because the object pointer
// is kept in the user data that each window has.
void register_class(const char *name, WNDPROC proc, HBRUSH brush)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = SDKModuleHandle();
    wc.hbrBackground = brush;
    wc.lpszClassName = name;
    dialog_register_class(wc);
}

} // namespace

// The name is recorded before the registration is tried, so the record also holds names whose
// registration failed.
ATOM dialog_register_class(const WNDCLASSA &wc)
{
    if (g_registered)
        g_registered->push_back(wc.lpszClassName);
    return RegisterClassA(&wc);
}

// The vector stays the caller's and must outlive the recording; null ends it.
void SDKControlClassesTestRecord(std::vector<std::string> *names) { g_registered = names; }

// Results of the registrations are not examined here; dialog_class_missing finds out afterwards
// which class is absent.
SDKControlClasses::SDKControlClasses()
{
    for (const ControlClassRow &row : kClasses) {
        // The row without a name stands for the preview's three classes and keeps their place in
        // the order. For the others, a system colour index plus 1 is the form in which Windows
        // takes a colour in place of a brush handle.
        if (!row.name)
            SDKPreviewC::RegisterClasses();
        else
            register_class(row.name, row.proc,
                           row.whiteBrush ? HBRUSH(GetStockObject(WHITE_BRUSH)) : HBRUSH(COLOR_MENU + 1));
    }
}

SDKControlClasses::~SDKControlClasses()
{
    // The index is unsigned, so it is tested before being decreased: the body runs from 18 down to
    // 0 and ends without wrapping round.
    for (size_t i = sizeof kClasses / sizeof kClasses[0]; i-- > 0;) {
        if (!kClasses[i].name)
            SDKPreviewC::UnregisterClasses();
        else
            UnregisterClassA(kClasses[i].name, SDKModuleHandle());
    }
}

namespace {

// The engine's classes belong to the module, not to a driver: a class is
// registered once for the module in the process. They are registered by
// the first hold and unregistered by the last one out, or at the module's
// end. Drivers may run their dialogs on different threads of the
// application: the count and the registry are under the lock.
class ModuleClassesC {
public:
    ModuleClassesC() = default;
    ~ModuleClassesC()
    {
        if (m_classes)
            unregister_all();
    }
    ModuleClassesC(const ModuleClassesC &) = delete;
    ModuleClassesC &operator=(const ModuleClassesC &) = delete;

    // One more hold; the first registers the classes.
    void Hold()
    {
        SDKLockGuardC lock(m_lock);
        // The hold is counted after the registration, so a throw while the classes object is being
        // made leaves the count unchanged.
        if (!m_classes) {
            m_classes = new SDKControlClasses;
            register_class(SDK_ANIMATE_CLASS, PixAnimateCtrlProc, HBRUSH(GetStockObject(BLACK_BRUSH)));
        }
        ++m_holds;
    }
    // One hold less; the last unregisters them.
    void LetGo()
    {
        SDKLockGuardC lock(m_lock);
        // The test for a positive count keeps an extra call from going below zero. With two holds
        // out, the first release leaves 1 and the classes stay; the second reaches 0 and
        // unregisters them.
        if (m_holds > 0 && --m_holds == 0 && m_classes)
            unregister_all();
    }

private:
    // LetGo calls this under the lock; the destructor calls it when the module ends. Clearing the
    // pointer is what lets a later Hold register the classes anew.
    void unregister_all()
    {
        delete m_classes;
        m_classes = nullptr;
        UnregisterClassA(SDK_ANIMATE_CLASS, SDKModuleHandle());
    }

    SDKCriticalSectionC m_lock;
    // ---- under m_lock ----
    LONG m_holds = 0;                       // every SDKClassesHoldC
    SDKControlClasses *m_classes = nullptr; // while any is held
};

ModuleClassesC g_moduleClasses;

} // namespace

SDKClassesHoldC SDKClassesHoldC::Take()
{
    // The flag is set after Hold has returned, so it does not stand for a hold that was not
    // counted.
    SDKClassesHoldC hold;
    g_moduleClasses.Hold();
    hold.m_held = true;
    return hold;
}

void SDKClassesHoldC::Reset()
{
    // The exchange clears the flag as it reads it, so a second Reset does not release another
    // object's hold.
    if (std::exchange(m_held, false))
        g_moduleClasses.LetGo();
}

// Returns the name of the first class that Windows does not know for this module, in table order,
// then the preview's and last the animation's; null means that none is missing.
const char *dialog_class_missing()
{
    WNDCLASSA wc;
    for (const ControlClassRow &row : kClasses)
        if (row.name && !GetClassInfoA(SDKModuleHandle(), row.name, &wc))
            return row.name;
    if (const char *preview = SDKPreviewC::MissingClass())
        return preview;
    return GetClassInfoA(SDKModuleHandle(), SDK_ANIMATE_CLASS, &wc) ? nullptr : SDK_ANIMATE_CLASS;
}

void control_report(HWND window, LONG status)
{
    SDKControlC *control = SDKControlOf(window);
    SDKReportError(control ? control->m_driver : nullptr, status);
}

// Reports the status and picks the answer for the message. A failed WM_CREATE gets -1, which ends
// the creation, and its status is noted for the dialog's caller; other messages get 0.
LRESULT control_failed(HWND window, UINT message, LONG status)
{
    control_report(window, status);
    if (message != WM_CREATE)
        return 0;
    SDKDialogDriverScopeC::NoteFailure(status);
    return -1;
}

// A status whose high word is 0xFFFF has its low word moved up and the driver's error id put below
// it: 0xFFFF0012 with error id 5 becomes 0x00120005. Other statuses, and those without a driver,
// come back unchanged.
LONG control_combined_status(SDKDriverBaseC *driver, LONG status)
{
    if ((DWORD(status) >> 16) == 0xFFFF && driver)
        return LONG((DWORD(status) << 16) | driver->m_errorId);
    return status;
}

// Serves classes that differ from the common behaviour just in their creation and, when clicks is
// set, in what a click on their child does. The click message still goes on to the common handling
// afterwards.
LRESULT control_class_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, SDKControlCreate create,
                           bool clicks)
{
    return control_dispatch(window, message, wParam, lParam, [&](LRESULT &result) {
        if (message == WM_CREATE) {
            result = create(window, wParam, lParam);
            return true;
        }
        SDKControlC *c = SDKControlOf(window);
        if (clicks && message == WM_COMMAND && c && HIWORD(wParam) == BN_CLICKED && HWND(lParam) == c->m_child)
            c->OnCommand();
        return false;
    });
}

// Cuts the text in place and points the fields into it, so they live as long as the caller's
// buffer. The last field keeps its commas: "a,b,c" with count 2 gives "a" and "b,c". Fields that
// were not found stay null, and an empty text counts as one empty field.
int control_fields(char *text, char **fields, int count)
{
    for (int i = 0; i < count; ++i)
        fields[i] = nullptr;
    if (!text || count <= 0)
        return 0;
    fields[0] = text;
    int found = 1;
    for (; found < count; ++found) {
        char *comma = strchr(fields[found - 1], ',');
        if (!comma)
            break;
        *comma = 0;
        fields[found] = comma + 1;
    }
    return found;
}

// The control must have a tag. Showing does not enable, so the enabled state is set separately;
// hiding disables by itself.
void control_follow_tag(SDKControlC *control)
{
    if (control->m_tag->IsVisible()) {
        control_show(control, true);
        control_enable(control, control_may_enable(control));
    } else {
        control_show(control, false);
    }
}

// The child fills the container's client area. For a child window the menu argument carries the
// control id.
HWND control_child(HWND container, const char *className, DWORD style, DWORD exStyle, int id)
{
    RECT r = {};
    GetClientRect(container, &r);
    return CreateWindowExA(exStyle, className, "", style, 0, 0, r.right, r.bottom, container,
                           reinterpret_cast<HMENU>(INT_PTR(id)), SDKModuleHandle(), nullptr);
}

void control_show(SDKControlC *control, bool visible)
{
    HWND container = control->m_container;
    // Disabled before being hidden, as a hidden control that is still enabled could be reached
    // through its keyboard mnemonic.
    if (!visible) {
        if (control->m_child)
            EnableWindow(control->m_child, FALSE);
        EnableWindow(container, FALSE);
    }
    if (control->m_child)
        ShowWindow(control->m_child, visible ? SW_SHOW : SW_HIDE);
    ShowWindow(container, visible ? SW_SHOW : SW_HIDE);
    control->m_hidden = !visible;
    // Something may show the container again after this call, for example while the dialog is
    // still being built. The posted message comes later and hides it once more if m_hidden still
    // holds. The style bit is read because IsWindowVisible would also depend on the parents.
    if (!visible && !(GetWindowLongA(container, GWL_STYLE) & WS_VISIBLE))
        PostMessageA(container, SDK_WM_HIDE_AGAIN, 0, 0);
}

void control_enable(SDKControlC *control, bool enabled)
{
    if (control->m_child)
        EnableWindow(control->m_child, enabled);
    EnableWindow(control->m_container, enabled);
}

// A control is usable when it has an enabled tag, no scan is running on its driver and the tag's
// window is not locked. Without a driver the scan test is passed over.
bool control_may_enable(SDKControlC *control)
{
    SDKTagBaseC *tag = control->m_tag;
    SDKDriverBaseC *d = control->m_driver;
    return tag && tag->IsEnabled() && !(d && d->m_scanBusy.load()) && !tag->IsWindowLocked();
}

// The size includes the terminator, so size 80 returns at most 79 characters. A window without
// text, or a failed read, gives an empty string.
std::string window_text(HWND window, int size)
{
    std::string text(size_t(size), '\0');
    int n = GetWindowTextA(window, &text[0], size);
    text.resize(n > 0 ? size_t(n) : 0);
    return text;
}

LRESULT control_generic_create(HWND container, SDKControlC *control, WPARAM wParam, LPARAM lParam)
{
    // Must come before the call below: the shared procedure finds the object through the window,
    // and without it would skip the whole set-up.
    SetWindowLongPtrA(container, GWLP_USERDATA, LONG_PTR(control));
    return SDKControlWndProc(container, WM_CREATE, wParam, lParam);
}

LONG control_choice_count(SDKTagBaseC *tag)
{
    SDKChoiceHolderC holder;
    tag->GetChoice(holder);
    return holder.Ref().GetCount();
}

LONG control_value_index(SDKControlC *c)
{
    SDKTagBaseC *tag = c->m_tag;
    LONG mask = LONG(c->m_mask);
    std::string value = tag->GetValueText(0, mask);
    LONG n = control_choice_count(tag);
    // Long lists are often evenly spaced numbers, so the place is worked out from the first two:
    // with choices 100, 200, 300 and so on, the value 500 gives (500 - 100) / (200 - 100) = 4. The
    // text at that place must match; otherwise the plain search below decides.
    if (n > 10) {
        long long v = SDKParseDecimal(value.c_str());
        long long c0 = SDKParseDecimal(tag->GetChoiceText(0, mask));
        long long c1 = SDKParseDecimal(tag->GetChoiceText(1, mask));
        // Equal numbers would divide by zero. This also covers texts without digits, which both
        // read as 0.
        if (c0 != c1) {
            long long guess = (v - c0) / (c1 - c0);
            if (guess >= 0 && guess < n && value == tag->GetChoiceText(LONG(guess), mask))
                return LONG(guess);
        }
    }
    for (LONG i = 0; i < n; ++i)
        if (value == tag->GetChoiceText(i, mask))
            return i;
    return -1;
}

// For a rational the fraction is dropped, so 5/2 counts as 2.
LONG control_whole_item(SDKTagBaseC *tag, SDKChoiceAnyC &choice, LONG index)
{
    if (tag->GetType() == TIFF_RATIONAL)
        return choice.GetRational(index).ToLong();
    return choice.GetLong(index);
}

bool control_listed(SDKControlC *c, SDKChoiceAnyC &choice, LONG i, LONG n)
{
    // The two ends stay listed whatever the filters say, so the extent of the choice remains
    // visible.
    if (i == 0 || i == n - 1 || (c->m_filter1 == -1 && c->m_filter2 == -1))
        return true;
    WORD type = c->m_tag->GetType();
    if (type == TIFF_ASCII)
        return true;
    // With a filter given, a type that is neither text nor one of these numbers shows just its two
    // ends.
    if (type != TIFF_BYTE && type != TIFF_SHORT && type != TIFF_LONG && type != TIFF_RATIONAL)
        return false;
    LONG v = control_whole_item(c->m_tag, choice, i);
    // The first filter keeps values that divide it, the second those that are multiples of it.
    // With filters 600 and 100, 150 stays because 600 % 150 is 0, 500 stays because 500 % 100 is
    // 0, and 250 fails both. The zero tests prevent a division by zero.
    if (c->m_filter1 != -1 && v != 0 && c->m_filter1 % v == 0)
        return true;
    return c->m_filter2 != -1 && c->m_filter2 != 0 && v % c->m_filter2 == 0;
}

// In the tag-debug form the tag's number, or its name when the number is 0, goes in front, and the
// whole is cut to 399 characters. Lists are filled and searched with this same form;
// control_item_value takes the prefix off again.
std::string control_item_text(SDKControlC *c, const char *text)
{
    if (!c->m_driver || !c->m_driver->m_aboutTest || !c->m_tag)
        return text;
    char item[400];
    if (WORD number = c->m_tag->GetTagID())
        snprintf(item, sizeof item, "[tag#%d] %s", number, text);
    else
        snprintf(item, sizeof item, "[tag<%s>] %s", c->m_tag->GetName(), text);
    return item;
}

std::string control_item_value(SDKControlC *c, std::string line)
{
    if (c->m_driver && c->m_driver->m_aboutTest) {
        // Cuts after the first "] ": "[tag#256] 300" gives "300". Outside the debug form the line
        // is left whole, even if it contains those characters.
        size_t end = line.find("] ");
        if (end != std::string::npos)
            return line.substr(end + 2);
    }
    return line;
}
