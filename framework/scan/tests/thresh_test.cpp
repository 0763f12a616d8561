// Software thresholding through PixMain: a colour window that the device
// marks for thresholding (tag 4165) reaches the application as the one-bit
// image of the THR.DLL stand-in, with its format; keep-scanned delivers the
// scanned window first; failures of the thresholder end the scan.
#include "scan_fixture.h"

#include "thr_hooks.h"

#include <algorithm>

namespace {

constexpr WORD kThreshType = 4165;
constexpr WORD kContrast = 1281;

// The stand-in that the driver's binding loaded, reached by its hooks.
struct Thr {
    // Looked up when the fixture is constructed, so it is null if the library is not loaded by
    // then; Bind() looks it up again after loading. The lookup adds no reference to the module.
    HMODULE module = GetModuleHandleA("THR.DLL");
    // F must match the export's real signature, since the cast checks nothing.
    template <class F> F proc(const char *name)
    {
        return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(module, name)));
    }
    std::vector<std::string> journal()
    {
        auto read = proc<ThrTestJournalProc>("ThrTestJournal");
        std::vector<std::string> out;
        // A call without a buffer returns the number of entries; each entry is then copied out by
        // its index.
        for (LONG i = 0, n = read(0, nullptr, 0); i < n; ++i) {
            char text[64] = {0};
            read(i, text, sizeof text);
            out.push_back(text);
        }
        return out;
    }
    void fail(const char *entry, LONG call, LONG status) { proc<ThrTestFailCallProc>("ThrTestFailCall")(entry, call, status); }
};

// Sets the scan up as two rows of ten pixels with three samples each, 60 bytes at one byte a
// sample, which is what colour_window() supplies.
class Thresholding : public ScanTest {
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        ASSERT_EQ(set_long(STAG_SAMPLES, 3), 0);
        ASSERT_EQ(set_long(STAG_PHOTOMETRIC, 2), 0);
        ASSERT_EQ(set_long(STAG_IMAGE_WIDTH, 10), 0);
        ASSERT_EQ(set_long(STAG_IMAGE_LENGTH, 2), 0);
    }
    void TearDown() override
    {
        // Closed while the driver still exists: the base TearDown ends it, and the pointer must
        // not be used after that.
        driver->m_thresholder.Close();
        ScanTest::TearDown();
    }
    void Bind()
    {
        ASSERT_TRUE(driver->m_thresholder.Load());
        driver->m_thresholder.Open();
        ASSERT_TRUE(driver->m_thresholder.IsLoaded());
        thr.module = GetModuleHandleA("THR.DLL");
        // Resetting last keeps the binding's own calls out of the journal, which a test compares
        // as a whole.
        thr.proc<ThrTestResetProc>("ThrTestReset")();
    }
    void Script(std::vector<ScriptWindow> windows)
    {
        std::lock_guard<std::mutex> g(scan_script_lock());
        scan_script().windows.assign(windows.begin(), windows.end());
    }
    // One page's bytes: data calls until the end of its zone.
    LONG Page(std::vector<BYTE> *got)
    {
        // Taken before the start page, so bytes that arrive during that message count as well. If
        // the start page fails, got keeps its old contents.
        size_t before = scan_next().bytes.size();
        LONG status = call(PIX_DRV_SPAGE);
        if (status != 0)
            return status;
        while ((status = data(4000)) > 0) {
        }
        got->assign(scan_next().bytes.begin() + LONG(before), scan_next().bytes.end());
        return status;
    }
    // Searches everything recorded since scan_next() was last reset, earlier pages of the same
    // test included.
    bool Sent(WORD tag) { return last_sent(tag) != kNotSent; }

    Thr thr;
};

// Two rows of ten RGB pixels: the first row dark but its last pixel, the
// second light but its last.
ScriptWindow colour_window(std::vector<ScriptTag> tags)
{
    ScriptChunk rows;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 10; ++x) {
            // In row 0 the comparison holds for x 0 to 8, giving 20, and fails at x 9, giving 230;
            // in row 1 it is the other way round.
            BYTE v = (y == 0) == (x != 9) ? 20 : 230;
            rows.bytes.insert(rows.bytes.end(), {v, v, v});
        }
    ScriptWindow w;
    // Seven bytes are two whole pixels and one byte of the third, so the cut between the chunks
    // falls inside a pixel; the other 53 bytes follow.
    w.chunks.push_back(ScriptChunk{std::vector<BYTE>(rows.bytes.begin(), rows.bytes.begin() + 7)});
    w.chunks.push_back(ScriptChunk{std::vector<BYTE>(rows.bytes.begin() + 7, rows.bytes.end())});
    w.tags = std::move(tags);
    return w;
}

// Dark pixels are 1 bits, highest bit first, and each row of ten fills two bytes. Nine dark pixels
// and a light one give FF 80; nine light and a dark one give 00 40.
const std::vector<BYTE> kOneBit = {0xFF, 0x80, 0x00, 0x40};

TEST_F(Thresholding, ColourWindowArrivesAsTheLibrarysOneBitImage)
{
    Bind();
    // The photometric tag given here is what the application must see in place of the 2 set in
    // SetUp, and 40 and 70 must turn up as the arguments of ThrSetGeneric.
    Script({colour_window({{kThreshType, 5}, {SDK_TAG_THRESH_PHOTO, 0}, {STAG_BRIGHTNESS, 40}, {kContrast, 70}})});
    std::vector<BYTE> got;
    EXPECT_EQ(Page(&got), status_of(PIX_ERR_END_OF_ZONE));
    EXPECT_EQ(got, kOneBit);
    EXPECT_EQ(last_sent(STAG_SAMPLES), 1);
    EXPECT_EQ(last_sent(STAG_BITS), 1);
    EXPECT_EQ(last_sent(STAG_PHOTOMETRIC), 0);
    EXPECT_EQ(last_sent(STAG_COMPRESSION), 1);
    EXPECT_EQ(last_sent(STAG_IMAGE_WIDTH), 10);
    EXPECT_EQ(last_sent(STAG_IMAGE_LENGTH), 2);
    // Brightness and contrast reach the thresholder, never the application.
    EXPECT_FALSE(Sent(STAG_BRIGHTNESS));
    EXPECT_FALSE(Sent(kContrast));
    EXPECT_FALSE(Sent(kThreshType));
    for (WORD t = SDK_TAG_THRESHOLDER; t <= SDK_TAG_THRESH_PHOTO; ++t)
        EXPECT_FALSE(Sent(t)) << t;
    // The two writes mirror the chunks of 7 and 53 bytes. One read is enough because the image is
    // only 4 bytes, far short of the 8192 asked for.
    const std::vector<std::string> expected = {"ThrClose()",      "ThrOpen(0x2000000)", "ThrSetGeneric(40,70)",
                                               "ThrWrite(7)",     "ThrWrite(53)",       "ThrRead(8192)"};
    EXPECT_EQ(thr.journal(), expected);
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0);

    // The next window of another type opens the thresholder again, with the other mode.
    Script({colour_window({{kThreshType, 3}})});
    thr.proc<ThrTestResetProc>("ThrTestReset")();
    EXPECT_EQ(Page(&got), status_of(PIX_ERR_END_OF_ZONE));
    EXPECT_EQ(got, kOneBit);
    // Type 3 must give another open mode than type 5 did above. at() throws on a journal that is
    // too short, so a missing call fails the test.
    EXPECT_EQ(thr.journal().at(1), "ThrOpen(0x3000000)");
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
}

TEST_F(Thresholding, TypeZeroOrMinusOneAndAnUnloadedLibraryPassTheData)
{
    struct Row {
        const char *name;
        bool bind;
        LONG type;
        bool typeSent; // 4165 reaches the application
    } rows[] = {{"type 0", true, 0, false}, {"type -1", true, -1, false}, {"no library", false, 5, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The second row finds the library still loaded from the first and does not bind again;
        // the last row closes it.
        if (row.bind && !driver->m_thresholder.IsLoaded())
            Bind();
        if (!row.bind)
            driver->m_thresholder.Close();
        // Without this reset the tags of the previous row would still be found, and the checks on
        // sent tags would prove nothing about this one.
        scan_next() = ScanNext();
        ScriptWindow w = colour_window({{kThreshType, row.type}});
        Script({w});
        std::vector<BYTE> got;
        EXPECT_EQ(Page(&got), status_of(PIX_ERR_END_OF_ZONE));
        // The expected data is simply the chunks joined, all 60 bytes unchanged.
        std::vector<BYTE> scanned;
        for (const ScriptChunk &c : w.chunks)
            scanned.insert(scanned.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(got, scanned);
        EXPECT_EQ(last_sent(STAG_SAMPLES), 3);
        EXPECT_EQ(Sent(kThreshType), row.typeSent);
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
    }
}

TEST_F(Thresholding, KeepScannedDeliversTheScannedWindowFirstAndCountsOnce)
{
    Bind();
    ASSERT_EQ(set_long(STAG_SCAN_AHEAD, 1), 0);
    // The limit is one page ahead, yet that page is delivered as two windows, so counting each
    // window would upset the page count checked at the end.
    ASSERT_EQ(set_long(STAG_SCAN_AHEAD_MAX, 1), 0);
    ScriptWindow w = colour_window({{kThreshType, 5}, {SDK_TAG_THRESH_KEEP, 1}, {SDK_TAG_THRESH_WINDOW, 1}});
    Script({w});
    std::vector<BYTE> scanned, oneBit;
    EXPECT_EQ(Page(&scanned), status_of(PIX_ERR_END_OF_ZONE));
    // Two rows of ten pixels at three bytes each: the colour data, not the one-bit image.
    EXPECT_EQ(scanned.size(), 60u);
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0); // takes the next page
    EXPECT_EQ(Page(&oneBit), status_of(PIX_ERR_END_OF_ZONE));
    EXPECT_EQ(oneBit, kOneBit);
    EXPECT_EQ(last_sent(STAG_BITS), 1);
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
    // Both windows of the one scanned window finished it once.
    EXPECT_EQ(driver->m_qScan.GetPagesScannedAhead(), 0);
}

TEST_F(Thresholding, ExactlyTwoReadsFullEndWithAnEmptyThirdRead)
{
    Bind();
    // 64 pixels make 8 bytes a row, and 2048 rows make 16384, exactly two reads of 8192. Neither
    // read comes back short, so only a third, empty one shows the end.
    ASSERT_EQ(set_long(STAG_IMAGE_WIDTH, 64), 0);
    ASSERT_EQ(set_long(STAG_IMAGE_LENGTH, 2048), 0);
    ScriptWindow w;
    w.chunks.push_back(ScriptChunk{std::vector<BYTE>(64 * 3 * 2048, 0)});
    w.tags = {{kThreshType, 5}};
    Script({w});
    std::vector<BYTE> got;
    EXPECT_EQ(Page(&got), status_of(PIX_ERR_END_OF_ZONE));
    // The input is all zero, which is dark, so every output bit is 1.
    EXPECT_EQ(got, std::vector<BYTE>(16384, 0xFF));
    auto journal = thr.journal();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "ThrRead(8192)"), 3);
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
}

TEST_F(Thresholding, AFailingThresholderCallEndsTheScanWithASoftwareError)
{
    Bind();
    for (const char *entry : {"ThrWrite", "ThrRead", "ThrSetGeneric"}) {
        SCOPED_TRACE(entry);
        // ThrWrite fails on its second call, after the first 7 bytes were taken, which covers a
        // failure in mid-window; the others fail on their first. The library's status 7 must reach
        // the application as the software error.
        thr.fail(entry, std::string(entry) == "ThrWrite" ? 2 : 1, 7);
        Script({colour_window({{kThreshType, 5}})});
        std::vector<BYTE> got;
        EXPECT_EQ(Page(&got), status_of(PIX_ERR_SOFTWARE));
        EXPECT_EQ(driver->m_scanState.load(), ScanIdle);
        // A failed scan must also give back its page count, or later scans ahead would start from
        // a wrong number.
        EXPECT_EQ(driver->m_qScan.GetPagesScannedAhead(), 0);
        // The driver scans again afterwards.
        Script({colour_window({{kThreshType, 5}})});
        // No reset comes before this page, so it also relies on the injected failure striking only
        // the chosen call.
        EXPECT_EQ(Page(&got), status_of(PIX_ERR_END_OF_ZONE));
        EXPECT_EQ(got, kOneBit);
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
    }
}

} // namespace
