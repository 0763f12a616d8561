// A flatbed page turned on the filter thread: the installed DE550.pxn over
// the simulated DOV.dll, with the axis mode (13001) at 1 for the whole
// process, so a DataOrientation a quarter from ScanOrientation sends the
// page through the "PIXROT" element, as an ISIS application sees it.
#include <string>
#include <vector>

#include "host_settings.h"
#include "installed_flatbed.h"
#include "isis_tags.h"

namespace {

constexpr LONG kDpi = 100;


class OrientationFilter : public RotatedFlatbedTest {
protected:
    void SetUp() override
    {
        RotatedFlatbedTest::SetUp();
    }

    // Scans one grey flatbed page with the orientations given.
    HostPage scan(LONG scanOrientation, LONG dataOrientation)
    {
        pipe = HostPipe();
        EXPECT_EQ(driver.Create(), 0);
        EXPECT_EQ(driver.Start(), 0);
        HostSettings s;
        s.samples = 1;
        s.dpi = kDpi;
        std::string refusal;
        EXPECT_TRUE(host_set_settings(driver, s, &refusal)) << refusal;
        EXPECT_EQ(driver.SetLong(ISIS_TAG_SCAN_ORIENTATION, scanOrientation), 0);
        EXPECT_EQ(driver.SetLong(ISIS_TAG_DATA_ORIENTATION, dataOrientation), 0);
        EXPECT_EQ(driver.SetNext(HostPipe::Entry, &pipe), 0);
        PIXNEXTELEMENT record = {};
        EXPECT_EQ(driver.Call(PIX_DRV_NSTACK, 0, ptr(&record)), 0);
        pipe.BeginWindow();
        EXPECT_EQ(driver.Call(PIX_DRV_NPAGE, 0, ptr(&record)), 0);
        std::vector<BYTE> buffer(0xFFFF);
        LONG status;
        while ((status = driver.Call(PIX_DRV_DATA, 0xFFFF, ptr(buffer.data()))) > 0)
            EXPECT_LE(status, 0xFFFF);
        EXPECT_EQ(host_code(status), PIX_ERR_END_OF_ZONE);
        EXPECT_EQ(driver.Call(PIX_DRV_EPAGE, 0, 0), 0);
        EXPECT_EQ(driver.Call(PIX_DRV_ESTACK, 0, 0), 0);
        HostPage page = pipe.Page();
        driver.SetNext(nullptr, nullptr);
        driver.End();
        return page;
    }
};

// DataOrientation a quarter from ScanOrientation: the page arrives turned a
// quarter clockwise, each byte where a plain rotation puts it, so the "TOP"
// arrow printed at the sheet's top right stands at the right of its bottom.
TEST_F(OrientationFilter, AQuarterFromTheScanOrientationTurnsTheFlatbedPage)
{
    const HostPage plain = scan(1, 1);
    ASSERT_EQ(plain.samples, 1);
    ASSERT_EQ(plain.bits, 8);
    ASSERT_GT(plain.width, 0);
    ASSERT_EQ(LONGLONG(plain.bytes.size()), LONGLONG(plain.width) * plain.length);
    EXPECT_EQ(plain.longs.count(ISIS_TAG_ORIENTATION), 0u);
    const HostPage turned = scan(1, 2);
    ASSERT_EQ(turned.width, plain.length);
    ASSERT_EQ(turned.length, plain.width);
    ASSERT_EQ(turned.bytes.size(), plain.bytes.size());
    EXPECT_EQ(turned.longs.count(ISIS_TAG_ORIENTATION), 0u) << "the element takes the Orientation tag";
    DOV_TEST_IMAGE delivered = {};
    ASSERT_EQ(hooks.images(1, &delivered), 2);
    EXPECT_EQ(delivered.width, plain.width) << "the device delivered the page unturned";
    EXPECT_EQ(delivered.length, plain.length);
    LONG misplaced = 0;
    for (LONG y = 0; y < plain.length; ++y)
        for (LONG x = 0; x < plain.width; ++x)
            misplaced += turned.bytes[size_t(x) * size_t(turned.width) + size_t(plain.length - 1 - y)] !=
                         plain.bytes[size_t(y) * size_t(plain.width) + size_t(x)];
    EXPECT_EQ(misplaced, 0);
    // "^ TOP": 0.4 inch high, 0.8 inch down from the top, from 2 inches left of the right edge.
    const double w = double(plain.width) / kDpi, h = double(turned.width) / kDpi;
    EXPECT_GT(dark_in(plain, kDpi, w - 2.0, 0.8, w - 0.2, 1.2), 0);
    EXPECT_GT(dark_in(turned, kDpi, h - 1.2, w - 2.0, h - 0.8, w - 0.2), 0) << "the arrow is at the right of the bottom";
}

} // namespace
