// Run-time binding of the scanner-control library DOV.dll and of the maker's
// companion libraries: loader objects that load a library by full path,
// resolve its exports by name and keep the module handle, with call
// wrappers that answer a fixed fallback when an export is missing.
//
// Libraries are only ever loaded by absolute path: the maker's folders read
// from the registry, the folder of this driver module, or a path that the
// registry names. Nothing is loaded from the current folder.
#pragma once

#include <windows.h>

#include "companions.h"
#include "dov.h"
#include "lock.h"

// ---- registry and folders ------------------------------------------------

// Reads a REG_SZ value (the default value for a null name) of a key under
// HKEY_LOCAL_MACHINE, opened read-only, into `buffer` (always terminated).
// Answers 0, the Windows error (3 when the key does not exist), or -1 when
// the value is not REG_SZ.
LONG DadReadMachineString(const char *key, const char *value, char *buffer, DWORD size);

// Maker folders under "ProgramFilesDir", each with a trailing backslash.
enum : LONG {
    DAD_FOLDER_ROOT = 0,   // "\Dezode Electronics\"
    DAD_FOLDER_SHARED = 1, // "\Dezode Electronics\Shared Files\"
    DAD_FOLDER_HELP = 2,   // "\Dezode Electronics\Help\"
};

// Fills `buffer` with the maker folder of `kind` and answers 0; 87 for
// another kind, the registry error when "ProgramFilesDir" cannot be read,
// 206 when the path does not fit. On failure the buffer is left unchanged.
LONG GetMakerFolder(LONG kind, char *buffer, size_t size);

// The shared-files search for a companion library; null when nothing loads
// (the thread's last error tells why).
HMODULE LoadSharedLibrary(const char *name);

// HRESULT of the thread's last error (E_FAIL when there is none).
HRESULT DadHresultFromLastError();

// ---- loaders -------------------------------------------------------------

// A loader: module handle and one pointer per bound export. Unloading
// clears every export pointer, so the wrappers fall back afterwards.
class DadLibraryC {
public:
    DadLibraryC() = default;
    virtual ~DadLibraryC();
    DadLibraryC(const DadLibraryC &) = delete;
    DadLibraryC &operator=(const DadLibraryC &) = delete;

    // Resolves the exports in order; the first missing one answers the
    // HRESULT of error 127 and leaves it and the later ones null.
    virtual HRESULT bind() = 0;
    // Fills the zeroed 260-byte buffer with the file to load; answers it.
    virtual const char *name(char *buffer) = 0;

    // 0 when already loaded; else loads and binds. A failing bind leaves
    // the module loaded with the exports found before the missing one.
    HRESULT load();
    HRESULT unload();
    bool IsLoaded() const { return m_module != nullptr; }
    HMODULE module() const { return m_module; }

protected:
    // How the file is found.
    virtual HMODULE open(const char *file) = 0;
    // Clears every export pointer.
    virtual void clear() = 0;

    template <class F> HRESULT resolve(F &slot, const char *exportName)
    {
        slot = reinterpret_cast<F>(GetProcAddress(m_module, exportName));
        return slot ? S_OK : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    }

    HMODULE m_module = nullptr;
};

// Found by its full path.
class DadPathLibraryC : public DadLibraryC {
protected:
    HMODULE open(const char *file) override;
};

// Found by the shared-files search.
class DadSharedLibraryC : public DadLibraryC {
protected:
    HMODULE open(const char *file) override;
};

// razozaru.dll: where the driver's settings live. One process-wide object,
// shared by all drivers: acquire and release count its users, and the
// library is unloaded only when the last user releases it.
class PixProfileLibC : public DadSharedLibraryC {
public:
    HRESULT bind() override;
    const char *name(char *buffer) override;

    // Counts a user and loads on the first one (or while still unloaded);
    // answers the result of the load.
    HRESULT acquire();
    // Drops a user; unloads after the last one.
    HRESULT release();

    // Wrappers; without the export: "setscan.ini", the default, a copy of
    // the default, 0.
    LPCSTR GetPixProfileName(LPSTR buffer, DWORD size);
    LONG GetPixProfileInt(LPCSTR section, LPCSTR key, LONG defaultValue);
    DWORD GetPixProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size);
    BOOL WritePixProfileString(LPCSTR section, LPCSTR key, LPCSTR value);

protected:
    void clear() override;

private:
    SDKCriticalSectionC m_lock; // guards m_users and load/unload
    LONG m_users = 0;
    GETPIXPROFILENAMEPROC m_getName = nullptr;
    GETPIXPROFILEINTPROC m_getInt = nullptr;
    GETPIXPROFILESTRINGPROC m_getString = nullptr;
    WRITEPIXPROFILESTRINGPROC m_writeString = nullptr;
};

extern PixProfileLibC g_PixProfileLib;

// What a new driver does first: the driver log's level from the profile
// integer "WriteLog" (default 0) of `section` through the profile library,
// then the log's banner. Answers the level.
LONG StartDriverLog(const char *section);

// ZOVEDAVO.dll: the host-application record.
class AppInfoLibC : public DadSharedLibraryC {
public:
    ~AppInfoLibC() override;
    HRESULT bind() override;
    const char *name(char *buffer) override;
    // -1 without the export.
    LONG GetApplicationInformationExA(LPCSTR scannerName, APPLICATION_INFO *info);

protected:
    void clear() override;

private:
    GETAPPLICATIONINFORMATIONEXAPROC m_get = nullptr;
};

// DOV.dll at maker root + "DE550\DOV.dll": its five utility exports.
class QJUtilLibC : public DadPathLibraryC {
public:
    ~QJUtilLibC() override;
    HRESULT bind() override;
    const char *name(char *buffer) override;

    // Without the export: the HRESULT of error 127, false, or nothing.
    HRESULT GetScannerInformation(SCANNER_INFO *info);
    bool IgnoreUpdate(WORD tag);
    bool ForFlatbedOnly(WORD tag, DOV_TAG_CONTEXT *context);
    bool ForFeederOnly(WORD tag);
    void GetSDKDef(LONG id, LONG *value);

protected:
    void clear() override;

private:
    GETSCANNERINFORMATIONPROC m_getInfo = nullptr;
    IGNOREUPDATEPROC m_ignoreUpdate = nullptr;
    FORFLATBEDONLYPROC m_flatbedOnly = nullptr;
    FORFEEDERONLYPROC m_feederOnly = nullptr;
    GETSDKDEFPROC m_getSDKDef = nullptr;
};

// DOV.dll: the scanner-control object factory.
class ScanCtrlLibC : public DadPathLibraryC {
public:
    ~ScanCtrlLibC() override;
    HRESULT bind() override;
    const char *name(char *buffer) override;
    // The HRESULT of error 127 without the export.
    HRESULT CreateScannerCtrl(IScannerCtrl **scanner);

protected:
    void clear() override;

private:
    CREATESCANNERCTRLPROC m_create = nullptr;
};

// The path of DOV.dll (maker root + "DE550\DOV.dll") into a 260-byte buffer;
// empty when the maker folder cannot be read.
const char *DadScannerLibraryPath(char *buffer);
