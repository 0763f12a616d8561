// A started standard-tag test driver reached through PixMain. Each test
// gives the capability data it needs, then starts the driver.
#pragma once

#include <gtest/gtest.h>

#include "isisrt_hooks.h"
#include "pix_args.h"
#include "pixmain.h"
#include "raised.h"
#include "std_driver.h"

#include <algorithm>
#include <string>
#include <vector>

// Start hands the capability callback to the shared std_setup(), creates a driver through PixMain
// and keeps its handle block. The typed helpers then send one message each through call and expect
// 0 back. A test calls Start before it uses them or d.
class StdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // std_setup() is shared by the tests, so both hooks are cleared before a test runs as well
        // as after it.
        std_setup().caps = nullptr;
        std_setup().table = nullptr;
        // A null string deletes the key, so a page size stored earlier cannot change the defaults
        // that the test reads.
        WritePrivateProfileStringA("framework_stdtags_tests", "DefaultPageSize", nullptr, "SETSCAN.INI");
        PixTestReset();
        PixLocTestReset();
    }

    void TearDown() override
    {
        // A test may call TearDown itself to end one driver before it builds the next. block is
        // then null, and the call that gtest makes afterwards sends no second end message.
        if (block) {
            EXPECT_EQ(PixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
        }
        block = nullptr;
        EXPECT_EQ(std_setup().live, 0);
        std_setup().caps = nullptr;
        std_setup().table = nullptr;
    }

    // Creates and starts a driver with the default capability data changed by `caps`.
    void Start(std::function<void(StdDriver &)> caps = nullptr)
    {
        // Stored before the create message, because that message carries no capability data of its
        // own.
        std_setup().caps = std::move(caps);
        DWORD record[4] = {0, 0, 0, 0};
        // A fatal gtest assertion returns from the function it stands in, so Start has to return
        // void.
        ASSERT_EQ(PixMain(nullptr, PIX_DRV_NDRIVER, 0, ptr(record)), 0);
        // The create call leaves the address of the handle block in the third DWORD, which holds a
        // pointer only in a 32-bit build.
        block = reinterpret_cast<PIXHANDLEBLOCK *>(record[2]);
        d = static_cast<StdDriver *>(block->driver);
        ASSERT_EQ(call(PIX_DRV_SDRIVER, 0, 0), 0);
    }

    LONG call(DWORD message, LONG lParam1, LONG lParam2) { return PixMain(block, message, lParam1, lParam2); }

    LONG get_long(WORD tag, WORD index = 0)
    {
        // The odd start value makes a message that returns 0 without writing a result show up in
        // the comparison.
        LONG value = -12345;
        EXPECT_EQ(call(PIX_TAG_GET_LONG, tag_arg(tag, index), ptr(&value)), 0) << "tag " << tag;
        return value;
    }
    void set_long(WORD tag, LONG value, WORD index = 0)
    {
        EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(tag, index), value), 0) << "tag " << tag;
    }
    LONG get_default(WORD tag)
    {
        LONG value = -12345;
        EXPECT_EQ(call(PIX_TAG_GET_LONG_DEF, tag_arg(tag), ptr(&value)), 0) << "tag " << tag;
        return value;
    }
    SDKRationalC get_rational(WORD tag, WORD index = 0)
    {
        LONG pair[2] = {-1, -1};
        EXPECT_EQ(call(PIX_TAG_GET_RATIONAL, tag_arg(tag, index), ptr(pair)), 0) << "tag " << tag;
        return SDKRationalC::Raw(pair[0], pair[1]);
    }
    void set_rational(WORD tag, LONG num, LONG den)
    {
        LONG pair[2] = {num, den};
        EXPECT_EQ(call(PIX_TAG_SET_RATIONAL, tag_arg(tag), ptr(pair)), 0) << "tag " << tag;
    }
    std::string get_ascii(WORD tag)
    {
        char buffer[256] = {0};
        // The index half of the argument carries the buffer size for this message.
        EXPECT_EQ(call(PIX_TAG_GET_ASCII, tag_arg(tag, sizeof buffer), ptr(buffer)), 0) << "tag " << tag;
        return buffer;
    }
    void set_ascii(WORD tag, const char *text)
    {
        EXPECT_EQ(call(PIX_TAG_SET_ASCII, tag_arg(tag), ptr(text)), 0) << "tag " << tag;
    }
    LONG choice_count(WORD tag)
    {
        WORD n = 0xEEEE;
        EXPECT_EQ(call(PIX_CHOICE_GET_COUNT, tag_arg(tag), ptr(&n)), 0) << "tag " << tag;
        return n;
    }
    LONG choice_flags(WORD tag)
    {
        LONG n = -1;
        EXPECT_EQ(call(PIX_CHOICE_GET_FLAGS, tag_arg(tag), ptr(&n)), 0) << "tag " << tag;
        return n;
    }
    LONG choice_long(WORD tag, WORD index)
    {
        LONG v = -12345;
        EXPECT_EQ(call(PIX_CHOICE_GET_LONG, tag_arg(tag, index), ptr(&v)), 0) << "tag " << tag;
        return v;
    }
    // The entries of a list, or {minimum, maximum, step} of a range.
    std::vector<LONG> choices(WORD tag)
    {
        std::vector<LONG> out;
        if (choice_flags(tag) == SDK_CHOICE_RANGE) {
            // As signed 16-bit numbers these are -1, -2 and -3, the special indexes for first,
            // last and step. A range from 1 to 8 by 1 comes back as {1, 8, 1}.
            for (WORD i : {WORD(0xffff), WORD(0xfffe), WORD(0xfffd)})
                out.push_back(choice_long(tag, i));
            return out;
        }
        for (LONG i = 0; i < choice_count(tag); ++i)
            out.push_back(choice_long(tag, WORD(i)));
        return out;
    }
    // The same of a tag by name, through its own choice.
    static std::vector<LONG> choices(SDKTagBaseC &tag)
    {
        // c refers to the choice attached here, so the holder stays in scope until the last read.
        SDKChoiceHolderC holder;
        tag.GetChoice(holder);
        SDKChoiceAnyC &c = holder.Ref();
        if (c.GetFlags() == SDK_CHOICE_RANGE)
            return {c.GetLong(SDK_CHOICE_FIRST), c.GetLong(SDK_CHOICE_LAST), c.GetLong(SDK_CHOICE_STEP)};
        std::vector<LONG> out;
        for (LONG i = 0; i < c.GetCount(); ++i)
            out.push_back(c.GetLong(i));
        return out;
    }
    static LONG default_of(SDKTagBaseC &tag) { return tag.GetLongDefault(0); }
    bool numbered(WORD number) { return d->FindTagNE(number) != nullptr; }

    // Set by Start and null otherwise; a non-null block tells TearDown that there is a driver to
    // end.
    PIXHANDLEBLOCK *block = nullptr;
    // The driver behind block, valid between Start and TearDown.
    StdDriver *d = nullptr;
};

using Longs = std::vector<LONG>;
