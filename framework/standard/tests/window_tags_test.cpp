// Window, side, unit and orientation tags.
#include "std_fixture.h"

namespace {

// Tag numbers for the PixMain messages. Tags without a number here are reached through the members
// of the driver.
enum : WORD { kWindow = 1690, kSubWindow = 1709, kFront = 1708, kBack = 1707, kSubCount = 1711, kUnits = 296 };
enum : WORD { kScan = 275, kData = 276 };

// Each text is copied into a std::string at once, because Window and SubWindow return a buffer
// that their next call overwrites.
std::vector<std::string> texts(SDKTagBaseC &tag)
{
    std::vector<std::string> out;
    SDKChoiceHolderC holder;
    tag.GetChoice(holder);
    for (LONG i = 0; i < holder.Ref().GetCount(); ++i)
        out.push_back(tag.GetChoiceText(i, 0));
    return out;
}

using Texts = std::vector<std::string>;

// Device layer classes with more windows and settings areas.
struct WideWindowC : SDKTagWindowC {
    // Two back windows and three front ones, so that the two window counts differ and a mix-up of
    // the range ends would show.
    void GetChoice(SDKChoiceHolderC &h) override { SDKStdAttachRange(h, -2, 3, 1, 0); }
};
// Value 0 is the scan area, 1 and 2 are the settings areas.
struct WideSubWindowC : SDKTagSubWindowC {
    void GetChoice(SDKChoiceHolderC &h) override { SDKStdAttachRange(h, 0, 2, 1, 0); }
};

// A driver with two sides and three settings areas per side, and a tag kept
// per window and settings area.
class AreaDriver : public SDKDriverBaseC {
public:
    AreaDriver()
    {
        // 0x100 is one of the bits that HasBackSide tests, so Window offers -1 to 1.
        m_caps.scanTypeBits = 0x100;
        // Area keeps a separate value for each pair of Window and SubWindow, with 5 as its
        // default.
        area.IndexBy({"Window", "SubWindow"});
        area.choice = FixtureChoice::MakeRange(0, 100, 1, 5);
    }
    void Start()
    {
        {
            // The inner braces end the bulk scope once the tags are initialized, before the index
            // tags are cached and defaults are set.
            SDKBulkLoadingScopeC bulk(this);
            for (LONG i = 0; i < GetTagCount(); ++i)
                GetTagEntry(i).tag->Initialize();
        }
        // The count choices and the reset in SDKTagWindowC::SetLong read these pointers and fall
        // back or do nothing while they are null, so they are set before the defaults.
        m_tagWindow = &window;
        m_tagSubWindow = &sub;
        for (LONG i = 0; i < GetTagCount(); ++i)
            GetTagEntry(i).tag->SetDefault();
    }
    SDKTagMemberC<SDKTagWindowC> window{this, "Window"};
    SDKTagMemberC<WideSubWindowC> sub{this, "SubWindow"};
    SDKTagMemberC<SDKTagSubWindowCountC> subCount{this, "SubWindowCount"};
    FixtureTags extras{this};
    // A reference into extras, so extras has to be declared first: members are initialized in the
    // order of their declaration.
    FixtureLongTag &area = extras.Long("Area", 0x700);
};

} // namespace

TEST_F(StdTest, WindowChangesStartAtTheFirstSettingsArea)
{
    AreaDriver drv;
    drv.Start();
    EXPECT_EQ(texts(drv.sub), (Texts{"Scan Area", "Settings Area 1", "Settings Area 2"}));
    // The last entry of WideSubWindowC's range, 2, becomes the maximum of the count.
    EXPECT_EQ(choices(drv.subCount), (Longs{0, 2, 1}));
    drv.sub.SetLong(0, 2);
    drv.window.SetLong(0, -1);
    EXPECT_EQ(drv.sub.GetLong(0), 0);

    // The model's own Window changes (both sides, the version walk) keep the settings area.
    drv.window.SetLong(0, 0);
    // Window has to be set before SubWindow, since a set of Window puts SubWindow back to 0.
    drv.sub.SetLong(0, 2);
    // Window 0 stands for both sides, so this write goes to settings area 2 of the front and of
    // the back.
    drv.area.SetLong(0, 7);
    EXPECT_EQ(drv.sub.GetLong(0), 2);
    EXPECT_EQ(drv.window.GetLong(0), 0);
    drv.area.SetDefault();
    EXPECT_EQ(drv.sub.GetLong(0), 2);
    drv.area.SetLong(0, 7);
    drv.window.SetLong(0, -1);
    // The set of Window just before moved SubWindow to 0. Area 2 is selected again to show that
    // the value 7 reached the back side.
    drv.sub.SetLong(0, 2);
    EXPECT_EQ(drv.area.GetLong(0), 7);
    drv.sub.SetLong(0, 1);
    // Settings area 1 was not written and still holds the default 5, so the 7 went to area 2
    // alone.
    EXPECT_EQ(drv.area.GetLong(0), 5);

    PixLocTestSetTranslation("Settings Area %d", "Bereich %d");
    EXPECT_STREQ(drv.sub.GetChoiceText(2, 0), "Bereich 2");
    // A translation whose conversion does not match the source text is not used. Formatting the
    // int with %s would read the number as a pointer.
    PixLocTestSetTranslation("Settings Area %d", "Bereich %s");
    EXPECT_STREQ(drv.sub.GetChoiceText(2, 0), "Settings Area 2");
}

TEST_F(StdTest, WindowCountsFollowTheWindowRange)
{
    Start([](StdDriver &drv) { drv.m_caps.scanTypeBits = 0x100; });
    // Window runs from -1 to 1 here, so each side has one window. SubWindow offers just 0, which
    // makes the maximum of its count 0.
    EXPECT_EQ(choices(kFront), (Longs{1, 1, 1}));
    EXPECT_EQ(choices(kBack), (Longs{1, 1, 1}));
    EXPECT_EQ(choices(kSubCount), (Longs{0, 0, 1}));
    EXPECT_EQ(choices(kSubWindow), (Longs{0}));
    EXPECT_FALSE(d->m_window.IsSaved());
    EXPECT_FALSE(d->m_subWindow.IsSaved());
    EXPECT_TRUE(d->m_windowCountFront.IsSaved());
    // Ends the started driver before the bare one is built by hand.
    TearDown();

    SDKDriverBaseC drv;
    SDKTagMemberC<WideWindowC> window{&drv, "Window"};
    SDKTagMemberC<SDKTagWindowCountFrontC> front{&drv, "WindowCountFront"};
    SDKTagMemberC<SDKTagWindowCountBackC> back{&drv, "WindowCountBack"};
    EXPECT_EQ(choices(front), (Longs{1, 1, 1})); // no cached Window tag yet
    drv.m_tagWindow = &window;
    // WideWindowC's range is -2 to 3: the last entry gives 3 front windows, the negated first
    // entry 2 back windows.
    EXPECT_EQ(choices(front), (Longs{1, 3, 1}));
    EXPECT_EQ(choices(back), (Longs{1, 2, 1}));
}

TEST_F(StdTest, UnitsAndSnapCoords)
{
    Start([](StdDriver &drv) { drv.m_caps.scanTypeBits = 0x100; });
    EXPECT_EQ(choices(kUnits), (Longs{0, 1, 2, 3}));
    EXPECT_EQ(get_long(kUnits), 1);
    EXPECT_TRUE(d->m_units.IsSaved());
    EXPECT_TRUE(d->m_snapCoords.IsSaved());
    EXPECT_EQ(d->m_snapCoords.GetLong(0), 1);
    set_long(kUnits, 0);
    // Units 0 disables SnapCoords, which then reads 0. After the return to units 1 the test
    // applies the default before it expects 1 again.
    EXPECT_FALSE(d->m_snapCoords.IsEnabled());
    EXPECT_EQ(d->m_snapCoords.GetLong(0), 0);
    set_long(kUnits, 1);
    d->m_snapCoords.SetDefault();
    EXPECT_EQ(d->m_snapCoords.GetLong(0), 1);

    // The lock of a setting common to both sides; these tags are never locked.
    set_long(kWindow, 1);
    // Window 1 selects one side of a two-sided driver, and that locks a setting which both sides
    // share.
    EXPECT_TRUE(d->m_compression.IsWindowLocked());
    // The casts give the braced list one element type; pointers to different tag classes would not
    // let the loop deduce it.
    for (SDKTagBaseC *tag : {(SDKTagBaseC *)&d->m_window, (SDKTagBaseC *)&d->m_units, (SDKTagBaseC *)&d->m_snapCoords,
                             (SDKTagBaseC *)&d->m_windowCountFront, (SDKTagBaseC *)&d->m_windowCountBack,
                             (SDKTagBaseC *)&d->m_subWindowCount})
        EXPECT_FALSE(tag->IsWindowLocked()) << tag->GetName();
    // SubWindow, unlike the tags in the loop, does take the lock while one side is selected.
    EXPECT_TRUE(d->m_subWindow.IsWindowLocked());
}

TEST_F(StdTest, OrientationChoices)
{
    // One combination of the two capabilities with the choices it gives. A total of {1, 8, 1} is a
    // range from 1 to 8 by 1; the other rows hold plain lists.
    struct Row {
        bool rotation, turn;
        Longs scan, page, total;
    } rows[] = {
        {true, true, {1, 2, 3, 4}, {1, 2}, {1, 8, 1}},
        {true, false, {1, 3}, {1, 2}, {1, 3, 6, 8}},
        {false, true, {1, 2}, {1, 2}, {1, 5}},
        {false, false, {1}, {1}, {1}},
    };
    for (const Row &r : rows) {
        // Rotation counts 2 and turn 1, so a failure traced as 2 is the row with rotation only.
        SCOPED_TRACE(int(r.rotation) * 2 + int(r.turn));
        // The callback captures r by reference and is stored in std_setup(). The TearDown at the
        // end of the round clears it before r goes away.
        Start([&](StdDriver &drv) {
            drv.m_caps.orientationSupport = r.rotation;
            drv.fitsTurned = r.turn;
        });
        EXPECT_EQ(choices(kScan), r.scan);
        EXPECT_EQ(choices(d->m_pageOrientation), r.page);
        EXPECT_EQ(choices(d->m_totalOrientation), r.total);
        EXPECT_EQ(get_default(kScan), 1);
        EXPECT_EQ(get_default(kData), 1);
        // Without rotation DataOrientation offers just the current value of ScanOrientation, here
        // 1.
        EXPECT_EQ(choices(kData), (r.rotation ? Longs{1, 2} : Longs{1}));
        TearDown();
    }
}

TEST_F(StdTest, OrientationViewsWriteTheirTags)
{
    Start([](StdDriver &drv) { drv.fitsTurned = true; });
    // 6 + 3 is 9: 9 / 4 gives PageOrientation 2, and 9 % 4 + 1 gives FeedOrientation 2.
    // DataOrientation ends at 2 and ScanOrientation at 1.
    d->m_totalOrientation.SetLong(0, 6);
    EXPECT_EQ(d->m_pageOrientation.GetLong(0), 2);
    EXPECT_EQ(d->m_feedOrientation.GetLong(0), 2);
    EXPECT_EQ(d->m_totalOrientation.GetLong(0), 6);

    set_long(kData, 1);
    // With DataOrientation 1, (1 - 4) mod 4 is 1, so ScanOrientation becomes 2. Reading back, (1 -
    // 2) mod 4 is 3, which gives 4 again.
    d->m_feedOrientation.SetLong(0, 4);
    EXPECT_EQ(get_long(kScan), 2);
    EXPECT_EQ(d->m_feedOrientation.GetLong(0), 4);
    EXPECT_EQ(choices(d->m_feedOrientation), (Longs{1, 2, 4, 3}));

    // Setting the page writes both tags to the same orientation, so FeedOrientation would now read
    // 1.
    d->m_pageOrientation.SetLong(0, 2);
    EXPECT_EQ(get_long(kData), 2);
    EXPECT_EQ(get_long(kScan), 2);

    // The views pass defaults and the save stack to their tags.
    d->m_totalOrientation.SaveValue();
    d->m_totalOrientation.SetLong(0, 1);
    EXPECT_EQ(get_long(kData), 1);
    d->m_totalOrientation.RestoreValue();
    EXPECT_EQ(get_long(kData), 2);
    EXPECT_EQ(get_long(kScan), 2);
    d->m_totalOrientation.SetDefault();
    EXPECT_EQ(get_long(kData), 1);
    EXPECT_EQ(get_long(kScan), 1);
    // PageOrientation reports tag ID 0 and is not saved itself, since its value lives in
    // DataOrientation.
    EXPECT_EQ(d->m_pageOrientation.GetTagID(), 0);
    EXPECT_FALSE(d->m_pageOrientation.IsSaved());
}

TEST_F(StdTest, OrientationWithoutRotation)
{
    Start([](StdDriver &drv) {
        drv.m_caps.orientationSupport = false;
        drv.fitsTurned = true;
    });
    // Without rotation a write to DataOrientation goes through to ScanOrientation, so both read 2
    // and FeedOrientation stays at 1.
    set_long(kData, 2);
    EXPECT_EQ(get_long(kScan), 2);
    EXPECT_EQ(get_long(kData), 2);
    EXPECT_FALSE(d->m_feedOrientation.IsEnabled());
    EXPECT_EQ(d->m_feedOrientation.GetLong(0), 1);
    set_long(kScan, 1);
    EXPECT_EQ(get_long(kData), 1); // follows ScanOrientation
}

TEST_F(StdTest, FewGreyLevelsKeepTheImageUnturned)
{
    Start([](StdDriver &drv) {
        drv.m_caps.grayDepths.Append(2);
        drv.fitsTurned = true;
    });
    // One sample of 2 bits meets few_levels, which limits DataOrientation to the value of
    // ScanOrientation even though rotation is supported.
    set_long(258, 2);
    set_long(kScan, 3);
    EXPECT_EQ(choices(kData), (Longs{3}));
    EXPECT_EQ(choices(d->m_feedOrientation), (Longs{1}));
    // FeedOrientation is fixed at 1, so only the page part varies: (1 - 1) x 4 + 1 is 1 and (2 -
    // 1) x 4 + 1 is 5.
    EXPECT_EQ(choices(d->m_totalOrientation), (Longs{1, 5}));
}

// A new orientation puts the area to its defaults; a set that leaves the
// orientation as it reads (its own value, or one that its choice does not
// offer) keeps the area.
TEST_F(StdTest, OrientationChangesResetTheArea)
{
    Start();
    SDKRationalC two(2);
    const struct {
        WORD tag;
        LONG value;
        // The last row expects no reset because the default driver does not offer ScanOrientation
        // 2: its pages do not fit turned.
        bool resets;
    } rows[] = {{kScan, 3, true}, {kData, 2, true}, {kScan, 1, false}, {kData, 1, false}, {kScan, 2, false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.tag) + " := " + std::to_string(r.value));
        d->m_xPositionInch.SetRational(0, two);
        EXPECT_EQ(d->m_xPositionInch.GetRational(0), two);
        set_long(r.tag, r.value);
        EXPECT_EQ(d->m_xPositionInch.GetRational(0), r.resets ? SDKRationalC(0) : two);
        // Each row has to begin at orientation 1; the rows that set 1 rely on this to be sets
        // without a change.
        set_long(r.tag, 1);
    }
}

// Texts by value (by index for PageOrientation); outside a table "", never null.
TEST_F(StdTest, OrientationTexts)
{
    Start([](StdDriver &drv) { drv.fitsTurned = true; });
    EXPECT_EQ(texts(d->m_scanOrientation), (Texts{"Portrait", "Landscape", "180-Degrees", "270-Degrees"}));
    EXPECT_EQ(texts(d->m_dataOrientation), (Texts{"Portrait", "Landscape"}));
    EXPECT_EQ(texts(d->m_pageOrientation), (Texts{"Portrait", "Landscape"}));
    EXPECT_EQ(texts(d->m_feedOrientation),
              (Texts{"Top edge first", "Left edge first", "Right edge first", "Bottom edge first"}));
    // PageOrientation looks its text up by index, so index 3 has a text although the choice has
    // two entries.
    EXPECT_STREQ(d->m_pageOrientation.GetChoiceText(3, 0), "270-Degrees");
    const char *outside = d->m_pageOrientation.GetChoiceText(4, 0);
    ASSERT_NE(outside, nullptr);
    EXPECT_STREQ(outside, "");
    // Offers the value 5, which lies outside the texts for 1 to 4.
    struct FiveC : SDKTagScanOrientationC {
        void GetChoice(SDKChoiceHolderC &h) override { SDKStdAttachValue(h, 5); }
    };
    SDKDriverBaseC bare;
    SDKTagMemberC<FiveC> five{&bare, "Five"};
    ASSERT_NE(five.GetChoiceText(0, 0), nullptr);
    EXPECT_STREQ(five.GetChoiceText(0, 0), "");
    // TotalOrientation has no texts of its own.
    EXPECT_STREQ(d->m_totalOrientation.GetChoiceText(2, 0), "3");
}
