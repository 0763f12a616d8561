// ImagingProfile.dll: the entry point with its load-time set-up, the two
// exports, the library's log and its registry values.
#define IMAGING_PROFILE_API
#include <atomic>
#include <cstdio>
#include <cstring>

#include "information_store.h"
#include "log_format.h"
#include "module_runtime.h"
#include "snapshot.h"

namespace {

constexpr const char *kBannerRule = "/////////////////////////////////////////////////";

// ---- process-wide state, from load to unload ----

std::atomic<LONG> g_logLevel{0}; // 0: the log is off
std::atomic<bool> g_lockReady{false};
CRITICAL_SECTION g_logLock; // serialises formatting and writing of entries
char g_logPath[MAX_PATH];   // written once at load, read under the lock
HMODULE g_module = nullptr;

// Owns an open file.
class FileHandle {
public:
    explicit FileHandle(HANDLE h) : m_handle(h) {}
    ~FileHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    explicit operator bool() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// The temporary folder + "ImagingProfile.log", cut to the buffer.
void build_log_path()
{
    g_logPath[0] = 0;
    DWORD n = GetTempPathA(MAX_PATH, g_logPath);
    if (n == 0 || n >= MAX_PATH) {
        g_logPath[0] = 0;
        return;
    }
    lstrcpynA(g_logPath + n, IMAGING_PROFILE_LOG_NAME, int(MAX_PATH - n));
}

// Appends one entry: the header with local time and thread id, then the
// text. A file that cannot be opened drops the entry. Inside g_logLock.
void append_entry(const char *text)
{
    if (!g_logPath[0])
        return;
    FileHandle file(CreateFileA(g_logPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    SetFilePointer(file.get(), 0, nullptr, FILE_END);
    SYSTEMTIME t;
    GetLocalTime(&t);
    char header[96];
    int n = snprintf(header, sizeof header, "\r\n%4d/%2d/%2d %2d:%02d:%02d.%03d   Thread ID(%8X) : ", t.wYear,
                     t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds,
                     unsigned(GetCurrentThreadId()));
    if (n <= 0 || size_t(n) >= sizeof header)
        return;
    DWORD written = 0;
    WriteFile(file.get(), header, DWORD(n), &written, nullptr);
    WriteFile(file.get(), text, DWORD(strlen(text)), &written, nullptr);
}

void log_start()
{
    InitializeCriticalSection(&g_logLock);
    g_lockReady.store(true);
    DWORD level = 0;
    g_logLevel.store(read_registry_dword(IMAGING_PROFILE_LOG_VALUE, &level) ? LONG(level) : 0);
    build_log_path();
}

void log_stop()
{
    if (g_lockReady.exchange(false))
        DeleteCriticalSection(&g_logLock);
}

// The vsnprintf of this runtime, as the formatting step takes it.
int log_vsnprintf(char *buffer, size_t size, const char *format, va_list args)
{
    return vsnprintf(buffer, size, format, args);
}

} // namespace

// ---- log ----

void write_log(const char *format, ...)
{
    if (g_logLevel.load() == 0 || !g_lockReady.load() || !format)
        return;
    EnterCriticalSection(&g_logLock);
    DWORD lastError = GetLastError();
    va_list args;
    va_start(args, format);
    std::unique_ptr<char[]> text = ip_log_format(log_vsnprintf, format, args);
    va_end(args);
    if (text)
        append_entry(text.get());
    SetLastError(lastError);
    LeaveCriticalSection(&g_logLock);
}

void log_adopt_level(LONG level)
{
    LONG off = 0;
    g_logLevel.compare_exchange_strong(off, level);
}

// ---- registry and statuses ----

bool read_registry_dword(const char *name, DWORD *value)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, IMAGING_PROFILE_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, data = 0, size = sizeof data;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(&data), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data)
        return false;
    *value = data;
    return true;
}

LONG hresult_to_error(HRESULT hr)
{
    static const struct {
        HRESULT hr;
        LONG status;
    } kMap[] = {
        {HRESULT(0x80070002), PIX_ERR_LIBRARY_NOT_FOUND}, // file not found
        {HRESULT(0x80070070), IP_ERR_DISK_FULL},
        {HRESULT(0x8007007E), PIX_ERR_LIBRARY_NOT_FOUND}, // module not found
        {HRESULT(0x8007000E), PIX_ERR_OUT_OF_MEMORY},
        {S_OK, 0},
    };
    for (auto *row = kMap; row->hr != S_OK; ++row)
        if (row->hr == hr)
            return row->status;
    return IP_ERR_UNKNOWN;
}

// ---- entry point and exports ----

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
{
    g_module = module;
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        log_start();
        write_log("%s", kBannerRule);
        write_log("ImagingProfile Dll start");
        write_log("DLL_PROCESS_ATTACH");
        write_log("%s", kBannerRule);
        break;
    case DLL_PROCESS_DETACH:
        write_log("%s", kBannerRule);
        write_log("DLL_PROCESS_DETACH");
        write_log("%s", kBannerRule);
        log_stop();
        ModuleRuntimeRelease(reserved != nullptr);
        break;
    default:
        break;
    }
    return TRUE;
}

namespace {

// The shape of both exports: the out pointer checked and cleared, the
// object made, the start and end lines.
template <class I, class Make> HRESULT create_object(const char *name, I **out, Make make) noexcept
{
    write_log("%s start", name);
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    try {
        *out = make();
    } catch (...) {
        *out = nullptr;
    }
    if (!*out)
        return E_OUTOFMEMORY;
    write_log("%s end", name);
    return S_OK;
}

} // namespace

extern "C" HRESULT WINAPI CreateImagingProfile(IDadImagingProfile **profile)
{
    return create_object("CreateImagingProfile", profile,
                         []() -> IDadImagingProfile * { return new (std::nothrow) CImagingProfile; });
}

extern "C" HRESULT WINAPI CreateInformationStore(IDadInformationStore **store)
{
    return create_object("CreateInformationStore", store,
                         []() -> IDadInformationStore * { return new (std::nothrow) CInformationStore; });
}
