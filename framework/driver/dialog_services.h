// What the driver framework uses of the dialog engine (framework/dialogs),
// which defines these in the library above the driver: the modeless
// dialog's state and the dialog exports. The runners and the walks of the
// control list are operations of SDKDriverBaseC.
#pragma once

#include <windows.h>

#include <string>

class SDKDriverBaseC;
struct SDKModelessDialogInfo;

// The procedure of the modeless dialog and the end of its tag scope
// (restore not 0: saved values back; 0: the current ones kept).
INT_PTR CALLBACK SDKModelessDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void SDKModelessDialogFinish(SDKDriverBaseC *driver, SDKModelessDialogInfo *record, LONG restore);

// Calls the driver module's export "<name><suffix>" (else
// "_<name><suffix>@8") with (driver, window); false when it has neither.
bool SDKCallDialogExport(SDKDriverBaseC *driver, const std::string &name, const char *suffix, HWND window, LONG *status);

// The open modeless dialog's window, or null.
HWND SDKModelessDialogWindow(SDKDriverBaseC *driver);
// The modeless dialog's application record asks for settings only.
bool SDKModelessOkMode(SDKDriverBaseC *driver);
// Destroys an open modeless dialog (ending its scope with the current values).
void SDKModelessDialogEnd(SDKDriverBaseC *driver);
// With the modeless dialog open, it takes over the restore of UseOldAffects
// until it ends; answers whether it did.
bool SDKModelessHoldOldAffects(SDKDriverBaseC *driver);
// The end's step for the dialogs (driver_life.h): the open modeless dialog
// destroyed on the thread that made it, with its controls and timers, its
// values not put back (the driver's end follows), the application's record
// told once the window is gone, its localisation scope left; its last
// message lets its hold on the engine's classes go. From another thread the
// dialog's own thread ends it (a message sent with a time-out); a dialog
// thread that does not answer in time has the window cut loose: it does
// nothing more and holds the driver until its thread destroys it (at its
// next message) or ends, and the application's record keeps the window.
// Modal dialogs are their holders' and stay. Nothing is left for a later
// call to do.
void SDKEndDialogWindows(SDKDriverBaseC *driver);
// The driver's end: SDKEndDialogWindows, then the modeless record.
void SDKReleaseDialogs(SDKDriverBaseC *driver);
