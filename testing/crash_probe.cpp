// A program that faults on purpose, for the test runner's crash rule
// (scripts/tests/wine_test_crash.sh). It answers a listing as a test program
// does; its "tests" fault on the main thread, on a thread of their own, or
// with no filter of the program's own (Raw) so that the prefix alone decides.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

int *volatile g_nowhere = nullptr;

DWORD WINAPI probe_thread(void *)
{
    *g_nowhere = 1;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const char *filter = "";
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--gtest_list_tests")) {
            printf("Crash.\n  OnMainThread\n  OnItsOwnThread\n  Raw\n");
            return 0;
        }
        if (!strncmp(argv[i], "--gtest_filter=", 15))
            filter = argv[i] + 15;
    }
    printf("[==========] Running 1 test from 1 test suite.\n[ RUN      ] %s\n", filter);
    fflush(stdout);
    if (!strcmp(filter, "Crash.OnItsOwnThread")) {
        HANDLE thread = CreateThread(nullptr, 0, probe_thread, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
    } else {
        if (!strcmp(filter, "Crash.Raw"))
            SetUnhandledExceptionFilter(nullptr);
        *g_nowhere = 1;
    }
    printf("[  PASSED  ] 1 test.\n");
    return 0;
}
