// The rules of the document place, the unit and the feeder's scan modes:
// the unit each place selects, the place a ScanType picks, and the UI
// tags that follow the feeder.
#include "combined_fixture.h"

#include "unit_messages.h"

namespace {

class PlaceRules : public CombinedTest {
protected:
    SDKTagBaseC &tag(const char *name) { return *driver().FindTagByName(name); }
    LONG feeder_long(WORD number)
    {
        LONG v = -1;
        EXPECT_EQ(DadUnit::TagGetLong(driver().m_feeder.Get(), number, 0, &v), 0);
        return v;
    }
    void set_feeder(WORD number, LONG value)
    {
        ASSERT_EQ(DadUnit::TagSetLong(driver().m_feeder.Get(), number, 0, value), 0);
    }
    // The feeder's side changed: a shared tag set to a new value runs the rules with NULL.
    void feeder_changed()
    {
        LONG brightness = get_long(ISIS_TAG_BRIGHTNESS);
        EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_BRIGHTNESS), brightness == 100 ? 101 : 100), 0);
    }
};

TEST_F(PlaceRules, EachPlaceSelectsItsUnit)
{
    started();
    const struct {
        LONG place;
        const char *selected;
    } rows[] = {{1, "scanner.SelectUnit 2"}, {2, "scanner.SelectUnit 1"}, {0, "scanner.SelectUnit 0"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.place);
        hooks.clearJournal();
        EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_DOCUMENT_PLACE), r.place), 0);
        EXPECT_SEQUENCE(journal({"scanner.SelectUnit"}), {r.selected});
    }
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_DOCUMENT_PLACE), 1), 0);
    EXPECT_EQ(get_long(ISIS_TAG_SCAN_TYPE), 2);
    EXPECT_EQ(tag("ScanSideUI").GetLong(0), 0);
    EXPECT_EQ(tag("TwainScanModeUI").GetLong(0), 0);
}

// Manual feed makes the flatbed place scan one side.
TEST_F(PlaceRules, ManualFeedGivesTheFlatbedOneSide)
{
    started();
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_MANUAL_FEED), 2), 0);
    EXPECT_EQ(get_long(ISIS_TAG_SCAN_TYPE), 3);
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_DOCUMENT_PLACE), 1), 0);
    EXPECT_EQ(get_long(ISIS_TAG_SCAN_TYPE), 3);
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_MANUAL_FEED), 0), 0);
    EXPECT_EQ(get_long(ISIS_TAG_SCAN_TYPE), 2);
}

TEST_F(PlaceRules, ScanTypePicksThePlaceAndTheUnit)
{
    started();
    const struct {
        LONG scanType, place;
        const char *selected;
        LONG side; // the feeder's 1300 and ScanningSide
    } rows[] = {{2, 1, "scanner.SelectUnit 2", 3}, {4, 2, "scanner.SelectUnit 1", 4}, {0, 0, "scanner.SelectUnit 0", 3}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.scanType);
        hooks.clearJournal();
        EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_SCAN_TYPE), r.scanType), 0);
        EXPECT_EQ(get_long(ISIS_TAG_DOCUMENT_PLACE), r.place);
        EXPECT_SEQUENCE(journal({"scanner.SelectUnit"}), {r.selected});
        EXPECT_EQ(feeder_long(ISIS_TAG_SCAN_TYPE), r.side);
        EXPECT_EQ(tag("ScanningSide").GetLong(0), r.side);
    }
}

// Skip blank pages in the feeder turns both sides back to one.
TEST_F(PlaceRules, TheFeedersSkipBlankEndsDuplex)
{
    started();
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_SCAN_TYPE), 4), 0);
    ASSERT_EQ(feeder_long(ISIS_TAG_SCAN_TYPE), 4);
    set_feeder(ISIS_TAG_SKIP_BLANK_PAGE, 1);
    feeder_changed();
    EXPECT_EQ(feeder_long(ISIS_TAG_SCAN_TYPE), 3);
    EXPECT_EQ(tag("ScanningSide").GetLong(0), 3);
    EXPECT_EQ(get_long(ISIS_TAG_SCAN_TYPE), 3);
    EXPECT_EQ(get_long(ISIS_TAG_FEEDER_AUTOMATIC_OPTION), 2);
    EXPECT_EQ(driver().m_ScanSideUI.SDKTagLongC::GetLong(0), 2);
}

// A single-page TWAIN mode ends scan-ahead in the driver and the feeder.
TEST_F(PlaceRules, TwainScanModeUISetsScanAheadAndTwainScanMode)
{
    started();
    SDK_DRIVERC &d = driver();
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_SCAN_AHEAD), 1), 0);
    ASSERT_EQ(feeder_long(ISIS_TAG_SCAN_AHEAD), 1);
    d.m_ScanSideUI.SDKTagLongC::SetLong(0, 1);
    EXPECT_EQ(d.update(&d.m_ScanSideUI), 0);
    ASSERT_EQ(feeder_long(ISIS_TAG_SCAN_TYPE), 4);
    tag("TwainScanModeUI").SetLongCheck(0, 2);
    EXPECT_EQ(feeder_long(ISIS_TAG_SCAN_TYPE), 3);
    EXPECT_EQ(get_long(ISIS_TAG_SCAN_AHEAD), 0);
    EXPECT_EQ(feeder_long(ISIS_TAG_SCAN_AHEAD), 0);
    EXPECT_EQ(tag("TwainScanMode").GetLong(0), 1);
    EXPECT_EQ(feeder_long(ISIS_TAG_TWAIN_SCAN_MODE), 1);
    EXPECT_EQ(tag("ScanSideUI").GetLong(0), 0);

    tag("TwainScanModeUI").SetLongCheck(0, 1);
    EXPECT_EQ(get_long(ISIS_TAG_SCAN_AHEAD), 1);
    EXPECT_EQ(feeder_long(ISIS_TAG_SCAN_AHEAD), 1);
    EXPECT_EQ(feeder_long(ISIS_TAG_TWAIN_SCAN_MODE), 0);
}

// Sender NULL: the UI tags follow what the feeder reads.
TEST_F(PlaceRules, TheFeedersModesComeBackAsUIValues)
{
    started();
    set_feeder(ISIS_TAG_SKIP_BLANK_PAGE, 1);
    set_feeder(ISIS_TAG_AUTO_SIZE, 1);
    set_feeder(ISIS_TAG_TWAIN_SCAN_MODE, 1);
    feeder_changed();
    EXPECT_EQ(get_long(ISIS_TAG_FEEDER_AUTOMATIC_OPTION), 2);
    EXPECT_EQ(driver().m_ScanSideUI.SDKTagLongC::GetLong(0), 2) << "skip blank pages";
    EXPECT_EQ(tag("AutoSizeUI").GetLong(0), 1);
    EXPECT_EQ(tag("TwainScanModeUI").GetLong(0), 2);

    set_feeder(ISIS_TAG_SKIP_BLANK_PAGE, 0);
    set_feeder(ISIS_TAG_FOLIO, 1);
    set_feeder(ISIS_TAG_TWAIN_SCAN_MODE, 0);
    feeder_changed();
    EXPECT_EQ(driver().m_ScanSideUI.SDKTagLongC::GetLong(0), 3) << "folio";
    EXPECT_EQ(get_long(ISIS_TAG_FEEDER_AUTOMATIC_OPTION), 0);
    EXPECT_EQ(tag("TwainScanModeUI").GetLong(0), 0);
}

// ScanSideUI's choice in the feeder: skip blank pages and folio.
TEST_F(PlaceRules, ScanSideUIReachesTheFeeder)
{
    started();
    SDK_DRIVERC &d = driver();
    const struct {
        LONG side, skip, folio, option;
    } rows[] = {{2, 1, 0, 2}, {3, 0, 1, 0}, {1, 0, 0, 1}, {0, 0, 0, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.side);
        d.m_ScanSideUI.SDKTagLongC::SetLong(0, r.side);
        EXPECT_EQ(d.update(&d.m_ScanSideUI), 0);
        EXPECT_EQ(feeder_long(ISIS_TAG_SKIP_BLANK_PAGE), r.skip);
        EXPECT_EQ(feeder_long(ISIS_TAG_FOLIO), r.folio);
        EXPECT_EQ(get_long(ISIS_TAG_FEEDER_AUTOMATIC_OPTION), r.option);
    }
}

} // namespace

namespace {

// An open cover limits the automatic size area to 3507/300 in.
TEST_F(PlaceRules, CoverOpenedScanLimitsTheAutoSizeAreaLength)
{
    started();
    SDK_DRIVERC &d = driver();
    ASSERT_TRUE(d.m_PageSize.SetAsciiCheck("A4"));
    ASSERT_TRUE(d.m_AutoSize.SetLongCheck(0, 0));
    const struct {
        SDKRationalC before, after;
    } rows[] = {{SDKRationalC(14, 1), SDKRationalC(1169, 100)}, {SDKRationalC(11, 1), SDKRationalC(11, 1)}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.before.num);
        EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_COVER_OPENED_SCAN), 0), 0);
        ASSERT_TRUE(d.m_AutoSizeAreaLengthInch.SetRationalCheck(0, r.before));
        EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_COVER_OPENED_SCAN), 1), 0);
        EXPECT_TRUE(d.m_AutoSizeAreaLengthInch.GetRational(0) == r.after);
    }
}

// A change of the windows keeps the chosen preference; any other shows the blank.
TEST_F(PlaceRules, OnlyWindowChangesKeepThePreference)
{
    started();
    SDK_DRIVERC &d = driver();
    d.m_UserPreference.m_names.emplace_back("Office");
    const struct {
        SDKTagBaseC *sender;
        const char *shown;
    } rows[] = {{&d.m_Window, "Office"},     {&d.m_WindowCountFront, "Office"}, {&d.m_WindowCountBack, "Office"},
                {&d.m_Brightness, " "},      {nullptr, " "}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.shown);
        d.m_UserPreference.SDKTagAsciiC::SetAscii("Office");
        EXPECT_EQ(d.update(r.sender), 0);
        EXPECT_STREQ(d.m_UserPreference.GetAscii(), r.shown);
    }
}

} // namespace
