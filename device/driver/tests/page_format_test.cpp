// Pages after a format tag was set just outside its choice, through the
// installed DE550.pxn over the simulated DOV.dll, as an ISIS application
// sends it: PhotoMetric 3 (a palette) set while the colour mode offers only
// RGB, then the black-and-white mode. The scan thread reads the window's
// format as the device is sent it, and the driver makes no palettes: each
// page comes, within a bounded wait, as PixMain reads it, one sample of one
// bit at its size, from either place, also scanned ahead.
#include <string>

#include "installed_flatbed.h"
#include "isis_tags.h"

namespace {

constexpr LONG kDpi = 100;
constexpr const char *kPageSize = "A6R - 148 x 105 mm"; // a small page of both places
constexpr DWORD kBoundMs = 60000; // a page that takes longer does not come

// The application's yield function: it asks to stop once the bound is over.
DWORD g_since = 0;
LONG WINAPI bounded_yield() { return GetTickCount() - g_since > kBoundMs ? LONG(PIX_ERR_CANCEL) : 0; }

struct Row {
    const char *id;
    LONG place;
    LONG sheets;
    bool ahead; // scanned ahead, as many sheets as the run may
};
const Row kRows[] = {
    {"Flatbed", HOST_PLACE_FLATBED, 1, false},
    {"FeederScannedAhead", HOST_PLACE_FEEDER, 2, true},
};

class PageFormat : public InstalledFlatbedTest, public ::testing::WithParamInterface<Row> {};

TEST_P(PageFormat, APaletteSetOutsideTheColourChoiceLeavesBlackAndWhitePagesWhole)
{
    const Row &r = GetParam();
    ASSERT_EQ(driver.Create(), 0);
    ASSERT_EQ(driver.Start(), 0);
    HostSettings s;
    s.place = r.place;
    s.samples = 3;
    s.bits = 8;
    s.dpi = kDpi;
    s.pageSize = kPageSize;
    s.pages = r.sheets;
    std::string refusal;
    ASSERT_TRUE(host_set_settings(driver, s, &refusal)) << refusal;
    EXPECT_EQ(driver.SetLong(ISIS_TAG_PHOTOMETRIC, TIFF_PHOTOMETRIC_PALETTE), 0);
    EXPECT_EQ(driver.SetLong(ISIS_TAG_SAMPLES_PER_PIXEL, 1), 0);
    EXPECT_EQ(driver.SetLong(ISIS_TAG_BITS_PER_SAMPLE, 1), 0);
    if (r.ahead) {
        EXPECT_EQ(driver.SetLong(ISIS_TAG_SCAN_AHEAD, 1), 0);
        EXPECT_EQ(driver.SetLong(ISIS_TAG_SCAN_AHEAD_MAX_PAGES, 50), 0);
    }
    hooks.setPages(r.sheets + 1, TRUE);
    LONG width = 0, length = 0, samples = 0, bits = 0;
    EXPECT_EQ(driver.GetLong(ISIS_TAG_IMAGE_WIDTH, &width), 0);
    EXPECT_EQ(driver.GetLong(ISIS_TAG_IMAGE_LENGTH, &length), 0);
    EXPECT_EQ(driver.GetLong(ISIS_TAG_SAMPLES_PER_PIXEL, &samples), 0);
    EXPECT_EQ(driver.GetLong(ISIS_TAG_BITS_PER_SAMPLE, &bits), 0);
    EXPECT_EQ(samples, 1);
    EXPECT_EQ(bits, 1);

    g_since = GetTickCount();
    ASSERT_EQ(driver.SetLong(ISIS_TAG_YIELD_PROC, LONG(reinterpret_cast<INT_PTR>(&bounded_yield))), 0);
    LONG n = 0;
    HostScanFailure failure;
    const LONG status = host_scan(
        driver, s, pipe,
        [&](const HostPage &page) {
            SCOPED_TRACE("sheet " + std::to_string(++n));
            EXPECT_EQ(page.samples, 1);
            EXPECT_EQ(page.bits, 1);
            EXPECT_EQ(page.width, width);
            EXPECT_EQ(page.length, length);
            EXPECT_EQ(LONGLONG(page.bytes.size()), LONGLONG(page.RowBytes()) * page.length);
            return true;
        },
        &failure);
    EXPECT_EQ(status, 0) << host_message_name(failure.message) << " answered 0x" << std::hex << failure.status
                         << std::dec << " after " << GetTickCount() - g_since << " ms";
    EXPECT_EQ(n, r.sheets);
    if (r.ahead) {
        EXPECT_GE(driver.Call(PIX_DRV_SCANAHEADCLEAR, 0, 0), 0);
    }
    EXPECT_EQ(driver.SetLong(ISIS_TAG_YIELD_PROC, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Places, PageFormat, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.id); });

} // namespace
