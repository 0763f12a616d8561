// Values and choices of the simulated tag driver, and rational arithmetic.
#include "tag_driver.h"

#include "isis.h"

namespace {

// Keeps rationals in lowest terms with a positive denominator, compares values by type, and
// resolves the counts and entries of list and range choices. Rational goes through sim_reduce,
// which divides by gcd and so needs it never to return 0. SimChoice::entry bounds its index by
// count and builds range entries with Rational.
LONG gcd(LONG a, LONG b)
{
    a = a < 0 ? -a : a;
    b = b < 0 ? -b : b;
    while (b) {
        LONG t = a % b;
        a = b;
        b = t;
    }
    return a ? a : 1;
}

} // namespace

// A denominator of 0 counts as 1; the sign lives in the numerator.
SimValue sim_reduce(SimValue v)
{
    if (v.d == 0)
        v.d = 1;
    if (v.d < 0) {
        v.d = -v.d;
        v.l = -v.l;
    }
    LONG g = gcd(v.l, v.d);
    v.l /= g;
    v.d /= g;
    return v;
}

// Cross-multiplies in 64 bits instead of dividing, so 401/2 against 200/1 compares 401 with 400.
// The order holds only for positive denominators, which sim_reduce ensures.
int sim_compare(const SimValue &a, const SimValue &b)
{
    long long left = (long long)a.l * b.d;
    long long right = (long long)b.l * a.d;
    return left < right ? -1 : (left > right ? 1 : 0);
}

bool sim_same(WORD type, const SimValue &a, const SimValue &b)
{
    if (type == TIFF_ASCII)
        return a.text == b.text;
    if (type == TIFF_RATIONAL)
        return sim_compare(a, b) == 0;
    return a.l == b.l;
}

// ---- values and choices ----------------------------------------------------

SimValue SimValue::Long(LONG v)
{
    SimValue s;
    s.l = v;
    return s;
}

SimValue SimValue::Rational(LONG n, LONG d) { return sim_reduce(SimValue{n, d, std::string()}); }

SimValue SimValue::Text(const char *t)
{
    SimValue s;
    s.text = t ? t : "";
    return s;
}

LONG SimChoice::count() const
{
    if (kind == SimChoiceKind::List)
        return LONG(items.size());
    if (step.l == 0)
        return 1;
    // (max - min) / step + 1, in rationals.
    long long num = ((long long)max.l * min.d - (long long)min.l * max.d) * step.d;
    // From 50 to 100 in steps of 1/2, num is 50 * 2 = 100 and den is 1, which gives 101 entries.
    long long den = (long long)max.d * min.d * step.l;
    return den ? LONG(num / den) + 1 : 1;
}

bool SimChoice::entry(LONG index, SimValue *v) const
{
    WORD i = WORD(index);
    LONG n = count();
    if (i == 0xfffd) {
        if (kind != SimChoiceKind::Range)
            return false;
        *v = step;
        return true;
    }
    // 0xffff asks for the first entry and 0xfffe for the last; for an empty list they become 0 and
    // -1, and the bounds check refuses both.
    LONG at = i == 0xffff ? 0 : (i == 0xfffe ? n - 1 : LONG(i));
    if (at < 0 || at >= n)
        return false;
    if (kind == SimChoiceKind::List) {
        *v = items[size_t(at)];
        return true;
    }
    *v = SimValue::Rational(LONG((long long)min.l * step.d + (long long)step.l * min.d * at),
                            LONG((long long)min.d * step.d));
    return true;
}

