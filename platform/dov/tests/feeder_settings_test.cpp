// The feeder unit's settings files and callbacks, its strings and other
// messages, and what a test gives it: presets, choices, pages, the journal
// of values and injected failures.
#include "feeder_fixture.h"

namespace {

// Drives an opened feeder unit through its messages and compares the answers with what was set,
// saved or given through the hooks. The settings tests save, change the values, restore and read
// again, through a file or through callbacks on a Store. The tests of given choices and pages
// check the live unit, then call release_all and open to check a later one. Null or a zero count
// takes a given value back to the built-in one.
TEST_F(Feeder, SettingsFileRoundTrip)
{
    const char *file = "dovtest.ini";
    // 1690 selects the window that 282 then applies to, so 200 dpi goes to window -1 before window
    // 0 is selected again.
    ASSERT_EQ(setLong(1690, -1), 0);
    ASSERT_EQ(setRational(282, 200, 1), 0);
    ASSERT_EQ(setLong(1690, 0), 0);
    ASSERT_EQ(setAscii(1294, "A4 - 210 x 297 mm"), 0);
    ASSERT_EQ(setLong(1282, 99), 0);
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_SAVE_FILE, ptr("Saved"), ptr(file)), 0);
    char text[64] = {0};
    // A windowed tag's key carries its window, and 200/1 is stored as plain 200 because a
    // denominator of 1 is not written.
    GetPrivateProfileStringA("Saved", "XResolution(-1)", "", text, sizeof text, file);
    EXPECT_STREQ(text, "200");
    GetPrivateProfileStringA("Saved", "PageSize", "", text, sizeof text, file);
    EXPECT_STREQ(text, "A4 - 210 x 297 mm");

    // Defaults replace the saved values first, so the saved values read below must have come from
    // the file.
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_SET_DEFAULT, 0, 0), 0);
    WritePrivateProfileStringA("Saved", "ScanType", "9", file); // refused: the tag keeps its value
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_RESTORE_FILE, ptr("Saved"), ptr(file)), 0);
    EXPECT_EQ(getAscii(1294), "A4 - 210 x 297 mm");
    EXPECT_EQ(getLong(1282), 99);
    EXPECT_EQ(getLong(1300), 3);
    ASSERT_EQ(setLong(1690, -1), 0);
    EXPECT_EQ(getRational(282), std::make_pair(200L, 1L));
    // 210 mm is 8.2677 inches, which at 200 dpi is 1653.5 and is cut to 1653.
    EXPECT_EQ(getLong(256), 1653) << "the area came back with its page at 200 dpi";
    // A null key deletes the whole section, so nothing remains for the next run.
    WritePrivateProfileStringA("Saved", nullptr, nullptr, file);
}

// Keeps key and value pairs in the order written. failAt is the index of the write to refuse; -1
// never matches.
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

// Answers like GetPrivateProfileString: a text too long is cut to size - 1 characters and that
// length is returned, which makes OnRestoreFile ask again with a larger buffer. An unknown key
// yields def, and an empty text leaves the tag as it was.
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
    // Writes 0 and 1 are stored and write 2 is refused; OnSaveFile returns that negative status at
    // once.
    EXPECT_EQ(feeder->DrvSend(PIX_TAG_SAVE_FILEEX, ptr(reinterpret_cast<void *>(store_writer)), ptr(&failing)), -4512);
    EXPECT_EQ(failing.keys.size(), 2u) << "the walk stops at the failure";
    // OnSaveFile without a writer would take user as a file name, which a Store is not; this
    // message refuses a null callback.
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
    // The 200 characters take three reads: buffers of 64 and 128 come back full with 63 and 127,
    // and one of 256 returns 200, below 255, which ends the loop.
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_RESTORE_FILEEX, ptr(reinterpret_cast<void *>(store_reader)), ptr(&store)), 0);
    EXPECT_EQ(getAscii(5610), text);
    auto saved = std::find_if(store.keys.begin(), store.keys.end(), [](const auto &k) { return k.first == "ImprinterText"; });
    ASSERT_NE(saved, store.keys.end());
    EXPECT_EQ(saved->second, text);
}

TEST_F(Feeder, AnswersItsStringsAndOtherMessages)
{
    char text[128] = {0};
    // The string code is signed and sits in the high word: 0xFF7F is -129. The next call passes
    // -128 as the whole LONG, and 0xFF00 further down is -256, a code that is refused.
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
        // The filler reveals both a missing terminator and a write past byte 256.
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
        // The given length decides, not the terminator: 20 of the 23 letters fill the field.
        // Below, a length of 3 cuts the text to "Rev" and the other 17 bytes are zeroed.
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
    // A count of 0 without a list drops the given choices, and the unit opened next has the
    // built-in three.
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
    // One case: the choice to give, its expected count and default, then a value to refuse and one
    // to accept. An empty refused or taken skips that step; the list without entries accepts
    // nothing, not even its default.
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
    // Lists refuse a value outside them, while ranges adjust it: 9 in 0 to 3 becomes 3, and 201/4
    // (50.25) in steps of 1/2 from 50 becomes 101/2.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.tag);
        ASSERT_EQ(hooks.setFeederChoiceEx(r.tag, &r.choice), 0);
        // The second pass runs on the unit opened at the end of the first; it must show the
        // default again, not the value written before.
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
    // A denominator of 0 is refused here, although sim_reduce would turn it into 1.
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
        // -1 lies outside both ranges, so an answer that was never written shows. In a range the
        // first and last entries, 0xffff and 0xfffe, are its bounds.
        LONG min = -1, max = -1;
        ASSERT_EQ(choiceLong(r.tag, 0xffff, &min), 0);
        ASSERT_EQ(choiceLong(r.tag, 0xfffe, &max), 0);
        EXPECT_EQ(min, r.min);
        EXPECT_EQ(max, r.max);
        EXPECT_EQ(getLong(r.tag), r.value);
    }
    EXPECT_EQ(setLong(1708, 3), 0);
    EXPECT_EQ(getLong(1708), 3) << "a third front window";

    // An empty version is a value of its own and reads back empty; null brings back the built-in
    // one.
    for (const char *version : {"2.10", ""}) {
        ASSERT_EQ(hooks.setFirmwareVersion(version), 0);
        EXPECT_EQ(getAscii(1941), version);
    }
    ASSERT_EQ(hooks.setFirmwareVersion(nullptr), 0);
    EXPECT_EQ(getAscii(1941), "1.05");
}

TEST_F(Feeder, PagesInTheGivenOrderWithTheirSizes)
{
    // Sizes are fractions of an inch: 2100/254 is 210 mm, at 300 dpi 2480.3, cut to 2480, and
    // 2970/254 gives 3507.9, cut to 3507. Legal is 17/2 by 14, so 2550 by 4200.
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
    // A null list is accepted with a count of 0, which restores the 13 built-in pages, but not
    // with a count of 1.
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
    // Setting a length is journalled as a call without a value entry. In the next call the high
    // word is the element, so 0x20502 is element 2 of tag 0x502, which is 1282.
    ASSERT_EQ(feeder->DrvSend(PIX_TAG_SET_LENGTH, 1282, 3), 0);
    ASSERT_EQ(setLong(1282, 7, 2), 0);
    // A refused set still records the value it was asked to store.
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

    // The prefix also fits the feeder.set entries, but only calls are counted: setting 10 is the
    // first and 11 the second.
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
    // The prefix names message 0x321 on tag 0x502, and 0 fails each such call. Reading the tag
    // uses another message and 0x501 is another tag, so both go through.
    hooks.fail("feeder.DrvSend 0x321 0x502", 0, -4560);
    EXPECT_EQ(setLong(0x502, 5), -4560);
    EXPECT_EQ(getLong(0x502), 128) << "the failing call changed nothing";
    EXPECT_EQ(setLong(0x501, 5), 0);
}

} // namespace
