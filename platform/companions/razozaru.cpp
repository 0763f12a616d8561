// Stand-in for razozaru.dll, the maker's profile library: the driver's own
// settings live in "setscan.ini" in the Windows folder, the same file that
// the framework reads.
#include "companions.h"
#include "module_runtime.h"

#include <cstring>

namespace {

constexpr const char *kProfileFile = "setscan.ini";

} // namespace

extern "C" {

LPCSTR WINAPI GetPixProfileName(LPSTR buffer, DWORD size)
{
    if (!buffer || size == 0)
        return kProfileFile;
    lstrcpynA(buffer, kProfileFile, int(size));
    return buffer;
}

LONG WINAPI GetPixProfileInt(LPCSTR section, LPCSTR key, LONG defaultValue)
{
    if (!section || !key)
        return defaultValue;
    return LONG(GetPrivateProfileIntA(section, key, defaultValue, kProfileFile));
}

DWORD WINAPI GetPixProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = 0;
    if (!section || !key) {
        lstrcpynA(buffer, defaultValue ? defaultValue : "", int(size));
        return DWORD(strlen(buffer));
    }
    return GetPrivateProfileStringA(section, key, defaultValue ? defaultValue : "", buffer, size, kProfileFile);
}

BOOL WINAPI WritePixProfileString(LPCSTR section, LPCSTR key, LPCSTR value)
{
    if (!section || !key)
        return FALSE;
    return WritePrivateProfileStringA(section, key, value, kProfileFile);
}

} // extern "C"

// What the run time keeps for the module goes with each unload.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH)
        ModuleRuntimeRelease(reserved != nullptr);
    return TRUE;
}
