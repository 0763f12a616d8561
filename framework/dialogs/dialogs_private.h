// What only the dialog engine's files share: the window procedures of the
// control classes and the helpers of their windows.
#pragma once

#include <windows.h>

#include <string>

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
// The classes whose controls come later: a container that binds nothing.
LRESULT CALLBACK SDKPlainContainerProc(HWND, UINT, WPARAM, LPARAM);

// ---- helpers of the control windows ----
// Creates the control's child of a standard class, filling the container.
HWND control_child(HWND container, const char *className, DWORD style, DWORD exStyle, int id);
// Shows or hides, enables or disables the child and the container together.
void control_show(SDKControlC *control, HWND container, bool visible);
void control_enable(SDKControlC *control, HWND container, bool enabled);
// The standard enable rule: IsEnabled, not busy, not window-locked.
bool control_may_enable(SDKControlC *control);
// Text of a window, at most `size` characters with the end.
std::string window_text(HWND window, int size);
// Runs the creation of a derived control: stores the object and calls the
// shared procedure; answers its result (-1: failed; the object is then
// deleted by the container's destruction).
LRESULT control_generic_create(HWND container, SDKControlC *control, WPARAM wParam, LPARAM lParam);

// ---- the runners' share of the control classes ----
// The first call of a driver registers the classes; counts the nesting up.
void dialog_classes_acquire(SDKDriverBaseC *driver);
// Counts the nesting down; at 0 unregisters the classes.
void dialog_classes_release(SDKDriverBaseC *driver);
// "Dialog Error" box with the system text of an error number.
void dialog_error_box(DWORD error, bool localised);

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
};

// Opens a modal template as "<name>_<model>", else "<name>"; answers the
// dialog's result and the template name that opened (or was tried last).
LONG dialog_open_modal(SDKDriverBaseC *driver, HWND owner, SDKDialogInfo *info, std::string *opened);
// Saves or puts back Window and SubWindow (those the driver has).
void dialog_window_tags(SDKDriverBaseC *driver, void (*step)(SDKTagBaseC *));
