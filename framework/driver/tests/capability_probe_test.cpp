// The capability probe over default-value tables, and the module base name.
#include <gtest/gtest.h>

#include "capabilities.h"
#include "ini_fixture.h"
#include "stand_ins.h"
#include "test_driver.h"

#include <vector>

namespace {

// Copies the Count() values from Data() on into a vector, so that one EXPECT_EQ compares a whole
// list, its order and length included.
template <class List> std::vector<LONG> values_of(const List &list) { return std::vector<LONG>(list.Data(), list.Data() + list.Count()); }

using Values = std::vector<LONG>;

// A test driver probed over a table, model 150.
class ProbeTest : public ::testing::Test {
protected:
    // The script outlives the single test: without a fresh one, its defaults pointer would still
    // lead to the table of an earlier test, which is gone with that test's fixture.
    void SetUp() override { test_driver_script() = TestDriverScript(); }

    // Frames the rows as the section of model 150, hands them to the script and runs the probe.
    // The answer is a reference into the driver, so a second probe in the same test overwrites
    // what the first reference shows.
    SDKCapabilitiesC &probe(std::vector<SDKDefaultValueRowC> rows)
    {
        // The group row must carry the number set as m_modelIndex below, so that the rows after it
        // belong to the probed model.
        rows.insert(rows.begin(), SDKDefaultGroup(150));
        rows.push_back(SDKDefaultEnd());
        // The script keeps a bare pointer, so the rows move into the fixture first; a pointer into
        // the parameter would dangle once this method returns.
        table = std::move(rows);
        test_driver_script().defaults = table.data();
        driver.m_modelIndex = 150;
        driver.ProbeCapabilities();
        return driver.m_caps;
    }

    // Declared before the driver and therefore destroyed after it, so the rows outlive the driver
    // that was probed over them.
    std::vector<SDKDefaultValueRowC> table;
    TestDriver driver;
};

// With nothing between the group row and the end row, each expected value here is the one the
// probe falls back to. The other tests show which rows replace them.
TEST_F(ProbeTest, AnEmptyModelSection)
{
    SDKCapabilitiesC &c = probe({});
    EXPECT_EQ(c.modes.Count(), 0);
    EXPECT_EQ(c.sampleCounts.Count(), 0);
    EXPECT_EQ(driver.m_modeMask, 0u);
    EXPECT_EQ(c.scanAheadPages, 5);
    EXPECT_EQ(c.scanAheadBytes, 2097152);
    EXPECT_EQ(c.scanTypeBits, 37u);
    EXPECT_EQ(values_of(c.scanTypes), (Values{0}));
    ASSERT_EQ(c.pageSizes.size(), 2u);
    EXPECT_STREQ(c.pageSizes[0].text.Get(), "Letter - 8.5 x 11 in");
    // Measures are exact fractions of an inch, packed into a LONG each: the width in value, the
    // length in extra. 8.5 becomes 17/2.
    EXPECT_EQ(SDKUnpackMeasure(c.pageSizes[0].value), SDKRationalC(17, 2));
    EXPECT_EQ(SDKUnpackMeasure(c.pageSizes[0].extra), SDKRationalC(11));
    EXPECT_STREQ(c.pageSizes[1].text.Get(), "Scanner's Maximum");
    // The last entry measures 0 by 0 because rows 3102 and 3106, which give its width and length,
    // are absent.
    EXPECT_EQ(SDKUnpackMeasure(c.pageSizes[1].value), SDKRationalC(0));
    EXPECT_EQ(SDKUnpackMeasure(c.pageSizes[1].extra), SDKRationalC(0));
    EXPECT_STREQ(c.defaultPage.text.Get(), "Letter - 8.5 x 11 in");
    ASSERT_EQ(c.dithers.size(), 1u);
    EXPECT_STREQ(c.dithers[0].text.Get(), "None");
    EXPECT_EQ(c.dithers[0].value, 1);
    EXPECT_EQ(values_of(c.compressions[SDK_KIND_GRAY]), (Values{1}));
    EXPECT_EQ(values_of(c.planar), (Values{1}));
    EXPECT_TRUE(c.chunky);
    EXPECT_EQ(c.windowMode, 0); // axis mode 1 forces window mode 0
    EXPECT_FALSE(c.softwareThresholding);
    EXPECT_EQ(c.resolutions[SDK_RES_X].kind, 0);
    EXPECT_EQ(c.resolutions[SDK_RES_X].values,
              (std::vector<SDKRationalC>{SDKRationalC(200), SDKRationalC(100), SDKRationalC(1200), SDKRationalC(100)}));
}

TEST_F(ProbeTest, GrayDepthsGiveModesAndMaskBits)
{
    SDKCapabilitiesC &c = probe({SDKDefaultNumber(1100, 1), SDKDefaultNumber(1105, 0x80)});
    // A mode holds the sample count in its second byte and the depth in its lowest: 0x108 is one
    // sample of 8 bits.
    EXPECT_EQ(values_of(c.modes), (Values{0x101, 0x108}));
    // Gray depth n sets bit n - 1 of the mask: depth 1 gives 0x01 and depth 8 gives 0x80, together
    // 0x81.
    EXPECT_EQ(driver.m_modeMask, 0x81u);
    // Row 1105 uses the same bits, and 0x80 names depth 8 alone; depth 1 is listed although its
    // bit is clear.
    EXPECT_EQ(values_of(c.grayDepths), (Values{1, 8}));
    EXPECT_EQ(values_of(c.stdGrayDepths), (Values{1, 8}));
    EXPECT_EQ(values_of(c.sampleCounts), (Values{1}));

    // The 4-bit switch adds depth 4 even without its bit.
    SDKCapabilitiesC &d = probe({SDKDefaultNumber(1100, 1), SDKDefaultNumber(1105, 0x82), SDKDefaultNumber(13500, 1)});
    // d is the same object as c, so the checks of the first probe have to stand before the second
    // one. 0x82 names depths 2 and 8.
    EXPECT_EQ(values_of(d.grayDepths), (Values{1, 2, 4, 8}));
    // Depth 2 is missing from the standard list, while the switched-on depth 4 is in both.
    EXPECT_EQ(values_of(d.stdGrayDepths), (Values{1, 4, 8}));
}

TEST_F(ProbeTest, ColourDepthsAndPaletteModes)
{
    // Depths 1, 2, 4 and 8 with both palette bits.
    SDKCapabilitiesC &c = probe({SDKDefaultNumber(1200, 1), SDKDefaultNumber(1205, 0x8B), SDKDefaultNumber(13300, 3)});
    EXPECT_TRUE(driver.m_colour3Bit);
    EXPECT_TRUE(driver.m_colour6Bit);
    // 0x8B has the bits of depths 1, 2, 4 and 8, but depth 2 shows up in this flag and not in
    // colourDepths.
    EXPECT_TRUE(c.colour2Bit);
    EXPECT_EQ(values_of(c.sampleCounts), (Values{3}));
    EXPECT_EQ(values_of(c.colourDepths), (Values{1, 4, 8}));
    EXPECT_EQ(values_of(c.stdColourDepths), (Values{8}));
    // The first three are plain modes of three samples. The last four carry more above their low
    // 16 bits and are the four that paletteModeCount counts; 0x3030104, for one, has one sample of
    // 4 bits in its low half.
    EXPECT_EQ(values_of(c.modes), (Values{0x301, 0x304, 0x308, 0x3030104, 0x6030108, 0xC030108, 0x20108}));
    EXPECT_EQ(values_of(c.stdModes), (Values{0x308}));
    EXPECT_EQ(c.paletteModeCount, 4);
    // Colour depth n sets bit 15 + n: depths 1, 4 and 8 give 0x10000, 0x80000 and 0x800000. The
    // palette modes account for the top three bits.
    EXPECT_EQ(driver.m_modeMask, 0x10000u | 0x80000u | 0x800000u | 0xC0000000u | 0x20000000u);
    EXPECT_EQ(driver.m_paletteBits, 3u);
    EXPECT_TRUE(driver.IsPaletteOutputPossible());
}

TEST_F(ProbeTest, CompressionsPerKind)
{
    SDKCapabilitiesC &c =
        probe({SDKDefaultNumber(1004, 0x3F), SDKDefaultNumber(1104, 0x62), SDKDefaultNumber(1204, 0x40), SDKDefaultNumber(1206, 6)});
    // The lists hold TIFF compression codes. 0x3F has six bits set but gives five entries, since
    // the one- and two-dimensional forms of Group 3 share code 3.
    EXPECT_EQ(values_of(c.compressions[SDK_KIND_BITONAL]), (Values{1, 3, 4, 5, 34661}));
    // 0x62 leaves bit 0 clear, so code 1 is not listed; the empty section, by contrast, falls back
    // to code 1 alone.
    EXPECT_EQ(values_of(c.compressions[SDK_KIND_GRAY]), (Values{3, 34661, 6}));
    EXPECT_EQ(values_of(c.compressions[SDK_KIND_COLOUR]), (Values{6}));
    EXPECT_TRUE(c.group3OneD && c.group3TwoD && c.group4 && c.jbigBitonal && c.jbigGray && c.jpeg && c.jpegGray);
    // Compared with the empty section, planar gains 2 and chunky is cleared, although 1 stays in
    // the list.
    EXPECT_EQ(values_of(c.planar), (Values{1, 2}));
    EXPECT_FALSE(c.chunky);
}

TEST_F(ProbeTest, ScanTypes)
{
    // Type 0 leads each list, even for 4 and 0x382, whose bit 0 is clear.
    struct Row {
        LONG bits;
        Values list;
        DWORD adjusted;
        DWORD flags;
    } rows[] = {
        {37, {0}, 37, 0x10003 | 0x200000},
        {7357, {0, 2, 3, 4}, 7357, 0x8290007}, // this driver's value
        {4, {0, 3}, 0x64, 0x250001},           // bits 0x60 added
        {0x382, {0, 1, 2, 3, 4, 5, 6}, 0x382, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.bits);
        // Each pass probes the same driver again, so lists and flags must be rebuilt from nothing:
        // the last row expects flags of 0 right after a row that set 0x250001.
        SDKCapabilitiesC &c = probe({SDKDefaultNumber(11100, r.bits)});
        EXPECT_EQ(values_of(c.scanTypes), r.list);
        EXPECT_EQ(c.scanTypeBits, r.adjusted);
        EXPECT_EQ(c.scanTypeFlags, r.flags);
    }
}

TEST_F(ProbeTest, ResolutionSets)
{
    SDKCapabilitiesC &c = probe({SDKDefaultNumber(5000, 1), SDKDefaultNumber(5004, 300), SDKDefaultNumber(5010, 100),
                                 SDKDefaultNumber(5011, 150), SDKDefaultNumber(5012, 300), SDKDefaultNumber(6000, 0),
                                 SDKDefaultNumber(6001, 50), SDKDefaultNumber(6003, 10), SDKDefaultNumber(8000, 2)});
    // Row 5004 gives the first value and the rows from 5010 on follow in order. The 300 stands
    // twice because the first value is not removed from the list behind it.
    EXPECT_EQ(c.resolutions[0].values,
              (std::vector<SDKRationalC>{SDKRationalC(300), SDKRationalC(100), SDKRationalC(150), SDKRationalC(300)}));
    // Rows 6001 and 6003 replace the second and fourth values; the first and third keep the 200
    // and 1200 of an empty section.
    EXPECT_EQ(c.resolutions[1].values,
              (std::vector<SDKRationalC>{SDKRationalC(200), SDKRationalC(50), SDKRationalC(1200), SDKRationalC(10)}));
    EXPECT_EQ(c.resolutions[SDK_RES_Y].kind, 2);
    EXPECT_TRUE(c.resolutions[SDK_RES_Y].values.empty());
}

TEST_F(ProbeTest, PageSizesOfTheModel)
{
    SDKCapabilitiesC &c = probe({SDKDefaultText(3000, "Letter - 8.5 x 11 in,8.5in, 11in"),
                                 SDKDefaultText(3001, "A4 - 210 x 297 mm,21.0cm,29.7cm"),
                                 SDKDefaultText(3002, "Legal - 8.5 x 14 in,8.5in, 14in"), SDKDefaultText(3102, "8 1/2"),
                                 SDKDefaultText(3106, "14"), SDKDefaultNumber(3101, 64), SDKDefaultNumber(3108, 2)});
    // Row 3000 does not enter the list: it starts with row 3001 and ends with the entry for the
    // scanner's maximum.
    ASSERT_EQ(c.pageSizes.size(), 3u);
    EXPECT_STREQ(c.pageSizes[0].text.Get(), "A4 - 210 x 297 mm");
    // Centimetres become exact inches: 21.0 / 2.54 is 2100/254, with no rounding.
    EXPECT_EQ(SDKUnpackMeasure(c.pageSizes[0].value), SDKRationalC(2100, 254));
    EXPECT_STREQ(c.pageSizes[1].text.Get(), "Legal - 8.5 x 14 in");
    EXPECT_EQ(SDKUnpackMeasure(c.pageSizes[1].extra), SDKRationalC(14));
    EXPECT_STREQ(c.pageSizes[2].text.Get(), "Scanner's Maximum");
    EXPECT_EQ(SDKUnpackMeasure(c.pageSizes[2].value), SDKRationalC(17, 2));
    EXPECT_EQ(SDKUnpackMeasure(c.pageSizes[2].extra), SDKRationalC(14));
    EXPECT_EQ(c.maxWidth, SDKRationalC(17, 2));
    EXPECT_EQ(c.minWidthPixels, 64);
    EXPECT_EQ(c.widthChoice, 2);
}

TEST_F(ProbeTest, LimitsAndSwitches)
{
    SDKCapabilitiesC &c = probe({SDKDefaultNumber(11000, 9), SDKDefaultNumber(11001, 0), SDKDefaultNumber(13001, 0),
                                 SDKDefaultNumber(13002, 1), SDKDefaultNumber(13400, 1), SDKDefaultNumber(11105, 1),
                                 SDKDefaultNumber(3200, 0), SDKDefaultNumber(3203, 0), SDKDefaultNumber(3201, -2),
                                 SDKDefaultText(1050, "None"), SDKDefaultText(1051, "Error Diffusion")});
    EXPECT_EQ(c.scanAheadPages, 9);
    // The row's number is scaled before it is used: 0x400000, probed at the end of this test, fits
    // 32 bits itself and passes them only as a count of bytes.
    EXPECT_EQ(c.scanAheadBytes, 0x7FFFFFFF); // 0: no limit
    EXPECT_EQ(c.axisMode, 0);
    // Row 13002 takes effect here because the axis mode is 0; axis mode 1 would force this back to
    // 0.
    EXPECT_EQ(c.windowMode, 1);
    EXPECT_TRUE(c.softwareThresholding);
    EXPECT_TRUE(c.orientationSwitch);
    EXPECT_EQ(c.widthOffsetAlign, 1); // 0 counts as 1
    EXPECT_EQ(c.lengthStep, 1);
    // The 0 of row 3203 becomes 1 above, but a negative step is kept as it stands.
    EXPECT_EQ(c.widthStep, -2);
    ASSERT_EQ(c.dithers.size(), 2u);
    EXPECT_STREQ(c.dithers[1].text.Get(), "Error Diffusion");
    // Dither values count from 1 in the order of the rows, so the text of row 1051 gets 2.
    EXPECT_EQ(c.dithers[1].value, 2);
    // A byte limit past 32 bits is no limit either.
    EXPECT_EQ(probe({SDKDefaultNumber(11001, 0x400000)}).scanAheadBytes, 0x7FFFFFFF);
}

TEST(ModuleBaseName, IsTheFileNameBeforeItsFirstDot)
{
    char name[MAX_PATH] = {0};
    SDKModuleBaseName(SDKModuleHandle(), name, sizeof name);
    EXPECT_STREQ(name, "framework_driver_tests");

    // Several dots tell the first from the last: cutting at the last dot would give "a.b.c" and
    // not "a".
    std::string copy = temp_path("a.b.c.pxn");
    ASSERT_TRUE(CopyFileA((program_file("THR.dll")).c_str(), copy.c_str(), FALSE));
    HMODULE module = LoadLibraryExA(copy.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(module, nullptr);
    SDKModuleBaseName(module, name, sizeof name);
    EXPECT_STREQ(name, "a");
    // The module has to be unloaded before the delete, because Windows does not delete a file that
    // is still mapped as a module.
    FreeLibrary(module);
    DeleteFileA(copy.c_str());
}

TEST(PackedMeasures, KeepSixteenBitsEach)
{
    // The numerator sits in the low word and the denominator in the high word: 17/2 is 0x0011
    // below 0x0002.
    EXPECT_EQ(SDKPackMeasure(SDKRationalC(17, 2)), LONG(0x20011));
    EXPECT_EQ(SDKUnpackMeasure(0x20011), SDKRationalC(17, 2));
    // Parts past 16 bits: the nearest value that fits.
    EXPECT_EQ(SDKUnpackMeasure(SDKPackMeasure(SDKRationalC(100000, 3))), SDKRationalC(33333));
    // The denominator stops at 65535, the largest 16-bit value. In the line above, 100000/3 is
    // about 33333.33, and no fraction with both parts in range lies nearer than 33333/1.
    EXPECT_EQ(SDKUnpackMeasure(SDKPackMeasure(SDKRationalC(1, 100000))), SDKRationalC(1, 65535));
    EXPECT_EQ(SDKUnpackMeasure(SDKPackMeasure(SDKRationalC(-3, 2))), SDKRationalC(0));
    EXPECT_EQ(SDKUnpackMeasure(0x11), SDKRationalC(17)); // a zero denominator reads as 1
}

} // namespace
