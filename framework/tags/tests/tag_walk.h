// One walk per value type over a tag that a driver answers through its
// PixMain: get, get-default, the choice's count, flags and values, a set of
// each listed value (or of a range's ends), set-default, save and restore.
// The walk checks that the answers agree with each other and, where the
// caller knows it, with the tag's row.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "isis.h"

// What a walk is told about one tag.
struct TagWalkC {
    std::function<LONG(DWORD message, LONG lParam1, LONG lParam2)> call; // the driver's PixMain
    WORD number = 0;
    // A read answers what was set last (and so a value the choice offers),
    // and the default a value the choice offers.
    bool readsSet = true;
    // Set-default leaves the value as it was.
    bool defaultKept = false;
    // A set other than the default runs a step the driver does not have
    // yet: it fails.
    bool setsUnbuilt = false;
    // Set-default of every tag (tag 0) stands for the tag's own: a combined
    // driver asks its feeder first, which lacks the driver's own tags.
    bool defaultAll = false;
    // The row's own list, when the row states one (LONG tags).
    std::vector<LONG> list;
    LONG listDefault = 0;
};

namespace tag_walk {

constexpr LONG kSingle = 0x80000, kList = 0x40000, kRange = 0x20000;
constexpr WORD kFirst = 0xffff, kLast = 0xfffe;

inline LONG address(const void *p) { return LONG(reinterpret_cast<INT_PTR>(p)); }
inline LONG arg(WORD tag, WORD high = 0) { return LONG(MAKELONG(tag, high)); }

struct Rational {
    LONG num = 0, den = 1;
    // Denominators are positive in the answers of a driver.
    bool operator==(const Rational &o) const { return LONGLONG(num) * o.den == LONGLONG(o.num) * den; }
    bool operator<=(const Rational &o) const { return LONGLONG(num) * o.den <= LONGLONG(o.num) * den; }
};
inline std::ostream &operator<<(std::ostream &out, const Rational &r) { return out << r.num << "/" << r.den; }

// The messages of one value type.
struct LongType {
    using Value = LONG;
    static constexpr WORD kType = TIFF_LONG;
    static constexpr bool kRanges = true;
    static LONG get(const TagWalkC &w, DWORD message, WORD index = 0)
    {
        LONG v = -12345;
        EXPECT_EQ(w.call(message, arg(w.number, index), address(&v)), 0) << "message 0x" << std::hex << message;
        return v;
    }
    static LONG value(const TagWalkC &w) { return get(w, PIX_TAG_GET_LONG); }
    static LONG fallback(const TagWalkC &w) { return get(w, PIX_TAG_GET_LONG_DEF); }
    static LONG choice(const TagWalkC &w, WORD index) { return get(w, PIX_CHOICE_GET_LONG, index); }
    static LONG set(const TagWalkC &w, const LONG &v) { return w.call(PIX_TAG_SET_LONG, arg(w.number), v); }
};

struct RationalType {
    using Value = Rational;
    static constexpr WORD kType = TIFF_RATIONAL;
    static constexpr bool kRanges = true;
    static Rational get(const TagWalkC &w, DWORD message, WORD index = 0)
    {
        Rational r{-12345, -1};
        EXPECT_EQ(w.call(message, arg(w.number, index), address(&r)), 0) << "message 0x" << std::hex << message;
        return r;
    }
    static Rational value(const TagWalkC &w) { return get(w, PIX_TAG_GET_RATIONAL); }
    static Rational fallback(const TagWalkC &w) { return get(w, PIX_TAG_GET_RATIONAL_DEF); }
    static Rational choice(const TagWalkC &w, WORD index) { return get(w, PIX_CHOICE_GET_RATIONAL, index); }
    static LONG set(const TagWalkC &w, const Rational &v)
    {
        return w.call(PIX_TAG_SET_RATIONAL, arg(w.number), address(&v));
    }
};

struct AsciiType {
    using Value = std::string;
    static constexpr WORD kType = TIFF_ASCII;
    static constexpr bool kRanges = false;
    static std::string get(const TagWalkC &w, DWORD message)
    {
        char text[512] = {0};
        EXPECT_EQ(w.call(message, arg(w.number, sizeof text), address(text)), 0)
            << "message 0x" << std::hex << message;
        return text;
    }
    static std::string value(const TagWalkC &w) { return get(w, PIX_TAG_GET_ASCII); }
    static std::string fallback(const TagWalkC &w) { return get(w, PIX_TAG_GET_ASCII_DEF); }
    // The text, and its length with the end as the length message answers it.
    static std::string choice(const TagWalkC &w, WORD index)
    {
        char text[1024] = {0}; // the message has no buffer length
        EXPECT_EQ(w.call(PIX_CHOICE_GET_ASCII, arg(w.number, index), address(text)), 0) << "choice " << index;
        WORD length = 0;
        EXPECT_EQ(w.call(PIX_CHOICE_GET_ASCII_LEN, arg(w.number, index), address(&length)), 0) << "choice " << index;
        EXPECT_EQ(length, strlen(text) + 1) << "the length of choice " << index << " with its end";
        return text;
    }
    static LONG set(const TagWalkC &w, const std::string &v)
    {
        return w.call(PIX_TAG_SET_ASCII, arg(w.number), address(v.c_str()));
    }
};

inline LONG set_default(const TagWalkC &w)
{
    return w.call(PIX_TAG_SET_DEFAULT, arg(w.defaultAll ? 0 : w.number), 0);
}

inline void expect_row_list(const TagWalkC &w, LONG flags, const std::vector<LONG> &values, LONG def)
{
    EXPECT_EQ(flags & (kSingle | kList | kRange), kList) << "the row's list";
    EXPECT_EQ(values, w.list) << "the row's values";
    EXPECT_EQ(def, w.listDefault) << "the row's default";
}
template <class V> void expect_row_list(const TagWalkC &, LONG, const std::vector<V> &, const V &) {}

template <class T> void walk(const TagWalkC &w)
{
    using V = typename T::Value;
    WORD type = 0;
    EXPECT_EQ(w.call(PIX_TAG_GET_TYPE, arg(w.number), address(&type)), 0);
    EXPECT_EQ(type, T::kType) << "the tag's type";
    LONG flags = 0;
    EXPECT_EQ(w.call(PIX_CHOICE_GET_FLAGS, arg(w.number), address(&flags)), 0);
    const LONG kind = flags & (kSingle | kList | kRange);
    EXPECT_TRUE(kind == kSingle || kind == kList || kind == kRange) << "one kind of choice: 0x" << std::hex << flags;
    WORD count = 0;
    EXPECT_EQ(w.call(PIX_CHOICE_GET_COUNT, arg(w.number), address(&count)), 0);

    const V value = T::value(w);
    const V def = T::fallback(w);
    std::vector<V> values; // each listed value, or a range's ends
    if (kind == kRange) {
        EXPECT_TRUE(T::kRanges) << "a range of this type";
        V first = T::choice(w, kFirst), last = T::choice(w, kLast);
        EXPECT_TRUE(first <= last) << first << " to " << last;
        if (w.readsSet) {
            EXPECT_TRUE(first <= def && def <= last) << "default " << def << " in " << first << " to " << last;
            EXPECT_TRUE(first <= value && value <= last) << "value " << value << " in " << first << " to " << last;
        }
        values = {first, last};
    } else {
        EXPECT_GE(count, 1) << "a choice offers a value";
        for (WORD i = 0; i < count; ++i)
            values.push_back(T::choice(w, i));
        if (w.readsSet) {
            EXPECT_NE(std::find(values.begin(), values.end(), def), values.end()) << "default " << def << " listed";
            EXPECT_NE(std::find(values.begin(), values.end(), value), values.end()) << "value " << value << " listed";
        }
    }
    if (!w.list.empty())
        expect_row_list(w, flags, values, def);

    if (w.setsUnbuilt) {
        for (const V &v : values) {
            LONG status = T::set(w, v);
            EXPECT_TRUE(v == def ? status == 0 : status != 0) << "set " << v << " answers " << status;
            ASSERT_EQ(set_default(w), 0);
            EXPECT_EQ(T::value(w), def) << "set-default after the set of " << v;
        }
        return;
    }
    auto set_nth = [&](size_t i) { EXPECT_EQ(T::set(w, values[i]), 0) << "set " << values[i]; };
    auto expect_reads = [&](size_t i, const char *when) {
        if (w.readsSet) {
            EXPECT_EQ(T::value(w), values[i]) << when;
        }
    };
    for (size_t i = 0; i < values.size(); ++i) {
        set_nth(i);
        expect_reads(i, "after its set");
    }
    ASSERT_EQ(set_default(w), 0);
    if (w.readsSet && !w.defaultKept) {
        EXPECT_EQ(T::value(w), T::fallback(w)) << "reads its default after set-default";
    }
    // Saves the first value, sets the last and restores: the first is back.
    if (values.size() >= 2) {
        set_nth(0);
        ASSERT_EQ(w.call(PIX_TAG_SAVE_VALUE, arg(w.number), 0), 0);
        set_nth(values.size() - 1);
        ASSERT_EQ(w.call(PIX_TAG_RESTORE_VALUE, arg(w.number), 0), 0);
        expect_reads(0, "after the restore");
    }
    EXPECT_EQ(set_default(w), 0);
}

} // namespace tag_walk

inline void WalkLongTag(const TagWalkC &w) { tag_walk::walk<tag_walk::LongType>(w); }
inline void WalkRationalTag(const TagWalkC &w) { tag_walk::walk<tag_walk::RationalType>(w); }
inline void WalkAsciiTag(const TagWalkC &w) { tag_walk::walk<tag_walk::AsciiType>(w); }

// The walk of the tag's type.
inline void WalkTag(const TagWalkC &w, WORD type)
{
    if (type == TIFF_LONG)
        WalkLongTag(w);
    else if (type == TIFF_RATIONAL)
        WalkRationalTag(w);
    else
        WalkAsciiTag(w);
}
