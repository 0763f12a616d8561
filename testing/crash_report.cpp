// Linked into every test program: a fault ends the program at once with one
// line on stderr that names the exception, its address and the module it is
// in, and one with the return addresses found on the faulting thread's
// stack, instead of waiting for a debugger.
//
// Wine passes over a fault inside a window procedure or a hook that it
// called back into (a message sent while a WH_CALLWNDPROC or
// WH_CALLWNDPROCRET hook is on the thread, every dialog procedure then),
// inside a timer procedure, or inside a DLL's entry point: its catch-all
// frames there take the fault before the unhandled-exception filter ever
// sees it, and the program goes on. So a vectored handler, first in line,
// ends the program on a hardware fault before any frame is asked. It leaves
// alone what is not a fault of an instruction (C++ exceptions carry codes
// of their own, OutputDebugString, guard pages), and a fault that Wine's own
// code takes on purpose: a probe of memory (IsBadReadPtr, lstrlenA on a bad
// pointer) faults in Wine's code under a frame that same code set up, with
// no code of the program's own called in between. Any thread; installed
// before main.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The codes that a faulting instruction raises. Under QEMU's user-mode
// emulator a page fault can arrive as an illegal instruction.
const DWORD kFaults[] = {
    EXCEPTION_ACCESS_VIOLATION, EXCEPTION_IN_PAGE_ERROR, EXCEPTION_ILLEGAL_INSTRUCTION,
    EXCEPTION_PRIV_INSTRUCTION, EXCEPTION_INT_DIVIDE_BY_ZERO, EXCEPTION_INT_OVERFLOW,
    EXCEPTION_STACK_OVERFLOW, EXCEPTION_ARRAY_BOUNDS_EXCEEDED, EXCEPTION_DATATYPE_MISALIGNMENT,
    EXCEPTION_FLT_DENORMAL_OPERAND, EXCEPTION_FLT_DIVIDE_BY_ZERO, EXCEPTION_FLT_INEXACT_RESULT,
    EXCEPTION_FLT_INVALID_OPERATION, EXCEPTION_FLT_OVERFLOW, EXCEPTION_FLT_STACK_CHECK,
    EXCEPTION_FLT_UNDERFLOW,
};

bool crash_is_fault(DWORD code)
{
    for (DWORD fault : kFaults)
        if (code == fault)
            return true;
    return false;
}

// Formats into a stack buffer and writes straight to the handle: the fault
// may have come while the C run time's own locks were held.
void crash_write(const char *text, int n)
{
    DWORD written = 0;
    if (n > 0)
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, DWORD(n), &written, nullptr);
}

HMODULE crash_module(const void *address)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<const char *>(address), &module))
        return nullptr;
    return module;
}

// Wine's own DLLs carry this mark in their DOS stub.
bool crash_is_wine(const void *address)
{
    const HMODULE module = crash_module(address);
    return module && !memcmp(reinterpret_cast<const char *>(module) + 0x40, "Wine builtin DLL", 16);
}

// "<module>+0x<offset>", or "no module" for an address outside every module.
void crash_place(const void *address, char *out, int size)
{
    const HMODULE module = crash_module(address);
    char path[MAX_PATH] = {0};
    if (!module || !GetModuleFileNameA(module, path, MAX_PATH)) {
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

bool crash_executable(const void *address)
{
    MEMORY_BASIC_INFORMATION info;
    return VirtualQuery(address, &info, sizeof info) == sizeof info && info.State == MEM_COMMIT &&
        (info.Protect & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY));
}

// A word on the stack that points into a module's code just after a call
// instruction: a return address (or a stale one; the scan cannot tell).
bool crash_is_return(DWORD word)
{
    const auto *at = reinterpret_cast<const unsigned char *>(word);
    if (word < 0x10000 || !crash_module(at) || !crash_executable(at - 7) || !crash_executable(at - 1))
        return false;
    if (at[-5] == 0xe8) // call rel32
        return true;
    for (int n = 2; n <= 7; ++n) // call r/m32: ff /2
        if (at[-n] == 0xff && ((at[-n + 1] >> 3) & 7) == 2)
            return true;
    return false;
}

// The words of the faulting thread's stack from its stack pointer up to
// `end` (or its base), which is all in use.
struct StackSpan {
    const DWORD *from;
    const DWORD *to;
};

const DWORD *crash_stack_base()
{
    const DWORD *base;
    __asm__("movl %%fs:4, %0" : "=r"(base)); // NT_TIB's StackBase
    return base;
}

StackSpan crash_stack(const CONTEXT *context, const void *end, const DWORD *base = crash_stack_base())
{
    const auto *from = reinterpret_cast<const DWORD *>(context->Esp);
    const auto *to = end ? static_cast<const DWORD *>(end) : base;
    if (to > base || to < from)
        to = from;
    return {from, to};
}

struct SehFrame {
    SehFrame *next;
    void *handler;
};

SehFrame *crash_innermost_frame()
{
    SehFrame *frame;
    __asm__("movl %%fs:0, %0" : "=r"(frame)); // NT_TIB's ExceptionList
    return frame == reinterpret_cast<SehFrame *>(-1) ? nullptr : frame;
}

// A probe of Wine's: the fault is in Wine's code, the innermost frame is
// Wine's, and no code of the program's own was called after it was set up
// (a stale return address into the program below the frame counts as one:
// the program then ends, which a test sees).
bool crash_taken_on_purpose(const EXCEPTION_POINTERS *info)
{
    const SehFrame *frame = crash_innermost_frame();
    if (!frame || !crash_is_wine(info->ExceptionRecord->ExceptionAddress) || !crash_is_wine(frame->handler))
        return false;
    const StackSpan span = crash_stack(info->ContextRecord, frame);
    for (const DWORD *word = span.from; word < span.to; ++word)
        if (crash_is_return(*word) && !crash_is_wine(reinterpret_cast<const void *>(*word)))
            return false;
    return true;
}

// The faulting thread's stack base and id: the report may be written on
// another thread.
void crash_report(const EXCEPTION_POINTERS *info, const DWORD *stackBase = crash_stack_base(),
                  DWORD thread = GetCurrentThreadId())
{
    const EXCEPTION_RECORD *record = info->ExceptionRecord;
    char place[MAX_PATH + 32];
    crash_place(record->ExceptionAddress, place, sizeof place);
    char line[2048];
    int n;
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2)
        n = snprintf(line, sizeof line,
            "\ncrash: unhandled exception 0x%08lx (%s access to 0x%08lx) at 0x%p in %s, thread %lu\n",
            static_cast<unsigned long>(record->ExceptionCode),
            record->ExceptionInformation[0] == 1 ? "write" : record->ExceptionInformation[0] == 8 ? "execute" : "read",
            static_cast<unsigned long>(record->ExceptionInformation[1]), record->ExceptionAddress, place,
            static_cast<unsigned long>(thread));
    else
        n = snprintf(line, sizeof line, "\ncrash: unhandled exception 0x%08lx at 0x%p in %s, thread %lu\n",
            static_cast<unsigned long>(record->ExceptionCode), record->ExceptionAddress, place,
            static_cast<unsigned long>(thread));
    crash_write(line, n);

    // Into the program's own modules only (Wine's tell little); a word that
    // repeats the one before is left out.
    constexpr int kReturns = 16;
    n = snprintf(line, sizeof line, "crash: return addresses on the stack:");
    const StackSpan span = crash_stack(info->ContextRecord, nullptr, stackBase);
    int found = 0;
    DWORD last = 0;
    for (const DWORD *word = span.from; word < span.to && found < kReturns; ++word) {
        if (*word == last || !crash_is_return(*word) || crash_is_wine(reinterpret_cast<const void *>(*word)))
            continue;
        last = *word;
        ++found;
        crash_place(reinterpret_cast<const void *>(*word), place, sizeof place);
        if (n < int(sizeof line) - 2)
            n += snprintf(line + n, sizeof line - n, " %s", place);
    }
    if (n > int(sizeof line) - 2)
        n = int(sizeof line) - 2;
    line[n++] = '\n';
    crash_write(line, n);
    TerminateProcess(GetCurrentProcess(), record->ExceptionCode);
}

// A stack that has overflowed has no room left for the report (Wine ends
// the thread alone when the handler overflows it again, and the program
// waits for that thread for ever): the report is written by a thread made
// for it at the start, while the faulting thread waits. (Wine's probes of
// bad memory never run out of stack.)
struct OverflowC {
    HANDLE ready = nullptr; // the reporter waits
    HANDLE asked = nullptr;
    LONG claimed = 0; // by the first thread that overflows
    const EXCEPTION_POINTERS *info = nullptr;
    const DWORD *stackBase = nullptr;
    DWORD thread = 0;
} g_overflow;

DWORD WINAPI crash_overflow_reporter(LPVOID)
{
    SetEvent(g_overflow.ready);
    WaitForSingleObject(g_overflow.asked, INFINITE);
    crash_report(g_overflow.info, g_overflow.stackBase, g_overflow.thread);
    return 0;
}

// Bytes of stack left below the faulting instruction's stack pointer (the
// thread's reserve ends at the TEB's DeallocationStack). Under the
// emulator a stack overflow can arrive as another fault.
DWORD crash_stack_room(const CONTEXT *context)
{
    DWORD bottom;
    __asm__("movl %%fs:0xe0c, %0" : "=r"(bottom));
    return context->Esp > bottom ? context->Esp - bottom : 0;
}

constexpr DWORD kReportRoom = 32 * 1024; // what the report takes, with room to spare

[[noreturn]] void crash_report_elsewhere(const EXCEPTION_POINTERS *info)
{
    if (InterlockedExchange(&g_overflow.claimed, 1) == 0) {
        g_overflow.info = info;
        g_overflow.stackBase = crash_stack_base();
        g_overflow.thread = GetCurrentThreadId();
        SetEvent(g_overflow.asked);
    }
    for (;;)
        Sleep(INFINITE); // the reporter ends the program
}

LONG WINAPI crash_vector(EXCEPTION_POINTERS *info)
{
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if (!crash_is_fault(code))
        return EXCEPTION_CONTINUE_SEARCH;
    const bool overflow = code == EXCEPTION_STACK_OVERFLOW || crash_stack_room(info->ContextRecord) < kReportRoom;
    if (overflow && g_overflow.asked)
        crash_report_elsewhere(info);
    if (!crash_taken_on_purpose(info))
        crash_report(info);
    return EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI crash_filter(EXCEPTION_POINTERS *info)
{
    crash_report(info);
    return EXCEPTION_EXECUTE_HANDLER;
}

struct CrashReport {
    CrashReport()
    {
        // The reporter is waiting before main begins: a program that ends
        // at once (a listing of its tests) never ends under a thread that
        // is still starting.
        g_overflow.ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        g_overflow.asked = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE reporter = g_overflow.ready && g_overflow.asked
                              ? CreateThread(nullptr, 64 * 1024, crash_overflow_reporter, nullptr,
                                             STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)
                              : nullptr;
        if (reporter) {
            WaitForSingleObject(g_overflow.ready, INFINITE);
            CloseHandle(reporter);
        } else if (g_overflow.asked) {
            CloseHandle(std::exchange(g_overflow.asked, nullptr));
        }
        AddVectoredExceptionHandler(1, crash_vector);
        // What is not a fault of an instruction and that nothing handles.
        SetUnhandledExceptionFilter(crash_filter);
        // No box of the system's own for a fault either.
        SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    }
} g_crash_report;

} // namespace
