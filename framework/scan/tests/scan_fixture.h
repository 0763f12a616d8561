// A started scan test driver reached through PixMain, with a recording next
// pipe element behind it, and helpers to wait for the scan thread.
#pragma once

#include <gtest/gtest.h>

#include "isisrt_hooks.h"
#include "msgbox.h"
#include "pixmain.h"
#include "scan_driver.h"
#include "scan_test_seams.h"

#include <string>
#include <vector>

struct NextCall {
    LPVOID handle;
    DWORD message;
    LONG lParam1;
    LONG lParam2;
};

struct TagSet {
    WORD tag;
    LONG value;
    bool operator==(const TagSet &o) const { return tag == o.tag && value == o.value; }
};

// The next element of the pipe: records what reaches it (the bytes of the
// data messages and the long tag sets too) and answers `answer`.
struct ScanNext {
    std::vector<NextCall> calls;
    std::vector<BYTE> bytes;
    std::vector<TagSet> tags;
    LONG answer = 0;
    bool fillRecord = false; // the start messages fill the record at lParam2 with this element
};

ScanNext &scan_next();
LONG WINAPI scan_next_entry(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2);

// The driver's own element entry (the run time's in a real pipe): passes
// each message to PixMain, or only records it.
struct SelfEntry {
    bool record = false;
    std::vector<NextCall> calls;
};
SelfEntry &self_entry();

inline LONG lp(const void *p) { return LONG(reinterpret_cast<INT_PTR>(p)); }
inline LONG status_of(LONG code) { return LONG(DWORD(code) << 16); }

// Message boxes shown by the driver (none should block a test).
std::vector<std::string> &scan_boxes();

class ScanTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    LONG call(DWORD message, LONG lParam1 = 0, LONG lParam2 = 0) { return PixMain(block, message, lParam1, lParam2); }
    LONG data(WORD count, std::vector<BYTE> *got = nullptr);
    LONG set_long(WORD tag, LONG value) { return call(PIX_TAG_SET_LONG, tag, value); }
    LONG stack(LONG lParam1);
    // One window with the application's settings (after the defaults), the
    // device's format tags and chunks and the driver's line alignment and
    // grey packing, read to its end in reads of `read` bytes: the last
    // read's status; the bytes are in scan_next().
    LONG scan_window(const std::vector<TagSet> &settings, const std::vector<ScriptTag> &deviceTags,
                     const std::vector<ScriptChunk> &chunks, LONG alignment, bool gray4, WORD read);
    // The last value of a long tag that reached the next element; kNotSent for none.
    static constexpr LONG kNotSent = -12345;
    static LONG last_sent(WORD tag)
    {
        const auto &tags = scan_next().tags;
        for (auto it = tags.rbegin(); it != tags.rend(); ++it)
            if (it->tag == tag)
                return it->value;
        return kNotSent;
    }

    // Waits until `count()` reaches `want` (at most `ms`), then a little
    // more to see that it stays there; answers the last count.
    template <class Count> int settle(Count count, int want, DWORD ms = 20000)
    {
        DWORD start = GetTickCount();
        while (count() < want && GetTickCount() - start < ms)
            Sleep(5);
        Sleep(400);
        return count();
    }

    PIXHANDLEBLOCK *block = nullptr;
    ScanTestDriver *driver = nullptr;
    std::vector<BYTE> buffer = std::vector<BYTE>(70000);
};

// A window of chunks, each a run of `size` bytes counting up from `first`.
ScriptWindow counting_window(std::initializer_list<LONG> sizes, BYTE first = 0);
ScriptChunk chunk(std::initializer_list<BYTE> bytes, LONG plane = 0);
