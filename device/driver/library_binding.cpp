// Loaders of the scanner-control library and the companion libraries, the
// shared-files search and the maker folders.
#include "library_binding.h"

#include <cstdio>
#include <cstring>

#include "dad_private.h"
#include "driver_base.h"
#include "driver_log.h"

namespace {

// Finds, loads and binds the DLLs that the driver needs at run time. load() asks the derived class
// for a file name, opens it by that class's rule and lets bind() fill the export pointers, which
// the call wrappers test before use, answering a fallback while they are null. Folders come from
// HKEY_LOCAL_MACHINE through DadReadMachineString, and loads go through try_load, which refuses
// relative paths. The reason for a failure travels in the thread's last error, so nothing may
// overwrite it between a failed open and DadHresultFromLastError.
constexpr const char *kWindowsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char *kProfileFallback = "setscan.ini";

// Indexed by the DAD_FOLDER_ values, so the order must match that enum. The leading backslash
// joins on to "ProgramFilesDir", which is stored without a trailing one.
const char *const kMakerFolders[] = {
    "\\Dezode Electronics\\",
    "\\Dezode Electronics\\Shared Files\\",
    "\\Dezode Electronics\\Help\\",
};

bool is_absolute(const char *path)
{
    if (!path || !path[0])
        return false;
    // The separator after the colon is required: "C:\x.dll" passes, while "C:x.dll" is relative to
    // the current folder of that drive and fails. The tests run left to right and stop at the
    // terminator of a short string.
    bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
                 (path[2] == '\\' || path[2] == '/');
    bool unc = path[0] == '\\' && path[1] == '\\';
    return drive || unc;
}

// "%s\%s" (or "%s%s" when the folder ends in a separator) into a 260-byte
// buffer; false when it does not fit.
bool join_path(char *out, const char *folder, const char *name)
{
    size_t n = strlen(folder);
    const char *sep = (n > 0 && (folder[n - 1] == '\\' || folder[n - 1] == '/')) ? "" : "\\";
    int written = snprintf(out, MAX_PATH, "%s%s%s", folder, sep, name);
    return written > 0 && written < MAX_PATH;
}

// One attempt of the search: only absolute paths are tried.
HMODULE try_load(const char *path)
{
    // Given a relative path, LoadLibraryExA would apply the system's own search. The last error is
    // set here because no system call has run that would set it.
    if (!is_absolute(path)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    return LoadLibraryExA(path, nullptr, 0);
}

// The folder of this driver module, with a trailing backslash.
bool module_folder(char *out)
{
    char path[MAX_PATH] = {0};
    DWORD n = GetModuleFileNameA(SDKModuleHandle(), path, MAX_PATH);
    // An answer of MAX_PATH means that the path was cut off, so its folder cannot be relied on.
    if (n == 0 || n >= MAX_PATH)
        return false;
    char *slash = strrchr(path, '\\');
    if (!slash)
        return false;
    // Cuts behind the last backslash, which keeps the separator: "C:\d\x.dll" becomes "C:\d\".
    slash[1] = 0;
    lstrcpynA(out, path, MAX_PATH);
    return true;
}

// Bounded copy that always terminates (size > 0).
void copy_text(char *dst, const char *src, size_t size)
{
    if (!dst || size == 0)
        return;
    // lstrcpynA counts the terminator in its length and takes an int, hence the cap for larger
    // sizes. A null source gives an empty string.
    lstrcpynA(dst, src ? src : "", int(size < 0x7fffffff ? size : 0x7fffffff));
}

} // namespace

// ---- registry and folders ------------------------------------------------

LONG DadReadMachineString(const char *key, const char *value, char *buffer, DWORD size)
{
    if (!key || !buffer || size == 0)
        return ERROR_INVALID_PARAMETER;
    HKEY handle = nullptr;
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &handle);
    // A missing key is turned from 2 into 3, because the query below answers 2 for a missing
    // value; this way callers can tell the two apart.
    if (rc == ERROR_FILE_NOT_FOUND)
        return ERROR_PATH_NOT_FOUND;
    if (rc != ERROR_SUCCESS)
        return rc;
    char text[MAX_PATH + 1] = {0};
    DWORD type = 0;
    // One byte is held back because registry strings may be stored without a terminator. A value
    // that fills all 260 bytes still gets its zero at text[260].
    DWORD bytes = sizeof text - 1;
    rc = RegQueryValueExA(handle, value, nullptr, &type, reinterpret_cast<BYTE *>(text), &bytes);
    RegCloseKey(handle);
    if (rc == ERROR_MORE_DATA)
        return ERROR_FILENAME_EXCED_RANGE;
    if (rc != ERROR_SUCCESS)
        return rc;
    // REG_EXPAND_SZ is refused too, so a path with unexpanded variables does not get through.
    if (type != REG_SZ)
        return -1;
    text[bytes < sizeof text ? bytes : sizeof text - 1] = 0;
    // The terminator needs room as well: "abcd" does not fit a size of 4. Refusing here keeps
    // copy_text from cutting the value short without notice.
    if (strlen(text) >= size)
        return ERROR_FILENAME_EXCED_RANGE;
    copy_text(buffer, text, size);
    return ERROR_SUCCESS;
}

LONG GetMakerFolder(LONG kind, char *buffer, size_t size)
{
    // Must come before kMakerFolders[kind] is read, since kind is the array index.
    if (kind < DAD_FOLDER_ROOT || kind > DAD_FOLDER_HELP)
        return ERROR_INVALID_PARAMETER;
    if (!buffer || size == 0)
        return ERROR_INVALID_PARAMETER;
    char programs[MAX_PATH] = {0};
    LONG rc = DadReadMachineString(kWindowsKey, "ProgramFilesDir", programs, sizeof programs);
    if (rc != ERROR_SUCCESS)
        return rc;
    char folder[MAX_PATH] = {0};
    int written = snprintf(folder, sizeof folder, "%s%s", programs, kMakerFolders[kind]);
    // Checked against both the local buffer and the caller's before anything is copied.
    // "C:\Program Files" (16 characters) plus the 20 of the root folder makes 36, so the caller
    // needs at least 37 bytes.
    if (written < 0 || size_t(written) >= sizeof folder || size_t(written) >= size)
        return ERROR_FILENAME_EXCED_RANGE;
    copy_text(buffer, folder, size);
    return ERROR_SUCCESS;
}

HMODULE LoadSharedLibrary(const char *name)
{
    if (!name || !name[0]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A path is taken as it stands, and only that.
    if (strchr(name, '\\'))
        return try_load(name);

    // Preset for the case that no attempt below reaches try_load: the registry functions return
    // their errors and do not report them through the last error. A later failed attempt replaces
    // it with its own reason.
    SetLastError(ERROR_MOD_NOT_FOUND);
    HMODULE module = nullptr;
    char folder[MAX_PATH] = {0};
    char path[MAX_PATH] = {0};
    // First choice: a value named after the library, holding its full path. The steps run in
    // order, and the first module that loads ends the search.
    if (DadReadMachineString(DAD_SHARED_FILES_KEY, name, path, sizeof path) == ERROR_SUCCESS)
        module = try_load(path);
    // Next, the default value of the same key, taken as a folder.
    if (!module && DadReadMachineString(DAD_SHARED_FILES_KEY, nullptr, folder, sizeof folder) == ERROR_SUCCESS &&
        join_path(path, folder, name))
        module = try_load(path);
    // A path too long for the buffer is skipped, since snprintf has then cut it and the rest would
    // name another file.
    if (!module && DadReadMachineString(kWindowsKey, "ProgramFilesDir", folder, sizeof folder) == ERROR_SUCCESS &&
        snprintf(path, sizeof path, "%s\\Dezode Electronics\\Shared Files\\%s", folder, name) < MAX_PATH)
        module = try_load(path);
    if (!module && DadReadMachineString(kWindowsKey, "CommonFilesDir", folder, sizeof folder) == ERROR_SUCCESS &&
        snprintf(path, sizeof path, "%s\\Dezode Electronics\\%s", folder, name) < MAX_PATH)
        module = try_load(path);
    // In place of the system's search (which includes the current folder):
    // the folder of this driver module.
    if (!module && module_folder(folder) && join_path(path, folder, name))
        module = try_load(path);
    return module;
}

HRESULT DadHresultFromLastError()
{
    DWORD error = GetLastError();
    if (error == 0)
        return E_FAIL;
    // A plain Windows error is wrapped, 126 becoming 0x8007007E. With the top bit set, the value
    // is negative as a LONG, counts as an HRESULT already and is returned unchanged.
    if (LONG(error) > 0)
        return HRESULT(0x80070000 | (error & 0xFFFF));
    return HRESULT(error);
}

LONG DadLibraryStatus(const char *call, LONG answer)
{
    // Zero and the toolkit's own error numbers go through as they are. Other answers, positive
    // ones included, are mapped below, with PIX_ERR_SOFTWARE for those that have no closer match.
    if (answer == 0 || SDKIsIsisError(answer))
        return answer;
    LONG status = PIX_ERR_SOFTWARE;
    switch (answer) {
    case E_OUTOFMEMORY:
        status = PIX_ERR_OUT_OF_MEMORY;
        break;
    case E_INVALIDARG:
    case E_POINTER:
        status = PIX_ERR_BAD_PARAMETER;
        break;
    default:
        break;
    }
    WriteDriverLog("%s answered 0x%lx; taken as error %ld", call, static_cast<unsigned long>(answer), long(status));
    return status;
}

const char *DadScannerLibraryPath(char *buffer)
{
    buffer[0] = 0;
    char root[MAX_PATH] = {0};
    if (GetMakerFolder(DAD_FOLDER_ROOT, root, sizeof root) != ERROR_SUCCESS)
        return buffer;
    // A cut path is emptied, so that load() stops at its test for an empty name and does not try a
    // wrong file.
    if (snprintf(buffer, MAX_PATH, "%s%s", root, DOV_RELATIVE_PATH) >= MAX_PATH)
        buffer[0] = 0;
    return buffer;
}

// ---- DadLibraryC ---------------------------------------------------------

DadLibraryC::~DadLibraryC()
{
    // The virtual clear() is out of reach here because the derived part is already gone. Classes
    // that want their pointers cleared call unload() in their own destructor, which leaves
    // m_module null and nothing to free.
    if (m_module)
        FreeLibrary(m_module);
    m_module = nullptr;
}

HRESULT DadLibraryC::load()
{
    if (m_module)
        return S_OK;
    char file[MAX_PATH] = {0};
    // name() may leave the zeroed buffer empty to say that the file's place is unknown; that is
    // reported as error 3.
    name(file);
    if (!file[0]) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return DadHresultFromLastError();
    }
    m_module = open(file);
    if (!m_module)
        return DadHresultFromLastError();
    return bind();
}

HRESULT DadLibraryC::unload()
{
    // The pointers go first, since they point into the module that is about to be freed. After
    // this the wrappers fall back.
    clear();
    if (!m_module)
        return S_OK;
    BOOL ok = FreeLibrary(m_module);
    m_module = nullptr;
    return ok ? S_OK : DadHresultFromLastError();
}

HMODULE DadPathLibraryC::open(const char *file) { return try_load(file); }

HMODULE DadSharedLibraryC::open(const char *file) { return LoadSharedLibrary(file); }

// ---- razozaru.dll --------------------------------------------------------

PixProfileLibC g_PixProfileLib;

LONG StartDriverLog(const char *section)
{
    // Without the bound export the wrapper answers the default, so the level becomes 0.
    LONG level = SetDriverLogLevel(g_PixProfileLib.GetPixProfileInt(section, "WriteLog", 0));
    WriteDriverLogBanner();
    return level;
}

const char *PixProfileLibC::name(char *buffer)
{
    copy_text(buffer, "razozaru.dll", MAX_PATH);
    return buffer;
}

HRESULT PixProfileLibC::bind()
{
    HRESULT hr;
    if (FAILED(hr = resolve(m_getName, "GetPixProfileName")))
        return hr;
    if (FAILED(hr = resolve(m_getInt, "GetPixProfileInt")))
        return hr;
    if (FAILED(hr = resolve(m_getString, "GetPixProfileString")))
        return hr;
    return resolve(m_writeString, "WritePixProfileString");
}

void PixProfileLibC::clear()
{
    m_getName = nullptr;
    m_getInt = nullptr;
    m_getString = nullptr;
    m_writeString = nullptr;
}

HRESULT PixProfileLibC::acquire()
{
    SDKLockGuardC g(m_lock);
    // The user is counted even when the load fails, so every acquire needs its release. A later
    // acquire tries the load again while no module is held.
    ++m_users;
    return load();
}

HRESULT PixProfileLibC::release()
{
    SDKLockGuardC g(m_lock);
    // With two users the first release goes from 2 to 1 and returns; the second reaches 0 and
    // unloads. At 0 the count is not lowered further, and unload() does nothing without a module.
    if (m_users > 0 && --m_users > 0)
        return S_OK;
    return unload();
}

LPCSTR PixProfileLibC::GetPixProfileName(LPSTR buffer, DWORD size)
{
    if (m_getName)
        return m_getName(buffer, size);
    // With no usable buffer, the constant itself is returned, so the answer is a readable string
    // either way.
    if (buffer && size) {
        copy_text(buffer, kProfileFallback, size);
        return buffer;
    }
    return kProfileFallback;
}

LONG PixProfileLibC::GetPixProfileInt(LPCSTR section, LPCSTR key, LONG defaultValue)
{
    return m_getInt ? m_getInt(section, key, defaultValue) : defaultValue;
}

DWORD PixProfileLibC::GetPixProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                          DWORD size)
{
    if (m_getString)
        return m_getString(section, key, defaultValue, buffer, size);
    if (!defaultValue || !buffer || size == 0)
        return 0;
    copy_text(buffer, defaultValue, size);
    // The length of what was copied, not of the default: "abcdef" into 4 bytes gives "abc" and 3.
    return DWORD(strlen(buffer));
}

BOOL PixProfileLibC::WritePixProfileString(LPCSTR section, LPCSTR key, LPCSTR value)
{
    return m_writeString ? m_writeString(section, key, value) : FALSE;
}

// ---- ZOVEDAVO.dll --------------------------------------------------------

AppInfoLibC::~AppInfoLibC() { unload(); }

const char *AppInfoLibC::name(char *buffer)
{
    copy_text(buffer, "ZOVEDAVO.dll", MAX_PATH);
    return buffer;
}

HRESULT AppInfoLibC::bind() { return resolve(m_get, "GetApplicationInformationExA"); }

void AppInfoLibC::clear() { m_get = nullptr; }

LONG AppInfoLibC::GetApplicationInformationExA(LPCSTR scannerName, APPLICATION_INFO *info)
{
    return m_get ? m_get(scannerName, info) : -1;
}

// ---- DOV.dll -------------------------------------------------------------

QJUtilLibC::~QJUtilLibC() { unload(); }

// The same file as ScanCtrlLibC uses. Windows counts the loads of a module, so each object frees
// its own and does not pull the library away from the other.
const char *QJUtilLibC::name(char *buffer) { return DadScannerLibraryPath(buffer); }

HRESULT QJUtilLibC::bind()
{
    HRESULT hr;
    if (FAILED(hr = resolve(m_getInfo, "GetScannerInformation")))
        return hr;
    if (FAILED(hr = resolve(m_ignoreUpdate, "IgnoreUpdate")))
        return hr;
    if (FAILED(hr = resolve(m_flatbedOnly, "ForFlatbedOnly")))
        return hr;
    if (FAILED(hr = resolve(m_feederOnly, "ForFeederOnly")))
        return hr;
    return resolve(m_getSDKDef, "GetSDKDef");
}

void QJUtilLibC::clear()
{
    m_getInfo = nullptr;
    m_ignoreUpdate = nullptr;
    m_flatbedOnly = nullptr;
    m_feederOnly = nullptr;
    m_getSDKDef = nullptr;
}

HRESULT QJUtilLibC::GetScannerInformation(SCANNER_INFO *info)
{
    return m_getInfo ? m_getInfo(info) : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

bool QJUtilLibC::IgnoreUpdate(WORD tag) { return m_ignoreUpdate && m_ignoreUpdate(tag) != 0; }

bool QJUtilLibC::ForFlatbedOnly(WORD tag, DOV_TAG_CONTEXT *context)
{
    return m_flatbedOnly && m_flatbedOnly(tag, context) != 0;
}

bool QJUtilLibC::ForFeederOnly(WORD tag) { return m_feederOnly && m_feederOnly(tag) != 0; }

// Without the export *value stays untouched, so a caller should preset it.
void QJUtilLibC::GetSDKDef(LONG id, LONG *value)
{
    if (m_getSDKDef)
        m_getSDKDef(id, value);
}

ScanCtrlLibC::~ScanCtrlLibC() { unload(); }

const char *ScanCtrlLibC::name(char *buffer) { return DadScannerLibraryPath(buffer); }

HRESULT ScanCtrlLibC::bind() { return resolve(m_create, "CreateScannerCtrl"); }

void ScanCtrlLibC::clear() { m_create = nullptr; }

HRESULT ScanCtrlLibC::CreateScannerCtrl(IScannerCtrl **scanner)
{
    return m_create ? m_create(scanner) : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}
