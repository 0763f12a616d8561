// Per-tag profile keys through callbacks, and the keyed default-value table.
#include <gtest/gtest.h>

#include "default_values.h"
#include "fixture_driver.h"
#include "raised.h"
#include "version_iter.h"

#include <map>
#include <string>
#include <vector>

namespace {

// An in-memory store behind the callbacks; the user value points at it.
struct Store {
    std::vector<std::pair<std::string, std::string>> written;
    std::map<std::string, std::string> keys;
    std::vector<LONG> readSizes; // buffer sizes offered per read
    LONG failWrites = 0;
};

LONG WINAPI store_writer(LPCSTR, LPCSTR key, LPCSTR value, LPVOID user)
{
    Store &s = *static_cast<Store *>(user);
    if (s.failWrites)
        return s.failWrites;
    s.written.emplace_back(key, value);
    s.keys[key] = value;
    return 0;
}

LONG WINAPI store_reader(LPCSTR, LPCSTR key, LPCSTR def, LPSTR buffer, LONG size, LPVOID user)
{
    Store &s = *static_cast<Store *>(user);
    s.readSizes.push_back(size);
    auto it = s.keys.find(key);
    std::string text = it == s.keys.end() ? def : it->second;
    LONG n = LONG(text.size()) < size - 1 ? LONG(text.size()) : size - 1;
    memcpy(buffer, text.data(), size_t(n));
    buffer[n] = 0;
    return n;
}

class ProfileTest : public ::testing::Test {
protected:
    FixtureDriver d;
    FixtureLongTag &window = d.tags.Long("Window", ISIS_TAG_WINDOW, FixtureChoice::MakeRange(-2, 2, 1, 1));
    Store store;

    void Write(SDKTagBaseC &tag)
    {
        SDKTagVersionIterC walk(&tag, -1);
        walk.WriteProfile(store_writer, "section", &store);
    }
    void Read(SDKTagBaseC &tag)
    {
        SDKTagVersionIterC walk(&tag, -1);
        walk.ReadProfile(store_reader, "section", &store);
    }
};

TEST_F(ProfileTest, LongElementsWithTheirLength)
{
    FixtureLongTag &tag = d.tags.Long("Gamma", 0x700);
    d.tags.Start();
    tag.SetLength(3);
    tag.UserSetLong(0, 3);
    tag.UserSetLong(1, 5);
    tag.UserSetLong(2, 7);
    Write(tag);
    ASSERT_EQ(store.written.size(), 2u);
    EXPECT_EQ(store.written[0], std::make_pair(std::string("Gamma.Length"), std::string("3")));
    EXPECT_EQ(store.written[1], std::make_pair(std::string("Gamma"), std::string("3 5 7")));
    store.keys["Gamma"] = "1 2";
    Read(tag);
    EXPECT_EQ(tag.UserGetLong(0), 1);
    EXPECT_EQ(tag.UserGetLong(1), 2);
    EXPECT_EQ(tag.UserGetLong(2), 7);
}

TEST_F(ProfileTest, RationalElements)
{
    FixtureRationalTag &tag = d.tags.Rational("Res", 0x700);
    d.tags.Start();
    tag.SetLength(2);
    tag.UserSetRational(0, SDKRationalC(300));
    tag.UserSetRational(1, SDKRationalC(17, 2));
    Write(tag);
    EXPECT_EQ(store.keys["Res"], "300 17/2");
    store.keys["Res"] = "17/2 300";
    Read(tag);
    EXPECT_TRUE(tag.UserGetRational(0) == SDKRationalC(17, 2));
    EXPECT_EQ(tag.UserGetRational(1).den, 1);
    EXPECT_EQ(tag.UserGetRational(1).num, 300);
}

TEST_F(ProfileTest, AsciiHasNoLengthKeyAndLongTextsAreReadWhole)
{
    FixtureAsciiTag &tag = d.tags.Ascii("Comment", 0x700);
    d.tags.Start();
    std::string text(100, 'c');
    tag.UserSetAscii(text.c_str());
    Write(tag);
    ASSERT_EQ(store.written.size(), 1u);
    EXPECT_EQ(store.written[0].first, "Comment");
    tag.UserSetAscii("");
    Read(tag);
    EXPECT_EQ(tag.UserGetAscii(), text);
    EXPECT_EQ(store.readSizes, (std::vector<LONG>{64, 128})); // doubled once
}

TEST_F(ProfileTest, PerWindowTagWritesOneKeyPerVersionInOrder)
{
    FixtureLongTag &tag = d.tags.Long("Brightness", 1282, FixtureChoice::MakeRange(0, 255, 1, 128));
    tag.IndexBy({"Window"});
    d.tags.Start();
    window.SetLong(0, 1);
    Write(tag);
    std::vector<std::string> keys;
    for (auto &w : store.written)
        keys.push_back(w.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"Brightness(-2)", "Brightness(-1)", "Brightness(0)", "Brightness(1)",
                                              "Brightness(2)"}));
    EXPECT_EQ(window.UserGetLong(0), 1);
    store.keys["Brightness(-1)"] = "40";
    Read(tag);
    window.SetLong(0, -1);
    EXPECT_EQ(tag.GetLong(0), 40);
    window.SetLong(0, 2);
    EXPECT_EQ(tag.GetLong(0), 128); // a missing key keeps the value
}

// A length key counts only for a tag of several elements, up to the
// elements it defaults to (or holds): a tag of one element keeps one, and a
// round trip after a stray length key gives back the values saved.
TEST_F(ProfileTest, LengthKeysOnlyWithinTheTagsBound)
{
    FixtureChoice three = FixtureChoice::MakeRange(0, 1000, 1, 7);
    three.defaultLength = 3;
    FixtureLongTag &single = d.tags.Long("Gamma", 0x700);
    FixtureLongTag &triple = d.tags.Long("Curve", 0x701, three);
    d.tags.Start();
    struct Row {
        SDKTagBaseC *tag;
        const char *length;
        LONG expected;
    } rows[] = {
        {&single, "0", 1},     {&single, "70000", 1}, {&single, "-3", 1}, {&single, "x", 1},
        {&single, "2", 1},     {&single, "65535", 1}, {&triple, "0", 3},  {&triple, "4", 3},
        {&triple, "70000", 3}, {&triple, "2", 2},     {&triple, "3", 3},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.tag->GetName()) + ".Length=" + r.length);
        const std::string name = r.tag->GetName();
        store.keys[name + ".Length"] = r.length;
        store.keys[name] = "9 8 7";
        Read(*r.tag);
        EXPECT_EQ(r.tag->GetLength(), r.expected);
        EXPECT_EQ(r.tag->GetLong(0), 9);
    }
    store.keys.clear();
    store.keys["Gamma.Length"] = "5";
    store.keys["Gamma"] = "200";
    Read(single);
    store.written.clear();
    Write(single);
    Read(single);
    EXPECT_EQ(single.GetLength(), 1);
    EXPECT_EQ(single.GetLong(0), 200) << "the round trip kept the value";
}

TEST_F(ProfileTest, WriterFailureEndsTheWalkAndRestoresTheIndexTags)
{
    FixtureLongTag &tag = d.tags.Long("Brightness", 1282, FixtureChoice::MakeRange(0, 255, 1, 128));
    tag.IndexBy({"Window"});
    d.tags.Start();
    window.SetLong(0, 2);
    store.failWrites = -4512;
    EXPECT_EQ(raised([&] { Write(tag); }), -4512);
    EXPECT_EQ(window.UserGetLong(0), 2);
}

TEST(DefaultValues, LooksUpByGroup)
{
    static const char *const kText = "Letter - 8.5 x 11 in,8 1/2 in,11 in";
    const SDKDefaultValueRowC rows[] = {
        SDKDefaultNumber(12003, 5),  SDKDefaultGroup(150),       SDKDefaultNumber(12003, 1000),
        SDKDefaultGroup(151),        SDKDefaultNumber(12003, 2000), SDKDefaultText(3000, kText),
        {SDK_DEFAULT_DELETED, 9},    SDKDefaultEnd(),
    };
    SDKDefaultValuesC g151(rows, 151), g152(rows, 152), g150(rows, 150), none(rows, -1);
    EXPECT_EQ(g151.GetLong(12003, 0), 2000);
    EXPECT_EQ(g151.GetLong(12004, 25000), 25000);
    EXPECT_EQ(g150.GetLong(12003, 0), 1000);
    EXPECT_EQ(g152.GetLong(12003, 7), 7);
    EXPECT_EQ(none.GetLong(12003, 0), 5); // rows before the first group row
    EXPECT_STREQ(g151.GetString(3000, "x"), kText);
    EXPECT_EQ(g151.GetLong(3000, -1), -1); // a text entry is no number
    EXPECT_STREQ(g150.GetString(3000, "x"), "x");
    EXPECT_EQ(g151.Find(151, SDK_DEFAULT_DELETED)->value, 9);
    SDKDefaultValuesC empty(nullptr, 150);
    EXPECT_EQ(empty.GetLong(12000, 36), 36);
}

} // namespace

namespace {

// A value read from a profile is stored only when the tag's choice offers it.
TEST_F(ProfileTest, ReadValuesOutsideTheChoiceAreNotStored)
{
    FixtureLongTag &listed = d.tags.Long("Listed", 0x701, FixtureChoice::MakeList({1, 2, 4}, 1));
    FixtureLongTag &ranged = d.tags.Long("Ranged", 0x702, FixtureChoice::MakeRange(10, 20, 1, 10));
    FixtureAsciiTag &named = d.tags.Ascii("Named", 0x703, FixtureChoice::MakeTexts({"Letter", "A4"}, "Letter"));
    FixtureLongTag &free = d.tags.Long("Free", 0x704);
    d.tags.Start();
    listed.UserSetLong(0, 2);
    ranged.UserSetLong(0, 15);
    named.UserSetAscii("A4");
    struct Row {
        SDKTagBaseC *tag;
        const char *text;
        std::string after;
    } rows[] = {
        {&listed, "3", "2"},     {&listed, "4", "4"},   {&ranged, "21", "15"},  {&ranged, "20", "20"},
        {&named, "Legal", "A4"}, {&named, "letter", "letter"}, {&free, "12345", "12345"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.tag->GetName()) + " " + r.text);
        store.keys[r.tag->GetName()] = r.text;
        Read(*r.tag);
        EXPECT_EQ(r.tag->GetType() == TIFF_ASCII ? std::string(r.tag->UserGetAscii())
                                                 : std::to_string(r.tag->UserGetLong(0)),
                  r.after);
    }
}

// An entry longer than its tag can take is skipped, as one outside the
// choice is: a megabyte for one element, a text longer than every listed
// one; the buffer stops growing past what the tag takes, and the tags after
// it are read. A free text of 100 characters is read whole.
TEST_F(ProfileTest, EntriesTooLongForTheirTagAreSkipped)
{
    FixtureLongTag &single = d.tags.Long("Single", 0x701);
    FixtureRationalTag &pair = d.tags.Rational("Pair", 0x702);
    FixtureAsciiTag &named = d.tags.Ascii("Named", 0x703, FixtureChoice::MakeTexts({"Letter", "A4"}, "Letter"));
    FixtureAsciiTag &free = d.tags.Ascii("Free", 0x704);
    d.tags.Start();
    pair.SetLength(2);
    single.UserSetLong(0, 7);
    pair.UserSetRational(0, SDKRationalC(1));
    named.UserSetAscii("A4");
    struct Row {
        SDKTagBaseC *tag;
        std::string text;
        std::string after;
        std::vector<LONG> sizes;
    } rows[] = {
        // A LONG or RATIONAL tag reads its length key first.
        {&single, std::string(1 << 20, '1'), "7", {64, 64}},
        {&single, "-2147483648", "-2147483648", {64, 64}},
        {&pair, std::string(100, '2'), "1", {64, 64}},
        {&pair, "17/2 300", "17", {64, 64}},
        {&named, std::string(70, 'x'), "A4", {64}},
        {&free, std::string(100, 'f'), std::string(100, 'f'), {64, 128}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.tag->GetName()) + " " + r.text.substr(0, 20));
        store.keys[r.tag->GetName()] = r.text;
        store.readSizes.clear();
        EXPECT_EQ(raised([&] { Read(*r.tag); }), 0);
        std::string after;
        if (r.tag->GetType() == TIFF_ASCII)
            after = r.tag->UserGetAscii();
        else if (r.tag->GetType() == TIFF_RATIONAL)
            after = std::to_string(r.tag->UserGetRational(0).num);
        else
            after = std::to_string(r.tag->UserGetLong(0));
        EXPECT_EQ(after, r.after);
        EXPECT_EQ(store.readSizes, r.sizes);
    }
}

// An element whose text holds no number (no digit read, a number beyond a
// LONG, a "/" without a denominator or over 0) is skipped, as one outside
// the choice is, also where 0 is a choice; what the save writes and what
// stored files hold today (blanks, a sign, text after the number) is read.
TEST_F(ProfileTest, EntriesWithoutANumberAreSkipped)
{
    FixtureLongTag &ranged = d.tags.Long("Ranged", 0x701, FixtureChoice::MakeRange(-5, 5, 1, 0));
    FixtureLongTag &free = d.tags.Long("Free", 0x702);
    FixtureLongTag &three = d.tags.Long("Three", 0x703);
    FixtureRationalTag &ratio = d.tags.Rational("Ratio", 0x704);
    d.tags.Start();
    three.SetLength(3);
    struct Row {
        SDKTagBaseC *tag;
        std::string text;
        std::string after; // the elements as "%ld" or "%ld/%ld", blank-separated
    } rows[] = {
        {&ranged, "Z", "3"},
        {&ranged, std::string(60, 'Z'), "3"},
        {&ranged, "-", "3"},
        {&ranged, " 2", "2"},
        {&ranged, "+4", "4"},
        {&ranged, "-1", "-1"},
        {&ranged, "0", "0"},
        {&ranged, "4Z", "4"},
        {&free, "99999999999", "3"},
        {&free, "-2147483648", "-2147483648"},
        {&three, "Z 5 Z", "3 5 3"},
        {&three, "1 2 3", "1 2 3"},
        {&ratio, "Z", "7/2"},
        {&ratio, "3/4", "3/4"},
        {&ratio, "50", "50"},
        {&ratio, "3/", "7/2"},
        {&ratio, "3/0", "7/2"},
        {&ratio, "3/Z", "7/2"},
        {&ratio, "/4", "7/2"},
        {&ratio, "0", "0"},
    };
    auto text_of = [](SDKTagBaseC *tag) {
        std::string out;
        for (LONG i = 0; i < tag->GetLength(); ++i) {
            if (i)
                out += ' ';
            if (tag->GetType() == TIFF_RATIONAL) {
                SDKRationalC r = tag->UserGetRational(i);
                out += std::to_string(r.num) + (r.den == 1 ? "" : "/" + std::to_string(r.den));
            } else {
                out += std::to_string(tag->UserGetLong(i));
            }
        }
        return out;
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.tag->GetName()) + " " + r.text.substr(0, 20));
        for (LONG i = 0; i < r.tag->GetLength(); ++i)
            if (r.tag->GetType() == TIFF_RATIONAL)
                r.tag->UserSetRational(i, SDKRationalC(7, 2));
            else
                r.tag->UserSetLong(i, 3);
        store.keys[r.tag->GetName()] = r.text;
        EXPECT_EQ(raised([&] { Read(*r.tag); }), 0);
        EXPECT_EQ(text_of(r.tag), r.after);
    }
}

} // namespace

namespace {

// The walk follows the Window range in force: after the range narrowed, no
// key is written or read for a window that no longer exists.
TEST_F(ProfileTest, NarrowedWindowRangeBoundsTheWalk)
{
    FixtureLongTag &tag = d.tags.Long("Gamma", 0x700);
    tag.IndexBy({"Window"});
    d.tags.Start();
    window.choice = FixtureChoice::MakeRange(-1, 1, 1, 0);
    Write(tag);
    std::vector<std::string> keys;
    for (const auto &w : store.written)
        keys.push_back(w.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"Gamma(-1)", "Gamma(0)", "Gamma(1)"}));

    store.keys["Gamma(2)"] = "9";
    store.keys["Gamma(1)"] = "4";
    store.readSizes.clear();
    Read(tag);
    EXPECT_EQ(store.readSizes.size(), 6u) << "a length and a value key for each of the three windows";
    window.SetLong(0, 1);
    EXPECT_EQ(tag.UserGetLong(0), 4);
    window.SetLong(0, 2);
    EXPECT_NE(tag.UserGetLong(0), 9) << "the window beyond the range was not read";
}

} // namespace
