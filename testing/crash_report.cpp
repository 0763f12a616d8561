// Linked into every test program: a fault that nothing handles ends the
// program at once with one line on stderr that names the exception, its
// address and the module it is in, instead of waiting for a debugger.
// Any thread; installed before main.
#include <windows.h>

#include <cstdio>

namespace {

// Formats into a stack buffer and writes straight to the handle: the fault
// may have come while the C run time's own locks were held.
void crash_write(const char *text, int n)
{
    DWORD written = 0;
    if (n > 0)
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, DWORD(n), &written, nullptr);
}

// "<module>+0x<offset>", or "no module" for an address outside every module.
void crash_place(const void *address, char *out, int size)
{
    HMODULE module = nullptr;
    char path[MAX_PATH] = {0};
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<const char *>(address), &module)
        || !GetModuleFileNameA(module, path, MAX_PATH)) {
        snprintf(out, size, "no module");
        return;
    }
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    snprintf(out, size, "%s+0x%lx", name,
        static_cast<unsigned long>(static_cast<const char *>(address) - reinterpret_cast<const char *>(module)));
}

LONG WINAPI crash_filter(EXCEPTION_POINTERS *info)
{
    const EXCEPTION_RECORD *record = info->ExceptionRecord;
    char place[MAX_PATH + 32];
    crash_place(record->ExceptionAddress, place, sizeof place);
    char line[512];
    int n;
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2)
        n = snprintf(line, sizeof line,
            "\ncrash: unhandled exception 0x%08lx (%s access to 0x%08lx) at 0x%p in %s, thread %lu\n",
            static_cast<unsigned long>(record->ExceptionCode),
            record->ExceptionInformation[0] == 1 ? "write" : record->ExceptionInformation[0] == 8 ? "execute" : "read",
            static_cast<unsigned long>(record->ExceptionInformation[1]), record->ExceptionAddress, place,
            static_cast<unsigned long>(GetCurrentThreadId()));
    else
        n = snprintf(line, sizeof line, "\ncrash: unhandled exception 0x%08lx at 0x%p in %s, thread %lu\n",
            static_cast<unsigned long>(record->ExceptionCode), record->ExceptionAddress, place,
            static_cast<unsigned long>(GetCurrentThreadId()));
    crash_write(line, n);
    TerminateProcess(GetCurrentProcess(), record->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

struct CrashReport {
    CrashReport()
    {
        SetUnhandledExceptionFilter(crash_filter);
        // No box of the system's own for a fault either.
        SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    }
} g_crash_report;

} // namespace
