// Scans of the simulated scanner, driven as the driver's scan thread does.
#include "fake_driver.h"

#include <thread>

namespace {

// Flags handed to the scan steps; the journal test expects them back in the text of its entries.
constexpr DWORD kFlags = 0x2000;
// Status of a page or batch start that finds no page to scan. It is how a loop over pages learns
// that the paper has run out, so tests compare it exactly.
constexpr LONG kNoPage = -4401;

// Fixture for whole scans. The scanner asks the fake driver for the unit, the window and, on the
// flatbed, the scan settings, so a test fills driver.longs before it starts a batch. The feeder's
// own settings are set on the feeder with setLong and setRational instead.
class Scan : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        open();
        // Init hands over the object that the scan steps call back, so it has to come before a
        // batch starts.
        ASSERT_EQ(scanner->Init(&driver), 0);
        // 1048576 bytes hold a whole Letter page at 100 dpi and one bit per pixel (117700 bytes),
        // so its data comes in one piece. Tests about chunks set a smaller size.
        hooks.setChunkSize(1 << 20);
    }
    void TearDown() override
    {
        // Terminate makes the scanner let go of the driver, which is a member of this fixture and
        // must not be referenced after it is gone. The pointer is tested because SetUp may have
        // stopped early.
        if (scanner)
            scanner->Terminate();
        SimFixture::TearDown();
    }

    // One window: page start, tags, data until the end of the zone, finish.
    LONG window(CollectSink *sink)
    {
        // A failed start is returned as it is, with nothing to finish, so that callers can tell an
        // empty tray from other failures.
        LONG status = scan->ScanPageStart(kFlags);
        if (status)
            return status;
        EXPECT_EQ(scan->ScanForwardTags(kFlags), 0);
        // The bound turns a zone that never ends into a failed test instead of a hang.
        for (int reads = 0; reads < 100000; ++reads) {
            status = scan->ScanReadData(sink, kFlags);
            if (status)
                break;
        }
        // The end of the zone is the one good way out of the loop. Another status is recorded as a
        // failure here, yet the page is still finished and 0 returned, since the start itself
        // succeeded.
        EXPECT_EQ(status, PIX_ERR_END_OF_ZONE);
        EXPECT_EQ(scan->ScanPageFinish(kFlags), 0);
        return 0;
    }

    // Pixel (x, y) of an 8-bit RGB image `width` pixels wide.
    static const BYTE *rgb(const CollectSink &s, LONG width, LONG x, LONG y)
    {
        // Rows follow each other without padding, three bytes a pixel. With a width of 850 the
        // point (125, 890) is at (890 * 850 + 125) * 3 = 2269875.
        return &s.data[size_t(y * width + x) * 3];
    }

    // Scripted answers to the scanner's questions, and a record of what it puts, locks and
    // unlocks.
    FakeDriver driver;
};

TEST_F(Scan, FeederDeliversOneImagePerSheetUntilTheTrayIsEmpty)
{
    hooks.setPages(2, TRUE);
    ASSERT_EQ(setRational(282, 100, 1), 0);
    ASSERT_EQ(setRational(283, 100, 1), 0);
    // 1300 as 3 picks the feeder, and Window 0 takes the settings of both sides, of which the
    // front is delivered.
    driver.longs = {{1300, 3}, {1690, 0}};
    LONG state = 0;
    ASSERT_EQ(scan->ScanPageLoaded(kFlags, &state), 0);
    EXPECT_EQ(state, DOV_PAGE_LOADED);
    ASSERT_EQ(scan->ScanBatchStart(kFlags), 0);
    // The lock spans the batch, not a window: still one lock and one unlock after two sheets.
    EXPECT_EQ(driver.locks, 1);
    CollectSink first, second;
    ASSERT_EQ(window(&first), 0);
    ASSERT_EQ(window(&second), 0);
    EXPECT_EQ(scan->ScanPageStart(kFlags), kNoPage) << "the tray is empty";
    ASSERT_EQ(scan->ScanBatchFinish(kFlags), 0);
    EXPECT_EQ(driver.unlocks, 1);
    ASSERT_EQ(scan->ScanPageLoaded(kFlags, &state), 0);
    EXPECT_EQ(state, 0);

    // Letter at 100 dpi, one bit per pixel: 850 x 1100, rows of 107 bytes.
    EXPECT_EQ(first.data.size(), size_t(107 * 1100));
    // Without a buffer the call just returns the number of images; with one it also fills in the
    // image of that index, counted from 0.
    ASSERT_EQ(hooks.images(0, nullptr), 2);
    DOV_TEST_IMAGE image;
    hooks.images(1, &image);
    EXPECT_EQ(image.unit, DOV_UNIT_FEEDER);
    EXPECT_EQ(image.sheet, 2);
    EXPECT_EQ(image.back, 0);
    EXPECT_EQ(image.width, 850);
    EXPECT_EQ(image.length, 1100);
    EXPECT_EQ(image.bytes, 107 * 1100);
    EXPECT_NE(first.data, second.data) << "each sheet shows its own page number";
}

// The feeder scans its batch on a copy of its values taken at the batch's
// start: the batch's thread reads and scans that copy, while a set from
// another thread meanwhile is the feeder's at once and the next batch's.
TEST_F(Scan, TheFeedersBatchScansTheValuesItStartedWith)
{
    hooks.setPages(2, TRUE);
    ASSERT_EQ(setRational(282, 100, 1), 0);
    ASSERT_EQ(setRational(283, 100, 1), 0);
    driver.longs = {{1300, 3}, {1690, 0}};
    ASSERT_EQ(scan->ScanBatchStart(kFlags), 0);
    std::pair<LONG, LONG> other;
    // The sets need a thread of their own, because the thread that started the batch sees the
    // batch's copy. Joining at once puts them before the first window, so the page would show it
    // if the scan used the new values.
    std::thread([&] {
        EXPECT_EQ(setRational(282, 200, 1), 0);
        EXPECT_EQ(setRational(283, 200, 1), 0);
        other = getRational(282);
    }).join();
    EXPECT_EQ(other, std::make_pair(200L, 1L)) << "the other thread reads its set";
    EXPECT_EQ(getRational(282), std::make_pair(100L, 1L)) << "the batch's thread reads the batch's copy";
    CollectSink first, second;
    ASSERT_EQ(window(&first), 0);
    ASSERT_EQ(scan->ScanBatchFinish(kFlags), 0);
    EXPECT_EQ(getRational(282), std::make_pair(200L, 1L)) << "after the batch";
    // The second sheet is still in the tray. The new batch takes a fresh copy, now at 200 dpi: 8.5
    // in is 1700 pixels instead of 850.
    ASSERT_EQ(scan->ScanBatchStart(kFlags), 0);
    ASSERT_EQ(window(&second), 0);
    ASSERT_EQ(scan->ScanBatchFinish(kFlags), 0);
    ASSERT_EQ(hooks.images(0, nullptr), 2);
    DOV_TEST_IMAGE image;
    hooks.images(0, &image);
    EXPECT_EQ(image.width, 850) << "the batch's page at 100 dpi";
    hooks.images(1, &image);
    EXPECT_EQ(image.width, 1700) << "the next batch's page at 200 dpi";
}

TEST_F(Scan, AnnouncesTheImageAndTheUnitState)
{
    driver.longs = {{1300, 3}, {1690, 0}};
    // One set of the samples is enough for colour: the bits and the photometric announced below
    // follow from it.
    ASSERT_EQ(setLong(277, 3), 0);
    ASSERT_EQ(scan->ScanBatchStart(kFlags), 0);
    EXPECT_EQ(driver.last(5928), 1) << "scanner connected";
    ASSERT_EQ(scan->ScanPageStart(kFlags), 0);
    ASSERT_EQ(scan->ScanForwardTags(kFlags), 0);
    EXPECT_EQ(driver.last(256), 2550);
    EXPECT_EQ(driver.last(257), 3300);
    EXPECT_EQ(driver.last(277), 3);
    EXPECT_EQ(driver.last(258), 8);
    EXPECT_EQ(driver.last(262), 2);
    // The record is searched by hand as the kind and both parts matter. 30000 / 100 is 300 dpi,
    // sent in hundredths, and should the tag be put more than once, the last put counts.
    bool rational = false;
    for (const auto &p : driver.puts)
        if (p.tag == 282) {
            rational = p.kind == DOV_PUT_RATIONAL && p.value == 30000 && p.value2 == 100;
        }
    EXPECT_TRUE(rational) << "the resolution goes as a rational";
    ASSERT_EQ(scan->ScanPageFinish(kFlags), 0);
    EXPECT_EQ(driver.last(1791), 0) << "the front was last";
    scan->ScanBatchFinish(kFlags);
}

TEST_F(Scan, DataArrivesInChunksOfWholeRows)
{
    // Replaces the large size of SetUp. 1000 / 107 leaves room for nine whole rows, 963 bytes; the
    // 37 bytes left over stay unused, as a row is never split. The 1100 rows make 122 such chunks
    // and a last one of two rows.
    hooks.setChunkSize(1000);
    driver.longs = {{1300, 3}, {1690, 0}};
    ASSERT_EQ(setRational(282, 100, 1), 0);
    ASSERT_EQ(setRational(283, 100, 1), 0);
    ASSERT_EQ(scan->ScanBatchStart(kFlags), 0);
    CollectSink sink;
    ASSERT_EQ(window(&sink), 0);
    ASSERT_FALSE(sink.chunks.empty());
    for (DWORD c : sink.chunks)
        EXPECT_EQ(c % 107, 0u);
    EXPECT_EQ(sink.chunks.front(), 963u) << "nine rows of 107 bytes";
    EXPECT_EQ(sink.data.size(), size_t(107 * 1100));
    scan->ScanBatchFinish(kFlags);
}

TEST_F(Scan, DuplexGivesFrontAndBackOfEachSheet)
{
    hooks.setPages(2, TRUE);
    ASSERT_EQ(setRational(282, 100, 1), 0);
    ASSERT_EQ(setRational(283, 100, 1), 0);
    // The sets above were made with Window 0 and so reached both sides. From here on they touch
    // the back alone, leaving 100 dpi in front and 150 behind.
    ASSERT_EQ(setLong(1690, -1), 0);
    ASSERT_EQ(setRational(282, 150, 1), 0);
    ASSERT_EQ(setRational(283, 150, 1), 0);
    driver.longs = {{1300, 4}};
    ASSERT_EQ(scan->ScanBatchStart(kFlags), 0);
    // Front then back of the first sheet, then of the second. The window is asked of the driver
    // anew for each page, so its answer is changed before every start.
    LONG windows[] = {1, -1, 1, -1};
    for (LONG w : windows) {
        driver.longs[1690] = w;
        CollectSink sink;
        ASSERT_EQ(window(&sink), 0) << w;
    }
    driver.longs[1690] = 1;
    EXPECT_EQ(scan->ScanPageStart(kFlags), kNoPage);
    scan->ScanBatchFinish(kFlags);
    ASSERT_EQ(hooks.images(0, nullptr), 4);
    // Columns: sheet, back, width, length. 8.5 x 11 in is 850 x 1100 at 100 dpi and 1275 x 1650 at
    // 150 dpi.
    LONG expected[4][4] = {{1, 0, 850, 1100}, {1, 1, 1275, 1650}, {2, 0, 850, 1100}, {2, 1, 1275, 1650}};
    for (LONG i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        DOV_TEST_IMAGE image;
        hooks.images(i, &image);
        EXPECT_EQ(image.sheet, expected[i][0]);
        EXPECT_EQ(image.back, expected[i][1]);
        EXPECT_EQ(image.width, expected[i][2]) << "each side scans with its own window's settings";
        EXPECT_EQ(image.length, expected[i][3]);
    }
    EXPECT_EQ(driver.last(1791), 1) << "the back was last";
}

TEST_F(Scan, FlatbedScansOneDocumentWithTheDriversSettings)
{
    // On the flatbed the area, format and resolution come from the driver, not from the feeder's
    // tags: 600 x 800 pixels at 200 dpi is 3 x 4 in of the glass.
    driver.longs = {{1300, 2}, {1690, 1}, {286, 0}, {287, 0}, {256, 600}, {257, 800}, {277, 1}, {258, 8}, {262, 1}};
    driver.rationals = {{282, {200, 1}}, {283, {200, 1}}};
    ASSERT_EQ(scan->ScanBatchStart(kFlags), 0);
    CollectSink sink;
    ASSERT_EQ(window(&sink), 0);
    EXPECT_EQ(scan->ScanPageStart(kFlags), kNoPage) << "one document lies on the glass";
    scan->ScanBatchFinish(kFlags);
    DOV_TEST_IMAGE image;
    ASSERT_EQ(hooks.images(0, &image), 1);
    EXPECT_EQ(image.unit, DOV_UNIT_FLATBED);
    EXPECT_EQ(image.width, 600);
    EXPECT_EQ(image.length, 800);
    EXPECT_EQ(image.xres, 200);
    ASSERT_EQ(sink.data.size(), size_t(600 * 800));
    // Pixel (310, 5) of an image 600 wide with one byte per pixel. Photometric 1 makes 0 black, so
    // paper reads 255.
    EXPECT_EQ(sink.data[size_t(5 * 600 + 310)], 255) << "white paper, black is zero";
    // The refused second page start must not have added an image.
    EXPECT_EQ(hooks.images(0, nullptr), 1);
    LONG state = 0;
    scan->ScanPageLoaded(kFlags, &state);
    EXPECT_EQ(state, DOV_PAGE_LOADED) << "the feeder's tray is untouched";
}

TEST_F(Scan, AutomaticTakesTheFeederWhileItHasPaper)
{
    // With 0 for 1300 the scanner chooses for itself, and as the tray is empty it falls back to
    // the flatbed.
    driver.longs = {{1300, 0}, {1690, 0}};
    hooks.setPages(0, TRUE);
    ASSERT_EQ(scan->ScanBatchStart(kFlags), 0);
    CollectSink sink;
    ASSERT_EQ(window(&sink), 0);
    scan->ScanBatchFinish(kFlags);
    DOV_TEST_IMAGE image;
    hooks.images(0, &image);
    EXPECT_EQ(image.unit, DOV_UNIT_FLATBED);

    // Asking for the feeder by name allows no such fallback, so the batch start itself fails. It
    // must then either not have locked or have unlocked again.
    driver.longs[1300] = 3;
    EXPECT_EQ(scan->ScanBatchStart(kFlags), kNoPage) << "the feeder asked for with an empty tray";
    EXPECT_EQ(driver.locks, driver.unlocks) << "no lock is left taken";
}

TEST_F(Scan, SelectedUnitDecidesWhenTheDriverDoesNot)
{
    // 1300 is left out on purpose: without the driver's answer, the unit chosen by SelectUnit
    // counts.
    driver.longs = {{1690, 0}};
    ASSERT_EQ(scanner->SelectUnit(DOV_UNIT_FLATBED), 0);
    ASSERT_EQ(scan->ScanBatchStart(kFlags), 0);
    CollectSink sink;
    ASSERT_EQ(window(&sink), 0);
    scan->ScanBatchFinish(kFlags);
    DOV_TEST_IMAGE image;
    hooks.images(0, &image);
    EXPECT_EQ(image.unit, DOV_UNIT_FLATBED);
    EXPECT_EQ(scanner->SelectUnit(3), PIX_ERR_BAD_PARAMETER);
}

TEST_F(Scan, ColourPatchesLieWhereThePageHasThem)
{
    ASSERT_EQ(setLong(277, 3), 0);
    ASSERT_EQ(setRational(282, 100, 1), 0);
    ASSERT_EQ(setRational(283, 100, 1), 0);
    driver.longs = {{1300, 3}, {1690, 0}};
    ASSERT_EQ(scan->ScanBatchStart(kFlags), 0);
    CollectSink upright;
    ASSERT_EQ(window(&upright), 0);
    // The red patch: 0.8 to 1.7 in from the left, 2.4 to 1.7 in above the
    // bottom of the 11 in page. At 100 dpi a point inside is (125, 890).
    const BYTE *red = rgb(upright, 850, 125, 890);
    EXPECT_EQ(red[0], 255);
    EXPECT_EQ(red[1], 0);
    EXPECT_EQ(red[2], 0);
    const BYTE *blue = rgb(upright, 850, 125 + 210, 890); // third patch, 2.1 in further right
    EXPECT_EQ(blue[0], 0);
    EXPECT_EQ(blue[2], 255);
    // A point away from the patches, to show that the page is not coloured all over.
    const BYTE *paper = rgb(upright, 850, 620, 620);
    EXPECT_EQ(paper[0], 255);

    scan->ScanBatchFinish(kFlags);
}

// DataOrientation turns the delivered image clockwise; the area stays the
// page's own, so a part of the page comes out turned with its content.
TEST_F(Scan, TurnedImagesShowTheirAreaTurned)
{
    ASSERT_EQ(setLong(277, 3), 0);
    ASSERT_EQ(setRational(282, 100, 1), 0);
    ASSERT_EQ(setRational(283, 100, 1), 0);
    driver.longs = {{1300, 3}, {1690, 0}};
    // Eight batches of one sheet each follow, so the tray is filled beyond that.
    hooks.setPages(20, TRUE);
    // The red patch's point (125, 890) of the upright 850 x 1100 page, and
    // the same point in the sheet's area of 300 x 200 at (100, 800), which
    // the area tags give as the delivered image has it.
    struct Row {
        // x and y are the red point in the delivered image. A clockwise quarter turn of a W x H
        // image takes (x, y) to (H - 1 - y, x), a half turn to (W - 1 - x, H - 1 - y) and three
        // quarters to (y, W - 1 - x). So (125, 890) of 850 x 1100 lands at (209, 125), (724, 209)
        // and (890, 724). The part's corner turns alike, less the part's own size: 1100 - 800 -
        // 200 = 100.
        LONG orientation;
        bool part;
        LONG width, length, x, y;
        LONG areaX, areaY;
    } rows[] = {
        {1, false, 850, 1100, 125, 890, 0, 0},
        {2, false, 1100, 850, 1100 - 1 - 890, 125, 0, 0},
        {3, false, 850, 1100, 850 - 1 - 125, 1100 - 1 - 890, 0, 0},
        {4, false, 1100, 850, 890, 850 - 1 - 125, 0, 0},
        {1, true, 300, 200, 25, 90, 100, 800},
        {2, true, 200, 300, 200 - 1 - 90, 25, 1100 - 800 - 200, 100},
        {3, true, 300, 200, 300 - 1 - 25, 200 - 1 - 90, 850 - 100 - 300, 1100 - 800 - 200},
        {4, true, 200, 300, 90, 300 - 1 - 25, 800, 850 - 100 - 300},
    };
    LONG images = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.orientation) + (r.part ? " part" : " page"));
        // The orientation goes first: a change of it puts the area back to the page and would undo
        // the sets of the area below.
        ASSERT_EQ(setLong(276, r.orientation), 0);
        const LONG area[4][2] = {{286, r.areaX}, {287, r.areaY}, {256, r.width}, {257, r.length}};
        for (const auto &a : area)
            ASSERT_EQ(setLong(WORD(a[0]), a[1]), 0);
        ASSERT_EQ(scan->ScanBatchStart(kFlags), 0);
        CollectSink sink;
        ASSERT_EQ(window(&sink), 0);
        scan->ScanBatchFinish(kFlags);
        DOV_TEST_IMAGE image;
        // The images of earlier rows stay in the list, so the running count is both this image's
        // index and the number before it.
        ASSERT_EQ(hooks.images(images, &image), images + 1);
        ++images;
        EXPECT_EQ(image.width, r.width);
        EXPECT_EQ(image.length, r.length);
        EXPECT_EQ(driver.last(256), r.width) << "announced as delivered";
        ASSERT_EQ(sink.data.size(), size_t(r.width * r.length * 3));
        const BYTE *red = rgb(sink, r.width, r.x, r.y);
        EXPECT_EQ(red[0], 255);
        EXPECT_EQ(red[1], 0);
        EXPECT_EQ(red[2], 0);
    }
}

TEST_F(Scan, AreaBeyondTheSheetShowsTheFeedersBlackBacking)
{
    // The size is in thousandths of an inch, so the sheet is 5 x 5 in, while the area stays Letter
    // and the image keeps its full 850 x 1100.
    hooks.setSheetSize(DOV_UNIT_FEEDER, 5000, 5000);
    ASSERT_EQ(setRational(282, 100, 1), 0);
    ASSERT_EQ(setRational(283, 100, 1), 0);
    ASSERT_EQ(setLong(258, 8), 0);
    ASSERT_EQ(setLong(262, 1), 0);
    driver.longs = {{1300, 3}, {1690, 0}};
    ASSERT_EQ(scan->ScanBatchStart(kFlags), 0);
    CollectSink sink;
    ASSERT_EQ(window(&sink), 0);
    scan->ScanBatchFinish(kFlags);
    ASSERT_EQ(sink.data.size(), size_t(850 * 1100));
    // The points are (310, 210), 3.1 and 2.1 in into the sheet, and (700, 800), 7 and 8 in from
    // the corner and so past both edges.
    EXPECT_EQ(sink.data[size_t(210 * 850 + 310)], 255) << "on the sheet";
    EXPECT_EQ(sink.data[size_t(800 * 850 + 700)], 0) << "beyond its 5 x 5 in";
}

TEST_F(Scan, CancelEndsTheDataOfTheWindow)
{
    driver.longs = {{1300, 3}, {1690, 0}};
    ASSERT_EQ(scan->ScanBatchStart(kFlags), 0);
    ASSERT_EQ(scan->ScanPageStart(kFlags), 0);
    // Small chunks make sure that the first read leaves data behind. Otherwise the read after the
    // cancel could meet the end of the zone instead.
    hooks.setChunkSize(1000);
    CollectSink sink;
    ASSERT_EQ(scan->ScanReadData(&sink, kFlags), 0);
    ASSERT_EQ(scan->ScanCancel(kFlags), 0);
    EXPECT_EQ(scan->ScanReadData(&sink, kFlags), PIX_ERR_CANCEL);
    // A cancel ends the data but not the sequence: page and batch are still finished, and that is
    // what gives the lock back.
    EXPECT_EQ(scan->ScanPageFinish(kFlags), 0);
    EXPECT_EQ(scan->ScanBatchFinish(kFlags), 0);
    EXPECT_EQ(driver.locks, 1);
    EXPECT_EQ(driver.unlocks, 1);
}

TEST_F(Scan, SinkAndLockFailuresPassThrough)
{
    driver.longs = {{1300, 3}, {1690, 0}};
    driver.lockStatus = -4542;
    EXPECT_EQ(scan->ScanBatchStart(kFlags), -4542);
    driver.lockStatus = 0;
    // The refused lock left no batch open, so the same call succeeds once the driver grants it.
    ASSERT_EQ(scan->ScanBatchStart(kFlags), 0);
    ASSERT_EQ(scan->ScanPageStart(kFlags), 0);
    CollectSink sink;
    // The sink's own status comes back from the read unchanged, which lets the caller see why the
    // data stopped.
    sink.status = PIX_ERR_OUT_OF_MEMORY;
    EXPECT_EQ(scan->ScanReadData(&sink, kFlags), PIX_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(scan->ScanReadData(nullptr, kFlags), PIX_ERR_BAD_PARAMETER);
    scan->ScanPageFinish(kFlags);
    scan->ScanBatchFinish(kFlags);
    EXPECT_EQ(scan->ScanReadData(&sink, kFlags), PIX_ERR_SOFTWARE) << "no window open";
}

TEST_F(Scan, JournalShowsEveryStepInOrder)
{
    driver.longs = {{1300, 3}, {1690, 0}};
    ASSERT_EQ(setRational(282, 100, 1), 0);
    ASSERT_EQ(setRational(283, 100, 1), 0);
    // Drops the entries made so far, so that the comparison below covers the batch alone.
    hooks.clearJournal();
    ASSERT_EQ(scan->ScanBatchStart(kFlags), 0);
    CollectSink sink;
    ASSERT_EQ(window(&sink), 0);
    scan->ScanBatchFinish(kFlags);
    // The page's 107 * 1100 = 117700 bytes fit one chunk, hence a single SetData. The second read
    // finds the end of the zone and gives the sink nothing.
    std::vector<std::string> expected = {
        "scan.ScanBatchStart 0x2000", "scan.ScanPageStart 0x2000", "scan.ScanForwardTags 0x2000",
        "scan.ScanReadData 0x2000",   "sink.SetData 117700",        "scan.ScanReadData 0x2000",
        "scan.ScanPageFinish 0x2000", "scan.ScanBatchFinish 0x2000",
    };
    EXPECT_EQ(journal(), expected);
}

TEST_F(Scan, InjectedFailureOfAScanStep)
{
    driver.longs = {{1300, 3}, {1690, 0}};
    // The failure is set for the first call of that step and is then used up: the batch stays open
    // and the next page start succeeds.
    hooks.fail("scan.ScanPageStart", 1, -4560);
    ASSERT_EQ(scan->ScanBatchStart(kFlags), 0);
    EXPECT_EQ(scan->ScanPageStart(kFlags), -4560);
    EXPECT_EQ(scan->ScanPageStart(kFlags), 0);
    scan->ScanPageFinish(kFlags);
    scan->ScanBatchFinish(kFlags);
}

} // namespace
