// Dialog runners of the dialog engine; not built yet.
#include "driver_base.h"
#include "raise.h"

LONG SDKDriverBaseC::RunSetDialog(HWND, DWORD) { SDKNotSupported("RunSetDialog"); }
LONG SDKDriverBaseC::RunAboutDialog(HWND) { SDKNotSupported("RunAboutDialog"); }
LONG SDKDriverBaseC::RunConfigureDialog(HWND) { SDKNotSupported("RunConfigureDialog"); }
LONG SDKDriverBaseC::RunMoreDialog(HWND) { SDKNotSupported("RunMoreDialog"); }
LONG SDKDriverBaseC::RunAreaDialog(HWND, DWORD) { SDKNotSupported("RunAreaDialog"); }
LONG SDKDriverBaseC::RunExtendedDialog(HWND, LPVOID) { SDKNotSupported("RunExtendedDialog"); }
LONG SDKDriverBaseC::RunWiaDialog(HWND, LPVOID) { SDKNotSupported("RunWiaDialog"); }
