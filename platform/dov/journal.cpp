// The call journal and failure injection of the simulated library.
#include "sim.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "dov_hooks.h"

namespace {

constexpr size_t kJournalMax = 65536; // entries kept; later calls are counted only

struct Failure {
    std::string prefix;
    LONG occurrence; // 0: every matching call
    LONG status;
    LONG seen;
};

// A call that waits before it answers, as a device that does not answer.
struct Delay {
    std::string prefix;
    LONG occurrence; // 0: every matching call
    DWORD ms;
    LONG seen;
};

struct Journal {
    SDKCriticalSectionC lock;
    std::vector<std::string> entries;
    LONG total = 0;
    std::vector<Failure> failures;
    std::vector<Delay> delays;
};

Journal &journal()
{
    static Journal j;
    return j;
}

std::atomic<LONG> g_liveObjects{0};
std::atomic<bool> g_journalValues{false};

// Never throws: an entry that cannot be made is empty.
std::string format_entry(const char *format, va_list args) noexcept
try {
    char text[512];
    int n = vsnprintf(text, sizeof text, format, args);
    if (n < 0)
        return std::string();
    return std::string(text);
} catch (...) {
    return std::string();
}

// Adds the entry; unless `quiet`, the injected failures whose prefix it
// starts with count it, and the one due answers through *status; the
// delay due is added to *wait.
bool record(const std::string &entry, LONG *status, bool quiet = false, DWORD *wait = nullptr) noexcept
try {
    Journal &j = journal();
    SDKLockGuardC g(j.lock);
    ++j.total;
    if (j.entries.size() < kJournalMax)
        j.entries.push_back(entry);
    if (quiet)
        return false;
    for (Delay &d : j.delays) {
        if (entry.compare(0, d.prefix.size(), d.prefix) != 0)
            continue;
        ++d.seen;
        if (wait && (d.occurrence == 0 || d.seen == d.occurrence))
            *wait += d.ms;
    }
    for (Failure &f : j.failures) {
        if (entry.compare(0, f.prefix.size(), f.prefix) != 0)
            continue;
        ++f.seen;
        if (f.occurrence == 0 || f.seen == f.occurrence) {
            if (status)
                *status = f.status;
            return true;
        }
    }
    return false;
} catch (...) {
    return false; // a journal without memory records nothing
}

} // namespace

bool sim_call(LONG *status, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string entry = format_entry(format, args);
    va_end(args);
    DWORD wait = 0;
    bool failed = record(entry, status, false, &wait);
    if (wait)
        Sleep(wait); // outside the lock: the other calls go on meanwhile
    return failed;
}

void sim_note(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string entry = format_entry(format, args);
    va_end(args);
    record(entry, nullptr);
}

void sim_note_quiet(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string entry = format_entry(format, args);
    va_end(args);
    record(entry, nullptr, true);
}

bool sim_journal_values() { return g_journalValues.load(); }

void sim_object_created() { ++g_liveObjects; }
void sim_object_destroyed() { --g_liveObjects; }

void sim_reset_journal()
{
    Journal &j = journal();
    SDKLockGuardC g(j.lock);
    j.entries.clear();
    j.total = 0;
    j.failures.clear();
    j.delays.clear();
    g_journalValues = false;
}

extern "C" {

LONG WINAPI DovTestJournal(LONG index, LPSTR buffer, LONG size)
{
    Journal &j = journal();
    SDKLockGuardC g(j.lock);
    LONG count = LONG(j.entries.size());
    if (buffer && size > 0) {
        buffer[0] = 0;
        if (index >= 0 && index < count)
            lstrcpynA(buffer, j.entries[size_t(index)].c_str(), size);
    }
    return count;
}

void WINAPI DovTestClearJournal(void)
{
    Journal &j = journal();
    SDKLockGuardC g(j.lock);
    j.entries.clear();
    j.total = 0;
}

void WINAPI DovTestFail(LPCSTR prefix, LONG occurrence, LONG status)
{
    if (!prefix)
        return;
    Journal &j = journal();
    SDKLockGuardC g(j.lock);
    j.failures.push_back({prefix, occurrence, status, 0});
}

void WINAPI DovTestClearFailures(void)
{
    Journal &j = journal();
    SDKLockGuardC g(j.lock);
    j.failures.clear();
    j.delays.clear();
}

void WINAPI DovTestDelay(LPCSTR prefix, LONG occurrence, LONG ms)
{
    if (!prefix || ms <= 0)
        return;
    Journal &j = journal();
    SDKLockGuardC g(j.lock);
    j.delays.push_back({prefix, occurrence, DWORD(ms), 0});
}

LONG WINAPI DovTestLiveObjects(void) { return g_liveObjects.load(); }

void WINAPI DovTestJournalValues(BOOL on) { g_journalValues = on != FALSE; }

} // extern "C"
