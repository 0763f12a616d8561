#include "error_text.h"

#include "driver_base.h"
#include "isis_runtime.h"
#include "localize.h"
#include "msgbox.h"
#include "scope.h"

#include <cstdio>

namespace {

constexpr LONG kGeneralTextSize = 132;
constexpr LONG kDriverTextSize = 256;
constexpr DWORD kDriverTextBase = 0xFF800000; // the driver's own text of an error id

// Of the calling thread: set while a text is built, so that a text asked for
// meanwhile answers only the code.
thread_local bool g_building = false;
// Of the calling thread: set from the start of a report until its box is
// answered, so that a report meanwhile (a refresh of the open dialog failing
// again) only answers its status. Another thread's report has a box of its own.
thread_local bool g_reporting = false;

// Without a driver a compound code is taken from its high 16 bits.
LONG report_status(SDKDriverBaseC *driver, LONG status)
{
    if (!driver && (DWORD(status) >> 16) != 0xFFFF)
        return LONG(0xFFFF0000 | (DWORD(status) >> 16));
    return status;
}

} // namespace

LONG SDKIsisCode(LONG status)
{
    DWORD s = DWORD(status);
    WORD high = WORD(s >> 16);
    return high == 0xFFFF ? LONG(SHORT(s & 0xFFFF)) : LONG(SHORT(high));
}

LONG SDKErrorText(SDKDriverBaseC *driver, LONG status, char *buffer, size_t size)
{
    if (status >= 0)
        return 0;
    status = report_status(driver, status);
    LONG code = SDKIsisCode(status);
    if (g_building)
        return code;
    SDKFlagScopeC<bool> building(g_building, true);

    char general[kGeneralTextSize] = {0};
    char own[kDriverTextSize] = {0};
    LPVOID block = driver ? driver->m_handleBlock : nullptr;
    if (PixErrorText(0, block, status, general, kGeneralTextSize) < 0)
        general[0] = 0;
    bool haveOwn = false;
    if (driver) {
        DWORD ownStatus = kDriverTextBase | (DWORD(status) & 0xFFFF);
        haveOwn = PixErrorText(0, block, LONG(ownStatus), own, kDriverTextSize) >= 0 && own[0];
    }
    if (buffer && size > 0) {
        if (haveOwn)
            snprintf(buffer, size, "%s [%s] (%ld)", general, own, code);
        else
            snprintf(buffer, size, "%s (%ld)", general, code);
    }
    return code;
}

LONG SDKReportError(SDKDriverBaseC *driver, LONG status)
{
    if (status >= 0)
        return 0;
    if (g_reporting)
        return SDKIsisCode(report_status(driver, status));
    SDKFlagScopeC<bool> reporting(g_reporting, true);
    SDKLocGuardC guard(driver);
    char text[SDK_ERROR_TEXT_SIZE] = {0};
    LONG code = SDKErrorText(driver, status, text, sizeof text);
    HWND owner = nullptr;
    if (driver && driver->m_dialogRunning && driver->m_dialogWindow)
        owner = driver->m_dialogWindow;
    SDKMessageBox(owner, text, SDKLocalize("RIZEZ Error").c_str(), MB_OK | MB_ICONINFORMATION);
    return code;
}
