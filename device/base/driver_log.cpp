// The driver log file: path, level, lock and entry format.
#include "driver_log.h"

#include "lock.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

// Appends printf-style entries to one log file that the whole process shares. An entry passes an
// atomic level test, is formatted into a heap buffer under the lock and is appended behind a time
// and thread prefix. The scope class, the banner and the failure logger all go through this one
// path. The file is opened for each entry and no handle is kept, so an entry that cannot be
// written is dropped and logging goes on with the next one.
constexpr const char *kLogFileName = "DE550_Driver.log";
constexpr size_t kFormatStep = 1024; // the formatting buffer grows in these steps
constexpr int kPrefixMax = 64;

// Process-wide state: path, level and the lock that serialises writers,
// made when the module is loaded and removed when it is unloaded.
class DriverLog {
public:
    DriverLog()
    {
        char dir[MAX_PATH] = {0};
        DWORD n = GetTempPathA(MAX_PATH, dir);
        // GetTempPathA answers 0 on failure and the needed size when the buffer is too small.
        // Returning here leaves m_path empty, which makes append drop every entry.
        if (n == 0 || n >= MAX_PATH)
            return;
        // The folder comes back with its trailing backslash, so no separator is added. A path that
        // was cut short would name another file, so it is emptied instead.
        int written = snprintf(m_path, sizeof m_path, "%s%s", dir, kLogFileName);
        if (written < 0 || size_t(written) >= sizeof m_path)
            m_path[0] = 0;
    }
    DriverLog(const DriverLog &) = delete;
    DriverLog &operator=(const DriverLog &) = delete;

    std::atomic<LONG> m_level{0};
    const char *path() const { return m_path; }

    // Appends one entry (prefix and text); an unopenable file drops it.
    void append(const char *text)
    {
        // The caller must hold m_lock, because append does not take it. The lock keeps the prefix
        // and the text of one entry together when several threads write.
        if (!m_path[0])
            return;
        SYSTEMTIME t;
        GetLocalTime(&t);
        char prefix[kPrefixMax];
        int n = snprintf(prefix, sizeof prefix, "\r\n%4d/%2d/%2d %2d:%02d:%02d.%03d   Thread ID(%8lX) : ", t.wYear,
                         t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds,
                         static_cast<unsigned long>(GetCurrentThreadId()));
        if (n < 0)
            return;
        // snprintf answers the length it wanted, not what it stored, so the count is held to the
        // 63 characters that fit.
        size_t prefixLength = size_t(n) < sizeof prefix ? size_t(n) : sizeof prefix - 1;
        // Other processes may only read meanwhile. If one of them has the file open for writing,
        // this open fails and the entry is lost.
        HANDLE file = CreateFileA(m_path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return;
        // OPEN_ALWAYS keeps the old contents but starts at offset 0, so without this move each
        // entry would overwrite the beginning of the file.
        SetFilePointer(file, 0, nullptr, FILE_END);
        DWORD done = 0;
        WriteFile(file, prefix, DWORD(prefixLength), &done, nullptr);
        WriteFile(file, text, DWORD(strlen(text)), &done, nullptr);
        CloseHandle(file);
    }

    SDKCriticalSectionC m_lock;

private:
    char m_path[MAX_PATH] = {0};
};

DriverLog g_log;

// Formats into a heap buffer that grows in steps of 1024 bytes; answers the
// buffer (the caller frees it) and its size, or null.
char *format_entry(const char *format, va_list args, size_t *size)
{
    // The text is formatted twice, first to measure it and then to store it. The measuring pass
    // uses up its va_list, so it works on a copy.
    va_list probe;
    va_copy(probe, args);
    int needed = vsnprintf(nullptr, 0, format, probe);
    va_end(probe);
    if (needed < 0)
        return nullptr;
    // The added step always leaves room for the terminator: 1023 characters take 1024 bytes, 1024
    // characters take 2048.
    size_t bytes = (size_t(needed) / kFormatStep + 1) * kFormatStep;
    char *buffer = static_cast<char *>(malloc(bytes));
    if (!buffer)
        return nullptr;
    if (vsnprintf(buffer, bytes, format, args) < 0) {
        free(buffer);
        return nullptr;
    }
    *size = bytes;
    return buffer;
}

// One entry; answers as WriteDriverLog.
int write_entry(const char *format, va_list args)
{
    if (g_log.m_level.load() == 0 || !format)
        return 0;
    SDKLockGuardC lock(g_log.m_lock);
    // The file calls change the thread's last error even when they succeed, so it is put back for
    // callers that log before they read it.
    DWORD lastError = GetLastError();
    size_t size = 0;
    char *text = format_entry(format, args, &size);
    if (text) {
        g_log.append(text);
        free(text);
    }
    SetLastError(lastError);
    // This is the buffer size, not the text length: a text of 10 characters answers 1024, even if
    // the file could not be opened.
    return text ? int(size) : 0;
}

} // namespace

int WriteDriverLog(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int size = write_entry(format, args);
    va_end(args);
    return size;
}

LONG SetDriverLogLevel(LONG level)
{
    g_log.m_level.store(level);
    return level;
}

LONG GetDriverLogLevel() { return g_log.m_level.load(); }

void WriteDriverLogBanner()
{
    const char tabs20[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    char slashes[82];
    memset(slashes, '/', 81);
    slashes[81] = 0;
    WriteDriverLog("%s", slashes);
    WriteDriverLog("//%s//", tabs20);
    // The precisions cut 4 and 12 tabs from the same string to place the title. The five entries
    // take the lock one by one, so another thread's entry can fall between them.
    WriteDriverLog("//%.4sDriver Log Trace%.12s//", tabs20, tabs20);
    WriteDriverLog("//%s//", tabs20);
    WriteDriverLog("%s", slashes);
}

const char *DriverLogPath() { return g_log.path(); }

// ---- start and end lines ----

DadLogScopeC::DadLogScopeC(const char *name) : m_raisedBefore(std::uncaught_exceptions())
{
    snprintf(m_name, sizeof m_name, "%s", name ? name : "");
    WriteDriverLog("%s start", m_name);
}

DadLogScopeC::DadLogScopeC(const char *name, const char *startFormat, ...)
    : m_raisedBefore(std::uncaught_exceptions())
{
    snprintf(m_name, sizeof m_name, "%s", name ? name : "");
    va_list args;
    va_start(args, startFormat);
    write_entry(startFormat, args);
    va_end(args);
}

DadLogScopeC::~DadLogScopeC()
{
    // Comparing counts, not just testing for an exception, matters for a scope that begins during
    // unwinding: it starts at 1, ends normally at 1 and writes nothing.
    if (!m_ended && std::uncaught_exceptions() > m_raisedBefore)
        WriteDriverLog("%s end", m_name);
}

void DadLogScopeC::End()
{
    m_ended = true;
    WriteDriverLog("%s end", m_name);
}

void DadLogScopeC::End(const char *format, ...)
{
    m_ended = true;
    va_list args;
    va_start(args, format);
    write_entry(format, args);
    va_end(args);
}

LONG DadLogFailed(LONG status, const char *source, int line)
{
    if (status != 0)
        WriteDriverLog("error %d %s %d", int(status), source, line);
    return status;
}

const char *DadSourceName(const char *path)
{
    if (!path)
        return "";
    // Both separators count, so "device/base\lock.h" gives "lock.h". The answer points into the
    // argument and lives as long as it does.
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}
