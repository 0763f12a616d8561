// Seeded, bounded runs of random PixMain calls against a started test
// driver, one run per seed: every answer is 0, positive or an ISIS status; nothing crashes or
// hangs; afterwards the driver still answers correctly and ends cleanly.
#include "pix_fixture.h"

#include "error_text.h"
#include "ini_fixture.h"

#include <map>
#include <random>

namespace {

// The Mersenne Twister gives the same sequence for the same seed, so a failing seed repeats the
// same choices on the next run.
constexpr unsigned kSeeds[] = {550, 551, 552, 553};
constexpr int kCalls = 1000;

// Stands in for a settings file in the two callback messages. Both callbacks ignore their first
// argument, so equal keys share one entry and the later write wins.
struct MemoryStore {
    std::map<std::string, std::string> keys;
};

LONG WINAPI memory_writer(LPCSTR, LPCSTR key, LPCSTR value, LPVOID user)
{
    // The map copies both strings, so the caller's buffers need not outlive this call. Neither
    // pointer may be null.
    static_cast<MemoryStore *>(user)->keys[key] = value;
    return 0;
}

LONG WINAPI memory_reader(LPCSTR, LPCSTR key, LPCSTR def, LPSTR buffer, LONG size, LPVOID user)
{
    auto &keys = static_cast<MemoryStore *>(user)->keys;
    auto it = keys.find(key);
    // lstrcpynA copies at most size - 1 characters and then a terminator. The length returned is
    // the one after the cut: a value of 10 characters with size 4 leaves 3 in the buffer and
    // returns 3.
    lstrcpynA(buffer, it == keys.end() ? def : it->second.c_str(), size);
    return LONG(strlen(buffer));
}

bool is_answer(LONG status)
{
    if (status >= 0 || status == -1) // -1: a dialog whose template did not open
        return true;
    LONG code = SDKIsisCode(status);
    // Accepts the codes -4999 to -4000; any other negative answer but -1 fails the run.
    return code <= -4000 && code > -5000;
}

class Robustness : public PixTest, public ::testing::WithParamInterface<unsigned> {
protected:
    // Every random choice draws from this one generator, so adding, removing or reordering a draw
    // changes the rest of the run for each seed.
    std::mt19937 rng{GetParam()};
    // Larger than any 16-bit count. Text gets take the buffer length from the index word, which
    // random_index may fill with up to 65535.
    std::vector<char> scratch = std::vector<char>(70000, 0);
    // This and the buffers below are members, so an address passed in one call still points at
    // live memory during later calls.
    char text[64] = {0};
    LONG pair[2] = {0, 1};
    PIXNEXTELEMENT record = {};
    MemoryStore store;
    std::string file = temp_path("sdk_robust.ini");

    // The list must not be empty, since its size is the divisor.
    LONG pick(std::initializer_list<LONG> values) { return *(values.begin() + rng() % values.size()); }
    bool chance(unsigned percent) { return rng() % 100 < percent; }

    WORD random_tag()
    {
        // Three in four picks come from the driver's own table and may hit a private tag, whose
        // number is 0. The rest split evenly between 0 and any 16-bit number, mostly unknown ones.
        if (chance(75))
            return driver->GetTagEntry(LONG(rng() % driver->GetTagCount())).tag->GetTagID();
        return chance(50) ? WORD(0) : WORD(rng());
    }

    WORD random_index()
    {
        // About 60% small indexes, 20% the special values at the top of the range, and 20%
        // anything.
        if (chance(60))
            return WORD(rng() % 4);
        return chance(50) ? WORD(pick({0xffff, 0xfffe, 0xfffd})) : WORD(rng());
    }

    const char *random_text()
    {
        // n is at most 62, so the terminator stays inside the 64 bytes. The characters run from 1
        // to 126, never 0, so the text is exactly n long. Each call overwrites the text of the one
        // before.
        size_t n = rng() % (sizeof text - 1);
        for (size_t i = 0; i < n; ++i)
            text[i] = char(1 + rng() % 126); // control characters included
        text[n] = 0;
        return text;
    }

    // One call with arguments that suit the message: pointers always point
    // at buffers of adequate size.
    LONG random_call()
    {
        // PIX_DRV_NDRIVER and PIX_DRV_EDRIVER are left out, as the fixture's driver has to survive
        // until the checks after the run.
        static const DWORD kKnown[] = {
            PIX_DRV_PERMS, PIX_DRV_SETNEXT, PIX_DRV_GETNEXT, PIX_DRV_SET_DIALOG, PIX_DRV_ABOUT_DIALOG,
            PIX_DRV_CONFIGURE, PIX_DRV_SET_MORE, PIX_DRV_AREA_DIALOG, PIX_DRV_EXTENDED_DIALOG,
            PIX_DRV_SET_PAINT_CALLBACK, PIX_DRV_WIA_DIALOG, PIX_DRV_SET_ERROR, PIX_DRV_GET_STRING,
            PIX_TAG_GET_LONG, PIX_TAG_GET_RATIONAL, PIX_TAG_GET_ASCII, PIX_TAG_GET_LENGTH, PIX_TAG_GET_TWAININFO,
            PIX_TAG_SET_ASCII, PIX_TAG_SET_LONG, PIX_TAG_SET_RATIONAL, PIX_TAG_SET_LENGTH, PIX_TAG_GET_LONG_DEF,
            PIX_TAG_GET_RATIONAL_DEF, PIX_TAG_GET_ASCII_DEF, PIX_TAG_GET_LENGTH_DEF, PIX_TAG_SET_DEFAULT,
            PIX_TAG_GET_TYPE, PIX_TAG_SAVE_VALUE, PIX_TAG_FLUSH_VALUE, PIX_TAG_RESTORE_VALUE, PIX_TAG_SAVE_FILE,
            PIX_TAG_RESTORE_FILE, PIX_TAG_SAVE_FILEEX, PIX_TAG_RESTORE_FILEEX, PIX_TAG_GET_AFFECTCOUNT,
            PIX_TAG_GET_AFFECT, PIX_CHOICE_GET_COUNT, PIX_CHOICE_GET_LONG, PIX_CHOICE_GET_RATIONAL,
            PIX_CHOICE_GET_ASCII, PIX_CHOICE_GET_ASCII_LEN, PIX_CHOICE_GET_FLAGS, PIX_DRV_NSTACK, PIX_DRV_NPAGE,
            PIX_DRV_SDRIVER, PIX_DRV_SSTACK, PIX_DRV_SPAGE, PIX_DRV_SZONE, PIX_DRV_ESTACK, PIX_DRV_EZONE,
            PIX_DRV_NDATA, PIX_DRV_DATA, PIX_DRV_FORWARD, PIX_DRV_STACK, PIX_DRV_SCANAHEADCLEAR,
            PIX_DRV_SENDGAMMA, PIX_DRV_SENDDITHER, PIX_DRV_READGAMMAFILE, PIX_DRV_READDITHERFILE,
            PIX_DRV_GET_COUNTERS, PIX_DRV_SET_COUNTERS,
        };
        // The other 15% are arbitrary 16-bit numbers, which can still hit the start or end
        // message; the next test catches those.
        DWORD message = chance(85) ? kKnown[rng() % (sizeof kKnown / sizeof *kKnown)] : (rng() & 0xFFFF);
        if (message == PIX_DRV_NDRIVER || message == PIX_DRV_EDRIVER)
            message = PIX_TAG_GET_LONG; // the driver's life is not part of the run
        // The default shape is a tag and index in the first parameter and an output buffer in the
        // second. The switch replaces them for messages that take something else.
        LONG lParam1 = tag_arg(random_tag(), random_index());
        LONG lParam2 = ptr(scratch.data());
        switch (message) {
        case PIX_DRV_PERMS:
            lParam1 = chance(50) ? ptr(random_text()) : 0;
            break;
        case PIX_DRV_SETNEXT:
            // In 30% of the records the entry is null, and one call in five passes no record at
            // all.
            record = {chance(70) ? next_element_entry : nullptr, 0, reinterpret_cast<LPVOID>(0x1234), 0};
            lParam1 = chance(80) ? ptr(&record) : 0;
            break;
        case PIX_DRV_SET_ERROR:
            lParam1 = LONG(rng());
            break;
        case PIX_TAG_SET_ASCII:
        case PIX_DRV_SET_COUNTERS:
            lParam2 = ptr(random_text());
            break;
        case PIX_TAG_SET_LONG:
            lParam2 = LONG(rng());
            break;
        case PIX_TAG_SET_RATIONAL:
            pair[0] = LONG(rng());
            // Zero denominators are wanted here: one in five by choice, and a few more when the
            // remainder is 0.
            pair[1] = chance(20) ? 0 : LONG(rng() % 1000);
            lParam2 = ptr(pair);
            break;
        case PIX_TAG_SET_LENGTH:
            // Mostly lengths 0 to 5, which keeps later indexes in and around the valid range; one
            // in ten is any 32-bit value, negative ones included.
            lParam2 = chance(90) ? LONG(rng() % 6) : LONG(rng());
            break;
        case PIX_TAG_SAVE_FILE:
        case PIX_TAG_RESTORE_FILE:
            lParam1 = chance(50) ? ptr("Robust") : 0;
            lParam2 = ptr(file.c_str());
            break;
        case PIX_TAG_SAVE_FILEEX:
            // The callback and its user pointer travel together, since the callback casts that
            // pointer back to MemoryStore. A restore may come before any save; the reader then
            // hands out the defaults.
            lParam1 = ptr(reinterpret_cast<void *>(memory_writer));
            lParam2 = ptr(&store);
            break;
        case PIX_TAG_RESTORE_FILEEX:
            lParam1 = ptr(reinterpret_cast<void *>(memory_reader));
            lParam2 = ptr(&store);
            break;
        case PIX_DRV_SET_PAINT_CALLBACK:
        case PIX_DRV_SET_DIALOG:
        case PIX_DRV_AREA_DIALOG:
            lParam2 = LONG(rng());
            break;
        default:
            break;
        }
        return call(message, lParam1, lParam2);
    }
};

TEST_P(Robustness, RandomCallsAnswerStatusesAndLeaveTheDriverWorking)
{
    attach_next();
    std::map<LONG, int> codes;
    for (int i = 0; i < kCalls; ++i) {
        LONG status = random_call();
        // Stops at the first bad answer. The seed and this call number are enough to find the call
        // again.
        ASSERT_TRUE(is_answer(status)) << "call " << i << " answered " << status;
        // Successes of any value are counted under 0, failures under their ISIS code. A code that
        // never came up reads as 0 below, so its check fails plainly.
        ++codes[status < 0 ? SDKIsisCode(status) : 0];
    }
    // The run reached both the working and the failing paths.
    EXPECT_GT(codes[0], kCalls / 3);
    EXPECT_GT(codes[PIX_ERR_BAD_PARAMETER], 0);
    EXPECT_GT(codes[PIX_ERR_TAG_NOT_FOUND], 0);

    // Still a working driver.
    call(PIX_DRV_SET_ERROR, 0, 0);
    // The random calls may have left an error and a next element behind, so both messages are sent
    // with zeros before the checks.
    call(PIX_DRV_SETNEXT, 0, 0);
    // The run may have left any value in the tags, so the checks set their own first; 4 and "A4"
    // are valid choices of these tags.
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_MODE), 4), 0);
    EXPECT_EQ(get_long(TEST_TAG_MODE), 4);
    EXPECT_EQ(call(PIX_TAG_SET_ASCII, tag_arg(TEST_TAG_PAGE_SIZE), ptr("A4")), 0);
    EXPECT_EQ(get_ascii(TEST_TAG_PAGE_SIZE), "A4");
    LONG count = 0;
    EXPECT_EQ(call(PIX_TAG_GET_LENGTH, tag_arg(0), ptr(&count)), 0);
    EXPECT_EQ(count, numbered_tags());
    LONG value = 0;
    EXPECT_EQ(call(PIX_TAG_GET_LONG, tag_arg(0x7777), ptr(&value)), status_of(PIX_ERR_TAG_NOT_FOUND));
    EXPECT_FALSE(driver->m_bulkLoading);
    EXPECT_EQ(PixTestLiveBlocks(), 0);
    // The file exists only if a save to it was drawn, so the result of the delete is ignored.
    DeleteFileA(file.c_str());
}

// A TEST_P body runs only through an instantiation; this one makes a separate test, with a fresh
// fixture, of each seed.
INSTANTIATE_TEST_SUITE_P(Seeds, Robustness, ::testing::ValuesIn(kSeeds));

} // namespace
