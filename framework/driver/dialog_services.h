// What the driver framework needs of the dialog engine, in its least form:
// the bound-control interface of the driver's control list. The dialog
// runners are operations of SDKDriverBaseC (dialog_services.cpp) and answer
// "not supported" until the dialog engine is built.
#pragma once

#include <windows.h>

// A dialog control bound to a tag through its window text.
class SDKControlC {
public:
    virtual ~SDKControlC() = default;
    virtual void Update() = 0;      // refreshes the control from its tag
    virtual HWND GetWindow() = 0;   // the control's window
    virtual WORD GetTagID() = 0;    // the number of the bound tag (0: a private tag)
};

class SDKDriverBaseC;

// The modal runner's seam while the dialog engine opens no templates: the
// hook stands for the user of the named dialog and answers 0 (OK) or -4526
// (Cancel). Tests install one; without a hook a modal dialog answers
// "not supported". Answers the previous hook.
typedef LONG (*SDKDialogRunHook)(SDKDriverBaseC *driver, HWND owner, const char *name, DWORD flags);
SDKDialogRunHook SDKSetDialogRunHook(SDKDialogRunHook hook);
