// Scan flow, dialog offers, feeder and housekeeping tags, through PixMain
// where the tag is numbered and by name otherwise.
#include "std_fixture.h"

#include "trace_capture.h"

namespace {

// A device layer's class over a standard class: a driver that separates
// jobs offers more values in its own class.
class JobSeparationC : public SDKTagDetectJobSepC {
public:
    // Passing all eight modes through this class lets JobSeparationTexts read a text for values
    // that the standard class does not offer; the standard tag's own list is just 0.
    void GetChoice(SDKChoiceHolderC &holder) override
    {
        // The array is static, so the pointer handed to the list stays valid after the call
        // returns; the count 8 must match its length.
        static const LONG modes[] = {0, 1, 2, 3, 4, 5, 6, 7};
        holder.Attach(new SDKChoiceLongListC(8, modes, 0));
    }
};

// A driver without a "ManualFeed" tag.
class NoManualFeedDriver : public SDKDriverBaseC {
public:
    // The time-out tag looks for a manual feed tag on its driver. With scan-type bits 0x11000 the
    // fixture's driver gives this tag a number, so a disabled tag here comes from the absent
    // partner and not from the bits.
    SDKTagMemberC<SDKTagManualTimeoutC> m_manualTimeout{this, "ManualTimeout"};
    SDKTagMemberC<JobSeparationC> m_detectJobSep{this, "DetectJobSep"};
};

// Asks the tag object itself, so it also works for a tag without a number. Each text is copied
// into a string at once, because the returned pointers can share a few rotating buffers: a list of
// eight texts kept as pointers would show later texts in the earlier places.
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

} // namespace

// Each row starts a driver of its own. Either 0x80 or 0x100 gives Window its number, 0x1000 gives
// ManualFeed its number, and ManualTimeout needs 0x1000 and 0x10000 together: 0x11000 yields 1702,
// while 0x10000 alone yields 0.
TEST_F(StdTest, NumbersFollowTheScanTypeBits)
{
    struct Row {
        DWORD bits;
        WORD window, manualTimeout, manualFeed;
        // A range reads as minimum, maximum and step, so {-1, 1, 1} stands for the values -1, 0
        // and 1 and has three texts. A plain {0} is a list with one value.
        Longs windowChoices;
        Texts windowTexts;
    } rows[] = {
        {37, 0, 0, 0, {0}, {"Front"}},
        {0x100, 1690, 0, 0, {-1, 1, 1}, {"Back", "Both", "Front"}},
        {0x80, 1690, 0, 0, {-1, 1, 1}, {"Back", "Both", "Front"}},
        {0x1000, 0, 0, 4193, {0}, {"Front"}},
        {0x11000, 0, 1702, 4193, {0}, {"Front"}},
        {0x10000, 0, 0, 0, {0}, {"Front"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.bits);
        Start([&](StdDriver &drv) { drv.m_caps.scanTypeBits = r.bits; });
        EXPECT_EQ(d->m_window.GetTagID(), r.window);
        EXPECT_EQ(d->m_manualTimeout.GetTagID(), r.manualTimeout);
        EXPECT_EQ(d->m_manualFeed.GetTagID(), r.manualFeed);
        // A tag whose number is 0 must not answer to its usual number either, so all three numbers
        // are tried against the row, not just the expected ones.
        for (WORD n : {WORD(1690), WORD(1702), WORD(4193)})
            EXPECT_EQ(numbered(n), n == r.window || n == r.manualTimeout || n == r.manualFeed) << n;
        // Without a number the tag cannot be reached through PixMain, so its choices are read from
        // the object.
        if (r.window)
            EXPECT_EQ(choices(r.window), r.windowChoices);
        else
            EXPECT_EQ(choices(d->m_window), r.windowChoices);
        EXPECT_EQ(texts(d->m_window), r.windowTexts);
        EXPECT_EQ(d->m_window.GetLong(0), 0);
        // Ends this row's driver before the next Start. The framework runs TearDown once more
        // after the last row, so it has to bear a second call.
        TearDown();
    }
}

TEST_F(StdTest, WindowTextsOfWiderRanges)
{
    // A driver's Window class may offer more windows per side.
    struct WideWindowC : SDKTagWindowC {
        // The range -3 to 2 in steps of 1 gives six positions. 0 reads "Both", -1 and 1 read plain
        // "Back" and "Front", and from 2 on the magnitude is part of the text, so -3 is "Back
        // Window 3".
        void GetChoice(SDKChoiceHolderC &h) override { SDKStdAttachRange(h, -3, 2, 1, 0); }
    };
    SDKDriverBaseC driver;
    SDKTagMemberC<WideWindowC> window{&driver, "Window"};
    EXPECT_EQ(texts(window), (Texts{"Back Window 3", "Back Window 2", "Back", "Both", "Front", "Front Window 2"}));
}

TEST_F(StdTest, ManualTimeoutFollowsTheManualFeedTag)
{
    Start([](StdDriver &drv) {
        // 0x13000 holds 0x1000 and 0x10000, which number both tags, and 0x2000, with which manual
        // feed offers 0 and 1.
        drv.m_caps.scanTypeBits = 0x13000;
        drv.m_caps.manualTimeoutMin = 3;
        drv.m_caps.manualTimeoutMax = 60;
        drv.m_caps.manualTimeoutDefault = 30;
    });
    EXPECT_EQ(choices(4193), (Longs{0, 1}));
    // The time-out offers its range only while manual feed is on, so this set has to come before
    // the reads of 1702.
    set_long(4193, 1);
    EXPECT_EQ(choices(1702), (Longs{3, 60, 1}));
    EXPECT_EQ(get_default(1702), 30);
    set_long(1702, 45);
    EXPECT_EQ(get_long(1702), 45);
    // Switching manual feed off disables the time-out. The 45 set above no longer shows: reads
    // give the default 30, and the range shrinks to that one value.
    set_long(4193, 0);
    EXPECT_FALSE(d->m_manualTimeout.IsEnabled());
    EXPECT_EQ(get_long(1702), 30); // disabled: the time-out default
    EXPECT_EQ(choices(1702), (Longs{30}));
    TearDown();

    Start(); // scan-type bits 37
    EXPECT_FALSE(numbered(1702));
    // With neither 0x1000 nor 0x10000 in the bits the single choice is 0, unlike the disabled but
    // numbered tag above, which offers its default.
    EXPECT_EQ(choices(d->m_manualTimeout), (Longs{0}));
    EXPECT_EQ(d->m_manualTimeout.GetLong(0), 0);
    TearDown();

    NoManualFeedDriver bare;
    bare.m_caps.scanTypeBits = 0x11000;
    EXPECT_FALSE(bare.m_manualTimeout.IsEnabled());
}

TEST_F(StdTest, ManualFeedOffersTheModesOfTheBits)
{
    // 0x9000 is 0x1000 plus 0x8000: the second mode is now 3, "Auto", where 0x13000 gave 1.
    Start([](StdDriver &drv) { drv.m_caps.scanTypeBits = 0x9000; });
    EXPECT_EQ(choices(4193), (Longs{0, 3}));
    EXPECT_EQ(texts(d->m_manualFeed), (Texts{"Off", "Auto"}));
    EXPECT_EQ(get_default(4193), 0);
}

TEST_F(StdTest, ScanAheadZeroStopsTheScanAhead)
{
    Start();
    // Created after Start, so that the counts at the end are about the two sets made here.
    TraceCapture trace;
    int before = d->scanStops; // the default 0 stopped it once already
    // Cleared by hand, since the start has already raised it; otherwise the last check would pass
    // even if setting 0 did nothing.
    d->m_bScanStop = false;
    set_long(1293, 1);
    EXPECT_EQ(d->scanStops, before);
    EXPECT_FALSE(d->m_bScanStop.load());
    set_long(1293, 0);
    EXPECT_EQ(get_long(1293), 0);
    EXPECT_EQ(d->scanStops, before + 1);
    EXPECT_TRUE(d->m_bScanStop.load());
    EXPECT_EQ(trace.Count("Setting TAG_SCANAHEAD to 1"), 1u);
    EXPECT_EQ(trace.Count("Setting TAG_SCANAHEAD to 0"), 1u);
    EXPECT_FALSE(d->m_scanAhead.IsSaved());
}

TEST_F(StdTest, ScanFlowValues)
{
    Start([](StdDriver &drv) { drv.m_caps.maxPageCount = 20; });
    // NopageTimeout: default 250, the check rules keep reads inside 100..32000.
    EXPECT_EQ(get_default(5361), 250);
    EXPECT_EQ(get_long(5361), 250);
    // Values outside the limits are not refused: 50 reads back as 100 and 40000 as 32000.
    set_long(5361, 50);
    EXPECT_EQ(get_long(5361), 100);
    set_long(5361, 40000);
    EXPECT_EQ(get_long(5361), 32000);
    EXPECT_TRUE(d->m_nopageTimeout.IsSaved());
    // ScanAheadMaxPages: 0 to the maximum page count, default 0.
    EXPECT_EQ(choices(1404), (Longs{0, 20, 1}));
    EXPECT_EQ(get_default(1404), 0);
    // Fixed one-value lists.
    EXPECT_EQ(choices(1287), (Longs{8192}));
    EXPECT_EQ(choices(1285), (Longs{10}));
    EXPECT_EQ(choices(1288), (Longs{0}));
    // YieldProc becomes the driver's yield value; ScanAheadPages reads the queue's count.
    set_long(1299, 77);
    EXPECT_EQ(get_long(1299), 77);
    // 77 is only a recognisable bit pattern for the pointer; nothing may call it.
    EXPECT_EQ(d->m_lpfnYield, reinterpret_cast<SDKYieldProcP>(77));
    EXPECT_EQ(get_long(1301), 0);
    EXPECT_EQ(get_long(1301, 5), 0);
    // The casts give the list one element type, as the members are all of different classes.
    for (SDKTagBaseC *tag : {(SDKTagBaseC *)&d->m_bufsize, (SDKTagBaseC *)&d->m_feeder, (SDKTagBaseC *)&d->m_maxPages,
                             (SDKTagBaseC *)&d->m_yieldProc, (SDKTagBaseC *)&d->m_scanAheadPages,
                             (SDKTagBaseC *)&d->m_jobSepDetected, (SDKTagBaseC *)&d->m_bell, (SDKTagBaseC *)&d->m_maxTime})
        EXPECT_FALSE(tag->IsSaved()) << tag->GetName();
    EXPECT_EQ(d->m_jobSepDetected.GetTagID(), 1448);
}

// The first driver that asks fixes Feeder's and MaxPages' values for the process.
TEST_F(StdTest, FeederAndMaxPagesKeepTheFirstDriversValues)
{
    Start();
    // The expected values cannot be written down here, because a driver started by an earlier test
    // in the same process may have fixed them. They are read first, and a second driver with other
    // capabilities must still offer the same.
    LONG flags = get_long(1283);
    LONG pages = get_long(1284);
    TearDown();
    Start([](StdDriver &drv) {
        drv.m_caps.scanTypeFlags = 0x7777;
        drv.m_caps.maxPageCount = 7;
    });
    EXPECT_EQ(choices(1283), (Longs{flags}));
    EXPECT_EQ(choices(1284), (Longs{pages}));
}

TEST_F(StdTest, ScanTypeAndTwainScanModeTexts)
{
    // The English text is the key of the translation, so scan type 5 shows the German words while
    // 0 and 2 keep their English ones. 9 has no text and gives the bad-choice text.
    PixLocTestSetTranslation("Back then Front", "Hinten dann vorn");
    Start([](StdDriver &drv) {
        drv.m_caps.scanTypes.Clear();
        for (LONG v : {0, 2, 5, 9})
            drv.m_caps.scanTypes.Append(v);
    });
    EXPECT_EQ(choices(1300), (Longs{0, 2, 5, 9}));
    EXPECT_EQ(texts(d->m_scanType), (Texts{"Automatic", "Flatbed", "Hinten dann vorn", "Bad ScanType Choice"}));
    // Both positions lie past the four entries, yet 0xffff gives the text of value 0 and only
    // 0xfffe gives the bad-choice text.
    EXPECT_STREQ(d->m_scanType.GetChoiceText(0xffff, 0), "Automatic");
    EXPECT_STREQ(d->m_scanType.GetChoiceText(0xfffe, 0), "Bad ScanType Choice");
    EXPECT_TRUE(d->m_scanType.IsSaved());
    // Without bit 4 (0x10) TwainScanMode offers only "Page".
    EXPECT_EQ(choices(5363), (Longs{1}));
    EXPECT_EQ(get_long(5363), 1);
    EXPECT_EQ(texts(d->m_twainScanMode), (Texts{"Page"}));
    TearDown();

    Start([](StdDriver &drv) {
        drv.m_caps.scanTypeBits = 37 | 0x10;
        drv.m_caps.scanTypes.Clear();
        drv.m_caps.scanTypes.Append(3);
    });
    EXPECT_EQ(get_default(1300), 0); // 0 whatever the list holds
    EXPECT_EQ(choices(5363), (Longs{0, 1}));
    EXPECT_EQ(get_default(5363), 0);
    EXPECT_EQ(texts(d->m_twainScanMode), (Texts{"Batch", "Page"}));
}

// Texts taken from the rotating buffers stay distinct until four more are taken.
TEST_F(StdTest, ChoiceTextsUseTheRotatingBuffers)
{
    Start([](StdDriver &drv) {
        drv.m_caps.scanTypes.Clear();
        for (LONG v : {0, 1, 2, 3, 4})
            drv.m_caps.scanTypes.Append(v);
    });
    // The pointers are kept uncopied on purpose. The calls for positions 0 to 3 fill four buffers,
    // so the first text still stands; the fifth call reuses the first buffer and the same pointer
    // then reads "Duplex".
    const char *first = d->m_scanType.GetChoiceText(0, 0);
    const char *second = d->m_scanType.GetChoiceText(1, 0);
    EXPECT_STREQ(first, "Automatic");
    EXPECT_STREQ(second, "Transparency");
    d->m_scanType.GetChoiceText(2, 0);
    d->m_scanType.GetChoiceText(3, 0);
    EXPECT_STREQ(first, "Automatic");
    d->m_scanType.GetChoiceText(4, 0);
    EXPECT_STREQ(first, "Duplex");
}

TEST_F(StdTest, DialogOffersFollowTheModulesTemplates)
{
    Start();
    EXPECT_EQ(get_long(1298), 1); // MOREDIALOG in US English
    EXPECT_EQ(choices(1298), (Longs{1}));
    EXPECT_EQ(get_long(1680), 0); // EXTENDEDDIALOG only in German
    EXPECT_EQ(choices(1680), (Longs{0}));
    EXPECT_EQ(get_long(1682), 0);
    EXPECT_FALSE(d->m_moreSettings.IsSaved());
    EXPECT_FALSE(d->m_wiaDialog.IsSaved());
}

TEST_F(StdTest, ConfigurationsOffersSelectDevice)
{
    Start();
    EXPECT_EQ(choice_count(1536), 1);
    EXPECT_EQ(get_ascii(1536), "Select Device");
    EXPECT_FALSE(d->m_configurations.IsSaved());
}

TEST_F(StdTest, JobSeparationTexts)
{
    PixLocTestSetTranslation("Off", "Aus");
    NoManualFeedDriver driver;
    // This driver is not started by the fixture, so the test initialises the tag itself before
    // asking for its number.
    driver.m_detectJobSep.Initialize();
    EXPECT_EQ(driver.m_detectJobSep.GetTagID(), 1447);
    // The texts stand in the order of the values 0 to 7. Values 4 and 6 share one text, and 7 has
    // none of its own, hence "Bad Value".
    EXPECT_EQ(texts(driver.m_detectJobSep),
              (Texts{"Aus", "Scan Separator", "Eject Separator", "Scan Separator & Stop Scanning",
                     "Eject on Scanning & Stop Scanning", "Eject on Scanning", "Eject on Scanning & Stop Scanning",
                     "Bad Value"}));
    Start();
    EXPECT_EQ(choices(1447), (Longs{0}));
}

TEST_F(StdTest, ThresholdMethodsOfTheThresholder)
{
    // While the defaults were applied every method was offered; -1 was taken.
    Start([](StdDriver &drv) {
        // Filled in an order that is not ascending, to show that the tag keeps the thresholder's
        // order and takes the first entry, 5, as its default.
        for (LONG v : {5, 3})
            drv.m_thresholder.m_modes.push_back(v);
    });
    EXPECT_EQ(d->m_thresholdMethod.UserGetLong(0), -1);
    EXPECT_EQ(choices(4165), (Longs{5, 3}));
    EXPECT_EQ(get_default(4165), 5);
    {
        // While the bulk-loading flag is up the tag ignores the thresholder and offers its full
        // list. The scope ends with the block, so the checks after it see the thresholder again.
        SDKBulkLoadingScopeC bulk(d);
        EXPECT_EQ(choices(d->m_thresholdMethod), (Longs{-1, 3, 5, 4}));
    }
    d->m_thresholder.m_modes.clear();
    // An empty thresholder still leaves one choice, -1, so the list is not empty.
    EXPECT_EQ(choices(4165), (Longs{-1}));
    // The thresholder's list is a cap of ten.
    for (LONG v = 1; v <= 12; ++v)
        d->m_thresholder.m_modes.push_back(v);
    // Twelve methods were added and the last two are dropped.
    EXPECT_EQ(choice_count(4165), 10);
}
