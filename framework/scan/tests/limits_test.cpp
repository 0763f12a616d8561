// How far the scan thread runs ahead of an application that reads nothing:
// the byte limit, the page limit, and the count of the scan-ahead clear.
#include "scan_fixture.h"

namespace {

using Limits = ScanTest;

constexpr LONG kChunk = 65536;

// With a byte limit of 2048 KB and 64 KB chunks, 32 chunks fit; the put of
// the 33rd exceeds the limit and holds the thread. The window's first chunk
// already left the queue for the start page, so the thread is held after
// 34 reads. A read that takes the next chunk out lets it make one more.
TEST_F(Limits, ByteLimitHoldsTheScanThread)
{
    driver->m_caps.scanAheadBytes = 2048 * 1024;
    ScriptWindow w;
    w.endlessChunk = kChunk;
    scan_script().windows = {w};
    ASSERT_EQ(call(PIX_DRV_SPAGE), 0);
    const int held = 2048 * 1024 / kChunk + 2;
    EXPECT_EQ(settle(scan_reads, held), held);
    EXPECT_EQ(data(65535), 65535); // within the first chunk: nothing leaves the queue
    EXPECT_EQ(settle(scan_reads, held), held);
    EXPECT_EQ(data(65535), 65535); // takes the second chunk out
    EXPECT_EQ(settle(scan_reads, held + 1), held + 1);
    DWORD peak = driver->m_qScan.Bytes().GetPeak();
    EXPECT_GT(peak, DWORD(2048 * 1024));
    EXPECT_LE(peak, DWORD(2048 * 1024 + kChunk));
    EXPECT_EQ(call(PIX_DRV_SCANAHEADCLEAR), 0); // the window had no end
    EXPECT_EQ(driver->m_scanState, ScanIdle);
    EXPECT_FALSE(driver->m_scanBusy);
}

// With a page limit of n, n - 1 windows are finished ahead and the thread
// waits after the window end of the next; finishing one window lets it
// scan one more. A limit below 1 counts as 1.
TEST_F(Limits, PageLimitHoldsTheScanThread)
{
    struct Row {
        LONG limit;
        int held; // page starts when the thread waits
    } rows[] = {{3, 3}, {1, 1}, {0, 1}, {-5, 1}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.limit);
        {
            std::lock_guard<std::mutex> g(scan_script_lock());
            scan_script() = ScanScript();
            scan_script().otherWindows = counting_window({8});
        }
        driver->m_caps.scanAheadPages = r.limit;
        ASSERT_EQ(set_long(STAG_SCAN_TYPE, 3), 0);
        ASSERT_EQ(set_long(STAG_SCAN_AHEAD, 1), 0);
        ASSERT_EQ(set_long(STAG_SCAN_AHEAD_MAX, 0), 0); // no end
        ASSERT_EQ(call(PIX_DRV_SPAGE), 0);
        EXPECT_EQ(settle(scan_page_starts, r.held), r.held);
        EXPECT_EQ(data(100), 8);
        EXPECT_EQ(data(100), status_of(PIX_ERR_END_OF_ZONE)); // the first window is finished
        EXPECT_EQ(settle(scan_page_starts, r.held + 1), r.held + 1);
        // Every window end still queued is a discarded window.
        EXPECT_EQ(call(PIX_DRV_SCANAHEADCLEAR), r.held);
        EXPECT_EQ(driver->m_scanState, ScanIdle);
    }
}

// The clear answers the windows its own drain discarded, and those of an
// earlier drain not yet told.
TEST_F(Limits, ScanAheadClearCountsTheDiscardedWindows)
{
    driver->m_caps.scanAheadPages = 4;
    scan_script().otherWindows = counting_window({8});
    ASSERT_EQ(set_long(STAG_SCAN_TYPE, 3), 0);
    ASSERT_EQ(set_long(STAG_SCAN_AHEAD, 1), 0);
    ASSERT_EQ(set_long(STAG_SCAN_AHEAD_MAX, 0), 0);
    ASSERT_EQ(call(PIX_DRV_SPAGE), 0);
    EXPECT_EQ(settle(scan_page_starts, 4), 4);
    EXPECT_EQ(data(3), 3);
    EXPECT_EQ(call(PIX_DRV_EPAGE), 0); // premature: a drain
    EXPECT_EQ(driver->m_scanState, ScanIdle);
    EXPECT_EQ(call(PIX_DRV_SCANAHEADCLEAR), 4);
    EXPECT_EQ(call(PIX_DRV_SCANAHEADCLEAR), 0);
    EXPECT_EQ(driver->m_qScan.GetPagesScannedAhead(), 0);
}

// The end of the driver while its scan thread is held: the scan is drained
// and the thread ends before the driver goes.
TEST_F(Limits, EndOfTheDriverStopsAHeldScan)
{
    ScriptWindow w;
    w.endlessChunk = kChunk;
    scan_script().windows = {w};
    ASSERT_EQ(call(PIX_DRV_SPAGE), 0);
    EXPECT_GE(settle(scan_reads, 2048 * 1024 / kChunk + 2), 2048 * 1024 / kChunk + 2);
    EXPECT_EQ(PixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
    block = nullptr;
    EXPECT_EQ(g_scanDriversLive.load(), 0);
    std::vector<std::string> calls = scan_calls();
    ASSERT_GE(calls.size(), 3u);
    std::vector<std::string> tail(calls.end() - 3, calls.end());
    std::vector<std::string> expected = {"Cancel", "PageFinish", "BatchFinish"};
    EXPECT_EQ(tail, expected);
}

} // namespace
