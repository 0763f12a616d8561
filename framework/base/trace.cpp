/*
 * Writes the driver's trace lines to the file named in SETSCAN.INI, or to the debugger when no
 * file is open. The first message or category check reads the mask and file name, opens the file
 * and writes the load line; later messages are tested against the mask, then formatted and written
 * under one lock. A restart or the end of the module writes the unload line and closes the file,
 * and a message after a restart reads the settings anew. Dumps are built as ordinary messages and
 * take the same path.
 */
#include "trace.h"

#include "id_name.h"
#include "lock.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr size_t kMessageMax = 257; // characters of one line's message part
constexpr size_t kFileNameMax = 259;
constexpr const char *kIniFile = "SETSCAN.INI";
constexpr const char *kSection = "Scanner";

const SDKIdNameC kCategoryNames[] = {
    {SDK_TRACE_UNKNOWN, "UNKNOWN"},     {SDK_TRACE_SCSI_CMD, "SCSI_CMD"},
    {SDK_TRACE_SCSI_DATA, "SCSI_DATA"}, {SDK_TRACE_ISIS_MSG, "ISIS_MSG"},
    {SDK_TRACE_SCAN_APP, "SCAN_APP"},   {SDK_TRACE_SCAN_THRD, "SCAN_THRD"},
    {SDK_TRACE_FILT_THRD, "FILT_THRD"}, {SDK_TRACE_TWAIN_API, "TWAIN_API"},
    {SDK_TRACE_TWAIN, "TWAIN"},         {SDK_ID_OTHER, nullptr},
};

const char *category_name(LONG category) { return SDKIdName(kCategoryNames, category, "UNKNOWN"); }

// The flush mask selects every category, also one that shares no bit with it.
bool selects(LONG mask, LONG category) { return (category & mask) != 0 || mask == SDK_TRACE_MASK_FLUSH; }

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The trace file's full path: an absolute name ("C:\..." or "\\server\...")
// as it is, a plain relative name under the temporary folder. A name
// relative to a drive's current folder or root, or one that climbs out
// with "..", gets none (false): the trace is never opened relative to the
// current folder.
bool trace_path(const char *name, std::string *path)
{
    // Each test runs only if the one before it held, so a name of one or two characters is not
    // read past its terminator.
    const bool absolute = (isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' && is_separator(name[2])) ||
                          (is_separator(name[0]) && is_separator(name[1]));
    if (absolute) {
        *path = name;
        return true;
    }
    // A colon is refused anywhere in the name, not just after a drive letter.
    if (is_separator(name[0]) || strchr(name, ':'))
        return false;
    for (const char *p = name; *p;) {
        const char *end = p;
        while (*end && !is_separator(*end))
            ++end;
        // Parts are compared whole: "a..b" passes, while "sub\..\x.log" is refused although it
        // would stay inside the folder.
        if (end - p == 2 && p[0] == '.' && p[1] == '.')
            return false;
        p = *end ? end + 1 : end;
    }
    char temp[MAX_PATH + 1] = {0};
    const DWORD n = GetTempPathA(sizeof temp, temp);
    // GetTempPathA answers 0 on failure and the size it needs when the buffer is too small.
    if (n == 0 || n >= sizeof temp)
        return false;
    *path = std::string(temp) + (is_separator(temp[n - 1]) ? "" : "\\") + name;
    return true;
}

// Process-wide trace state; `lock` serialises initialisation and writing.
// Once initialised, a line whose category is off costs no lock: the scan
// threads and the application's threads check it on every message.
class Trace {
public:
    ~Trace() { shutdown(); }

    bool enabled(LONG category)
    {
        if (m_ready.load(std::memory_order_acquire))
            return selects(m_readyMask.load(std::memory_order_relaxed), category);
        SDKLockGuardC g(m_lock);
        init_locked();
        return selects(m_mask, category);
    }

    void write(LONG category, const char *format, va_list args)
    {
        // This early test only turns lines away. A selected one is tested again under the lock,
        // since a restart in between may have changed the mask.
        if (m_ready.load(std::memory_order_acquire) && !selects(m_readyMask.load(std::memory_order_relaxed), category))
            return;
        SDKLockGuardC g(m_lock);
        init_locked();
        if ((category & m_mask) == 0 && m_mask != SDK_TRACE_MASK_FLUSH)
            return;
        write_locked(category, format, args);
    }

    // Only ends the trace; the next message or category check starts it again with the settings of
    // that moment.
    void restart()
    {
        SDKLockGuardC g(m_lock);
        shutdown();
    }

private:
    // The caller holds the lock. Does nothing once initialised, until a shutdown clears the flag.
    void init_locked()
    {
        if (m_initialised)
            return;
        m_initialised = true;
        char text[32] = {0};
        GetPrivateProfileStringA(kSection, "SDKDebug", "0", text, sizeof text, kIniFile);
        // Base 0 accepts decimal and 0x forms, so "0x1F" is 31 and "-1" sets all bits. Text that
        // is no number gives 0, which turns the trace off.
        m_mask = LONG(strtol(text, nullptr, 0));
        m_start = GetTickCount();
        char file[kFileNameMax + 1] = {0};
        GetPrivateProfileStringA(kSection, "SDKDebugFile", "", file, sizeof file, kIniFile);
        m_file = INVALID_HANDLE_VALUE;
        std::string path;
        if (m_mask != 0 && file[0] && trace_path(file, &path))
            m_file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_mask != 0)
            line(SDK_TRACE_ALL, "Driver loaded on %s", now_text().c_str());
        m_readyMask.store(m_mask, std::memory_order_relaxed);
        // Must come last: a thread that sees the flag set reads the mask without the lock, and the
        // release order makes the mask stored above visible to it.
        m_ready.store(true, std::memory_order_release);
    }

    void shutdown()
    {
        // Sends threads back to the locked path first, where they wait and then initialise again.
        m_ready.store(false, std::memory_order_release);
        if (!m_initialised)
            return;
        // The unload line needs the file still open.
        if (m_mask != 0)
            line(SDK_TRACE_ALL, "Driver unloaded on %s", now_text().c_str());
        if (m_file != INVALID_HANDLE_VALUE)
            CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
        m_initialised = false;
    }

    void line(LONG category, const char *format, ...)
    {
        va_list args;
        va_start(args, format);
        write_locked(category, format, args);
        va_end(args);
    }

    // The caller holds the lock and has checked the category; the load and unload lines come here
    // directly, past the mask.
    void write_locked(LONG category, const char *format, va_list args)
    {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100
        // is 512 ms.
        DWORD elapsed = GetTickCount() - m_start;
        // Room for the prefix, the cut message, CR, LF and a terminator.
        char out[64 + kMessageMax + 3];
        // 12345 ms are written as "  12.345".
        int prefix = snprintf(out, 64, "%4d.%03d t%-5lx %-9s ", int(elapsed / 1000), int(elapsed % 1000),
                              GetCurrentThreadId(), category_name(category));
        // snprintf answers the length it wanted to write; of a cut prefix, 63 characters are in
        // the buffer.
        if (prefix < 0 || prefix >= 64)
            prefix = 63;
        char message[kMessageMax + 1];
        int n = vsnprintf(message, sizeof message, format, args);
        if (n < 0)
            message[0] = 0;
        size_t len = strlen(message);
        // Messages come with or without a line end; all are stripped so that each gets exactly one
        // below.
        while (len > 0 && (message[len - 1] == '\n' || message[len - 1] == '\r'))
            message[--len] = 0;
        memcpy(out + prefix, message, len);
        // The third byte is the terminator, which OutputDebugStringA needs; the total leaves it
        // out, so it does not reach the file.
        memcpy(out + prefix + len, "\r\n", 3);
        DWORD total = DWORD(prefix + len + 2);
        if (m_file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(m_file, out, total, &written, nullptr);
            if (m_mask == SDK_TRACE_MASK_FLUSH)
                FlushFileBuffers(m_file);
        } else {
            OutputDebugStringA(out);
        }
    }

    static std::string now_text()
    {
        time_t t = time(nullptr);
        char text[32] = {0};
        const char *s = ctime(&t);
        if (s) {
            strncpy(text, s, 24); // the 24-character calendar form without its line end
            text[24] = 0;
        }
        return text;
    }

    SDKCriticalSectionC m_lock;
    std::atomic<bool> m_ready{false}; // initialised: m_readyMask holds the mask
    std::atomic<LONG> m_readyMask{0};
    // This and the fields below are used under the lock; the two atomics above are their copy for
    // the check without it.
    bool m_initialised = false;
    LONG m_mask = 0;
    DWORD m_start = 0;
    HANDLE m_file = INVALID_HANDLE_VALUE;
};

Trace &trace()
{
    // Built at the first use; its destructor writes the unload line if the trace is still running.
    static Trace t;
    return t;
}

} // namespace

void SDKPrintfCat(LONG category, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    trace().write(category, format, args);
    va_end(args);
}

void SDKPrintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    trace().write(SDK_TRACE_UNKNOWN, format, args);
    va_end(args);
}

bool SDKTraceEnabled(LONG category) { return trace().enabled(category); }

void SDKTraceDump(LONG category, const char *description, const void *data, LONG length)
{
    // Saves formatting rows that would be dropped one by one.
    if (!SDKTraceEnabled(category))
        return;
    constexpr LONG kDumpLimit = 512;
    constexpr LONG kCutLength = 64;
    const char *dashes = "----------------------------------------------------------\n";
    const BYTE *bytes = static_cast<const BYTE *>(data);
    SDKPrintfCat(category, "Description: %s, Len %d\n", description ? description : "", int(length));
    SDKPrintfCat(category, "%s", dashes);
    bool cut = length > kDumpLimit;
    // 512 bytes are shown in full as 32 rows; 513 are cut to the first 64, in 4 rows.
    LONG shown = cut ? kCutLength : (bytes ? length : 0);
    for (LONG row = 0; row < shown; row += 16) {
        // A full row takes 6 characters of offset, 48 of hex, 16 of text, the line end and a
        // terminator: 72 in all.
        char text[128];
        int pos = snprintf(text, sizeof text, "%3d - ", int(row));
        for (LONG i = row; i < row + 16; ++i) {
            if (i < shown)
                pos += snprintf(text + pos, sizeof text - pos, "%02x ", bytes[i]);
            else
                pos += snprintf(text + pos, sizeof text - pos, "   ");
        }
        // Bytes outside 0x20 to 0x7F become dots, so a control character cannot break the line.
        for (LONG i = row; i < row + 16 && i < shown; ++i)
            text[pos++] = (bytes[i] < 0x20 || bytes[i] >= 0x80) ? '.' : char(bytes[i]);
        text[pos++] = '\n';
        text[pos] = 0;
        // The row goes through "%s" because its text column may hold percent signs.
        SDKPrintfCat(category, "%s", text);
    }
    if (cut)
        SDKPrintfCat(category, "      ...etc...\n");
    SDKPrintfCat(category, "%s", dashes);
}

void SDKTraceTestRestart() { trace().restart(); }
