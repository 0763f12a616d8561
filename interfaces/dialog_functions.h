// The button functions that a driver module exports for its dialog
// templates: each takes the driver object and the button's window and
// answers an ISIS status. SDKDefaultFunc is exported under its plain name,
// the readers as "_<name>@8".
#pragma once

#include <windows.h>

class SDKDriverBaseC;

typedef LONG(WINAPI *SDKBUTTONFUNC)(SDKDriverBaseC *driver, HWND button);

extern "C" {
LONG WINAPI SDKDefaultFunc(SDKDriverBaseC *driver, HWND button);
LONG WINAPI SDKDitherAReadFunc(SDKDriverBaseC *driver, HWND button);
LONG WINAPI SDKDitherBReadFunc(SDKDriverBaseC *driver, HWND button);
LONG WINAPI SDKGammaMonoReadFunc(SDKDriverBaseC *driver, HWND button);
LONG WINAPI SDKGammaRedReadFunc(SDKDriverBaseC *driver, HWND button);
LONG WINAPI SDKGammaGreenReadFunc(SDKDriverBaseC *driver, HWND button);
LONG WINAPI SDKGammaBlueReadFunc(SDKDriverBaseC *driver, HWND button);
}
