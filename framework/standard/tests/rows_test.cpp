// The row table of the standard classes, and the walk over every numbered
// row of a started driver: choices, defaults, sets and reads agree.
#include "std_fixture.h"
#include "../../tags/tests/tag_walk.h"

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

// Through PixMain, every numbered row of a started driver: its answers
// agree with each other, and reads follow sets unless the row says that
// the class reads a value of its own.
TEST_F(StdTest, EveryNumberedRowAgreesWithItsChoice)
{
    Start([](StdDriver &drv) { drv.m_caps.scanTypeBits = 0x11000 | 0x100 | 0x4; });
    int walked = 0;
    for (LONG i = 0; i < SDKStdRowCount(); ++i) {
        const SDKStdRowC &r = SDKStdRow(i);
        SDKTagBaseC *tag = r.number ? d->FindTagNE(r.number) : nullptr;
        if (!tag)
            continue;
        SCOPED_TRACE(r.className);
        TagWalkC w;
        w.call = [&](DWORD message, LONG lParam1, LONG lParam2) { return call(message, lParam1, lParam2); };
        w.number = r.number;
        w.readsSet = r.answers == SDK_ANSWERS_SET || r.answers == SDK_ANSWERS_KEPT;
        w.defaultKept = r.answers == SDK_ANSWERS_KEPT;
        w.setsUnbuilt = r.answers == SDK_ANSWERS_UNBUILT;
        // A disabled tag offers its disabled value instead of its list.
        if (r.choice == SDK_STDCHOICE_LIST && tag->IsEnabled()) {
            w.list.assign(r.values, r.values + r.count);
            w.listDefault = r.defaultValue;
        }
        WalkTag(w, tag->GetType());
        ++walked;
    }
    EXPECT_GT(walked, 50);
}
