// The scan thread's loop through PixMain: the choice of unit, no paper,
// job separators, cancel, windows and pages, failing slots.
#include "scan_fixture.h"

#include "trace_capture.h"

#include <algorithm>

namespace {

using ScanLoop = ScanTest;

int count_calls(const std::vector<std::string> &calls, const std::string &name)
{
    return int(std::count_if(calls.begin(), calls.end(), [&](const std::string &c) { return c.find(name) == 0; }));
}

// The messages the application side read, with runs of tags as one "TAGS".
std::vector<std::string> app_sequence(TraceCapture &trace, std::vector<LONG> *windowTags)
{
    const std::string got = "AppQueue got SDK_MSG_", window = "AppQueue set tag 1690 to ";
    std::vector<std::string> out;
    for (const std::string &line : trace.Lines()) {
        if (line.compare(0, window.size(), window) == 0 && windowTags)
            windowTags->push_back(std::stol(line.substr(window.size())));
        if (line.compare(0, got.size(), got) != 0)
            continue;
        std::string name = line.substr(got.size(), line.find(',') - got.size());
        if (name.compare(0, 4, "TAG_") == 0)
            name = "TAGS";
        if (name == "TAGS" && !out.empty() && out.back() == "TAGS")
            continue;
        out.push_back(name);
    }
    return out;
}

// Automatic, both units, a feeder that tells whether paper is loaded, and
// no paper: the page comes from the flatbed; started by the stack message
// instead, the scan fails with no paper, and the stack message within the
// no-page time-out answers without asking the device.
TEST_F(ScanLoop, NoPaperInTheFeederFallsBackToTheFlatbed)
{
    ASSERT_EQ(set_long(STAG_SCAN_TYPE, 0), 0);
    ASSERT_EQ(set_long(STAG_FEEDER, 0x1 | 0x2 | 0x10000), 0);
    scan_script().pageLoaded = {0};
    scan_script().windows = {counting_window({5})};
    EXPECT_EQ(call(PIX_DRV_SPAGE), 0);
    EXPECT_EQ(data(100), 5);
    EXPECT_EQ(data(100), status_of(PIX_ERR_END_OF_ZONE));
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
    std::vector<std::string> expected = {"PageLoaded flags=8192", "BatchStart type=2", "PageStart w=1 type=2",
                                         "ForwardTags", "PageFinish", "BatchFinish"};
    EXPECT_EQ(scan_calls(), expected);
    EXPECT_EQ(driver->Tag("ScanType").GetLong(0), 0); // the application's value is left alone

    // The probe without scanning is off while job separators eject pages.
    ASSERT_EQ(set_long(STAG_DETECT_JOB_SEP, 2), 0);
    scan_script().calls.clear();
    scan_script().pageLoaded = {0};
    EXPECT_EQ(stack(1), PIX_DRV_STACKNOPAGE);
    expected = {"PageLoaded flags=4096"};
    EXPECT_EQ(scan_calls(), expected);
    EXPECT_EQ(stack(1), PIX_DRV_STACKNOPAGE); // within 250 ms: the device is not asked
    EXPECT_EQ(scan_calls(), expected);
    EXPECT_EQ(stack(0), PIX_DRV_STACKUNKNOWN); // not asking about the feeder
}

TEST_F(ScanLoop, StackMessageProbesThePaperWithoutScanning)
{
    ASSERT_EQ(set_long(STAG_FEEDER, 0x1), 0);
    scan_script().pageLoaded = {1, 0};
    EXPECT_EQ(stack(1), PIX_DRV_STACKPAGE);
    EXPECT_EQ(stack(1), PIX_DRV_STACKNOPAGE);
    std::vector<std::string> expected = {"PageLoaded flags=0", "PageLoaded flags=0"};
    EXPECT_EQ(scan_calls(), expected);
    EXPECT_EQ(driver->m_scanState, ScanIdle);
}

// Feeder first: the batch start on the feeder finds no paper, so the loop
// chooses the flatbed and starts the batch again.
TEST_F(ScanLoop, NoPaperAtTheBatchStartRetriesWithTheFlatbed)
{
    ASSERT_EQ(set_long(STAG_SCAN_TYPE, 0), 0);
    ASSERT_EQ(set_long(STAG_FEEDER, 0x1 | 0x2 | 0x10000 | 0x40000), 0);
    scan_script().batchStart = {PIX_ERR_NOPAGE};
    scan_script().windows = {counting_window({5})};
    EXPECT_EQ(call(PIX_DRV_SPAGE), 0);
    EXPECT_EQ(data(100), 5);
    EXPECT_EQ(data(100), status_of(PIX_ERR_END_OF_ZONE));
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
    std::vector<std::string> expected = {"BatchStart type=3", "BatchStart type=2", "PageStart w=1 type=2",
                                         "ForwardTags", "PageFinish", "BatchFinish"};
    EXPECT_EQ(scan_calls(), expected);

    // The flatbed without paper as well: the no-page error, no endless retry.
    scan_script().calls.clear();
    scan_script().batchStart = {PIX_ERR_NOPAGE, PIX_ERR_NOPAGE};
    EXPECT_EQ(call(PIX_DRV_SPAGE), status_of(PIX_ERR_NOPAGE));
    expected = {"BatchStart type=3", "BatchStart type=2"};
    EXPECT_EQ(scan_calls(), expected);
    EXPECT_EQ(driver->m_scanState, ScanIdle);
}

// The same when the feeder finds no paper only at the page start; started
// by the stack message the flatbed is not tried, and the feeder's batch is
// finished before the no-page is reported.
TEST_F(ScanLoop, NoPaperAtThePageStartRetriesWithTheFlatbed)
{
    ASSERT_EQ(set_long(STAG_SCAN_TYPE, 0), 0);
    ASSERT_EQ(set_long(STAG_FEEDER, 0x1 | 0x2 | 0x10000 | 0x40000), 0);
    ScriptWindow noPaper;
    noPaper.pageStart = PIX_ERR_NOPAGE;
    scan_script().windows = {noPaper, counting_window({5})};
    EXPECT_EQ(call(PIX_DRV_SPAGE), 0);
    EXPECT_EQ(data(100), 5);
    EXPECT_EQ(data(100), status_of(PIX_ERR_END_OF_ZONE));
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
    std::vector<std::string> expected = {"BatchStart type=3", "PageStart w=1 type=3", "BatchStart type=2",
                                         "PageStart w=1 type=2", "ForwardTags", "PageFinish", "BatchFinish"};
    EXPECT_EQ(scan_calls(), expected);

    scan_script().calls.clear();
    scan_script().windows = {noPaper};
    ASSERT_EQ(set_long(STAG_DETECT_JOB_SEP, 2), 0); // no probe: the stack message starts a run
    EXPECT_EQ(stack(1), PIX_DRV_STACKNOPAGE);
    expected = {"BatchStart type=3", "PageStart w=1 type=3", "BatchFinish"};
    EXPECT_EQ(scan_calls(), expected);
}

// A job separator in the middle of a window: the data so far, the error,
// no window end; the page is counted off, so the run ends.
TEST_F(ScanLoop, JobSeparatorEndsThePageWithoutAWindowEnd)
{
    ScriptWindow w = counting_window({10});
    w.endStatus = PIX_ERR_BATCHSEP;
    scan_script().windows = {w};
    TraceCapture trace("16");
    ASSERT_EQ(call(PIX_DRV_SPAGE), 0);
    std::vector<BYTE> got;
    EXPECT_EQ(data(25, &got), 10); // the bytes go down before the error is told
    EXPECT_EQ(got.size(), 10u);
    EXPECT_EQ(data(25), status_of(PIX_ERR_BATCHSEP));
    EXPECT_EQ(driver->m_scanState, ScanStart);
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
    EXPECT_EQ(driver->m_scanState, ScanIdle);
    std::vector<std::string> expected = {"WINDOW_START", "TAGS", "DATA", "ERROR", "SCAN_DONE"};
    EXPECT_EQ(app_sequence(trace, nullptr), expected);
    EXPECT_EQ(count_calls(scan_calls(), "PageFinish"), 1);
}

// A job separator before the window's first data: the held start and tags
// come out, then the error.
TEST_F(ScanLoop, JobSeparatorBeforeTheFirstDataReleasesTheHeldWindow)
{
    ScriptWindow w;
    w.endStatus = PIX_ERR_BATCHSEP;
    scan_script().windows = {w};
    ASSERT_EQ(call(PIX_DRV_SPAGE), 0);
    EXPECT_EQ(data(25), status_of(PIX_ERR_BATCHSEP));
    EXPECT_FALSE(scan_next().tags.empty()); // the window's format was forwarded
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
    EXPECT_EQ(driver->m_scanState, ScanIdle);
}

// A no-page of a run scanned ahead is reported while it is fresh; older than
// NopageTimeout when the next start page comes, it is dropped and a new run
// starts.
TEST_F(ScanLoop, StaleNoPageStartsANewRun)
{
    ASSERT_EQ(set_long(STAG_SCAN_TYPE, 3), 0);
    ASSERT_EQ(set_long(STAG_FEEDER, 0x1), 0);
    ASSERT_EQ(set_long(STAG_SCAN_AHEAD, 1), 0);
    ASSERT_EQ(set_long(STAG_SCAN_AHEAD_MAX, 0), 0);
    for (DWORD wait : {0u, 600u}) {
        SCOPED_TRACE(wait);
        ScriptWindow empty;
        empty.pageStart = PIX_ERR_NOPAGE;
        {
            std::lock_guard<std::mutex> g(scan_script_lock());
            scan_script().windows = {counting_window({4}), empty, counting_window({6})};
        }
        ASSERT_EQ(call(PIX_DRV_SPAGE), 0);
        EXPECT_EQ(data(100), 4);
        EXPECT_EQ(data(100), status_of(PIX_ERR_END_OF_ZONE));
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
        Sleep(wait);
        if (wait == 0) {
            EXPECT_EQ(call(PIX_DRV_SPAGE), status_of(PIX_ERR_NOPAGE));
            EXPECT_EQ(driver->m_scanState, ScanIdle);
            driver->m_lastEmptyFeederTime = GetTickCount() - 3600000;
        } else {
            EXPECT_EQ(call(PIX_DRV_SPAGE), 0); // a new run: the third window
            EXPECT_EQ(data(100), 6);
            EXPECT_GE(call(PIX_DRV_SCANAHEADCLEAR), 0); // the windows scanned ahead since
            EXPECT_EQ(driver->m_scanState, ScanIdle);
        }
    }
}

// The end of the page in mid-window cancels: ScanCancel once, then the
// page and the batch are finished, and the run ends with the cancel.
TEST_F(ScanLoop, EndOfPageInMidWindowCancelsTheScan)
{
    ScriptWindow w;
    w.endlessChunk = 65536;
    scan_script().windows = {w};
    ASSERT_EQ(call(PIX_DRV_SPAGE), 0);
    EXPECT_EQ(data(1000), 1000);
    EXPECT_EQ(call(PIX_DRV_EPAGE), 0);
    EXPECT_EQ(driver->m_scanState, ScanIdle);
    EXPECT_FALSE(driver->m_scanBusy);
    std::vector<std::string> calls = scan_calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(count_calls(calls, "Cancel"), 1);
    std::vector<std::string> tail(calls.end() - 3, calls.end());
    std::vector<std::string> expected = {"Cancel", "PageFinish", "BatchFinish"};
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(data(10), status_of(PIX_ERR_SOFTWARE)); // nothing left to read
    // A new page starts a new run.
    scan_script().windows = {counting_window({3})};
    EXPECT_EQ(call(PIX_DRV_SPAGE), 0);
    EXPECT_EQ(data(10), 3);
}

// Two front windows a page, two pages scanned ahead: each window end is
// followed by the Window tag of the next window and a next page while
// pages remain; the scan ends with SCAN_DONE.
TEST_F(ScanLoop, SimplexWithTwoFrontWindowsScansAhead)
{
    ASSERT_EQ(set_long(STAG_SCAN_TYPE, 3), 0);
    ASSERT_EQ(set_long(STAG_FEEDER, 0x1), 0);
    ASSERT_EQ(set_long(STAG_WINDOW_COUNT_FRONT, 2), 0);
    ASSERT_EQ(set_long(STAG_SCAN_AHEAD, 1), 0);
    ASSERT_EQ(set_long(STAG_SCAN_AHEAD_MAX, 2), 0);
    scan_script().otherWindows = counting_window({4});
    TraceCapture trace("16");
    for (int window = 0; window < 4; ++window) {
        SCOPED_TRACE(window);
        ASSERT_EQ(call(PIX_DRV_SPAGE), 0);
        EXPECT_EQ(data(100), 4);
        EXPECT_EQ(data(100), status_of(PIX_ERR_END_OF_ZONE));
        EXPECT_EQ(call(PIX_DRV_EPAGE), 0);
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
    }
    EXPECT_EQ(driver->m_scanState, ScanIdle);
    std::vector<LONG> windowTags;
    std::vector<std::string> one = {"WINDOW_START", "TAGS", "DATA", "WINDOW_DONE", "TAGS"};
    std::vector<std::string> expected;
    for (int window = 0; window < 4; ++window) {
        expected.insert(expected.end(), one.begin(), one.end());
        expected.push_back(window < 3 ? "NEXTPAGE" : "SCAN_DONE");
    }
    EXPECT_EQ(app_sequence(trace, &windowTags), expected);
    std::vector<LONG> expectedTags = {2, 0, 2, 0};
    EXPECT_EQ(windowTags, expectedTags);
    std::vector<std::string> pages;
    for (const std::string &c : scan_calls())
        if (c.find("PageStart") == 0)
            pages.push_back(c);
    std::vector<std::string> expectedPages = {"PageStart w=1 type=3", "PageStart w=2 type=3", "PageStart w=1 type=3",
                                              "PageStart w=2 type=3"};
    EXPECT_EQ(pages, expectedPages);
}

// Duplex: front and back alternate; an odd page count is raised to even.
TEST_F(ScanLoop, DuplexAlternatesFrontAndBack)
{
    ASSERT_EQ(set_long(STAG_SCAN_TYPE, 4), 0);
    ASSERT_EQ(set_long(STAG_FEEDER, 0x1), 0);
    ASSERT_EQ(set_long(STAG_SCAN_AHEAD, 1), 0);
    ASSERT_EQ(set_long(STAG_SCAN_AHEAD_MAX, 3), 0);
    scan_script().otherWindows = counting_window({2});
    for (int window = 0; window < 4; ++window) {
        SCOPED_TRACE(window);
        ASSERT_EQ(call(PIX_DRV_SPAGE), 0);
        EXPECT_EQ(data(100), 2);
        EXPECT_EQ(data(100), status_of(PIX_ERR_END_OF_ZONE));
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
    }
    EXPECT_EQ(driver->m_scanState, ScanIdle);
    std::vector<std::string> pages;
    for (const std::string &c : scan_calls())
        if (c.find("PageStart") == 0)
            pages.push_back(c);
    std::vector<std::string> expected = {"PageStart w=1 type=4", "PageStart w=-1 type=4", "PageStart w=1 type=4",
                                         "PageStart w=-1 type=4"};
    EXPECT_EQ(pages, expected);
}

// A failing ScanForwardTags: the application gets the status and none of
// the window's tags.
TEST_F(ScanLoop, FailingForwardTagsSendsNoTagsOfTheWindow)
{
    ScriptWindow w = counting_window({4});
    w.tags = {{STAG_BRIGHTNESS, 99, true}};
    w.forwardTags = -4560;
    scan_script().windows = {w};
    EXPECT_EQ(call(PIX_DRV_SPAGE), status_of(-4560));
    EXPECT_TRUE(scan_next().tags.empty());
    EXPECT_TRUE(scan_next().bytes.empty());
    EXPECT_EQ(driver->m_scanState, ScanIdle);
    std::vector<std::string> expected = {"BatchStart type=2", "PageStart w=1 type=2", "ForwardTags", "PageFinish",
                                         "BatchFinish"};
    EXPECT_EQ(scan_calls(), expected);
}

// Whatever a slot throws ends the run with an error message.
TEST_F(ScanLoop, EveryFailureOfASlotEndsTheScanWithAnError)
{
    struct Row {
        const char *name;
        int batchThrow;
        int pageThrow;
        LONG expected;
    } rows[] = {
        {"bad_alloc at the batch start", 1, 0, PIX_ERR_OUT_OF_MEMORY},
        {"bad_alloc at the page start", 0, 1, PIX_ERR_OUT_OF_MEMORY},
        {"another exception at the page start", 0, 2, PIX_ERR_SOFTWARE},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ScriptWindow w;
        w.pageStartThrow = r.pageThrow;
        {
            std::lock_guard<std::mutex> g(scan_script_lock());
            scan_script().batchStartThrow = r.batchThrow;
            scan_script().windows = {w};
        }
        EXPECT_EQ(call(PIX_DRV_SPAGE), status_of(r.expected));
        EXPECT_EQ(driver->m_scanState, ScanIdle);
    }
}

TEST_F(ScanLoop, ThreadThatCannotBeCreatedFailsTheStartPage)
{
    SDKScanTestFailThreads(true);
    EXPECT_EQ(call(PIX_DRV_SPAGE), status_of(PIX_ERR_SOFTWARE));
    EXPECT_EQ(driver->m_scanState, ScanIdle);
    EXPECT_FALSE(driver->m_scanBusy);
    EXPECT_FALSE(driver->m_scanRunning);
    EXPECT_FALSE(driver->m_runStarted) << "the run was rolled back";
    EXPECT_FALSE(driver->m_spareEnd);
    EXPECT_TRUE(scan_calls().empty());
    SDKScanTestFailThreads(false);
    scan_script().windows = {counting_window({3})};
    EXPECT_EQ(call(PIX_DRV_SPAGE), 0);
    EXPECT_EQ(data(10), 3);
}

// Tag numbers that carry addresses are taken only from the driver itself;
// the same numbers from the scanner-control library are dropped.
TEST_F(ScanLoop, AddressTagsFromOutsideTheDriverAreDropped)
{
    ScriptWindow w = counting_window({4});
    w.tags = {{ISIS_TAG_FILTER_CHAIN_OBJECT, 0x12345678, true},
              {SDK_TAG_THRESHOLDER, 0x12345678, true},
              {STAG_NOPAGE_TIMEOUT, 777, true}};
    scan_script().windows = {w};
    TraceCapture trace("32");
    ASSERT_EQ(call(PIX_DRV_SPAGE), 0);
    ASSERT_EQ(data(100), 4);
    const auto &tags = scan_next().tags;
    EXPECT_EQ(std::count(tags.begin(), tags.end(), TagSet{STAG_NOPAGE_TIMEOUT, 777}), 1);
    for (const TagSet &t : tags)
        EXPECT_TRUE(t.tag != ISIS_TAG_FILTER_CHAIN_OBJECT && t.tag != SDK_TAG_THRESHOLDER) << t.tag;
    EXPECT_EQ(trace.Count("dropped private tag 5135"), 1u);
    EXPECT_EQ(trace.Count("dropped private tag 30775"), 1u);
    EXPECT_EQ(driver->Tag("NopageTimeout").GetLong(0), 777); // the sticky tag took the value
}

} // namespace

namespace {

// What the application saw of one page: the start page's answer, the bytes
// that came, the status that ended the data, and the end of page and stack.
struct PageOutcome {
    LONG start = 0;
    LONG bytes = 0;
    LONG dataEnd = 0;
    LONG endPage = 0;
    LONG endStack = 0;
    bool operator==(const PageOutcome &o) const
    {
        return start == o.start && bytes == o.bytes && dataEnd == o.dataEnd && endPage == o.endPage &&
               endStack == o.endStack;
    }
};

std::ostream &operator<<(std::ostream &os, const PageOutcome &o)
{
    return os << "{start " << o.start << ", bytes " << o.bytes << ", data end " << o.dataEnd << ", end page "
              << o.endPage << ", end stack " << o.endStack << "}";
}

} // namespace

// Faults of the device's slots end the page with an ISIS status: never a
// hang, a spinning scan thread, a separator that ends nothing, or a count.
TEST_F(ScanLoop, DeviceFaultsEndThePageWithAStatus)
{
    const LONG software = status_of(PIX_ERR_SOFTWARE), endZone = status_of(PIX_ERR_END_OF_ZONE);
    struct Row {
        const char *name;
        std::deque<LONG> batchStart;
        LONG forwardTags;
        LONG endStatus;
        PageOutcome expected;
    } rows[] = {
        {"batch start answers a separator every time", std::deque<LONG>(1000, PIX_ERR_BATCHSEP), 0,
         PIX_ERR_END_OF_ZONE, {software, 0, 0, 0, 0}},
        {"batch start answers a separator twice", {PIX_ERR_BATCHSEP, PIX_ERR_BATCHSEP}, 0, PIX_ERR_END_OF_ZONE,
         {0, 6, endZone, 0, 0}},
        {"forward tags answers a separator", {}, PIX_ERR_BATCHSEP, PIX_ERR_END_OF_ZONE, {software, 0, 0, 0, 0}},
        {"a read answers a positive value", {}, 0, 7, {0, 6, software, 0, 0}},
        {"a read answers an HRESULT", {}, 0, LONG(0x80004005), {0, 6, software, 0, 0}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ScriptWindow w = counting_window({4, 2});
        w.forwardTags = r.forwardTags;
        w.endStatus = r.endStatus;
        {
            std::lock_guard<std::mutex> g(scan_script_lock());
            scan_script().batchStart = r.batchStart;
            scan_script().windows = {w};
            scan_script().calls.clear();
        }
        scan_next().bytes.clear();
        const DWORD start = GetTickCount();
        PageOutcome got;
        got.start = call(PIX_DRV_SPAGE);
        if (got.start == 0) {
            LONG status;
            while ((status = data(100)) > 0)
                got.bytes += status;
            got.dataEnd = status;
        }
        got.endPage = call(PIX_DRV_EPAGE);
        got.endStack = call(PIX_DRV_ESTACK);
        EXPECT_EQ(got, r.expected);
        EXPECT_LT(GetTickCount() - start, 10000u);
        EXPECT_LE(count_calls(scan_calls(), "BatchStart"), 8) << "the batch start is tried a bounded number of times";
        EXPECT_EQ(driver->m_scanState, ScanIdle);
        EXPECT_EQ(settle([&] { return driver->m_scanBusy ? 0 : 1; }, 1), 1) << "the scan thread ended";
    }
}

// A scan thread that does not end is given up after the drain's time-out:
// the end of the page answers -4410, and once the thread has ended the
// next page scans again.
TEST_F(ScanLoop, DrainGivesUpOnAScanThreadThatDoesNotEnd)
{
    SDKScanTestSetDrainTimeout(300);
    ScriptWindow slow = counting_window({4, 4, 4});
    slow.readSleepMs = 5000; // far beyond the drain's time-out, also when the machine is slow to reach the end of the page
    scan_script().windows = {slow, counting_window({3})};
    ASSERT_EQ(call(PIX_DRV_SPAGE), 0);
    EXPECT_EQ(data(4), 4);
    const DWORD start = GetTickCount();
    EXPECT_EQ(call(PIX_DRV_EPAGE), status_of(PIX_ERR_COMMAND_HUNG));
    EXPECT_LT(GetTickCount() - start, 1400u);
    EXPECT_TRUE(driver->ScanThreadAlive());
    EXPECT_EQ(settle([&] { return driver->ScanThreadAlive() ? 0 : 1; }, 1), 1);
    SDKScanTestSetDrainTimeout(0);
    ASSERT_EQ(call(PIX_DRV_SPAGE), 0);
    EXPECT_EQ(data(10), 3);
    EXPECT_EQ(call(PIX_DRV_EPAGE), 0);
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
}
