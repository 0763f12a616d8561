// The typed layers' check operations: snapping, clamping, lists, the enable
// rule, both windows, the window lock and the scan thread's cache.
#include <gtest/gtest.h>

#include "fixture_driver.h"
#include "raised.h"
#include "trace_capture.h"

#include <thread>

namespace {

// Google Test builds a new fixture for each test, so no stored value or Window setting carries
// over. A test adds its tags first and then calls d.tags.Start(), which makes them usable. Set and
// read calls with Check in their names apply the rules under test, while the User calls show or
// change the stored value directly.
class CheckTest : public ::testing::Test {
protected:
    // Must stay declared above window, whose initializer already uses d.tags. Members are built in
    // declaration order, so swapping them would use a driver that does not exist yet.
    FixtureDriver d;

    // Window -1..1 (front 1, back -1, both 0) and a per-window LONG tag.
    FixtureLongTag &window = d.tags.Long("Window", ISIS_TAG_WINDOW, FixtureChoice::MakeRange(-1, 1, 1, 1));
};

TEST_F(CheckTest, RangeReadsSnapAndClampWhileTheStoredValueStays)
{
    // The range arguments are lowest, highest, step and default.
    FixtureLongTag &tag = d.tags.Long("Level", 0x700, FixtureChoice::MakeRange(0, 100, 10, 0));
    FixtureLongTag &fine = d.tags.Long("Fine", 0x701, FixtureChoice::MakeRange(0, 100, 1, 0));
    d.tags.Start();
    struct Row {
        LONG stored, read;
    } rows[] = {{14, 10}, {15, 20}, {-5, 0}, {250, 100}, {100, 100}};
    // With step 10, 14 reads as 10 and the halfway 15 goes up to 20, while -5 and 250 are clamped
    // to the ends 0 and 100. UserGetLong still answers the number as set, so the rounding belongs
    // to the read and not to the set.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.stored);
        ASSERT_TRUE(tag.SetLongCheck(0, r.stored));
        EXPECT_EQ(tag.GetLongCheck(0, false), r.read);
        EXPECT_EQ(tag.GetLong(0), r.read);
        EXPECT_EQ(tag.UserGetLong(0), r.stored);
    }
    // Step 1 makes each whole number in the range a point, so 37 comes back unchanged.
    fine.SetLong(0, 37);
    EXPECT_EQ(fine.GetLong(0), 37);
}

TEST_F(CheckTest, ListReadsFallBackToTheDefault)
{
    FixtureLongTag &tag = d.tags.Long("Mode", 0x700, FixtureChoice::MakeList({1, 2, 4}, 2));
    d.tags.Start();
    // The set accepts 3 although the list holds 1, 2 and 4. Only the read replaces it, with the
    // default 2 and not with a neighbour.
    tag.SetLong(0, 3);
    EXPECT_EQ(tag.GetLong(0), 2);
    tag.SetLong(0, 4);
    EXPECT_EQ(tag.GetLong(0), 4);
}

TEST_F(CheckTest, DisabledTagRefusesChecksUnlessBulkLoading)
{
    FixtureLongTag &tag = d.tags.Long("Locked", 0x700, FixtureChoice::MakeRange(0, 10, 1, 4));
    d.tags.Start();
    tag.enabled = false;
    // A refused set reports false instead of raising, and the stored value stays at the range's
    // default 4.
    EXPECT_FALSE(tag.SetLongCheck(0, 6));
    EXPECT_EQ(tag.UserGetLong(0), 4);
    EXPECT_EQ(tag.GetLongCheck(0, false), 0); // the disabled value
    // Reads of a disabled tag answer this field, so GetLong gives 3 while 4 is still stored.
    tag.disabledLong = 3;
    EXPECT_EQ(tag.GetLong(0), 3);
    {
        // The enable rule is suspended for as long as this object lives, so the braces decide
        // which checks see it. The 6 is really stored and is read back in place of the disabled 3.
        SDKBulkLoadingScopeC bulk(&d);
        EXPECT_TRUE(tag.SetLongCheck(0, 6));
        EXPECT_EQ(tag.GetLongCheck(0, false), 6);
    }
    // The plain level ignores the enable rule.
    tag.UserSetLong(0, 8);
    EXPECT_EQ(tag.UserGetLong(0), 8);
    // So does the choice while bulk loading: the disabled choice otherwise.
    SDKChoiceHolderC holder;
    // The scope has ended and the tag is still disabled, so its range gives way to a list whose
    // first value is disabledLong.
    tag.GetChoice(holder);
    EXPECT_EQ(holder.Ref().GetFlags(), SDK_CHOICE_LIST);
    EXPECT_EQ(holder.Ref().GetLong(0), 3);
}

TEST_F(CheckTest, BothWindowsWritesLandOnBothSides)
{
    FixtureLongTag &tag = d.tags.Long("Level", 0x700, FixtureChoice::MakeRange(0, 100, 1, 0));
    FixtureRationalTag &res = d.tags.Rational("Res", 0x701, FixtureChoice::MakeRange(1, 600, 1, 100));
    FixtureAsciiTag &name = d.tags.Ascii("Name", 0x702);
    // Gives the tag a separate value for each Window side. The front and back values compared
    // below depend on it.
    tag.IndexBy({"Window"});
    res.IndexBy({"Window"});
    name.IndexBy({"Window"});
    d.tags.Start();
    window.SetLong(0, 0);
    EXPECT_TRUE(tag.SetLongCheck(0, 7));
    EXPECT_TRUE(res.SetRationalCheck(0, SDKRationalC(300)));
    EXPECT_TRUE(name.SetAsciiCheck("both"));
    // The write has to visit each side in turn, so this checks that the selection is back at 0
    // afterwards.
    EXPECT_EQ(window.UserGetLong(0), 0);
    // Selecting one side at a time and reading the stored value shows that both were written. A
    // read with Window at 0 would reveal the front only.
    for (LONG side : {1, -1}) {
        SCOPED_TRACE(side);
        window.SetLong(0, side);
        EXPECT_EQ(tag.UserGetLong(0), 7);
        EXPECT_TRUE(res.UserGetRational(0) == SDKRationalC(300));
        EXPECT_STREQ(name.UserGetAscii(), "both");
    }
    // Read with both sides selected: the front side's value.
    window.SetLong(0, 1);
    // Makes the sides differ, front 11 and back 7, so the answer 11 below can only come from the
    // front.
    tag.SetLong(0, 11);
    window.SetLong(0, 0);
    EXPECT_EQ(tag.GetLongCheck(0, false), 11);
    EXPECT_EQ(window.UserGetLong(0), 0);
}

// A failing side leaves Window at 0 for every type, and the back side unwritten.
TEST_F(CheckTest, FailedBothWindowsWritesSetWindowBack)
{
    FixtureLongTag &tag = d.tags.Long("Level", 0x700, FixtureChoice::MakeRange(0, 100, 1, 0));
    FixtureRationalTag &res = d.tags.Rational("Res", 0x701, FixtureChoice::MakeRange(1, 600, 1, 100));
    FixtureAsciiTag &name = d.tags.Ascii("Name", 0x702);
    tag.IndexBy({"Window"});
    res.IndexBy({"Window"});
    name.IndexBy({"Window"});
    d.tags.Start();
    // The first pass fails on the front, before the back is tried. The second lets the front
    // through and fails on the back, so Window must be set back from either side.
    for (LONG failing : {1, -1}) {
        SCOPED_TRACE(failing);
        tag.failing = res.failing = name.failing = true;
        tag.failOnWindow = res.failOnWindow = name.failOnWindow = failing;
        window.SetLong(0, 0);
        // raised runs the lambda and answers the error code it raised, or 0 if there was none.
        EXPECT_EQ(raised([&] { tag.SetLongCheck(0, 5); }), PIX_ERR_BAD_PARAMETER);
        // Checked after each failure, because the next type's write must again start with both
        // sides selected.
        EXPECT_EQ(window.UserGetLong(0), 0);
        EXPECT_EQ(raised([&] { res.SetRationalCheck(0, SDKRationalC(5)); }), PIX_ERR_BAD_PARAMETER);
        EXPECT_EQ(window.UserGetLong(0), 0);
        EXPECT_EQ(raised([&] { name.SetAsciiCheck("x"); }), PIX_ERR_BAD_PARAMETER);
        EXPECT_EQ(window.UserGetLong(0), 0);
        // Failures are switched off before the stored values are read. The back side still holds
        // its default 0 in both passes, as its own write fails in the second.
        tag.failing = res.failing = name.failing = false;
        window.SetLong(0, -1);
        EXPECT_EQ(tag.UserGetLong(0), 0) << "the back side is never written after the front failed";
    }
}

TEST_F(CheckTest, CommonSettingsAreLockedWhileOneSideIsSelected)
{
    // Has no IndexBy, so one value serves both sides. That is what makes it a common setting,
    // locked at Window 1 or -1 and free at 0.
    FixtureLongTag &common = d.tags.Long("Common", 0x700);
    EXPECT_FALSE(common.IsWindowLocked()); // no Window tag yet
    d.tags.Start();
    window.SetLong(0, 1);
    EXPECT_TRUE(common.IsWindowLocked());
    window.SetLong(0, -1);
    EXPECT_TRUE(common.IsWindowLocked());
    window.SetLong(0, 0);
    EXPECT_FALSE(common.IsWindowLocked());
}

TEST_F(CheckTest, ScanThreadCachesLongReadsUntilCachingRestarts)
{
    FixtureLongTag &tag = d.tags.Long("Speed", 0x700, FixtureChoice::MakeRange(0, 100, 1, 0));
    tag.cachedDuringScan = true;
    d.tags.Start();
    // Index 3 is out of bounds until the length is raised. The different values 30 and 5 then show
    // which element a cached read came from.
    tag.SetLength(4);
    tag.SetLong(3, 30);
    tag.SetLong(0, 5);
    LONG first = 0, other = 0, driverRead = 0, afterRestart = 0;
    // Caching applies to the scan thread, so the reads run in a thread that registers its own id
    // first. Results go to outer variables and are checked after the join, when nothing writes
    // them any more.
    std::thread scan([&] {
        d.m_scanThreadId = GetCurrentThreadId();
        d.EnableTagCaching();
        first = tag.GetLongCheck(3, false);
        // Changes the stored value without touching the cache, so the next read still gives 30.
        // Passing true reads past the cache and gives 9.
        tag.UserSetLong(0, 9);
        other = tag.GetLongCheck(0, false);
        driverRead = tag.GetLongCheck(0, true);
        // Enabling again drops the cached 30, so the following read fetches the current 9.
        d.EnableTagCaching();
        afterRestart = tag.GetLongCheck(0, false);
        d.DisableTagCaching();
        // Clears the id before the thread ends, so the driver does not keep the id of a finished
        // thread.
        d.m_scanThreadId = 0;
    });
    scan.join();
    EXPECT_EQ(first, 30);
    EXPECT_EQ(other, 30); // the index is not part of the cache
    EXPECT_EQ(driverRead, 9);
    EXPECT_EQ(afterRestart, 9);
}

TEST_F(CheckTest, RationalRangeSnapsInSteps)
{
    // Range 0 to 17/2 in steps of 1/2. The value 1/3 is two thirds of a step and goes to 1/2, and
    // 9 is clamped to 17/2.
    FixtureRationalTag &tag =
        d.tags.Rational("Width", 0x700, FixtureChoice::MakeRange(SDKRationalC(0), SDKRationalC(17, 2),
                                                                 SDKRationalC(1, 2), SDKRationalC(0)));
    // A zero step turns snapping off, so 1/3 is read back exactly.
    FixtureRationalTag &free =
        d.tags.Rational("Free", 0x701, FixtureChoice::MakeRange(SDKRationalC(0), SDKRationalC(17, 2),
                                                                SDKRationalC(0), SDKRationalC(0)));
    FixtureRationalTag &listed =
        d.tags.Rational("Listed", 0x702, FixtureChoice::MakeList({SDKRationalC(1, 2), SDKRationalC(3)}, SDKRationalC(3)));
    d.tags.Start();
    tag.SetRational(0, SDKRationalC(1, 3));
    EXPECT_TRUE(tag.GetRational(0) == SDKRationalC(1, 2));
    tag.SetRational(0, SDKRationalC(9));
    EXPECT_TRUE(tag.GetRational(0) == SDKRationalC(17, 2));
    free.SetRational(0, SDKRationalC(1, 3));
    EXPECT_TRUE(free.GetRational(0) == SDKRationalC(1, 3));
    // List values are matched by value and not by their parts, so 2/4 finds the listed 1/2. The
    // unlisted 2 falls back to the default 3.
    listed.SetRational(0, SDKRationalC::Raw(2, 4));
    EXPECT_TRUE(listed.GetRational(0) == SDKRationalC(1, 2));
    listed.SetRational(0, SDKRationalC(2));
    EXPECT_TRUE(listed.GetRational(0) == SDKRationalC(3));
}

TEST_F(CheckTest, AsciiListReadsTheDefaultForAnUnlistedText)
{
    FixtureAsciiTag &tag = d.tags.Ascii("PageSize", 0x700, FixtureChoice::MakeTexts({"Letter", "A4"}, "A4"));
    FixtureAsciiTag &plain = d.tags.Ascii("Plain", 0x701);
    d.tags.Start();
    // The match is case-sensitive, so "letter" counts as unlisted. The stored text keeps the
    // caller's spelling.
    tag.SetAscii("letter");
    EXPECT_STREQ(tag.GetAscii(), "A4");
    EXPECT_STREQ(tag.UserGetAscii(), "letter");
    tag.SetAscii("Letter");
    EXPECT_STREQ(tag.GetAscii(), "Letter");
    char buffer[8] = "xxxxxxx";
    // The first argument is the buffer size including the terminator. Size 1 leaves room for the
    // terminator alone, and size 2 cuts "A4" to "A".
    tag.GetAsciiDefault(1, buffer);
    EXPECT_STREQ(buffer, "");
    buffer[0] = 'x';
    tag.GetAsciiDefault(0, buffer); // writes nothing
    EXPECT_EQ(buffer[0], 'x');
    tag.GetAsciiDefault(2, buffer);
    EXPECT_STREQ(buffer, "A");
    plain.enabled = false;
    EXPECT_STREQ(plain.GetAscii(), "bad; called SDKTagAsciiC::GetDisabledValue");
    EXPECT_EQ(plain.GetLength(), 1); // "" and its terminator
}

TEST_F(CheckTest, WrongTypeReadsAnswerNeutralValuesAndTrace)
{
    FixtureLongTag &tag = d.tags.Long("Level", 0x700);
    d.tags.Start();
    // Must exist before the reads, since it collects the lines they trace.
    TraceCapture trace;
    EXPECT_TRUE(tag.GetRational(0) == SDKRationalC(1));
    EXPECT_STREQ(tag.GetAscii(), "bad");
    EXPECT_STREQ(tag.UserGetAscii(), "bad");
    auto lines = trace.Lines();
    size_t bad = 0;
    // rfind with position 0 matches only at the start of a line, so other trace output is not
    // counted. Three wrong-type reads must give three lines.
    for (const std::string &l : lines)
        bad += l.rfind("bad; called", 0) == 0;
    EXPECT_EQ(bad, 3u);
}

TEST_F(CheckTest, ElementIndexesAreBounded)
{
    FixtureLongTag &tag = d.tags.Long("Level", 0x700);
    FixtureRationalTag &res = d.tags.Rational("Res", 0x701);
    d.tags.Start();
    // A new tag has one element, so 1 is the first index past the end.
    for (LONG index : {1, -1, 65535}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(raised([&] { tag.GetLong(index); }), PIX_ERR_BAD_PARAMETER);
        EXPECT_EQ(raised([&] { tag.SetLong(index, 1); }), PIX_ERR_BAD_PARAMETER);
        EXPECT_EQ(raised([&] { res.GetRational(index); }), PIX_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(raised([&] { tag.SetLength(65536); }), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(raised([&] { tag.SetLength(-1); }), PIX_ERR_BAD_PARAMETER);
    tag.SetLength(3);
    EXPECT_EQ(raised([&] { tag.SetLong(2, 4); }), 0);
}

TEST_F(CheckTest, TagUsedBeforeInitializeRaises)
{
    // Start is left out on purpose. Index 0 would otherwise be valid, so the error comes from the
    // tag's state and has a different code from a bad index.
    FixtureLongTag &tag = d.tags.Long("Level", 0x700);
    EXPECT_EQ(raised([&] { tag.GetLong(0); }), PIX_ERR_SOFTWARE);
    EXPECT_EQ(raised([&] { tag.SaveValue(); }), PIX_ERR_SOFTWARE);
}

} // namespace
