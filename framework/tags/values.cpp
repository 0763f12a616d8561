/*
 * Implements rational arithmetic whose results fit two 32-bit fields, plus owned copies of texts
 * and a fixed-capacity integer array. The rational operators form 64-bit products and hand them to
 * Normalise, which reduces, scales and clamps them; Add, Multiply and Divide first drop decimal
 * digits through ScaleFactors. The storage classes go back to their empty state on release, so a
 * second release does nothing.
 */
#include "values.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr long long kMaxDenominator = 1000000;

bool fits32(long long v) { return v >= LONG_MIN && v <= LONG_MAX; }

long long gcd64(long long a, long long b)
{
    while (b != 0) {
        long long r = a % b;
        a = b;
        b = r;
    }
    return a < 0 ? -a : a;
}

// a*b + c*d without overflowing 64 bits: the 64-bit range is only exceeded
// when both products are near 2^62, and then numerator and denominator are
// halved together.
void sum_of_products(long long a, long long b, long long c, long long d, long long &sum, long long &den)
{
    long long x = a * b, y = c * d;
    if (__builtin_add_overflow(x, y, &sum)) {
        // Each product is halved before the addition: for x = y = 2^62 the sum becomes 2^62, which
        // fits, where 2^63 would not.
        sum = x / 2 + y / 2;
        den /= 2;
    }
}

// The digit count of a rational: how often both parts can lose a decimal
// digit before one of them becomes 0.
LONG digit_count(const SDKRationalC &r)
{
    LONG a = r.num, b = r.den, n = 0;
    // 12345/678 goes to 1234/67 and then 123/6, so the count is 2.
    while (a / 10 != 0 && b / 10 != 0) {
        a /= 10;
        b /= 10;
        ++n;
    }
    return n;
}

} // namespace

// ---- SDKRationalC ----

SDKRationalC SDKRationalC::Normalise(long long n, long long d)
{
    if (d == 0)
        d = 1;
    // A gcd of 0 needs n and d both 0, which the check above rules out. For n = 0 the gcd is |d|,
    // which leaves a denominator of 1 or -1.
    auto reduce = [&] {
        long long g = gcd64(n, d);
        if (g > 1) {
            n /= g;
            d /= g;
        }
    };
    reduce();
    bool scaled = false;
    // 1234567/2000001 becomes 123456/200000 here and 1929/3125 after the second reduction. A d
    // above 1000000 cannot reach 0 by these divisions.
    while (d > kMaxDenominator) {
        n /= 10;
        d /= 10;
        scaled = true;
    }
    // Only values beyond the 32-bit results get here.
    while ((!fits32(n) || !fits32(d)) && (d >= 10 || d <= -10)) {
        n /= 10;
        d /= 10;
        scaled = true;
    }
    // A one-digit denominator cannot be scaled further, so 3000000000/7 ends as 2147483647/7.
    if (n > LONG_MAX)
        n = LONG_MAX;
    if (n < LONG_MIN)
        n = LONG_MIN;
    // A scaled value is reduced again, so that normalising it once more (a
    // save and a restore) keeps it as it reads.
    if (scaled)
        reduce();
    return Raw(LONG(n), LONG(d));
}

SDKRationalC::SDKRationalC(LONG numerator, LONG denominator) { *this = Normalise(numerator, denominator); }

SDKRationalC SDKRationalC::Raw(LONG numerator, LONG denominator)
{
    SDKRationalC r;
    r.num = numerator;
    r.den = denominator;
    return r;
}

void SDKRationalC::Assign(const SDKRationalC &other) { *this = Normalise(other.num, other.den); }

LONG SDKRationalC::ToLong() const
{
    // Dividing in 64 bits keeps LONG_MIN / -1 defined; the quotient 2147483648 is then cut to
    // LONG_MAX.
    long long q = den == 0 ? (long long)num : (long long)num / den;
    return fits32(q) ? LONG(q) : (q > 0 ? LONG_MAX : LONG_MIN);
}

LONG SDKRationalC::Gcd(LONG a, LONG b)
{
    long long g = gcd64(a, b);
    // Only a gcd of 2^31 does not fit, as for LONG_MIN and 0.
    return fits32(g) ? LONG(g) : LONG_MAX;
}

SDKRationalC SDKRationalC::operator+(const SDKRationalC &b) const
{
    long long d = (long long)den * b.den, n = 0;
    sum_of_products(num, b.den, den, b.num, n, d);
    return Normalise(n, d);
}

SDKRationalC SDKRationalC::operator-(const SDKRationalC &b) const
{
    long long d = (long long)den * b.den, n = 0;
    // den is widened before the sign change because -LONG_MIN does not fit a LONG.
    sum_of_products(num, b.den, -(long long)den, b.num, n, d);
    return Normalise(n, d);
}

SDKRationalC SDKRationalC::operator*(const SDKRationalC &b) const
{
    return Normalise((long long)num * b.num, (long long)den * b.den);
}

SDKRationalC SDKRationalC::operator/(const SDKRationalC &b) const
{
    return Normalise((long long)num * b.den, (long long)den * b.num);
}

bool SDKRationalC::operator==(const SDKRationalC &b) const { return (long long)num * b.den == (long long)den * b.num; }
bool SDKRationalC::operator!=(const SDKRationalC &b) const { return !(*this == b); }
bool SDKRationalC::operator<(const SDKRationalC &b) const { return (long long)num * b.den < (long long)den * b.num; }
bool SDKRationalC::operator<=(const SDKRationalC &b) const { return (long long)num * b.den <= (long long)den * b.num; }
bool SDKRationalC::operator>(const SDKRationalC &b) const { return (long long)num * b.den > (long long)den * b.num; }
bool SDKRationalC::operator>=(const SDKRationalC &b) const { return (long long)num * b.den >= (long long)den * b.num; }

void SDKRationalC::ScaleFactors(const SDKRationalC &x, const SDKRationalC &y, LONG &p, LONG &q)
{
    LONG i = digit_count(x), k = digit_count(y);
    p = q = 1;
    // Digits come off the operand that has more of them, and off y on a tie: counts 5 and 6 end as
    // 4 and 4, with p = 10 and q = 100. Neither factor exceeds what digit_count found, so dividing
    // by it turns no non-zero part into 0.
    while (i + k > 8) {
        if (i > k) {
            p *= 10;
            --i;
        } else {
            q *= 10;
            --k;
        }
    }
}

SDKRationalC SDKRationalC::Add(const SDKRationalC &x, const SDKRationalC &y)
{
    // Equal denominators need no scaling, so no digits are dropped before the sum: 1/4 + 1/4 gives
    // 2/4, then 1/2.
    if (x.den == y.den)
        return Normalise((long long)x.num + y.num, x.den);
    LONG p, q;
    ScaleFactors(x, y, p, q);
    long long d = (long long)(x.den / p) * (y.den / q), n = 0;
    sum_of_products(x.num / p, y.den / q, x.den / p, y.num / q, n, d);
    return Normalise(n, d);
}

SDKRationalC SDKRationalC::Multiply(const SDKRationalC &x, const SDKRationalC &y)
{
    LONG p, q;
    ScaleFactors(x, y, p, q);
    return Normalise((long long)(x.num / p) * (y.num / q), (long long)(x.den / p) * (y.den / q));
}

SDKRationalC SDKRationalC::Divide(const SDKRationalC &x, const SDKRationalC &y)
{
    LONG p, q;
    ScaleFactors(x, y, p, q);
    // Multiplies by the reciprocal of y; a zero y.num makes the denominator 0, which Normalise
    // takes as 1.
    return Normalise((long long)(x.num / p) * (y.den / q), (long long)(x.den / p) * (y.num / q));
}

// ---- SDKStringC ----

SDKStringC &SDKStringC::operator=(const SDKStringC &other)
{
    if (this != &other)
        Set(other.m_p.get());
    return *this;
}

void SDKStringC::Set(const char *text)
{
    if (!text) {
        m_p.reset();
        return;
    }
    size_t n = strlen(text);
    // The copy is complete before the old text is released, so text may point into this string's
    // own buffer.
    std::unique_ptr<char[]> copy(new char[n + 1]);
    memcpy(copy.get(), text, n + 1);
    m_p = std::move(copy);
}

// Null and an unset string both compare as empty text.
bool SDKStringC::operator!=(const char *text) const { return strcmp(Get(), text ? text : "") != 0; }

// ---- CIntArray ----

void CIntArray::Allocate(LONG n)
{
    if (n <= 0)
        return;
    Free();
    begin = new (std::nothrow) LONG[size_t(n)];
    if (!begin)
        return;
    // end marks the end of the storage, not of the values added; cells hold nothing defined until
    // Add fills them.
    end = begin + n;
    capacity = n;
}

void CIntArray::Add(LONG value)
{
    // Without storage both fields are 0, so the value is dropped then too.
    if (count < capacity)
        begin[count++] = value;
}

void CIntArray::Free()
{
    delete[] begin;
    begin = end = nullptr;
    count = capacity = 0;
}

// ---- CStringBuf ----

void CStringBuf::Assign(const char *t)
{
    if (!t) {
        Free();
        return;
    }
    if (t == text)
        return;
    LONG n = LONG(strlen(t)) + 4;
    char *copy = new (std::nothrow) char[size_t(n)];
    // A failed allocation leaves the old text and size in place.
    if (!copy)
        return;
    memset(copy, 0, size_t(n));
    strcpy(copy, t);
    // Freed only after the copy, because t may point inside the old buffer.
    Free();
    text = copy;
    size = n;
}

bool CStringBuf::operator==(const char *t) const
{
    if (!text || !t)
        return !text && !t;
    return strcmp(text, t) == 0;
}

void CStringBuf::Free()
{
    delete[] text;
    text = nullptr;
    size = 0;
}
