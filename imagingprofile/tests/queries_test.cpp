// The queries by number against a started driver: every value type with
// the simulator's start values, the readers' mappings row by row, the text
// types, and the feeder's Window put back by the readers that move it.
#include <algorithm>

#include "profile_fixture.h"

namespace {

// Starts the driver on the simulator, runs Init on a snapshot object and checks what its value and
// text queries answer. The table cases take one path per row: feeder presets, start, Init, the
// queries, then end_driver, which resets the simulator for the next row. Tag values come either as
// presets before the start or through PixMain after it, and failing calls are armed once the
// driver runs. Some readers move the feeder's Window during a query, so the cases that watch it
// pick window 1 first and expect 1 afterwards.
class Queries : public ProfileTest {
protected:
    // Asks with target 1, because target 0 answers 0 whatever the type, and an expected 0 would
    // then pass without a reader having run.
    LONG value(LONG type) { return profile->get_value(1, type); }
};

// With the start values of the simulator every type has a known answer;
// target 0 answers 0 for all of them, and a type outside 0 to 42 answers 0.
TEST_F(Queries, EveryTypeAtTheStartValues)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(init(), 0);
    // The position in the table is the type's number, so the order must follow the IPV numbers. If
    // IPV_LAST grows, the new elements are zero-filled and expect 0 until a value is written in.
    // Several answers are packed: 0x30001 is 3 in the high word and 1 in the low word.
    const LONG expected[IPV_LAST + 1] = {
        0,          // 0 log level of the driver (its log is off)
        0,          // 1 Dither "None"
        0x30001,    // 2 edge emphasis off
        0,          // 3 moire reduction
        0x10000,    // 4 erase back page off
        0,          // 5 page-type detection
        0x05010001, // 6 page-type parameters 1 and 5, choice up to 3
        0,          // 7 remove lamp
        0,          // 8 auto size
        0,          // 9 delete hole
        0,          // 10 deskew
        0,          // 11 gamma off
        0,          // 12 text enhancement (black and white, off)
        0x800080,   // 13 text-enhancement brightness and contrast 128
        0,          // 14 remove border
        0,          // 15 drop-out
        0,          // 16 colour enhancement
        0,          // 17 orientation
        0,          // 18 barcode
        0,          // 19 barcode kinds
        1,          // 20 window count
        1,          // 21 current window
        1,          // 22 block scanning allowed
        0,          // 23 compression
        0,          // 24 barcode area
        1,          // 25 barcode orientation
        1,          // 26 barcode count
        0, 0, 0, 0, 0, 0x40000, 0, 0, 0, 0, 0, 0, 0, 0, // 27 to 40 barcode options
        0,          // 41 page-type detection black-and-white mode
        80,         // 42 compression quality
    };
    for (LONG type = 0; type <= IPV_LAST; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(value(type), expected[type]);
        // Asked for the same type right after target 1, so the types with a non-zero answer, such
        // as 20 to 22, show that the 0 comes from the target.
        EXPECT_EQ(profile->get_value(IMAGING_PROFILE_TARGET_SCANNER, type), 0);
    }
    // -1 and 43 lie directly outside the range at either end, so an off-by-one in the bounds check
    // shows here.
    for (LONG type : {-1, 43, 1000})
        EXPECT_EQ(value(type), 0) << "type " << type;
    EXPECT_EQ(profile->get_value(7, IPV_WINDOW_COUNT), 1) << "any target but 0 answers";
}

// One started driver per row: the feeder's values, an optional failing
// read, and the answer of one value type.
TEST_F(Queries, ReadersMapTheFeedersValues)
{
    // The rows pin down limits as well as plain mappings. Edge level 0 answers as 1 and level 7 as
    // 3, held in the high word; text parameters 0 and 300 become 1 and 255, giving 0x00FF0001. A
    // barcode kind sets one bit, kind 3 giving 0x4, while kind 23 sets every bit.
    struct Row {
        const char *name;
        std::vector<Preset> presets;
        // The prefix holds the message and the tag in hex: 0x310 0x1416 is the read of tag 5142,
        // the edge level. It must match the journal's spelling, or nothing fails and the row
        // checks the ordinary answer.
        const char *failing; // journal prefix of a feeder call that fails
        LONG type;
        LONG expected;
    } rows[] = {
        {"edge on, level 0", {{5141, 1}, {5142, 0}}, nullptr, IPV_EDGE, 0x10001},
        {"edge on, level 2", {{5141, 1}, {5142, 2}}, nullptr, IPV_EDGE, 0x20001},
        {"edge on, level 7", {{5141, 1}, {5142, 7}}, nullptr, IPV_EDGE, 0x30001},
        {"edge on, level unreadable", {{5141, 1}}, "feeder.DrvSend 0x310 0x1416", IPV_EDGE, 0x10001},
        {"edge unreadable", {{5141, 1}}, "feeder.DrvSend 0x310 0x1415", IPV_EDGE, 0x30001},
        {"erase back page on, level 9", {{1918, 1}, {1919, 9}}, nullptr, IPV_ERASE_BACK_PAGE, 0x70001},
        {"erase back page on, level 4", {{1918, 1}, {1919, 4}}, nullptr, IPV_ERASE_BACK_PAGE, 0x40001},
        {"erase back page on, level 0", {{1918, 1}, {1919, 0}}, nullptr, IPV_ERASE_BACK_PAGE, 0x10001},
        {"erase back page, level unreadable", {{1918, 1}}, "feeder.DrvSend 0x310 0x77f", IPV_ERASE_BACK_PAGE,
         0x10001},
        {"moire 3", {{4189, 3}}, nullptr, IPV_REDUCE_MOIRE, 1},
        {"moire 2", {{4189, 2}}, nullptr, IPV_REDUCE_MOIRE, 2},
        {"moire 1", {{4189, 1}}, nullptr, IPV_REDUCE_MOIRE, 0},
        {"turned a quarter", {{276, 4}}, nullptr, IPV_ORIENTATION, 1},
        {"upside down", {{276, 3}}, nullptr, IPV_ORIENTATION, 2},
        {"automatic direction wins", {{276, 4}, {1840, 1}}, nullptr, IPV_ORIENTATION, 4},
        {"page type", {{5792, 1}}, nullptr, IPV_DETECT_PAGE_TYPE, 1},
        {"deskew", {{4176, 1}}, nullptr, IPV_DESKEW, 1},
        {"delete hole", {{1891, 1}}, nullptr, IPV_DELETE_HOLE, 1},
        {"remove border", {{1821, 1}}, nullptr, IPV_REMOVE_BORDER, 1},
        {"drop-out 2", {{1410, 2}}, nullptr, IPV_DROP_OUT, 2},
        {"drop-out 5", {{1410, 5}}, nullptr, IPV_DROP_OUT, 0},
        {"colour enhancement 3", {{1823, 3}}, nullptr, IPV_ENHANCE_COLOR, 3},
        {"JPEG", {{259, 6}}, nullptr, IPV_COMPRESSION, 1},
        {"adaptive region", {{4880, 1}, {1848, 3}}, nullptr, IPV_TEXT_ENHANCED, 1},
        {"hardware adaptive region", {{4880, 1}, {1848, 4}}, nullptr, IPV_TEXT_ENHANCED, 1},
        {"table out", {{4880, 1}, {1848, 1}}, nullptr, IPV_TEXT_ENHANCED, 0},
        {"unknown kind", {{4880, 1}, {1848, 7}}, nullptr, IPV_TEXT_ENHANCED, 0},
        {"enhancement off", {{4880, 0}, {1848, 3}}, nullptr, IPV_TEXT_ENHANCED, 0},
        {"text parameters clamped", {{1850, 0}, {1902, 300}}, nullptr, IPV_TEXT_ENHANCED_PARAM, 0x00FF0001},
        {"text parameters on Window 2", {{1850, 20}, {1902, 40}, {5792, 1}}, nullptr, IPV_TEXT_ENHANCED_PARAM,
         0x00280014},
        {"page-type parameters", {{1921, 2}, {1922, 5}}, nullptr, IPV_DETECT_PAGE_TYPE_PARAM, 0x05020001},
        {"page-type parameters, low bytes", {{1921, 0x102}, {1922, 0x1FF}}, nullptr, IPV_DETECT_PAGE_TYPE_PARAM,
         LONG(0xFF020001)},
        {"page-type maximum unreadable", {{1921, 2}, {1922, 5}}, "feeder.DrvSend 0x411 0xfffe0781",
         IPV_DETECT_PAGE_TYPE_PARAM, 0x05020000},
        {"barcode kinds 3 and 23", {{1691, 1}, {1692, 3}}, nullptr, IPV_BARCODE_TYPE, 0x4},
        {"barcode kind 22", {{1691, 1}, {1692, 22}}, nullptr, IPV_BARCODE_TYPE, 0x200},
        {"barcode kind 23", {{1691, 1}, {1692, 23}}, nullptr, IPV_BARCODE_TYPE, LONG(0xFFFFFFFF)},
        {"barcode kinds unreadable", {{1691, 1}, {1692, 3}}, "feeder.DrvSend 0x314 0x69c", IPV_BARCODE_TYPE, 0},
        {"barcode without a kind", {{1691, 1}, {1692, 5}}, nullptr, IPV_BARCODE, 0},
        {"barcode", {{1691, 1}, {1692, 1}}, nullptr, IPV_BARCODE, 1},
        {"barcode area", {{5338, 2}}, nullptr, IPV_BARCODE_AREA, 2},
        {"barcode orientation 2", {{1746, 2}}, nullptr, IPV_BARCODE_ORIENTATION, 2},
        {"barcode orientation 4", {{1746, 4}}, nullptr, IPV_BARCODE_ORIENTATION, 0},
        {"barcode count 9", {{1695, 9}}, nullptr, IPV_BARCODE_COUNT, 4},
        {"barcode count 0", {{1695, 0}}, nullptr, IPV_BARCODE_COUNT, 1},
        {"barcode count unreadable", {{1695, 3}}, "feeder.DrvSend 0x310 0x69f", IPV_BARCODE_COUNT, 1},
        {"option 28: 2", {{5366, 2}}, nullptr, 28, 0x83},
        {"option 29: 1", {{5366, 1}}, nullptr, 29, 3},
        {"option 28 unreadable", {{5366, 2}}, "feeder.DrvSend 0x310 0x14f6", 28, 0},
        {"option 30", {{5357, 1}, {5359, 1}}, nullptr, 30, 0x14},
        {"option 30 with every kind", {{5358, 1}, {1691, 1}, {1692, 23}}, nullptr, 30, 0x48},
        {"option 31", {{5343, 1}, {5344, 1}}, nullptr, 31, 0xC},
        {"option 32 level 1", {{5352, 1}, {5354, 1}}, nullptr, 32, 0x70004},
        {"option 32 level 2", {{5353, 1}, {5355, 1}, {5354, 2}}, nullptr, 32, 0x18},
        {"option 33", {{5348, 1}, {5365, 2}}, nullptr, 33, 0xAB},
        {"option 33 common only", {{5349, 1}, {5365, 3}}, nullptr, 33, 0x3},
        {"option 35", {{5346, 1}}, nullptr, 35, 0x28},
        {"option 34", {{5346, 1}, {5365, 2}}, nullptr, 34, 0},
        {"option 27", {{5366, 2}}, nullptr, 27, 0},
        {"option 40", {{5366, 2}}, nullptr, 40, 0},
        {"compression quality", {{4992, 60}}, nullptr, IPV_COMPRESSION_QUALITY, 60},
        {"compression quality unreadable", {}, "feeder.DrvSend 0x310 0x1380", IPV_COMPRESSION_QUALITY, 75},
        {"dither unreadable", {}, "feeder.DrvSend 0x312", IPV_DITHER, 1},
        {"binary mode: text enhancement", {{4880, 1}, {1848, 4}}, nullptr, IPV_DETECT_PAGE_TYPE_BINARY_MODE, 2},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(start_with(r.presets));
        // Armed after the start and before Init, so the failure meets the library's reads and
        // cannot stop the driver from starting.
        if (r.failing)
            hooks.fail(r.failing, 0, PIX_ERR_TAG_NOT_FOUND);
        ASSERT_EQ(init(), 0);
        profile->select_window(1); // the host picks the front: Init leaves the feeder's Window as it was
        EXPECT_EQ(value(r.type), r.expected);
        // The simulated failure is lifted before the fixture itself reads from the feeder, so the
        // check below depends on the Window alone.
        hooks.clearFailures();
        EXPECT_EQ(feeder_window(), 1) << "the feeder's Window put back";
        // Presets and the journal belong to the simulator, which is reset here; without this a row
        // would inherit the tags of the row before. The driver module and the library stay loaded,
        // so only the driver and the snapshot object are made anew.
        end_driver();
    }
}

// Lists of several elements, set through PixMain.
TEST_F(Queries, ListsAreReadElementByElement)
{
    ASSERT_NO_FATAL_FAILURE(start_with({{1691, 1}}));
    // The length is set first so that elements 1 and 2 exist when they are written by index.
    ASSERT_EQ(call(PIX_TAG_SET_LENGTH, 1692, 3), 0);
    set_long(1692, 3, 0);
    set_long(1692, 40, 1);
    set_long(1692, 13, 2);
    ASSERT_EQ(call(PIX_TAG_SET_LENGTH, 1746, 3), 0);
    set_long(1746, 1, 0);
    // Orientation 4 has no bit of its own, as its single-value row answers 0. The list 1, 4, 2
    // therefore combines to 1 | 2 = 3.
    set_long(1746, 4, 1);
    set_long(1746, 2, 2);
    ASSERT_EQ(init(), 0);
    // Kind 3 gives 0x4 and kind 13 gives 0x20, which together make 0x24.
    EXPECT_EQ(value(IPV_BARCODE_TYPE), 0x24) << "3 and 13; 40 adds nothing";
    EXPECT_EQ(value(IPV_BARCODE_ORIENTATION), 3);

    // Replaces the 40 in the middle, so the list is now 3, 23, 13. One 23 anywhere in it outweighs
    // the single bits and sets all 32.
    set_long(1692, 23, 1);
    ASSERT_EQ(init(), 0);
    EXPECT_EQ(value(IPV_BARCODE_TYPE), LONG(0xFFFFFFFF)) << "a list holding 3 and 23";
}

TEST_F(Queries, DitherIsAnyTextButNone)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(init(), 0);
    profile->select_window(1);
    EXPECT_EQ(value(IPV_DITHER), 0);
    // Set after Init and with no second Init, so the answer of 1 below can only come from a fresh
    // read of the tag.
    set_ascii(1280, "Error Diffusion");
    EXPECT_EQ(value(IPV_DITHER), 1) << "read at the time of the call";
    // Type 41 tells its two causes apart: 1 here for the dither, 2 in the cases where text
    // enhancement is on.
    EXPECT_EQ(value(IPV_DETECT_PAGE_TYPE_BINARY_MODE), 1);
    EXPECT_EQ(feeder_window(), 1);
}

// The gamma tables: the colour tables for a colour window, else the mono
// table in the first; text types 1 and 2 are the same table.
TEST_F(Queries, GammaTablesAreFilledByValueQueryEleven)
{
    // The three bytes are element 0 of the first, second and third table; the presets fill that
    // element alone. In the mono row 0x1A5 is kept as its low byte 0xA5, and the second and third
    // tables stay 0.
    struct Row {
        const char *name;
        std::vector<Preset> presets;
        LONG answer;
        BYTE first, second, third;
    } rows[] = {
        {"off", {{1384, 11}, {1387, 44}}, 0, 0, 0, 0},
        {"mono", {{1295, 1}, {1384, 11}, {1387, 0x1A5}}, 1, 0xA5, 0, 0},
        {"colour", {{1295, 1}, {277, 3}, {258, 8}, {1384, 11}, {1385, 22}, {1386, 33}, {1387, 44}}, 1, 11, 22, 33},
        {"gamma 2", {{1295, 2}, {1387, 44}}, 0, 0, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(start_with(r.presets));
        ASSERT_EQ(init(), 0);
        // This pointer is kept and read again after value query 11, so the library has to fill the
        // table in place. A table moved to new memory by the query would leave the pointer stale.
        const BYTE *red = profile->get_string(0, IPS_GAMMA);
        ASSERT_NE(red, nullptr);
        EXPECT_EQ(red, profile->get_string(0, IPS_GAMMA_RED));
        std::vector<BYTE> zeros(256, 0);
        EXPECT_EQ(std::vector<BYTE>(red, red + 256), zeros) << "zero before value query 11";
        // The query does two things: it answers whether gamma is on and fills the tables. A host
        // that reads the texts without asking it first sees zeros.
        EXPECT_EQ(value(IPV_GAMMA), r.answer);
        const BYTE *green = profile->get_string(0, IPS_GAMMA_GREEN);
        const BYTE *blue = profile->get_string(0, IPS_GAMMA_BLUE);
        ASSERT_TRUE(green && blue);
        EXPECT_EQ(red[0], r.first);
        EXPECT_EQ(green[0], r.second);
        EXPECT_EQ(blue[0], r.third);
        EXPECT_EQ(std::vector<BYTE>(red + 1, red + 256), std::vector<BYTE>(255, 0))
            << "the elements the feeder lacks read as 0";
        // The tables must be read before this point, since the snapshot object that handed them
        // out is released here.
        end_driver();
    }
}

TEST_F(Queries, BarcodeAreaBlockIsReadWhenAsked)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(init(), 0);
    // The four tags are set after Init, so the block below has to be gathered by the get_string
    // call itself.
    set_long(1752, 10);
    set_long(1753, 20);
    set_long(5339, 30);
    set_long(5340, 40);
    const BYTE *block = profile->get_string(0, IPS_BARCODE_AREA);
    ASSERT_NE(block, nullptr);
    LONG area[4];
    // The block is four LONGs in the order of tags 1752, 1753, 5339 and 5340. It is copied out
    // because a BYTE pointer promises no alignment for reading LONGs.
    memcpy(area, block, sizeof area);
    EXPECT_EQ(std::vector<LONG>(area, area + 4), (std::vector<LONG>{10, 20, 30, 40}));
    // A type that names no text answers null, so a caller has to check the pointer before copying
    // from it.
    for (LONG type : {0, 6, -1})
        EXPECT_EQ(profile->get_string(0, type), nullptr) << "type " << type;
}

// The page-type readers move the feeder's Window to 2 for their reads and
// put it back.
TEST_F(Queries, PageTypeReadersUseTheFeedersWindowTwo)
{
    ASSERT_NO_FATAL_FAILURE(start_with({{5792, 1}}));
    ASSERT_EQ(init(), 0);
    profile->select_window(1);
    // Cleared after select_window, which sets the Window tag too and would otherwise add an entry
    // to the sequence.
    hooks.clearJournal();
    EXPECT_EQ(value(IPV_TEXT_ENHANCED_PARAM), 0x800080);
    // In hex, 0x69a is the Window tag 1690, read by 0x310 and set by 0x321; 0x73a and 0x76e are
    // the text parameters 1850 and 1902.
    const std::vector<std::string> watched = {"feeder.DrvSend 0x310 0x69a", "feeder.DrvSend 0x321 0x69a",
                                              "feeder.DrvSend 0x310 0x73a", "feeder.DrvSend 0x310 0x76e"};
    std::vector<std::string> seen;
    for (LONG i = 0, n = hooks.entries(); i < n; ++i) {
        std::string e = hooks.entry(i);
        if (std::find(watched.begin(), watched.end(), e) != watched.end())
            seen.push_back(e);
    }
    // The order matters: the old Window is read before it is changed, both parameters are read
    // while it is 2, and the last set restores it. An entry does not show the value set, so the
    // Window is read once more below.
    const std::vector<std::string> expected = {watched[0], watched[1], watched[2], watched[3], watched[1]};
    EXPECT_EQ(seen, expected) << "actual:\n" << joined(seen) << "expected:\n" << joined(expected);
    EXPECT_EQ(feeder_window(), 1) << "put back as it was";
}

TEST_F(Queries, BinaryModeAnswersZeroWhenWindowTwoIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(start_with({{4880, 1}, {1848, 4}}));
    ASSERT_EQ(init(), 0);
    profile->select_window(1);
    // Armed after select_window, which sets the same tag and would be refused as well. The presets
    // would give 2, so a 0 shows that the reader gives up instead of reading from the wrong
    // window.
    hooks.fail("feeder.DrvSend 0x321 0x69a", 0, PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(value(IPV_DETECT_PAGE_TYPE_BINARY_MODE), 0);
    hooks.clearFailures();
    // The refusal leaves nothing behind: the same object answers normally once the Window can be
    // set again.
    EXPECT_EQ(value(IPV_DETECT_PAGE_TYPE_BINARY_MODE), 2);
    EXPECT_EQ(feeder_window(), 1);
}

} // namespace
