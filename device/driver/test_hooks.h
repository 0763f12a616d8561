// The test seams that DE550.pxn exports (test_hooks.cpp) as a test loads
// them by name: the driver object of a PixMain handle, to hand back to the
// module's exported button functions and dialog callbacks, and the driver's
// own tags by name.
#pragma once

#include <windows.h>

class SDKDriverBaseC;

typedef SDKDriverBaseC *(WINAPI *DE550TESTHOOKDRIVERPROC)(LPVOID handle);
typedef LONG(WINAPI *DE550TESTHOOKTAGTEXTPROC)(LPVOID handle, LPCSTR name, LPSTR text, LONG size);
typedef LONG(WINAPI *DE550TESTHOOKSETTAGASCIIPROC)(LPVOID handle, LPCSTR name, LPCSTR text);
typedef LONG(WINAPI *DE550TESTHOOKTAGLONGPROC)(LPVOID handle, LPCSTR name, LONG *value);
typedef LONG(WINAPI *DE550TESTHOOKSETDRAINTIMEOUTPROC)(DWORD ms);
// The scan pipeline's threads start `starts` more times, then fail to (-1: always start).
typedef LONG(WINAPI *DE550TESTHOOKFAILTHREADSPROC)(LONG starts);
typedef int(WINAPI *DE550TESTHOOKBOXPROC)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
typedef LONG(WINAPI *DE550TESTHOOKSETMESSAGEBOXPROC)(DE550TESTHOOKBOXPROC hook);
typedef LONG(WINAPI *DE550TESTHOOKKEEPFREEDDRIVERSPROC)(LONG keep);
typedef LONG(WINAPI *DE550TESTHOOKFREEDDRIVERWRITESPROC)();
// While `hold` is not 0, nothing wakes a scan or filter thread that a queue holds back.
typedef LONG(WINAPI *DE550TESTHOOKHOLDWAKESPROC)(LONG hold);
