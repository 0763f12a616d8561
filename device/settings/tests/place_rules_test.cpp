// The rules of the document place, the unit and the feeder's scan modes:
// the unit each place selects, the place a ScanType picks, and the UI
// tags that follow the feeder.
#include "combined_fixture.h"

#include <algorithm>

#include "companion_hooks.h"
#include "unit_messages.h"

namespace {

constexpr LONG kFolioDisabledOffset = 468; // in the host-application record

class PlaceRules : public CombinedTest {
protected:
    // The values of a LONG list choice.
    static std::vector<LONG> values(SDKTagBaseC &t)
    {
        SDKChoiceHolderC holder = t.Choice();
        std::vector<LONG> out;
        for (LONG i = 0; i < holder.Ref().GetCount(); ++i)
            out.push_back(holder.Ref().GetLong(i));
        return out;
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
    for (const char *name : {"ScanSideUI", "TwainScanModeUI"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(tag(name).GetLong(0), 0);
        EXPECT_EQ(values(tag(name)), std::vector<LONG>{0});
    }
}

// The inch sizes end at the flatbed's glass on its place, whichever place
// came before.
TEST_F(PlaceRules, TheFlatbedPlaceEndsTheSizesAtItsGlass)
{
    started();
    SDK_DRIVERC &d = driver();
    for (LONG before : {0, 2}) {
        SCOPED_TRACE(before);
        ASSERT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_DOCUMENT_PLACE), before), 0);
        ASSERT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_DOCUMENT_PLACE), 1), 0);
        ASSERT_TRUE(d.m_PageSize.SetAsciiCheck("Legal - 8.5 x 14 in"));
        EXPECT_EQ(d.m_ImageWidthInch.Choice().Ref().GetRational(SDK_CHOICE_LAST), SDKRationalC(17, 2));
        EXPECT_EQ(d.m_ImageLengthInch.Choice().Ref().GetRational(SDK_CHOICE_LAST), SDKRationalC(14, 1));
        EXPECT_EQ(d.m_caps.maxWidth, SDKRationalC(17, 2));
        EXPECT_EQ(d.m_caps.maxLength, SDKRationalC(14, 1));
    }
}

// Manual feed scans one side of the feeder on the Auto place; the Flatbed
// place scans the glass with it on or off.
TEST_F(PlaceRules, ManualFeedScansTheFeedersOneSideOffTheFlatbedPlace)
{
    started();
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_MANUAL_FEED), 2), 0);
    EXPECT_EQ(get_long(ISIS_TAG_SCAN_TYPE), 3);
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_DOCUMENT_PLACE), 1), 0);
    EXPECT_EQ(get_long(ISIS_TAG_SCAN_TYPE), 2);
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_MANUAL_FEED), 0), 0);
    EXPECT_EQ(get_long(ISIS_TAG_SCAN_TYPE), 2);
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_MANUAL_FEED), 2), 0);
    EXPECT_EQ(get_long(ISIS_TAG_SCAN_TYPE), 2);
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_DOCUMENT_PLACE), 0), 0);
    EXPECT_EQ(get_long(ISIS_TAG_SCAN_TYPE), 3);
}

TEST_F(PlaceRules, ScanTypePicksThePlaceAndTheUnit)
{
    started();
    // In a row: the automatic scan type takes the side of the option, which
    // follows the side that ScanType 4 chose.
    const struct {
        LONG scanType, place;
        const char *selected;
        LONG side;   // the feeder's 1300 and ScanningSide
        LONG option; // FeederAutomaticOption and ScanSideUI
    } rows[] = {{2, 1, "scanner.SelectUnit 2", 3, 0},
                {4, 2, "scanner.SelectUnit 1", 4, 1},
                {0, 0, "scanner.SelectUnit 0", 4, 1},
                {3, 2, "scanner.SelectUnit 1", 3, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.scanType);
        hooks.clearJournal();
        EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_SCAN_TYPE), r.scanType), 0);
        EXPECT_EQ(get_long(ISIS_TAG_DOCUMENT_PLACE), r.place);
        EXPECT_SEQUENCE(journal({"scanner.SelectUnit"}), {r.selected});
        EXPECT_EQ(feeder_long(ISIS_TAG_SCAN_TYPE), r.side);
        EXPECT_EQ(tag("ScanningSide").GetLong(0), r.side);
        EXPECT_EQ(get_long(ISIS_TAG_FEEDER_AUTOMATIC_OPTION), r.option);
        EXPECT_EQ(tag("ScanSideUI").GetLong(0), r.option);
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
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_SCAN_AHEAD), 1), 0);
    ASSERT_EQ(feeder_long(ISIS_TAG_SCAN_AHEAD), 1);
    ASSERT_TRUE(tag("ScanSideUI").SetLongCheck(0, 1));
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
        d.m_ScanSideUI.SetLongCheck(0, r.side);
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

namespace {

// A size reaches the feeder with 5316 held at 0; the flatbed's update(NULL)
// asks the feeder for no position or size.
TEST_F(PlaceRules, SizesReachTheFeederWith5316Held)
{
    started();
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_DOCUMENT_PLACE), 1), 0);
    LONG held = feeder_long(ISIS_TAG_OVERSCAN);
    hooks.journalValues(TRUE);
    hooks.clearJournal();
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_IMAGE_WIDTH), 1000), 0);
    std::vector<std::string> sets = journal({"feeder.set 5316 ", "feeder.set 256 "});
    sets.resize(std::min<size_t>(sets.size(), 3));
    EXPECT_SEQUENCE(sets, (std::vector<std::string>{"feeder.set 5316 := 0", "feeder.set 256 := 1000",
                                              "feeder.set 5316 := " + std::to_string(held)}));

    hooks.clearJournal();
    EXPECT_EQ(driver().update(nullptr), 0);
    std::vector<std::string> sent = journal();
    for (WORD number : {ISIS_TAG_XPOSITION, ISIS_TAG_YPOSITION, ISIS_TAG_IMAGE_WIDTH, ISIS_TAG_IMAGE_LENGTH}) {
        char read[48];
        snprintf(read, sizeof read, "feeder.DrvSend 0x%x 0x%x", unsigned(PIX_TAG_GET_LONG), unsigned(number));
        EXPECT_EQ(std::count(sent.begin(), sent.end(), read), 0) << read;
    }
}

} // namespace

namespace {

// The largest area follows the place: the flatbed's glass, the feeder's
// largest page, or on the automatic place the smaller of both on each side;
// always as the sheet lies, since the feeder measures its largest page as
// its data lies (turned with DataOrientation) and the window geometry turns
// the area to the data itself.
TEST_F(PlaceRules, TheLargestAreaFollowsThePlace)
{
    started();
    SDK_DRIVERC &d = driver();
    char page[256] = {0};
    ASSERT_EQ(DadUnit::TagGetAscii(d.m_feeder.Get(), ISIS_TAG_PAGE_SIZE, sizeof page, page), 0);
    LONG overscan = feeder_long(ISIS_TAG_OVERSCAN);
    const struct {
        LONG place, orientation;
        SDKRationalC width, length;
    } rows[] = {{1, 1, SDKRationalC(17, 2), SDKRationalC(14)}, {2, 1, SDKRationalC(17, 2), SDKRationalC(34)},
                {2, 2, SDKRationalC(17, 2), SDKRationalC(34)}, {0, 2, SDKRationalC(17, 2), SDKRationalC(14)},
                {0, 1, SDKRationalC(17, 2), SDKRationalC(14)}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.place * 10 + r.orientation);
        ASSERT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_DOCUMENT_PLACE), r.place), 0);
        ASSERT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_DATA_ORIENTATION), r.orientation), 0);
        EXPECT_EQ(d.m_caps.maxWidth, r.width);
        EXPECT_EQ(d.m_caps.maxLength, r.length);
        char now[256] = {0};
        EXPECT_EQ(DadUnit::TagGetAscii(d.m_feeder.Get(), ISIS_TAG_PAGE_SIZE, sizeof now, now), 0);
        EXPECT_STREQ(now, page);
        EXPECT_EQ(feeder_long(ISIS_TAG_OVERSCAN), overscan);
    }
}

// The feeder's area is its pixels over the whole resolution; a failed read
// or a resolution of 0 keeps the area, and the feeder's page name and 5316
// come back.
TEST_F(PlaceRules, TheFeedersAreaUsesTheWholeResolution)
{
    started();
    SDK_DRIVERC &d = driver();
    IUnitDriver *feeder = d.m_feeder.Get();
    ASSERT_EQ(hooks.setFeederList(ISIS_TAG_XRESOLUTION, {hooks.value(300), hooks.value(401, 2), hooks.value(0)},
                                  hooks.value(300)),
              0);
    ASSERT_EQ(DadUnit::TagSetRational(feeder, ISIS_TAG_XRESOLUTION, 0, SDKRationalC(401, 2)), 0);
    ASSERT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_DOCUMENT_PLACE), 2), 0);
    EXPECT_EQ(d.m_caps.maxWidth, SDKRationalC(2 * 1704, 401)) << "8.5 in at 200.5 dpi";
    EXPECT_EQ(d.m_caps.maxLength, SDKRationalC(34));

    char page[256] = {0};
    ASSERT_EQ(DadUnit::TagGetAscii(feeder, ISIS_TAG_PAGE_SIZE, sizeof page, page), 0);
    set_feeder(ISIS_TAG_OVERSCAN, 1);
    char lengthRead[48];
    snprintf(lengthRead, sizeof lengthRead, "feeder.DrvSend 0x%x 0x%x", unsigned(PIX_TAG_GET_LONG),
             unsigned(ISIS_TAG_IMAGE_LENGTH));
    const struct {
        const char *failing; // null: the x resolution reads 0
        LONG status;
    } rows[] = {{lengthRead, PIX_ERR_BAD_PARAMETER}, {nullptr, PIX_ERR_SOFTWARE}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.status);
        d.m_caps.maxWidth = SDKRationalC(5);
        d.m_caps.maxLength = SDKRationalC(6);
        if (r.failing)
            hooks.fail(r.failing, 0, r.status);
        else
            ASSERT_EQ(DadUnit::TagSetRational(feeder, ISIS_TAG_XRESOLUTION, 0, SDKRationalC(0)), 0);
        EXPECT_EQ(d.SetFeederMaxArea(), r.status);
        hooks.clearFailures();
        EXPECT_EQ(d.m_caps.maxWidth, SDKRationalC(5));
        EXPECT_EQ(d.m_caps.maxLength, SDKRationalC(6));
        char now[256] = {0};
        EXPECT_EQ(DadUnit::TagGetAscii(feeder, ISIS_TAG_PAGE_SIZE, sizeof now, now), 0);
        EXPECT_STREQ(now, page);
        EXPECT_EQ(feeder_long(ISIS_TAG_OVERSCAN), 1);
    }
    set_feeder(ISIS_TAG_OVERSCAN, 0);
}

// On the automatic place ScanSideUI offers what the feeder offers, folio
// only for a host that allows it, and the More dialog's OK switches the
// feeder's folio off for a host that forbids it.
TEST_F(PlaceRules, ScanSideUIOffersTheFeedersSidesTheHostAllows)
{
    ZovHooksC zov;
    ASSERT_TRUE(zov.ok());
    const struct {
        DWORD folioDisabled;
        std::vector<LONG> offered;
    } rows[] = {{0, {0, 1, 2, 3}}, {1, {0, 1, 2}}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.folioDisabled);
        zov.reset();
        zov.setWord(kFolioDisabledOffset, r.folioDisabled);
        started();
        ASSERT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_DOCUMENT_PLACE), 0), 0);
        EXPECT_EQ(values(tag("ScanSideUI")), r.offered);
        // The feeder's own dialog closed with OK clears a folio the host forbids.
        set_feeder(ISIS_TAG_FOLIO, 1);
        EXPECT_EQ(driver().PostShowMoreUI_OK(), 0);
        EXPECT_EQ(feeder_long(ISIS_TAG_FOLIO), r.folioDisabled ? 0 : 1);
        end();
    }
    zov.reset();
}

// Around the feeder's own dialog: its manual feed and units before; after
// OK the feeder's manual feed is the driver's (off the feeder's place it
// becomes 2 and the feeder's is switched off) and the preference is the
// blank; Cancel changes nothing.
TEST_F(PlaceRules, MoreHooksCarryManualFeedAndUnits)
{
    started();
    SDK_DRIVERC &d = driver();
    d.m_UserPreference.m_names.emplace_back("Office");
    const struct {
        LONG place, manualFeed, feederAfter;
    } rows[] = {{1, 2, 0}, {2, 1, 1}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.place);
        ASSERT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_DOCUMENT_PLACE), r.place), 0);
        ASSERT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_UNITS), 2), 0);
        hooks.journalValues(TRUE);
        hooks.clearJournal();
        EXPECT_EQ(d.PreShowMoreUI(), 0);
        EXPECT_SEQUENCE(journal({"feeder.set "}),
                        (std::vector<std::string>{
                            "feeder.set 4193 := " + std::to_string(d.m_DadManualFeed.GetLong(0)),
                            "feeder.set 296 := 2"}));

        set_feeder(ISIS_TAG_MANUAL_FEED, 1);
        d.m_UserPreference.SDKTagAsciiC::SetAscii("Office");
        EXPECT_EQ(d.PostShowMoreUI_OK(), 0);
        EXPECT_EQ(d.m_DadManualFeed.GetLong(0), r.manualFeed);
        EXPECT_EQ(get_long(ISIS_TAG_MANUAL_FEED), r.manualFeed);
        EXPECT_EQ(feeder_long(ISIS_TAG_MANUAL_FEED), r.feederAfter);
        EXPECT_STREQ(d.m_UserPreference.GetAscii(), " ");

        set_feeder(ISIS_TAG_MANUAL_FEED, 0);
        d.m_UserPreference.SDKTagAsciiC::SetAscii("Office");
        hooks.clearJournal();
        EXPECT_EQ(d.PostShowMoreUI_Cancel(), 0);
        EXPECT_EQ(d.m_DadManualFeed.GetLong(0), r.manualFeed);
        EXPECT_STREQ(d.m_UserPreference.GetAscii(), "Office");
        EXPECT_TRUE(journal().empty());
        set_feeder(ISIS_TAG_MANUAL_FEED, 0);
        d.m_DadManualFeed.SetLongAll(0);
    }
}

// On the feeder's place the driver's ScanType follows the side chosen at
// once: duplex through FeederAutomaticOption 1 reads 4, as the feeder's.
TEST_F(PlaceRules, TheFeedersPlaceScanTypeFollowsTheSide)
{
    started();
    ASSERT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_DOCUMENT_PLACE), 2), 0);
    ASSERT_EQ(get_long(ISIS_TAG_SCAN_TYPE), 3);
    for (LONG option : {1, 0}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(ISIS_TAG_FEEDER_AUTOMATIC_OPTION), option), 0);
        EXPECT_EQ(get_long(ISIS_TAG_SCAN_TYPE), option ? 4 : 3);
        EXPECT_EQ(feeder_long(ISIS_TAG_SCAN_TYPE), option ? 4 : 3);
    }
}

// A feeder without its largest page still starts; the area stays the model's.
TEST_F(PlaceRules, AStartWithoutTheFeedersLargestPageKeepsTheModelsArea)
{
    const DOV_TEST_PAGE a4[] = {{"A4 - 210 x 297 mm", (100 << 16) | 827, (100 << 16) | 1169}};
    ASSERT_EQ(hooks.setFeederPages(1, a4), 0);
    started();
    EXPECT_EQ(driver().m_caps.maxWidth, SDKRationalC(17, 2));
    EXPECT_EQ(driver().m_caps.maxLength, SDKRationalC(14));
}

} // namespace
