// Rationals, owned texts and the two helper arrays.
#include <gtest/gtest.h>

#include "values.h"

#include <climits>

namespace {

// Checks the exact results of rational arithmetic, when owned texts are copied, and what the
// integer array and the string buffer do at their limits. The helper compares the stored numerator
// and denominator one by one, because the rational's own equality takes 2/4 and 1/2 as the same
// and would let an unreduced result pass. The tests build their own values and share no state, so
// they can run in any order.
void expect_fields(const SDKRationalC &r, LONG num, LONG den)
{
    EXPECT_EQ(r.num, num);
    EXPECT_EQ(r.den, den);
}

TEST(Rational, NormalisesAsTheTableSays)
{
    struct Row {
        LONG n, d, num, den;
    } rows[] = {
        {3, 0, 3, 1},       {0, 7, 0, 1},   {6, 4, 3, 2},     {-6, 4, -3, 2},
        {6, -4, 3, -2},     // the sign stays with the denominator
        {1, 3000000, 0, 1},            // scaled once, then reduced again
        {1, 2147483647, 0, 1},         {2000001, 2000000, 1, 1},
        {-2000003, 2000000, -1, 1},
    };
    for (const Row &r : rows) {
        // Names the row in a failure message, since the checks inside the helper report the same
        // source line for every row.
        SCOPED_TRACE(std::to_string(r.n) + "/" + std::to_string(r.d));
        const SDKRationalC once(r.n, r.d);
        expect_fields(once, r.num, r.den);
        expect_fields(SDKRationalC(once.num, once.den), r.num, r.den); // as a restore normalises it again
    }
}

TEST(Rational, ComputesAndCompares)
{
    expect_fields(SDKRationalC(1, 3) + SDKRationalC(1, 6), 1, 2);
    expect_fields(SDKRationalC(1, 2) - SDKRationalC(1, 3), 1, 6);
    expect_fields(SDKRationalC(2, 3) * SDKRationalC(3, 4), 1, 2);
    // The quotient is formed crosswise as (3 * 1) / (4 * 0), and the zero denominator ends up as
    // 1, so 3/1 is expected.
    expect_fields(SDKRationalC(3, 4) / SDKRationalC(0, 1), 3, 1); // by zero: no error
    // The conversion cuts towards zero: -3.5 gives -3, where rounding down would give -4.
    EXPECT_EQ(SDKRationalC(-7, 2).ToLong(), -3);
    EXPECT_EQ(SDKRationalC(7, 2).ToLong(), 3);
    EXPECT_TRUE(SDKRationalC(-1) < SDKRationalC(1));
    EXPECT_FALSE(SDKRationalC(-1) > SDKRationalC(0));
    EXPECT_TRUE(SDKRationalC::Raw(2, 4) == SDKRationalC(1, 2)); // no normalisation in comparisons
    EXPECT_TRUE(SDKRationalC(1, 2) <= SDKRationalC(1, 2));
    EXPECT_TRUE(SDKRationalC(2, 3) >= SDKRationalC(1, 2));
    EXPECT_TRUE(SDKRationalC(2, 3) != SDKRationalC(1, 2));
    // The divisor is positive whatever the signs, and with a zero operand it is the magnitude of
    // the other one.
    EXPECT_EQ(SDKRationalC::Gcd(0, -7), 7);
    EXPECT_EQ(SDKRationalC::Gcd(-12, 18), 6);
}

TEST(Rational, PlainAssignmentKeepsTheFieldsAssignNormalises)
{
    SDKRationalC raw = SDKRationalC::Raw(2, 4);
    SDKRationalC copy;
    copy = raw;
    expect_fields(copy, 2, 4);
    copy.Assign(raw);
    expect_fields(copy, 1, 2);
    // The pointer addresses the live fields, numerator first and denominator second, so writes
    // through it change the object itself.
    LONG *pair = copy.GetAddress();
    pair[0] = 5;
    pair[1] = 8;
    expect_fields(copy, 5, 8);
}

// Formed in 64 bits: where 32-bit products would overflow, the results stay
// ordered and finite instead of wrapping.
TEST(Rational, WideProductsDoNotWrap)
{
    EXPECT_TRUE(SDKRationalC(2000000000, 3) < SDKRationalC(2000000001, 3));
    EXPECT_TRUE(SDKRationalC(2000000000) > SDKRationalC(-2000000000));
    // 46341 squared is 2147488281, just above the largest LONG 2147483647. Only the sign and a
    // non-zero denominator are required, not an exact value.
    SDKRationalC big = SDKRationalC(46341) * SDKRationalC(46341);
    EXPECT_GT(big.num, 0);
    EXPECT_NE(big.den, 0);
    // The true sum is -4294967296, which a 32-bit addition would wrap to 0, hence the check for a
    // negative numerator.
    SDKRationalC sum = SDKRationalC(LONG_MIN, 1) + SDKRationalC(LONG_MIN, 1);
    EXPECT_LT(sum.num, 0);
    EXPECT_NE(sum.den, 0);
    // The quotient 2147483648 is one more than a LONG holds, so the largest LONG is expected.
    EXPECT_EQ(SDKRationalC::Raw(LONG_MIN, -1).ToLong(), LONG_MAX);
    EXPECT_EQ(SDKRationalC::Raw(9, 0).ToLong(), 9);
}

TEST(Rational, ScaledArithmeticDropsDigitsFirst)
{
    LONG p = 0, q = 0;
    SDKRationalC::ScaleFactors(SDKRationalC::Raw(1000000000, 100000000), SDKRationalC::Raw(100, 254), p, q);
    EXPECT_EQ(p, 100); // 8 digits and 2: the larger loses two
    EXPECT_EQ(q, 1);
    // Two digits have to go here as well, and with equal operands each gives up one, so both
    // factors are 10.
    SDKRationalC::ScaleFactors(SDKRationalC::Raw(100000, 100000), SDKRationalC::Raw(100000, 100000), p, q);
    EXPECT_EQ(p, 10); // a tie costs the second operand first
    EXPECT_EQ(q, 10);
    expect_fields(SDKRationalC::Add(SDKRationalC(8), SDKRationalC::Raw(5, 10)), 17, 2);
    // 17/2 times 100/254 is 1700/508, and dividing both by 4 gives 425/127.
    expect_fields(SDKRationalC::Multiply(SDKRationalC(17, 2), SDKRationalC(100, 254)), 425, 127);
    expect_fields(SDKRationalC::Divide(SDKRationalC(1700), SDKRationalC(200)), 17, 2);
}

TEST(String, UnsetReadsEmptyAndCopiesAreDeep)
{
    SDKStringC unset;
    EXPECT_STREQ(unset.Get(), "");
    EXPECT_TRUE(unset.IsNull());
    SDKStringC a("Letter");
    SDKStringC b = a;
    // Changing the source after the copy shows that the copy holds its own characters.
    a.Set("A4");
    EXPECT_STREQ(b.Get(), "Letter");
    b = unset;
    EXPECT_TRUE(b.IsNull());
    EXPECT_TRUE(a != "Letter");
    EXPECT_FALSE(a != "A4");
}

TEST(IntArray, DropsValuesBeyondItsCapacity)
{
    CIntArray a;
    EXPECT_EQ(a.GetCapacity(), 0);
    a.Add(1); // no storage: dropped
    EXPECT_EQ(a.GetCount(), 0);
    a.Allocate(2);
    a.Add(5);
    a.Add(6);
    a.Add(7);
    ASSERT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a[0], 5);
    EXPECT_EQ(a[1], 6);
    // A zero request leaves count and contents alone, while the non-zero request further down
    // starts again with an empty array.
    a.Allocate(0); // keeps what it holds
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a[1], 6);
    a.Allocate(3);
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetCapacity(), 3);
}

TEST(StringBuf, EqualityTellsNullFromEmpty)
{
    CStringBuf none;
    EXPECT_TRUE(none == nullptr);
    EXPECT_FALSE(none == "");
    CStringBuf empty("");
    EXPECT_TRUE(empty == "");
    EXPECT_FALSE(empty == nullptr);
    // The size is the text's length plus 4: 0 + 4 here and 3 + 4 for "abc". A null text has size
    // 0.
    EXPECT_EQ(empty.size, 4);
    CStringBuf text("abc");
    EXPECT_EQ(text.size, 7);
    // An Assign that released the old text before copying would read freed memory in this case.
    text.Assign(text.text); // the very pointer held: unchanged
    EXPECT_TRUE(text == "abc");
    text.Assign(nullptr);
    EXPECT_TRUE(text == nullptr);
    EXPECT_EQ(text.size, 0);
}

} // namespace
