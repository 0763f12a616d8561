// What the tests of a page run through the installed PIXIP.PXN share: the
// driver's error box answered, a yield function that asks to stop, and the
// files of the ISIS folder.
#pragma once

#include <windows.h>

#include <string>

#include "isis.h"
#include "pixip.h"

// The driver's error box (a failed creation of the pipe shows one), answered.
inline int WINAPI answered_box(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }

// Asks to stop (a cancel) from the tick g_yieldFrom on.
inline LONG g_yieldFrom = 0;
inline LONG WINAPI stopping_yield() { return LONG(GetTickCount()) - g_yieldFrom >= 0 ? LONG(PIX_ERR_CANCEL) : 0; }

// A file of the ISIS folder under the Windows folder.
inline std::string isis_file(const char *name)
{
    char folder[MAX_PATH] = {0};
    GetWindowsDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\" PIXIP_FOLDER "\\" + name;
}
