// Page counters as text through the counter messages: the counter mode, the
// values the scan side reported, and the tags' own values.
#include "selection_fixture.h"

namespace {

constexpr WORD kMode = 5777, kFirst = 1412, kSecond = 1770, kThird = 1771, kFourth = 1772;

class CountersTest : public SelectionTest {
protected:
    void SetUp() override
    {
        SelectionTest::SetUp();
        test_driver_script().counterTags = true;
        started();
    }

    void set(WORD tag, LONG value) { ASSERT_EQ(call(PIX_TAG_SET_LONG, tag_arg(tag), value), 0); }
    LONG value(WORD tag) { return driver->FindTag(tag)->GetLong(0); }

    std::string counters(WORD length = 64)
    {
        char text[64] = {0};
        EXPECT_EQ(call(PIX_DRV_GET_COUNTERS, length, ptr(text)), 0);
        return text;
    }
};

TEST_F(CountersTest, ReportedValuesInModeOne)
{
    set(kMode, 1);
    const LONG reported[4] = {4, 9, 2, 7};
    std::copy(reported, reported + 4, driver->m_scanCounters);
    EXPECT_EQ(counters(), "5,10,2,7");
    EXPECT_EQ(counters(5), "5,10"); // cut to the buffer
}

TEST_F(CountersTest, TheTagsOwnValuesOtherwise)
{
    set(kMode, 2);
    set(kFirst, 3);
    set(kSecond, 4);
    set(kThird, 5);
    set(kFourth, 6);
    EXPECT_EQ(counters(), "3,4,5,6");
    set(kMode, 0);
    driver->m_tagCounter1770 = nullptr;
    char text[16] = {0};
    driver->GetCounterTags(sizeof text, text); // the message is refused in mode 0
    EXPECT_STREQ(text, "3");
}

TEST_F(CountersTest, ATextSetsTheCountersLeavingMissingFieldsAlone)
{
    set(kMode, 1);
    set(kSecond, 8);
    set(kFourth, 99);
    EXPECT_EQ(call(PIX_DRV_SET_COUNTERS, 0, ptr("12,,3")), 0);
    EXPECT_EQ(value(kFirst), 12);
    EXPECT_EQ(value(kSecond), 0); // an empty field reads as 0
    EXPECT_EQ(value(kThird), 3);
    EXPECT_EQ(value(kFourth), 99);

    set(kMode, 0);
    driver->SetCounterTags("1,2,3,4");
    EXPECT_EQ(value(kFirst), 12);
}

TEST_F(CountersTest, WithoutTheModeTagOrWhileAScanRunsTheyFail)
{
    SDKTagBaseC *mode = driver->m_tagCounterEnable;
    driver->m_tagCounterEnable = nullptr;
    char text[16] = {0};
    EXPECT_THROW(driver->GetCounterTags(sizeof text, text), LONG);
    EXPECT_THROW(driver->SetCounterTags("1"), LONG);
    driver->m_tagCounterEnable = mode;

    set(kMode, 1);
    driver->m_scanRunning = true; // never ends: the set gives up after five seconds
    try {
        driver->SetCounterTags("1");
        ADD_FAILURE() << "no status raised";
    } catch (LONG status) {
        EXPECT_EQ(status, PIX_ERR_BAD_PARAMETER);
    }
    driver->m_scanRunning = false;
    EXPECT_EQ(value(kFirst), 0);
}

int g_yields = 0;
LONG WINAPI counting_yield()
{
    ++g_yields;
    return -1; // a stop does not shorten the counters' wait
}

// The wait for a running scan, on the application's thread, calls its
// yield function throughout and still gives up after five seconds.
TEST_F(CountersTest, TheWaitForARunningScanCallsTheYieldFunction)
{
    set(kMode, 2);
    set(kFirst, 3);
    driver->m_lpfnYield = counting_yield;
    driver->m_appThreadId = GetCurrentThreadId();
    g_yields = 0;
    driver->m_scanRunning = true;
    const DWORD start = GetTickCount();
    try {
        driver->SetCounterTags("1");
        ADD_FAILURE() << "no status raised";
    } catch (LONG status) {
        EXPECT_EQ(status, PIX_ERR_BAD_PARAMETER);
    }
    const DWORD waited = GetTickCount() - start;
    EXPECT_GE(g_yields, 10) << "yield calls in " << waited << " ms";
    EXPECT_GE(waited, 4900u);
    g_yields = 0;
    EXPECT_EQ(counters().substr(0, 2), "3,"); // the tags' own values after the wait
    EXPECT_GE(g_yields, 10);
    driver->m_scanRunning = false;
    driver->m_lpfnYield = nullptr;
}

} // namespace
