// The feeder unit: an ISIS tag driver of its own, reached through DrvSend:
// its tags and choices, windows and areas, format tags, saves and lengths
// (feeder_fixture.h).
#include "feeder_fixture.h"

namespace {

// Every tag that tag 0 lists: its type is known, its default lies inside its
// choice, and reading it back after setting the default gives the default.
TEST_F(Feeder, EveryListedTagIsConsistent)
{
    // Tag 0 stands for the list of tags: its length is the number of tags and its elements 0 to
    // count - 1 are their numbers. The lower bound on the count keeps the loop from passing on a
    // nearly empty list.
    LONG count = 0;
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_GET_LENGTH, 0, ptr(&count)), 0);
    ASSERT_GT(count, 30);
    std::vector<LONG> seen;
    for (LONG i = 0; i < count; ++i) {
        LONG tag = 0;
        ASSERT_EQ(getLong(0, WORD(i), &tag), 0);
        SCOPED_TRACE(tag);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), tag), 0) << "listed once";
        seen.push_back(tag);
        WORD type = 0;
        ASSERT_EQ(feeder->DrvSend(PIX_TAG_GET_TYPE, tag, ptr(&type)), 0);
        // An assertion rather than an expectation, as the type decides which getter may be used
        // below. RATIONAL tags take neither branch and are checked just for type, flags and number
        // of choices.
        ASSERT_TRUE(type == TIFF_LONG || type == TIFF_RATIONAL || type == TIFF_ASCII);
        LONG flags = 0;
        ASSERT_EQ(feeder->DrvSend(PIX_CHOICE_GET_FLAGS, tag, ptr(&flags)), 0);
        // Exactly one of the two values must come back; both bits together, 0x60000, would fail.
        EXPECT_TRUE(flags == 0x40000 || flags == 0x20000);
        EXPECT_GE(choiceCount(WORD(tag)), 1);
        if (type == TIFF_LONG) {
            LONG def = 0, value = 0;
            ASSERT_EQ(feeder->DrvSend(PIX_TAG_GET_LONG_DEF, tag, ptr(&def)), 0);
            ASSERT_EQ(getLong(WORD(tag), 0, &value), 0);
            // Nothing in this test sets the tag first, so its current value must already be the
            // default.
            EXPECT_EQ(value, def);
            LONG first = 0, last = 0;
            ASSERT_EQ(choiceLong(WORD(tag), 0xffff, &first), 0);
            ASSERT_EQ(choiceLong(WORD(tag), 0xfffe, &last), 0);
            // A list need not ascend, so its first entry may be the larger end. This checks the
            // interval alone: a default between two entries of a list would still pass.
            EXPECT_TRUE(def >= std::min(first, last) && def <= std::max(first, last));
        } else if (type == TIFF_ASCII) {
            char def[256] = {0};
            // For an ASCII read the word passed beside the tag is the size of the buffer; for a
            // choice it is the index of an entry.
            ASSERT_EQ(feeder->DrvSend(PIX_TAG_GET_ASCII_DEF, tag_arg(WORD(tag), sizeof def), ptr(def)), 0);
            EXPECT_EQ(getAscii(WORD(tag)), def);
        }
    }
    LONG tag = 0;
    // The indexes are zero-based, so the count itself is the first one refused.
    EXPECT_EQ(getLong(0, WORD(count), &tag), PIX_ERR_BAD_PARAMETER) << "past the last tag";
}

TEST_F(Feeder, AnswersUnknownTagsAndWrongTypes)
{
    // The status tells the cases apart: a tag the feeder lacks is not found, a tag it has but that
    // is used wrongly is a bad parameter, and an unknown message is a software error.
    LONG v = 0;
    EXPECT_EQ(getLong(0x0881, 0, &v), PIX_ERR_TAG_NOT_FOUND) << "DocumentPlace is the driver's";
    EXPECT_EQ(setLong(0x0881, 1), PIX_ERR_TAG_NOT_FOUND);
    EXPECT_EQ(getLong(1294, 0, &v), PIX_ERR_BAD_PARAMETER) << "an ASCII tag read as LONG";
    EXPECT_EQ(setLong(282, 300), PIX_ERR_BAD_PARAMETER) << "a RATIONAL tag set as LONG";
    EXPECT_EQ(getLong(258, 1, &v), PIX_ERR_BAD_PARAMETER) << "element past the end";
    EXPECT_EQ(feeder->DrvSend(PIX_TAG_GET_LONG, 258, 0), PIX_ERR_BAD_PARAMETER) << "null result";
    EXPECT_EQ(feeder->DrvSend(0x777, 0, 0), PIX_ERR_SOFTWARE) << "not a message it handles";
}

TEST_F(Feeder, ListRefusesWhatItLacksAndRangeClamps)
{
    // The rows run in order on one feeder, and reads is the value after the set. A refused set
    // leaves the old value, so 277 still reads 3 after the refused 2. A range takes the nearest
    // end and reports success: 300 becomes 255 for 1282, and -5 becomes -2 for 1690. The last row
    // puts the Window back to 0.
    struct Row {
        WORD tag;
        LONG set;
        LONG status;
        LONG reads;
    } rows[] = {
        {277, 3, 0, 3},   {277, 2, PIX_ERR_BAD_PARAMETER, 3}, {1282, 300, 0, 255}, {1282, 0, 0, 1},
        {1281, 5, 0, 5},  {5371, 0x80, 0, 0x80},              {1283, 3, PIX_ERR_BAD_PARAMETER, 0x8010001},
        {1690, -5, 0, -2}, {1690, 0, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.tag);
        EXPECT_EQ(setLong(r.tag, r.set), r.status);
        EXPECT_EQ(getLong(r.tag), r.reads);
    }
    EXPECT_EQ(setAscii(1280, "Error Diffusion"), 0);
    EXPECT_EQ(setAscii(1280, "error diffusion"), PIX_ERR_BAD_PARAMETER) << "texts compare exactly";
    // The refused spelling must not have replaced the text set before it.
    EXPECT_EQ(getAscii(1280), "Error Diffusion");
    EXPECT_EQ(setAscii(1941, "2.00"), PIX_ERR_BAD_PARAMETER) << "the firmware version is read-only";
    EXPECT_EQ(getAscii(1941), "1.05");
}

TEST_F(Feeder, ChoicesAnswerTheSpecialIndexes)
{
    // Three indexes are special: 0xffff gives the first entry or minimum, 0xfffe the last entry or
    // maximum, and 0xfffd the step, which a range has and a list refuses.
    LONG v = 0;
    EXPECT_EQ(choiceCount(282), 7);
    // A rational is returned as two LONGs, numerator then denominator, so the buffer needs room
    // for both.
    LONG r[2] = {0, 0};
    ASSERT_EQ(feeder->DrvSend(PIX_CHOICE_GET_RATIONAL, tag_arg(282, 0xfffe), ptr(r)), 0);
    EXPECT_EQ(r[0], 600);
    EXPECT_EQ(r[1], 1);
    ASSERT_EQ(choiceLong(282, 0, &v), 0);
    EXPECT_EQ(v, 100);
    EXPECT_EQ(choiceLong(282, 0xfffd, &v), PIX_ERR_BAD_PARAMETER) << "a list has no step";
    // Seven entries have the indexes 0 to 6.
    EXPECT_EQ(choiceLong(282, 7, &v), PIX_ERR_BAD_PARAMETER);
    // The Window range: minimum, maximum, step, every point by index.
    ASSERT_EQ(choiceLong(1690, 0xffff, &v), 0);
    EXPECT_EQ(v, -2);
    ASSERT_EQ(choiceLong(1690, 0xfffe, &v), 0);
    EXPECT_EQ(v, 2);
    ASSERT_EQ(choiceLong(1690, 0xfffd, &v), 0);
    EXPECT_EQ(v, 1);
    // The count includes both ends: from -2 to 2 in steps of 1 there are five points. Index 3 is
    // then -2 + 3 * 1 = 1.
    EXPECT_EQ(choiceCount(1690), 5);
    ASSERT_EQ(choiceLong(1690, 3, &v), 0);
    EXPECT_EQ(v, 1);
    // ASCII choices with their lengths.
    WORD length = 0;
    ASSERT_EQ(feeder->DrvSend(PIX_CHOICE_GET_ASCII_LEN, tag_arg(1294, 0), ptr(&length)), 0);
    // The length includes the terminating zero, so a caller can size its buffer straight from it.
    EXPECT_EQ(length, strlen("Letter - 8.5 x 11 in") + 1);
    char name[64] = {0};
    ASSERT_EQ(feeder->DrvSend(PIX_CHOICE_GET_ASCII, tag_arg(1294, 0xfffe), ptr(name)), 0);
    EXPECT_STREQ(name, "Scanner's Maximum");
}

// A Window choice wider than the windows kept: its ends address the
// outermost ones.
TEST_F(Feeder, AWiderWindowChoiceAddressesTheOutermostWindows)
{
    const LONG windows[] = {-5, 0, 5};
    hooks.setFeederChoice(1690, 3, windows);
    // The feeder is released and opened anew so that it comes up with the configured choice, whose
    // first entry, -5, becomes the current Window.
    release_all();
    open();
    EXPECT_EQ(getLong(1690), -5);
    ASSERT_EQ(setRational(282, 200, 1), 0);
    EXPECT_EQ(getRational(282), std::make_pair(200L, 1L));
    EXPECT_GT(getLong(256), 0);
    ASSERT_EQ(setLong(1690, 5), 0);
    EXPECT_EQ(getRational(282), std::make_pair(300L, 1L)) << "the front keeps its own";
    ASSERT_EQ(setLong(1690, -5), 0);
    EXPECT_EQ(getRational(282), std::make_pair(200L, 1L));
    // Takes the configured choice back, as it was given through the hooks and outlived the release
    // above.
    hooks.setFeederChoice(1690, 0, nullptr);
}

TEST_F(Feeder, WindowsKeepTheirOwnResolutionAndArea)
{
    // Window 1 is the front, -1 the back and 0 both sides. A read with 0 gives the front's value,
    // while a set with 0 writes both, so the test switches to -1 to see what the back holds.
    ASSERT_EQ(setLong(1690, 1), 0);
    ASSERT_EQ(setRational(282, 200, 1), 0);
    ASSERT_EQ(setLong(1690, -1), 0);
    EXPECT_EQ(getRational(282), std::make_pair(300L, 1L)) << "the back keeps its own";
    ASSERT_EQ(setLong(1690, 0), 0);
    EXPECT_EQ(getRational(282), std::make_pair(200L, 1L)) << "both sides read the front";
    ASSERT_EQ(setRational(282, 800, 2), 0) << "400/1 reduced";
    ASSERT_EQ(setLong(1690, -1), 0);
    EXPECT_EQ(getRational(282), std::make_pair(400L, 1L)) << "a set for both sides writes the back";
    EXPECT_EQ(setRational(282, 1200, 1), PIX_ERR_BAD_PARAMETER) << "the feeder stops at 600";
    EXPECT_EQ(setRational(282, 1, 0), PIX_ERR_BAD_PARAMETER);
}

TEST_F(Feeder, PageSizeAndResolutionDriveTheArea)
{
    // The sizes are in pixels at the current resolution: 8.5 x 11 in at 300 dpi is 2550 x 3300.
    EXPECT_EQ(getLong(256), 2550);
    EXPECT_EQ(getLong(257), 3300);
    ASSERT_EQ(setAscii(1294, "A5 - 148 x 210 mm"), 0);
    // 148 mm / 25.4 * 300 is about 1748 and 210 mm / 25.4 * 300 about 2480.
    EXPECT_EQ(getLong(256), 1748);
    EXPECT_EQ(getLong(257), 2480);
    ASSERT_EQ(setAscii(1294, "Scanner's Maximum"), 0);
    EXPECT_EQ(getLong(256), 2550);
    EXPECT_EQ(getLong(257), 10200);
    // Width and length each follow their own resolution, so both are halved. 2550 / 300 = 8.5 in
    // becomes 8.5 * 150 = 1275, and 10200 / 300 = 34 in becomes 5100.
    ASSERT_EQ(setRational(282, 150, 1), 0);
    ASSERT_EQ(setRational(283, 150, 1), 0);
    EXPECT_EQ(getLong(256), 1275) << "the area keeps its inches";
    EXPECT_EQ(getLong(257), 5100);
    // Area ranges follow the resolution and the smallest sheet.
    LONG v = 0;
    ASSERT_EQ(choiceLong(256, 0xffff, &v), 0);
    // At 150 dpi the narrowest area, 300 pixels, is 2 in wide.
    EXPECT_EQ(v, 300);
    ASSERT_EQ(choiceLong(256, 0xfffe, &v), 0);
    EXPECT_EQ(v, 1275);
    EXPECT_EQ(setLong(256, 5000), 0);
    EXPECT_EQ(getLong(256), 1275) << "clamped to the largest width";
    EXPECT_EQ(setAscii(1294, "Tabloid"), PIX_ERR_BAD_PARAMETER);
}

// The area is the delivered image's: a new orientation puts it to the
// page as the data then lies, and a quarter turn has its width run along
// the sheet.
TEST_F(Feeder, AreaIsTheDeliveredImagesWhateverTheOrientation)
{
    // The rows start with 2 and end with 1 so that each set really changes the orientation;
    // setting the current one again would leave the area alone. For 2 and 4 width and length
    // change places, and so do their largest values.
    const struct {
        LONG orientation, width, length, widest, longest;
    } rows[] = {{2, 3300, 2550, 10200, 2550}, {3, 2550, 3300, 2550, 10200}, {4, 3300, 2550, 10200, 2550},
                {1, 2550, 3300, 2550, 10200}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.orientation);
        // A width that is no page's own, so that the next set must visibly replace it.
        ASSERT_EQ(setLong(256, 2000), 0);
        ASSERT_EQ(setLong(276, r.orientation), 0);
        EXPECT_EQ(getLong(256), r.width);
        EXPECT_EQ(getLong(257), r.length);
        LONG width = 0, length = 0;
        ASSERT_EQ(choiceLong(256, 0xfffe, &width), 0);
        ASSERT_EQ(choiceLong(257, 0xfffe, &length), 0);
        EXPECT_EQ(width, r.widest);
        EXPECT_EQ(length, r.longest);
    }
    ASSERT_EQ(setLong(256, 2000), 0);
    ASSERT_EQ(setLong(276, 1), 0);
    EXPECT_EQ(getLong(256), 2000) << "the same orientation keeps the area";
    // The reset uses the page size in force, not Letter: the 34 in long page lies sideways, which
    // makes the width 10200.
    ASSERT_EQ(setAscii(1294, "Scanner's Maximum"), 0);
    ASSERT_EQ(setLong(276, 2), 0);
    EXPECT_EQ(getLong(256), 10200);
    EXPECT_EQ(getLong(257), 2550);
}

TEST_F(Feeder, OverscanEnlargesTheSizesUnlessHeldAtZero)
{
    ASSERT_EQ(setLong(5316, 1), 0);
    EXPECT_EQ(getLong(256), 2550 + 74);
    // While overscan is on, the sizes include its 74 pixels, for sets as for reads. Switching it
    // off takes them away again: 2074 - 74 = 2000.
    ASSERT_EQ(setLong(256, 2000 + 74), 0);
    ASSERT_EQ(setLong(5316, 0), 0);
    EXPECT_EQ(getLong(256), 2000);
}

TEST_F(Feeder, ImageFormatTagsStayConsistent)
{
    EXPECT_EQ(choiceCount(258), 2);
    EXPECT_EQ(choiceCount(5792), 1) << "colour detection needs 24-bit colour";
    // One set of the samples per pixel moves the coupled tags too: the bits go to 8, the
    // photometric to 2 (RGB), and the choices narrow or widen to match.
    ASSERT_EQ(setLong(277, 3), 0);
    EXPECT_EQ(getLong(258), 8) << "colour has 8 bits per sample";
    EXPECT_EQ(getLong(262), 2);
    EXPECT_EQ(choiceCount(258), 1);
    EXPECT_EQ(choiceCount(5792), 2);
    ASSERT_EQ(setLong(5792, 1), 0);
    ASSERT_EQ(setLong(277, 1), 0);
    EXPECT_EQ(getLong(262), 0);
    EXPECT_EQ(getLong(5792), 0) << "switched off with colour";
    ASSERT_EQ(setLong(258, 1), 0);
    // Photometric 2 means RGB, which one sample per pixel cannot carry.
    EXPECT_EQ(setLong(262, 2), PIX_ERR_BAD_PARAMETER);
}

// The start's probes: each save of 258 then 277 is undone by restores of 277
// then 258, and the tags that a colour set changed come back with them.
TEST_F(Feeder, RestoreBringsBackTheCoupledFormatTags)
{
    // Both values are tried, since a restore that merely reset the photometric to 0 would pass
    // with 0 and fail with 1.
    for (LONG photometric : {0, 1}) {
        SCOPED_TRACE(photometric);
        ASSERT_EQ(setLong(262, photometric), 0);
        ASSERT_EQ(feeder->DrvSend(PIX_TAG_SAVE_VALUE, 258, 0), 0);
        ASSERT_EQ(feeder->DrvSend(PIX_TAG_SAVE_VALUE, 277, 0), 0);
        ASSERT_EQ(setLong(277, 3), 0);
        ASSERT_EQ(setLong(5792, 1), 0);
        EXPECT_EQ(getLong(262), 2);
        ASSERT_EQ(feeder->DrvSend(PIX_TAG_RESTORE_VALUE, 277, 0), 0);
        ASSERT_EQ(feeder->DrvSend(PIX_TAG_RESTORE_VALUE, 258, 0), 0);
        EXPECT_EQ(getLong(277), 1);
        EXPECT_EQ(getLong(258), 1);
        EXPECT_EQ(getLong(262), photometric) << "as at the save";
        EXPECT_EQ(getLong(5792), 0);
    }
    // A restore of the samples alone brings back the bits it changed.
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_SAVE_VALUE, 277, 0), 0);
    // The bits go from 1 to 8 here without a save of their own, so restoring 277 has to bring them
    // back.
    ASSERT_EQ(setLong(277, 3), 0);
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_RESTORE_VALUE, 277, 0), 0);
    EXPECT_EQ(getLong(258), 1);
    // A flush keeps what the set changed.
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_SAVE_VALUE, 277, 0), 0);
    ASSERT_EQ(setLong(277, 3), 0);
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_FLUSH_VALUE, 277, 0), 0);
    EXPECT_EQ(getLong(258), 8);
    EXPECT_EQ(getLong(262), 2);
    // Restores that leave the format as it is keep a later set of a coupled tag.
    ASSERT_EQ(setLong(5792, 1), 0);
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_SAVE_VALUE, 258, 0), 0);
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_SAVE_VALUE, 277, 0), 0);
    // After the flush the samples are already 3, so this set and the restores below change no
    // format. The 0 set for 5792 after the saves must therefore survive them.
    ASSERT_EQ(setLong(277, 3), 0);
    ASSERT_EQ(setLong(5792, 0), 0);
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_RESTORE_VALUE, 277, 0), 0);
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_RESTORE_VALUE, 258, 0), 0);
    EXPECT_EQ(getLong(5792), 0) << "colour detection stays off";
    EXPECT_EQ(getLong(262), 2);
}

TEST_F(Feeder, SaveRestoreAndFlushStacks)
{
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_SAVE_VALUE, 258, 0), 0);
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_SAVE_VALUE, 277, 0), 0);
    ASSERT_EQ(setLong(277, 3), 0);
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_RESTORE_VALUE, 277, 0), 0);
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_RESTORE_VALUE, 258, 0), 0);
    EXPECT_EQ(getLong(277), 1);
    EXPECT_EQ(getLong(258), 1);
    // The single save of 258 was used up by the restore above.
    EXPECT_EQ(feeder->DrvSend(PIX_TAG_RESTORE_VALUE, 258, 0), PIX_ERR_BAD_PARAMETER) << "the stack is empty";

    ASSERT_EQ(feeder->DrvSend(PIX_TAG_SAVE_VALUE, 0, 0), 0); // all tags
    ASSERT_EQ(setLong(1282, 10), 0);
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_FLUSH_VALUE, 0, 0), 0);
    EXPECT_EQ(getLong(1282), 10) << "a flush keeps the new values";
    // The first flush removed the saves of all tags, so a second finds none.
    EXPECT_EQ(feeder->DrvSend(PIX_TAG_FLUSH_VALUE, 0, 0), PIX_ERR_BAD_PARAMETER);

    // Tag 0 addresses all tags at once; a tag number resets that tag alone, as with 1281 below.
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_SET_DEFAULT, 0, 0), 0);
    EXPECT_EQ(getLong(1282), 128);
    ASSERT_EQ(setLong(1281, 7), 0);
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_SET_DEFAULT, 1281, 0), 0);
    EXPECT_EQ(getLong(1281), 4);
}

TEST_F(Feeder, LengthsOfValues)
{
    LONG n = 0;
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_GET_LENGTH, 1294, ptr(&n)), 0);
    EXPECT_EQ(n, LONG(strlen("Letter - 8.5 x 11 in") + 1));
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_SET_LENGTH, 1282, 3), 0);
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_GET_LENGTH, 1282, ptr(&n)), 0);
    EXPECT_EQ(n, 3);
    // The third argument is the element: index 2 is the last of the three that the new length
    // allows.
    ASSERT_EQ(setLong(1282, 7, 2), 0);
    LONG v = 0;
    ASSERT_EQ(getLong(1282, 2, &v), 0);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(feeder->DrvSend(PIX_TAG_SET_LENGTH, 1282, 0), PIX_ERR_BAD_PARAMETER);
    // Four bytes hold three characters and the terminating zero. The cut is no error: the status
    // stays 0.
    char small[4];
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_GET_ASCII, tag_arg(1294, sizeof small), ptr(small)), 0);
    EXPECT_STREQ(small, "Let") << "bounded by the buffer length";
}

} // namespace
