// The filter thread under faults, through PixMain: every answer of the run
// time's pipe or of the PIXROT element that is not a success ends the page
// with an ISIS status, never a hang, a short page that looks whole or a
// status that is not an ISIS status; a drain ends within its time-out
// whatever the device or the filter does; pages read one after another
// without the end of the stack come out whole.
#include "filter_fixture.h"

#include "loaded_module.h"

#include <ostream>

namespace {

constexpr DWORD kDrainMs = 1000; // the drain's time-out in these tests
constexpr DWORD kBoundMs = 6000; // every page answers well within this

// The PIXIP.PXN that the pipe loads (the ISIS folder's), held for its hooks.
struct PixIpModule {
    PixIpModule() : module(isis_file(PIXIP_MODULE)) {}
    void fail(DWORD message, LONG call, LONG status)
    {
        module.proc<PixIpTestFailMessageProc>("PixIpTestFailMessage")(LONG(message), call, status);
    }
    void delay(DWORD message, LONG ms) { module.proc<PixIpTestSetDelayProc>("PixIpTestSetDelay")(LONG(message), ms); }
    void reset() { module.proc<PixIpTestResetProc>("PixIpTestReset")(); }
    LoadedModule module;
};

// A PixMain answer as the application reads it: 0, or an ISIS code in the
// high word (and the driver's error id, 0 here, in the low word).
bool isis_status(LONG answer)
{
    const LONG code = SHORT(HIWORD(DWORD(answer)));
    return answer < 0 && LOWORD(DWORD(answer)) == 0 && code <= -4000 && code > -5000;
}

// What the application saw of one page.
struct Outcome {
    LONG start = 0, dataEnd = 0, endPage = 0, endStack = 0;
    std::vector<BYTE> got;
    DWORD ms = 0;
};

std::ostream &operator<<(std::ostream &os, const Outcome &o)
{
    return os << std::hex << "{start 0x" << o.start << ", bytes " << std::dec << o.got.size() << ", data end 0x"
              << std::hex << o.dataEnd << ", end page 0x" << o.endPage << ", end stack 0x" << o.endStack << std::dec
              << ", " << o.ms << " ms}";
}

LONG g_yieldFrom = 0; // the tick from which the yield function asks to stop
LONG g_yieldStatus = PIX_ERR_CANCEL;
LONG WINAPI stopping_yield()
{
    return LONG(GetTickCount()) - g_yieldFrom >= 0 ? g_yieldStatus : 0;
}

class FilterFaults : public FilterThread {
protected:
    void SetUp() override
    {
        FilterThread::SetUp();
        ASSERT_TRUE(pixip.module) << "PIXIP.PXN not installed in the ISIS folder";
        pixip.reset();
        SDKScanTestSetDrainTimeout(kDrainMs);
        Format(8, kWidth, kRows);
        bytes = page_bytes(kWidth, kRows, 8);
        whole = turned(bytes, kWidth, kRows, 8);
    }
    void TearDown() override
    {
        pixip.reset();
        SDKScanTestSetDrainTimeout(0);
        if (driver) {
            driver->m_lpfnYield = nullptr;
            Settle();
        }
        FilterThread::TearDown();
    }
    // One page as an application reads it: start, data to the end, end of
    // page and of stack.
    Outcome Read()
    {
        Format(8, kWidth, kRows); // the last page's turned sizes stay in the test driver's tags
        Outcome o;
        const DWORD start = GetTickCount();
        size_t before = scan_next().bytes.size();
        o.start = call(PIX_DRV_SPAGE);
        if (o.start == 0) {
            LONG status;
            while ((status = data(30000)) > 0) {
            }
            o.dataEnd = status;
            o.endPage = call(PIX_DRV_EPAGE);
        }
        o.endStack = call(PIX_DRV_ESTACK);
        o.got.assign(scan_next().bytes.begin() + LONG(before), scan_next().bytes.end());
        o.ms = GetTickCount() - start;
        return o;
    }
    // The page ended whole (turned) or with an ISIS status; nothing else.
    void ExpectWholeOrStatus(const Outcome &o)
    {
        SCOPED_TRACE(::testing::PrintToString(o));
        EXPECT_LT(o.ms, kBoundMs);
        for (LONG answer : {o.start, o.endPage, o.endStack})
            EXPECT_TRUE(answer == 0 || isis_status(answer)) << std::hex << answer;
        if (o.start != 0)
            return;
        if (o.dataEnd == status_of(PIX_ERR_END_OF_ZONE))
            EXPECT_TRUE(o.got == whole) << "a page reported whole with " << o.got.size() << " of " << whole.size()
                                        << " bytes, or altered";
        else
            EXPECT_TRUE(isis_status(o.dataEnd)) << std::hex << o.dataEnd;
    }
    // The run's threads have ended (within 15 s).
    void Settle()
    {
        const DWORD start = GetTickCount();
        while ((driver->m_scanBusy || driver->m_filterRunning[0]) && GetTickCount() - start < 15000)
            Sleep(5);
        EXPECT_FALSE(driver->m_scanBusy || driver->m_filterRunning[0]) << "the run's threads did not end";
    }
    // A window whose reads take 4 s each, and a yield function that asks to
    // stop 300 ms from now.
    void Hang()
    {
        ScriptWindow hanging = Window(bytes, {200, 200});
        hanging.readSleepMs = 4000;
        {
            std::lock_guard<std::mutex> g(scan_script_lock());
            scan_script() = ScanScript();
            scan_script().windows = {hanging};
        }
        g_yieldFrom = LONG(GetTickCount()) + 300;
        driver->m_lpfnYield = stopping_yield;
    }
    void Clean()
    {
        std::lock_guard<std::mutex> g(scan_script_lock());
        scan_script() = ScanScript();
        scan_script().otherWindows = Window(bytes, {300, 7});
    }

    static constexpr LONG kWidth = 37, kRows = 23;
    PixIpModule pixip;
    std::vector<BYTE> bytes, whole;
};

// A fault of the pipe or of the element: ordinal 0 for an element's message.
struct Source {
    const char *name;
    LONG ordinal;
    DWORD message;
};

// (A failing close of an element, ordinal 72, leaves the element in the
// run time, which this program's other tests would count: the installed
// module's fault table has it.)
const Source kSources[] = {
    {"create FiltMini (29)", 29, 0},   {"start FiltMini (70)", 70, 0},          {"build the pipe (71)", 71, 0},
    {"open the page (88)", 88, 0},     {"write the page (89)", 89, 0},          {"close the page (90)", 90, 0},
    {"element SPAGE", 0, PIX_DRV_SPAGE}, {"element tag set", 0, PIX_TAG_SET_LONG}, {"element DATA", 0, PIX_DRV_DATA},
    {"element EPAGE", 0, PIX_DRV_EPAGE}, {"element GETNEXT", 0, PIX_DRV_GETNEXT}, {"element SETNEXT", 0, PIX_DRV_SETNEXT},
    {"element NEXTPAGE", 0, PIX_DRV_NEXTPAGE},
};

// Each source with each answer at the first, every and the second call;
// then a clean page.
TEST_F(FilterFaults, EveryFaultEndsThePageWholeOrWithAnIsisStatus)
{
    const LONG statuses[] = {PIX_ERR_SOFTWARE, PIX_ERR_CANCEL, PIX_ERR_NOPAGE, PIX_ERR_END_OF_ZONE,
                             PIX_ERR_BATCHSEP, LONG(0x80004005), 1, 7};
    struct Answer {
        LONG status;
        LONG call;
    };
    std::vector<Answer> answers;
    for (LONG status : statuses)
        for (LONG call : {1, 0, 2})
            answers.push_back({status, call});
    for (const Source &s : kSources)
        for (const Answer &a : answers) {
            SCOPED_TRACE(std::string(s.name) + " answers " + std::to_string(a.status) + " at call " +
                         std::to_string(a.call));
            Clean();
            PixTestReset();
            if (s.ordinal)
                PixTestSetPipeFailure(s.ordinal, a.call, a.status);
            else
                pixip.fail(s.message, a.call, a.status);
            ExpectWholeOrStatus(Read());
            scan_boxes().clear(); // a failed creation shows its text
            Settle();
            PixTestSetPipeFailure(s.ordinal, 0, 0);
            pixip.reset();
            LONG pages = 0;
            EXPECT_EQ(PixTestLivePipe(&pages), 0) << "elements left";
            EXPECT_EQ(pages, 0);
            const Outcome next = Read();
            EXPECT_EQ(next.start, 0);
            EXPECT_EQ(next.dataEnd, status_of(PIX_ERR_END_OF_ZONE));
            EXPECT_TRUE(next.got == whole) << "the next page: " << next;
            EXPECT_EQ(driver->m_qScan.GetPagesScannedAhead(), 0);
            Settle();
        }
}

// A positive answer of FiltMini's creation ends the run as a software
// error and leaves no element of the pipe (nor the module reference that a
// chain's element holds).
TEST_F(FilterFaults, APositiveCreationAnswerLeavesNoPipeBehind)
{
    Clean();
    PixTestSetPipeFailure(29, 0, 1);
    const Outcome o = Read();
    EXPECT_EQ(o.start, status_of(PIX_ERR_SOFTWARE)) << o;
    Settle();
    EXPECT_EQ(PixTestLivePipe(nullptr), 0);
    EXPECT_TRUE(scan_boxes().empty()) << "a positive answer is no status to show";
    PixTestSetPipeFailure(29, 0, 0);
}

// Device reads that hang: the yield function's stop while the start of the
// page waits for the window is answered at once as the cancel it asks for
// (well within the drain's time-out), with and without the filter thread,
// and the next page scans.
TEST_F(FilterFaults, AStopWhileTheDeviceReadHangsIsAnsweredAtOnce)
{
    for (bool filter : {true, false}) {
        SCOPED_TRACE(filter ? "filter thread" : "no filter thread");
        ASSERT_EQ(set_long(kDataOrientation, filter ? 2 : 1), 0);
        Hang();
        EXPECT_EQ(call(PIX_DRV_SPAGE), status_of(PIX_ERR_CANCEL));
        const LONG late = LONG(GetTickCount()) - g_yieldFrom;
        EXPECT_LT(late, 1000) << "ms after the stop was asked";
        driver->m_lpfnYield = nullptr;
        Settle();
        Clean();
        const Outcome next = Read();
        EXPECT_TRUE(next.got == (filter ? whole : bytes)) << "the next page: " << next;
    }
}

// The end of the driver while the device read hangs behind the filter
// thread answers 0 within the drain's time-out; the driver is ended and
// deleted by its last thread once the read returns.
TEST_F(FilterFaults, TheEndOfTheDriverWhileTheDeviceReadHangsLeavesTheEndToItsLastThread)
{
    Hang();
    EXPECT_EQ(call(PIX_DRV_SPAGE), status_of(PIX_ERR_CANCEL));
    driver->m_lpfnYield = nullptr;
    const DWORD start = GetTickCount();
    EXPECT_EQ(PixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
    EXPECT_LT(GetTickCount() - start, kDrainMs + 1500);
    block = nullptr;
    driver = nullptr;
    EXPECT_EQ(g_scanDriversLive.load(), 1) << "the driver is kept while its threads run";
    EXPECT_EQ(settle([&] { return g_scanDriversLive.load() == 0 ? 1 : 0; }, 1), 1) << "the driver was not deleted";
}

// The scan thread's init hook fails while the yield function stops the
// start of the page: the run ends, its filter thread with it, and the next
// page goes through.
TEST_F(FilterFaults, AStopEndsAFilterThreadThatWaitsForAScanThatNeverStarted)
{
    Clean();
    {
        std::lock_guard<std::mutex> g(scan_script_lock());
        scan_script().initHook = PIX_ERR_CMD_FAILED;
    }
    g_yieldFrom = LONG(GetTickCount()) + 300;
    driver->m_lpfnYield = stopping_yield;
    const LONG answer = call(PIX_DRV_SPAGE);
    EXPECT_TRUE(isis_status(answer)) << std::hex << answer;
    driver->m_lpfnYield = nullptr;
    const DWORD start = GetTickCount();
    while (driver->m_filterRunning[0] && GetTickCount() - start < kBoundMs)
        Sleep(5);
    EXPECT_FALSE(driver->m_filterRunning[0]) << "the filter thread still waits";
    Settle();
    Clean();
    const Outcome next = Read();
    EXPECT_TRUE(next.got == whole) << "the next page: " << next;
}

// The scan thread's init hook fails: the start of the page answers its
// status through the filter thread at once, and the next page goes through.
TEST_F(FilterFaults, AFailingInitHookEndsThePageWithItsStatus)
{
    constexpr LONG kBoundStopMs = 4000; // a stop that bounds a start that would wait on
    Clean();
    {
        std::lock_guard<std::mutex> g(scan_script_lock());
        scan_script().initHook = PIX_ERR_CMD_FAILED;
    }
    g_yieldFrom = LONG(GetTickCount()) + kBoundStopMs;
    driver->m_lpfnYield = stopping_yield;
    const DWORD start = GetTickCount();
    const LONG answer = call(PIX_DRV_SPAGE);
    const DWORD took = GetTickCount() - start;
    driver->m_lpfnYield = nullptr;
    EXPECT_EQ(answer, status_of(PIX_ERR_CMD_FAILED)) << std::hex << answer;
    EXPECT_LT(took, DWORD(kBoundStopMs));
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
    Settle();
    Clean();
    const Outcome next = Read();
    EXPECT_TRUE(next.got == whole) << "the next page: " << next;
}

DWORD WINAPI filter_pages(LPVOID d)
{
    static_cast<ScanTestDriver *>(d)->FilterPages();
    return 0;
}

// The filter thread waits for the scan's start, which never comes: the
// run's cancel, or the driver's end closing the run, lets it go within a
// slice of its wait, and it ends the run as cancelled (its input read to
// the run's end, the cancel on its output). The end's row comes last: the
// driver's run stays closed.
TEST_F(FilterFaults, AFilterThreadWaitingForAScanStartThatNeverComesLeavesWhenTheRunIsGivenUp)
{
    for (bool end : {false, true}) {
        SCOPED_TRACE(end ? "the driver's end" : "the run's cancel");
        driver->m_bScanCancel = false;
        driver->m_filterInput[SDK_STAGE_FILTER] = &driver->m_qScan;
        driver->m_qScan.PutBuffer(new SDKMsgErrorC(PIX_ERR_CANCEL)); // what the scan thread puts once cancelled
        driver->m_scanStartEvent = SDKHandleC(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        driver->m_filterDoneEvent = SDKHandleC(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        HANDLE thread = CreateThread(nullptr, 0, filter_pages, driver, 0, nullptr);
        ASSERT_TRUE(thread);
        Sleep(200);
        EXPECT_EQ(WaitForSingleObject(thread, 0), DWORD(WAIT_TIMEOUT)) << "the filter thread did not wait";
        if (end)
            driver->m_scanGate.Close();
        else
            driver->m_bScanCancel = true;
        const bool left = WaitForSingleObject(thread, 1000) == WAIT_OBJECT_0;
        EXPECT_TRUE(left) << "the filter thread still waits";
        if (!left)
            SetEvent(driver->m_scanStartEvent.Get()); // lets it go for the rest of the test
        ASSERT_EQ(WaitForSingleObject(thread, 5000), DWORD(WAIT_OBJECT_0));
        CloseHandle(thread);
        EXPECT_TRUE(driver->m_bScanCancel.load());
        std::unique_ptr<SDKMsgC> out(driver->m_qFilter[SDK_STAGE_FILTER].TakeHead());
        ASSERT_TRUE(out);
        ASSERT_EQ(out->GetType(), SDK_MSG_ERROR);
        EXPECT_EQ(static_cast<SDKMsgErrorC *>(out.get())->code, PIX_ERR_CANCEL);
        EXPECT_TRUE(driver->m_qScan.IsEmpty());
        driver->m_qFilter[SDK_STAGE_FILTER].DeleteAll();
        driver->m_scanStartEvent.Reset();
        driver->m_filterDoneEvent.Reset();
        driver->m_filterInput[SDK_STAGE_FILTER] = nullptr;
        driver->m_bScanCancel = false;
    }
}

// A filter that takes long: the yield function's stop ends the start of the
// page within the drain's time-out, and the next page goes through.
TEST_F(FilterFaults, TheYieldFunctionsStopIsHonouredWhileAFilterIsSlow)
{
    Clean();
    pixip.delay(PIX_DRV_EPAGE, 4000);
    g_yieldFrom = LONG(GetTickCount()) + 500;
    driver->m_lpfnYield = stopping_yield;
    const DWORD start = GetTickCount();
    const LONG answer = call(PIX_DRV_SPAGE);
    EXPECT_EQ(answer, status_of(PIX_ERR_CANCEL));
    EXPECT_LT(GetTickCount() - start, 500 + 1000);
    driver->m_lpfnYield = nullptr;
    pixip.reset();
    Settle();
    const Outcome next = Read();
    EXPECT_TRUE(next.got == whole) << "the next page: " << next;
}

// Three pages of one run read one after another without the end of the
// stack (start, data, end of page each): every page whole, with and without
// the filter thread; the end of the stack then ends the run.
TEST_F(FilterFaults, PagesReadOneAfterAnotherWithoutTheEndOfTheStackAreWhole)
{
    for (bool filter : {true, false}) {
        SCOPED_TRACE(filter ? "filter thread" : "no filter thread");
        ASSERT_EQ(set_long(kDataOrientation, filter ? 2 : 1), 0);
        ASSERT_EQ(set_long(STAG_SCAN_TYPE, 3), 0); // the feeder: a run of three pages
        ASSERT_EQ(set_long(STAG_FEEDER, 0x1), 0);
        ASSERT_EQ(set_long(STAG_SCAN_AHEAD, 1), 0);
        ASSERT_EQ(set_long(STAG_SCAN_AHEAD_MAX, 3), 0);
        std::vector<std::vector<BYTE>> pages;
        {
            std::lock_guard<std::mutex> g(scan_script_lock());
            scan_script() = ScanScript();
            for (BYTE n = 0; n < 3; ++n) {
                std::vector<BYTE> b = bytes;
                for (BYTE &v : b)
                    v = BYTE(v + 40 * n);
                pages.push_back(filter ? turned(b, kWidth, kRows, 8) : b);
                scan_script().windows.push_back(Window(b, {100, 333}));
            }
        }
        Format(8, kWidth, kRows);
        for (size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE(i);
            size_t before = scan_next().bytes.size();
            ASSERT_EQ(call(PIX_DRV_SPAGE), 0);
            LONG status;
            while ((status = data(30000)) > 0) {
            }
            EXPECT_EQ(status, status_of(PIX_ERR_END_OF_ZONE));
            EXPECT_EQ(call(PIX_DRV_EPAGE), 0);
            const std::vector<BYTE> got(scan_next().bytes.begin() + LONG(before), scan_next().bytes.end());
            EXPECT_TRUE(got == pages[i]) << got.size() << " bytes; the page at " << last_sent(STAG_IMAGE_WIDTH) << " x "
                                         << last_sent(STAG_IMAGE_LENGTH);
        }
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
        if (filter) { // the step to a next page that the filter thread asks for, then the end
            EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
        }
        EXPECT_EQ(driver->m_scanState.load(), ScanIdle);
        EXPECT_EQ(scan_page_starts(), 3);
        const std::vector<std::string> calls = scan_calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "BatchFinish"), 1) << "one run";
        EXPECT_EQ(driver->m_qScan.GetPagesScannedAhead(), 0);
        Settle();
    }
}

} // namespace
