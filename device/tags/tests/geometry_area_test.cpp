// The unit and scan-area tags, the device and configuration tags and the
// image format of a started driver, through PixMain where the tag has a
// number and the library lets the driver answer it, else on the member.
#include "geometry_fixture.h"

#include <algorithm>

namespace {

// ---- units and scan area ----

TEST_F(GeometryTags, UnitsOfferPixelsInchesCentimetres)
{
    started();
    const WORD kUnits = 0x0128;
    hooks.setRoute(kUnits, DOV_ROUTE_FLATBED_ONLY);
    WORD count = 0;
    ASSERT_EQ(call(PIX_CHOICE_GET_COUNT, tag_arg(kUnits), ptr(&count)), 0);
    EXPECT_EQ(count, 3);
    LONG def = -1;
    EXPECT_EQ(call(PIX_TAG_GET_LONG_DEF, tag_arg(kUnits), ptr(&def)), 0);
    EXPECT_EQ(def, 2);
    EXPECT_EQ(texts(driver().m_Units), (std::vector<std::string>{"Pixels", "Inches", "Centimeters"}));

    SDKTagBaseC &snap = driver().m_SnapCoords;
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(kUnits), 0), 0);
    EXPECT_FALSE(snap.IsEnabled());
    EXPECT_EQ(snap.GetLong(0), 0);
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(kUnits), 1), 0);
    EXPECT_EQ(values(snap), (std::vector<LONG>{0, 1}));
    EXPECT_EQ(default_of(snap), 1);
}

TEST_F(GeometryTags, InchValuesAreFittedIntoSixteenBits)
{
    started();
    struct Row {
        LONG num, den;
        LONG status; // 0, or what the store raises
        LONG expectNum, expectDen;
    } rows[] = {
        {1000000, 70000, 0, 31250, 2187}, // five halvings
        {40000, 3, 0, 20000, 1},
        {3, 70000, 0, 0, 1}, // 0/17500 after two halvings, then reduced
        {0, 90000, 0, 0, 1},
        {-70000, 4, 0, -17500, 1},
        {6, 4, 0, 3, 2},
        {100000, 3, PIX_ERR_BAD_PARAMETER, 0, 0}, // the denominator would reach 0
        {5, 0, PIX_ERR_BAD_PARAMETER, 0, 0},
        {0, 0, PIX_ERR_BAD_PARAMETER, 0, 0},
    };
    SDKTagRationalC &x = driver().m_XPositionInch;
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.num << "/" << r.den);
        x.SDKTagRationalC::SetRational(0, SDKRationalC(1, 4));
        LONG status = 0;
        try {
            x.UserSetRational(0, SDKRationalC::Raw(r.num, r.den));
        } catch (LONG raised) {
            status = raised;
        }
        EXPECT_EQ(status, r.status);
        if (r.den == 0) {
            SCOPED_TRACE("through the checking path");
            x.SDKTagRationalC::SetRational(0, SDKRationalC(1, 4));
            LONG checked = 0;
            try {
                x.SetRational(0, SDKRationalC::Raw(r.num, r.den));
            } catch (LONG raised) {
                checked = raised;
            }
            EXPECT_EQ(checked, PIX_ERR_BAD_PARAMETER);
        }
        SDKRationalC stored = x.SDKTagRationalC::GetRational(0);
        if (r.status) {
            EXPECT_EQ(stored.num, 1);
            EXPECT_EQ(stored.den, 4) << "a refused value leaves the tag as it was";
        } else {
            EXPECT_EQ(stored.num, r.expectNum);
            EXPECT_EQ(stored.den, r.expectDen);
        }
    }
}

// Disabled, the positions read 0 and the sizes the default of their choice.
TEST_F(GeometryTags, AutomaticAreaDisablesTheInchTagsInTheAreaDialog)
{
    started();
    SDK_DRIVERC &d = driver();
    const struct {
        SDKTagRationalC *tag;
        SDKRationalC disabled;
    } rows[] = {{&d.m_XPositionInch, SDKRationalC(0)},
                {&d.m_YPositionInch, SDKRationalC(0)},
                {&d.m_ImageWidthInch, d.m_ImageWidthInch.GetRationalDefault(0)},
                {&d.m_ImageLengthInch, d.m_ImageLengthInch.GetRationalDefault(0)}};
    ASSERT_GT(rows[2].disabled, SDKRationalC(3));
    ASSERT_GT(rows[3].disabled, SDKRationalC(3));
    for (const auto &r : rows)
        r.tag->SetRational(0, SDKRationalC(3));
    d.m_AutoSize.SDKTagLongC::SetLong(0, 1);
    d.BeginAreaDialog();
    for (const auto &r : rows) {
        SCOPED_TRACE(r.tag->GetName());
        EXPECT_FALSE(r.tag->IsEnabled());
        EXPECT_EQ(r.tag->GetRational(0), r.disabled);
        EXPECT_STREQ(r.tag->GetValueText(0, 0), "Auto");
    }
    d.EndAreaDialog();
    d.m_AutoSize.SDKTagLongC::SetLong(0, 0);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.tag->GetName());
        EXPECT_TRUE(r.tag->IsEnabled());
        EXPECT_EQ(r.tag->GetRational(0), SDKRationalC(3));
        EXPECT_STRNE(r.tag->GetValueText(0, 0), "Auto");
    }
}

// The sizes start at the feeder's smallest image, a measure: its pixels at
// the feeder's resolution when the start read them, the same size at every
// resolution, in inches and in pixels (rounded up).
TEST_F(GeometryTags, SizeRangesStartAtTheFeedersSmallestImage)
{
    started();
    SDK_DRIVERC &d = driver();
    IUnitDriver *feeder = d.m_feeder.Get();
    LONG width = 0, length = 0;
    SDKRationalC xres, yres;
    ASSERT_EQ(DadUnit::GetChoiceLong(feeder, ISIS_TAG_IMAGE_WIDTH, WORD(SDK_CHOICE_FIRST), &width), 0);
    ASSERT_EQ(DadUnit::GetChoiceLong(feeder, ISIS_TAG_IMAGE_LENGTH, WORD(SDK_CHOICE_FIRST), &length), 0);
    ASSERT_EQ(DadUnit::TagGetRational(feeder, ISIS_TAG_XRESOLUTION, 0, &xres), 0);
    ASSERT_EQ(DadUnit::TagGetRational(feeder, ISIS_TAG_YRESOLUTION, 0, &yres), 0);
    EXPECT_EQ(d.m_caps.minWidthPixels, width);
    EXPECT_EQ(d.m_caps.minLengthPixels, length);
    const SDKRationalC minWidth = SDKRationalC(width) / xres, minLength = SDKRationalC(length) / yres;
    d.m_DocumentPlace.SDKTagLongC::SetLong(0, 1);
    for (LONG dpi : {100, 150, 200, 240, 300, 400, 600}) {
        SCOPED_TRACE(dpi);
        d.m_XResolution.UserSetRational(0, SDKRationalC(dpi));
        d.m_YResolution.UserSetRational(0, SDKRationalC(dpi));
        EXPECT_EQ(d.m_ImageWidthInch.Choice().Ref().GetRational(SDK_CHOICE_FIRST), minWidth);
        EXPECT_EQ(d.m_ImageLengthInch.Choice().Ref().GetRational(SDK_CHOICE_FIRST), minLength);
        auto up = [](const SDKRationalC &inches, LONG res) {
            return LONG(((long long)inches.num * res + inches.den - 1) / inches.den);
        };
        EXPECT_EQ(values(d.m_ImageWidth)[0], up(minWidth, dpi));
        EXPECT_EQ(values(d.m_ImageLength)[0], up(minLength, dpi));
    }
    d.m_DocumentPlace.SDKTagLongC::SetLong(0, 0);
}

// The feeder's smallest image belongs to the feeder's resolution at the
// start (here 200 dpi, the driver's 300): 2 in. A read of that resolution
// that fails is logged, and the driver's own resolution stands for it.
TEST_F(GeometryTags, TheSmallestImageBelongsToTheFeedersResolution)
{
    const struct {
        bool fails;
        SDKRationalC at, inches; // the resolution the 400 pixels are counted at
    } rows[] = {{false, SDKRationalC(200), SDKRationalC(2)}, {true, SDKRationalC(300), SDKRationalC(4, 3)}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.fails ? "the read fails" : "the read answers");
        ASSERT_EQ(hooks.setFeederList(ISIS_TAG_XRESOLUTION, {hooks.value(200), hooks.value(300)}, hooks.value(200)), 0);
        if (r.fails)
            hooks.fail("feeder.DrvSend 0x311 0x11a", 1, PIX_ERR_BAD_PARAMETER); // the start's first read
        clear_log();
        started();
        hooks.clearFailures();
        SDK_DRIVERC &d = driver();
        EXPECT_EQ(d.m_XResolution.GetRational(0), SDKRationalC(300));
        EXPECT_EQ(d.m_caps.minWidthPixels, 400);
        EXPECT_EQ(d.m_ImageWidthInch.Choice().Ref().GetRational(SDK_CHOICE_FIRST), r.inches);
        EXPECT_EQ(values(d.m_ImageWidth)[0], 400 * 300 / r.at.num) << "at 300 dpi";
        bool noted = false;
        for (const std::string &e : log())
            noted = noted || e.rfind("error -4501 sdk_driver.cpp ", 0) == 0;
        EXPECT_EQ(noted, r.fails);
        end();
    }
}

// Off the feeder's place an automatic area offers position 0 and the whole
// pixels of the inch size at the resolution; a manual area the framework's
// ranges.
TEST_F(GeometryTags, AutomaticAreaPixelsFollowTheInchTags)
{
    started();
    SDK_DRIVERC &d = driver();
    d.m_DocumentPlace.SDKTagLongC::SetLong(0, 1);
    d.m_XResolution.UserSetRational(0, SDKRationalC(200));
    d.m_YResolution.UserSetRational(0, SDKRationalC(200));
    ASSERT_TRUE(d.m_ImageWidthInch.SetRationalCheck(0, SDKRationalC(1601, 200)));
    ASSERT_TRUE(d.m_ImageLengthInch.SetRationalCheck(0, SDKRationalC(2201, 300)));
    d.m_AutoSize.SDKTagLongC::SetLong(0, 1);
    EXPECT_EQ(values(d.m_XPosition), (std::vector<LONG>{0, 0, 1}));
    EXPECT_EQ(values(d.m_YPosition), (std::vector<LONG>{0, 0, 1}));
    EXPECT_EQ(values(d.m_ImageWidth), std::vector<LONG>{1601});
    EXPECT_EQ(values(d.m_ImageLength), std::vector<LONG>{1467}) << "7.34 in at 200 dpi";
    d.m_AutoSize.SDKTagLongC::SetLong(0, 0);
    EXPECT_GT(values(d.m_XPosition)[1], 0);
    EXPECT_GT(values(d.m_ImageWidth).size(), 1u);
    d.m_DocumentPlace.SDKTagLongC::SetLong(0, 0);
}

// While the main scanner is the document place a manual area's pixel tags
// offer the driver's own range (the room left on the page) within the
// feeder's own range; a request the feeder refuses leaves its preset.
TEST_F(GeometryTags, PixelRangesOnTheMainScannerLieInTheFeeders)
{
    started();
    IUnitDriver *feeder = driver().m_feeder.Get();
    struct Row {
        SDKTagBaseC *tag;
        WORD number;
    } rows[] = {{&driver().m_XPosition, 286},
                {&driver().m_YPosition, 287},
                {&driver().m_ImageWidth, 256},
                {&driver().m_ImageLength, 257}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.number);
        driver().m_DocumentPlace.SDKTagLongC::SetLong(0, 1);
        const std::vector<LONG> own = values(*r.tag);
        ASSERT_EQ(own.size(), 3u);
        driver().m_DocumentPlace.SDKTagLongC::SetLong(0, 2);
        LONG minimum = 0, maximum = 0;
        ASSERT_EQ(DadUnit::GetChoiceLong(feeder, r.number, WORD(SDK_CHOICE_FIRST), &minimum), 0);
        ASSERT_EQ(DadUnit::GetChoiceLong(feeder, r.number, WORD(SDK_CHOICE_LAST), &maximum), 0);
        EXPECT_EQ(values(*r.tag), (std::vector<LONG>{std::max(own[0], minimum), std::min(own[1], maximum), own[2]}));
    }
    LONG longest = 0;
    ASSERT_EQ(DadUnit::GetChoiceLong(feeder, 257, WORD(SDK_CHOICE_LAST), &longest), 0);
    EXPECT_LT(values(driver().m_ImageLength)[1], longest) << "the page's length, not the feeder's longest";
    // An automatic area: the feeder's own range.
    driver().m_AutoSize.SDKTagLongC::SetLong(0, 1);
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string("AutoSize 1, ") + std::to_string(r.number));
        LONG minimum = 0, maximum = 0;
        ASSERT_EQ(DadUnit::GetChoiceLong(feeder, r.number, WORD(SDK_CHOICE_FIRST), &minimum), 0);
        ASSERT_EQ(DadUnit::GetChoiceLong(feeder, r.number, WORD(SDK_CHOICE_LAST), &maximum), 0);
        EXPECT_EQ(values(*r.tag), (std::vector<LONG>{minimum, maximum, 1}));
    }
    driver().m_AutoSize.SDKTagLongC::SetLong(0, 0);
    hooks.fail("feeder.DrvSend 0x411 0xfffe011e", 0, PIX_ERR_BAD_PARAMETER);
    clear_log();
    EXPECT_EQ(values(driver().m_XPosition)[1], 64) << "the preset maximum";
    bool noted = false;
    for (const std::string &e : log())
        noted = noted || e.rfind("error -4501 geometry_tags.cpp ", 0) == 0;
    EXPECT_TRUE(noted);
    hooks.clearFailures();

    driver().m_DocumentPlace.SDKTagLongC::SetLong(0, 1);
    SDKChoiceHolderC own = driver().m_ImageWidth.Choice();
    EXPECT_EQ(own.Ref().GetFlags(), SDK_CHOICE_RANGE) << "the driver's own range otherwise";
}

// ---- device and configuration ----

TEST_F(GeometryTags, DefaultPageSizeListsThePagesOfPageSize)
{
    PixLocTestSetLanguageId(1033);
    started();
    SDKTagBaseC &page = driver().m_PageSize;
    SDKTagAsciiC &def = driver().m_DefaultPageSize;
    SDKChoiceHolderC pages = page.Choice();
    SDKChoiceHolderC defaults = def.Choice();
    ASSERT_EQ(defaults.Ref().GetCount(), pages.Ref().GetCount());
    for (LONG i = 0; i < pages.Ref().GetCount(); ++i)
        EXPECT_STREQ(defaults.Ref().GetAscii(i), pages.Ref().GetAscii(i));
    EXPECT_STREQ(def.SDKTagAsciiC::GetAscii(), "Letter - 8.5 x 11 in");

    const char *second = pages.Ref().GetAscii(1);
    def.UserSetAscii(second);
    def.UserSetAscii("");
    EXPECT_STREQ(def.Choice().Ref().GetAsciiDefault(), second) << "an empty text keeps the remembered name";
}

TEST_F(GeometryTags, DefaultPageSizeIsA4OutsideNorthAmerica)
{
    PixLocTestSetLanguageId(1031);
    started();
    EXPECT_STREQ(driver().m_DefaultPageSize.SDKTagAsciiC::GetAscii(), "A4 - 210 x 297 mm");
}

// ---- image format ----

// Values that the scan reports back are kept by the sticky tags only.
TEST_F(GeometryTags, ScanReportsReachOnlyTheStickyTags)
{
    started();
    SDKTagLongC &photometric = driver().m_PhotoMetric;
    SDKTagLongC &data = driver().m_DataOrientation;
    SDKTagRationalC &x = driver().m_XResolution;
    auto stored = [](SDKTagLongC &tag) { return tag.SDKTagLongC::GetLong(0); };
    LONG otherPhotometric = stored(photometric) == 0 ? 1 : 0;
    LONG otherData = stored(data) == 1 ? 2 : 1;
    SDKRationalC dpi = x.GetRational(0);
    driver().OnMsgTagLong(new SDKMsgTagLongC(262, otherPhotometric), false);
    driver().OnMsgTagLong(new SDKMsgTagLongC(276, otherData), false);
    driver().OnMsgTagRat(new SDKMsgTagRatC(282, dpi + SDKRationalC(100)), false);
    EXPECT_EQ(stored(photometric), otherPhotometric);
    EXPECT_NE(stored(data), otherData);
    EXPECT_EQ(x.GetRational(0), dpi);
}

// Profiles keep none of the image format components; restoring one leaves them.
TEST_F(GeometryTags, SettingsFilesLeaveTheImageFormatAlone)
{
    started();
    std::set<std::string> keys;
    ASSERT_EQ(call(PIX_TAG_SAVE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&keep_key)), ptr(&keys)), 0);
    for (const char *name : {"Mode", "SamplesPerPixel", "BitsPerSample", "PhotoMetric"}) {
        SCOPED_TRACE(name);
        for (const std::string &key : keys)
            EXPECT_NE(key.rfind(std::string(name) + "_flatbed", 0), 0u);
    }
}

} // namespace
