// The dialog runners of the ISIS dialog messages. Each runs the modal or the
// modeless runner of the dialog engine (framework/dialogs) with its template.
#include "dialog_services.h"

#include "device_selection.h"
#include "driver_base.h"
#include "localize.h"
#include "raise.h"
#include "scope.h"
#include "trace.h"

#include <string>

namespace {

// The dialog-open flag for the run of a SET, MORE or AREA dialog.
template <class Run> LONG with_dialog_open(SDKDriverBaseC &d, Run run)
{
    d.m_dialogRunning = TRUE;
    struct Reset {
        SDKDriverBaseC &d;
        ~Reset() { d.m_dialogRunning = FALSE; }
    } reset{d};
    return run();
}

} // namespace

LONG SDKDriverBaseC::RunSetDialog(HWND owner, DWORD flags)
{
    return with_dialog_open(*this, [&] { return RunDialog(owner, "SETDIALOG", flags); });
}

LONG SDKDriverBaseC::RunAreaDialog(HWND owner, DWORD flags)
{
    return with_dialog_open(*this, [&] { return RunDialog(owner, "AREADIALOG", flags); });
}

LONG SDKDriverBaseC::RunMoreDialog(HWND owner)
{
    return with_dialog_open(*this, [&] { return RunDialog(owner, "MOREDIALOG", 0); });
}

LONG SDKDriverBaseC::RunAboutDialog(HWND owner) { return RunDialog(owner, "ABOUTDIALOG", 0); }

// Config_1 enumerates the devices while the dialog runs; afterwards it takes
// its own current text, which writes the chosen pair to setscan.ini.
LONG SDKDriverBaseC::RunConfigureDialog(HWND owner)
{
    SDKPrintfCat(SDK_TRACE_ISIS_MSG, "ConfigureDialog\n");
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

LONG SDKDriverBaseC::RunExtendedDialog(HWND owner, LPVOID application)
{
    return RunModelessDialog(owner, "EXTENDEDDIALOG", application);
}

LONG SDKDriverBaseC::RunWiaDialog(HWND owner, LPVOID application)
{
    return RunModelessDialog(owner, "WIADIALOG", application);
}
