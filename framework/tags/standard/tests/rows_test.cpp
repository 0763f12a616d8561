// The row table of the standard classes, and one walk over every numbered
// tag of a started driver: choices, defaults, sets and reads agree.
#include "std_fixture.h"

#include <cstring>
#include <set>

namespace {

bool text_table_ends(const SDKIdNameC *table)
{
    for (int i = 0; i < 32; ++i)
        if (table[i].id == SDK_ID_OTHER)
            return table[i].name != nullptr;
    return false;
}

} // namespace

TEST(StdRows, EveryRowIsWellFormed)
{
    std::set<WORD> numbers;
    for (LONG i = 0; i < SDKStdRowCount(); ++i) {
        const SDKStdRowC &r = SDKStdRow(i);
        SCOPED_TRACE(r.className ? r.className : "(no name)");
        EXPECT_EQ(r.row, i);
        ASSERT_NE(r.className, nullptr);
        size_t n = strlen(r.className);
        EXPECT_TRUE(n > 7 && strncmp(r.className, "SDKTag", 6) == 0 && r.className[n - 1] == 'C');
        if (r.number != 0) {
            EXPECT_TRUE(numbers.insert(r.number).second) << "number " << r.number << " twice";
        }
        if (r.choice == SDK_STDCHOICE_LIST) {
            ASSERT_GE(r.count, 1);
            ASSERT_LE(r.count, LONG(SDK_STD_ROW_VALUES));
            EXPECT_NE(std::find(r.values, r.values + r.count, r.defaultValue), r.values + r.count) << "default not listed";
        }
        if (r.choice == SDK_STDCHOICE_RANGE) {
            EXPECT_LE(r.values[0], r.defaultValue);
            EXPECT_LE(r.defaultValue, r.values[1]);
            EXPECT_GE(r.values[2], 0);
        }
        if (r.choice == SDK_STDCHOICE_BUILT) {
            EXPECT_NE(r.build, nullptr);
        }
        if (r.texts) {
            EXPECT_TRUE(text_table_ends(r.texts)) << "text table without its OTHER row";
        }
        if (r.numberedWhen) {
            EXPECT_NE(r.number, 0);
        }
    }
    EXPECT_EQ(raised([] { SDKStdRow(SDK_STD_ROW_COUNT); }), PIX_ERR_SOFTWARE);
}

// Tags whose reads are not their sets: palette reads, counters, views of the
// window geometry, the current-value choice, levels stored for brightness
// values, configuration runs that are not built.
const char *const kNotPlainValues[] = {
    "ColorMap",  "ScanAheadPages", "XPosition",       "YPosition",      "ImageWidth",  "ImageLength",
    "ModeLimit", "FilterConfigure", "CodeFilters",    "BarcodeEnabled", "EndMarker",   "BarcodeTypes",
    "Config_1",  "YieldProc",       "PreviewCallback", "Brightness",  "FilterChainEnabled", nullptr,
};

bool plain_values(const char *name)
{
    for (const char *const *n = kNotPlainValues; *n; ++n)
        if (_stricmp(*n, name) == 0)
            return false;
    return true;
}

// Through PixMain: the default reads back after SET_DEFAULT, and every
// listed value (or both ends of a range) reads back after a set.
TEST_F(StdTest, EveryNumberedLongTagAgreesWithItsChoice)
{
    Start([](StdDriver &drv) { drv.m_caps.scanTypeBits = 0x11000 | 0x100 | 0x4; });
    int walked = 0;
    for (LONG i = 0; i < d->GetTagCount(); ++i) {
        const SDKTagEntryC &e = d->GetTagEntry(i);
        if (e.number == 0 || e.tag->GetType() != TIFF_LONG || !plain_values(e.tag->GetName()) || !e.tag->IsEnabled())
            continue;
        SCOPED_TRACE(e.tag->GetName());
        ++walked;
        WORD n = e.number;
        ASSERT_EQ(call(PIX_TAG_SET_DEFAULT, tag_arg(n), 0), 0);
        EXPECT_EQ(get_long(n), get_default(n));
        Longs values = choices(n);
        if (choice_flags(n) == SDK_CHOICE_RANGE)
            values = {values[0], values[1]};
        for (LONG v : values) {
            set_long(n, v);
            EXPECT_EQ(get_long(n), v) << "value " << v;
        }
        ASSERT_EQ(call(PIX_TAG_SET_DEFAULT, tag_arg(n), 0), 0);
    }
    EXPECT_GT(walked, 30);
}
