// What only the dialog engine's files share: the window procedures of the
// control classes and the helpers of their windows.
#pragma once

#include <windows.h>

#include "driver_life.h"
#include "isis.h"
#include "sdk_control.h"
#include "win_handles.h"

#include <string>
#include <utility>

class SDKControlC;
class SDKDriverBaseC;
class SDKTagBaseC;

// ---- window procedures of the control classes ----
LRESULT CALLBACK SDKCheckBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SDKRadioProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SDKPushButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SDKComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SDKEditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SDKStaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SDKPushDlgProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SDKHScrollProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SDKVScrollProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SDKHSliderProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SDKListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SDKPushFuncProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SDKPreviewButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SDKTimerProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SDKHotLinkProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SDKIconProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SDKCertifiedProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SDKAnimateProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK PixAnimateCtrlProc(HWND, UINT, WPARAM, LPARAM);

// The skeleton of every class procedure: `handle` (bool(LRESULT &result))
// does the class's own part of a message and answers true when it has the
// result; everything else goes on to SDKControlWndProc. Nothing thrown
// leaves: a status is reported for the control's driver, and a creation
// that threw fails.
void control_report(HWND window, LONG status);
// A status thrown out of a control's message: reported; a creation that
// threw fails (-1), and the status is what the dialog failed for.
LRESULT control_failed(HWND window, UINT message, LONG status);

// The one step through which a dialog's code reaches its driver (which
// the caller holds): the driver while `window` (the dialog, or a control's
// container) is still there and its dialog goes on; null once the window
// is gone, and once the driver's end has begun for the modeless dialog and
// what it holds, which then only end (a modal dialog stays whole until it
// closes; driver_life.h). On null the code does nothing more of the driver.
// A message of a dialog asks it as it begins; after a call-out the call-out
// itself asks it (dialog_call_out).
SDKDriverBaseC *dialog_go_on(SDKDriverBaseC *driver, HWND window);

// A call-out of a dialog to the application: `call` reaches code that is
// not the dialog's (the application's callback, a nested dialog's loop, a
// box, an exported button function), where the driver may be ended, from
// inside it or from another thread while its loop runs. Every call-out is
// this one step: `call` runs, then the dialog decides (dialog_go_on) and
// answers the driver while it goes on, else null. A status that `call`
// throws passes on while the dialog goes on; once it only ends the status
// is the end's and null is answered.
template <class Call> SDKDriverBaseC *dialog_call_out(SDKDriverBaseC *driver, HWND window, Call &&call)
{
    try {
        call();
    } catch (...) {
        if (!dialog_go_on(driver, window))
            return nullptr;
        throw;
    }
    return dialog_go_on(driver, window);
}

// Each message of a control holds its driver (driver_life.h) and reaches it
// through dialog_go_on; its WM_DESTROY always runs (the object goes).
template <class Handle>
LRESULT control_dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, Handle handle)
{
    SDKControlC *control = SDKControlOf(window);
    SDKDriverHoldC held(control && message != WM_DESTROY ? control->m_driver : nullptr);
    if (held && !dialog_go_on(held.Get(), window))
        return DefWindowProcA(window, message, wParam, lParam);
    try {
        LRESULT result = 0;
        if (handle(result))
            return result;
    } catch (LONG status) {
        return control_failed(window, message, status);
    } catch (...) {
        return control_failed(window, message, PIX_ERR_SOFTWARE);
    }
    return SDKControlWndProc(window, message, wParam, lParam);
}
// The procedure of a class whose own part is its creation and, for a
// button (`clicks`), the child's BN_CLICKED, which runs OnCommand.
typedef LRESULT (*SDKControlCreate)(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT control_class_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, SDKControlCreate create,
                           bool clicks);
// Splits a window text in place at its first `count - 1` commas; the
// fields that are not there are null. Answers the number of fields found.
int control_fields(char *text, char **fields, int count);
// The refresh of a control that only follows its tag: shown and enabled by
// the standard rule while the tag is visible, else disabled and hidden.
void control_follow_tag(SDKControlC *control);
// A plain status (high 16 bits all set) joined with the driver's error id.
LONG control_combined_status(SDKDriverBaseC *driver, LONG status);

// ---- helpers of the control windows ----
// Creates the control's child of a standard class, filling the container.
HWND control_child(HWND container, const char *className, DWORD style, DWORD exStyle, int id);
// A control hidden while its container is created: the container would be
// shown after its WM_CREATE, so the hiding is repeated from the queue.
constexpr UINT SDK_WM_HIDE_AGAIN = WM_APP + 0x50;
// Shows or hides, enables or disables the child and the container together.
void control_show(SDKControlC *control, bool visible);
void control_enable(SDKControlC *control, bool enabled);
// The standard enable rule: IsEnabled, not busy, not window-locked.
bool control_may_enable(SDKControlC *control);
// Text of a window, at most `size` characters with the end.
std::string window_text(HWND window, int size);
// Runs the creation of a derived control: stores the object and calls the
// shared procedure; answers its result (-1: failed; the object is then
// deleted by the container's destruction).
LRESULT control_generic_create(HWND container, SDKControlC *control, WPARAM wParam, LPARAM lParam);
// The start of every control class's creation: the object from
// new (std::nothrow) (null fails with -1), its container, its windows made
// by `makeWindows` (the child, and what the class sets up before the text is
// parsed), then the generic creation. Answers that creation's result.
template <class Control, class MakeWindows>
LRESULT control_start(HWND container, Control *control, WPARAM wParam, LPARAM lParam, MakeWindows makeWindows)
{
    if (!control)
        return -1;
    control->m_container = container;
    makeWindows();
    return control_generic_create(container, control, wParam, lParam);
}

// ---- the choice list as the controls see it ----
class SDKChoiceAnyC;
LONG control_choice_count(SDKTagBaseC *tag);
// The index of the tag's value text among its choice texts (a guess from
// the first two choices for more than 10, then a search); -1 when none.
LONG control_value_index(SDKControlC *control);
// A choice's whole value: integer value, or a rational's integer quotient.
LONG control_whole_item(SDKTagBaseC *tag, SDKChoiceAnyC &choice, LONG index);
// Whether a list shows choice i of n: the first and the last always; with
// filter numbers the divisors of the first (never 0) and the multiples of
// the second (none of 0).
bool control_listed(SDKControlC *control, SDKChoiceAnyC &choice, LONG i, LONG n);
// A list line: the text, or in tag-debug mode "[tag#n] text" / "[tag<name>] text".
std::string control_item_text(SDKControlC *control, const char *text);
// A selected line as the tag takes it: after "] " in tag-debug mode.
std::string control_item_value(SDKControlC *control, std::string line);

// ---- the runners' share of the control classes ----
// Registers a class of the engine (each registration goes through here).
ATOM dialog_register_class(const WNDCLASSA &wc);
// A hold on the engine's window classes. They are the module's, not a
// driver's: the first hold in the process registers them, the last one out
// unregisters them (one count for the module, under the registry's lock; no
// window of them is left by then), and the module's end unregisters what is
// left. Held by each modal runner's scope and by the modeless dialog's
// record until its window is gone. Move-only; a default or moved-from hold
// holds nothing. Any thread.
class SDKClassesHoldC {
public:
    SDKClassesHoldC() = default;
    static SDKClassesHoldC Take();
    ~SDKClassesHoldC() { Reset(); }
    SDKClassesHoldC(SDKClassesHoldC &&other) noexcept : m_held(std::exchange(other.m_held, false)) {}
    SDKClassesHoldC &operator=(SDKClassesHoldC &&other) noexcept
    {
        if (this != &other) {
            Reset();
            m_held = std::exchange(other.m_held, false);
        }
        return *this;
    }
    SDKClassesHoldC(const SDKClassesHoldC &) = delete;
    SDKClassesHoldC &operator=(const SDKClassesHoldC &) = delete;

    explicit operator bool() const { return m_held; }
    void Reset();

private:
    bool m_held = false;
};
// The first of the engine's classes that is not registered for the module
// (null when all are).
const char *dialog_class_missing();
// "Dialog Error" box with the system text of an error number.
void dialog_error_box(DWORD error, bool localised);

// Why a dialog could not be made: the status that failed one of its
// controls (the driver's), or else the Windows error of the open.
struct SDKDialogCauseC {
    LONG status = 0;
    DWORD error = 0;
};
// "Dialog Error" box naming the cause: the driver's text of the status, or
// the system text of the error.
void dialog_cause_box(SDKDriverBaseC *driver, const SDKDialogCauseC &cause, bool localised);

// ---- the records of the running dialogs ----
// Handed by a modal runner (or SDKPushDlg) to SDKDialogFunc; the dialog
// keeps it as its window user data.
struct SDKDialogInfo {
    SDKDriverBaseC *driver = nullptr;
    std::string name;         // the dialog name without model suffix
    LONG width = 0;           // outer size at WM_INITDIALOG
    LONG height = 0;          // (the minimum tracking height)
    LONG windowFlag = 0;      // 1: front and back are edited together
    bool windowSaved = false; // Window and SubWindow saved by the dialog
};

struct ExtendedDialogRecord;

// The open modeless dialog of a driver (one per driver).
struct SDKModelessDialogInfo {
    SDKDriverBaseC *driver = nullptr;
    std::string name;
    ExtendedDialogRecord *application = nullptr;
    DLGPROC procedure = nullptr;
    LONG tagSaves = 0;    // 1 while all tag values are saved for the dialog
    LONG windowSaves = 0; // 1 while Window and SubWindow are saved
    LONG width = 0;
    LONG height = 0;
    HWND window = nullptr; // the dialog while it exists
    bool oldAffectsHeld = false; // UseOldAffects goes back when the dialog ends
    bool started = false;  // set at the end of WM_INITDIALOG
    bool finished = false; // set once the tag scope has ended
    // ---- under dialog_end_lock() once the window exists ----
    SDKClassesHoldC classes; // until the window is gone
    // Cut loose by an end from another thread: the window holds the driver
    // too, until its last message or, when its thread ends without one,
    // until its watcher sees the thread's end (told of the last message
    // through `looseGone`).
    bool loose = false;
    SDKDriverHoldC looseDriver;
    SDKHandleC looseGone;
};

// ---- the end of the modeless dialog from another thread (dialog_end.cpp) ----
// Sent (and, once cut loose, posted) to the modeless dialog: its own thread ends it.
constexpr UINT SDK_WM_END_DIALOG = WM_APP + 0x51;
// How long an end from another thread waits for the dialog's thread.
constexpr DWORD SDK_DIALOG_END_TIMEOUT_MS = 5000;
// Guards the modeless record's window and application fields and its cut
// against each other: the dialog's thread writes the application's record
// under it, a thread that cuts the window loose lets go of that record.
class SDKCriticalSectionC;
SDKCriticalSectionC &dialog_end_lock();
// From a thread other than the dialog's: the dialog's thread ends the
// window (SDK_WM_END_DIALOG sent with the time-out); when it is not gone in
// time it is cut loose (see SDKModelessDialogInfo::loose) and ends at its
// thread's next message. The window's record must be the driver's.
void dialog_end_elsewhere(SDKDriverBaseC *driver, HWND window);
// Destroys the modeless dialog's window on its thread at the driver's end,
// and ends the modal dialogs nested in it so that their loops return.
void dialog_destroy_with_nested(HWND window);
// The modeless dialog's window is gone (its WM_NCDESTROY, on its thread):
// its holds go (the driver's, of a window cut loose, may end and delete the
// driver and the record).
void dialog_window_gone(SDKModelessDialogInfo *record);

// Opens a modal template as "<name>_<model>", else "<name>", with the
// driver as the current dialog driver; answers the dialog's result and the
// template name that opened (or was tried last), and when no dialog could
// be made (-1) why.
LONG dialog_open_modal(SDKDriverBaseC *driver, HWND owner, SDKDialogInfo *info, std::string *opened,
                       SDKDialogCauseC *cause);
// After a cancel: the exitcancel export of the template that opened, or,
// when a "<name>_<model>" template has none, the dialog's own (whose start
// export made the saves that the exitcancel puts back).
void dialog_exit_cancel(SDKDriverBaseC *driver, const std::string &opened, const std::string &name);
// Saves or puts back Window and SubWindow (those the driver has).
void dialog_window_tags(SDKDriverBaseC *driver, void (*step)(SDKTagBaseC *));
