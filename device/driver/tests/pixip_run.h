// What the tests of a page run through the installed PIXIP.PXN share: the
// driver's error box answered and a yield function that asks to stop.
#pragma once

#include <windows.h>

#include "isis.h"

// The driver's error box (a failed creation of the pipe shows one), answered.
inline int WINAPI answered_box(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }

// Asks to stop (a cancel) from the tick g_yieldFrom on.
inline LONG g_yieldFrom = 0;
inline LONG WINAPI stopping_yield() { return LONG(GetTickCount()) - g_yieldFrom >= 0 ? LONG(PIX_ERR_CANCEL) : 0; }

