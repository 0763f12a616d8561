// Versions per index-tag combination, the version walk, save stacks and the
// scan thread's copy.
#include <gtest/gtest.h>

#include "fixture_driver.h"
#include "raised.h"
#include "trace_capture.h"
#include "version_iter.h"

#include <thread>
#include <utility>
#include <vector>

namespace {

// Exercises tags that hold a separate value for each combination of their index tags. The fixture
// sets up two index tags, Window and SubWindow, and two tags that depend on them; a test selects a
// version by setting the index tags and then reads or writes the dependent tag. On that base the
// tests cover version numbering, the walk over all versions, saving and restoring, defaults, and
// the separate copy used by the scan thread. The tests about bad index tags build their own
// driver, because they need other index ranges or none.
class VersionTest : public ::testing::Test {
protected:
    FixtureDriver d;
    // The range arguments are first, last, step and default, so Window has the five values -2 to
    // 2.
    FixtureLongTag &window = d.tags.Long("Window", ISIS_TAG_WINDOW, FixtureChoice::MakeRange(-2, 2, 1, 1));
    FixtureLongTag &sub = d.tags.Long("SubWindow", 1709, FixtureChoice::MakeRange(0, 3, 1, 0));
    FixtureLongTag &x = d.tags.Long("XPosition", 286, FixtureChoice::MakeRange(0, 1000, 1, 0));
    FixtureLongTag &perWindow = d.tags.Long("Brightness", 1282, FixtureChoice::MakeRange(0, 255, 1, 128));

    void SetUp() override
    {
        // The index tags are named before Start because the number of versions comes from their
        // ranges: 5 for Window alone, and 5 * 4 = 20 for Window with SubWindow.
        x.IndexBy({"Window", "SubWindow"});
        perWindow.IndexBy({"Window"});
        d.tags.Start();
    }
};

TEST_F(VersionTest, VersionNumbersAreMixedRadix)
{
    EXPECT_EQ(perWindow.m_iIndexMax, 5);
    EXPECT_TRUE(perWindow.m_bPerWindow);
    EXPECT_FALSE(sub.m_bPerWindow);
    struct Row {
        // The version is the distance from the first value of the range, so Window 0 is version 0
        // - (-2) = 2.
        LONG window, version;
    } rows[] = {{-2, 0}, {0, 2}, {2, 4}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.window);
        window.SetLong(0, r.window);
        EXPECT_EQ(perWindow.GetVersionIndex(), r.version);
    }
    EXPECT_EQ(x.m_iIndexMax, 20);
    // The index tag named first is the lowest digit: Window 1 is position 3 of 5 and SubWindow 2
    // is position 2, which gives 3 + 2 * 5 = 13.
    window.SetLong(0, 1);
    sub.SetLong(0, 2);
    EXPECT_EQ(x.GetVersionIndex(), 13);
}

TEST_F(VersionTest, WalkVisitsEveryCombinationInOrderAndRestores)
{
    window.SetLong(0, 1);
    sub.SetLong(0, 3);
    std::vector<std::pair<LONG, LONG>> seen;
    // With -1 the walk covers all versions; with 0, as in the next test, it stays on the current
    // one.
    SDKTagVersionIterC walk(&x, -1);
    walk.Begin();
    // Begin already stands on the first combination, so it has to be recorded before the first
    // call of Next.
    do
        seen.emplace_back(window.UserGetLong(0), sub.UserGetLong(0));
    while (walk.Next());
    ASSERT_EQ(seen.size(), 20u);
    size_t i = 0;
    // SubWindow turns fastest here, unlike in the version number: the second stop is (-2, 1),
    // which is version 0 + 1 * 5 = 5.
    for (LONG w = -2; w <= 2; ++w)
        for (LONG s = 0; s <= 3; ++s, ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(seen[i], std::make_pair(w, s));
        }
    EXPECT_EQ(window.UserGetLong(0), 1);
    EXPECT_EQ(sub.UserGetLong(0), 3);
}

TEST_F(VersionTest, WalkOfOneElementVisitsOnlyTheCurrentVersion)
{
    window.SetLong(0, -1);
    SDKTagVersionIterC walk(&x, 0);
    walk.Begin();
    // The key lists the index values in the order of IndexBy, Window first; SubWindow still has
    // its default 0.
    EXPECT_EQ(walk.ValueKey(), "XPosition(-1)(0)");
    EXPECT_FALSE(walk.Next());
    EXPECT_EQ(window.UserGetLong(0), -1);
}

// Each version written directly (Window 0 is a version of its own here).
TEST_F(VersionTest, SaveChangeRestoreBringsEveryVersionBack)
{
    // Each version gets a value of its own, 98 to 102, so a restore into the wrong version would
    // show.
    for (LONG w = -2; w <= 2; ++w) {
        window.SetLong(0, w);
        perWindow.UserSetLong(0, 100 + w);
    }
    perWindow.SaveValue();
    for (LONG w = -2; w <= 2; ++w) {
        window.SetLong(0, w);
        perWindow.UserSetLong(0, 1);
    }
    perWindow.RestoreValue();
    for (LONG w = -2; w <= 2; ++w) {
        SCOPED_TRACE(w);
        window.SetLong(0, w);
        EXPECT_EQ(perWindow.UserGetLong(0), 100 + w);
    }
    // FlushValue drops one saved level without restoring it. After two saves and two flushes
    // nothing is left, and both a restore and another flush raise.
    perWindow.SaveValue();
    perWindow.SaveValue();
    perWindow.FlushValue();
    EXPECT_EQ(perWindow.SavedCount(0), 1u);
    perWindow.FlushValue();
    EXPECT_EQ(raised([&] { perWindow.RestoreValue(); }), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(raised([&] { perWindow.FlushValue(); }), PIX_ERR_BAD_PARAMETER);
}

TEST_F(VersionTest, SetLengthKeepsTheFirstElements)
{
    sub.SetLong(0, 2);
    sub.SetLength(3);
    EXPECT_EQ(sub.GetLength(), 3);
    EXPECT_EQ(sub.UserGetLong(0), 2);
    EXPECT_EQ(sub.UserGetLong(2), 0);
    sub.SetLength(1);
    EXPECT_EQ(sub.GetLength(), 1);
    EXPECT_EQ(sub.UserGetLong(0), 2);
}

TEST_F(VersionTest, DefaultsGoIntoEveryVersion)
{
    for (LONG w = -2; w <= 2; ++w) {
        window.SetLong(0, w);
        perWindow.SetLong(0, 7);
    }
    // The default is set while Window 2 is selected, yet it must reach all five versions and leave
    // Window at 2.
    window.SetLong(0, 2);
    perWindow.SetDefault();
    EXPECT_EQ(window.UserGetLong(0), 2);
    for (LONG w = -2; w <= 2; ++w) {
        SCOPED_TRACE(w);
        window.SetLong(0, w);
        EXPECT_EQ(perWindow.GetLong(0), 128);
    }
}

// The error is hidden, and the index tags are set back all the same.
TEST_F(VersionTest, FailedDefaultIsTracedAndRestoresTheIndexTags)
{
    perWindow.failing = true;
    // The failing window differs from the current -1, so the error strikes while Window is moved
    // away from its own value.
    perWindow.failOnWindow = 2;
    window.SetLong(0, -1);
    TraceCapture trace;
    EXPECT_EQ(raised([&] { perWindow.SetDefault(); }), 0);
    EXPECT_EQ(trace.Count("save failed"), 1u);
    EXPECT_EQ(window.UserGetLong(0), -1);
    // The bulk loading flag must also be cleared on the path that ends in an error.
    EXPECT_FALSE(d.m_bulkLoading);
}

// A value outside the index tag's range at Initialize must not index past
// the versions: the tag answers -4501.
TEST(VersionRange, VersionOutsideTheIndexRangeIsRefused)
{
    FixtureDriver d;
    FixtureLongTag &index = d.tags.Long("Side", 0x700); // its choice is its value: range 1 at Initialize
    FixtureLongTag &tag = d.tags.Long("Level", 0x701);
    tag.IndexBy({"Side"});
    d.tags.Start();
    EXPECT_EQ(tag.m_iIndexMax, 1);
    // Only one version was laid out at Start, so the value 5 has no place among the versions.
    index.SetLong(0, 5);
    EXPECT_EQ(raised([&] { tag.GetLong(0); }), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(raised([&] { tag.SetLong(0, 1); }), PIX_ERR_BAD_PARAMETER);
    index.SetLong(0, 0);
    EXPECT_EQ(raised([&] { tag.GetLong(0); }), 0);
}

TEST(VersionRange, MissingIndexTagFailsInitialize)
{
    FixtureDriver d;
    FixtureLongTag &tag = d.tags.Long("Level", 0x701);
    // An unknown name is accepted here; it is looked up, and refused, in Initialize.
    tag.IndexBy({"Nowhere"});
    EXPECT_EQ(raised([&] { tag.Initialize(); }), PIX_ERR_TAG_NOT_FOUND);
}

// The scan thread reads and writes its copy; the application thread its own.
TEST_F(VersionTest, ScanCopyIsolatesBothThreads)
{
    window.SetLong(0, 1);
    perWindow.SetLong(0, 5);
    // The copy is taken while the value is 5, which is what the scan thread must still read after
    // the application has written 9.
    d.BeginScanSnapshot();
    d.m_scanRunning = true;
    LONG before = 0, after = 0;
    // The two events fix the order: the application writes 9, the scan thread reads and writes 77,
    // then the application reads. They are manual-reset and start unsignalled.
    HANDLE appWrote = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE scanWrote = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread scan([&] {
        // The driver tells the scan thread by this id, so it is set before the thread's first
        // access to a tag.
        d.m_scanThreadId = GetCurrentThreadId();
        // The limit of 5 seconds lets the test end instead of hanging when the signal does not
        // come.
        WaitForSingleObject(appWrote, 5000);
        before = perWindow.GetLongCheck(0, true);
        perWindow.SetLongCheck(0, 77);
        after = perWindow.GetLongCheck(0, true);
        SetEvent(scanWrote);
    });
    perWindow.SetLong(0, 9);
    SetEvent(appWrote);
    WaitForSingleObject(scanWrote, 5000);
    EXPECT_EQ(perWindow.GetLong(0), 9); // the scan thread's write is not seen here
    // The thread has to end before its two results are read.
    scan.join();
    EXPECT_EQ(before, 5); // nor the application's there
    EXPECT_EQ(after, 77);
    d.m_scanRunning = false;
    d.m_scanThreadId = 0;
    d.EndScanSnapshot();
    EXPECT_FALSE(perWindow.HasScanCopy());
    // Ending the snapshot discards the scan thread's 77; the application's value stays.
    EXPECT_EQ(perWindow.GetLong(0), 9);
    CloseHandle(appWrote);
    CloseHandle(scanWrote);
}

} // namespace
