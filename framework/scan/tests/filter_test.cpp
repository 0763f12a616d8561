// The filter thread through PixMain: pages whose data orientation is a
// quarter from the scan orientation go through the run time's pipe
// (PIXDFLTN stand-in) and the image-processing module's PIXROT or PIXIP
// element (PIXIP.PXN stand-in) and reach the application turned; the chain
// text, the page writes, FiltMini and the ways a run through the pipe fails.
#include "filter_fixture.h"

#include "filter_pipe.h"
#include "loaded_module.h"
#include "thr_hooks.h"
#include "trace_capture.h"

#include <algorithm>
#include <cstring>

namespace {

TEST_F(FilterThread, ChainTextFollowsOrientationCompressionAndFilterTags)
{
    // Different orientations ask for PIXROT, with ",1" at compression 1 and bare at compression 4,
    // and with axis mode 0 not at all. Enabled filters add PIXIP at the end; at compression 4 two
    // more elements come before it.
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
    // The loop writes this capability straight into the driver, so it is put back to the value the
    // other rows use.
    driver->m_caps.axisMode = 1;
}

TEST_F(FilterThread, EqualOrientationsStartNoFilterThread)
{
    // Equal to the scan orientation, which undoes the quarter that the fixture's SetUp asked for.
    ASSERT_EQ(set_long(kDataOrientation, 1), 0);
    Format(8, 4, 2);
    std::vector<BYTE> bytes = page_bytes(4, 2, 8), got;
    Script(bytes, {});
    EXPECT_EQ(Page(&got), status_of(PIX_ERR_END_OF_ZONE));
    EXPECT_EQ(got, bytes);
    // With no stage in between, the application reads the scan queue itself, and the pipe must not
    // have been touched at all.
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
        // The rows share one chain text, so the count of 1 below holds only if the journal starts
        // afresh for each.
        PixTestReset();
        scan_next() = ScanNext();
        Format(r.bits, r.width, r.rows);
        std::vector<BYTE> bytes = page_bytes(r.width, r.rows, r.bits), got;
        // The sizes are chosen to cut across rows. The 600 x 100 page, for example, arrives as 5,
        // 17, 1000 and 58978 bytes, so chunk borders must not matter to the turn.
        Script(bytes, {5, 17, 1000});
        EXPECT_EQ(Page(&got), status_of(PIX_ERR_END_OF_ZONE));
        EXPECT_EQ(got, turned(bytes, r.width, r.rows, r.bits));
        // Width and length change places: a page of 21 x 13 is announced to the application as 13
        // x 21.
        EXPECT_EQ(last_sent(STAG_IMAGE_WIDTH), r.rows);
        EXPECT_EQ(last_sent(STAG_IMAGE_LENGTH), r.width);
        EXPECT_EQ(journal_count(pipe_journal(), r.chain), 1);
        // The first end of the stack answers the step to a next page that the filter thread asks
        // for. The second ends the run, and the state is expected to be idle only after both.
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
        // Picks the state changes out of all that was traced; it has to happen inside the block,
        // while the capture exists.
        for (const std::string &line : trace.Lines())
            if (line.compare(0, 4, "Filt") == 0 && line.find("->") != std::string::npos)
                states.push_back(line);
    }
    // FiltStart is left twice: towards the tags when a page comes, and towards FiltEnd when the
    // run is over.
    EXPECT_EQ(states, (std::vector<std::string>{"FiltStart->FiltTags", "FiltTags->FiltData", "FiltData->FiltScanNext",
                                                "FiltScanNext->FiltStart", "FiltStart->FiltEnd"}));
}

TEST_F(FilterThread, GroupFourAsksForThePlainRotationText)
{
    Format(1, 16, 2);
    // Set after Format, which leaves the compression tag alone, so the order of the two does not
    // matter here.
    ASSERT_EQ(set_long(STAG_COMPRESSION, 4), 0);
    std::vector<BYTE> bytes = page_bytes(16, 2, 1), got;
    Script(bytes, {});
    EXPECT_EQ(Page(&got), status_of(PIX_ERR_END_OF_ZONE));
    EXPECT_EQ(journal_count(pipe_journal(), "71 PIXROT"), 1);
    EXPECT_EQ(got, bytes) << "a compressed page goes on as it came";
}

// 128 x 128 is exactly 16384 bytes and must give one write with no empty one after it; 400 x 100
// is 40000 bytes, which is twice 16384 and a rest of 7232.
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
        // The whole page comes as a single chunk, so the cuts seen in the journal are made on the
        // way into the pipe and not by the device's reads.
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
        // Fails the first call only, which lets the second run of the same row go through without
        // taking the fault back.
        PixTestSetPipeFailure(r.ordinal, 1, r.status);
        Format(8, 40, 10);
        std::vector<BYTE> bytes = page_bytes(40, 10, 8), got;
        Script(bytes, {100});
        // The same status is expected whether the pipe fails while it is built or while data is
        // written, since Page returns whichever call ended the page.
        EXPECT_EQ(Page(&got), status_of(r.status));
        // A failed run is idle at once, with no end of the stack to ask for.
        EXPECT_EQ(driver->m_scanState.load(), ScanIdle);
        EXPECT_EQ(scan_boxes().size(), r.box ? 1u : 0u);
        // Emptied so that the next row counts its own boxes only.
        scan_boxes().clear();
        // The application can have its status before the filter thread has ended, so the next run
        // waits for that, for up to 5 s.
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
    // This finds only a module that is already in the process, which is why the thresholder is
    // loaded before it.
    HMODULE thr = GetModuleHandleA("THR.DLL");
    ASSERT_TRUE(thr);
    reinterpret_cast<ThrTestFailCallProc>(reinterpret_cast<void *>(GetProcAddress(thr, "ThrTestFailCall")))(
        "ThrWrite", 1, 7);
    Format(24, 10, 2);
    std::vector<BYTE> bytes = page_bytes(10, 2, 24), got;
    Script(bytes, {20});
    {
        // Script has just replaced the window list, so the tag is added to its one window
        // afterwards, again under the lock that the scan side shares.
        std::lock_guard<std::mutex> g(scan_script_lock());
        scan_script().windows.front().tags = {{4165, 5}};
    }
    EXPECT_EQ(Page(&got), status_of(PIX_ERR_SOFTWARE));
    EXPECT_EQ(driver->m_scanState.load(), ScanIdle);
    // The filter thread writes through the thresholder, so it has to be gone before the
    // thresholder is closed below.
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
    // The start of the page must leave nothing half begun: no running flag, no busy scan, the
    // application's queue back on the scan queue and no call to the scan hooks.
    EXPECT_EQ(call(PIX_DRV_SPAGE), status_of(PIX_ERR_SOFTWARE));
    EXPECT_FALSE(driver->m_filterRunning[0]);
    EXPECT_FALSE(driver->m_scanBusy);
    EXPECT_EQ(driver->m_appQueue, &driver->m_qScan);
    EXPECT_TRUE(scan_calls().empty());
    // The switch is not part of the driver, so left on it would make later tests fail to start
    // their threads.
    SDKScanTestFailThreads(false);
}

TEST_F(FilterThread, AChainFromTheFilterTagsReachesTheHeadAndTurnsThePage)
{
    // Held, so that its journal outlives the filter thread's end (the run's
    // COM objects are its last other hold).
    LoadedModule pixip{isis_file(PIXIP_MODULE)};
    ASSERT_TRUE(pixip);
    // Equal orientations ask for no rotation, so a turned page can come only from the filter chain
    // in the tags.
    ASSERT_EQ(set_long(kDataOrientation, 1), 0);
    ASSERT_EQ(call(PIX_TAG_SET_ASCII, kFilterChain, lp("ROTATE,1")), 0);
    ASSERT_EQ(set_long(kFilterChainEnabled, 1), 0);
    Format(8, 30, 7);
    std::vector<BYTE> bytes = page_bytes(30, 7, 8), got;
    Script(bytes, {});
    EXPECT_EQ(Page(&got), status_of(PIX_ERR_END_OF_ZONE));
    // The pipe is built from the element's name alone. The text "ROTATE,1" does not show in it,
    // and the module's journal below proves that the turn was asked for and done there.
    EXPECT_EQ(journal_count(pipe_journal(), "71 PIXIP"), 1);
    EXPECT_EQ(got, turned(bytes, 30, 7, 8));
    std::vector<std::string> ip = pixip_journal();
    EXPECT_NE(std::find(ip.begin(), ip.end(), "PIXIP turns 1"), ip.end());
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
}

// The pass-through stages: a page goes through the additional stage, the
// post stage, or both around the filter thread, as it came, each tag traced.
TEST_F(FilterThread, ThePassThroughStagesForwardAPageUnchanged)
{
    struct Row {
        const char *name;
        bool custom, post, filter;
    } rows[] = {{"additional stage", true, false, false},
                {"post stage", false, true, false},
                {"both around the filter thread", true, true, true}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(set_long(kDataOrientation, r.filter ? 2 : 1), 0);
        // Both wishes are written for each row, so none carries over from the row before.
        driver->m_customFilterWanted = r.custom;
        driver->m_postFilterWanted = r.post;
        Format(8, 21, 9);
        std::vector<BYTE> bytes = page_bytes(21, 9, 8), got;
        Script(bytes, {50, 7});
        scan_next() = ScanNext();
        // A new capture for each row, so the counts below are this row's own.
        TraceCapture trace("64");
        EXPECT_EQ(Page(&got), status_of(PIX_ERR_END_OF_ZONE));
        EXPECT_EQ(got, r.filter ? turned(bytes, 21, 9, 8) : bytes);
        EXPECT_EQ(last_sent(STAG_IMAGE_WIDTH), r.filter ? 9 : 21);
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0); // the step to a next page that a stage asks for
        EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
        EXPECT_EQ(driver->m_scanState.load(), ScanIdle);
        // Entries 1 and 2 are the pass-through stages; entry 0 is the filter thread. Both must
        // have ended before the trace is counted, because their last lines are written as they
        // return.
        EXPECT_EQ(settle([&] { return driver->m_filterRunning[1] || driver->m_filterRunning[2] ? 0 : 1; }, 1), 1);
        // The additional stage comes before the filter thread and sees the width as scanned, 21.
        // The post stage comes after it and sees 9 once the page is turned.
        EXPECT_EQ(trace.Count("Extra thread got longtag 256 set to 21"), r.custom ? 1u : 0u);
        EXPECT_EQ(trace.Count(std::string("Post thread got longtag 256 set to ") + (r.filter ? "9" : "21")),
                  r.post ? 1u : 0u);
        EXPECT_EQ(trace.Count("Returning from CustomFilterPages."), r.custom ? 1u : 0u);
        EXPECT_EQ(trace.Count("Returning from PostFilterPages."), r.post ? 1u : 0u);
    }
    driver->m_customFilterWanted = driver->m_postFilterWanted = false;
}

// FiltMini on a block laid out as the run time's: it queues only with a
// known owner, drops the address tags and cuts data into 4096-byte messages.
TEST_F(FilterThread, FiltMiniQueuesForItsOwnerOnly)
{
    // Each element block is followed directly by its FiltMini data, which is why privateOffset is
    // the size of the block. Everything starts zeroed, so neither element has an owner at first.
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
    // Only the started element knows the driver. The block under test has to take the owner over
    // from it at the start of the page, and until then it queues nothing.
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
    // 10240 bytes are two messages of 4096 and one of 2048. The tag sent after them must stay
    // behind them in the queue.
    std::vector<BYTE> bytes(10240, 0x3C);
    EXPECT_EQ(SDKFiltMini(&b.self, PIX_DRV_DATA, LONG(bytes.size()), lp(bytes.data())), 0);
    EXPECT_EQ(SDKFiltMini(&b.self, PIX_TAG_SET_LONG, 300, 5), 0);
    std::vector<LONG> counts;
    while (SDKMsgC *m = out.TakeHead()) {
        // Data messages are noted by their size and others by their negated type, so one list
        // checks sizes, kinds and order together. A message taken from the queue belongs to the
        // taker, hence the delete.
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
    // The head is valid here but the element was not appended yet: removing what is not in the
    // list is an error and not a silent success.
    EXPECT_EQ(SDKRemovePipeElement(&head, &mini), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(SDKAppendPipeElement(&head, &mini), 0);
    EXPECT_EQ(SDKGetLastPipeElement(&head, &last), 0);
    EXPECT_EQ(memcmp(&last, &mini, sizeof last), 0);
    EXPECT_EQ(SDKRemovePipeElement(&head, &mini), 0);
    // With the appended element gone the head is the last one again; a list of one element has its
    // head as its last.
    EXPECT_EQ(SDKGetLastPipeElement(&head, &last), 0);
    EXPECT_EQ(memcmp(&last, &head, sizeof last), 0);
    // Removing only unlinks. Both elements are closed one by one, or the fixture's TearDown would
    // find them still alive in the pipe.
    PixPipeElementClose(&head);
    PixPipeElementClose(&mini);
}

} // namespace
