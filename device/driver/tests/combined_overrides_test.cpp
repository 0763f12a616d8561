// The driver's overrides: the fixed INQUIRY answer, the flatbed's STI
// device, settings files under the flatbed's names, the state queries.
#include "combined_fixture.h"

#include <map>

#include "companion_hooks.h"

namespace {

// A settings file in memory: the reader answers its values and records the keys asked.
struct SettingsFile {
    // Filled by write_setting on a save, or by the test before a restore; read_setting looks the
    // keys up here.
    std::map<std::string, std::string> values;
    // Holds each key asked for, found or not, in the order of the requests, so a test can check
    // what the driver looks up first.
    std::vector<std::string> asked;
};

// Finds the key in the SettingsFile passed through `user`. A key that is missing yields the
// default text and a return of 0; a key that is present yields its text and the length that fitted
// into the buffer. The key is recorded before the lookup, so misses show up in `asked` too.
LONG WINAPI read_setting(LPCSTR, LPCSTR key, LPCSTR defaultText, LPSTR buffer, LONG size, LPVOID user)
{
    auto *file = static_cast<SettingsFile *>(user);
    file->asked.push_back(key);
    auto it = file->values.find(key);
    const std::string value = it == file->values.end() ? std::string(defaultText ? defaultText : "") : it->second;
    // lstrcpynA cuts the text to size - 1 characters and terminates it, which is why the length
    // below is taken from the buffer and not from `value`.
    lstrcpynA(buffer, value.c_str(), size);
    return it == file->values.end() ? 0 : LONG(strlen(buffer));
}

LONG WINAPI write_setting(LPCSTR, LPCSTR key, LPCSTR value, LPVOID user)
{
    // A null value is kept as an empty text, since a std::string cannot be assigned from a null
    // pointer. A second write of the same key replaces the first.
    static_cast<SettingsFile *>(user)->values[key] = value ? value : "";
    return 0;
}

TEST_F(CombinedTest, InquiryIsAnsweredWithoutTheDevice)
{
    started();
    // Opcode 0x12 is the SCSI INQUIRY command and byte 4 its allocation length. That stays 96 for
    // each row; what varies is the length of the buffer passed to Exec.
    const BYTE inquiry[6] = {0x12, 0, 0, 0, 96, 0};
    struct Row {
        DWORD length;
        DWORD copied;
    } rows[] = {{5, 5}, {36, 36}, {96, 36}, {0, 0}};
    // The answer is 36 bytes long, so a row expects the smaller of its length and 36: 5 gives 5,
    // 96 gives 36. With length 0 the comparison covers nothing, and the check of data[0] shows
    // that the buffer was left alone.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.length);
        BYTE data[100];
        memset(data, 0xAA, sizeof data);
        driver().Exec(inquiry, 6, data, r.length, 0x08);
        // The literal is split because a hex escape takes in each hex digit that follows: joined,
        // \x01 would swallow the D and E of the name. The first part gives 8 bytes and the text
        // 28, together 36.
        const char expected[] = "\x06\x00\x02\x02\x3B\x00\x00\x01"
                                "DEZODE  DE-550          1.00";
        EXPECT_EQ(memcmp(data, expected, r.copied), 0);
        EXPECT_EQ(data[r.copied], 0xAA) << "nothing beyond the answer";
    }
}

TEST_F(CombinedTest, MatchesItsStiDeviceInAnyCase)
{
    ASSERT_EQ(create(), 0);
    SCANNER_INFO profile;
    hooks.getProfile(&profile);
    std::string name = profile.sti_device_name;
    std::string upper = name;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char &c : upper)
        c = char(toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(driver().MatchSTI(name.c_str()));
    EXPECT_TRUE(driver().MatchSTI(upper.c_str()));
    EXPECT_FALSE(driver().MatchSTI("Another Scanner"));
    EXPECT_FALSE(driver().MatchSTI(nullptr));
    EXPECT_TRUE(logged("SDK_DRIVERC::MatchSTI() end true"));
    EXPECT_TRUE(logged("compare cmp is " + name + ". src is Another Scanner"));
}

TEST_F(CombinedTest, SettingsFilesUseTheFlatbedNames)
{
    started();
    SettingsFile file;
    // The callback's address travels in a LONG, which holds it whole only where pointers are 32
    // bits wide. The file's address comes back to the callback as `user`.
    ASSERT_EQ(call(PIX_TAG_SAVE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&write_setting)), ptr(&file)), 0);
    EXPECT_FALSE(file.values.empty());
    EXPECT_EQ(file.values.count("DocumentPlace_flatbed"), 1u);
    EXPECT_EQ(file.values.count("DocumentPlace"), 0u);
    // The suffix belongs to the save alone: once the call has returned, tags are found under their
    // plain names again and no longer under the suffixed ones.
    EXPECT_FALSE(driver().InSettingsFile());
    EXPECT_NE(driver().FindTagByNameNE("PageSize"), nullptr);
    EXPECT_EQ(driver().FindTagByNameNE("PageSize_flatbed"), nullptr);

    SettingsFile restore;
    restore.values["DocumentPlace_flatbed"] = "1";
    ASSERT_EQ(call(PIX_TAG_RESTORE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&read_setting)), ptr(&restore)), 0);
    ASSERT_FALSE(restore.asked.empty());
    EXPECT_EQ(restore.asked[0], "DocumentPlace_flatbed") << "DocumentPlace first, under its flatbed name";
    EXPECT_EQ(restore.asked[1], "DadManualFeed_flatbed");
}

// The feeder's narrower Window range bounds the keys of per-window tags.
TEST_F(CombinedTest, SettingsFileKeysStayWithinTheWindowRange)
{
    // The ini range must be in place before the driver starts. It asks for 5, and the assertion
    // below confirms that the range in force ends at 2, without which the key checks would prove
    // nothing.
    ini_set(section.c_str(), "WindowTagHigh", "5");
    ini_set(section.c_str(), "WindowTagLow", "5");
    started();
    ASSERT_EQ(driver().m_Window.high, 2);
    SettingsFile file;
    ASSERT_EQ(call(PIX_TAG_SAVE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&write_setting)), ptr(&file)), 0);
    int perWindow = 0;
    for (const auto &kv : file.values) {
        SCOPED_TRACE(kv.first);
        // A per-window key carries its window number in brackets right after the suffix; keys
        // without that are skipped.
        if (kv.first.find("_flatbed(") == std::string::npos)
            continue;
        ++perWindow;
        // These numbers lie inside the range the ini file asked for but outside the one in force,
        // so a key such as one ending in (3) would show that the wrong bound was used.
        for (const char *beyond : {"(3)", "(4)", "(5)", "(-3)", "(-4)", "(-5)"})
            EXPECT_EQ(kv.first.find(beyond), std::string::npos);
    }
    EXPECT_GT(perWindow, 0) << "the driver has per-window tags";
}

// A restored value that the tag does not offer is not stored.
TEST_F(CombinedTest, RestoredValuesAreCheckedAgainstTheChoice)
{
    started();
    SettingsFile restore;
    restore.values["DadManualFeed_flatbed"] = "5";
    // The refused value does not fail the restore: the call still answers 0 and the tag reads 0
    // instead of 5.
    ASSERT_EQ(call(PIX_TAG_RESTORE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&read_setting)), ptr(&restore)), 0);
    EXPECT_EQ(driver().m_DadManualFeed.GetLong(0), 0);
}

TEST_F(CombinedTest, RestoreFollowsTheHostAndTheFeedersWindowCounts)
{
    ZovHooksC zov;
    ASSERT_TRUE(zov.ok());
    zov.reset();
    zov.setWord(552, APPINFO_MANUALFEED_OFF);
    started();
    // Starting from 1 makes the 0 read after the restore a real change.
    driver().m_DadManualFeed.SetLong(0, 1); // as a feeder that offers manual feed would have it
    clear_log();
    // This file has no values, so each read answers the default text with 0; the log line ties the
    // change to the host's setting.
    SettingsFile restore;
    ASSERT_EQ(call(PIX_TAG_RESTORE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&read_setting)), ptr(&restore)), 0);
    EXPECT_TRUE(logged("DadManualFeed OFF"));
    EXPECT_EQ(driver().m_DadManualFeed.GetLong(0), 0);

    // The qualified call reads the value held by the base class, past an override of GetLong in
    // the tag's own class.
    LONG front = driver().m_WindowCountFront.SDKTagLongC::GetLong(0);
    LONG fed = 0;
    ASSERT_EQ(driver().m_feeder->DrvSend(PIX_TAG_GET_LONG, 1708, ptr(&fed)), 0);
    EXPECT_EQ(fed, front);
    zov.reset();
    end();
}

// While Config_1 offers its current text only, the choice is that text as
// it stands at the request; an empty text is the combination's STI name.
TEST_F(CombinedTest, ConfigurationTagOffersTheDeviceTextInForce)
{
    started();
    auto &config = driver().m_Config_1;
    ASSERT_TRUE(config.m_bCurrentOnly);
    // Asks for a fresh choice on each call and copies its text into a std::string, so the result
    // outlives the holder.
    auto offered = [&] {
        SDKChoiceHolderC holder = config.Choice();
        EXPECT_EQ(holder.Ref().GetCount(), 1);
        return std::string(holder.Ref().GetAscii(0));
    };
    EXPECT_EQ(offered(), std::string(kModel) + " on None");
    config.SDKTagConfig_1C::SetAscii("Another Device");
    EXPECT_EQ(offered(), "Another Device") << "not the text of an earlier request";
    config.SDKTagConfig_1C::SetAscii("");
    SCANNER_INFO profile;
    hooks.getProfile(&profile);
    EXPECT_EQ(offered(), profile.sti_name_with_flatbed);
    EXPECT_STREQ(config.GetAscii(), profile.sti_name_with_flatbed);
}

TEST_F(CombinedTest, StateQueries)
{
    started();
    EXPECT_FALSE(driver().IsAreaDialog());
    driver().BeginAreaDialog();
    EXPECT_TRUE(driver().IsAreaDialog());
    driver().EndAreaDialog();
    EXPECT_FALSE(driver().IsAreaDialog());
    EXPECT_FALSE(driver().IsDialogShown());
    EXPECT_FALSE(driver().IsOkMode());

    struct Row {
        LONG status;
        LONG level;
        bool certified;
    } rows[] = {{0, 1, true}, {0, 0x7FFF, false}, {0, 0x7FFE, false}, {-4433, 1, false}};
    // Certification needs both a status of 0 and an accepted level. Level 1 passes with status 0
    // and fails with -4433, while 0x7FFF and 0x7FFE fail although their status is 0.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.level);
        PixTestSetCertification(r.status, r.level);
        EXPECT_EQ(driver().IsCertified(), r.certified);
    }
}

} // namespace
