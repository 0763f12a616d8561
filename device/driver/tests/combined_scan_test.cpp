// The scan slots of the combined driver over the library's scan control.
#include "combined_fixture.h"
#include "raised.h"

#include <deque>
#include <functional>

namespace {

// What a read of the scan data returned: the bytes handed out and the
// status raised.
struct ReadResult {
    // `data` tells a read that handed out an empty message from one that handed out none, and
    // `raised` stays 0 when nothing was thrown.
    std::vector<BYTE> bytes;
    bool data = false;
    LONG raised = 0;
};

// Runs one read and turns a thrown status into a field, so a test can check the data and the
// status of the same read.
ReadResult read_once(SDK_DRIVERC &d)
{
    ReadResult r;
    // Starts as null so that a throw before a message is handed out leaves nothing to free.
    SDKMsgDataC *data = nullptr;
    try {
        d.ScanReadData(&data, 0);
    } catch (LONG status) {
        r.raised = status;
    }
    // Taken over after the catch on purpose: the driver may hand out a message and still throw,
    // and the caller must free it in both cases. The bytes are copied before the message goes.
    std::unique_ptr<SDKMsgDataC> owned(data);
    if (owned) {
        r.data = true;
        r.bytes.assign(owned->GetData(), owned->GetData() + owned->byteCount);
    }
    return r;
}

// A scan control whose reads follow a script: each step delivers its chunks
// through the sink, then answers its status.
class ScriptedScan final : public IDadScanCtrl {
public:
    struct Step {
        std::vector<std::vector<BYTE>> chunks;
        LONG status;
    };
    std::deque<Step> reads;
    // Counts references without deleting at zero, because the object is a member of the fixture
    // and ends with it.
    LONG refs = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }
    LONG STDMETHODCALLTYPE ScanPageLoaded(DWORD, LONG *) override { return 0; }
    LONG STDMETHODCALLTYPE ScanCancel(DWORD) override { return 0; }
    LONG STDMETHODCALLTYPE ScanBatchStart(DWORD) override { return 0; }
    LONG STDMETHODCALLTYPE ScanForwardTags(DWORD) override { return 0; }
    LONG STDMETHODCALLTYPE ScanPageStart(DWORD) override { return 0; }
    LONG STDMETHODCALLTYPE ScanReadData(IScanDataSink *sink, DWORD) override
    {
        // An exhausted script reports the end of the data, so a loop that reads too often still
        // stops.
        if (reads.empty())
            return PIX_ERR_END_OF_ZONE;
        // Copied before pop_front, which destroys the element that front() refers to.
        Step step = reads.front();
        reads.pop_front();
        // A non-zero answer from the sink ends the read at once: the remaining chunks and the
        // step's own status are dropped, and the step is not repeated.
        for (const auto &chunk : step.chunks)
            if (LONG s = sink->SetData(chunk.data(), DWORD(chunk.size())))
                return s;
        return step.status;
    }
    LONG STDMETHODCALLTYPE ScanPageFinish(DWORD) override { return 0; }
    LONG STDMETHODCALLTYPE ScanBatchFinish(DWORD) override { return 0; }
};

class ScanTest : public CombinedTest {
protected:
    void SetUp() override
    {
        CombinedTest::SetUp();
        started();
    }
    // The driver reads from `scripted` while the test runs.
    void use_script()
    {
        // Keeps the library's scan control for TearDown. The raw pointer is then stored without
        // AddRef, so the count of `scripted` stays at 1, as one test checks.
        saved = std::move(driver().m_scan);
        *driver().m_scan.Put() = &scripted;
    }
    void TearDown() override
    {
        // Puts the library's control back before the base class takes the driver down, so that the
        // driver does not end while it points at the script. Tests that did not call use_script
        // leave `saved` empty and skip this.
        if (saved)
            driver().m_scan = std::move(saved);
        CombinedTest::TearDown();
    }
    ScriptedScan scripted;
    SDKComPtrC<IDadScanCtrl> saved;
};

TEST_F(ScanTest, ReadsDeliverEveryByteUntilTheEndOfTheData)
{
    std::vector<BYTE> a(100, 0x11), b(100, 0x22);
    scripted.reads = {{{a}, 0}, {{b}, 0}, {{}, PIX_ERR_END_OF_ZONE}};
    use_script();
    clear_log();
    size_t total = 0;
    ReadResult r;
    // The loop adds up reads that raised nothing and leaves the last one in `r`: 100 + 100 bytes,
    // then the end with no message.
    while ((r = read_once(driver())).raised == 0)
        total += r.bytes.size();
    EXPECT_EQ(total, 200u);
    EXPECT_EQ(r.raised, PIX_ERR_END_OF_ZONE);
    EXPECT_FALSE(r.data);
    for (const std::string &e : log())
        EXPECT_EQ(e.find("m_scan->ScanReadData() error"), std::string::npos) << "the end of the data is no error";
}

// What came together with the end or an error is handed out before the
// status is raised; the chunks of one read arrive in one message, in order.
TEST_F(ScanTest, DataThatCameWithAStatusIsKept)
{
    std::vector<BYTE> a(50, 0x33), b(30, 0x44), c(20, 0x55);
    // The first read brings 50 bytes along with the end; the second brings chunks of 30 and 20
    // along with a cancel, expected as one message of 50 bytes.
    scripted.reads = {{{a}, PIX_ERR_END_OF_ZONE}, {{b, c}, PIX_ERR_CANCEL}};
    use_script();
    clear_log();
    ReadResult r = read_once(driver());
    EXPECT_EQ(r.raised, PIX_ERR_END_OF_ZONE);
    EXPECT_EQ(r.bytes, a);
    r = read_once(driver());
    EXPECT_EQ(r.raised, PIX_ERR_CANCEL);
    std::vector<BYTE> bc = b;
    bc.insert(bc.end(), c.begin(), c.end());
    EXPECT_EQ(r.bytes, bc);
    EXPECT_TRUE(logged("m_scan->ScanReadData() error -4526"));
    EXPECT_EQ(scripted.refs, 1) << "the driver took no reference of its own";
}

TEST_F(ScanTest, FinishesReachTheLibraryOnlyAfterAStart)
{
    // A batch whose start failed must not be finished in the library, so the finish that follows
    // leaves no journal entry.
    hooks.fail("scan.ScanBatchStart", 0, -4433);
    EXPECT_EQ(raised([&] { driver().ScanBatchStart(SDK_SCAN_BY_PAGE); }), -4433);
    hooks.clearJournal();
    driver().ScanBatchFinish(SDK_SCAN_BY_PAGE);
    EXPECT_TRUE(journal({"scan.ScanBatchFinish"}).empty());

    hooks.clearFailures();
    EXPECT_EQ(raised([&] { driver().ScanBatchStart(SDK_SCAN_BY_PAGE); }), 0);
    // Now the batch has started but the page has not: the page's finish is held back, while the
    // batch's finish still goes through.
    hooks.fail("scan.ScanPageStart", 0, -4561);
    clear_log();
    EXPECT_EQ(raised([&] { driver().ScanPageStart(SDK_SCAN_BY_PAGE); }), -4561);
    EXPECT_TRUE(logged("m_scan->ScanPageStart() error -4561"));
    hooks.clearJournal();
    driver().ScanPageFinish(SDK_SCAN_BY_PAGE);
    EXPECT_TRUE(journal({"scan.ScanPageFinish"}).empty());
    hooks.fail("scan.ScanBatchFinish", 0, -4433);
    clear_log();
    // Called without raised(): an exception here would fail the test, so a failing finish must not
    // throw.
    driver().ScanBatchFinish(SDK_SCAN_BY_PAGE);
    EXPECT_EQ(journal({"scan.ScanBatchFinish"}).size(), 1u);
    EXPECT_TRUE(logged("m_scan->ScanBatchFinish(dwFlags) error -4433")) << "only logged";
}

TEST_F(ScanTest, PageLoadedAndCancel)
{
    hooks.setPages(2, TRUE);
    EXPECT_TRUE(driver().ScanPageLoaded(SDK_SCAN_BY_STACK));
    hooks.setPages(0, TRUE);
    EXPECT_FALSE(driver().ScanPageLoaded(SDK_SCAN_BY_STACK));
    hooks.fail("scan.ScanPageLoaded", 0, PIX_ERR_CANCEL);
    // Set beforehand to show that a cancel reported by the library clears the flag while the
    // status is still raised.
    driver().m_bScanCancel = true;
    EXPECT_EQ(raised([&] { driver().ScanPageLoaded(0); }), PIX_ERR_CANCEL);
    EXPECT_FALSE(driver().m_bScanCancel.load()) << "the cancel was the library's answer";
    hooks.clearFailures();

    clear_log();
    EXPECT_EQ(raised([&] { driver().ScanCancel(SDK_SCAN_BY_PAGE); }), PIX_ERR_CANCEL) << "even when the library's cancel succeeds";
    EXPECT_EQ(journal({"scan.ScanCancel"}).size(), 1u);
    EXPECT_TRUE(logged("SDK_DRIVERC::ScanCancel()--> throw PIX_ERR_CANCEL"));
}

} // namespace
