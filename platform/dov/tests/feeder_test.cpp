// The feeder unit: an ISIS tag driver of its own, reached through DrvSend.
#include "sim_fixture.h"

namespace {

class Feeder : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        open();
    }

    // The tag's value as text, read as its type: "4", "401/2", "None".
    std::string read(WORD tag)
    {
        WORD type = 0;
        EXPECT_EQ(feeder->DrvSend(PIX_TAG_GET_TYPE, tag, ptr(&type)), 0) << "tag " << tag;
        if (type == TIFF_ASCII)
            return getAscii(tag);
        if (type == TIFF_LONG)
            return std::to_string(getLong(tag));
        std::pair<LONG, LONG> r = getRational(tag);
        return std::to_string(r.first) + "/" + std::to_string(r.second);
    }
    // Sets the tag from such a text.
    LONG write(WORD tag, const std::string &text)
    {
        WORD type = 0;
        feeder->DrvSend(PIX_TAG_GET_TYPE, tag, ptr(&type));
        if (type == TIFF_ASCII)
            return setAscii(tag, text.c_str());
        if (type == TIFF_LONG)
            return setLong(tag, atol(text.c_str()));
        return setRational(tag, atol(text.c_str()), atol(text.c_str() + text.find('/') + 1));
    }
    // The journal entries that start with `prefix`.
    std::vector<std::string> entries(const std::string &prefix) const
    {
        std::vector<std::string> out;
        for (const std::string &e : journal())
            if (e.compare(0, prefix.size(), prefix) == 0)
                out.push_back(e);
        return out;
    }
};

using V = DOV_TEST_VALUE;
const V kNone = {0, 1, nullptr};

// Every tag that tag 0 lists: its type is known, its default lies inside its
// choice, and reading it back after setting the default gives the default.
TEST_F(Feeder, EveryListedTagIsConsistent)
{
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
        ASSERT_TRUE(type == TIFF_LONG || type == TIFF_RATIONAL || type == TIFF_ASCII);
        LONG flags = 0;
        ASSERT_EQ(feeder->DrvSend(PIX_CHOICE_GET_FLAGS, tag, ptr(&flags)), 0);
        EXPECT_TRUE(flags == 0x40000 || flags == 0x20000);
        EXPECT_GE(choiceCount(WORD(tag)), 1);
        if (type == TIFF_LONG) {
            LONG def = 0, value = 0;
            ASSERT_EQ(feeder->DrvSend(PIX_TAG_GET_LONG_DEF, tag, ptr(&def)), 0);
            ASSERT_EQ(getLong(WORD(tag), 0, &value), 0);
            EXPECT_EQ(value, def);
            LONG first = 0, last = 0;
            ASSERT_EQ(choiceLong(WORD(tag), 0xffff, &first), 0);
            ASSERT_EQ(choiceLong(WORD(tag), 0xfffe, &last), 0);
            EXPECT_TRUE(def >= std::min(first, last) && def <= std::max(first, last));
        } else if (type == TIFF_ASCII) {
            char def[256] = {0};
            ASSERT_EQ(feeder->DrvSend(PIX_TAG_GET_ASCII_DEF, tag_arg(WORD(tag), sizeof def), ptr(def)), 0);
            EXPECT_EQ(getAscii(WORD(tag)), def);
        }
    }
    LONG tag = 0;
    EXPECT_EQ(getLong(0, WORD(count), &tag), PIX_ERR_BAD_PARAMETER) << "past the last tag";
}

TEST_F(Feeder, AnswersUnknownTagsAndWrongTypes)
{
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
    EXPECT_EQ(getAscii(1280), "Error Diffusion");
    EXPECT_EQ(setAscii(1941, "2.00"), PIX_ERR_BAD_PARAMETER) << "the firmware version is read-only";
    EXPECT_EQ(getAscii(1941), "1.05");
}

TEST_F(Feeder, ChoicesAnswerTheSpecialIndexes)
{
    LONG v = 0;
    EXPECT_EQ(choiceCount(282), 7);
    LONG r[2] = {0, 0};
    ASSERT_EQ(feeder->DrvSend(PIX_CHOICE_GET_RATIONAL, tag_arg(282, 0xfffe), ptr(r)), 0);
    EXPECT_EQ(r[0], 600);
    EXPECT_EQ(r[1], 1);
    ASSERT_EQ(choiceLong(282, 0, &v), 0);
    EXPECT_EQ(v, 100);
    EXPECT_EQ(choiceLong(282, 0xfffd, &v), PIX_ERR_BAD_PARAMETER) << "a list has no step";
    EXPECT_EQ(choiceLong(282, 7, &v), PIX_ERR_BAD_PARAMETER);
    // The Window range: minimum, maximum, step, every point by index.
    ASSERT_EQ(choiceLong(1690, 0xffff, &v), 0);
    EXPECT_EQ(v, -2);
    ASSERT_EQ(choiceLong(1690, 0xfffe, &v), 0);
    EXPECT_EQ(v, 2);
    ASSERT_EQ(choiceLong(1690, 0xfffd, &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(choiceCount(1690), 5);
    ASSERT_EQ(choiceLong(1690, 3, &v), 0);
    EXPECT_EQ(v, 1);
    // ASCII choices with their lengths.
    WORD length = 0;
    ASSERT_EQ(feeder->DrvSend(PIX_CHOICE_GET_ASCII_LEN, tag_arg(1294, 0), ptr(&length)), 0);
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
    hooks.setFeederChoice(1690, 0, nullptr);
}

TEST_F(Feeder, WindowsKeepTheirOwnResolutionAndArea)
{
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
    EXPECT_EQ(getLong(256), 2550);
    EXPECT_EQ(getLong(257), 3300);
    ASSERT_EQ(setAscii(1294, "A5 - 148 x 210 mm"), 0);
    EXPECT_EQ(getLong(256), 1748);
    EXPECT_EQ(getLong(257), 2480);
    ASSERT_EQ(setAscii(1294, "Scanner's Maximum"), 0);
    EXPECT_EQ(getLong(256), 2550);
    EXPECT_EQ(getLong(257), 10200);
    ASSERT_EQ(setRational(282, 150, 1), 0);
    ASSERT_EQ(setRational(283, 150, 1), 0);
    EXPECT_EQ(getLong(256), 1275) << "the area keeps its inches";
    EXPECT_EQ(getLong(257), 5100);
    // Area ranges follow the resolution and the smallest sheet.
    LONG v = 0;
    ASSERT_EQ(choiceLong(256, 0xffff, &v), 0);
    EXPECT_EQ(v, 300);
    ASSERT_EQ(choiceLong(256, 0xfffe, &v), 0);
    EXPECT_EQ(v, 1275);
    EXPECT_EQ(setLong(256, 5000), 0);
    EXPECT_EQ(getLong(256), 1275) << "clamped to the largest width";
    EXPECT_EQ(setAscii(1294, "Tabloid"), PIX_ERR_BAD_PARAMETER);
}

// The area is the page's own: a turn of the delivered image changes none of it.
TEST_F(Feeder, AreaStaysInThePageFrameWhateverTheOrientation)
{
    ASSERT_EQ(setLong(256, 2000), 0);
    for (LONG orientation : {2, 3, 4, 1}) {
        SCOPED_TRACE(orientation);
        ASSERT_EQ(setLong(276, orientation), 0);
        EXPECT_EQ(getLong(256), 2000);
        EXPECT_EQ(getLong(257), 3300);
        LONG width = 0, length = 0;
        ASSERT_EQ(choiceLong(256, 0xfffe, &width), 0);
        ASSERT_EQ(choiceLong(257, 0xfffe, &length), 0);
        EXPECT_EQ(width, 2550) << "8.5 in across the sheet";
        EXPECT_EQ(length, 10200) << "34 in along it";
    }
    ASSERT_EQ(setAscii(1294, "Scanner's Maximum"), 0);
    ASSERT_EQ(setLong(276, 2), 0);
    EXPECT_EQ(getLong(256), 2550);
    EXPECT_EQ(getLong(257), 10200);
}

TEST_F(Feeder, OverscanEnlargesTheSizesUnlessHeldAtZero)
{
    ASSERT_EQ(setLong(5316, 1), 0);
    EXPECT_EQ(getLong(256), 2550 + 74);
    ASSERT_EQ(setLong(256, 2000 + 74), 0);
    ASSERT_EQ(setLong(5316, 0), 0);
    EXPECT_EQ(getLong(256), 2000);
}

TEST_F(Feeder, ImageFormatTagsStayConsistent)
{
    EXPECT_EQ(choiceCount(258), 2);
    EXPECT_EQ(choiceCount(5792), 1) << "colour detection needs 24-bit colour";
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
    EXPECT_EQ(setLong(262, 2), PIX_ERR_BAD_PARAMETER);
}

// The start's probes: each save of 258 then 277 is undone by restores of 277
// then 258, and the tags that a colour set changed come back with them.
TEST_F(Feeder, RestoreBringsBackTheCoupledFormatTags)
{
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
    EXPECT_EQ(feeder->DrvSend(PIX_TAG_RESTORE_VALUE, 258, 0), PIX_ERR_BAD_PARAMETER) << "the stack is empty";

    ASSERT_EQ(feeder->DrvSend(PIX_TAG_SAVE_VALUE, 0, 0), 0); // all tags
    ASSERT_EQ(setLong(1282, 10), 0);
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_FLUSH_VALUE, 0, 0), 0);
    EXPECT_EQ(getLong(1282), 10) << "a flush keeps the new values";
    EXPECT_EQ(feeder->DrvSend(PIX_TAG_FLUSH_VALUE, 0, 0), PIX_ERR_BAD_PARAMETER);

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
    ASSERT_EQ(setLong(1282, 7, 2), 0);
    LONG v = 0;
    ASSERT_EQ(getLong(1282, 2, &v), 0);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(feeder->DrvSend(PIX_TAG_SET_LENGTH, 1282, 0), PIX_ERR_BAD_PARAMETER);
    char small[4];
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_GET_ASCII, tag_arg(1294, sizeof small), ptr(small)), 0);
    EXPECT_STREQ(small, "Let") << "bounded by the buffer length";
}

TEST_F(Feeder, SettingsFileRoundTrip)
{
    const char *file = "dovtest.ini";
    ASSERT_EQ(setLong(1690, -1), 0);
    ASSERT_EQ(setRational(282, 200, 1), 0);
    ASSERT_EQ(setLong(1690, 0), 0);
    ASSERT_EQ(setAscii(1294, "A4 - 210 x 297 mm"), 0);
    ASSERT_EQ(setLong(1282, 99), 0);
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_SAVE_FILE, ptr("Saved"), ptr(file)), 0);
    char text[64] = {0};
    GetPrivateProfileStringA("Saved", "XResolution(-1)", "", text, sizeof text, file);
    EXPECT_STREQ(text, "200");
    GetPrivateProfileStringA("Saved", "PageSize", "", text, sizeof text, file);
    EXPECT_STREQ(text, "A4 - 210 x 297 mm");

    ASSERT_EQ(feeder->DrvSend(PIX_TAG_SET_DEFAULT, 0, 0), 0);
    WritePrivateProfileStringA("Saved", "ScanType", "9", file); // refused: the tag keeps its value
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_RESTORE_FILE, ptr("Saved"), ptr(file)), 0);
    EXPECT_EQ(getAscii(1294), "A4 - 210 x 297 mm");
    EXPECT_EQ(getLong(1282), 99);
    EXPECT_EQ(getLong(1300), 3);
    ASSERT_EQ(setLong(1690, -1), 0);
    EXPECT_EQ(getRational(282), std::make_pair(200L, 1L));
    EXPECT_EQ(getLong(256), 1653) << "the area came back with its page at 200 dpi";
    WritePrivateProfileStringA("Saved", nullptr, nullptr, file);
}

struct Store {
    std::vector<std::pair<std::string, std::string>> keys;
    LONG failAt = -1;
};

LONG WINAPI store_writer(LPCSTR, LPCSTR key, LPCSTR value, LPVOID user)
{
    Store *s = static_cast<Store *>(user);
    if (LONG(s->keys.size()) == s->failAt)
        return -4512;
    s->keys.push_back({key, value});
    return 0;
}

LONG WINAPI store_reader(LPCSTR, LPCSTR key, LPCSTR def, LPSTR buffer, LONG size, LPVOID user)
{
    Store *s = static_cast<Store *>(user);
    for (const auto &k : s->keys)
        if (k.first == key) {
            lstrcpynA(buffer, k.second.c_str(), size);
            return LONG(strlen(buffer));
        }
    lstrcpynA(buffer, def, size);
    return LONG(strlen(buffer));
}

TEST_F(Feeder, SettingsThroughTheCallersCallbacks)
{
    Store store;
    ASSERT_EQ(setLong(1300, 4), 0);
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_SAVE_FILEEX, ptr(reinterpret_cast<void *>(store_writer)), ptr(&store)), 0);
    ASSERT_FALSE(store.keys.empty());
    ASSERT_EQ(setLong(1300, 3), 0);
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_RESTORE_FILEEX, ptr(reinterpret_cast<void *>(store_reader)), ptr(&store)), 0);
    EXPECT_EQ(getLong(1300), 4);

    Store failing;
    failing.failAt = 2;
    EXPECT_EQ(feeder->DrvSend(PIX_TAG_SAVE_FILEEX, ptr(reinterpret_cast<void *>(store_writer)), ptr(&failing)), -4512);
    EXPECT_EQ(failing.keys.size(), 2u) << "the walk stops at the failure";
    EXPECT_EQ(feeder->DrvSend(PIX_TAG_SAVE_FILEEX, 0, ptr(&store)), PIX_ERR_BAD_PARAMETER);
}

// The saved text tag holds long values, and the settings messages keep them whole.
TEST_F(Feeder, ImprinterTextKeepsLongValues)
{
    const std::string text(200, 'x');
    EXPECT_EQ(getAscii(5610), "");
    ASSERT_EQ(setAscii(5610, text.c_str()), 0);
    EXPECT_EQ(getAscii(5610), text);
    EXPECT_EQ(setAscii(5610, std::string(256, 'y').c_str()), PIX_ERR_BAD_PARAMETER) << "texts stop at 255";
    Store store;
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_SAVE_FILEEX, ptr(reinterpret_cast<void *>(store_writer)), ptr(&store)), 0);
    ASSERT_EQ(setAscii(5610, "short"), 0);
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_RESTORE_FILEEX, ptr(reinterpret_cast<void *>(store_reader)), ptr(&store)), 0);
    EXPECT_EQ(getAscii(5610), text);
    auto saved = std::find_if(store.keys.begin(), store.keys.end(), [](const auto &k) { return k.first == "ImprinterText"; });
    ASSERT_NE(saved, store.keys.end());
    EXPECT_EQ(saved->second, text);
}

TEST_F(Feeder, AnswersItsStringsAndOtherMessages)
{
    char text[128] = {0};
    ASSERT_EQ(feeder->DrvSend(PIX_DRV_GET_STRING, LONG(0xFF7F0000), ptr(text)), 0);
    EXPECT_STREQ(text, "Dezode QJ-5 Driver");
    ASSERT_EQ(feeder->DrvSend(PIX_DRV_GET_STRING, -128, ptr(text)), 0) << "the code in the whole word";
    EXPECT_NE(strstr(text, "Version"), nullptr);
    EXPECT_EQ(feeder->DrvSend(PIX_DRV_GET_STRING, LONG(0xFF000000), ptr(text)), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(feeder->DrvSend(PIX_DRV_GET_STRING, LONG(0xFF7F0000), 0), PIX_ERR_BAD_PARAMETER);
    char firmware[256] = {0};
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_GET_ASCII, 0x01000795, ptr(firmware)), 0);
    EXPECT_STREQ(firmware, "1.05");
    EXPECT_EQ(feeder->DrvSend(PIX_DRV_SET_MORE, 0, PIX_DRV_SET_DIALOG_RETURN), 0);
    hooks.setMoreAnswer(PIX_ERR_CANCEL);
    EXPECT_EQ(feeder->DrvSend(PIX_DRV_SET_MORE, 0, PIX_DRV_SET_DIALOG_RETURN), PIX_ERR_CANCEL);
    DOV_REVISION rev = {24, {0}};
    EXPECT_EQ(feeder->GetRevision(&rev), 0);
    EXPECT_STRNE(rev.text, "");
}

// The texts and revision bytes a test gives each unit.
TEST_F(Feeder, StringsAndRevisionsAsATestGivesThem)
{
    const std::string longText(300, 'd');
    for (LONG unit : {DOV_UNIT_FEEDER, DOV_UNIT_FLATBED}) {
        SCOPED_TRACE(unit);
        IUnitDriver *u = unit == DOV_UNIT_FEEDER ? feeder : flatbed;
        hooks.setString(unit, -128, "X Driver Version 9");
        hooks.setString(unit, -129, longText.c_str());
        char text[300];
        memset(text, '#', sizeof text);
        ASSERT_EQ(u->DrvSend(PIX_DRV_GET_STRING, LONG(0xFF800000), ptr(text)), 0);
        EXPECT_STREQ(text, "X Driver Version 9");
        memset(text, '#', sizeof text);
        ASSERT_EQ(u->DrvSend(PIX_DRV_GET_STRING, LONG(0xFF7F0000), ptr(text)), 0);
        EXPECT_EQ(std::string(text, 256), longText.substr(0, 256)) << "256 bytes, unterminated";
        EXPECT_EQ(text[256], '#') << "nothing past them";
        hooks.setString(unit, -129, nullptr);
        ASSERT_EQ(u->DrvSend(PIX_DRV_GET_STRING, LONG(0xFF7F0000), ptr(text)), 0);
        EXPECT_NE(strstr(text, " Driver"), nullptr) << "the built-in text again: " << text;

        DOV_REVISION rev = {24, {0}};
        hooks.setRevision(unit, "ABCDEFGHIJKLMNOPQRSTUVW", 20);
        ASSERT_EQ(u->GetRevision(&rev), 0);
        EXPECT_EQ(std::string(rev.text, 20), "ABCDEFGHIJKLMNOPQRST") << "all 20 bytes, unterminated";
        hooks.setRevision(unit, "Rev 2", 3);
        ASSERT_EQ(u->GetRevision(&rev), 0);
        EXPECT_EQ(std::string(rev.text, 20), std::string("Rev") + std::string(17, '\0'));
        hooks.setRevision(unit, nullptr, 0);
        ASSERT_EQ(u->GetRevision(&rev), 0);
        EXPECT_STREQ(rev.text, unit == DOV_UNIT_FEEDER ? "QJ-5 FW 1.05" : "PM550 Rev 1.00");
    }
}

TEST_F(Feeder, PresetsAndChoicesApplyToNewUnits)
{
    const LONG manual[] = {0, 2};
    hooks.setFeederChoice(4193, 2, manual);
    hooks.setFeederLong(5371, 0x81);
    release_all();
    open();
    EXPECT_EQ(choiceCount(4193), 2);
    EXPECT_EQ(setLong(4193, 1), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(getLong(5371), 0x81);
    hooks.setFeederChoice(4193, 0, nullptr);
    release_all();
    open();
    EXPECT_EQ(choiceCount(4193), 3);
}

// Choices of every type: the live unit takes them at once and reads their
// default, a unit made later starts with them, null brings back the table's.
TEST_F(Feeder, ChoicesOfAnyTypeReachTheLiveUnitAndLaterOnes)
{
    const V kinds[] = {{4, 1, nullptr}, {3, 1, nullptr}};
    const V dpis[] = {{200, 1, nullptr}, {401, 2, nullptr}};
    const V dither[] = {{0, 1, "None"}};
    struct Row {
        WORD tag;
        DOV_TEST_CHOICE choice;
        LONG count;
        std::string reads;
        std::string refused, taken, takenReads;
    } rows[] = {
        {1848, {DOV_CHOICE_LIST, 2, kinds, kNone, kNone, kNone, {4, 1, nullptr}}, 2, "4", "1", "3", "3"},
        {282, {DOV_CHOICE_LIST, 2, dpis, kNone, kNone, kNone, {401, 2, nullptr}}, 2, "401/2", "300/1", "200/1", "200/1"},
        {1280, {DOV_CHOICE_LIST, 1, dither, kNone, kNone, kNone, {0, 1, "None"}}, 1, "None", "Error Diffusion", "None",
         "None"},
        {1280, {DOV_CHOICE_LIST, 0, nullptr, kNone, kNone, kNone, {0, 1, "None"}}, 0, "None", "None", "", ""},
        {1708, {DOV_CHOICE_RANGE, 0, nullptr, {0, 1, nullptr}, {3, 1, nullptr}, {1, 1, nullptr}, {2, 1, nullptr}}, 4,
         "2", "", "9", "3"},
        {283, {DOV_CHOICE_RANGE, 0, nullptr, {50, 1, nullptr}, {100, 1, nullptr}, {1, 2, nullptr}, {75, 1, nullptr}},
         101, "75/1", "", "201/4", "101/2"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.tag);
        ASSERT_EQ(hooks.setFeederChoiceEx(r.tag, &r.choice), 0);
        for (int unit = 0; unit < 2; ++unit) {
            SCOPED_TRACE(unit ? "a later unit" : "the live unit");
            EXPECT_EQ(choiceCount(r.tag), r.count);
            EXPECT_EQ(read(r.tag), r.reads);
            if (!r.refused.empty()) {
                EXPECT_EQ(write(r.tag, r.refused), PIX_ERR_BAD_PARAMETER);
            }
            if (!r.taken.empty()) {
                EXPECT_EQ(write(r.tag, r.taken), 0);
                EXPECT_EQ(read(r.tag), r.takenReads);
            }
            release_all();
            open();
        }
        ASSERT_EQ(hooks.setFeederChoiceEx(r.tag, nullptr), 0);
    }
    EXPECT_EQ(choiceCount(1848), 4) << "the table's choices again";
    EXPECT_EQ(read(282), "300/1");
    ASSERT_EQ(hooks.setFeederList(1280, {}, DovHooks::text("None")), 0);
    WORD length = 0;
    EXPECT_EQ(feeder->DrvSend(PIX_CHOICE_GET_ASCII_LEN, tag_arg(1280, 0xffff), ptr(&length)), PIX_ERR_BAD_PARAMETER)
        << "an empty list has no first entry";

    // Choices a tag cannot hold are refused and change nothing.
    const V text = DovHooks::text("x");
    EXPECT_EQ(hooks.setFeederRange(1280, text, text, text, text), PIX_ERR_BAD_PARAMETER) << "a range of texts";
    EXPECT_EQ(hooks.setFeederList(282, {DovHooks::value(1, 0)}, DovHooks::value(1)), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(hooks.setFeederRange(1282, DovHooks::value(9), DovHooks::value(1), DovHooks::value(1),
                                   DovHooks::value(1)),
              PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(hooks.setFeederList(0x881, {DovHooks::value(1)}, DovHooks::value(1)), PIX_ERR_TAG_NOT_FOUND);
    EXPECT_EQ(choiceCount(1282), 255);
}

TEST_F(Feeder, WindowCountRangesAndFirmwareVersion)
{
    ASSERT_EQ(hooks.setWindowCounts(1, 3, 0, 2), 0);
    struct Row {
        WORD tag;
        LONG min, max, value;
    } rows[] = {{1708, 1, 3, 1}, {1707, 0, 2, 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.tag);
        LONG min = -1, max = -1;
        ASSERT_EQ(choiceLong(r.tag, 0xffff, &min), 0);
        ASSERT_EQ(choiceLong(r.tag, 0xfffe, &max), 0);
        EXPECT_EQ(min, r.min);
        EXPECT_EQ(max, r.max);
        EXPECT_EQ(getLong(r.tag), r.value);
    }
    EXPECT_EQ(setLong(1708, 3), 0);
    EXPECT_EQ(getLong(1708), 3) << "a third front window";

    for (const char *version : {"2.10", ""}) {
        ASSERT_EQ(hooks.setFirmwareVersion(version), 0);
        EXPECT_EQ(getAscii(1941), version);
    }
    ASSERT_EQ(hooks.setFirmwareVersion(nullptr), 0);
    EXPECT_EQ(getAscii(1941), "1.05");
}

TEST_F(Feeder, PagesInTheGivenOrderWithTheirSizes)
{
    const DOV_TEST_PAGE pages[] = {{"A4", DovPackInches(2100, 254), DovPackInches(2970, 254)},
                                   {"Letter", DovPackInches(17, 2), DovPackInches(11, 1)},
                                   {"Legal", DovPackInches(17, 2), DovPackInches(14, 1)}};
    ASSERT_EQ(hooks.setFeederPages(3, pages), 0);
    for (int unit = 0; unit < 2; ++unit) {
        SCOPED_TRACE(unit ? "a later unit" : "the live unit");
        ASSERT_EQ(choiceCount(1294), 3);
        for (WORD i = 0; i < 3; ++i) {
            char name[64] = {0};
            ASSERT_EQ(feeder->DrvSend(PIX_CHOICE_GET_ASCII, tag_arg(1294, i), ptr(name)), 0);
            EXPECT_STREQ(name, pages[i].name);
        }
        EXPECT_EQ(getAscii(1294), "A4");
        EXPECT_EQ(getLong(256), 2480);
        EXPECT_EQ(getLong(257), 3507);
        ASSERT_EQ(setAscii(1294, "Legal"), 0);
        EXPECT_EQ(getLong(256), 2550);
        EXPECT_EQ(getLong(257), 4200);
        EXPECT_EQ(setAscii(1294, "Letter - 8.5 x 11 in"), PIX_ERR_BAD_PARAMETER);
        release_all();
        open();
    }
    const DOV_TEST_PAGE unnamed[] = {{"", 1, 1}};
    EXPECT_EQ(hooks.setFeederPages(1, unnamed), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(hooks.setFeederPages(1, nullptr), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(choiceCount(1294), 3) << "a refused list changes nothing";
    ASSERT_EQ(hooks.setFeederPages(0, nullptr), 0);
    EXPECT_EQ(choiceCount(1294), 13);
    EXPECT_EQ(getAscii(1294), "Letter - 8.5 x 11 in");
}

// The values of sets, each after its call's entry, only while asked for;
// injected failures do not count them.
TEST_F(Feeder, JournalRecordsTheValuesOfSetsWhenAsked)
{
    ASSERT_EQ(setLong(5316, 1), 0);
    EXPECT_TRUE(entries("feeder.set").empty());
    hooks.journalValues(TRUE);
    hooks.clearJournal();
    ASSERT_EQ(setLong(5316, 0), 0);
    ASSERT_EQ(setLong(256, 1000), 0);
    ASSERT_EQ(setRational(282, 600, 1), 0);
    ASSERT_EQ(setAscii(1294, "A4 - 210 x 297 mm"), 0);
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_SET_LENGTH, 1282, 3), 0);
    ASSERT_EQ(setLong(1282, 7, 2), 0);
    EXPECT_EQ(setLong(277, 2), PIX_ERR_BAD_PARAMETER);
    std::vector<std::string> expected = {
        "feeder.DrvSend 0x321 0x14c4",      "feeder.set 5316 := 0",
        "feeder.DrvSend 0x321 0x100",       "feeder.set 256 := 1000",
        "feeder.DrvSend 0x322 0x11a",       "feeder.set 282 := 600/1",
        "feeder.DrvSend 0x320 0x50e",       "feeder.set 1294 := A4 - 210 x 297 mm",
        "feeder.DrvSend 0x323 0x502",       "feeder.DrvSend 0x321 0x20502",
        "feeder.set 1282[2] := 7",          "feeder.DrvSend 0x321 0x115",
        "feeder.set 277 := 2",
    };
    EXPECT_EQ(journal(), expected);

    hooks.fail("feeder.", 2, -4560);
    EXPECT_EQ(setLong(1282, 10), 0);
    EXPECT_EQ(setLong(1282, 11), -4560) << "the second call, not the first call's value entry";
    hooks.clearFailures();
    hooks.journalValues(FALSE);
    hooks.clearJournal();
    ASSERT_EQ(setLong(1282, 12), 0);
    EXPECT_EQ(journal(), std::vector<std::string>{"feeder.DrvSend 0x321 0x502"});
}

TEST_F(Feeder, InjectedFailureAnswersForOneMessage)
{
    hooks.fail("feeder.DrvSend 0x321 0x502", 0, -4560);
    EXPECT_EQ(setLong(0x502, 5), -4560);
    EXPECT_EQ(getLong(0x502), 128) << "the failing call changed nothing";
    EXPECT_EQ(setLong(0x501, 5), 0);
}

} // namespace
