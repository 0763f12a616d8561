// The one seam through which the driver shows message boxes. Tests install a
// hook that answers instead of a window, so that nothing ever blocks them.
#pragma once

#include <windows.h>

typedef int(WINAPI *SDKMessageBoxHook)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Shows the box (or asks the hook) and answers the button, as MessageBoxA.
int SDKMessageBox(HWND owner, const char *text, const char *caption, UINT type);

// Installs a hook (null restores the real box); answers the previous hook.
SDKMessageBoxHook SDKMessageBoxTestSetHook(SDKMessageBoxHook hook);
