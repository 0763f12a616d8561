// What an ISIS application shares with a driver's dialogs: the record of the
// modeless (extended) dialog, its callbacks and the exported dialog procedure.
#pragma once

#include <windows.h>

#include <cstddef>

struct ExtendedDialogRecord;

// The application's OK and Cancel callbacks; a negative answer is an ISIS status.
typedef LONG(WINAPI *PIXDIALOGCALLBACK)(ExtendedDialogRecord *record);

// Owned by the application; the driver writes the window field.
struct ExtendedDialogRecord {
    HWND window;              // the open modeless dialog, null once it is gone
    LONG okMode;              // not 0: opened for settings only
    DWORD dialogFlags;        // PIX_DRV_SET_DIALOG_* of the dialog
    PIXDIALOGCALLBACK ok;     // called on OK
    PIXDIALOGCALLBACK cancel; // called on Cancel
};
static_assert(sizeof(ExtendedDialogRecord) == 20, "ExtendedDialogRecord is 20 bytes");
static_assert(offsetof(ExtendedDialogRecord, okMode) == 4, "okMode at 4");
static_assert(offsetof(ExtendedDialogRecord, dialogFlags) == 8, "dialogFlags at 8");
static_assert(offsetof(ExtendedDialogRecord, ok) == 12, "ok at 12");
static_assert(offsetof(ExtendedDialogRecord, cancel) == 16, "cancel at 16");

// The application's preview callback, set into PreviewCallback (1681): the
// driver's handle block, the preview button's window and the number of its text.
typedef void(WINAPI *PIXPREVIEWCALLBACK)(LPVOID handleBlock, HWND button, LONG number);

// The application's paint callback of the area preview, set with
// PIX_DRV_SET_PAINT_CALLBACK: a code, a parameter and the application's user
// value; the answer is a status.
typedef LONG(WINAPI *PIXPAINTCALLBACK)(LONG code, LONG parameter, LONG userValue);

// The dialog procedure of every modal dialog of a driver module (an export).
extern "C" INT_PTR WINAPI SDKDialogFunc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
