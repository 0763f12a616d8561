/*
 * Builds the statuses that refused paths and failed entries answer.
 */
#include "raise.h"

#include "trace.h"

void SDKNotSupported(const char *what)
{
    SDKPrintf("%s: not supported", what);
    SDKRaise(PIX_ERR_SOFTWARE);
}

LONG SDKStatusForm(LONG raised, WORD errorId)
{
    if ((DWORD(raised) >> 16) != 0xFFFF)
        return raised;
    // -4433 is 0xFFFFEEAF, so with error id 5 it becomes 0xEEAF0005.
    return LONG((DWORD(raised) << 16) | errorId);
}
