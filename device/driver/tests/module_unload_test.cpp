// The installed DE550.pxn used and freed by an application's threads that
// outlive it: whatever a thread has read (the text forms of the tags, a
// check read that answers a list's default), the module is unmapped once
// the last driver has ended and the application has freed it, and loads,
// uses and frees again and again, on one thread or on several at once,
// leave nothing behind in the threads that stay.
#include <gtest/gtest.h>
#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dov_hooks.h"
#include "holdings.h"
#include "ini_fixture.h"
#include "isis_tags.h"
#include "loaded_module.h"
#include "pix_args.h"
#include "test_hooks.h"

namespace {

constexpr const char *kModule = "DE550.pxn";
constexpr const char *kBusinessCard = "Business Card - 3.5 x 2 in"; // the feeder's, not the flatbed's
constexpr LONG kFlatbedScanType = 2;
// The texts an area dialog shows, in the user's unit and as numbers.
constexpr const char *kTextTags[] = {"XPositionInch", "YPositionInch", "ImageWidthInch", "ImageLengthInch",
                                     "PageSizeUI", "XResolution", "ModeUI", "Window"};

// One use of the module as an application's thread makes it: loaded, a
// driver started, a page size of the feeder set, then the flatbed chosen
// (its rules read the page size through the check read, which answers the
// flatbed's default), the dialogs' texts read, the driver ended and the
// module freed.
void use_module()
{
    StartedModule s;
    ASSERT_TRUE(s.ok) << "cannot start a driver of " << installed_driver();
    EXPECT_EQ(s.call(PIX_TAG_SET_ASCII, ISIS_TAG_PAGE_SIZE, ptr(kBusinessCard)), 0);
    s.set_long(ISIS_TAG_SCAN_TYPE, kFlatbedScanType);
    EXPECT_NE(s.get_ascii(ISIS_TAG_PAGE_SIZE), kBusinessCard) << "the flatbed offers no business card";
    auto text = s.m.proc<DE550TESTHOOKTAGTEXTPROC>("DE550TestHookTagText");
    ASSERT_NE(text, nullptr) << "DE550.pxn without its test seams";
    for (const char *name : kTextTags) {
        char value[256] = {0};
        EXPECT_EQ(text(s.d.block, name, value, sizeof value), 0) << name;
        EXPECT_NE(value[0], '\0') << name;
    }
    s.d.end();
}

// The lowest free TLS index: an index that a load takes for good moves it.
DWORD free_tls_index()
{
    const DWORD index = TlsAlloc();
    TlsFree(index);
    return index;
}

// Threads of the application that live through every round: each round,
// all of them run one step at the same time, and the round ends when the
// last is done.
class AppThreads {
public:
    explicit AppThreads(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            m_threads.emplace_back([this] { serve(); });
    }
    ~AppThreads()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_quit = true;
        }
        m_go.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }
    void round(std::function<void()> step)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_step = std::move(step);
        m_left = m_threads.size();
        ++m_round;
        m_go.notify_all();
        m_done.wait(lock, [this] { return m_left == 0; });
    }

private:
    void serve()
    {
        unsigned seen = 0;
        for (;;) {
            std::function<void()> step;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_go.wait(lock, [&] { return m_quit || m_round != seen; });
                if (m_quit)
                    return;
                seen = m_round;
                step = m_step;
            }
            step();
            std::lock_guard<std::mutex> lock(m_lock);
            if (--m_left == 0)
                m_done.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_go, m_done;
    std::function<void()> m_step;
    size_t m_left = 0;
    unsigned m_round = 0;
    bool m_quit = false;
    std::vector<std::thread> m_threads;
};

class ModuleUnload : public ::testing::Test {
protected:
    // The simulator is not held: it loads and unloads with each driver,
    // its journal too.
    void SetUp() override
    {
        ASSERT_TRUE(DovHooks().ok()) << "DOV.dll not installed at " << DovInstalledPath();
        ASSERT_EQ(GetModuleHandleA(kModule), nullptr) << "DE550.pxn is held by the test program";
        selection.set("Model", "Dezode QJ w/flatbed");
        selection.set("Connection", "None");
    }
    // What `cycles` rounds of `round` leave behind, after `warmUp` rounds
    // that fill the caches of the loader and of the run times.
    void expect_nothing_behind(int warmUp, int cycles, const std::function<void()> &round)
    {
        for (int i = 0; i < warmUp; ++i)
            ASSERT_NO_FATAL_FAILURE(round());
        const Holdings before = holdings();
        const DWORD tls = free_tls_index();
        for (int i = 0; i < cycles; ++i) {
            SCOPED_TRACE(i);
            ASSERT_NO_FATAL_FAILURE(round());
            ASSERT_EQ(GetModuleHandleA(kModule), nullptr) << "the module stays after the free";
        }
        const Holdings after = holdings();
        EXPECT_EQ(free_tls_index(), tls) << "a TLS index stays behind";
        EXPECT_LT(after.handles - before.handles, 4) << "handles";
        EXPECT_LT(after.heapBytes - before.heapBytes, 16 * 1024) << "heap bytes";
        EXPECT_LT(after.privateBytes - before.privateBytes, 256 * 1024) << "private bytes";
    }

    IniSectionGuard selection{"DE550", false};
};

// The application's thread has read a check read's default and the texts:
// after the end and the free the module is unmapped, and the next load is
// a fresh one (one free unmaps it again).
TEST_F(ModuleUnload, AfterTheReadsOfTheApplicationsThread)
{
    ASSERT_NO_FATAL_FAILURE(use_module());
    EXPECT_EQ(GetModuleHandleA(kModule), nullptr) << "the module stays mapped after the last end and free";
    HMODULE again = LoadLibraryA(installed_driver().c_str());
    ASSERT_NE(again, nullptr);
    FreeLibrary(again);
    EXPECT_EQ(GetModuleHandleA(kModule), nullptr) << "the load after the free was no fresh load";
}

TEST_F(ModuleUnload, AgainAndAgainOnOneThread)
{
    expect_nothing_behind(3, 15, [] { use_module(); });
}

// Four threads of the application each load, use and free the module at
// the same time, round after round; they outlive every unload.
TEST_F(ModuleUnload, AgainAndAgainOnSeveralThreadsAtOnce)
{
    AppThreads threads(4);
    expect_nothing_behind(2, 8, [&] { threads.round([] { use_module(); }); });
}

// Threads of the application that read a driver's texts (one at a time,
// while the driver's own thread waits) and end while the module stays
// loaded leave nothing of theirs behind. The journals of the simulator and
// of the localisation, which grow with every call, are emptied after each
// thread.
TEST_F(ModuleUnload, ThreadsThatEndWhileItStaysLoaded)
{
    {
        StartedModule s;
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.call(PIX_TAG_SET_ASCII, ISIS_TAG_PAGE_SIZE, ptr(kBusinessCard)), 0);
        s.set_long(ISIS_TAG_SCAN_TYPE, kFlatbedScanType);
        auto text = s.m.proc<DE550TESTHOOKTAGTEXTPROC>("DE550TestHookTagText");
        auto ascii = s.m.proc<DE550TESTHOOKTAGTEXTPROC>("DE550TestHookTagAscii");
        ASSERT_TRUE(text && ascii) << "DE550.pxn without its test seams";
        DovHooks hooks;
        auto localisation_reset = reinterpret_cast<void(WINAPI *)()>(
            reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("PIXLOCN.dll"), "PixLocTestReset")));
        ASSERT_TRUE(hooks.ok() && hooks.clearJournal && localisation_reset);
        auto reader = [&] {
            std::thread([&] {
                char value[256] = {0};
                EXPECT_EQ(ascii(s.d.block, "PageSize", value, sizeof value), 0);
                EXPECT_STRNE(value, kBusinessCard);
                for (const char *name : kTextTags)
                    EXPECT_EQ(text(s.d.block, name, value, sizeof value), 0) << name;
            }).join();
            hooks.clearJournal();
            localisation_reset();
        };
        for (int i = 0; i < 3; ++i)
            reader();
        const Holdings before = holdings();
        constexpr int kThreads = 60;
        for (int i = 0; i < kThreads; ++i)
            reader();
        const Holdings after = holdings();
        EXPECT_LT(after.handles - before.handles, 4) << "handles";
        EXPECT_LT(after.heapBytes - before.heapBytes, 8 * 1024) << "heap bytes";
    }
    EXPECT_EQ(GetModuleHandleA(kModule), nullptr);
}

} // namespace
