// Test hooks of the simulated scanner-control library DOV.dll. The driver
// never calls these; tests configure the simulator and read its journal.
//
// Tests reach the very module the driver loads: DovHooks loads DOV.dll by
// its installed path (the maker's folder under "ProgramFilesDir") and keeps
// it loaded, so the simulator's state lives as long as the DovHooks object.
#pragma once

#include <windows.h>

#include <string>

#include "dov.h"

extern "C" {
// Back to the state after loading: default profile, routing, page source,
// default-table overrides; empty journal, no failures.
typedef void(WINAPI *DOVTESTRESETPROC)(void);
// What GetScannerInformation reports (its size word is ignored); null
// restores the built-in profile.
typedef void(WINAPI *DOVTESTSETPROFILEPROC)(const SCANNER_INFO *profile);
typedef void(WINAPI *DOVTESTGETPROFILEPROC)(SCANNER_INFO *profile);
// Number of journal entries; copies entry `index` into buffer ("" when absent).
typedef LONG(WINAPI *DOVTESTJOURNALPROC)(LONG index, LPSTR buffer, LONG size);
typedef void(WINAPI *DOVTESTCLEARJOURNALPROC)(void);
// The calls whose journal entry starts with `prefix` answer `status`: only
// the occurrence-th such call, or every one for occurrence 0.
typedef void(WINAPI *DOVTESTFAILPROC)(LPCSTR prefix, LONG occurrence, LONG status);
typedef void(WINAPI *DOVTESTCLEARFAILURESPROC)(void);
// Objects of the library (scanner control, units, page lists) still alive.
typedef LONG(WINAPI *DOVTESTLIVEOBJECTSPROC)(void);
}

// Bits of a routing rule (DovTestSetRoute).
enum : LONG {
    DOV_ROUTE_DEFAULT = -1,      // back to the built-in policy for the tag
    DOV_ROUTE_SHARED = 0,
    DOV_ROUTE_FLATBED_ONLY = 1,
    DOV_ROUTE_FEEDER_ONLY = 2,
    DOV_ROUTE_IGNORE_UPDATE = 4,
};

// The installed library's path: ProgramFilesDir + "\Dezode Electronics\DE550\DOV.dll".
inline std::string DovInstalledPath()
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
    return std::string(dir) + "\\Dezode Electronics\\" + DOV_RELATIVE_PATH;
}

class DovHooks {
public:
    DovHooks() : module_(LoadLibraryA(DovInstalledPath().c_str()))
    {
        bind(reset, "DovTestReset");
        bind(setProfile, "DovTestSetProfile");
        bind(getProfile, "DovTestGetProfile");
        bind(journal, "DovTestJournal");
        bind(clearJournal, "DovTestClearJournal");
        bind(fail, "DovTestFail");
        bind(clearFailures, "DovTestClearFailures");
        bind(liveObjects, "DovTestLiveObjects");
    }
    ~DovHooks()
    {
        if (module_)
            FreeLibrary(module_);
    }
    DovHooks(const DovHooks &) = delete;
    DovHooks &operator=(const DovHooks &) = delete;

    bool ok() const { return module_ && reset && journal; }
    HMODULE module() const { return module_; }
    template <class F> F proc(const char *name) const
    {
        return module_ ? reinterpret_cast<F>(GetProcAddress(module_, name)) : nullptr;
    }

    // Journal entry `index` as a string.
    std::string entry(LONG index) const
    {
        char text[512] = {0};
        journal(index, text, sizeof text);
        return text;
    }
    LONG entries() const { return journal(0, nullptr, 0); }

    DOVTESTRESETPROC reset = nullptr;
    DOVTESTSETPROFILEPROC setProfile = nullptr;
    DOVTESTGETPROFILEPROC getProfile = nullptr;
    DOVTESTJOURNALPROC journal = nullptr;
    DOVTESTCLEARJOURNALPROC clearJournal = nullptr;
    DOVTESTFAILPROC fail = nullptr;
    DOVTESTCLEARFAILURESPROC clearFailures = nullptr;
    DOVTESTLIVEOBJECTSPROC liveObjects = nullptr;

private:
    template <class F> void bind(F &f, const char *name) { f = proc<F>(name); }
    HMODULE module_;
};
