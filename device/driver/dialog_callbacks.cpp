// The callbacks of the settings dialog that the dialog engine finds by name:
// the framework's runner saves, flushes and restores only the driver's own
// tags, so each callback pairs that with the same operation on the feeder.
#include "sdk_driver.h"

#include "driver_log.h"
#include "isis.h"

namespace {

// A feeder snapshot operation on all tags; a failure is only logged.
void feeder_snapshot(SDK_DRIVERC *d, DWORD message)
{
    if (!d->m_feeder.Get())
        return;
    DAD_LOG_FAILED(d->m_feeder->DrvSend(message, 0, 0));
}

// Runs one callback: nothing is thrown out of an export; answers 0.
template <class Body> LONG callback(SDKDriverBaseC *driver, const char *name, Body body)
{
    try {
        DadLogScopeC scope(name);
        if (driver)
            body(static_cast<SDK_DRIVERC *>(driver));
    } catch (LONG status) {
        WriteDriverLog("%s error %ld", name, long(status));
    } catch (...) {
        WriteDriverLog("%s error %ld", name, long(PIX_ERR_SOFTWARE));
    }
    return 0;
}

} // namespace

extern "C" LONG WINAPI SETDIALOG_start(SDKDriverBaseC *driver, HWND)
{
    return callback(driver, "SETDIALOG_start()", [](SDK_DRIVERC *d) { feeder_snapshot(d, PIX_TAG_SAVE_VALUE); });
}

extern "C" LONG WINAPI SETDIALOG_exit(SDKDriverBaseC *driver, HWND)
{
    return callback(driver, "SETDIALOG_exit()", [](SDK_DRIVERC *d) { feeder_snapshot(d, PIX_TAG_FLUSH_VALUE); });
}

extern "C" LONG WINAPI SETDIALOG_exitcancel(SDKDriverBaseC *driver, HWND)
{
    return callback(driver, "SETDIALOG_cancel()", [](SDK_DRIVERC *d) {
        feeder_snapshot(d, PIX_TAG_RESTORE_VALUE);
        if (LONG status = d->update(nullptr))
            WriteDriverLog("pDriver->update(NULL) error %d", int(status));
    });
}
