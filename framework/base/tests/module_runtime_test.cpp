// The module run time of a DLL that is loaded and freed while other threads
// of the process go on: its unload closes each of its locks once, so that
// no handle another thread was given in the meantime is closed under it.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>

namespace {

std::string probe_path()
{
    char exe[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string path(exe);
    return path.substr(0, path.rfind('\\') + 1) + "runtime_probe.dll";
}

// Makes and closes events without pause; counts each one that stopped
// being an event before its owner closed it.
struct HandleUser {
    std::atomic<bool> stop{false};
    std::atomic<long> lost{0};
    std::atomic<long> made{0};

    static DWORD WINAPI Run(LPVOID self)
    {
        auto *u = static_cast<HandleUser *>(self);
        while (!u->stop) {
            HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            if (!e)
                continue;
            ++u->made;
            SetEvent(e);
            if (WaitForSingleObject(e, 0) != WAIT_OBJECT_0)
                ++u->lost;
            if (!CloseHandle(e))
                ++u->lost;
        }
        return 0;
    }
};

typedef LONG(WINAPI *UseProc)(LONG);

TEST(ModuleRuntime, UnloadsCloseNoHandleOfAnotherThread)
{
    HandleUser user;
    HANDLE threads[2];
    for (HANDLE &t : threads) {
        t = CreateThread(nullptr, 0, HandleUser::Run, &user, 0, nullptr);
        ASSERT_NE(t, nullptr);
    }
    const std::string path = probe_path();
    int cycles = 0;
    for (; cycles < 300; ++cycles) {
        HMODULE probe = LoadLibraryA(path.c_str());
        ASSERT_NE(probe, nullptr) << path;
        auto use = reinterpret_cast<UseProc>(reinterpret_cast<void *>(GetProcAddress(probe, "RuntimeProbeUse")));
        ASSERT_NE(use, nullptr);
        EXPECT_EQ(use(1), 1 + 13);
        FreeLibrary(probe);
        if (user.lost)
            break;
    }
    user.stop = true;
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    for (HANDLE t : threads)
        CloseHandle(t);
    EXPECT_GT(user.made.load(), 0);
    EXPECT_EQ(user.lost.load(), 0) << "an event closed under its thread after " << cycles + 1 << " unloads";
}

} // namespace
