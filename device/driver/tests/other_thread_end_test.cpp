// The end of the installed DE550.pxn from a second thread of the
// application while its own thread is inside PixMain: a start of the page,
// a data message or the end of the stack that waits on the run (a device
// read or the batch's finish that takes its time), with and without a yield
// function; messages that land while the end runs; a start of the page whose
// filter stage is started but whose scan thread cannot start, with the
// filter slow to set up; a run whose threads its queues hold back, given
// up with nothing to wake them; and many rounds of one thread's messages racing
// the other's end. Every message returns within its bound, the end answers
// 0 without waiting for a run that was read already, and the driver ends.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host_settings.h"
#include "installed_flatbed.h"
#include "isis_tags.h"
#include "isisrt_hooks.h"
#include "loaded_module.h"
#include "pixip.h"
#include "pixip_hooks.h"
#include "pixip_run.h"
#include "test_hooks.h"
#include "yield_log.h"

namespace {

constexpr LONG kDpi = 100;
constexpr const char *kPageSize = "A6R - 148 x 105 mm"; // the smallest page of the flatbed
constexpr const char *kModule = "DE550.pxn";
constexpr LONG kSlowReadMs = 2000;     // the device's slow call
constexpr DWORD kEndAfterMs = 500;     // the end comes this far into the wait
constexpr DWORD kSlackMs = 2000;       // what a loaded machine adds to an answer
constexpr DWORD kYieldGapMs = 1000;    // ten yield intervals
constexpr DWORD kHangMs = 15000;       // a message that has not returned by then hangs
constexpr LONG kChunk = 16384;         // bytes of one device read

// ---- a thread of the application, joined within a bound ----

class AppThread {
public:
    template <class Body> explicit AppThread(Body body)
    {
        auto *start = new std::function<void()>(std::move(body));
        m_thread = CreateThread(nullptr, 0, &AppThread::Entry, start, 0, nullptr);
        if (!m_thread)
            delete start;
    }
    ~AppThread()
    {
        if (m_thread)
            CloseHandle(m_thread);
    }
    AppThread(const AppThread &) = delete;
    AppThread &operator=(const AppThread &) = delete;

    // False when it has not returned within `ms` (it is left running).
    bool Join(DWORD ms) const { return m_thread && WaitForSingleObject(m_thread, ms) == WAIT_OBJECT_0; }

private:
    static DWORD WINAPI Entry(LPVOID argument)
    {
        std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()> *>(argument));
        (*body)();
        return 0;
    }
    HANDLE m_thread = nullptr;
};

// ---- the application's yield function ----


LONG WINAPI noting_yield()
{
    yield_note();
    return 0;
}

class OtherThreadEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(pixip_run_fresh(hooks, pixip, selection, kModule));
        yield_ticks().clear();
    }
    void TearDown() override
    {
        driver.reset();
        hooks.clearFailures();
        pixip.proc<PixIpTestResetProc>("PixIpTestReset")();
        PixTestReset();
    }

    // The module loaded by the application alone (once), the drain's
    // time-out set (0: the product's own).
    void Load(DWORD drainMs)
    {
        driver.reset(new HostDriver);
        std::string error;
        ASSERT_TRUE(driver->Load(host_installed_driver(), &error)) << error;
        HMODULE module = GetModuleHandleA(kModule);
        auto drain = reinterpret_cast<DE550TESTHOOKSETDRAINTIMEOUTPROC>(
            reinterpret_cast<void *>(GetProcAddress(module, "DE550TestHookSetDrainTimeout")));
        auto box = reinterpret_cast<DE550TESTHOOKSETMESSAGEBOXPROC>(
            reinterpret_cast<void *>(GetProcAddress(module, "DE550TestHookSetMessageBox")));
        failThreads = reinterpret_cast<DE550TESTHOOKFAILTHREADSPROC>(
            reinterpret_cast<void *>(GetProcAddress(module, "DE550TestHookFailThreads")));
        ASSERT_TRUE(drain && box && failThreads) << "DE550.pxn without its test seams";
        drain(drainMs);
        box(answered_box);
    }
    // A driver created and started, settled for the grey A6R flatbed page
    // (data orientation 2: turned on the filter thread) and the pipe.
    void Open(LONG dataOrientation, LONG place = HOST_PLACE_FLATBED)
    {
        ASSERT_EQ(driver->Create(), 0);
        ASSERT_EQ(driver->Start(), 0);
        HostSettings s;
        s.place = place;
        s.pages = place == HOST_PLACE_FLATBED ? 1 : 0;
        s.samples = 1;
        s.dpi = kDpi;
        s.pageSize = kPageSize;
        std::string refusal;
        ASSERT_TRUE(host_set_settings(*driver, s, &refusal)) << refusal;
        ASSERT_EQ(driver->SetLong(ISIS_TAG_SCAN_ORIENTATION, 1), 0);
        ASSERT_EQ(driver->SetLong(ISIS_TAG_DATA_ORIENTATION, dataOrientation), 0);
        pipe = HostPipe();
        ASSERT_EQ(driver->SetNext(HostPipe::Entry, &pipe), 0);
    }
    // The start of the stack and of the page (PIX_DRV_SPAGE through the
    // driver's own record); answers the page's status.
    LONG StartPage()
    {
        PIXNEXTELEMENT record = {};
        driver->Call(PIX_DRV_NSTACK, 0, ptr(&record));
        pipe.BeginWindow();
        return driver->Call(PIX_DRV_NPAGE, 0, ptr(&record));
    }
    // Data to the end of the window; answers the status that ended it.
    LONG ReadToEnd()
    {
        std::vector<BYTE> buffer(0xFFFF);
        LONG status;
        while ((status = driver->Call(PIX_DRV_DATA, 0xFFFF, ptr(buffer.data()))) > 0) {
        }
        return status;
    }
    // The module freed by the application; within `ms` the driver's last
    // holder has left it and no object of the libraries is live.
    void ExpectEnded(DWORD ms)
    {
        driver.reset();
        const DWORD start = GetTickCount();
        while (GetModuleHandleA(kModule) && GetTickCount() - start < ms)
            Sleep(20);
        ASSERT_EQ(GetModuleHandleA(kModule), nullptr) << "the driver did not end";
        EXPECT_EQ(hooks.liveObjects(), 0) << "objects of DOV.dll";
        EXPECT_EQ(pixip.proc<PixIpTestLiveObjectsProc>("PixIpTestLiveObjects")(), 0) << "objects of PIXIP.PXN";
    }

    IniSectionGuard selection{"DE550", false};
    DovHooks hooks;
    LoadedModule pixip{isis_file(PIXIP_MODULE)};
    std::unique_ptr<HostDriver> driver;
    DE550TESTHOOKFAILTHREADSPROC failThreads = nullptr;
    HostPipe pipe;
};

// ---- a message waiting on the run ----

enum class Waits { kStartPage, kData, kEndStack };

struct WaitRow {
    const char *name;
    Waits waits;
    bool yield; // the application's yield function is set (it never asks to stop)
};

void PrintTo(const WaitRow &row, std::ostream *os) { *os << row.name; }

const WaitRow kWaitRows[] = {
    {"StartPage", Waits::kStartPage, false},
    {"StartPageYielding", Waits::kStartPage, true},
    {"Data", Waits::kData, false},
    {"DataYielding", Waits::kData, true},
    {"EndOfStack", Waits::kEndStack, false},
    {"EndOfStackYielding", Waits::kEndStack, true},
};

class WaitingMessage : public OtherThreadEnd, public ::testing::WithParamInterface<WaitRow> {};

// The application's thread waits in a message on the device's slow call
// (the page's start, its third read, the batch's finish) with the product's
// drain; 500 ms into the wait a second thread ends the driver. The message
// answers the cancel at once, having called the yield function (when set)
// all along; the end answers 0 once the device's call returns, far inside
// the drain's time-out, and the driver ends with it.
TEST_P(WaitingMessage, EndsAtOnceWhenTheEndComes)
{
    const WaitRow &row = GetParam();
    ASSERT_NO_FATAL_FAILURE(Load(0));
    ASSERT_NO_FATAL_FAILURE(Open(1));
    hooks.setChunkSize(kChunk);
    if (row.waits == Waits::kStartPage)
        hooks.delay("scan.ScanPageStart", 1, kSlowReadMs);
    else if (row.waits == Waits::kData)
        hooks.delay("scan.ScanReadData", 3, kSlowReadMs);
    else
        hooks.delay("scan.ScanBatchFinish", 1, kSlowReadMs);
    if (row.yield) {
        ASSERT_EQ(driver->SetLong(ISIS_TAG_YIELD_PROC, LONG(reinterpret_cast<INT_PTR>(&noting_yield))), 0);
    }

    std::atomic<DWORD> waitBegan{0};
    LONG answer = 1, before = 0;
    DWORD answered = 0;
    AppThread application([&] {
        if (row.waits != Waits::kStartPage) {
            before = StartPage();
            if (row.waits == Waits::kEndStack) {
                if (before == 0)
                    before = host_code(ReadToEnd()) == PIX_ERR_END_OF_ZONE ? 0 : -1;
                if (before == 0)
                    before = driver->Call(PIX_DRV_EPAGE, 0, 0);
            }
        }
        waitBegan = GetTickCount();
        if (row.waits == Waits::kStartPage) {
            answer = StartPage();
        } else if (row.waits == Waits::kData) {
            std::vector<BYTE> buffer(0xFFFF);
            answer = driver->Call(PIX_DRV_DATA, 0xFFFF, ptr(buffer.data()));
        } else {
            answer = driver->Call(PIX_DRV_ESTACK, 0, 0);
        }
        answered = GetTickCount();
    });
    while (!waitBegan)
        Sleep(5);
    ASSERT_EQ(before, 0) << "the steps before the waiting message";
    Sleep(kEndAfterMs);
    const DWORD endBegan = GetTickCount();
    const LONG ended = driver->End();
    const DWORD endMs = GetTickCount() - endBegan;
    ASSERT_TRUE(application.Join(kHangMs)) << "the application's message did not return";
    EXPECT_EQ(ended, 0);
    EXPECT_LT(endMs, DWORD(kSlowReadMs) + kSlackMs) << "the end waited for the drain's time-out";
    EXPECT_EQ(host_code(answer), PIX_ERR_CANCEL) << std::hex << answer;
    EXPECT_LT(answered - endBegan, 1000u) << "ms from the end's start to the message's answer";
    if (row.yield) {
        EXPECT_LT(yield_longest_gap(waitBegan, answered), kYieldGapMs)
            << "ms without a yield in a wait of " << answered - waitBegan << " ms (" << yield_ticks().size() << " calls)";
    }
    ExpectEnded(kSlackMs);
}

INSTANTIATE_TEST_SUITE_P(Rows, WaitingMessage, ::testing::ValuesIn(kWaitRows),
                         [](const ::testing::TestParamInfo<WaitRow> &info) { return std::string(info.param.name); });

// ---- messages that land while the end runs ----

// The end, from a second thread, waits for the device's slow read of a page
// in its first bytes; the application's thread keeps sending messages all
// the while and just after. Each is answered as for a handle without a
// driver (0, nothing done): a tag read of a tag the driver lacks, the
// data, a start of the page. Nothing is written into the freed driver.
TEST_F(OtherThreadEnd, MessagesWhileTheEndRunsFindTheDriverEnded)
{
    ASSERT_NO_FATAL_FAILURE(Load(0));
    LoadedModule held(host_installed_driver()); // for the seams' last read
    auto keepFreed = held.proc<DE550TESTHOOKKEEPFREEDDRIVERSPROC>("DE550TestHookKeepFreedDrivers");
    auto freedWrites = held.proc<DE550TESTHOOKFREEDDRIVERWRITESPROC>("DE550TestHookFreedDriverWrites");
    ASSERT_TRUE(keepFreed && freedWrites);
    keepFreed(1);
    ASSERT_NO_FATAL_FAILURE(Open(1));
    hooks.setChunkSize(kChunk);
    hooks.delay("scan.ScanReadData", 2, kSlowReadMs);
    ASSERT_EQ(StartPage(), 0);
    std::vector<BYTE> buffer(4096);
    ASSERT_EQ(driver->Call(PIX_DRV_DATA, LONG(buffer.size()), ptr(buffer.data())), LONG(buffer.size()));

    const PIXMAINPROC pixMain = driver->PixMainEntry();
    const LPVOID handle = driver->Handle();
    std::atomic<bool> endDone{false};
    LONG ended = 1;
    AppThread other([&] {
        ended = driver->End();
        endDone = true;
    });
    Sleep(kEndAfterMs);
    LONG missing = 0, data = 0, page = 0;
    int rounds = 0;
    for (bool last = false; !last; ++rounds) {
        last = endDone;
        LONG value = 0x5A5A;
        missing |= pixMain(handle, PIX_TAG_GET_LONG, 0x7777, ptr(&value));
        data |= pixMain(handle, PIX_DRV_DATA, LONG(buffer.size()), ptr(buffer.data()));
        PIXNEXTELEMENT record = {};
        page |= pixMain(handle, PIX_DRV_NPAGE, 0, ptr(&record));
        EXPECT_EQ(value, 0x5A5A);
        Sleep(20);
    }
    ASSERT_TRUE(other.Join(kHangMs));
    EXPECT_EQ(ended, 0);
    EXPECT_GT(rounds, 2);
    EXPECT_EQ(missing, 0) << std::hex << missing;
    EXPECT_EQ(data, 0) << std::hex << data;
    EXPECT_EQ(page, 0) << std::hex << page;
    driver.reset();
    EXPECT_EQ(freedWrites(), 0) << "writes into the freed driver";
    keepFreed(0);
    held.unload();
    ExpectEnded(kSlackMs);
}

// ---- a filter stage that outlives a failed start ----

// The page's filter thread starts and is slow to set its pipe up (6 s), and
// its scan thread cannot start: the start of the page answers the software
// error at the drain's time-out, calling the yield function all along, and
// does not wait for the filter. Once the filter is done a new page scans
// whole, and the driver ends.
TEST_F(OtherThreadEnd, AFailedStartDoesNotWaitOutASlowFilterStage)
{
    constexpr DWORD kDrainMs = 2000;
    constexpr LONG kSetUpMs = 6000;
    ASSERT_NO_FATAL_FAILURE(Load(kDrainMs));
    ASSERT_NO_FATAL_FAILURE(Open(2));
    pixip.proc<PixIpTestSetDelayProc>("PixIpTestSetDelay")(PIX_TAG_SET_LONG, kSetUpMs);
    ASSERT_EQ(driver->SetLong(ISIS_TAG_YIELD_PROC, LONG(reinterpret_cast<INT_PTR>(&noting_yield))), 0);
    failThreads(1); // the filter thread, not the scan thread
    LONG page = 1;
    DWORD begin = 0, end = 0;
    AppThread application([&] {
        begin = GetTickCount();
        page = StartPage();
        end = GetTickCount();
    });
    ASSERT_TRUE(application.Join(kHangMs)) << "the start of the page did not return";
    failThreads(-1);
    EXPECT_EQ(host_code(page), PIX_ERR_SOFTWARE) << std::hex << page;
    EXPECT_LT(end - begin, kDrainMs + kSlackMs) << "the start waited for the filter";
    EXPECT_LT(yield_longest_gap(begin, end), kYieldGapMs)
        << "ms without a yield in a wait of " << end - begin << " ms (" << yield_ticks().size() << " calls)";
    ASSERT_EQ(driver->SetLong(ISIS_TAG_YIELD_PROC, 0), 0);
    Sleep(DWORD(kSetUpMs) - (GetTickCount() - begin) + 500);
    pixip.proc<PixIpTestSetDelayProc>("PixIpTestSetDelay")(PIX_TAG_SET_LONG, 0);
    EXPECT_EQ(StartPage(), 0);
    EXPECT_EQ(host_code(ReadToEnd()), PIX_ERR_END_OF_ZONE);
    EXPECT_GT(pipe.Page().bytes.size(), 0u);
    EXPECT_EQ(driver->Call(PIX_DRV_EPAGE, 0, 0), 0);
    EXPECT_EQ(driver->Call(PIX_DRV_ESTACK, 0, 0), 0);
    EXPECT_EQ(driver->End(), 0);
    ExpectEnded(kSlackMs);
}

// ---- a run whose threads its queues hold back ----

enum class Held { kPages, kBytes, kFilterBytes };
enum class Ender { kOtherThread, kOwnThread, kEndOfPage };

struct HeldRow {
    const char *name;
    Held held;   // the limit that holds a thread of the run back
    Ender ender; // what gives the run up
};

void PrintTo(const HeldRow &row, std::ostream *os) { *os << row.name; }

const HeldRow kHeldRows[] = {
    {"PageLimitEndFromAnotherThread", Held::kPages, Ender::kOtherThread},
    {"PageLimitEndOfPage", Held::kPages, Ender::kEndOfPage},
    {"ByteLimitEndFromAnotherThread", Held::kBytes, Ender::kOtherThread},
    {"ByteLimitEnd", Held::kBytes, Ender::kOwnThread},
    {"FilterByteLimitEndFromAnotherThread", Held::kFilterBytes, Ender::kOtherThread},
    {"FilterByteLimitEndOfPage", Held::kFilterBytes, Ender::kEndOfPage},
};

class HeldRun : public OtherThreadEnd, public ::testing::WithParamInterface<HeldRow> {};

// The application starts a page and takes nothing of it: the scan thread
// scans ahead until the page limit (feeder sheets) or the byte limit of
// its queue (16 KB) holds it, or the filter thread waits on the byte limit
// of its output. Then nothing wakes a held thread any more, not even the
// drain's reads, and the run is given up: the driver's end from another
// thread or from the application's, or the end of the page in mid-window.
// The held threads leave by themselves: the answer is 0 well inside the
// drain's time-out, and the driver ends and its module goes.
TEST_P(HeldRun, ItsThreadsLeaveWithoutAWakeUp)
{
    constexpr DWORD kDrainMs = 5000;
    constexpr DWORD kFillMs = 1500; // the run's threads reach their limits
    const HeldRow &row = GetParam();
    if (row.held != Held::kPages)
        hooks.setSDKDef(11001, 16); // the byte limit in KB
    ASSERT_NO_FATAL_FAILURE(Load(kDrainMs));
    auto holdWakes = reinterpret_cast<DE550TESTHOOKHOLDWAKESPROC>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA(kModule), "DE550TestHookHoldWakes")));
    ASSERT_TRUE(holdWakes) << "DE550.pxn without its test seams";
    if (row.held == Held::kPages)
        hooks.setPages(12, FALSE);
    ASSERT_NO_FATAL_FAILURE(
        Open(row.held == Held::kFilterBytes ? 2 : 1, row.held == Held::kPages ? HOST_PLACE_FEEDER : HOST_PLACE_FLATBED));
    if (row.held == Held::kPages) {
        ASSERT_EQ(driver->SetLong(ISIS_TAG_SCAN_AHEAD, 1), 0);
        ASSERT_EQ(driver->SetLong(ISIS_TAG_SCAN_AHEAD_MAX_PAGES, 0), 0); // until the feeder is empty
    }
    hooks.setChunkSize(kChunk);
    ASSERT_EQ(StartPage(), 0);
    Sleep(kFillMs);
    holdWakes(1);

    LONG answer = 1;
    const DWORD begin = GetTickCount();
    if (row.ender == Ender::kOtherThread) {
        AppThread other([&] { answer = driver->End(); });
        ASSERT_TRUE(other.Join(kHangMs)) << "the end did not return";
    } else if (row.ender == Ender::kOwnThread) {
        answer = driver->End();
    } else {
        answer = driver->Call(PIX_DRV_EPAGE, 0, 0);
    }
    const DWORD took = GetTickCount() - begin;
    holdWakes(0);
    EXPECT_EQ(answer, 0) << std::hex << answer;
    EXPECT_LT(took, kDrainMs) << "the run was given up at the drain's time-out";
    if (row.ender == Ender::kEndOfPage) {
        EXPECT_EQ(driver->Call(PIX_DRV_ESTACK, 0, 0), 0);
        EXPECT_EQ(driver->End(), 0);
    }
    ExpectEnded(kSlackMs);
}

INSTANTIATE_TEST_SUITE_P(Rows, HeldRun, ::testing::ValuesIn(kHeldRows),
                         [](const ::testing::TestParamInfo<HeldRow> &info) { return std::string(info.param.name); });

// ---- one thread's messages racing the other's end ----

constexpr int kRounds = 200;

// Each round, one thread starts pages and reads them at the simulator's
// normal speed while the other ends the driver a few milliseconds in. The
// page thread's messages all return, the end answers 0 each time, and the
// module goes with the last round's driver.
TEST_F(OtherThreadEnd, MessagesRacingTheEndAllReturn)
{
    ASSERT_NO_FATAL_FAILURE(Load(0));
    const PIXMAINPROC pixMain = driver->PixMainEntry();
    int hung = 0, failedEnds = 0;
    for (int round = 0; round < kRounds && hung == 0; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(Open(1));
        const LPVOID handle = driver->Handle();
        std::atomic<bool> stop{false};
        HostPipe &pages = pipe;
        AppThread application([&] {
            std::vector<BYTE> buffer(0xFFFF);
            while (!stop) {
                PIXNEXTELEMENT record = {};
                pixMain(handle, PIX_DRV_NSTACK, 0, ptr(&record));
                pages.BeginWindow();
                if (stop)
                    break;
                if (pixMain(handle, PIX_DRV_NPAGE, 0, ptr(&record)) == 0)
                    while (!stop && pixMain(handle, PIX_DRV_DATA, 0xFFFF, ptr(buffer.data())) > 0) {
                    }
                if (stop)
                    break;
                pixMain(handle, PIX_DRV_EPAGE, 0, 0);
                pixMain(handle, PIX_DRV_ESTACK, 0, 0);
            }
        });
        Sleep(DWORD(round % 40));
        failedEnds += driver->End() != 0;
        stop = true;
        hung += !application.Join(kHangMs);
    }
    EXPECT_EQ(hung, 0) << "rounds whose page thread did not return";
    EXPECT_EQ(failedEnds, 0);
    ExpectEnded(kSlackMs);
}

} // namespace
