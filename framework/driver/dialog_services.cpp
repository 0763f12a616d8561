// Dialog runners of the dialog engine. The modal runner keeps the driver's
// dialog state and the tag values around the dialog; the dialog itself is
// the seam's answer until the engine opens templates. The other runners are
// not built yet.
#include "dialog_services.h"

#include "device_selection.h"
#include "driver_base.h"
#include "localize.h"
#include "raise.h"
#include "scope.h"
#include "trace.h"

#include <string>

namespace {

SDKDialogRunHook g_dialogHook = nullptr;

} // namespace

SDKDialogRunHook SDKSetDialogRunHook(SDKDialogRunHook hook)
{
    SDKDialogRunHook old = g_dialogHook;
    g_dialogHook = hook;
    return old;
}

// Saves every tag value (unless NOSAVE), runs the dialog and flushes the
// saved values after OK; after Cancel restores them, calls the dialog's
// exitcancel export, refreshes the controls and answers 0 (the status with
// the RETURN flag). Any other failure restores, refreshes and is answered.
LONG SDKDriverBaseC::RunDialog(HWND owner, const char *name, DWORD flags)
{
    SDKLocGuardC guard(this);
    if (!g_dialogHook)
        SDKNotSupported("RunDialog");
    bool save = !(flags & PIX_DRV_SET_DIALOG_NOSAVE);
    if (save)
        TagSaveValue(0);
    LONG status;
    {
        // The owner window, dialog flags and dialog count come back on every path.
        SDKFlagScopeC ownerWindow(m_ownerWindow, owner);
        SDKFlagScopeC dialogFlags(m_dialogFlags, flags);
        ++m_openDialogs;
        SDKScopeGuardC opened([this] { --m_openDialogs; });
        status = g_dialogHook(this, owner, name, flags);
    }
    if (status == 0) {
        if (save)
            TagFlushValue(0);
        return 0;
    }
    SDKPrintf("dialog %s answered %ld\n", name ? name : "null", status);
    if (save)
        TagRestoreValue(0);
    if (status == PIX_ERR_CANCEL)
        CallExitCancel(name);
    UpdateControls(1);
    if (status == PIX_ERR_CANCEL && !(flags & PIX_DRV_SET_DIALOG_RETURN))
        return 0;
    return status;
}

// Config_1 enumerates the devices while the dialog runs; afterwards it takes
// its own current text, which writes the chosen pair to setscan.ini.
LONG SDKDriverBaseC::RunConfigureDialog(HWND owner)
{
    SDKPrintf("ConfigureDialog\n");
    SDKTagConfig_1C *config = SDKConfig1Of(this);
    if (config) {
        config->m_bListBuilt = false;
        config->m_bCurrentOnly = false;
    }
    LONG status = RunDialog(owner, "CONFIGUREDIALOG", PIX_DRV_SET_DIALOG_NOSAVE);
    if (config) {
        const std::string text = config->GetAscii();
        config->SetAscii(text.c_str());
    }
    return status;
}

LONG SDKDriverBaseC::RunSetDialog(HWND, DWORD) { SDKNotSupported("RunSetDialog"); }
LONG SDKDriverBaseC::RunAboutDialog(HWND) { SDKNotSupported("RunAboutDialog"); }
LONG SDKDriverBaseC::RunMoreDialog(HWND) { SDKNotSupported("RunMoreDialog"); }
LONG SDKDriverBaseC::RunAreaDialog(HWND, DWORD) { SDKNotSupported("RunAreaDialog"); }
LONG SDKDriverBaseC::RunExtendedDialog(HWND, LPVOID) { SDKNotSupported("RunExtendedDialog"); }
LONG SDKDriverBaseC::RunWiaDialog(HWND, LPVOID) { SDKNotSupported("RunWiaDialog"); }
