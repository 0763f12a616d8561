// The whole scan: the host loads the installed DE550.pxn, which drives the
// installed simulator DOV.dll (the very module the hooks reach); pages come
// down the ISIS pipe and are written and read back through WIC.
#include <gtest/gtest.h>

#include <objbase.h>

#include <string>
#include <vector>

#include "dov_hooks.h"
#include "host_driver.h"
#include "host_run.h"
#include "image_file.h"

namespace {

constexpr const char *kSection = "DE550"; // the driver module's own section
constexpr const char *kModel = "Dezode QJ w/flatbed";

std::string ini_value(const char *key)
{
    char text[256] = {0};
    GetPrivateProfileStringA(kSection, key, "\x01", text, sizeof text, "SETSCAN.INI");
    return text;
}

std::wstring wide(const std::string &s) { return std::wstring(s.begin(), s.end()); }

// Pixel (x, y) of a 24-bit image as red, green, blue.
std::vector<int> rgb_at(const HostImageInfo &info, UINT x, UINT y)
{
    const BYTE *p = &info.rows[size_t(y) * info.stride + size_t(x) * 3];
    return {p[2], p[1], p[0]};
}

class HostScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hooks.ok()) << "DOV.dll not loadable from " << DovInstalledPath();
        hooks.reset();
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        for (const char *key : {"Model", "Connection"})
            saved.push_back(ini_value(key));
        WritePrivateProfileStringA(kSection, "Model", kModel, "SETSCAN.INI");
        WritePrivateProfileStringA(kSection, "Connection", "None", "SETSCAN.INI");
        char temp[MAX_PATH] = {0};
        GetTempPathA(MAX_PATH, temp);
        out = std::string(temp) + "host_scan_tests";
        CreateDirectoryA(out.c_str(), nullptr);
        options.outDir = out;
    }

    void TearDown() override
    {
        const char *keys[] = {"Model", "Connection"};
        for (size_t i = 0; i < saved.size(); ++i)
            WritePrivateProfileStringA(kSection, keys[i], saved[i] == "\x01" ? nullptr : saved[i].c_str(),
                                       "SETSCAN.INI");
        for (const std::string &f : files)
            DeleteFileA(f.c_str());
        RemoveDirectoryA(out.c_str());
        EXPECT_EQ(hooks.liveObjects(), 0) << "the driver released every object of the library";
        hooks.reset();
        CoUninitialize();
    }

    std::vector<DOV_TEST_IMAGE> images() const
    {
        std::vector<DOV_TEST_IMAGE> v;
        DOV_TEST_IMAGE image;
        for (LONG i = 0, n = hooks.images(0, &image); i < n; ++i) {
            hooks.images(i, &image);
            v.push_back(image);
        }
        return v;
    }

    HostImageInfo read(const std::string &path)
    {
        HostImageInfo info;
        EXPECT_EQ(host_read_image(wide(path), &info), S_OK) << path;
        return info;
    }

    std::string file(const char *name) const { return out + "\\" + name; }

    DovHooks hooks;
    HostOptions options;
    HostPipe pipe;
    std::vector<std::string> files;
    std::vector<std::string> saved;
    std::string out;
};

// What `./run scan` does with no options: one colour page from the
// flatbed at 300 dpi, a Letter sheet, as a TIFF file.
TEST_F(HostScan, DefaultsScanOneColourPageFromTheFlatbed)
{
    ASSERT_EQ(host_run(options, pipe, &files), 0);
    ASSERT_EQ(files, std::vector<std::string>{file("page1-front.tif")});
    HostImageInfo info = read(files[0]);
    EXPECT_EQ(info.width, 2550u);
    EXPECT_EQ(info.height, 3300u);
    EXPECT_EQ(info.pixels, HostPixels::Rgb24);
    EXPECT_DOUBLE_EQ(info.xdpi, 300);
    EXPECT_DOUBLE_EQ(info.ydpi, 300);
    ASSERT_EQ(info.rows.size(), size_t(2550) * 3 * 3300);
    // The sheet's first colour patch is red, the paper white: the samples
    // arrive in red, green, blue order and the rows from the top.
    EXPECT_EQ(rgb_at(info, 375, 3300 - 600), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(rgb_at(info, 2000, 1650), (std::vector<int>{255, 255, 255}));
    std::vector<DOV_TEST_IMAGE> delivered = images();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].unit, DOV_UNIT_FLATBED);
    EXPECT_EQ(delivered[0].bytes, 2550 * 3 * 3300);
    // The format reached the next element as tag sets.
    EXPECT_EQ(pipe.Page().longs[ISIS_TAG_SAMPLES_PER_PIXEL], 3);
    EXPECT_EQ(pipe.Page().longs[ISIS_TAG_BITS_PER_SAMPLE], 8);
    EXPECT_EQ(pipe.Page().longs[ISIS_TAG_PHOTOMETRIC], 2);
    // The element saw the window's stack and page start and end.
    std::vector<DWORD> pipeMessages = {PIX_DRV_NSTACK, PIX_DRV_NPAGE, PIX_DRV_EPAGE, PIX_DRV_ESTACK};
    EXPECT_EQ(pipe.Messages(), pipeMessages);
}

// Every mode and a resolution and page size of each, from the flatbed.
TEST_F(HostScan, ModesResolutionsAndPageSizesGiveTheirImages)
{
    struct Row {
        const char *mode;
        LONG samples, bits, dpi;
        const char *pageSize; // null: the driver's
        UINT width, height;
        HostPixels pixels;
    } rows[] = {
        {"bw", 1, 1, 200, nullptr, 1700, 2200, HostPixels::BlackWhite},
        {"gray", 1, 8, 150, "A5 - 148 x 210 mm", 874, 1240, HostPixels::Gray8},
        {"color", 3, 8, 100, "A6 - 105 x 148 mm", 413, 582, HostPixels::Rgb24},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.mode);
        hooks.reset();
        options.settings.samples = r.samples;
        options.settings.bits = r.bits;
        options.settings.dpi = r.dpi;
        options.settings.pageSize = r.pageSize ? r.pageSize : "";
        options.pattern = std::string(r.mode) + ".png";
        size_t before = files.size();
        ASSERT_EQ(host_run(options, pipe, &files), 0);
        ASSERT_EQ(files.size(), before + 1);
        HostImageInfo info = read(files.back());
        EXPECT_EQ(info.width, r.width);
        EXPECT_EQ(info.height, r.height);
        EXPECT_EQ(info.pixels, r.pixels);
        EXPECT_NEAR(info.xdpi, r.dpi, 0.05); // PNG keeps dots per metre
        if (r.pixels == HostPixels::BlackWhite) {
            // White paper is 1 in a black-and-white file.
            EXPECT_EQ(info.rows[size_t(1100) * info.stride + 155], 0xFF);
        }
    }
}

// Two sheets in the feeder, both sides: four files, front and back of each.
TEST_F(HostScan, TwoFeederSheetsDuplexGiveFourFiles)
{
    hooks.setPages(2, TRUE);
    options.settings.place = 2;
    options.settings.duplex = true;
    options.settings.pages = 0; // until the tray is empty
    options.settings.samples = 1;
    options.settings.bits = 8;
    options.settings.dpi = 100;
    ASSERT_EQ(host_run(options, pipe, &files), 0);
    std::vector<std::string> expected = {file("page1-front.tif"), file("page1-back.tif"), file("page2-front.tif"),
                                         file("page2-back.tif")};
    ASSERT_EQ(files, expected);
    for (const std::string &f : files) {
        SCOPED_TRACE(f);
        HostImageInfo info = read(f);
        EXPECT_EQ(info.width, 850u);
        EXPECT_EQ(info.height, 1100u);
        EXPECT_EQ(info.pixels, HostPixels::Gray8);
    }
    // Each sheet shows its own number (the band of "PAGE n"), and its back
    // differs from its front.
    auto band = [&](const std::string &f) {
        HostImageInfo info = read(f);
        return std::vector<BYTE>(info.rows.begin() + 80 * info.stride, info.rows.begin() + 250 * info.stride);
    };
    EXPECT_NE(band(files[0]), band(files[2]));
    EXPECT_NE(band(files[0]), band(files[1]));
    std::vector<DOV_TEST_IMAGE> delivered = images();
    ASSERT_EQ(delivered.size(), 4u);
    for (size_t i = 0; i < delivered.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(delivered[i].unit, DOV_UNIT_FEEDER);
        EXPECT_EQ(delivered[i].back, LONG(i % 2));
    }
}

// Automatic place: the feeder while it has paper, else the flatbed.
TEST_F(HostScan, AutomaticPlaceTakesTheFeederWhileItHasPaper)
{
    options.settings.place = 0;
    options.settings.dpi = 100;
    struct Row {
        LONG sheets;
        LONG unit;
    } rows[] = {{1, DOV_UNIT_FEEDER}, {0, DOV_UNIT_FLATBED}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.sheets);
        hooks.reset();
        hooks.setPages(r.sheets, TRUE);
        options.pattern = "auto" + std::to_string(r.sheets) + ".tif";
        ASSERT_EQ(host_run(options, pipe, &files), 0);
        std::vector<DOV_TEST_IMAGE> delivered = images();
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(delivered[0].unit, r.unit);
    }
}

// A failing library ScanForwardTags: the start of the page answers its
// status, and no tag set nor data of that window reaches the next element.
TEST_F(HostScan, FailingForwardTagsAnswersItsStatusAndSendsNoTagSets)
{
    HostDriver driver;
    std::string error;
    ASSERT_TRUE(driver.Load(host_installed_driver(), &error)) << error;
    ASSERT_GE(driver.Create(), 0);
    ASSERT_GE(driver.Start(), 0);
    std::string what;
    options.settings.dpi = 100;
    ASSERT_EQ(host_apply_settings(driver, options.settings, &what), 0) << what;
    hooks.fail("scan.ScanForwardTags", 0, PIX_ERR_CMD_FAILED);
    bool delivered = false;
    LONG code = host_scan(driver, options.settings, pipe, [&](const HostPage &) { return delivered = true; }, &what);
    EXPECT_EQ(code, PIX_ERR_CMD_FAILED);
    EXPECT_EQ(what, "NPAGE");
    EXPECT_FALSE(delivered);
    // The unit state that came before the window may pass; none of the
    // window's format does.
    for (WORD tag : {ISIS_TAG_IMAGE_WIDTH, ISIS_TAG_IMAGE_LENGTH, ISIS_TAG_SAMPLES_PER_PIXEL, ISIS_TAG_BITS_PER_SAMPLE,
                     ISIS_TAG_PHOTOMETRIC, ISIS_TAG_COMPRESSION})
        EXPECT_EQ(pipe.Page().longs.count(tag), 0u) << "tag " << tag;
    EXPECT_TRUE(pipe.Page().bytes.empty());
    EXPECT_EQ(pipe.Page().xres, 0);

    // The driver scans again once the library does.
    hooks.clearFailures();
    code = host_scan(driver, options.settings, pipe, [&](const HostPage &) { return delivered = true; }, &what);
    EXPECT_EQ(code, 0) << what;
    EXPECT_TRUE(delivered);
    EXPECT_EQ(pipe.Page().width, 850);
    EXPECT_EQ(LONG(pipe.Page().bytes.size()), pipe.Page().RowBytes() * pipe.Page().length);
    EXPECT_GE(driver.End(), 0);
}

// Unit state that the library reports during a scan stays with the driver's
// sticky tags after the pages: the feeder was connected and the last page
// delivered was a back.
TEST_F(HostScan, StickyTagsKeepWhatTheLibraryReported)
{
    constexpr WORD kScannerConnected = 0x1728, kLastPageSide = 0x06FF;
    HostDriver driver;
    std::string error;
    ASSERT_TRUE(driver.Load(host_installed_driver(), &error)) << error;
    ASSERT_GE(driver.Create(), 0);
    ASSERT_GE(driver.Start(), 0);
    LONG connected = -1, side = -1;
    ASSERT_EQ(driver.GetLong(kScannerConnected, &connected), 0);
    ASSERT_EQ(driver.GetLong(kLastPageSide, &side), 0);
    EXPECT_EQ(connected, 0);
    EXPECT_EQ(side, 0);

    hooks.setPages(1, TRUE);
    options.settings.place = 2;
    options.settings.duplex = true;
    options.settings.dpi = 100;
    std::string what;
    ASSERT_EQ(host_apply_settings(driver, options.settings, &what), 0) << what;
    int windows = 0;
    ASSERT_EQ(host_scan(driver, options.settings, pipe, [&](const HostPage &) { return ++windows, true; }, &what), 0)
        << what;
    EXPECT_EQ(windows, 2);
    ASSERT_EQ(driver.GetLong(kScannerConnected, &connected), 0);
    ASSERT_EQ(driver.GetLong(kLastPageSide, &side), 0);
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(side, 1);
    EXPECT_GE(driver.End(), 0);
}

// An empty feeder with the feeder place asked for is a no-page failure.
TEST_F(HostScan, EmptyFeederFailsWithNoPage)
{
    hooks.setPages(0, TRUE);
    options.settings.place = 2;
    EXPECT_EQ(host_run(options, pipe, &files), 1);
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(images().empty());
}

TEST(HostOptionsTest, CommandLinesAndFileNames)
{
    struct Row {
        std::vector<const char *> args;
        bool ok;
    } rows[] = {
        {{"--place", "feeder", "--mode", "gray", "--dpi", "200", "--sides", "duplex", "--pages", "3"}, true},
        {{"--place", "glass"}, false},
        {{"--dpi", "0"}, false},
        {{"--dpi"}, false},
        {{"--name", "..\\x.tif"}, false},
        {{"--name", "a.jpg"}, false},
        {{"--frobnicate", "1"}, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.args[0]);
        std::vector<char *> argv = {const_cast<char *>("scanhost")};
        for (const char *a : r.args)
            argv.push_back(const_cast<char *>(a));
        HostOptions o;
        std::string error;
        EXPECT_EQ(host_parse_options(int(argv.size()), argv.data(), &o, &error), r.ok) << error;
        if (r.ok) {
            EXPECT_EQ(o.settings.place, 2);
            EXPECT_EQ(o.settings.samples, 1);
            EXPECT_EQ(o.settings.bits, 8);
            EXPECT_EQ(o.settings.dpi, 200);
            EXPECT_TRUE(o.settings.duplex);
            EXPECT_EQ(o.settings.pages, 3);
        }
    }
    EXPECT_EQ(host_file_name("page{page}-{side}.tif", 2, true, 4), "page2-back.tif");
    EXPECT_EQ(host_file_name("scan{n}.png", 1, false, 7), "scan7.png");
}

} // namespace
