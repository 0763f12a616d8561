// The snapshot of a started driver: each window's record in mud, the area
// rules, the merged record, the page-scan decision and the Window tag of
// both sides, read through the driver's callback object.
#include "profile_fixture.h"

namespace {

// Checks what Init stores about the driver's windows: a record for each window, the merged record
// that covers them, and whether block scanning is allowed. A case prepares the feeder by presets
// or PixMain, runs Init, and compares the getters with values worked out here from the same tags.
// The records are fixed by Init, while the one that IMAGING_PROFILE_CURRENT names follows
// select_window, so the order of those calls matters. Table cases end the driver after each row,
// which resets the simulator.
class Snapshot : public ProfileTest {
protected:
    // Fifteen LONGs without padding, which is what lets operator== compare them with memcmp; a
    // field of another size could bring in padding bytes of no fixed value. The field order must
    // match the list in record().
    struct Record {
        LONG xres, yres, left, top, width, length, spp, bps, bpp, brightness, contrast;
        LONG leftPx, topPx, widthPx, lengthPx;
        bool operator==(const Record &o) const { return memcmp(this, &o, sizeof o) == 0; }
    };
    // TRUE asks for a measure in mud and FALSE for the same one in pixels. For
    // IMAGING_PROFILE_CURRENT the answer depends on the window picked last, so select_window has
    // to come before the call.
    Record record(LONG which)
    {
        return {profile->get_xres(which),        profile->get_yres(which),        profile->get_left(which, TRUE),
                profile->get_top(which, TRUE),   profile->get_width(which, TRUE), profile->get_length(which, TRUE),
                profile->get_spp(which),         profile->get_bps(which),         profile->get_bpp(which),
                profile->get_brightness(which),  profile->get_contrast(which),    profile->get_left(which, FALSE),
                profile->get_top(which, FALSE),  profile->get_width(which, FALSE), profile->get_length(which, FALSE)};
    }
    // Answers 1 while block scanning is allowed and 0 when the library has decided to scan page by
    // page.
    LONG block_scan() { return profile->get_value(1, IPV_BLOCK_SCAN); }
};

// There are 1200 mud to the inch, so 1000 pixels at 300 dpi are 4000. The product is taken in 64
// bits because it can pass 32 bits before the division, which drops the fraction; dpi must not be
// 0.
LONG mud(LONG pixels, LONG dpi) { return LONG(LONGLONG(pixels) * 1200 / dpi); }
// Rounds a size of 0 or more up to a multiple of 48: 4000 + 47 = 4047, which holds 84 whole steps,
// giving 4032. A multiple stays as it is.
LONG round48(LONG v) { return (v + 47) / 48 * 48; }

TEST_F(Snapshot, WindowRecordIsInMudMirroredInsideTheLargestArea)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // YResolution follows XResolution in the driver, and the driver tells
    // the feeder both: a YResolution of its own is set in the feeder itself.
    set_rational(282, 300, 1);
    LONG yres[2] = {200, 1};
    ASSERT_EQ(driver->FeederDrvSend(PIX_TAG_SET_RATIONAL, 283, ptr(yres)), 0);
    // The two offsets are chosen to be equal in mud although the resolutions differ: 60 at 300 dpi
    // and 40 at 200 dpi are both 240.
    set_long(286, 60);
    set_long(287, 40);
    set_long(256, 1000);
    set_long(257, 600);
    // Read once position and size are set, so these are the largest sizes the driver offers at
    // that position. Adding the position back gives the far edge of the whole area.
    const LONG widest = choice_max(256), longest = choice_max(257);
    ASSERT_EQ(init(), 0);

    const LONG maxWidth = mud(widest, 300) + mud(60, 300), maxLength = mud(40, 200) + mud(longest, 200);
    Record w = record(IMAGING_PROFILE_CURRENT);
    EXPECT_EQ(w.xres, 300);
    EXPECT_EQ(w.yres, 200);
    EXPECT_EQ(w.width, 4000);
    EXPECT_EQ(w.length, 3600);
    // The stored left is the distance from the opposite edge: the whole width less the window's
    // own 4000 and its offset of 240.
    EXPECT_EQ(w.left, maxWidth - 4000 - 240) << "mirrored inside the largest area";
    EXPECT_EQ(w.top, maxLength - 3600 - 240);
    EXPECT_EQ(w.widthPx, 1000);
    EXPECT_EQ(w.lengthPx, 600);
    // The pixel value is derived from the mud value and cut to a whole pixel, at the X resolution
    // here and the Y resolution below.
    EXPECT_EQ(w.leftPx, w.left * 300 / 1200);
    EXPECT_EQ(w.topPx, w.top * 200 / 1200);
    EXPECT_EQ(w.spp, 1);
    EXPECT_EQ(w.bps, 1);
    EXPECT_EQ(w.bpp, 1);
    EXPECT_EQ(w.brightness, get_long(1282));
    EXPECT_EQ(w.contrast, get_long(1281));

    Record m = record(IMAGING_PROFILE_MERGED);
    EXPECT_EQ(m.width, 4032) << "a multiple of 48";
    EXPECT_EQ(m.length, 3600);
    // Rounding can push the right edge past 10224, the widest area. The record then moves left to
    // end there, for this width to 10224 - 4032 = 6192, but never below 0.
    EXPECT_EQ(m.left, w.left + 4032 > 10224 ? std::max(0L, 10224 - 4032L) : w.left);
    EXPECT_EQ(m.top, w.top);
    EXPECT_EQ(m.spp, 1) << "black and white merges as 8-bit grey";
    EXPECT_EQ(m.bps, 8);
    EXPECT_EQ(m.xres, 300);
    EXPECT_EQ(m.yres, 200);
    // The rounding carries over to pixels: 4032 mud at 300 dpi are 1008 pixels, 8 more than the
    // window itself has.
    EXPECT_EQ(m.widthPx, 4032 * 300 / 1200);
    EXPECT_EQ(profile->get_mud_unit(), 1200);
    EXPECT_EQ(block_scan(), 1) << "one window without options";
}

TEST_F(Snapshot, OtherWhichNamesNoRecord)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(init(), 0);
    // A number that names no record makes the getters answer 0, so a host cannot tell it from a
    // real 0.
    for (LONG which : {2, -1, 100}) {
        SCOPED_TRACE(which);
        EXPECT_EQ(profile->get_xres(which), 0);
        EXPECT_EQ(profile->get_length(which, TRUE), 0);
        EXPECT_EQ(profile->get_contrast(which), 0);
    }
}

TEST_F(Snapshot, MergedRecordHoldsEveryWindow)
{
    ASSERT_NO_FATAL_FAILURE(start_with({{1708, 2}}));
    // Tag 1690 directs the sets that follow to one window, so it has to precede each group of
    // values.
    set_long(1690, 1);
    set_rational(282, 150, 1);
    set_long(286, 30);
    // The window with fewer pixels is the wider one: 600 at 150 dpi are 4800 mud, while 800 at 400
    // dpi are 2400. A merge that compared pixels would pick the wrong one.
    set_long(256, 600);
    set_long(1690, 2);
    set_rational(282, 400, 1);
    set_long(286, 400);
    set_long(256, 800);
    set_long(1690, 0);
    ASSERT_EQ(init(), 0);

    EXPECT_EQ(profile->get_value(1, IPV_WINDOW_COUNT), 2);
    Record first = record(IMAGING_PROFILE_CURRENT);
    EXPECT_EQ(first.xres, 150);
    EXPECT_EQ(first.width, 4800);
    // Only the current record changes with this call; the merged one keeps covering both windows.
    profile->select_window(2);
    Record second = record(IMAGING_PROFILE_CURRENT);
    EXPECT_EQ(second.xres, 400);
    EXPECT_EQ(second.width, 2400);
    Record m = record(IMAGING_PROFILE_MERGED);
    EXPECT_EQ(m.xres, 400) << "the largest";
    LONG left = std::min(first.left, second.left);
    LONG right = std::max(first.left + first.width, second.left + second.width);
    // The width runs from the smaller left to the larger right edge and is then rounded, so a gap
    // between the windows counts as well.
    EXPECT_EQ(m.width, round48(right - left)) << "the area that holds both";
    EXPECT_EQ(m.left, left + m.width > 10224 ? std::max(0L, 10224 - m.width) : left);
    EXPECT_EQ(block_scan(), 0) << "more than one window scans page by page";
}

// The merged format and resolutions, one started driver per row.
TEST_F(Snapshot, MergedFormatAndResolutionFollowTheOptions)
{
    // The first four numbers are the merged record's, ownXres the window's. A resolution goes up
    // to the next step, 240 to 300 or 700 to 1200, and some options raise it further: 100 dpi
    // alone gives 200, but 300 with a barcode that has a kind. Options that need colour give 3
    // samples even for a black-and-white window.
    struct Row {
        const char *name;
        std::vector<Preset> presets;
        LONG spp, bps, xres, yres, ownXres;
    } rows[] = {
        {"75 dpi", {{282, 75}}, 1, 8, 75, 300, 75},
        {"100 dpi snaps to 200", {{282, 100}, {283, 100}}, 1, 8, 200, 200, 100},
        {"240 dpi", {{282, 240}}, 1, 8, 300, 300, 240},
        {"above 600 dpi", {{282, 700}}, 1, 8, 1200, 300, 700},
        {"colour", {{277, 3}, {258, 8}, {282, 600}}, 3, 8, 600, 300, 600},
        {"drop-out", {{1410, 1}}, 3, 8, 300, 300, 300},
        {"colour enhancement", {{1823, 2}}, 3, 8, 300, 300, 300},
        {"erase back page", {{1918, 1}}, 3, 8, 300, 300, 300},
        {"erase back page off", {{1918, 0}, {1919, 5}}, 1, 8, 300, 300, 300},
        {"page-type detection", {{5792, 1}}, 3, 8, 300, 300, 300},
        {"moire reduction 3 (strong)", {{4189, 3}}, 1, 8, 600, 600, 300},
        {"moire reduction 2", {{4189, 2}, {282, 150}, {283, 100}}, 1, 8, 300, 300, 150},
        {"moire reduction 1 (none)", {{4189, 1}, {282, 150}}, 1, 8, 150, 300, 150},
        {"automatic direction", {{1840, 1}, {282, 150}, {283, 150}}, 1, 8, 300, 300, 150},
        {"barcode", {{1691, 1}, {1692, 1}, {282, 100}}, 1, 8, 300, 300, 100},
        {"barcode without a kind", {{1691, 1}, {282, 100}}, 1, 8, 200, 300, 100},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(start_with(r.presets));
        ASSERT_EQ(init(), 0);
        EXPECT_EQ(profile->get_spp(IMAGING_PROFILE_MERGED), r.spp);
        EXPECT_EQ(profile->get_bps(IMAGING_PROFILE_MERGED), r.bps);
        EXPECT_EQ(profile->get_xres(IMAGING_PROFILE_MERGED), r.xres);
        EXPECT_EQ(profile->get_yres(IMAGING_PROFILE_MERGED), r.yres);
        // The raised resolution belongs to the merged record alone; the window keeps the number
        // the feeder reported.
        EXPECT_EQ(profile->get_xres(IMAGING_PROFILE_CURRENT), r.ownXres);
        end_driver();
    }
}

TEST_F(Snapshot, AutoSizeAreaReplacesTheArea)
{
    ASSERT_NO_FATAL_FAILURE(start());
    set_long(1403, 1);
    LONG length[2] = {0, 0};
    ASSERT_EQ(call(PIX_TAG_GET_RATIONAL, 1961, ptr(length)), 0);
    // The length is a numerator and denominator pair and is divided by the second below, so a 0
    // there has to stop the case first.
    ASSERT_NE(length[1], 0);
    ASSERT_EQ(init(), 0);
    Record w = record(IMAGING_PROFILE_CURRENT);
    EXPECT_EQ(w.left, 0);
    EXPECT_EQ(w.top, 0);
    // With auto size on, the area no longer comes from the window's tags: it starts at 0, 0, takes
    // the full width of 10224 and has the length of tag 1961.
    EXPECT_EQ(w.width, 10224);
    EXPECT_EQ(w.length, 1200 * length[0] / length[1]);
    EXPECT_EQ(profile->get_value(1, IPV_AUTO_SIZE), 1);
    EXPECT_EQ(block_scan(), 0);
}

// Turned a quarter or three quarters, the area is kept as the driver has it.
TEST_F(Snapshot, TurnedAreaIsNotMirrored)
{
    // Data orientations 1 to 4 map to 0, 3, 2 and 1. The even ones are the quarter turns, and they
    // keep the area unmirrored.
    struct Row {
        LONG dataOrientation;
        LONG orientation;
        bool mirrored;
    } rows[] = {{1, 0, true}, {2, 3, false}, {3, 2, true}, {4, 1, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.dataOrientation);
        // The start measures the feeder's pages, which puts its area back to
        // the page, and a new orientation gives the area its largest size
        // again: the area is set after both, its size first, since a window
        // of the largest size leaves no room to move it.
        ASSERT_NO_FATAL_FAILURE(start_with({{276, r.dataOrientation}}));
        set_long(276, r.dataOrientation);
        set_long(256, 900);
        set_long(257, 1200);
        set_long(286, 30);
        set_long(287, 45);
        const LONG widest = choice_max(256), longest = choice_max(257);
        ASSERT_EQ(init(), 0);
        EXPECT_EQ(profile->get_value(1, IPV_ORIENTATION), r.orientation);
        // 30 and 45 pixels at 300 dpi are 120 and 180 mud, the answer for a turned page. For the
        // others the distance is taken from the far edge and held at 0 or more.
        LONG left = mud(30, 300), top = mud(45, 300);
        if (r.mirrored) {
            left = std::max(0L, mud(widest, 300) + mud(30, 300) - mud(900, 300) - left);
            top = std::max(0L, mud(45, 300) + mud(longest, 300) - mud(1200, 300) - top);
        }
        EXPECT_EQ(profile->get_left(IMAGING_PROFILE_CURRENT, TRUE), left);
        EXPECT_EQ(profile->get_top(IMAGING_PROFILE_CURRENT, TRUE), top);
        end_driver();
    }
}

// Value 22: 1 while block scanning is allowed. One started driver per row.
TEST_F(Snapshot, PageScanIsDecidedByTheFirstRuleThatHolds)
{
    enum Registry { none, on, off, text };
    // The JPEG rows mark a limit: a colour window at 600 dpi forces page scanning and at 1200 dpi
    // does not, while a grey one forces it at 1200 dpi as well. A barcode counts only when it has
    // a kind.
    struct Row {
        const char *name;
        std::vector<Preset> presets;
        Registry always;
        LONG block;
    } rows[] = {
        {"no option", {}, none, 1},
        {"AlwaysPageScan 1", {}, on, 0},
        {"AlwaysPageScan 0", {}, off, 1},
        {"AlwaysPageScan as a text", {}, text, 1},
        {"two windows", {{1708, 2}}, none, 0},
        {"erase back page", {{1918, 1}}, none, 0},
        {"page-type detection", {{5792, 1}}, none, 0},
        {"deskew", {{4176, 1}}, none, 0},
        {"auto size", {{1403, 1}}, none, 0},
        {"JPEG grey", {{259, 6}, {258, 8}}, none, 0},
        {"JPEG colour at 600 dpi", {{259, 6}, {277, 3}, {258, 8}, {282, 600}}, none, 0},
        {"JPEG colour at 1200 dpi", {{259, 6}, {277, 3}, {258, 8}, {282, 1200}}, none, 1},
        {"JPEG grey at 1200 dpi", {{259, 6}, {258, 8}, {282, 1200}}, none, 0},
        {"adaptive text enhancement", {{4880, 1}, {1848, 3}}, none, 0},
        {"fast text enhancement", {{4880, 1}, {1848, 2}}, none, 1},
        {"text enhancement of a grey window", {{4880, 1}, {1848, 3}, {258, 8}}, none, 1},
        {"barcode", {{1691, 1}, {1692, 2}}, none, 0},
        {"barcode without a kind", {{1691, 1}}, none, 1},
        {"delete hole", {{1891, 1}}, none, 0},
        {"remove border", {{1821, 1}}, none, 0},
        {"turned a quarter", {{276, 4}}, none, 0},
        {"turned three quarters", {{276, 2}}, none, 0},
        {"upside down", {{276, 3}}, none, 1},
        {"automatic direction", {{1840, 1}}, none, 0},
        {"moire reduction", {{4189, 2}}, none, 1},
        {"drop-out", {{1410, 1}}, none, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // The library stays loaded from row to row, yet each row's registry value takes effect, so
        // it is not a value read once at load time.
        switch (r.always) {
        case on:
            alwaysPageScan.set_dword(1);
            break;
        case off:
            alwaysPageScan.set_dword(0);
            break;
        case text:
            // Stored as a string, not a DWORD. The library does not take it as set, and block
            // scanning stays allowed.
            alwaysPageScan.set("1");
            break;
        default:
            alwaysPageScan.remove();
            break;
        }
        ASSERT_NO_FATAL_FAILURE(start_with(r.presets));
        EXPECT_EQ(block_scan(), 1) << "before Init the object allows block scanning";
        ASSERT_EQ(init(), 0);
        EXPECT_EQ(block_scan(), r.block);
        EXPECT_EQ(profile->Uninit(), 0);
        // Shows that Uninit drops the decision Init made; a 0 left behind would outlive the
        // snapshot it was based on.
        EXPECT_EQ(block_scan(), 1) << "Uninit allows block scanning again";
        end_driver();
        alwaysPageScan.remove();
    }
}

TEST_F(Snapshot, RemoveLampIsTheDriversCoverOpenedScan)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // This is a tag of the driver, so it is set through PixMain after the start and not as a
    // feeder preset. Init comes afterwards and has to see it.
    set_long(1958, 1);
    ASSERT_EQ(init(), 0);
    EXPECT_EQ(profile->get_value(1, IPV_REMOVE_LAMP), 1);
    EXPECT_EQ(block_scan(), 0);
}

// Init leaves the Window of each side as it found it, whatever window the
// host had picked; select_window moves the feeder's and leaves it moved.
TEST_F(Snapshot, WindowTagOfEachSide)
{
    ASSERT_NO_FATAL_FAILURE(start_with({{1708, 2}}));
    // The flatbed side gets -1, a value that neither of the two windows has, so a Window left at 1
    // or 2 by Init would be noticed below.
    ASSERT_EQ(driver->FlatbedDrvSend(PIX_TAG_SET_LONG, 1690, -1), 0) << "the driver's own Window";
    LONG status = 0;
    ASSERT_EQ(flatbed_window(&status), -1);
    for (LONG before : {2, 0, -1}) {
        SCOPED_TRACE("the feeder's Window " + std::to_string(before) + " before Init");
        ASSERT_EQ(driver->FeederDrvSend(PIX_TAG_SET_LONG, 1690, before), 0);
        // Emptied just before Init, so that the sets counted below are Init's own.
        hooks.clearJournal();
        ASSERT_EQ(init(), 0);
        LONG flatbedSets = 0;
        for (LONG i = 0, n = hooks.entries(); i < n; ++i)
            flatbedSets += hooks.entry(i) == "flatbed.DrvSend 0x321 0x69a";
        EXPECT_EQ(flatbedSets, 3) << "Window 1, Window 2, then back";
        EXPECT_EQ(flatbed_window(&status), -1) << "the flatbed side as it was";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(feeder_window(), before) << "the feeder side as it was";
        // Whatever Window the feeder had, Init makes window 1 the current one, so the two can
        // differ until select_window is called.
        EXPECT_EQ(profile->get_value(1, IPV_CURRENT_WINDOW), 1);
    }

    // The rows build on each other. Asking for 0 sets the feeder's Window to 0 but keeps the
    // current window, which is 2 from the row before. Numbers outside the two windows are held to
    // the nearest one: 5 becomes 2 and -3 becomes 1.
    struct Row {
        LONG n;
        LONG feeder;
        LONG current;
    } rows[] = {{2, 2, 2}, {0, 0, 2}, {5, 2, 2}, {-3, 1, 1}, {1, 1, 1}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.n);
        EXPECT_EQ(profile->select_window(r.n), 0);
        EXPECT_EQ(feeder_window(), r.feeder);
        EXPECT_EQ(profile->get_value(1, IPV_CURRENT_WINDOW), r.current);
    }
}

TEST_F(Snapshot, SecondInitGivesTheSameRecords)
{
    ASSERT_NO_FATAL_FAILURE(start_with({{1708, 2}, {1918, 1}}));
    set_long(256, 1200);
    ASSERT_EQ(init(), 0);
    // Copies of the values, taken before the second Init runs on the same object.
    const Record merged = record(IMAGING_PROFILE_MERGED), first = record(IMAGING_PROFILE_CURRENT);
    profile->select_window(2);
    const Record second = record(IMAGING_PROFILE_CURRENT);
    ASSERT_EQ(init(), 0);
    EXPECT_TRUE(record(IMAGING_PROFILE_MERGED) == merged);
    // No select_window is needed before this line, because Init has made window 1 current again;
    // the second window has to be picked once more.
    EXPECT_TRUE(record(IMAGING_PROFILE_CURRENT) == first);
    profile->select_window(2);
    EXPECT_TRUE(record(IMAGING_PROFILE_CURRENT) == second);
}

// The window count is bounded before the records are made.
TEST_F(Snapshot, WindowCountIsBoundedToTheDriversWindows)
{
    // Set before the start, so that the library's log file is written and the message about the
    // count can be looked for.
    ini("WriteLog", "1");
    // Counts below 1 become 1 and counts above 16 become 16. The row with 16 shows that the limit
    // itself is accepted.
    struct Row {
        LONG count;
        LONG used;
    } rows[] = {{0, 1}, {-4, 1}, {16, 16}, {40, 16}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.count);
        ASSERT_NO_FATAL_FAILURE(start_with({{1708, r.count}}));
        ASSERT_EQ(init(), 0);
        EXPECT_EQ(profile->get_value(1, IPV_WINDOW_COUNT), r.used);
        // Picking the highest window shows that its record exists, not just that the count is
        // reported.
        profile->select_window(r.used);
        EXPECT_EQ(profile->get_value(1, IPV_CURRENT_WINDOW), r.used);
        auto log = log_entries(library_log_path());
        bool bounded = std::find(log.begin(), log.end(),
                                 "window_count " + std::to_string(r.count) + " is out of range, " +
                                     std::to_string(r.used) + " is used") != log.end();
        // Works in both directions: the message must be there when the count was changed and
        // absent when it was used as given.
        EXPECT_EQ(bounded, r.count != r.used);
        end_driver();
        DeleteFileA(library_log_path().c_str());
    }
}

// A resolution of 0 divides as 300 dpi.
TEST_F(Snapshot, ZeroResolutionCountsAsThreeHundred)
{
    ASSERT_NO_FATAL_FAILURE(start_with({{282, 0}, {283, 0}}));
    const LONG width = get_long(256), length = get_long(257);
    ASSERT_EQ(init(), 0);
    // The 0 is kept as the window's resolution; 300 only stands in for it when pixels are turned
    // into mud.
    EXPECT_EQ(profile->get_xres(IMAGING_PROFILE_CURRENT), 0);
    EXPECT_EQ(profile->get_width(IMAGING_PROFILE_CURRENT, TRUE), mud(width, 300));
    EXPECT_EQ(profile->get_length(IMAGING_PROFILE_CURRENT, TRUE), mud(length, 300));
    // Going back to pixels multiplies by the stored resolution of 0, so the pixel width is 0
    // although the mud width is not.
    EXPECT_EQ(profile->get_width(IMAGING_PROFILE_CURRENT, FALSE), 0);
    EXPECT_EQ(profile->get_xres(IMAGING_PROFILE_MERGED), 75);
}

// A size beyond what 32 bits hold in mud (the widest at 1 dpi) is held at
// their end instead of wrapping to a negative size; so is the merged one.
TEST_F(Snapshot, MeasuresBeyondThirtyTwoBitsSaturate)
{
    // The feeder's own values, unbounded by the driver's area.
    const DOV_TEST_CHOICE huge = {DOV_CHOICE_RANGE, 0, nullptr, {1, 1, nullptr}, {0x7FFFFFFF, 1, nullptr},
                                  {1, 1, nullptr}, {0x7FFFFFFF, 1, nullptr}};
    // At 1 dpi each pixel is 1200 mud, so a size near the 32-bit end is far too large once
    // converted.
    ASSERT_NO_FATAL_FAILURE(start_with({{282, 1}, {283, 1}}));
    for (WORD tag : {256, 257}) {
        // Done after the start, which would put the area back to the page. With this route the
        // driver's own limits no longer apply to the two sizes.
        hooks.setRoute(tag, DOV_ROUTE_FEEDER_ONLY);
        ASSERT_EQ(hooks.setFeederChoiceEx(tag, &huge), 0);
    }
    ASSERT_EQ(init(), 0);
    for (LONG which : {IMAGING_PROFILE_CURRENT, IMAGING_PROFILE_MERGED}) {
        SCOPED_TRACE(which);
        // For the merged record this also covers the rounding: going up to a multiple of 48 from
        // 0x7FFFFFFF would pass the end of a LONG.
        EXPECT_EQ(profile->get_width(which, TRUE), 0x7FFFFFFF);
        EXPECT_EQ(profile->get_length(which, TRUE), 0x7FFFFFFF);
        EXPECT_GE(profile->get_left(which, TRUE), 0);
        EXPECT_GE(profile->get_top(which, TRUE), 0);
    }
    // Worked back from the held mud value and not from the feeder's pixels: 2147483647 / 1200 is
    // 1789569.
    EXPECT_EQ(profile->get_width(IMAGING_PROFILE_CURRENT, FALSE), 0x7FFFFFFF / 1200) << "at 1 dpi";
}

// A start that fails answers its status; the driver then ends and unloads,
// and the next start in the process works.
TEST_F(Snapshot, AFailedStartAnswersItsStatusAndTheProcessGoesOn)
{
    // The feeder's smallest ImageWidth is the first read of the start
    // that it cannot do without.
    hooks.fail("feeder.DrvSend 0x411 0xffff0100", 0, PIX_ERR_BAD_PARAMETER);
    // The status comes back in the high word. start_driver is called directly because start()
    // would stop the case at a status other than 0.
    EXPECT_EQ(start_driver(), LONG(DWORD(PIX_ERR_BAD_PARAMETER) << 16));
    LONG width = 0;
    // The driver's block was made before its start failed and is still held, so it can be called
    // and has to be ended like any other.
    EXPECT_EQ(call(PIX_TAG_GET_LONG, 256, ptr(&width)), 0) << "the driver still answers";
    // Also resets the simulator, which removes the failure armed above; otherwise the next start
    // would meet it again.
    end_driver();
    EXPECT_EQ(hooks.liveObjects(), 0) << "the end released the simulator's objects";
    // Unloads the driver module and any loaded library, so the start below loads both afresh in
    // the same process.
    stop();

    ASSERT_NO_FATAL_FAILURE(start_with({{282, 0}, {283, 0}}));
    ASSERT_EQ(init(), 0);
    EXPECT_EQ(profile->get_xres(IMAGING_PROFILE_MERGED), 75);
}

} // namespace
