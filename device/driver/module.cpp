// DE550.pxn's module entries: DllMain keeps the module's instance handle for
// SDKMiniDrv and the dialogs and releases the run time's pool at an unload
// (every reason succeeds); SDKMiniDrv is the module's second ISIS entry.
#include <windows.h>

#include "dad_private.h"
#include "isis_runtime.h"
#include "module_runtime.h"
#include "sdk_driver.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DadSetModuleInstance(instance);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        ModuleRuntimeRelease(reserved != nullptr);
    }
    return TRUE;
}

// ---- the second ISIS entry ----

extern "C" LONG WINAPI SDKMiniDrv(LPVOID handle, WORD message, LONG lParam1, LONG lParam2)
{
    return SDKGuard([&]() -> LONG {
        WriteDriverLog("mini start");
        DriverLogMessageIn(handle, message, lParam1, lParam2);
        DriverLogMessageOut(message, lParam1, lParam2, 0);
        WriteDriverLog("1");
        WriteDriverLog("2");
        LONG status;
        if (message == PIX_DRV_GETINST) {
            HINSTANCE *out = DadPointer<HINSTANCE>(lParam2);
            if (out) {
                *out = DadModuleInstance();
                status = 0;
            } else {
                status = PIX_ERR_BAD_PARAMETER;
            }
        } else {
            status = PixDefaultMessage(handle, message, lParam1, lParam2);
        }
        WriteDriverLog("mini end");
        return status;
    });
}
