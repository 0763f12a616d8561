// The tag API through PixMain: gets, sets, lengths, defaults, choices,
// affects, save/restore/flush, enumeration, and the scan side's tag messages.
#include "pix_fixture.h"

#include "trace_capture.h"
#include "scan_messages.h"

#include <array>

namespace {

using TagApiTest = PixTest;

TEST_F(TagApiTest, EnumeratesTheNumberedTagsInTableOrder)
{
    LONG count = 0;
    ASSERT_EQ(call(PIX_TAG_GET_LENGTH, tag_arg(0), ptr(&count)), 0);
    std::vector<WORD> numbers;
    // Tag 0 with index n asks for the number of the n-th numbered tag. The loop has no bound of
    // its own; the first index past the end answers a bad parameter and stops it.
    for (WORD n = 0;; ++n) {
        LONG number = 0;
        LONG status = call(PIX_TAG_GET_LONG, tag_arg(0, n), ptr(&number));
        if (status != 0) {
            EXPECT_EQ(status, status_of(PIX_ERR_BAD_PARAMETER));
            break;
        }
        numbers.push_back(WORD(number));
    }
    EXPECT_EQ(LONG(numbers.size()), count);
    // Built straight from the driver's table. Tags numbered 0 are skipped, as the enumeration must
    // do, so both order and content are compared.
    std::vector<WORD> expected;
    for (LONG i = 0; i < driver->GetTagCount(); ++i)
        if (WORD n = driver->GetTagEntry(i).tag->GetTagID())
            expected.push_back(n);
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(numbers.front(), TEST_TAG_SCANNER_ID);
    EXPECT_EQ(count, numbered_tags()); // all but the private ones
}

TEST_F(TagApiTest, LongRationalAndAsciiValues)
{
    // Gamma's range is 0 to 255. The set answers 0 even for 300, and the limit shows in the read.
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_GAMMA), 300), 0);
    EXPECT_EQ(get_long(TEST_TAG_GAMMA), 255); // the check read clamps
    // A rational travels as two LONGs, numerator first.
    LONG pair[2] = {150, 1};
    EXPECT_EQ(call(PIX_TAG_SET_RATIONAL, tag_arg(TEST_TAG_XRESOLUTION), ptr(pair)), 0);
    LONG got[2] = {};
    EXPECT_EQ(call(PIX_TAG_GET_RATIONAL, tag_arg(TEST_TAG_XRESOLUTION), ptr(got)), 0);
    EXPECT_EQ(got[0], 150);
    EXPECT_EQ(got[1], 1);
    EXPECT_EQ(call(PIX_TAG_SET_ASCII, tag_arg(TEST_TAG_PAGE_SIZE), ptr("A4")), 0);
    EXPECT_EQ(get_ascii(TEST_TAG_PAGE_SIZE), "A4");
    // For text the index word is the buffer length with the terminator: 2 leaves room for "A" and
    // 1 only for the empty string.
    EXPECT_EQ(get_ascii(TEST_TAG_PAGE_SIZE, 2), "A");
    EXPECT_EQ(get_ascii(TEST_TAG_PAGE_SIZE, 1), "");
    WORD type = 0;
    EXPECT_EQ(call(PIX_TAG_GET_TYPE, tag_arg(TEST_TAG_XRESOLUTION), ptr(&type)), 0);
    EXPECT_EQ(type, TIFF_RATIONAL);
    LONG length = 0;
    EXPECT_EQ(call(PIX_TAG_GET_LENGTH, tag_arg(TEST_TAG_PAGE_SIZE), ptr(&length)), 0);
    // Two characters and the terminator.
    EXPECT_EQ(length, 3);
    // Grows Gamma to four values, so index 3 becomes valid while index 4 is still refused below.
    EXPECT_EQ(call(PIX_TAG_SET_LENGTH, tag_arg(TEST_TAG_GAMMA), 4), 0);
    EXPECT_EQ(call(PIX_TAG_GET_LENGTH, tag_arg(TEST_TAG_GAMMA), ptr(&length)), 0);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_GAMMA, 3), 9), 0);
    EXPECT_EQ(get_long(TEST_TAG_GAMMA, 3), 9);
    LONG value = 0;
    EXPECT_EQ(call(PIX_TAG_GET_LONG, tag_arg(TEST_TAG_GAMMA, 4), ptr(&value)), status_of(PIX_ERR_BAD_PARAMETER));
    EXPECT_EQ(call(PIX_TAG_GET_LONG, tag_arg(TEST_TAG_GAMMA), 0), status_of(PIX_ERR_BAD_PARAMETER)); // no buffer
}

// An unknown number is an error for reads, choices and saves. Sets, lengths and defaults answer 0
// and only leave a trace line, so an application may set tags this driver lacks.
TEST_F(TagApiTest, UnknownTagsFailGetsAndPassSets)
{
    TraceCapture trace;
    LONG value = 0;
    EXPECT_EQ(call(PIX_TAG_GET_LONG, tag_arg(0x7777), ptr(&value)), status_of(PIX_ERR_TAG_NOT_FOUND));
    EXPECT_EQ(call(PIX_CHOICE_GET_COUNT, tag_arg(0x7777), ptr(&value)), status_of(PIX_ERR_TAG_NOT_FOUND));
    EXPECT_EQ(call(PIX_TAG_SAVE_VALUE, tag_arg(0x7777), 0), status_of(PIX_ERR_TAG_NOT_FOUND));
    LONG pair[2] = {1, 1};
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(0x7777), 1), 0);
    EXPECT_EQ(call(PIX_TAG_SET_RATIONAL, tag_arg(0x7777), ptr(pair)), 0);
    EXPECT_EQ(call(PIX_TAG_SET_ASCII, tag_arg(0x7777), ptr("x")), 0);
    EXPECT_EQ(call(PIX_TAG_SET_LENGTH, tag_arg(0x7777), 2), 0);
    EXPECT_EQ(call(PIX_TAG_SET_DEFAULT, tag_arg(0x7777), 0), 0);
    // The texts are compared as they stand, including the space before the bracket that only some
    // of them have.
    EXPECT_EQ(trace.Count("TagSetLong(Can't find tag wTagID=0x7777)"), 1u);
    EXPECT_EQ(trace.Count("TagSetRational(Can't find tag wTagID=0x7777)"), 1u);
    EXPECT_EQ(trace.Count("TagSetAscii(Can't find tag wTagID=0x7777)"), 1u);
    EXPECT_EQ(trace.Count("TagSetLength (Can't find tag wTagID=0x7777)"), 1u);
    EXPECT_EQ(trace.Count("TagSetDefault (Can't find tag wTagID=0x7777)"), 1u);
    // The private tag is no number's.
    EXPECT_EQ(call(PIX_TAG_GET_LONG, tag_arg(0, 200), ptr(&value)), status_of(PIX_ERR_BAD_PARAMETER));
}

// TestDriver's constructor disables Locked. The application's 9 is dropped without an error; a
// read through PixMain gives 0, while the stored value is still the default 5.
TEST_F(TagApiTest, DisabledTagsRefuseApplicationSets)
{
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_LOCKED), 9), 0);
    EXPECT_EQ(get_long(TEST_TAG_LOCKED), 0); // its disabled value
    EXPECT_EQ(driver->Tag("Locked").UserGetLong(0), 5);
}

TEST_F(TagApiTest, AffectTableAnswersAsFixed)
{
    struct Row {
        // The tag and index asked for, then the expected number of affected tags and the one
        // expected at that index. An index past the end, such as 7 for tag 258, answers like index
        // 0, and a tag with no entry gives 0 for both.
        WORD tag, index, count, affected;
    } rows[] = {{258, 0, 2, 259}, {258, 1, 2, 262}, {258, 7, 2, 259}, {259, 0, 1, 262},
                {277, 0, 3, 258}, {277, 1, 3, 259}, {277, 2, 3, 262}, {1000, 0, 0, 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.tag << "/" << r.index);
        // Preset to all ones to show how much is written. A count of 2 must leave 0xFFFF0002: the
        // low word is set and the high word untouched.
        DWORD count = 0xFFFFFFFF, affected = 0xFFFFFFFF;
        EXPECT_EQ(call(PIX_TAG_GET_AFFECTCOUNT, tag_arg(r.tag), ptr(&count)), 0);
        EXPECT_EQ(call(PIX_TAG_GET_AFFECT, tag_arg(r.tag, r.index), ptr(&affected)), 0);
        EXPECT_EQ(count, 0xFFFF0000u | r.count); // 16-bit answers
        EXPECT_EQ(affected, 0xFFFF0000u | r.affected);
    }
}

TEST_F(TagApiTest, ChoicesAndDefaults)
{
    WORD count = 0;
    EXPECT_EQ(call(PIX_CHOICE_GET_COUNT, tag_arg(TEST_TAG_XRESOLUTION), ptr(&count)), 0);
    // The range 50 to 600 in steps of 50 counts as (600 - 50) / 50 + 1 = 12 choices.
    EXPECT_EQ(count, 12);
    LONG flags = 0, value = 0;
    EXPECT_EQ(call(PIX_CHOICE_GET_FLAGS, tag_arg(TEST_TAG_XRESOLUTION), ptr(&flags)), 0);
    EXPECT_EQ(flags, SDK_CHOICE_RANGE);
    // On a range, index 0xfffe asks for the upper bound and 0xfffd for the lower one. Mode has a
    // list instead, so the same index is refused there.
    EXPECT_EQ(call(PIX_CHOICE_GET_LONG, tag_arg(TEST_TAG_XRESOLUTION, 0xfffe), ptr(&value)), 0);
    EXPECT_EQ(value, 600);
    LONG pair[2] = {};
    EXPECT_EQ(call(PIX_CHOICE_GET_RATIONAL, tag_arg(TEST_TAG_XRESOLUTION, 0xfffd), ptr(pair)), 0);
    EXPECT_EQ(pair[0], 50);
    EXPECT_EQ(call(PIX_CHOICE_GET_LONG, tag_arg(TEST_TAG_MODE, 0xfffd), ptr(&value)), status_of(PIX_ERR_BAD_PARAMETER));
    // From here on the choice "Letter" is displayed as "Brief". The lengths below are those of the
    // translation, 5 characters and the terminator, not the 7 that "Letter" would need.
    PixLocTestSetTranslation("Letter", "Brief");
    char text[64] = {};
    EXPECT_EQ(call(PIX_CHOICE_GET_ASCII, tag_arg(TEST_TAG_PAGE_SIZE, 0), ptr(text)), 0);
    EXPECT_STREQ(text, "Brief");
    WORD length = 0;
    EXPECT_EQ(call(PIX_CHOICE_GET_ASCII_LEN, tag_arg(TEST_TAG_PAGE_SIZE, 0), ptr(&length)), 0);
    EXPECT_EQ(length, 6);
    // The default in its display form, cut to the caller's length.
    EXPECT_EQ(call(PIX_TAG_GET_ASCII_DEF, tag_arg(TEST_TAG_PAGE_SIZE, 4), ptr(text)), 0);
    EXPECT_STREQ(text, "Bri");
    EXPECT_EQ(call(PIX_TAG_GET_LENGTH_DEF, tag_arg(TEST_TAG_PAGE_SIZE), ptr(&value)), 0);
    EXPECT_EQ(value, 6);
    EXPECT_EQ(call(PIX_TAG_GET_LONG_DEF, tag_arg(TEST_TAG_MODE), ptr(&value)), 0);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(call(PIX_TAG_GET_RATIONAL_DEF, tag_arg(TEST_TAG_XRESOLUTION), ptr(pair)), 0);
    EXPECT_EQ(pair[0], 200);
    // Moves Mode off its default 2 first, so that the reset has something to undo.
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_MODE), 4), 0);
    EXPECT_EQ(call(PIX_TAG_SET_DEFAULT, tag_arg(TEST_TAG_MODE), 0), 0);
    EXPECT_EQ(get_long(TEST_TAG_MODE), 2);
    // Starts at 1 to prove that the call writes the 0.
    DWORD twain = 1;
    EXPECT_EQ(call(PIX_TAG_GET_TWAININFO, tag_arg(TEST_TAG_MODE), ptr(&twain)), 0);
    EXPECT_EQ(twain, 0u);
}

TEST_F(TagApiTest, SaveRestoreAndFlushByNumberAndForAll)
{
    call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_GAMMA), 10);
    // Tag 0 stands for all tags. Gamma is saved at 10 and PageSize at its default "Letter", and
    // both come back after the changes below.
    EXPECT_EQ(call(PIX_TAG_SAVE_VALUE, tag_arg(0), 0), 0);
    call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_GAMMA), 20);
    call(PIX_TAG_SET_ASCII, tag_arg(TEST_TAG_PAGE_SIZE), ptr("Legal"));
    EXPECT_EQ(call(PIX_TAG_RESTORE_VALUE, tag_arg(0), 0), 0);
    EXPECT_EQ(get_long(TEST_TAG_GAMMA), 10);
    EXPECT_EQ(get_ascii(TEST_TAG_PAGE_SIZE), "Letter");
    EXPECT_EQ(call(PIX_TAG_SAVE_VALUE, tag_arg(TEST_TAG_GAMMA), 0), 0);
    call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_GAMMA), 30);
    // A flush drops the saved value and keeps the current one, so Gamma stays at 30 and the
    // restore that follows has nothing to go back to and fails.
    EXPECT_EQ(call(PIX_TAG_FLUSH_VALUE, tag_arg(TEST_TAG_GAMMA), 0), 0);
    EXPECT_EQ(get_long(TEST_TAG_GAMMA), 30);
    EXPECT_EQ(call(PIX_TAG_RESTORE_VALUE, tag_arg(TEST_TAG_GAMMA), 0), status_of(PIX_ERR_BAD_PARAMETER));
}

// With Window at 1, a set of a tag that keeps a back side stores there too.
TEST_F(TagApiTest, BackSideRuleStoresBothSides)
{
    // Window starts at its default 1. Brightness is indexed by Window and so keeps one value for
    // each side.
    ASSERT_EQ(get_long(TEST_TAG_WINDOW), 1);
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_BRIGHTNESS), 77), 0);
    EXPECT_EQ(get_long(TEST_TAG_WINDOW), 1);
    // Switches to the back side to read what the set above stored there.
    call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_WINDOW), -1);
    EXPECT_EQ(get_long(TEST_TAG_BRIGHTNESS), 77);
    // At Window -1 only the back side is stored: it becomes 66 while the front side keeps 77, as
    // the read after switching back shows.
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_BRIGHTNESS), 66), 0); // Window -1: once
    call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_WINDOW), 1);
    EXPECT_EQ(get_long(TEST_TAG_BRIGHTNESS), 77);
    // A failing back-side store still sets Window back to 1.
    auto &brightness = driver->TagAs<FixtureLongTag>("Brightness");
    // Makes only the store at Window -1 fail. The front side is written first and keeps 12, the
    // failure comes back as the status, and Window must not be left at -1.
    brightness.failing = true;
    brightness.failOnWindow = -1;
    EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_BRIGHTNESS), 12), status_of(PIX_ERR_BAD_PARAMETER));
    EXPECT_EQ(get_long(TEST_TAG_WINDOW), 1);
    EXPECT_EQ(get_long(TEST_TAG_BRIGHTNESS), 12);
}

TEST_F(TagApiTest, ScanSideTagMessagesApplyStickyValuesAndPassOn)
{
    attach_next();
    // With true the value is applied and the message also goes to the next element, as a
    // PIX_TAG_SET_LONG with the same value.
    driver->OnMsgTagLong(new SDKMsgTagLongC(TEST_TAG_GAMMA, 44), true);
    EXPECT_EQ(get_long(TEST_TAG_GAMMA), 44);
    ASSERT_EQ(next_element().messages.size(), 1u);
    EXPECT_EQ(next_element().messages[0].message, DWORD(PIX_TAG_SET_LONG));
    EXPECT_EQ(next_element().messages[0].lParam2, 44);
    // Without the sticky flag a scan-side value is not applied, so 45 is ignored and Gamma stays
    // at 44.
    driver->TagAs<FixtureLongTag>("Gamma").sticky = false;
    driver->OnMsgTagLong(new SDKMsgTagLongC(TEST_TAG_GAMMA, 45), false);
    EXPECT_EQ(get_long(TEST_TAG_GAMMA), 44);
    // This number ends up in a scan counter of the driver and not in a tag.
    driver->OnMsgTagLong(new SDKMsgTagLongC(1771, 6), false);
    EXPECT_EQ(driver->m_scanCounters[2], 6);
    driver->OnMsgTagRat(new SDKMsgTagRatC(TEST_TAG_XRESOLUTION, 300, 1), false);
    LONG got[2] = {};
    call(PIX_TAG_GET_RATIONAL, tag_arg(TEST_TAG_XRESOLUTION), ptr(got));
    EXPECT_EQ(got[0], 300);
    driver->OnMsgTagAscii(new SDKMsgTagAsciiC(TEST_TAG_COMMENT, "from scan"), false);
    EXPECT_EQ(get_ascii(TEST_TAG_COMMENT), "from scan");
    // A failing next element's status is raised after the message was applied.
    next_element().answer = PIX_ERR_CANCEL;
    LONG status = 0;
    // The handler is called directly and not through PixMain, so its failure arrives as a thrown
    // LONG and not as a returned status.
    try {
        driver->OnMsgTagLong(new SDKMsgTagLongC(0x7777, 1), true);
    } catch (LONG s) {
        status = s;
    }
    EXPECT_EQ(status, PIX_ERR_CANCEL);
}

struct PaletteRow {
    LONG bits, scanBits;
    // Counts the words of all three colour planes together: 48 is 3 x 16 and 768 is 3 x 256.
    size_t entries;
    std::vector<std::pair<size_t, std::array<WORD, 3>>> samples; // entry: red, green, blue
};

TEST_F(TagApiTest, ColorMapMessagesSendThePalette)
{
    attach_next();
    // With 1 bit, the entry's three low bits switch red, green and blue, so 6 is red and green.
    // With 8/6, each colour has two bits in steps of 0x5555: 27 is 01 10 11, giving 0x5555,
    // 0xAAAA, 0xFFFF. The other 8-bit rows use a 6 x 6 x 6 cube in steps of 0x3333: 43 = 36 + 6 +
    // 1 is one step of each. Entries after the last colour, from 8, 64 or 216 on, are 0.
    const PaletteRow rows[] = {
        {1, 0, 48, {{0, {0, 0, 0}}, {1, {0, 0, 0xFFFF}}, {6, {0xFFFF, 0xFFFF, 0}}, {7, {0xFFFF, 0xFFFF, 0xFFFF}},
                    {8, {0, 0, 0}}, {15, {0, 0, 0}}}},
        {8, 6, 768, {{0, {0, 0, 0}}, {27, {0x5555, 0xAAAA, 0xFFFF}}, {63, {0xFFFF, 0xFFFF, 0xFFFF}}, {64, {0, 0, 0}}}},
        {8, 12, 768, {{43, {0x3333, 0x3333, 0x3333}}, {215, {0xFFFF, 0xFFFF, 0xFFFF}}, {216, {0, 0, 0}}}},
        {8, 0, 768, {{36 + 6 + 1, {13107, 13107, 13107}}, {215, {65535, 65535, 65535}}, {216, {0, 0, 0}}, {255, {0, 0, 0}}}},
    };
    for (const PaletteRow &r : rows) {
        SCOPED_TRACE(testing::Message() << r.bits << "/" << r.scanBits);
        // The next element collects across rows, so its records are emptied before each one.
        next_element().messages.clear();
        next_element().palette.clear();
        driver->Tag("BitsPerSample").UserSetLong(0, r.bits);
        driver->Tag("ScanBitsPerPixel").UserSetLong(0, r.scanBits);
        // A marker value that differs from the 0 in the message, so a change to the driver's own
        // tag would show at the end.
        driver->Tag("ColorMap").UserSetLong(0, 3);
        driver->OnMsgTagLong(new SDKMsgTagLongC(TEST_TAG_COLOR_MAP, 0), false); // sent whatever the flag
        // The length has to go first, followed by the palette itself.
        ASSERT_EQ(next_element().messages.size(), 2u);
        EXPECT_EQ(next_element().messages[0].message, DWORD(PIX_TAG_SET_LENGTH));
        EXPECT_EQ(next_element().messages[0].lParam1, TEST_TAG_COLOR_MAP);
        EXPECT_EQ(next_element().messages[0].lParam2, LONG(r.entries));
        EXPECT_EQ(next_element().messages[1].message, 0x371u);
        // The tag sits in the low word and the number of words in the high one; 768 entries give
        // 0x0300 there.
        EXPECT_EQ(next_element().messages[1].lParam1, LONG(TEST_TAG_COLOR_MAP | (r.entries << 16)));
        ASSERT_EQ(next_element().palette.size(), r.entries);
        // The planes follow one another, all reds, then all greens, then all blues. With 768 words
        // a plane is 256, so entry 27 is found at 27, 283 and 539.
        size_t plane = r.entries / 3;
        for (const auto &s : r.samples) {
            SCOPED_TRACE(s.first);
            EXPECT_EQ(next_element().palette[s.first], s.second[0]);
            EXPECT_EQ(next_element().palette[plane + s.first], s.second[1]);
            EXPECT_EQ(next_element().palette[2 * plane + s.first], s.second[2]);
        }
        EXPECT_EQ(driver->Tag("ColorMap").UserGetLong(0), 3); // the driver's own tag is untouched
        EXPECT_EQ(PixTestLiveBlocks(), 0);                    // the palette memory was freed
    }
}

} // namespace
