// Settings, paths and the scanner-control library of the TWAIN proxy. Every
// key is opened read-only and never created; every library is loaded by its
// full path below the maker's folder.
#include "proxy.h"

#include "dov.h"

#include <atomic>

namespace {

constexpr const char *kSettingsKey = "Software\\Dezode Electronics Inc.\\TitleSwap";
constexpr const char *kWriteLogValue = "writelog";
constexpr const char *kWindowsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char *kProgramFilesValue = "ProgramFilesDir";
constexpr const char *kMakerFolder = "\\Dezode Electronics\\";

constexpr const char *kProfileFile = "setscan.ini"; // in the Windows folder
constexpr const char *kProfileSection = "DE550";
constexpr const char *kSimulationKey = "Dov_Simulation";

constexpr const char *kScannerInfoExport = "GetScannerInformation";

// Appends `part` to the path held in `path`; a result that would not fit
// answers ERROR_FILENAME_EXCED_RANGE and leaves the path as it was.
LONG path_append(char (&path)[MAX_PATH], const char *part)
{
    size_t have = strnlen(path, MAX_PATH);
    size_t add = strlen(part);
    if (have >= MAX_PATH || add >= MAX_PATH - have)
        return ERROR_FILENAME_EXCED_RANGE;
    memcpy(path + have, part, add + 1);
    return ERROR_SUCCESS;
}

// "X:\..." or "\\server\...".
bool is_full_path(const char *path)
{
    auto sep = [](char c) { return c == '\\' || c == '/'; };
    bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
                 sep(path[2]);
    return drive || (sep(path[0]) && sep(path[1]));
}

} // namespace

// ---- settings key -------------------------------------------------------

SettingsKey &SettingsKey::operator=(SettingsKey &&other) noexcept
{
    if (this != &other) {
        close_key();
        m_key = other.m_key;
        other.m_key = nullptr;
    }
    return *this;
}

void SettingsKey::close_key()
{
    if (m_key)
        RegCloseKey(m_key);
    m_key = nullptr;
}

SettingsKey open_settings_key()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return SettingsKey();
    return SettingsKey(key);
}

DWORD read_writelog(const SettingsKey &key)
{
    if (!key.get())
        return 0;
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    if (RegQueryValueExA(key.get(), kWriteLogValue, nullptr, &type, reinterpret_cast<BYTE *>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return 0;
    return value;
}

// ---- paths ----------------------------------------------------------------

LONG get_program_files_dir(char *buffer, DWORD *size)
{
    if (!buffer || !size || *size == 0)
        return ERROR_INVALID_PARAMETER;
    DWORD room = *size;
    buffer[0] = 0;
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kWindowsKey, 0, KEY_QUERY_VALUE, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    DWORD type = 0;
    DWORD bytes = room - 1; // room for a terminator the value may lack
    rc = RegQueryValueExA(key, kProgramFilesValue, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &bytes);
    RegCloseKey(key);
    if (rc == ERROR_SUCCESS && type != REG_SZ)
        rc = ERROR_DATATYPE_MISMATCH;
    if (rc != ERROR_SUCCESS) {
        buffer[0] = 0;
        return rc;
    }
    buffer[bytes] = 0;
    *size = DWORD(strlen(buffer));
    return ERROR_SUCCESS;
}

LONG get_maker_folder(char (&path)[MAX_PATH])
{
    DWORD size = MAX_PATH;
    LONG rc = get_program_files_dir(path, &size);
    // An empty or relative folder would make the libraries load from
    // wherever the process happens to stand.
    if (rc == ERROR_SUCCESS && !is_full_path(path))
        rc = ERROR_PATH_NOT_FOUND;
    if (rc == ERROR_SUCCESS)
        rc = path_append(path, kMakerFolder);
    if (rc != ERROR_SUCCESS)
        path[0] = 0;
    return rc;
}

LONG get_maker_file(char (&path)[MAX_PATH], const char *relative)
{
    LONG rc = get_maker_folder(path);
    if (rc == ERROR_SUCCESS)
        rc = path_append(path, relative);
    if (rc != ERROR_SUCCESS)
        path[0] = 0;
    return rc;
}

HRESULT hresult_from_error(DWORD error) { return error ? HRESULT_FROM_WIN32(error) : E_FAIL; }

// ---- simulation and the scanner-control library ---------------------------

namespace {

std::atomic<HMODULE> g_scannerLibrary{nullptr}; // DOV.dll once a query loaded it

} // namespace

void release_scanner_library(bool exiting)
{
    HMODULE library = g_scannerLibrary.exchange(nullptr);
    if (library && !exiting)
        FreeLibrary(library);
}

bool simulation_switch() { return GetPrivateProfileIntA(kProfileSection, kSimulationKey, 0, kProfileFile) != 0; }

HRESULT GetScannerInfo(SCANNER_INFO *info)
{
    write_trace("GetScannerInfo start");
    char path[MAX_PATH];
    LONG rc = get_maker_file(path, DOV_RELATIVE_PATH);
    if (rc != ERROR_SUCCESS)
        return hresult_from_error(rc);
    write_trace("GetScannerInfo pPath = %s", path);

    // One reference, taken by the first call and kept until this module goes.
    HMODULE library = g_scannerLibrary.load();
    if (!library) {
        library = LoadLibraryA(path);
        if (!library) {
            DWORD error = GetLastError();
            write_trace("LoadLibrary Error");
            return hresult_from_error(error);
        }
        HMODULE none = nullptr;
        if (!g_scannerLibrary.compare_exchange_strong(none, library)) {
            FreeLibrary(library); // another thread's call was first
            library = none;
        }
    }
    auto get = reinterpret_cast<GETSCANNERINFORMATIONPROC>(GetProcAddress(library, kScannerInfoExport));
    if (!get) {
        DWORD error = GetLastError();
        write_trace("GetProcAddress Error");
        return hresult_from_error(error);
    }
    HRESULT hr = get(info);
    write_trace("GetScannerInfo end hr = %08X", unsigned(hr));
    return hr;
}
