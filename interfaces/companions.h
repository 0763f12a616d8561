// The scanner maker's companion libraries, found in its shared-files folder:
// razozaru.dll (profile access), ZOVEDAVO.dll (host-application record),
// nekhelp.dll (help) and LX1.dll (localisation). All exports are stdcall
// with undecorated names, found with GetProcAddress.
#pragma once

#include <windows.h>

#include <cstddef>

// Registry key (HKEY_LOCAL_MACHINE) of the shared-files folder: its default
// value is the folder, a value named like a library is that library's path.
constexpr const char *DAD_SHARED_FILES_KEY = "SOFTWARE\\Dezode Electronics Inc.\\Shared Files";

// ---- razozaru.dll ----
extern "C" {
// Copies the profile file's name into the buffer and answers the buffer.
typedef LPCSTR(WINAPI *GETPIXPROFILENAMEPROC)(LPSTR buffer, DWORD size);
typedef LONG(WINAPI *GETPIXPROFILEINTPROC)(LPCSTR section, LPCSTR key, LONG defaultValue);
// Answers the number of characters copied (terminator not counted).
typedef DWORD(WINAPI *GETPIXPROFILESTRINGPROC)(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                               DWORD size);
typedef BOOL(WINAPI *WRITEPIXPROFILESTRINGPROC)(LPCSTR section, LPCSTR key, LPCSTR value);
}

// ---- ZOVEDAVO.dll ----
#pragma pack(push, 1)
// The host-application record. The caller sets size to 588 and zeroes the
// rest; the driver reads only folio_disabled and flags.
struct APPLICATION_INFO {
    DWORD size;               // 0: 588
    char application[260];    // 4: file name of the host program
    char scanner[128];        // 264: the scanner name asked about
    BYTE reserved1[76];       // 392
    LONG folio_disabled;      // 468: not 0: the host does not allow folio scanning
    BYTE reserved2[80];       // 472
    DWORD flags;              // 552: APPINFO_*
    BYTE reserved3[32];       // 556
};
#pragma pack(pop)
static_assert(sizeof(APPLICATION_INFO) == 588, "host-application record is 588 bytes");
static_assert(offsetof(APPLICATION_INFO, folio_disabled) == 468, "layout");
static_assert(offsetof(APPLICATION_INFO, flags) == 552, "layout");

// Flags of APPLICATION_INFO.
enum : DWORD {
    APPINFO_MANUALFEED_OFF = 0x1, // manual feed is forced off after a settings restore
};

extern "C" {
// Fills the record for the running host; answers 0 or a negative value.
typedef LONG(WINAPI *GETAPPLICATIONINFORMATIONEXAPROC)(LPCSTR scannerName, APPLICATION_INFO *info);
}

// ---- nekhelp.dll ----
extern "C" {
typedef BOOL(WINAPI *DADSETMODULEHANDLEPROC)(HINSTANCE module);
typedef BOOL(WINAPI *DADSETLANGUAGEIDPROC)(WORD language);
typedef BOOL(WINAPI *DADHELPAPROC)(HWND window, LPCSTR file, UINT command, ULONG_PTR data);
}

// ---- LX1.dll ----
extern "C" {
// The locale number for the ISIS run time's set-locale call.
typedef LONG(WINAPI *PIXLOCALIZEGETLOCALEPROC)(void);
}
