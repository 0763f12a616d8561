// A started test driver reached through PixMain, and a recording next pipe
// element behind it.
#pragma once

#include "dialog_harness.h"

#include <gtest/gtest.h>

#include "isisrt_hooks.h"
#include "pix_args.h"
#include "pixmain.h"
#include "test_driver.h"

#include <string>
#include <vector>

// The next element of the pipe: records what reaches it and answers `answer`.
struct NextElement {
    std::vector<TestMessage> messages;
    std::vector<WORD> palette; // the entries of the last palette message
    LONG answer = 0;
};

NextElement &next_element();
LONG WINAPI next_element_entry(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2);

class PixTest : public ::testing::Test {
protected:
    // Every dialog that a message opens is cancelled; boxes are recorded.
    DialogHarness harness{[](HWND dialog, const std::string &) { PressButton(dialog, IDCANCEL); }};

    void SetUp() override
    {
        test_driver_script() = TestDriverScript();
        next_element() = NextElement();
        PixTestReset();
        PixLocTestReset();
        set_selection(TEST_MODEL, "None");
        DWORD record[4] = {0, 0, 0, 0};
        ASSERT_EQ(PixMain(nullptr, PIX_DRV_NDRIVER, 0, ptr(record)), 0);
        block = reinterpret_cast<PIXHANDLEBLOCK *>(record[2]);
        driver = static_cast<TestDriver *>(block->driver);
        ASSERT_EQ(call(PIX_DRV_SDRIVER, 0, 0), 0);
    }

    void TearDown() override
    {
        if (block) {
            EXPECT_EQ(PixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
        }
        EXPECT_EQ(test_driver_script().live, 0);
    }

    LONG call(DWORD message, LONG lParam1, LONG lParam2) { return PixMain(block, message, lParam1, lParam2); }

    // Entries of the tag table that have a number.
    LONG numbered_tags() const
    {
        LONG n = 0;
        for (LONG i = 0; i < driver->GetTagCount(); ++i)
            n += driver->GetTagEntry(i).number != 0;
        return n;
    }

    // Sets the recording next element as the pipe's next element.
    void attach_next(LPVOID handle = reinterpret_cast<LPVOID>(0x1234))
    {
        PIXNEXTELEMENT next = {next_element_entry, 0, handle, 0};
        ASSERT_EQ(call(PIX_DRV_SETNEXT, ptr(&next), 0), 0);
    }

    LONG get_long(WORD tag, WORD index = 0)
    {
        LONG value = -12345;
        EXPECT_EQ(call(PIX_TAG_GET_LONG, tag_arg(tag, index), ptr(&value)), 0);
        return value;
    }

    std::string get_ascii(WORD tag, WORD length = 256)
    {
        std::vector<char> buffer(size_t(length) + 1, '\x7f');
        EXPECT_EQ(call(PIX_TAG_GET_ASCII, tag_arg(tag, length), ptr(buffer.data())), 0);
        return buffer.data();
    }

    PIXHANDLEBLOCK *block = nullptr;
    TestDriver *driver = nullptr;
};
