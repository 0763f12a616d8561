// Window geometry of a started test driver: pixel format, alignment, pixel
// limits and window pixels over set capability results and area tags.
#include "pix_fixture.h"

#include "capabilities.h"

namespace {

class GeometryTest : public PixTest {
protected:
    void SetUp() override
    {
        PixTest::SetUp();
        SDKCapabilitiesC &c = driver->m_caps;
        c.axisMode = 1;
        c.windowMode = 1;
        c.minWidth = SDKRationalC(1, 2);
        c.maxWidth = SDKRationalC(17, 2);
        c.minLength = SDKRationalC(1);
        c.maxLength = SDKRationalC(14);
        c.minWidthPixels = 64;
        c.widthOffsetAlign = 8;
        c.widthStep = 4;
        auto &pages = driver->TagAs<FixtureAsciiTag>("PageSize").choice;
        pages.items = {{"Letter", SDKPackMeasure(SDKRationalC(17, 2)), SDKPackMeasure(SDKRationalC(11))},
                       {"Short", SDKPackMeasure(SDKRationalC(4)), SDKPackMeasure(SDKRationalC(8))}};
        pages.defaultItem = SDKChoiceAsciiItemC("Letter");
        driver->FindTag(TEST_TAG_PAGE_SIZE)->SetAscii("Letter");
    }

    void area(LONG axis, SDKRationalC position, SDKRationalC size)
    {
        driver->FindTagByName(axis == 1 ? "XPositionInch" : "YPositionInch")->SetRational(0, position);
        driver->FindTagByName(axis == 1 ? "ImageWidthInch" : "ImageLengthInch")->SetRational(0, size);
    }
};

TEST_F(GeometryTest, BitsPerPixelAndBytesPerLine)
{
    driver->m_tagBitsPerSample = driver->FindTag(TEST_TAG_GAMMA); // any depth, not only a listed one
    const LONG rows[][2] = {{1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16}, {16, 16}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r[0]);
        driver->m_tagBitsPerSample->SetLong(0, r[0]);
        EXPECT_EQ(driver->GetBitsPerPixel(), r[1]);
    }
    driver->FindTagByName("ImageWidth")->SetLong(0, 101);
    driver->m_tagBitsPerSample->SetLong(0, 1);
    EXPECT_EQ(driver->GetBytesPerLine(), 13);
    driver->m_tagBitsPerSample->SetLong(0, 8);
    EXPECT_EQ(driver->GetBytesPerLine(), 101);
}

TEST_F(GeometryTest, AnAlignmentInBytesIsCountedInPixels)
{
    driver->m_caps.widthOffsetAlign = -2;
    LONG alignment = 0, step = 0;
    driver->FindTag(TEST_TAG_BITS_PER_SAMPLE)->SetLong(0, 8);
    driver->GetAxisAlignment(1, alignment, step); // X is turned here: the width rules
    EXPECT_EQ(alignment, 2);
    EXPECT_EQ(step, 4);
    driver->FindTag(TEST_TAG_BITS_PER_SAMPLE)->SetLong(0, 1);
    driver->GetAxisAlignment(1, alignment, step);
    EXPECT_EQ(alignment, 16);
    driver->GetAxisAlignment(0, alignment, step); // Y: the length rules
    EXPECT_EQ(alignment, 1);
    EXPECT_EQ(step, 1);
}

TEST_F(GeometryTest, PixelLimitsAndWindowPixels)
{
    LONG minPixels, maxPixels, step, alignment;
    driver->PixelLimits(1, minPixels, maxPixels, step, alignment);
    EXPECT_EQ(minPixels, 100);  // 1/2 inch at 200 dpi
    EXPECT_EQ(maxPixels, 1700); // the page's width
    driver->PixelLimits(0, minPixels, maxPixels, step, alignment);
    EXPECT_EQ(minPixels, 200);
    EXPECT_EQ(maxPixels, 2200); // the page's length

    struct Row {
        LONG axis;
        SDKRationalC position, size;
        LONG offset, extent;
    } rows[] = {
        {1, SDKRationalC(1, 2), SDKRationalC(2), 96, 404},   // aligned to 8, what was cut off added, stepped by 4
        {1, SDKRationalC(8), SDKRationalC(2), 1600, 100},    // cut back at the page's width
        {1, SDKRationalC(0), SDKRationalC(1, 10), 0, 100},   // at least the minimum
        {0, SDKRationalC(1), SDKRationalC(2), 200, 400},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.offset);
        area(r.axis, r.position, r.size);
        EXPECT_EQ(driver->WindowPixels(r.axis, false), r.offset);
        EXPECT_EQ(driver->WindowPixels(r.axis, true), r.extent);
        EXPECT_EQ(driver->OrientedWindowPixels(r.axis, false), r.offset); // window mode 1
    }
}

// The model's pixel floor holds at any resolution; a floor with the
// resolution it was counted at is a measure, in pixels at the resolution in
// force (rounded up), for the limits and the window pixels alike.
TEST_F(GeometryTest, APixelFloorWithItsResolutionIsAMeasure)
{
    SDKCapabilitiesC &c = driver->m_caps;
    c.minLength = SDKRationalC(0);
    c.minLengthPixels = 600;
    SDKTagBaseC *yres = driver->FindTagByName("YResolution");
    area(0, SDKRationalC(0), SDKRationalC(1, 10));
    const struct {
        LONG at, dpi, floor;
    } rows[] = {
        {0, 100, 600}, {0, 600, 600}, // pixels at any resolution
        {300, 100, 200}, {300, 150, 300}, {300, 250, 500}, {300, 300, 600}, {300, 600, 1200},
        {355, 100, 170}, {450, 100, 134}, // 169.01 and 133.33, rounded up
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.dpi) + " dpi, counted at " + std::to_string(r.at));
        c.minLengthPixelsAt = SDKRationalC(r.at);
        yres->SetRational(0, SDKRationalC(r.dpi));
        LONG minPixels, maxPixels, step, alignment;
        driver->PixelLimits(0, minPixels, maxPixels, step, alignment);
        EXPECT_EQ(minPixels, r.floor);
        EXPECT_EQ(driver->WindowPixels(0, true), r.floor) << "a smaller window is brought to the floor";
        EXPECT_EQ(SDKMinPixelsAt(c, false, SDKRationalC(r.dpi)), r.floor);
        EXPECT_EQ(SDKMinInches(c, false, SDKRationalC(r.dpi)), SDKRationalC(600, r.at ? r.at : r.dpi));
    }
}

TEST_F(GeometryTest, AMirroredPageCountsItsOffsetFromTheOtherEnd)
{
    driver->m_caps.windowMode = 0;
    driver->m_tagScanOrientation = driver->FindTag(TEST_TAG_GAMMA);
    driver->m_tagDataOrientation = driver->FindTag(TEST_TAG_BRIGHTNESS);
    driver->m_tagScanOrientation->SetLong(0, 3);
    driver->m_tagDataOrientation->SetLong(0, 1);
    area(0, SDKRationalC(1), SDKRationalC(2));
    EXPECT_EQ(driver->OrientedWindowPixels(0, true), 400);
    EXPECT_EQ(driver->OrientedWindowPixels(0, false), 2200 - 200 - 400);
    driver->m_tagScanOrientation->SetLong(0, 1); // not mirrored
    EXPECT_EQ(driver->OrientedWindowPixels(0, false), driver->WindowPixels(0, false));
    // Not turned: each axis is its own, the width stays the width.
    area(1, SDKRationalC(1, 2), SDKRationalC(2));
    EXPECT_EQ(driver->OrientedWindowPixels(1, true), driver->WindowPixels(1, true));
    EXPECT_EQ(driver->OrientedWindowPixels(0, true), 400);
    // Turned a quarter: the axes change places.
    driver->m_tagScanOrientation->SetLong(0, 2);
    EXPECT_EQ(driver->OrientedWindowPixels(1, true), driver->WindowPixels(0, true));
    EXPECT_EQ(driver->OrientedWindowPixels(0, true), driver->WindowPixels(1, true));
}

TEST_F(GeometryTest, APageFitsTurnedWhenItsLengthIsWithinTheWidth)
{
    EXPECT_FALSE(driver->FitsTurned()); // 11 inches against 8.5 x 1.05
    driver->FindTag(TEST_TAG_PAGE_SIZE)->SetAscii("Short");
    EXPECT_TRUE(driver->FitsTurned());
    driver->m_tagPageSize = nullptr;
    EXPECT_FALSE(driver->FitsTurned());
}

} // namespace
