// Software thresholding with the filter thread on, through PixMain (the
// application side keeps the turned sizes of a page in the test driver's
// tags, so each page sets its format first): the
// thresholding layer runs on the filter thread, and its one-bit image goes
// through the pipe turned like the scanned one; odd widths and data split
// at odd offsets; a failing thresholder; keep-scanned with rotation, which
// counts its two windows once; brightness and contrast that never reach
// the application.
#include "filter_fixture.h"

#include "thr_hooks.h"
#include "trace_capture.h"

namespace {

constexpr WORD kThreshType = 4165;
constexpr WORD kContrast = 1281;

// The THR.DLL stand-in that the driver's binding loaded.
struct ThrHooks {
    template <class F> F proc(const char *name)
    {
        return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("THR.DLL"), name)));
    }
    void reset() { proc<ThrTestResetProc>("ThrTestReset")(); }
    void fail(const char *entry, LONG call, LONG status) { proc<ThrTestFailCallProc>("ThrTestFailCall")(entry, call, status); }
};

// The stand-in's one-bit image of 8-bit RGB rows: a pixel is dark (a set
// bit) when its luminance is below 128 + 2 (50 - brightness) + (contrast - 50).
std::vector<BYTE> one_bit(const std::vector<BYTE> &rgb, LONG width, LONG rows, LONG brightness, LONG contrast)
{
    const LONG threshold = 128 + 2 * (50 - brightness) + (contrast - 50), rowBytes = (width + 7) / 8;
    std::vector<BYTE> out(size_t(rowBytes * rows), 0);
    for (LONG y = 0; y < rows; ++y)
        for (LONG x = 0; x < width; ++x) {
            const BYTE *p = &rgb[size_t((y * width + x) * 3)];
            if (((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8) < threshold)
                out[size_t(y * rowBytes + x / 8)] |= BYTE(0x80 >> (x % 8));
        }
    return out;
}

class FilterThresholding : public FilterThread {
protected:
    void SetUp() override
    {
        FilterThread::SetUp();
        ASSERT_TRUE(driver->m_thresholder.Load());
        driver->m_thresholder.Open();
        ASSERT_TRUE(driver->m_thresholder.IsLoaded());
        thr.reset();
    }
    void TearDown() override
    {
        if (driver)
            driver->m_thresholder.Close();
        FilterThread::TearDown();
    }
    void Windows(std::vector<ScriptWindow> windows)
    {
        std::lock_guard<std::mutex> g(scan_script_lock());
        scan_script() = ScanScript();
        scan_script().windows.assign(windows.begin(), windows.end());
    }
    // A colour window of `rgb` in these chunks with the device's tags.
    static ScriptWindow Colour(const std::vector<BYTE> &rgb, std::initializer_list<size_t> chunks,
                               std::vector<ScriptTag> tags)
    {
        ScriptWindow w = Window(rgb, chunks);
        w.tags = std::move(tags);
        return w;
    }
    bool Sent(WORD tag) { return last_sent(tag) != kNotSent; }

    ThrHooks thr;
};

TEST_F(FilterThresholding, OddWidthsSplitAtOddOffsetsArriveAsTheTurnedOneBitImage)
{
    struct Row {
        LONG width, rows;
        std::initializer_list<size_t> chunks;
    } rows[] = {{13, 5, {7, 11, 1, 29}}, {9, 3, {1, 1, 1, 2, 80}}, {17, 4, {50, 3, 3}}, {1, 7, {2, 5}}};
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.width) + "x" + std::to_string(r.rows));
        Format(24, r.width, r.rows);
        const std::vector<BYTE> rgb = page_bytes(r.width, r.rows, 24);
        Windows({Colour(rgb, r.chunks, {{kThreshType, 5}, {STAG_BRIGHTNESS, 40}, {kContrast, 70}})});
        scan_next() = ScanNext();
        std::vector<BYTE> got;
        EXPECT_EQ(Page(&got), status_of(PIX_ERR_END_OF_ZONE));
        EXPECT_EQ(got, turned(one_bit(rgb, r.width, r.rows, 40, 70), r.width, r.rows, 1));
        EXPECT_EQ(last_sent(STAG_BITS), 1);
        EXPECT_EQ(last_sent(STAG_IMAGE_WIDTH), r.rows);
        EXPECT_EQ(last_sent(STAG_IMAGE_LENGTH), r.width);
        EXPECT_FALSE(Sent(STAG_BRIGHTNESS));
        EXPECT_FALSE(Sent(kContrast));
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
    }
}

// A thresholder that fails after the first read (or cannot be opened for
// the window) ends the page with -4433 through the filter thread; the next
// page is whole.
TEST_F(FilterThresholding, AFailingThrOpenOrThrReadAfterTheFirstReadEndsThePage)
{
    constexpr LONG kWidth = 200, kRows = 400; // two reads of the one-bit image
    Format(24, kWidth, kRows);
    const std::vector<BYTE> rgb = page_bytes(kWidth, kRows, 24);
    struct Row {
        const char *entry;
        LONG call;
    } rows[] = {{"ThrOpen", 1}, {"ThrRead", 2}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.entry);
        thr.reset();
        thr.fail(r.entry, r.call, 7);
        Format(24, kWidth, kRows);
        Windows({Colour(rgb, {9999, 1}, {{kThreshType, 5}})});
        std::vector<BYTE> got;
        EXPECT_EQ(Page(&got), status_of(PIX_ERR_SOFTWARE));
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
        EXPECT_EQ(settle([&] { return driver->m_filterRunning[0] || driver->m_scanBusy ? 0 : 1; }, 1), 1);
        EXPECT_EQ(driver->m_qScan.GetPagesScannedAhead(), 0);
        Format(24, kWidth, kRows);
        Windows({Colour(rgb, {9999, 1}, {{kThreshType, 5}})});
        EXPECT_EQ(Page(&got), status_of(PIX_ERR_END_OF_ZONE));
        EXPECT_EQ(got, turned(one_bit(rgb, kWidth, kRows, 50, 50), kWidth, kRows, 1));
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
    }
}

// Keep-scanned with rotation: the scanned window and its one-bit twin come
// out as two pages, both turned; read with the end of the stack between them
// or without it. The two windows of the one scanned window count once, also
// when the filter thread has taken the run's end before the application
// finished the first of them.
TEST_F(FilterThresholding, KeepScannedWithRotationTurnsBothWindowsAndCountsThemOnce)
{
    constexpr LONG kWidth = 10, kRows = 2;
    Format(24, kWidth, kRows);
    const std::vector<BYTE> rgb = page_bytes(kWidth, kRows, 24);
    for (bool endStack : {true, false}) {
        SCOPED_TRACE(endStack ? "end of stack between the windows" : "one page after the other");
        Format(24, kWidth, kRows);
        Windows({Colour(rgb, {7}, {{kThreshType, 5}, {SDK_TAG_THRESH_KEEP, 1}, {SDK_TAG_THRESH_WINDOW, 1}})});
        scan_next() = ScanNext();
        std::vector<BYTE> scanned, twin;
        EXPECT_EQ(Page(&scanned), status_of(PIX_ERR_END_OF_ZONE));
        EXPECT_EQ(scanned, turned(rgb, kWidth, kRows, 24));
        EXPECT_EQ(last_sent(STAG_IMAGE_WIDTH), kRows);
        EXPECT_EQ(call(PIX_DRV_EPAGE), 0);
        if (endStack) {
            EXPECT_EQ(call(PIX_DRV_ESTACK), 0); // takes the step to the next page
        }
        EXPECT_EQ(Page(&twin), status_of(PIX_ERR_END_OF_ZONE));
        EXPECT_EQ(twin, turned(one_bit(rgb, kWidth, kRows, 50, 50), kWidth, kRows, 1)) << "the twin is turned too";
        EXPECT_EQ(last_sent(STAG_BITS), 1);
        EXPECT_EQ(last_sent(STAG_IMAGE_WIDTH), kRows);
        EXPECT_EQ(last_sent(STAG_IMAGE_LENGTH), kWidth);
        if (!endStack) { // the end of the stack applies the window's tag without passing it on
            EXPECT_EQ(last_sent(STAG_WINDOW), 2);
        }
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0); // the step to a next page that the filter thread asks for
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0); // the end of the run
        EXPECT_EQ(driver->m_scanState.load(), ScanIdle);
        EXPECT_EQ(settle([&] { return driver->m_filterRunning[0] || driver->m_scanBusy ? 0 : 1; }, 1), 1);
        EXPECT_EQ(driver->m_qScan.GetPagesScannedAhead(), 0);
    }
}

// Without a thresholding library the layer still takes brightness and
// contrast out of the window's tags; the rest passes, with and without the
// filter thread.
TEST_F(FilterThresholding, BrightnessAndContrastNeverReachTheApplicationWithoutALibrary)
{
    driver->m_thresholder.Close();
    constexpr LONG kWidth = 11, kRows = 3;
    Format(24, kWidth, kRows);
    const std::vector<BYTE> rgb = page_bytes(kWidth, kRows, 24);
    for (bool filter : {true, false}) {
        SCOPED_TRACE(filter ? "filter thread" : "no filter thread");
        ASSERT_EQ(set_long(kDataOrientation, filter ? 2 : 1), 0);
        Format(24, kWidth, kRows);
        Windows({Colour(rgb, {5, 13}, {{kThreshType, 5}, {STAG_BRIGHTNESS, 40}, {kContrast, 70}})});
        scan_next() = ScanNext();
        std::vector<BYTE> got;
        EXPECT_EQ(Page(&got), status_of(PIX_ERR_END_OF_ZONE));
        EXPECT_EQ(got, filter ? turned(rgb, kWidth, kRows, 24) : rgb);
        EXPECT_FALSE(Sent(STAG_BRIGHTNESS));
        EXPECT_FALSE(Sent(kContrast));
        EXPECT_TRUE(Sent(kThreshType)) << "not the layer's without a library";
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
    }
}

} // namespace
