// What the exports called by the dialog engine share: the start and end
// lines in the driver log, nothing thrown across the export, and the feeder
// snapshot paired with the framework's own.
#pragma once

#include <windows.h>

#include "driver_log.h"
#include "isis.h"
#include "sdk_driver.h"
#include "unit_messages.h"

// Runs the body of an export named `name` ("SETDIALOG_start()"): "<name>
// start" and "<name> end" in the log; a raised status is logged and
// answered as 0. Without a driver the body is skipped, unless it takes a
// null driver (`withoutDriver`). Answers the body's answer.
template <class Body>
LONG DadDialogExport(SDKDriverBaseC *driver, const char *name, Body body, bool withoutDriver = false)
{
    try {
        DadLogScopeC scope(name);
        LONG answer = driver || withoutDriver ? body(static_cast<SDK_DRIVERC *>(driver)) : 0;
        scope.End();
        return answer;
    } catch (LONG status) {
        WriteDriverLog("%s error %ld", name, long(status));
    } catch (...) {
        WriteDriverLog("%s error %ld", name, long(PIX_ERR_SOFTWARE));
    }
    return 0;
}

// One step of a callback whose failure is logged and does not stop the
// steps after it.
template <class Step> void DadLoggedStep(Step step)
{
    try {
        step();
    } catch (LONG status) {
        DAD_LOG_ERROR(status);
    } catch (...) {
        DAD_LOG_ERROR(PIX_ERR_SOFTWARE);
    }
}

// A snapshot operation on the feeder's driver (0: every tag); a failure is
// logged. Answers the feeder's status.
inline LONG DadFeederSnapshot(SDK_DRIVERC *d, LONG (*operation)(IUnitDriver *, WORD), WORD tag)
{
    return DAD_LOG_FAILED(operation(d->m_feeder.Get(), tag));
}

// ---- help (help_exports.cpp) ----
// The help context of a dialog's help kind (0 to 4); 0 for another kind.
LONG HelpContextOf(LONG kind);
// The maker's help for the kind, or Windows Help without the help library;
// answers 0.
LONG ShowHelp(SDKDriverBaseC *driver, HWND window, LONG kind);
