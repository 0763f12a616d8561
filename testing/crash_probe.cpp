// A program that faults on purpose, for the test runner's crash rule
// (scripts/tests/wine_test_crash.sh). It answers a listing as a test program
// does; its "tests" fault on the main thread, on a thread of their own, by
// overflowing a thread's stack, in a window procedure while a
// WH_CALLWNDPROCRET hook is on the thread (as the dialog harness's), in a
// timer procedure, or with no filter of the program's own (Raw) so that
// the prefix alone decides. Probes passes: it
// probes bad memory through Wine, which takes those faults on purpose.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

int *volatile g_nowhere = nullptr;
const char *g_test = "";
HHOOK g_hook = nullptr;

constexpr WPARAM kProbeCommand = 1234;

void probe_fault() { *g_nowhere = 1; }

// Bad memory read through Wine's own probes, which answer instead of faulting.
void probe_memory()
{
    const void *bad = reinterpret_cast<const void *>(16);
    if (!IsBadReadPtr(bad, 4) || lstrlenA(static_cast<const char *>(bad)) != 0)
        fprintf(stderr, "crash_probe: a probe of bad memory did not say so\n");
}

DWORD WINAPI probe_thread(void *)
{
    probe_fault();
    return 0;
}

volatile int g_depthLimit = 0; // 0: no limit

int probe_deeper(int depth)
{
    volatile char frame[512];
    frame[0] = char(depth);
    if (g_depthLimit && depth >= g_depthLimit)
        return frame[0];
    return probe_deeper(depth + 1) + frame[0];
}

DWORD WINAPI probe_overflow(void *) { return DWORD(probe_deeper(0)); }

LRESULT CALLBACK probe_window(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && wParam == kProbeCommand) {
        if (!strcmp(g_test, "Crash.Probes"))
            probe_memory();
        else
            probe_fault();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK probe_hook(int code, WPARAM wParam, LPARAM lParam)
{
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

void CALLBACK probe_tick(HWND, UINT, UINT_PTR, DWORD) { probe_fault(); }

// A message-only window of this thread, sent a command under the hook.
void probe_under_hook()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = probe_window;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "crash_probe";
    RegisterClassA(&wc);
    HWND window = CreateWindowA("crash_probe", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    g_hook = SetWindowsHookExA(WH_CALLWNDPROCRET, probe_hook, nullptr, GetCurrentThreadId());
    if (!window || !g_hook)
        fprintf(stderr, "crash_probe: no window or no hook (%lu)\n", GetLastError());
    SendMessageA(window, WM_COMMAND, kProbeCommand, 0);
    UnhookWindowsHookEx(g_hook);
    DestroyWindow(window);
}

void probe_in_timer()
{
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, probe_tick);
    Sleep(50); // due: the next look at the queue finds its tick
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    KillTimer(nullptr, timer);
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--gtest_list_tests")) {
            printf("Crash.\n  OnMainThread\n  OnItsOwnThread\n  StackOverflow\n  UnderHook\n  InTimer\n  Probes\n  Raw\n");
            return 0;
        }
        if (!strncmp(argv[i], "--gtest_filter=", 15))
            g_test = argv[i] + 15;
    }
    printf("[==========] Running 1 test from 1 test suite.\n[ RUN      ] %s\n", g_test);
    fflush(stdout);
    if (!strcmp(g_test, "Crash.OnItsOwnThread")) {
        HANDLE thread = CreateThread(nullptr, 0, probe_thread, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
    } else if (!strcmp(g_test, "Crash.StackOverflow")) {
        HANDLE thread = CreateThread(nullptr, 0, probe_overflow, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
    } else if (!strcmp(g_test, "Crash.UnderHook") || !strcmp(g_test, "Crash.Probes")) {
        probe_under_hook();
    } else if (!strcmp(g_test, "Crash.InTimer")) {
        probe_in_timer();
    } else if (!strcmp(g_test, "Crash.Raw")) {
        // An exception that is no fault of an instruction passes the
        // program's vectored handler and, without its filter, reaches the
        // prefix's rule.
        SetUnhandledExceptionFilter(nullptr);
        RaiseException(0xe0000001, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    } else {
        probe_fault();
    }
    printf("[  PASSED  ] 1 test.\n");
    return 0;
}
