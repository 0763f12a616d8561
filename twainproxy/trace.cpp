// The proxy's trace: every entry goes to the debugger output and, while the
// registry switch "writelog" has turned the log on, to TitleSwap.log in the
// temporary folder, rolled over to TitleSwap.log.old above 1024000 bytes.
#include "proxy.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr size_t kTraceMax = 1024; // characters of one entry
constexpr LONGLONG kLogLimit = 1024000;
constexpr const char *kLogName = "TitleSwap.log";
constexpr const char *kOldSuffix = ".old";

std::atomic<bool> g_logOn{false};

// Guards the log file. It lives as long as the module, so that a writer that
// has just seen the log on never enters a lock that turning it off removed.
class LogLock {
public:
    LogLock() { InitializeCriticalSection(&section); }
    ~LogLock() { DeleteCriticalSection(&section); }
    LogLock(const LogLock &) = delete;
    LogLock &operator=(const LogLock &) = delete;

    CRITICAL_SECTION section;
};

LogLock g_logLock;

// Owns an open file.
class File {
public:
    explicit File(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    ~File() { close(); }
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    File &operator=(File &&other) noexcept
    {
        if (this != &other) {
            close();
            m_handle = other.m_handle;
            other.m_handle = INVALID_HANDLE_VALUE;
        }
        return *this;
    }

    explicit operator bool() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }
    void close()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_handle;
};

// Opened for writing, created when absent, shared with nobody.
File open_log(const char *path)
{
    return File(CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The temporary folder + "TitleSwap.log", with room left for ".old".
bool log_path(char (&path)[MAX_PATH])
{
    const DWORD room = DWORD(MAX_PATH - strlen(kLogName) - strlen(kOldSuffix));
    DWORD n = GetTempPathA(room, path);
    if (n == 0 || n >= room)
        return false;
    memcpy(path + n, kLogName, strlen(kLogName) + 1);
    return true;
}

// One entry: local time, process id, the text, CRLF. Failures drop the entry.
// Called inside g_logLock.
void append_trace_file(const char *text)
{
    char path[MAX_PATH];
    if (!log_path(path))
        return;
    File file = open_log(path);
    if (!file)
        return;

    LARGE_INTEGER size;
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > kLogLimit) {
        file.close();
        char old[MAX_PATH];
        snprintf(old, sizeof old, "%s%s", path, kOldSuffix);
        DeleteFileA(old);
        if (!MoveFileA(path, old))
            return;
        file = open_log(path);
        if (!file)
            return;
    }

    SYSTEMTIME t;
    GetLocalTime(&t);
    char entry[64 + kTraceMax + 3];
    int n = snprintf(entry, sizeof entry, "%d/%02d/%02d %02d:%02d:%02d;%03d [%04lx]\t%s\r\n", t.wYear, t.wMonth,
                     t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds,
                     static_cast<unsigned long>(GetCurrentProcessId()), text);
    if (n <= 0)
        return;
    if (size_t(n) >= sizeof entry)
        n = int(sizeof entry - 1);
    SetFilePointer(file.get(), 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(file.get(), entry, DWORD(n), &written, nullptr);
}

} // namespace

void write_trace(const char *format, ...)
{
    char text[kTraceMax + 1];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        text[0] = 0;
    OutputDebugStringA(text);
    if (!g_logOn.load())
        return;
    EnterCriticalSection(&g_logLock.section);
    append_trace_file(text);
    LeaveCriticalSection(&g_logLock.section);
}

bool trace_log_is_on() { return g_logOn.load(); }

void trace_log_on() { g_logOn.store(true); }

void trace_log_off() { g_logOn.store(false); }
