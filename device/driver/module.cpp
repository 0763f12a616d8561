// DE550.pxn module entry: keeps the module's instance handle for
// SDKMiniDrv and the dialogs; every reason succeeds.
#include <windows.h>

#include "sdk_driver.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DadSetModuleInstance(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
