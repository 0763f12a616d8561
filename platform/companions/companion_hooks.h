// Test hooks of the companion-library stand-ins. The driver never calls
// these. Tests reach the installed copies (the files the driver loads) by
// their full path, CompanionInstalledPath, and keep them loaded while they
// configure them.
#pragma once

#include <windows.h>

#include <string>

#include "companions.h"

extern "C" {
// ---- ZOVEDAVO.dll ----
// Back to the defaults: every word 0, empty journal.
typedef void(WINAPI *ZOVTESTRESETPROC)(void);
// The 32-bit word at byte `offset` (4 to 584) of every record filled later.
typedef void(WINAPI *ZOVTESTSETWORDPROC)(LONG offset, DWORD value);
// Status answered by GetApplicationInformationExA (0 by default).
typedef void(WINAPI *ZOVTESTSETSTATUSPROC)(LONG status);
// Number of calls so far; copies the scanner name of call `index`.
typedef LONG(WINAPI *ZOVTESTCALLSPROC)(LONG index, LPSTR scanner, LONG size);

// ---- nekhelp.dll ----
typedef void(WINAPI *NEKTESTRESETPROC)(void);
// Number of journalled calls; copies entry `index`: "DadSetModuleHandle
// 0x10000000" (the handle's value), "DadSetLanguageID 1033", "DadHelpA
// 0x00010042 DE550 1 102" (window, file, command, context).
typedef LONG(WINAPI *NEKTESTCALLSPROC)(LONG index, LPSTR entry, LONG size);

// ---- LX1.dll ----
// Locale answered by PixLocalizeGetLocale (1033 by default).
typedef void(WINAPI *LXTESTSETLOCALEPROC)(LONG locale);
}

// The file that the utility.exe stand-in leaves when it runs: its own path
// and its command line, one per line. Tests delete it before they start it.
inline std::string UtilityMarkerPath()
{
    char dir[MAX_PATH] = {0};
    DWORD n = GetTempPathA(sizeof dir, dir);
    return n && n < sizeof dir ? std::string(dir) + "DE550 utility.marker" : std::string();
}

// The maker's shared-files folder + name, as ./run installs it.
inline std::string CompanionInstalledPath(const char *name)
{
    char dir[MAX_PATH] = {0};
    DWORD size = sizeof dir - 1;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &key))
        return std::string();
    DWORD type = 0;
    LONG rc = RegQueryValueExA(key, "ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE *>(dir), &size);
    RegCloseKey(key);
    if (rc || type != REG_SZ)
        return std::string();
    return std::string(dir) + "\\Dezode Electronics\\Shared Files\\" + name;
}

// The installed ZOVEDAVO.dll held while a test configures it.
class ZovHooksC {
public:
    ZovHooksC() : m_module(LoadLibraryA(CompanionInstalledPath("ZOVEDAVO.dll").c_str()))
    {
        if (m_module) {
            reset = proc<ZOVTESTRESETPROC>("ZovTestReset");
            setWord = proc<ZOVTESTSETWORDPROC>("ZovTestSetWord");
        }
    }
    ~ZovHooksC()
    {
        if (m_module)
            FreeLibrary(m_module);
    }
    ZovHooksC(const ZovHooksC &) = delete;
    ZovHooksC &operator=(const ZovHooksC &) = delete;

    bool ok() const { return reset && setWord; }

    ZOVTESTRESETPROC reset = nullptr;
    ZOVTESTSETWORDPROC setWord = nullptr;

private:
    template <class F> F proc(const char *name)
    {
        return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(m_module, name)));
    }

    HMODULE m_module;
};
