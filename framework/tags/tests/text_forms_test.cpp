// Value and choice texts, and the measure conversions.
#include <gtest/gtest.h>

#include "fixture_driver.h"
#include "isisrt_hooks.h"
#include "raised.h"
#include "text_forms.h"

#include <string>

namespace {

// Gives each text test its own driver and an empty translation table. Values are stored through
// the tag and compared with the texts shown for them, and in the other direction texts are set and
// the stored value is checked.
class TextTest : public ::testing::Test {
protected:
    // Translations live outside the fixture and would outlast a test, so they are cleared both
    // before and after each one.
    void SetUp() override { PixLocTestReset(); }
    void TearDown() override { PixLocTestReset(); }
    FixtureDriver d;
};

TEST_F(TextTest, MaskedTextsShowAndSetOneBitField)
{
    FixtureLongTag &tag = d.tags.Long("Flags", 0x700);
    d.tags.Start();
    // 0x35 masked with 0x30 leaves 0x30, which is shifted down to 3. Setting "2" replaces only
    // those bits and gives 0x25, with the low 5 untouched.
    tag.SetLong(0, 0x35);
    EXPECT_STREQ(tag.GetValueText(0, 0x30), "3");
    tag.SetValueTextAt(0, "2", 0x30);
    EXPECT_EQ(tag.UserGetLong(0), 0x25);
    tag.SetValueTextAt(0, "7", 0x30); // cut to the field's two bits
    EXPECT_EQ(tag.UserGetLong(0), 0x35);
    EXPECT_STREQ(tag.GetChoiceText(0, 0x30), "3"); // the single entry is the value
}

TEST_F(TextTest, RangeValuesShowThePointBelow)
{
    // The points start at the lower end, not at a multiple of the step: 50, 150 and so on to 550.
    // The stored 180 therefore shows as 150, and the last choice, index 0xfffe, is 550 and not the
    // limit 600.
    FixtureLongTag &tag = d.tags.Long("Res", 0x700, FixtureChoice::MakeRange(50, 600, 100, 150));
    FixtureLongTag &zero = d.tags.Long("Zero", 0x701, FixtureChoice::MakeRange(0, 10, 0, 0));
    d.tags.Start();
    tag.UserSetLong(0, 180);
    EXPECT_STREQ(tag.GetValueText(0, 0), "150");
    EXPECT_STREQ(tag.GetChoiceText(0xfffe, 0), "550");
    zero.UserSetLong(0, 3); // a zero step counts as 1
    EXPECT_STREQ(zero.GetValueText(0, 0), "0");
}

TEST_F(TextTest, LongTextsMatchPointsOrStoreTheNumber)
{
    FixtureLongTag &tag = d.tags.Long("Res", 0x700, FixtureChoice::MakeRange(100, 290, 10, 100));
    d.tags.Start();
    tag.SetValueText("150", 0);
    EXPECT_EQ(tag.UserGetLong(0), 150);
    // 155 lies between two points but is stored as typed. Snapping is left to the checked reads.
    tag.SetValueText("155", 0);
    EXPECT_EQ(tag.UserGetLong(0), 155);
    // Choice 3 is 100 + 3 * 10 = 130.
    tag.SetValueText(tag.GetChoiceText(3, 0), 0); // the caller's text may be the static answer
    EXPECT_EQ(tag.UserGetLong(0), 130);
}

TEST_F(TextTest, AsciiListTextsAreLocalised)
{
    FixtureAsciiTag &tag = d.tags.Ascii("PageSize", 0x700, FixtureChoice::MakeTexts({"Letter", "A4"}, "Letter"));
    d.tags.Start();
    PixLocTestSetTranslation("Letter", "Brief");
    EXPECT_STREQ(tag.GetChoiceText(0, 0), "Brief");
    EXPECT_STREQ(tag.GetChoiceText(1, 0), "A4");
    // A translated text is mapped back to its list entry, so the stored value stays independent of
    // the language. "Legal" matches no entry and is stored and shown as it is.
    tag.SetValueText("Brief", 0);
    EXPECT_STREQ(tag.UserGetAscii(), "Letter");
    EXPECT_STREQ(tag.GetValueText(0, 0), "Brief");
    tag.SetValueText("Legal", 0);
    EXPECT_STREQ(tag.UserGetAscii(), "Legal");
    EXPECT_STREQ(tag.GetValueText(0, 0), "Legal");
}

TEST_F(TextTest, SingleAsciiDefaultIsShownLocalised)
{
    FixtureAsciiTag &tag = d.tags.Ascii("Model", 0x700);
    d.tags.Start();
    tag.UserSetAscii("None");
    PixLocTestSetTranslation("None", "Keines");
    // A single-value choice's default is the value when it was made.
    EXPECT_STREQ(tag.GetValueText(0, 0), "Keines");
    // The one-value choice is searched by its translated text too, which turns "Keines" back into
    // the stored "None".
    tag.SetValueText("Keines", 0);
    EXPECT_STREQ(tag.UserGetAscii(), "None");
    tag.SetValueText("Other", 0);
    EXPECT_STREQ(tag.UserGetAscii(), "Other");
}

TEST_F(TextTest, RationalTexts)
{
    FixtureRationalTag &tag = d.tags.Rational("Res", 0x700);
    d.tags.Start();
    tag.UserSetRational(0, SDKRationalC(17, 2));
    EXPECT_STREQ(tag.GetValueText(0, 0), "17/2");
    tag.UserSetRational(0, SDKRationalC(300));
    EXPECT_STREQ(tag.GetValueText(0, 0), "300");
    // 6/8 is reduced to 3/4, but signs stay where the text had them, so -15/-2 keeps both. The
    // parts are compared one by one because equality by value would hide this.
    struct Row {
        const char *text;
        LONG num, den;
    } rows[] = {{"3/4", 3, 4}, {"12", 12, 1}, {"-3/4", -3, 4}, {"6/8", 3, 4},
              {"-15/-2", -15, -2}, {"-1/-1", -1, -1}, {"15/-2", 15, -2}, {" -15/2", -15, 2}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        tag.SetValueText(r.text, 0);
        SDKRationalC v = tag.UserGetRational(0);
        EXPECT_EQ(v.num, r.num);
        EXPECT_EQ(v.den, r.den);
    }
}

TEST(Measure, InchesToText)
{
    // Whole inches with a simple fraction print as 8 1/2, and 1/3 stays a fraction, but 4/3 turns
    // into a decimal. In other units 17/2 inches is 8.5 * 2.54 = 21.59cm or 8.5 * 72 = 612pt.
    struct Row {
        SDKRationalC inches;
        LONG unit;
        const char *text;
    } rows[] = {
        {SDKRationalC(17, 2), SDK_UNIT_INCHES, "8 1/2\""}, {SDKRationalC(11), SDK_UNIT_INCHES, "11\""},
        {SDKRationalC(3, 8), SDK_UNIT_INCHES, "3/8\""},    {SDKRationalC(1, 3), SDK_UNIT_INCHES, "1/3\""},
        {SDKRationalC(4, 3), SDK_UNIT_INCHES, "1.33333\""}, {SDKRationalC(17, 2), SDK_UNIT_CENTIMETRES, "21.59cm"},
        {SDKRationalC(17, 2), SDK_UNIT_POINTS, "612pt"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_STREQ(SDKInchesToText(r.inches, r.unit), r.text);
    }
    EXPECT_EQ(raised([] { SDKInchesToText(SDKRationalC(1), 4); }), PIX_ERR_BAD_PARAMETER);
}

TEST(Measure, TextToInches)
{
    // Pixels per inch, used for pixel measures: 1700 / 200 = 17/2.
    const SDKRationalC res(200);
    // A unit in the text wins over the unit argument, which applies to bare numbers: "8.5" in
    // centimetres is 8.5 / 2.54 = 425/127. Negative input gives 0, a zero denominator counts as 1,
    // and 300000000 is capped at 200000000.
    struct Row {
        const char *text;
        LONG unit;
        LONG num, den;
    } rows[] = {
        {"8.5", SDK_UNIT_INCHES, 17, 2},        {"8 1/2 in", SDK_UNIT_INCHES, 17, 2},
        {"21.59 cm", SDK_UNIT_INCHES, 17, 2},   {"612pt", SDK_UNIT_INCHES, 17, 2},
        {"8.5\"", SDK_UNIT_CENTIMETRES, 17, 2}, {"1700 pi", SDK_UNIT_INCHES, 17, 2},
        {"8.5", SDK_UNIT_CENTIMETRES, 425, 127}, {"300000000", SDK_UNIT_INCHES, 200000000, 1},
        {".5", SDK_UNIT_INCHES, 1, 2},          {"-5", SDK_UNIT_INCHES, 0, 1},
        {"3/4", SDK_UNIT_INCHES, 3, 4},         {"7/0", SDK_UNIT_INCHES, 7, 1},
        {"  2 ", SDK_UNIT_INCHES, 2, 1},        {"1700", SDK_UNIT_PIXELS, 17, 2},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        SDKRationalC v = SDKTextToInches(r.text, r.unit, res);
        EXPECT_EQ(v.num, r.num);
        EXPECT_EQ(v.den, r.den);
    }
    // A second number is accepted only as part of a fraction, as in "8 1/2", so "3 4" raises.
    EXPECT_EQ(raised([&] { SDKTextToInches("3 4", SDK_UNIT_INCHES, res); }), PIX_ERR_BAD_PARAMETER);
    // Only the denominator is checked, so the test does not fix which value a zero resolution
    // yields.
    SDKRationalC none = SDKTextToInches("12 pi", SDK_UNIT_INCHES, SDKRationalC(0)); // no resolution: no crash
    EXPECT_NE(none.den, 0);
}

} // namespace
