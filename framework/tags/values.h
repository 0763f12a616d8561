// The small value types of the tag model: rationals, owned texts, value cells,
// value vectors and the two helper arrays of the tag controls. None of them
// has virtual operations, reports an error or throws.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>
#include <vector>

// A numerator over a denominator. Every value made by the normalising
// constructor or by arithmetic has a non-zero denominator of at most 1000000;
// a negative denominator keeps its sign. Products and sums are formed in 64
// bits, so results equal the 32-bit ones wherever those do not overflow.
class SDKRationalC {
public:
    LONG num = 0;
    LONG den = 1;

    SDKRationalC() = default;
    explicit SDKRationalC(LONG value) : num(value), den(1) {}
    SDKRationalC(LONG numerator, LONG denominator); // normalised
    // The fields as given, without normalisation (as plain assignment copies them).
    static SDKRationalC Raw(LONG numerator, LONG denominator);

    // Copies the other value, then normalises.
    void Assign(const SDKRationalC &other);
    SDKRationalC Copy() const { return *this; }
    // The {numerator, denominator} pair, as rational tag messages carry it.
    LONG *GetAddress() { return &num; }
    const LONG *GetAddress() const { return &num; }

    // Quotient truncated toward zero; a zero denominator counts as 1.
    LONG ToLong() const;
    // Greatest common divisor, never negative (Gcd(0, d) is |d|).
    static LONG Gcd(LONG a, LONG b);

    SDKRationalC operator+(const SDKRationalC &b) const;
    SDKRationalC operator-(const SDKRationalC &b) const;
    SDKRationalC operator*(const SDKRationalC &b) const;
    SDKRationalC operator/(const SDKRationalC &b) const; // by 0: denominator 0 becomes 1

    // Cross-product comparisons, without normalising (2/4 == 1/2).
    bool operator==(const SDKRationalC &b) const;
    bool operator!=(const SDKRationalC &b) const;
    bool operator<(const SDKRationalC &b) const;
    bool operator<=(const SDKRationalC &b) const;
    bool operator>(const SDKRationalC &b) const;
    bool operator>=(const SDKRationalC &b) const;

    // Scaled arithmetic of the measure parser: operands lose decimal digits
    // first so that their products stay within 32 bits.
    static void ScaleFactors(const SDKRationalC &x, const SDKRationalC &y, LONG &p, LONG &q);
    static SDKRationalC Add(const SDKRationalC &x, const SDKRationalC &y);
    static SDKRationalC Multiply(const SDKRationalC &x, const SDKRationalC &y);
    static SDKRationalC Divide(const SDKRationalC &x, const SDKRationalC &y);

    // Normalisation of a 64-bit pair (used by every normalising operation):
    // reduced by the gcd, then scaled down by tens while the denominator
    // exceeds 1000000; a numerator that still does not fit 32 bits is cut to
    // the nearest 32-bit value; a scaled value is reduced again (a zero is
    // 0/1), so that normalising a normalised value keeps it.
    static SDKRationalC Normalise(long long n, long long d);
};

static_assert(sizeof(SDKRationalC) == 8, "rational is a pair of 32-bit values");
static_assert(offsetof(SDKRationalC, num) == 0 && offsetof(SDKRationalC, den) == 4, "numerator first");

// An owned copy of a text; an unset string reads as "".
class SDKStringC {
public:
    SDKStringC() = default;
    explicit SDKStringC(const char *text) { Set(text); }
    SDKStringC(const SDKStringC &other) { Set(other.m_p.get()); }
    SDKStringC &operator=(const SDKStringC &other);
    SDKStringC(SDKStringC &&) noexcept = default;
    SDKStringC &operator=(SDKStringC &&) noexcept = default;

    const char *Get() const { return m_p ? m_p.get() : ""; }
    const char *c_str() const { return Get(); }
    bool IsNull() const { return !m_p; }
    // Holds a fresh copy of the text; null releases it.
    void Set(const char *text);
    bool operator!=(const char *text) const;

private:
    std::unique_ptr<char[]> m_p;
};

// The one-long value cell in which LONG values are held.
class SDKLongC {
public:
    SDKLongC() = default;
    explicit SDKLongC(LONG value) : m_value(value) {}
    LONG Get() const { return m_value; }
    LONG Set(LONG value) { return m_value = value; }

private:
    LONG m_value = 0;
};

// One version of a tag's value: a counted, owned vector of elements. A new
// vector holds one element with the element type's default.
template <class T> class SDKArrayOwnerC {
public:
    SDKArrayOwnerC() : m_items(1) {}

    LONG GetCount() const { return LONG(m_items.size()); }
    // Keeps the first min(n, count) elements; new ones take the default.
    void Resize(LONG n) { m_items.resize(size_t(n)); }
    // Element i; the caller keeps i below GetCount.
    T &At(LONG i) { return m_items[size_t(i)]; }
    const T &At(LONG i) const { return m_items[size_t(i)]; }

private:
    std::vector<T> m_items;
};

// A fixed-capacity array of integers that the tag controls fill. A full
// array drops further values silently.
class CIntArray {
public:
    CIntArray() = default;
    ~CIntArray() { Free(); }
    CIntArray(const CIntArray &) = delete;
    CIntArray &operator=(const CIntArray &) = delete;

    // A capacity of 0 leaves the array as it is; otherwise the old storage is
    // released and the array is empty with room for n values (capacity 0
    // when the storage cannot be had).
    void Allocate(LONG n);
    void Add(LONG value);
    LONG GetCount() const { return count; }
    LONG GetCapacity() const { return capacity; }
    LONG operator[](LONG i) const { return begin[i]; }
    void Free();

    LONG *begin = nullptr;
    LONG *end = nullptr;
    LONG count = 0;
    LONG capacity = 0;
};

// A text buffer with its allocation size (length + 4, zero-filled) and an
// equality test against a plain text (both null counts as equal).
class CStringBuf {
public:
    explicit CStringBuf(const char *text = nullptr) { Assign(text); }
    ~CStringBuf() { Free(); }
    CStringBuf(const CStringBuf &) = delete;
    CStringBuf &operator=(const CStringBuf &) = delete;

    void Assign(const char *text);
    bool operator==(const char *text) const;
    bool operator!=(const char *text) const { return !(*this == text); }
    void Free();

    char *text = nullptr;
    LONG size = 0;
};
