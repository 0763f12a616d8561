// The application side through PixMain: start page, forward, data, the
// ends of zones, pages and stacks, the pipe levels and the status texts.
#include "scan_fixture.h"

#include "trace_capture.h"

#include <algorithm>

namespace {

using PageFlow = ScanTest;

std::vector<BYTE> counting(BYTE first, size_t n)
{
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = BYTE(first + i);
    return v;
}

size_t count_message(DWORD message)
{
    const auto &calls = scan_next().calls;
    return size_t(std::count_if(calls.begin(), calls.end(), [&](const NextCall &c) { return c.message == message; }));
}

TEST_F(PageFlow, ThreeChunksOfTenBytesTakenTwentyFiveAtATime)
{
    scan_script().windows = {counting_window({10, 10, 10})};
    EXPECT_EQ(call(PIX_DRV_SPAGE), 0);
    EXPECT_EQ(driver->m_scanState, ScanTags);
    EXPECT_EQ(call(PIX_DRV_SPAGE), 0); // in the tags state: at once
    EXPECT_EQ(call(PIX_DRV_FORWARD), 0);
    EXPECT_EQ(driver->m_scanState, ScanData);
    EXPECT_EQ(count_message(PIX_DRV_FORWARD), 1u);

    EXPECT_EQ(data(0), 0);
    EXPECT_EQ(count_message(PIX_DRV_DATA), 0u);
    std::vector<BYTE> got;
    EXPECT_EQ(data(25, &got), 25);
    EXPECT_EQ(got, counting(0, 25));
    EXPECT_EQ(data(25, &got), 5);
    EXPECT_EQ(got, counting(25, 5));
    EXPECT_EQ(data(25, &got), status_of(PIX_ERR_END_OF_ZONE));
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(driver->m_scanState, ScanStart);
    EXPECT_EQ(count_message(PIX_DRV_DATA), 2u);
    const NextCall &first = *std::find_if(scan_next().calls.begin(), scan_next().calls.end(),
                                          [](const NextCall &c) { return c.message == PIX_DRV_DATA; });
    EXPECT_EQ(first.lParam1, 25);
    EXPECT_EQ(first.lParam2, lp(buffer.data()));

    // The end of the stack reads the end of the scan.
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
    EXPECT_EQ(driver->m_scanState, ScanIdle);
    std::vector<std::string> expected = {"BatchStart type=2", "PageStart w=1 type=2", "ForwardTags", "PageFinish",
                                         "BatchFinish"};
    EXPECT_EQ(scan_calls(), expected);
}

// The window's format reaches the next element as tag sets, before its data.
TEST_F(PageFlow, FormatTagsReachTheNextElementBeforeTheData)
{
    scan_script().windows = {counting_window({4})};
    ASSERT_EQ(call(PIX_DRV_SPAGE), 0);
    ASSERT_EQ(data(100), 4);
    std::vector<TagSet> expected = {{STAG_SAMPLES, 1},     {STAG_BITS, 8},        {STAG_COMPRESSION, 1},
                                    {STAG_PHOTOMETRIC, 0}, {STAG_FILL_ORDER, 1},  {STAG_IMAGE_WIDTH, 8},
                                    {STAG_IMAGE_LENGTH, 4}};
    EXPECT_EQ(scan_next().tags, expected); // the layers' control tags are not among them
    EXPECT_EQ(count_message(PIX_TAG_SET_RATIONAL), 2u);
    EXPECT_EQ(data(100), status_of(PIX_ERR_END_OF_ZONE));
}

// An empty window: Forward takes its end and leaves the start state, so
// that the data answers the end of the zone.
TEST_F(PageFlow, EmptyWindowEndsTheZone)
{
    scan_script().windows = {ScriptWindow()};
    ASSERT_EQ(call(PIX_DRV_SPAGE), 0);
    EXPECT_EQ(call(PIX_DRV_FORWARD), 0);
    EXPECT_EQ(driver->m_scanState, ScanStart);
    EXPECT_EQ(data(10), status_of(PIX_ERR_END_OF_ZONE));
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
    EXPECT_EQ(driver->m_scanState, ScanIdle);
}

// Stack, page and zone starts reach the driver itself (the start of the page
// is its StartPage) and then the next element, which fills the next level.
TEST_F(PageFlow, StartsAndEndsOfStackPageAndZoneWalkThePipeLevels)
{
    self_entry().record = true;
    scan_next().fillRecord = true;
    PIXNEXTELEMENT record = {};
    struct Row {
        DWORD message;
        LONG level; // after the message
    } rows[] = {{PIX_DRV_NSTACK, 1}, {PIX_DRV_NPAGE, 2}, {PIX_DRV_NZONE, 3}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.message);
        scan_next().calls.clear();
        self_entry().calls.clear();
        EXPECT_EQ(call(r.message, 7, lp(&record)), 0);
        EXPECT_EQ(record.handle, block); // the driver's own element record
        ASSERT_EQ(self_entry().calls.size(), 1u);
        EXPECT_EQ(self_entry().calls[0].message, r.message + 16);
        EXPECT_EQ(self_entry().calls[0].handle, block);
        ASSERT_EQ(scan_next().calls.size(), 1u);
        const NextCall &c = scan_next().calls[0];
        EXPECT_EQ(c.message, r.message);
        EXPECT_EQ(c.lParam1, 7);
        EXPECT_EQ(c.lParam2, lp(&driver->m_next[r.level]));
        EXPECT_EQ(driver->m_pipeLevel, r.level);
    }
    // A fifth level does not exist.
    EXPECT_EQ(call(PIX_DRV_NZONE, 7, lp(&record)), status_of(PIX_ERR_SOFTWARE));
    EXPECT_EQ(driver->m_pipeLevel, 3);
    // The ends go to the element of their level, which is then forgotten.
    for (DWORD m : {PIX_DRV_EZONE, PIX_DRV_EPAGE, PIX_DRV_ESTACK}) {
        SCOPED_TRACE(m);
        LONG level = driver->m_pipeLevel;
        LPVOID handle = driver->m_next[level].handle;
        scan_next().calls.clear();
        EXPECT_EQ(call(m, 1, 2), 0);
        ASSERT_EQ(scan_next().calls.size(), 1u);
        EXPECT_EQ(scan_next().calls[0].message, m);
        EXPECT_EQ(scan_next().calls[0].handle, handle);
        EXPECT_EQ(driver->m_next[level].handle, nullptr);
        EXPECT_EQ(driver->m_pipeLevel, level - 1);
    }
    EXPECT_EQ(call(PIX_DRV_NSTACK, 0, 0), status_of(PIX_ERR_BAD_PARAMETER));
}

TEST_F(PageFlow, GetNextAnswersTheRecordsFourthWord)
{
    PIXNEXTELEMENT next = {scan_next_entry, 5, reinterpret_cast<LPVOID>(0x99), 77};
    ASSERT_EQ(call(PIX_DRV_SETNEXT, lp(&next)), 0);
    PIXNEXTELEMENT got = {};
    EXPECT_EQ(call(PIX_DRV_GETNEXT, 0, lp(&got)), 77);
    EXPECT_EQ(got.handle, next.handle);
    EXPECT_EQ(got.value1, 5u);
}

TEST_F(PageFlow, NewPageStartsTheScanThroughTheDriversOwnEntry)
{
    scan_script().windows = {counting_window({3})};
    PIXNEXTELEMENT record = {};
    EXPECT_EQ(call(PIX_DRV_NPAGE, 0, lp(&record)), 0);
    EXPECT_EQ(driver->m_scanState, ScanTags);
    EXPECT_EQ(data(10), 3);
}

TEST_F(PageFlow, StatusTextsComeFromTheRunTime)
{
    char text[128] = {0};
    EXPECT_EQ(call(PIX_DRV_GET_STRING, PIX_ERR_SOFTWARE, lp(text)), 1);
    EXPECT_STREQ(text, "Software error");
    // A status of another element (its error id in the low word) is asked there first.
    scan_next().answer = 0;
    EXPECT_EQ(call(PIX_DRV_GET_STRING, LONG(0xEEAF0009), lp(text)), 1);
    ASSERT_EQ(count_message(PIX_DRV_GET_STRING), 1u);
    EXPECT_EQ(scan_next().calls.back().lParam1, LONG(0xEEAF0009));
}

TEST_F(PageFlow, MessagesInTheWrongStateAreSoftwareErrors)
{
    EXPECT_EQ(call(PIX_DRV_FORWARD), status_of(PIX_ERR_SOFTWARE));
    EXPECT_EQ(data(10), status_of(PIX_ERR_SOFTWARE));
    EXPECT_EQ(call(PIX_DRV_DATA, 10, 0), status_of(PIX_ERR_BAD_PARAMETER));
    EXPECT_EQ(call(PIX_DRV_SCANAHEADCLEAR), 0);
    EXPECT_EQ(call(PIX_DRV_ESTACK), 0);
}

// The trace names each state change as OLD->NEW.
TEST_F(PageFlow, StateChangesAreTraced)
{
    scan_script().windows = {counting_window({2})};
    TraceCapture trace("16");
    ASSERT_EQ(call(PIX_DRV_SPAGE), 0);
    ASSERT_EQ(data(10), 2);
    ASSERT_EQ(data(10), status_of(PIX_ERR_END_OF_ZONE));
    ASSERT_EQ(call(PIX_DRV_ESTACK), 0);
    std::vector<std::string> states;
    for (const std::string &line : trace.Lines())
        if (line.find("->") != std::string::npos && line.find("Scan") == 0)
            states.push_back(line);
    std::vector<std::string> expected = {"ScanIdle->ScanStart", "ScanStart->ScanTags", "ScanTags->ScanData",
                                         "ScanData->ScanStart", "ScanStart->ScanIdle"};
    EXPECT_EQ(states, expected);
}

} // namespace
