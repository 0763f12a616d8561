// Choices: counts, special indexes, wrong-type getters and ASCII items.
#include <gtest/gtest.h>

#include "fixture_driver.h"
#include "raised.h"
#include "trace_capture.h"

namespace {

// A step of 0 splits the range into 1200 equal parts, which makes 1201 points with both ends.
// Point 600 is therefore 600/1200 = 1/2, and reads as 0 when asked for as a LONG.
TEST(Choice, RangeWithZeroStepHas1201Points)
{
    SDKChoiceRangeC c(SDKRationalC(0), SDKRationalC(1), SDKRationalC(0), SDKRationalC(0));
    EXPECT_EQ(c.GetCount(), 1201);
    EXPECT_EQ(c.GetFlags(), SDK_CHOICE_RANGE);
    EXPECT_TRUE(c.GetRational(600) == SDKRationalC(1, 2));
    EXPECT_TRUE(c.GetRational(1200) == SDKRationalC(1));
    EXPECT_TRUE(c.GetRational(0xfffe) == SDKRationalC(1));
    EXPECT_TRUE(c.GetRational(0xffff) == SDKRationalC(0));
    // The step reads back as the 0 that was given, not as the 1/1200 in effect.
    EXPECT_TRUE(c.GetRational(0xfffd) == SDKRationalC(0)); // the step
    EXPECT_EQ(c.GetLong(600), 0);
}

// From 50 to 600 by 100 is 5.5 steps. The half step is dropped, leaving 6 points, and the last one
// is 50 + 5 * 100 = 550, not the given maximum of 600.
TEST(Choice, RangeCountCutsAPartialStep)
{
    SDKChoiceRangeC c(SDKRationalC(50), SDKRationalC(600), SDKRationalC(100), SDKRationalC(200));
    EXPECT_EQ(c.GetCount(), 6);
    EXPECT_EQ(c.GetLong(0xfffe), 550);
    EXPECT_EQ(c.GetLong(-2), 550);
    EXPECT_EQ(c.GetLong(-1), 50);
    EXPECT_EQ(c.GetLong(-3), 100);
    // The default does not depend on the index, even one past the 6 points.
    EXPECT_EQ(c.GetLongDefault(7), 200);
    EXPECT_EQ(raised([&] { c.GetAscii(0); }), PIX_ERR_BAD_PARAMETER);
}

TEST(Choice, ListSpecialIndexesAndBounds)
{
    const LONG values[] = {1, 2, 4};
    SDKChoiceLongListC c(3, values, 2);
    EXPECT_EQ(c.GetLong(-1), 1);
    EXPECT_EQ(c.GetLong(0xffff), 1);
    EXPECT_EQ(c.GetLong(-2), 4);
    EXPECT_EQ(c.GetLong(0xfffe), 4);
    EXPECT_EQ(c.GetLengthDefault(), 1);
    // 0xfffd and -3 ask for a step, which a range has and a list lacks; 3 is the first index past
    // the end.
    struct Row {
        LONG index;
    } bad[] = {{0xfffd}, {-3}, {3}, {-4}, {1000}};
    for (const Row &r : bad) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(raised([&] { c.GetLong(r.index); }), PIX_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(raised([&] { c.GetRational(0); }), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(raised([&] { c.FindAscii("x", nullptr); }), PIX_ERR_BAD_PARAMETER);
}

TEST(Choice, AsciiListFindsExactTextsOnly)
{
    const SDKChoiceAsciiItemC items[] = {{"Letter", 1, 0x00B0008}, {"A4", 2, 0x01280D2}, {nullptr, 3, 0}};
    SDKChoiceAsciiListC c(3, items, SDKChoiceAsciiItemC("A4"));
    // Starts at -1 so that the 0 written for a text that is not found can be told from an
    // untouched variable.
    LONG extra = -1;
    EXPECT_EQ(c.FindAscii("Letter", &extra), 1);
    EXPECT_EQ(extra, 0x00B0008);
    EXPECT_EQ(c.FindAscii("letter", &extra), 0);
    EXPECT_EQ(extra, 0);
    EXPECT_EQ(c.FindAscii("", nullptr), 3); // a null text reads as ""
    EXPECT_STREQ(c.GetAscii(2), "");
    EXPECT_STREQ(c.GetAscii(-2), "");
    EXPECT_STREQ(c.GetAsciiDefault(), "A4");
    // The default's length counts the terminator, 2 + 1 for "A4", whereas GetAsciiLen below leaves
    // it out.
    EXPECT_EQ(c.GetLengthDefault(), 3);
    EXPECT_EQ(c.GetAsciiLen(0), 6); // of the item itself, without terminator
    // GetAsciiLen takes real item positions and refuses the special index that GetAscii would
    // accept.
    EXPECT_EQ(raised([&] { c.GetAsciiLen(0xffff); }), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(raised([&] { c.GetAscii(3); }), PIX_ERR_BAD_PARAMETER);
}

TEST(Choice, DisabledChoicesAreOneEntryLists)
{
    SDKChoiceDisabledLongC l(9);
    SDKChoiceDisabledRationalC r(SDKRationalC(1, 3));
    SDKChoiceDisabledAsciiC a("off");
    for (SDKChoiceAnyC *c : {static_cast<SDKChoiceAnyC *>(&l), static_cast<SDKChoiceAnyC *>(&r),
                             static_cast<SDKChoiceAnyC *>(&a)}) {
        EXPECT_EQ(c->GetFlags(), SDK_CHOICE_LIST);
        EXPECT_EQ(c->GetCount(), 1);
    }
    // The single entry answers for indexes beyond the count of 1 as well.
    EXPECT_EQ(l.GetLong(5), 9);
    EXPECT_EQ(l.GetLongDefault(0), 9);
    EXPECT_TRUE(r.GetRational(0xfffe) == SDKRationalC(1, 3));
    EXPECT_STREQ(a.GetAscii(7), "off");
    EXPECT_EQ(a.GetLengthDefault(), 4);
    EXPECT_EQ(raised([&] { a.GetAsciiLen(0); }), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(raised([&] { l.GetAscii(0); }), PIX_ERR_BAD_PARAMETER);
}

// The holder is filled while the tag holds 5, and the tag is then set to 7. The default keeps the
// 5 from the time of GetChoice, while the value is read from the tag when asked.
TEST(Choice, SingleValueFollowsTheTagAndKeepsItsDefault)
{
    FixtureDriver d;
    FixtureLongTag &tag = d.tags.Long("Level", 0x700);
    d.tags.Start();
    tag.SetLong(0, 5);
    SDKChoiceHolderC holder;
    tag.GetChoice(holder);
    tag.SetLong(0, 7);
    SDKChoiceAnyC &c = holder.Ref();
    EXPECT_EQ(c.GetFlags(), SDK_CHOICE_SINGLE);
    EXPECT_EQ(c.GetLongDefault(0), 5);
    EXPECT_EQ(c.GetLong(3), 7);
    // A getter of the wrong type answers a neutral value and one trace line.
    TraceCapture trace;
    EXPECT_STREQ(c.GetAscii(0), "bad");
    EXPECT_TRUE(c.GetRational(0) == SDKRationalC(0));
    EXPECT_EQ(trace.Count("bad; called SDKChoiceAnyC::GetAscii"), 1u);
    EXPECT_EQ(trace.Count("bad; called SDKChoiceAnyC::GetRational"), 1u);
}

// Get reports the missing choice as null, whereas Ref has nothing to refer to and raises.
TEST(Choice, HolderWithoutAChoiceRaises)
{
    SDKChoiceHolderC empty;
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_EQ(raised([&] { empty.Ref(); }), PIX_ERR_SOFTWARE);
}

} // namespace
