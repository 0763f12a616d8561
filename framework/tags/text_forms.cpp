// Text forms of tag values and choices (operations of SDKTagBaseC) and the
// measure conversions. Values are read and written at the user level (the
// class's own accessors, without the check rules), so a text shows the
// stored value and a text write stores whatever the enable rule says. Each
// operation answers into a buffer of the calling thread: the text stays
// valid until the same thread asks the same operation again.

#include "text_forms.h"

#include "choice.h"
#include "localize.h"
#include "raise.h"
#include "safe_str.h"
#include "tag_base.h"
#include "tag_host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Turns tag values into texts and back, and measures into texts and back. GetValueText finds the
// position of a value among the tag's choices and lets GetChoiceText word it; SetValueTextAt goes
// the other way, comparing the given text with the wording of the entries and storing the value of
// the one that matches. Reading and writing therefore depend on the same wording, and a change in
// GetChoiceText affects both. The measure functions calculate with rationals, so that fractions of
// an inch survive the conversion.
constexpr size_t kTextSize = 132;
constexpr long long kWholeLimit = 200000000; // larger whole parts give this many inches
// With eight digits the fraction is at most 99999999 over 100000000, and both numbers fit a LONG.
constexpr int kFractionDigits = 8;

bool is_long_type(WORD type) { return type == 1 || type == 3 || type == 4; }

// The builtin is undefined for 0, hence the test. For the mask 0xF0 the answer is 4, so the field
// of the value 0x35 is 3.
LONG trailing_zeros(LONG mask) { return mask ? __builtin_ctz(DWORD(mask)) : 0; }

// The bit field of a value under a non-zero mask.
LONG field_of(LONG value, LONG mask) { return LONG((DWORD(value) & DWORD(mask)) >> trailing_zeros(mask)); }

// A null text counts as an empty one.
bool same(const char *a, const char *b) { return strcmp(a ? a : "", b ? b : "") == 0; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

void skip_blanks(const char *&p)
{
    while (is_blank(*p))
        ++p;
}

// Decimal digits at p, saturating at `limit`; `digits` counts them.
long long read_digits(const char *&p, long long limit, int &digits)
{
    long long v = 0;
    digits = 0;
    while (is_digit(*p)) {
        // Once the value has passed the limit it no longer grows, so it cannot overflow, but the
        // remaining digits are still consumed and p ends up behind the whole number.
        if (v <= limit)
            v = v * 10 + (*p - '0');
        ++p;
        ++digits;
    }
    // A number that is too large comes back as limit + 1, so callers can tell it from one that
    // equals the limit.
    return v > limit ? limit + 1 : v;
}

// Takes the limit + 1 answer of read_digits back into range: 0x80000000 becomes 0x7FFFFFFF.
LONG to_long(long long v) { return v > 0x7FFFFFFF ? 0x7FFFFFFF : LONG(v); }

} // namespace

const char *SDKTagLocalText(SDKTagBaseC *tag, const char *english)
{
    // The guard lasts until the function returns, so the lookup below runs in the scope of the
    // tag's driver; without a tag it is given a null driver.
    SDKLocGuardC guard(tag ? tag->GetDriver() : nullptr);
    char *buffer = SDKTagHostC::GetTempBuffer();
    SDKLocalize(english ? english : "", buffer, SDK_TEMP_BUFFER_SIZE);
    return buffer;
}

// ---- rationals ----

SDKRationalC SDKTextToRational(const char *text)
{
    if (!text)
        return SDKRationalC();
    char *end = nullptr;
    LONG num = LONG(strtol(text, &end, 10));
    LONG den = 1;
    // strtol leaves end at the start when it reads no digit, so "/4" gives 0/1 and is not taken
    // for a fraction.
    if (end != text && *end == '/')
        den = LONG(strtol(end + 1, nullptr, 10));
    return SDKRationalC(num, den);
}

bool SDKTextToLong(const char *text, LONG *value)
{
    if (!text || !value)
        return false;
    char *end = nullptr;
    // strtoll sets errno only on failure, so an ERANGE left by an earlier call would make a good
    // number look too large.
    errno = 0;
    // Read in 64 bits so that 2147483648 is seen to be out of range; a 32-bit read would return it
    // clamped to 2147483647.
    const long long n = strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || n < -0x7FFFFFFFLL - 1 || n > 0x7FFFFFFFLL)
        return false;
    *value = LONG(n);
    return true;
}

bool SDKTextHoldsRational(const char *text, SDKRationalC *value)
{
    LONG num = 0;
    if (!value || !SDKTextToLong(text, &num))
        return false;
    char *end = nullptr;
    // Parsed again only to find where the number ends; the check above has already proved that
    // there is one.
    strtoll(text, &end, 10);
    LONG den = 1;
    // "3/0" and "3/" are refused. In "3 /4" the blank ends the number, so the value is 3/1.
    if (*end == '/' && (!SDKTextToLong(end + 1, &den) || den == 0))
        return false;
    *value = SDKTextToRational(text);
    return true;
}

void SDKRationalToText(const SDKRationalC &r, char *buffer, size_t size)
{
    // A zero denominator counts as 1, so such a value always takes the whole-number form. The
    // 64-bit division also keeps the lowest LONG over -1 from overflowing.
    long long den = r.den ? r.den : 1;
    if ((long long)r.num % den == 0)
        snprintf(buffer, size, "%lld", (long long)r.num / den);
    else
        snprintf(buffer, size, "%ld/%ld", r.num, r.den);
}

// ---- value and choice texts ----

// With Window 0 (both sides) a per-window tag's text is the front's, as
// the check reads give it: a dialog that edits both sides shows that. A
// disabled number's text is its disabled read, the value it reads and
// scans; a disabled text's stays the stored text.
const char *SDKTagBaseC::GetValueText(LONG index, LONG mask)
{
    thread_local char text[kTextSize];
    return ReadBothWindows([&]() -> const char * {
        const bool disabled = GetType() != TIFF_ASCII && !IsEnabled();
        auto shown_long = [&](LONG i) { return disabled ? GetDisabledLong() : UserGetLong(i); };
        auto shown_rational = [&](LONG i) { return disabled ? GetDisabledRational() : UserGetRational(i); };
        WORD type = GetType();
        bool isLong = is_long_type(type);
        // A masked read gives the bare number of the bit field and does not consult the choices.
        if (mask != 0 && isLong) {
            snprintf(text, sizeof text, "%ld", field_of(shown_long(index), mask));
            return text;
        }
        // The tag may have no choice, so the pointer is tested before each use; without one a
        // number is shown plainly.
        SDKChoiceHolderC holder;
        GetChoice(holder);
        SDKChoiceAnyC *c = holder.Get();
        LONG flags = c ? c->GetFlags() : 0;
        if (c && (flags & SDK_CHOICE_LIST)) {
            LONG n = c->GetCount();
            if (isLong) {
                LONG v = shown_long(index);
                // The first entry with the stored value supplies the text. A value that is not in
                // the list falls through to the plain forms below.
                for (LONG j = 0; j < n; ++j)
                    if (c->GetLong(j) == v)
                        return GetChoiceText(j, 0);
            } else if (type == TIFF_ASCII) {
                char t[128];
                SDKSafeStrCpy(t, UserGetAscii(), sizeof t);
                for (LONG j = 0; j < n; ++j)
                    if (strcmp(c->GetAscii(j), t) == 0)
                        return GetChoiceText(j, 0);
            } else if (type == TIFF_RATIONAL) {
                SDKRationalC v = shown_rational(index);
                // The comparison works by value, so an unreduced 2/4 matches an entry of 1/2.
                for (LONG j = 0; j < n; ++j)
                    if (c->GetRational(j) == v)
                        return GetChoiceText(j, 0);
            }
        }
        if (isLong) {
            LONG v = shown_long(index);
            if (!c || !(flags & SDK_CHOICE_RANGE)) {
                snprintf(text, sizeof text, "%ld", v);
                return text;
            }
            // A step of 0 would divide by zero below, so it is taken as 1. The arithmetic is in 64
            // bits because the distance between two LONGs may not fit one.
            long long step = c->GetLong(SDK_CHOICE_STEP);
            if (step == 0)
                step = 1;
            // Turns the value into its position in the range: with first value 10 and step 5, the
            // value 20 is position 2.
            return GetChoiceText(LONG((v - (long long)c->GetLong(SDK_CHOICE_FIRST)) / step), 0);
        }
        if (type == TIFF_ASCII) {
            const char *t = UserGetAscii();
            // Only the default text is localised; any other text is shown as it was stored.
            if (c && flags == SDK_CHOICE_SINGLE && same(t, c->GetAsciiDefault()))
                return SDKTagLocalText(this, t);
            return t;
        }
        if (type == TIFF_RATIONAL) {
            SDKRationalToText(shown_rational(index), text, sizeof text);
            return text;
        }
        return "bad type";
    });
}

const char *SDKTagBaseC::GetChoiceText(LONG index, LONG mask)
{
    thread_local char text[kTextSize];
    // Masked answers have a buffer of their own, so asking for one does not overwrite a plain
    // choice text still in use.
    thread_local char maskText[kTextSize];
    WORD type = GetType();
    bool isLong = is_long_type(type);
    SDKChoiceHolderC holder;
    GetChoice(holder);
    SDKChoiceAnyC &c = holder.Ref();
    if (mask != 0 && isLong) {
        snprintf(maskText, sizeof maskText, "%ld", field_of(c.GetLong(index), mask));
        return maskText;
    }
    if (isLong) {
        snprintf(text, sizeof text, "%ld", c.GetLong(index));
        return text;
    }
    if (type == TIFF_ASCII) {
        if (c.GetFlags() == SDK_CHOICE_LIST)
            return SDKTagLocalText(this, c.GetAscii(index));
        // Here the index plays no part: the answer is the text stored in the tag, localised when
        // it is the default.
        const char *t = UserGetAscii();
        if (c.GetFlags() == SDK_CHOICE_SINGLE && same(t, c.GetAsciiDefault()))
            return SDKTagLocalText(this, t);
        return t;
    }
    if (type == TIFF_RATIONAL) {
        SDKRationalToText(c.GetRational(index), text, sizeof text);
        return text;
    }
    return "bad type";
}

// With Window 0 a per-window tag takes the text on both sides, as the
// check writes do (a dialog that edits both sides relies on it).
void SDKTagBaseC::SetValueTextAt(LONG index, const char *value, LONG mask)
{
    // A copy: the caller's text may be one of this thread's answers below.
    const std::string text(value ? value : "");
    // Kept as a lambda so that the same write can run once, or through WriteBothWindows when both
    // sides are selected.
    auto set = [&] {
        WORD type = GetType();
        bool isLong = is_long_type(type);
        if (mask != 0 && isLong) {
            DWORD v = DWORD(strtol(text.c_str(), nullptr, 10));
            DWORD old = DWORD(UserGetLong(index));
            // Only the bits under the mask change. With old value 0x35, mask 0xF0 and text "2" the
            // result is 0x20 | 0x05 = 0x25; bits too large for the field are cut off.
            UserSetLong(index, LONG(((v << trailing_zeros(mask)) & DWORD(mask)) | (old & ~DWORD(mask))));
            return;
        }
        SDKChoiceHolderC holder;
        GetChoice(holder);
        SDKChoiceAnyC &c = holder.Ref();
        LONG n = c.GetCount();
        LONG flags = c.GetFlags();
        // Stores the entry's own value and not the given text, so a localised text picked from a
        // list goes back to the form the choice holds.
        auto store_entry = [&](LONG j) {
            if (isLong)
                UserSetLong(index, c.GetLong(j));
            else if (type == TIFF_ASCII)
                UserSetAscii(c.GetAscii(j));
            else if (type == TIFF_RATIONAL)
                UserSetRational(index, c.GetRational(j));
        };
        if (flags & SDK_CHOICE_LIST) {
            for (LONG j = 0; j < n; ++j) {
                if (text == GetChoiceText(j, 0)) {
                    store_entry(j);
                    return;
                }
            }
        }
        if (isLong) {
            constexpr LONG kGuessFrom = 10;
            constexpr LONG kSearchBelow = 10000;
            LONG tv = LONG(strtol(text.c_str(), nullptr, 10));
            if (n > kGuessFrom) {
                // An evenly spaced list or range: guess the position from the first two texts.
                long long t0 = strtol(GetChoiceText(0, 0), nullptr, 10);
                // Each text is turned into a number before the next call reuses the buffer.
                long long t1 = strtol(GetChoiceText(1, 0), nullptr, 10);
                // Two equal numbers give no spacing, and the division below would be by zero.
                if (t0 != t1) {
                    // With first texts 100 and 105, the text "120" gives position (120 - 100) / 5
                    // = 4. The guess counts only if the text at that position matches, so an
                    // unevenly spaced list goes on to the search.
                    long long j = (tv - t0) / (t1 - t0);
                    if (j >= 0 && j < n && text == GetChoiceText(LONG(j), 0)) {
                        store_entry(LONG(j));
                        return;
                    }
                }
            }
            // The search words one entry after another, so it is left out for 10000 entries or
            // more.
            if (n < kSearchBelow) {
                for (LONG j = 0; j < n; ++j) {
                    if (text == GetChoiceText(j, 0)) {
                        store_entry(j);
                        return;
                    }
                }
            }
            // No entry has this text: the number at its start is stored, or 0 when there is none.
            UserSetLong(index, tv);
        } else if (type == TIFF_ASCII) {
            if (flags == SDK_CHOICE_SINGLE) {
                // The localised default is stored as the default itself, so GetValueText
                // recognises it and localises it again.
                std::string d = c.GetAsciiDefault();
                if (text == SDKTagLocalText(this, d.c_str())) {
                    UserSetAscii(d.c_str());
                    return;
                }
            }
            UserSetAscii(text.c_str());
        } else if (type == TIFF_RATIONAL) {
            UserSetRational(index, SDKTextToRational(text.c_str()));
        }
    };
    if (IsBothWindows())
        WriteBothWindows(set);
    else
        set();
}

// ---- measures ----

const char *SDKInchesToText(const SDKRationalC &r, LONG unit)
{
    thread_local char text[kTextSize];
    double value = double(r.num) / double(r.den ? r.den : 1);
    switch (unit) {
    case SDK_UNIT_INCHES: {
        // The whole part is cut towards zero and the rest is kept as a fraction: 17/2 gives 8 and
        // 1/2.
        LONG w = SDKRationalC::Raw(r.num, r.den).ToLong();
        SDKRationalC f = r - SDKRationalC(w);
        // A mixed number is written only when the denominator is a power of two, as on a ruler.
        // 17/2 becomes 8 1/2, while 25/3 becomes the decimal 8.33333. Below one inch any fraction
        // is written as it is.
        if (f.num == 0)
            snprintf(text, sizeof text, "%ld\"", w);
        else if (w == 0)
            snprintf(text, sizeof text, "%ld/%ld\"", f.num, f.den);
        else if (f.den != 0 && (f.den & (f.den - 1)) == 0)
            snprintf(text, sizeof text, "%ld %ld/%ld\"", w, f.num, f.den);
        else
            snprintf(text, sizeof text, "%g\"", value);
        return text;
    }
    case SDK_UNIT_CENTIMETRES:
        // The %g form keeps six significant digits and drops trailing zeros.
        snprintf(text, sizeof text, "%gcm", value * 2.54);
        return text;
    case SDK_UNIT_POINTS:
        snprintf(text, sizeof text, "%gpt", value * 72);
        return text;
    default:
        // Pixels end up here too, as no resolution is given to convert them. The call must not
        // return, since no answer follows it.
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    }
}

SDKRationalC SDKTextToInches(const char *text, LONG defaultUnit, const SDKRationalC &resolution)
{
    const char *p = text ? text : "";
    skip_blanks(p);
    int digits = 0;
    long long whole = read_digits(p, kWholeLimit, digits);
    // Returns at once, whatever fraction or unit follows, so that the later arithmetic never sees
    // a larger whole part.
    if (whole > kWholeLimit)
        return SDKRationalC(LONG(kWholeLimit));
    SDKRationalC value{LONG(whole)};
    if (*p == '.') {
        ++p;
        long long d = 0, scale = 1;
        // For "8.5" this gives d = 5 and scale = 10, and 8 + 5/10 makes 17/2. A text such as ".5"
        // works too, because its missing whole part reads as 0.
        for (int i = 0; i < kFractionDigits && is_digit(*p); ++i, ++p) {
            d = d * 10 + (*p - '0');
            scale *= 10;
        }
        // Digits beyond the eighth are skipped, not rounded, so that p reaches the unit.
        while (is_digit(*p))
            ++p;
        value = SDKRationalC::Add(value, SDKRationalC::Raw(LONG(d), LONG(scale)));
    } else if (*p == '/') {
        ++p;
        long long den = read_digits(p, 0x7FFFFFFF, digits);
        // The number already read is the numerator here, and a missing or zero denominator counts
        // as 1.
        value = SDKRationalC(LONG(whole), den ? to_long(den) : 1);
    } else if (is_blank(*p)) {
        skip_blanks(p);
        // After a blank comes either the fraction of a mixed number or the unit. "8 1/2" adds 1/2
        // to 8, while "8 in" leaves the value alone.
        if (is_digit(*p)) {
            long long n = read_digits(p, 0x7FFFFFFF, digits);
            if (*p != '/')
                SDKRaise(PIX_ERR_BAD_PARAMETER);
            ++p;
            long long m = read_digits(p, 0x7FFFFFFF, digits);
            value = SDKRationalC::Add(value, SDKRationalC::Raw(to_long(n), m ? to_long(m) : 1));
        }
    }
    skip_blanks(p);
    LONG unit = defaultUnit;
    // Only the first letters are compared, in lower case, so "inches" is accepted as "in". Any
    // other ending leaves the default unit in force without an error.
    if (*p == '"' || strncmp(p, "in", 2) == 0)
        unit = SDK_UNIT_INCHES;
    else if (strncmp(p, "cm", 2) == 0)
        unit = SDK_UNIT_CENTIMETRES;
    else if (strncmp(p, "pt", 2) == 0)
        unit = SDK_UNIT_POINTS;
    else if (strncmp(p, "pi", 2) == 0)
        unit = SDK_UNIT_PIXELS;
    switch (unit) {
    case SDK_UNIT_PIXELS:
        // 1700 pixels at a resolution of 200 give 17/2 inches.
        return SDKRationalC::Divide(value, resolution);
    case SDK_UNIT_CENTIMETRES:
        // 100/254 is exactly 1/2.54, so the conversion factor needs no floating point.
        return SDKRationalC::Multiply(value, SDKRationalC(100, 254));
    case SDK_UNIT_POINTS:
        return SDKRationalC::Multiply(value, SDKRationalC(1, 72));
    // Inches pass unchanged, and so does a value whose default unit is none of those above.
    default:
        return value;
    }
}
