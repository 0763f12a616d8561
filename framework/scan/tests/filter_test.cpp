// The filter thread through PixMain: pages whose data orientation is a
// quarter from the scan orientation go through the run time's pipe
// (PIXDFLTN stand-in) and the image-processing module's PIXROT or PIXIP
// element (PIXIP.PXN stand-in) and reach the application turned; the chain
// text, the page writes, FiltMini and the ways a run through the pipe fails.
#include "scan_fixture.h"

#include "filter_pipe.h"
#include "pixip_hooks.h"
#include "thr_hooks.h"
#include "trace_capture.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr WORD kScanOrientation = 275, kDataOrientation = 276, kFilterChain = 5408, kFilterChainEnabled = 5409;

std::vector<std::string> pipe_journal()
{
    std::vector<std::string> out;
    for (LONG i = 0, n = PixTestPipeJournal(0, nullptr, 0); i < n; ++i) {
        char text[128] = {0};
        PixTestPipeJournal(i, text, sizeof text);
        out.push_back(text);
    }
    return out;
}

LONG journal_count(const std::vector<std::string> &journal, const std::string &line)
{
    return LONG(std::count(journal.begin(), journal.end(), line));
}

std::vector<std::string> pixip_journal()
{
    std::vector<std::string> out;
    HMODULE module = GetModuleHandleA(PIXIP_MODULE);
    auto read = module ? reinterpret_cast<PixIpTestJournalProc>(
                             reinterpret_cast<void *>(GetProcAddress(module, "PixIpTestJournal")))
                       : nullptr;
    if (!read)
        return out;
    for (LONG i = 0, n = read(0, nullptr, 0); i < n; ++i) {
        char text[128] = {0};
        read(i, text, sizeof text);
        out.push_back(text);
    }
    return out;
}

// A page of `width` x `rows` pixels of `bits` bits each (1, 8 or 24), rows
// padded to whole bytes, every byte its own value.
std::vector<BYTE> page_bytes(LONG width, LONG rows, LONG bits)
{
    const LONG rowBytes = (width * bits + 7) / 8;
    std::vector<BYTE> v(size_t(rowBytes * rows));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = BYTE(i * 7 + i / 251);
    if (bits == 1 && width % 8) // the padding bits are clear
        for (LONG y = 0; y < rows; ++y)
            v[size_t(y * rowBytes + rowBytes - 1)] &= BYTE(0xFF << (8 - width % 8));
    return v;
}

bool pixel_bit(const std::vector<BYTE> &v, LONG rowBytes, LONG x, LONG y)
{
    return v[size_t(y * rowBytes + x / 8)] & (0x80 >> (x % 8));
}

// A plain clockwise quarter turn: output pixel (x, y) is input pixel
// (y, rows - 1 - x).
std::vector<BYTE> turned(const std::vector<BYTE> &in, LONG width, LONG rows, LONG bits)
{
    const LONG inRow = (width * bits + 7) / 8, outWidth = rows, outRows = width, outRow = (outWidth * bits + 7) / 8;
    std::vector<BYTE> out(size_t(outRow * outRows), 0);
    for (LONG y = 0; y < outRows; ++y)
        for (LONG x = 0; x < outWidth; ++x) {
            const LONG sx = y, sy = rows - 1 - x;
            if (bits == 1) {
                if (pixel_bit(in, inRow, sx, sy))
                    out[size_t(y * outRow + x / 8)] |= BYTE(0x80 >> (x % 8));
            } else {
                const LONG n = bits / 8;
                memcpy(&out[size_t(y * outRow + x * n)], &in[size_t(sy * inRow + sx * n)], size_t(n));
            }
        }
    return out;
}

class FilterThread : public ScanTest {
protected:
    void SetUp() override
    {
        scan_extra_tags() = {
            {"ScanOrientation", kScanOrientation, 'L', FixtureChoice::MakeList({1, 2, 3, 4}, 1)},
            {"DataOrientation", kDataOrientation, 'L', FixtureChoice::MakeList({1, 2, 3, 4}, 1)},
            {"FilterChain", kFilterChain, 'A', FixtureChoice()},
            {"FilterChainEnabled", kFilterChainEnabled, 'L', FixtureChoice::MakeList({0, 1}, 0)},
        };
        ScanTest::SetUp();
        scan_extra_tags().clear();
        ASSERT_EQ(set_long(kDataOrientation, 2), 0); // a quarter from the scan orientation
    }
    void TearDown() override
    {
        ScanTest::TearDown();
        LONG pages = 0;
        EXPECT_EQ(PixTestLivePipe(&pages), 0);
        EXPECT_EQ(pages, 0);
    }
    void Format(LONG bits, LONG width, LONG rows)
    {
        ASSERT_EQ(set_long(STAG_SAMPLES, bits == 24 ? 3 : 1), 0);
        ASSERT_EQ(set_long(STAG_BITS, bits == 1 ? 1 : 8), 0);
        ASSERT_EQ(set_long(STAG_PHOTOMETRIC, bits == 24 ? 2 : 0), 0);
        ASSERT_EQ(set_long(STAG_IMAGE_WIDTH, width), 0);
        ASSERT_EQ(set_long(STAG_IMAGE_LENGTH, rows), 0);
    }
    void Script(const std::vector<BYTE> &bytes, std::initializer_list<size_t> chunks)
    {
        ScriptWindow w;
        size_t at = 0;
        for (size_t n : chunks) {
            n = std::min(n, bytes.size() - at);
            w.chunks.push_back(ScriptChunk{std::vector<BYTE>(bytes.begin() + LONG(at), bytes.begin() + LONG(at + n))});
            at += n;
        }
        if (at < bytes.size())
            w.chunks.push_back(ScriptChunk{std::vector<BYTE>(bytes.begin() + LONG(at), bytes.end())});
        std::lock_guard<std::mutex> g(scan_script_lock());
        scan_script().windows = {w};
    }
    // One page to its end of zone; the status that ended it.
    LONG Page(std::vector<BYTE> *got)
    {
        size_t before = scan_next().bytes.size();
        LONG status = call(PIX_DRV_SPAGE);
        while (status == 0 || status > 0)
            status = data(30000);
        got->assign(scan_next().bytes.begin() + LONG(before), scan_next().bytes.end());
        return status;
    }
};

TEST_F(FilterThread, ChainTextFollowsOrientationCompressionAndFilterTags)
{
    struct Row {
        LONG scan, data, compression, filters, axisMode;
        const char *text;
    } rows[] = {
        {1, 1, 1, 0, 1, ""},        {1, 2, 1, 0, 1, "PIXROT,1"},      {1, 2, 4, 0, 1, "PIXROT"},
        {2, 1, 1, 0, 1, "PIXROT,1"}, {1, 2, 1, 0, 0, ""},              {1, 2, 1, 1, 1, "PIXROT,1|PIXIP"},
        {1, 1, 1, 1, 1, "PIXIP"},   {1, 1, 4, 1, 1, "G42RUN|RUN2RAS|PIXIP"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.scan) + "/" + std::to_string(r.data) + " compression " +
                     std::to_string(r.compression) + " filters " + std::to_string(r.filters));
        ASSERT_EQ(set_long(kScanOrientation, r.scan), 0);
        ASSERT_EQ(set_long(kDataOrientation, r.data), 0);
        ASSERT_EQ(set_long(STAG_COMPRESSION, r.compression), 0);
        ASSERT_EQ(set_long(kFilterChainEnabled, r.filters), 0);
        driver->m_caps.axisMode = r.axisMode;
        EXPECT_STREQ(driver->GetFilterChain(), r.text);
    }
    driver->m_caps.axisMode = 1;
}

TEST_F(FilterThread, EqualOrientationsStartNoFilterThread)
{
    ASSERT_EQ(set_long(kDataOrientation, 1), 0);
    Format(8, 4, 2);
    std::vector<BYTE> bytes = page_bytes(4, 2, 8), got;
    Script(bytes, {});
    EXPECT_EQ(Page(&got), status_of(PIX_ERR_END_OF_ZONE));
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(driver->m_appQueue, &driver->m_qScan);
    EXPECT_TRUE(pipe_journal().empty());
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
}

TEST_F(FilterThread, PagesArriveTurnedAQuarterForEachPixelSize)
{
    struct Row {
        LONG bits, width, rows, compression;
        const char *chain;
    } rows[] = {{1, 21, 13, 1, "71 PIXROT,1"}, {8, 37, 19, 1, "71 PIXROT,1"}, {24, 23, 11, 1, "71 PIXROT,1"},
                {8, 600, 100, 1, "71 PIXROT,1"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.bits) + " bits " + std::to_string(r.width) + "x" + std::to_string(r.rows));
        PixTestReset();
        scan_next() = ScanNext();
        Format(r.bits, r.width, r.rows);
        std::vector<BYTE> bytes = page_bytes(r.width, r.rows, r.bits), got;
        Script(bytes, {5, 17, 1000});
        EXPECT_EQ(Page(&got), status_of(PIX_ERR_END_OF_ZONE));
        EXPECT_EQ(got, turned(bytes, r.width, r.rows, r.bits));
        EXPECT_EQ(last_sent(STAG_IMAGE_WIDTH), r.rows);
        EXPECT_EQ(last_sent(STAG_IMAGE_LENGTH), r.width);
        EXPECT_EQ(journal_count(pipe_journal(), r.chain), 1);
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
        EXPECT_EQ(driver->m_scanState.load(), ScanIdle);
    }
}

// Each change of the filter run's state is traced as OLD->NEW: one page,
// the next page's start, then the end of the stack.
TEST_F(FilterThread, StateChangesAreTraced)
{
    Format(8, 16, 4);
    std::vector<BYTE> bytes = page_bytes(16, 4, 8), got;
    Script(bytes, {});
    std::vector<std::string> states;
    {
        TraceCapture trace("64");
        EXPECT_EQ(Page(&got), status_of(PIX_ERR_END_OF_ZONE));
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
        for (const std::string &line : trace.Lines())
            if (line.compare(0, 4, "Filt") == 0 && line.find("->") != std::string::npos)
                states.push_back(line);
    }
    EXPECT_EQ(states, (std::vector<std::string>{"FiltStart->FiltTags", "FiltTags->FiltData", "FiltData->FiltScanNext",
                                                "FiltScanNext->FiltStart", "FiltStart->FiltEnd"}));
}

TEST_F(FilterThread, GroupFourAsksForThePlainRotationText)
{
    Format(1, 16, 2);
    ASSERT_EQ(set_long(STAG_COMPRESSION, 4), 0);
    std::vector<BYTE> bytes = page_bytes(16, 2, 1), got;
    Script(bytes, {});
    EXPECT_EQ(Page(&got), status_of(PIX_ERR_END_OF_ZONE));
    EXPECT_EQ(journal_count(pipe_journal(), "71 PIXROT"), 1);
    EXPECT_EQ(got, bytes) << "a compressed page goes on as it came";
}

TEST_F(FilterThread, DataGoesIntoThePageInWritesOfAtMost16384Bytes)
{
    struct Row {
        LONG width, rows;
        std::vector<std::string> writes;
    } rows[] = {{128, 128, {"89 16384"}}, {400, 100, {"89 16384", "89 16384", "89 7232"}}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.width * r.rows);
        PixTestReset();
        Format(8, r.width, r.rows);
        std::vector<BYTE> bytes = page_bytes(r.width, r.rows, 8), got;
        Script(bytes, {bytes.size()});
        EXPECT_EQ(Page(&got), status_of(PIX_ERR_END_OF_ZONE));
        std::vector<std::string> writes;
        for (const std::string &line : pipe_journal())
            if (line.compare(0, 3, "89 ") == 0)
                writes.push_back(line);
        EXPECT_EQ(writes, r.writes);
        EXPECT_EQ(got, turned(bytes, r.width, r.rows, 8));
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
    }
}

TEST_F(FilterThread, AFailingPipeEndsTheRunWithItsStatus)
{
    struct Row {
        LONG ordinal;
        LONG status;
        bool box; // creation failures show the error box
    } rows[] = {{29, PIX_ERR_OUT_OF_MEMORY, true}, {71, PIX_ERR_BAD_PARAMETER, true}, {89, -4590, false},
                {90, -4591, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.ordinal);
        PixTestReset();
        PixTestSetPipeFailure(r.ordinal, 1, r.status);
        Format(8, 40, 10);
        std::vector<BYTE> bytes = page_bytes(40, 10, 8), got;
        Script(bytes, {100});
        EXPECT_EQ(Page(&got), status_of(r.status));
        EXPECT_EQ(driver->m_scanState.load(), ScanIdle);
        EXPECT_EQ(scan_boxes().size(), r.box ? 1u : 0u);
        scan_boxes().clear();
        EXPECT_EQ(settle([&] { return driver->m_filterRunning[0] ? 0 : 1; }, 1, 5000), 1);
        // The next run goes through (the test driver keeps the sizes of a
        // page that the pipe sent before the failure).
        Format(8, 40, 10);
        Script(bytes, {});
        EXPECT_EQ(Page(&got), status_of(PIX_ERR_END_OF_ZONE));
        EXPECT_EQ(got, turned(bytes, 40, 10, 8));
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
    }
}

// A layer of the scan queue that raises on the filter thread (here the
// thresholder's write): the input is drained and the run ends with -4433.
TEST_F(FilterThread, ARaiseOnTheFilterThreadEndsTheRunWithASoftwareError)
{
    ASSERT_TRUE(driver->m_thresholder.Load());
    driver->m_thresholder.Open();
    HMODULE thr = GetModuleHandleA("THR.DLL");
    ASSERT_TRUE(thr);
    reinterpret_cast<ThrTestFailCallProc>(reinterpret_cast<void *>(GetProcAddress(thr, "ThrTestFailCall")))(
        "ThrWrite", 1, 7);
    Format(24, 10, 2);
    std::vector<BYTE> bytes = page_bytes(10, 2, 24), got;
    Script(bytes, {20});
    {
        std::lock_guard<std::mutex> g(scan_script_lock());
        scan_script().windows.front().tags = {{4165, 5}};
    }
    EXPECT_EQ(Page(&got), status_of(PIX_ERR_SOFTWARE));
    EXPECT_EQ(driver->m_scanState.load(), ScanIdle);
    EXPECT_EQ(settle([&] { return driver->m_filterRunning[0] ? 0 : 1; }, 1, 5000), 1);
    driver->m_thresholder.Close(); // the next run is not thresholded
    Format(24, 10, 2);
    Script(bytes, {});
    EXPECT_EQ(Page(&got), status_of(PIX_ERR_END_OF_ZONE));
    EXPECT_EQ(got, turned(bytes, 10, 2, 24));
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
}

TEST_F(FilterThread, AFilterThreadThatCannotStartFailsTheStartPage)
{
    SDKScanTestFailThreads(true);
    EXPECT_EQ(call(PIX_DRV_SPAGE), status_of(PIX_ERR_SOFTWARE));
    EXPECT_FALSE(driver->m_filterRunning[0]);
    EXPECT_FALSE(driver->m_scanBusy);
    EXPECT_EQ(driver->m_appQueue, &driver->m_qScan);
    EXPECT_TRUE(scan_calls().empty());
    SDKScanTestFailThreads(false);
}

TEST_F(FilterThread, AChainFromTheFilterTagsReachesTheHeadAndTurnsThePage)
{
    ASSERT_EQ(set_long(kDataOrientation, 1), 0);
    ASSERT_EQ(call(PIX_TAG_SET_ASCII, kFilterChain, lp("ROTATE,1")), 0);
    ASSERT_EQ(set_long(kFilterChainEnabled, 1), 0);
    Format(8, 30, 7);
    std::vector<BYTE> bytes = page_bytes(30, 7, 8), got;
    Script(bytes, {});
    EXPECT_EQ(Page(&got), status_of(PIX_ERR_END_OF_ZONE));
    EXPECT_EQ(journal_count(pipe_journal(), "71 PIXIP"), 1);
    EXPECT_EQ(got, turned(bytes, 30, 7, 8));
    std::vector<std::string> ip = pixip_journal();
    EXPECT_NE(std::find(ip.begin(), ip.end(), "PIXIP turns 1"), ip.end());
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
}

// FiltMini on a block laid out as the run time's: it queues only with a
// known owner, drops the address tags and cuts data into 4096-byte messages.
TEST_F(FilterThread, FiltMiniQueuesForItsOwnerOnly)
{
    struct Blocks {
        PIXELEMENTBLOCK self;
        SDKFiltMiniDataC data;
        BYTE rest[60];
        PIXELEMENTBLOCK started;
        SDKFiltMiniDataC startedData;
        BYTE startedRest[60];
    } b = {};
    b.self.self = {SDKFiltMini, 0, &b.self, 0};
    b.self.privateOffset = sizeof(PIXELEMENTBLOCK);
    b.started.privateOffset = sizeof(PIXELEMENTBLOCK);
    b.startedData.owner = driver;
    b.self.started = &b.started;
    SDKCountQueueC &out = driver->m_qFilter[0];
    out.SetMaxBytes(1 << 20); // no consumer holds the put back
    EXPECT_EQ(SDKFiltMini(&b.self, PIX_TAG_SET_LONG, 300, 5), 0);
    EXPECT_TRUE(out.IsEmpty()) << "no owner yet";
    EXPECT_EQ(SDKFiltMini(&b.self, PIX_DRV_SPAGE, 0, 0), 0);
    EXPECT_EQ(b.data.owner, driver);
    EXPECT_EQ(SDKFiltMini(&b.self, PIX_DRV_EXTRAPAGE, 0, 0), 4);
    EXPECT_EQ(SDKFiltMini(&b.self, PIX_TAG_SET_LONG, 30775, 5), 0);
    EXPECT_EQ(SDKFiltMini(&b.self, PIX_TAG_SET_LONG, ISIS_TAG_FILTER_CHAIN_OBJECT, 5), 0);
    EXPECT_TRUE(out.IsEmpty()) << "address tags are dropped";
    std::vector<BYTE> bytes(10240, 0x3C);
    EXPECT_EQ(SDKFiltMini(&b.self, PIX_DRV_DATA, LONG(bytes.size()), lp(bytes.data())), 0);
    EXPECT_EQ(SDKFiltMini(&b.self, PIX_TAG_SET_LONG, 300, 5), 0);
    std::vector<LONG> counts;
    while (SDKMsgC *m = out.TakeHead()) {
        counts.push_back(m->GetType() == SDK_MSG_DATA ? static_cast<SDKMsgDataC *>(m)->byteCount : -m->GetType());
        delete m;
    }
    EXPECT_EQ(counts, (std::vector<LONG>{4096, 4096, 2048, -SDK_MSG_TAG_LONG}));
}

TEST_F(FilterThread, PipeListOperationsRefuseAMissingHeadOrElement)
{
    PIXNEXTELEMENT last = {}, absent = {SDKFiltMini, 0, nullptr, 0};
    EXPECT_EQ(SDKGetLastPipeElement(nullptr, &last), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(SDKAppendPipeElement(nullptr, &absent), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(SDKRemovePipeElement(nullptr, &absent), PIX_ERR_BAD_PARAMETER);
    PIXNEXTELEMENT head = {}, mini = {};
    ASSERT_EQ(PixPipeChainCreate(0, "PIXROT", &head, 0), 0);
    ASSERT_EQ(PixPipeElementCreate(0, SDKFiltMini, &mini, 1), 0);
    EXPECT_EQ(SDKRemovePipeElement(&head, &mini), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(SDKAppendPipeElement(&head, &mini), 0);
    EXPECT_EQ(SDKGetLastPipeElement(&head, &last), 0);
    EXPECT_EQ(memcmp(&last, &mini, sizeof last), 0);
    EXPECT_EQ(SDKRemovePipeElement(&head, &mini), 0);
    EXPECT_EQ(SDKGetLastPipeElement(&head, &last), 0);
    EXPECT_EQ(memcmp(&last, &head, sizeof last), 0);
    PixPipeElementClose(&head);
    PixPipeElementClose(&mini);
}

} // namespace
