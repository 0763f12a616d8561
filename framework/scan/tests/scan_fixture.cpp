/*
 * Starts a scan driver through PixMain between two recorders: a self entry that logs and forwards
 * messages, and a next element that keeps the calls, data bytes and long tags it receives. The
 * recorders are statics that outlive a test, so SetUp clears them before it creates the driver,
 * then starts it and connects the next element. The helpers send messages to the block and read
 * the results back from the next element's record. TearDown ends the driver and checks that none
 * stays live and no message box was shown.
 */
#include "scan_fixture.h"

#include <cstring>

namespace {

LPVOID const kNextHandle = reinterpret_cast<LPVOID>(0x1234);

LONG WINAPI self_entry_proc(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
{
    SelfEntry &s = self_entry();
    s.calls.push_back({handle, message, lParam1, lParam2});
    return s.record ? 0 : PixMain(handle, message, lParam1, lParam2);
}

int WINAPI record_box(HWND, LPCSTR text, LPCSTR, UINT)
{
    scan_boxes().push_back(text ? text : "");
    return IDOK;
}

} // namespace

ScanNext &scan_next()
{
    static ScanNext n;
    return n;
}

SelfEntry &self_entry()
{
    static SelfEntry s;
    return s;
}

std::vector<std::string> &scan_boxes()
{
    static std::vector<std::string> b;
    return b;
}

LONG WINAPI scan_next_entry(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
{
    ScanNext &n = scan_next();
    n.calls.push_back({handle, message, lParam1, lParam2});
    // The low word of lParam1 is the byte count, so one message adds at most 65535 bytes.
    if (message == PIX_DRV_DATA && lParam2) {
        const BYTE *p = reinterpret_cast<const BYTE *>(lParam2);
        n.bytes.insert(n.bytes.end(), p, p + LOWORD(lParam1));
    }
    if (message == PIX_TAG_SET_LONG)
        n.tags.push_back({LOWORD(lParam1), lParam2});
    // The handle is built from the message number, so each start message leaves a distinct one in
    // its record.
    if (n.fillRecord && message >= PIX_DRV_NSTACK && message <= PIX_DRV_NZONE && lParam2) {
        PIXNEXTELEMENT *record = reinterpret_cast<PIXNEXTELEMENT *>(lParam2);
        *record = {scan_next_entry, message, reinterpret_cast<LPVOID>(UINT_PTR(0x2000 + message)), 0};
    }
    return n.answer;
}

void ScanTest::SetUp()
{
    {
        std::lock_guard<std::mutex> g(scan_script_lock());
        scan_script() = ScanScript();
    }
    scan_next() = ScanNext();
    self_entry() = SelfEntry();
    scan_boxes().clear();
    SDKMessageBoxTestSetHook(record_box);
    SDKScanTestFailThreads(false);
    PixTestReset();
    PixLocTestReset();
    // Addresses travel in 32-bit fields here: the entry goes in through the first, and PixMain
    // hands the block back in the third.
    DWORD record[4] = {DWORD(reinterpret_cast<UINT_PTR>(&self_entry_proc)), 0, 0, 0};
    ASSERT_EQ(PixMain(nullptr, PIX_DRV_NDRIVER, 0, lp(record)), 0);
    block = reinterpret_cast<PIXHANDLEBLOCK *>(record[2]);
    driver = static_cast<ScanTestDriver *>(block->driver);
    ASSERT_EQ(call(PIX_DRV_SDRIVER), 0);
    PIXNEXTELEMENT next = {scan_next_entry, 0, kNextHandle, 0};
    ASSERT_EQ(call(PIX_DRV_SETNEXT, lp(&next)), 0);
}

void ScanTest::TearDown()
{
    // The block stays null when creating the driver failed, and then there is nothing to end.
    if (block) {
        EXPECT_EQ(PixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
    }
    EXPECT_EQ(g_scanDriversLive.load(), 0);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(scan_boxes().empty()) << scan_boxes().front();
    SDKMessageBoxTestSetHook(nullptr);
    SDKScanTestFailThreads(false);
}

LONG ScanTest::data(WORD count, std::vector<BYTE> *got)
{
    // The record grows over many reads; the old size marks where this call's bytes begin.
    size_t before = scan_next().bytes.size();
    LONG status = call(PIX_DRV_DATA, count, lp(buffer.data()));
    if (got)
        got->assign(scan_next().bytes.begin() + LONG(before), scan_next().bytes.end());
    return status;
}

LONG ScanTest::scan_window(const std::vector<TagSet> &settings, const std::vector<ScriptTag> &deviceTags,
                           const std::vector<ScriptChunk> &chunks, LONG alignment, bool gray4, WORD read)
{
    EXPECT_EQ(call(PIX_TAG_SET_DEFAULT, 0), 0);
    for (const TagSet &t : settings)
        EXPECT_EQ(set_long(t.tag, t.value), 0) << t.tag;
    driver->m_caps.alignment3300 = alignment;
    driver->m_caps.gray4BitStandard = gray4;
    ScriptWindow w;
    w.chunks = chunks;
    w.tags = deviceTags;
    {
        std::lock_guard<std::mutex> g(scan_script_lock());
        scan_script().windows = {w};
    }
    // Cleared after the settings and before the start page, so the record holds only what the scan
    // itself sends.
    scan_next() = ScanNext();
    EXPECT_EQ(call(PIX_DRV_SPAGE), 0);
    LONG status;
    while ((status = data(read)) > 0) {
    }
    return status;
}

LONG ScanTest::stack(LONG lParam1)
{
    // A negative status wins over the answer; -1 comes back if the call succeeds without writing
    // one.
    LONG answer = -1;
    LONG status = call(PIX_DRV_STACK, lParam1, lp(&answer));
    return status < 0 ? status : answer;
}

ScriptWindow counting_window(std::initializer_list<LONG> sizes, BYTE first)
{
    ScriptWindow w;
    // Counting runs on across chunks and wraps after 255: sizes {4, 2} from 0 give 0 to 3, then 4
    // and 5.
    BYTE next = first;
    for (LONG n : sizes) {
        ScriptChunk c;
        for (LONG i = 0; i < n; ++i)
            c.bytes.push_back(next++);
        w.chunks.push_back(c);
    }
    return w;
}

ScriptChunk chunk(std::initializer_list<BYTE> bytes, LONG plane)
{
    ScriptChunk c;
    c.bytes = bytes;
    c.plane = plane;
    return c;
}
