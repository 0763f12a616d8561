// A profile library without WritePixProfileString.
#include "companions.h"

extern "C" {
// Answers the same for each section and key: the name partial.ini, the string partial, and an
// integer default raised by 1000, so 5 gives 1005.
LPCSTR WINAPI GetPixProfileName(LPSTR buffer, DWORD size)
{
    if (buffer && size)
        lstrcpynA(buffer, "partial.ini", int(size));
    return buffer;
}
LONG WINAPI GetPixProfileInt(LPCSTR, LPCSTR, LONG defaultValue) { return defaultValue + 1000; }
DWORD WINAPI GetPixProfileString(LPCSTR, LPCSTR, LPCSTR, LPSTR buffer, DWORD size)
{
    if (!buffer || !size)
        return 0;
    lstrcpynA(buffer, "partial", int(size));
    return DWORD(lstrlenA(buffer));
}
}
