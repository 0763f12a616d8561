// The whole scan through the installed DE550.pxn and DOV.dll (see
// host_fixture.h).
#include "host_fixture.h"

namespace {

// What `./run scan` does with no options: one colour page from the
// flatbed at 300 dpi, a Letter sheet, as a TIFF file.
TEST_F(HostScan, DefaultsScanOneColourPageFromTheFlatbed)
{
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(files, std::vector<std::string>{file("page1-front.tif")});
    EXPECT_EQ(report.lines, std::vector<std::string>{"page1-front.tif           2550 x 3300  color 300 x 300 dpi"});
    EXPECT_EQ(report.failure, "");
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

// Every mode and a resolution and page size of each, from the flatbed; the
// BMP files (indexed pixels for bw and gray) hold the PNG files' pixels.
TEST_F(HostScan, ModesResolutionsAndPageSizesGiveTheirImages)
{
    struct Row {
        const char *mode;
        LONG samples, bits, dpi;
        const char *pageSize; // null: the driver's
        UINT width, height;
        HostPixels pixels;
        const char *format;
    } rows[] = {
        {"bw", 1, 1, 200, nullptr, 1700, 2200, HostPixels::BlackWhite, "png"},
        {"gray", 1, 8, 150, "A5 - 148 x 210 mm", 874, 1240, HostPixels::Gray8, "png"},
        {"color", 3, 8, 100, "A6 - 105 x 148 mm", 413, 582, HostPixels::Rgb24, "png"},
        {"bw", 1, 1, 200, nullptr, 1700, 2200, HostPixels::BlackWhite, "bmp"},
        {"gray", 1, 8, 150, "A5 - 148 x 210 mm", 874, 1240, HostPixels::Gray8, "bmp"},
    };
    std::map<std::string, std::vector<BYTE>> pngRows;
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.mode) + "." + r.format);
        hooks.reset();
        options.settings.samples = r.samples;
        options.settings.bits = r.bits;
        options.settings.dpi = r.dpi;
        options.settings.pageSize = r.pageSize ? r.pageSize : "";
        options.pattern = std::string(r.mode) + "." + r.format;
        size_t before = files.size();
        ASSERT_EQ(run(), 0);
        ASSERT_EQ(files.size(), before + 1);
        HostImageInfo info = read(files.back());
        EXPECT_EQ(info.width, r.width);
        EXPECT_EQ(info.height, r.height);
        EXPECT_EQ(info.pixels, r.pixels);
        EXPECT_NEAR(info.xdpi, r.dpi, 0.05); // PNG and BMP keep dots per metre
        if (r.pixels == HostPixels::BlackWhite) {
            // White paper is 1 in a black-and-white file.
            EXPECT_EQ(info.rows[size_t(1100) * info.stride + 155], 0xFF);
        }
        // The pixels, without the pad bits of each row's last byte.
        if (r.bits == 1 && r.width % 8)
            for (size_t end = info.stride; end <= info.rows.size(); end += info.stride)
                info.rows[end - 1] &= BYTE(0xFF00 >> (r.width % 8));
        if (!strcmp(r.format, "png"))
            pngRows[r.mode] = info.rows;
        else
            EXPECT_TRUE(info.rows == pngRows[r.mode]) << "the same pixels as the PNG file";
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
    ASSERT_EQ(run(), 0);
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
        ASSERT_EQ(run(), 0);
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
    std::string refusal;
    options.settings.dpi = 100;
    ASSERT_TRUE(host_set_settings(driver, options.settings, &refusal)) << refusal;
    hooks.fail("scan.ScanForwardTags", 0, PIX_ERR_CMD_FAILED);
    bool delivered = false;
    HostScanFailure failure;
    LONG code = host_scan(driver, options.settings, pipe, [&](const HostPage &) { return delivered = true; }, &failure);
    EXPECT_EQ(code, PIX_ERR_CMD_FAILED);
    EXPECT_EQ(failure.message, PIX_DRV_NPAGE);
    EXPECT_EQ(failure.sheet, 1);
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
    code = host_scan(driver, options.settings, pipe, [&](const HostPage &) { return delivered = true; }, &failure);
    EXPECT_EQ(code, 0) << host_message_name(failure.message);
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
    std::string refusal;
    ASSERT_TRUE(host_set_settings(driver, options.settings, &refusal)) << refusal;
    int windows = 0;
    HostScanFailure failure;
    ASSERT_EQ(host_scan(driver, options.settings, pipe, [&](const HostPage &) { return ++windows, true; }, &failure), 0)
        << host_message_name(failure.message);
    EXPECT_EQ(windows, 2);
    ASSERT_EQ(driver.GetLong(kScannerConnected, &connected), 0);
    ASSERT_EQ(driver.GetLong(kLastPageSide, &side), 0);
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(side, 1);
    EXPECT_GE(driver.End(), 0);
}

// Runs that end early: a setting the driver does not take ends the run before
// any page with exit 2 and one line naming the option, the value and what the
// driver offers; a failure during the scan names the step and the driver's
// text, keeps the pages delivered whole and leaves no partial file.
TEST_F(HostScan, RunsThatEndEarlyTellWhyAndKeepWholePages)
{
    static const LONG kColourless[] = {1};
    const HostEndRow rows[] = {
        {"resolution beyond the flatbed's", -1, 1, [](HostScan &t) { t.options.settings.dpi = 12345; },
         HOST_EXIT_REFUSED, "--dpi 12345: the flatbed offers 100, 150, 200, 240, 300, 400, 600, 1200 dpi", {}, 0},
        {"page size the driver does not have", -1, 1, [](HostScan &t) { t.options.settings.pageSize = "Nonsense"; },
         HOST_EXIT_REFUSED, "--page-size Nonsense: the flatbed offers \"...", {}, 0},
        {"mode the feeder does not offer", 1, 1,
         [](HostScan &t) {
             t.hooks.setFeederChoice(ISIS_TAG_SAMPLES_PER_PIXEL, 1, kColourless);
             t.options.settings.samples = 3;
         },
         HOST_EXIT_REFUSED, "--mode color: the feeder offers bw, gray", {}, 0},
        {"empty feeder", 0, 1, nullptr, HOST_EXIT_FAILED,
         "sheet 1 front: PIX_DRV_NPAGE failed with -4401: No paper in the feeder", {}, 0},
        {"fewer sheets than asked", 1, 2, nullptr, HOST_EXIT_FAILED,
         "sheet 2 front: PIX_DRV_NPAGE failed with -4401: No paper in the feeder", {"page1-front.tif"}, 1},
        {"library read failing in the second sheet", 2, 0,
         [](HostScan &t) {
             t.hooks.setChunkSize(100000);
             t.hooks.fail("scan.ScanReadData", 15, PIX_ERR_CMD_FAILED);
         },
         HOST_EXIT_FAILED, "sheet 2 front: PIX_DRV_DATA failed with -4561: Device not ready", {"page1-front.tif"}, 2},
        {"cancel in the first sheet", -1, 1,
         [](HostScan &t) {
             t.hooks.setChunkSize(100000);
             t.hooks.fail("scan.ScanReadData", 3, PIX_ERR_CANCEL);
         },
         HOST_EXIT_FAILED, "sheet 1 front: PIX_DRV_DATA failed with -4526: Operation cancelled", {}, 1},
        {"second page that cannot be written", 2, 0,
         [](HostScan &t) { CreateDirectoryA(t.file("page2-front.tif").c_str(), nullptr); }, HOST_EXIT_FAILED,
         "cannot write " + file("page2-front.tif") + " (...", {"page1-front.tif"}, 2},
    };
    for (const HostEndRow &r : rows)
        CheckEnd(r);
}

// The line of a page shows what came down the pipe, and "?" for what did not.
TEST(HostPageLineTest, ShowsTheTagsReceived)
{
    HostPage page;
    EXPECT_EQ(host_page_line("a.tif", page), "a.tif                        ? x ?     ?     ? x ? dpi");
    const std::pair<WORD, LONG> tags[] = {{ISIS_TAG_IMAGE_WIDTH, 850}, {ISIS_TAG_IMAGE_LENGTH, 1100},
                                          {ISIS_TAG_SAMPLES_PER_PIXEL, 1}, {ISIS_TAG_BITS_PER_SAMPLE, 8}};
    HostPipe pipe;
    pipe.BeginWindow();
    for (const auto &t : tags)
        ASSERT_EQ(HostPipe::Entry(&pipe, PIX_TAG_SET_LONG, t.first, t.second), 0);
    LONG resolution[2] = {300, 2};
    ASSERT_EQ(HostPipe::Entry(&pipe, PIX_TAG_SET_RATIONAL, ISIS_TAG_XRESOLUTION, LONG(INT_PTR(resolution))), 0);
    EXPECT_EQ(host_page_line("b.png", pipe.Page()), "b.png                      850 x 1100  gray  150 x ? dpi");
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
        {{"--sides", "duplex"}, false}, // the flatbed has one side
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
