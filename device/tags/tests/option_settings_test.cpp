// The option tags in settings files, and the user preferences.
#include "option_fixture.h"

#include <map>

namespace {

// ---- settings files ----

using SettingsMap = std::map<std::string, std::string>;

LONG WINAPI write_setting(LPCSTR, LPCSTR key, LPCSTR value, LPVOID user)
{
    (*static_cast<SettingsMap *>(user))[key] = value ? value : "";
    return 0;
}

// The restore half. A missing key copies the default text and returns 0, a held key returns the
// length of the text that went into the buffer. A key held with empty text also returns 0, so the
// return value alone does not tell the two apart.
LONG WINAPI read_setting(LPCSTR, LPCSTR key, LPCSTR defaultText, LPSTR buffer, LONG size, LPVOID user)
{
    auto *file = static_cast<SettingsMap *>(user);
    auto it = file->find(key);
    // The size counts the terminator: lstrcpynA copies at most size - 1 characters and ends the
    // text, which is why the length returned below is measured in the buffer and not in the map.
    lstrcpynA(buffer, it == file->end() ? (defaultText ? defaultText : "") : it->second.c_str(), size);
    return it == file->end() ? 0 : LONG(strlen(buffer));
}

// Whether the file holds a key of the tag: its flatbed name, alone or
// followed by a version or the length suffix.
bool has_key(const SettingsMap &file, const std::string &flatbedName)
{
    for (const auto &kv : file) {
        const std::string &k = kv.first;
        // The prefix test alone would let a longer tag name pass for a shorter one, so the
        // character after the name must be absent, '(' or '.'. The size is compared before that
        // character is looked at.
        if (k.compare(0, flatbedName.size(), flatbedName) == 0 &&
            (k.size() == flatbedName.size() || k[flatbedName.size()] == '(' || k[flatbedName.size()] == '.'))
            return true;
    }
    return false;
}

TEST_F(OptionTags, SettingsFilesHoldExactlyTheSavedOptionTags)
{
    SettingsMap file;
    ASSERT_EQ(call(PIX_TAG_SAVE_FILEEX, ptr(reinterpret_cast<void *>(&write_setting)), ptr(&file)), 0);
    // The rows before ScanBitsPerPixel are not checked here; the loop runs from that row to the
    // end of the table.
    for (int i = dad_row::ScanBitsPerPixel; i < kDadTagCount; ++i) {
        const DadTagRowC &row = kDadTagRows[i];
        SCOPED_TRACE(row.name);
        // The comparison works both ways: a saved row must have its key, and a row that is not
        // saved must not have one.
        EXPECT_EQ(has_key(file, row.flatbedName), row.saved); // plain names are the feeder's own keys
    }

    // A restore brings the saved options back and leaves brightness and
    // contrast as they were set last.
    SDK_DRIVERC &d = driver();
    // 4 is the non-default one of the two sides 3 and 4, so a restore that merely set defaults
    // would be noticed.
    plain_long(d.m_ScanningSide, 4);
    d.m_AutoDirection.SetLongCheck(0, 1); // the feeder's too: the rules read it back after the restore
    // The map is emptied so that the restore below can find nothing but what the second save
    // wrote.
    file.clear();
    ASSERT_EQ(call(PIX_TAG_SAVE_FILEEX, ptr(reinterpret_cast<void *>(&write_setting)), ptr(&file)), 0);
    // All four values are moved after the save. ScanningSide goes from 4 to 3 and AutoDirection
    // from 1 to 0, so finding 4 and 1 again proves the restore; 77 and 2 are values that the
    // restore must not replace.
    plain_long(d.m_ScanningSide, 3);
    plain_long(d.m_AutoDirection, 0);
    plain_long(d.m_BrightnessManual, 77);
    plain_long(d.m_ContrastManual, 2);
    ASSERT_EQ(call(PIX_TAG_RESTORE_FILEEX, ptr(reinterpret_cast<void *>(&read_setting)), ptr(&file)), 0);
    // The qualified base call reads the stored value itself, past any override that would answer
    // something else for a disabled tag.
    EXPECT_EQ(d.m_ScanningSide.SDKTagLongC::GetLong(0), 4);
    EXPECT_EQ(d.m_AutoDirection.SDKTagLongC::GetLong(0), 1);
    EXPECT_EQ(d.m_BrightnessManual.SDKTagLongC::GetLong(0), 77);
    EXPECT_EQ(d.m_ContrastManual.SDKTagLongC::GetLong(0), 2);
    plain_long(d.m_AutoDirection, 0);
    plain_long(d.m_ScanningSide, 3);
}

// ---- user preferences ----

class Preferences : public OptionTags {
protected:
    // Keys are deleted from the leaves up, because RegDeleteKeyA refuses a key that still has
    // subkeys. The names are fixed here, so a test that stores a name other than Office or Home
    // must add it to this list or its keys stay in the registry.
    void TearDown() override
    {
        if (!listKey.empty())
            for (const char *name : {"Office", "Home"}) {
                for (const char *device : {"flatbed", "feeder"})
                    RegDeleteKeyA(HKEY_CURRENT_USER, (listKey + "\\" + name + "\\" + device).c_str());
                RegDeleteKeyA(HKEY_CURRENT_USER, (listKey + "\\" + name).c_str());
            }
        OptionTags::TearDown();
    }
    // Stores preference names as the registry holds them, each with both
    // devices' keys (and no values), and reloads the list.
    void store(std::initializer_list<const char *> names)
    {
        char section[MAX_PATH] = {0};
        driver().GetModelSection(section, sizeof section);
        // Set before the first key is created, so that TearDown still deletes what exists when an
        // assertion below ends this method halfway.
        listKey = std::string("Software\\Dezode Electronics Inc.\\") + section + "\\UserPreference";
        for (const char *name : names)
            for (const char *device : {"flatbed", "feeder"}) {
                HKEY key = nullptr;
                // Creating the device key also creates the missing keys above it, so the
                // preference name needs no call of its own. A failed ASSERT leaves store() but not
                // the test that called it.
                ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (listKey + "\\" + name + "\\" + device).c_str(), 0,
                                          nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                          ERROR_SUCCESS);
                RegCloseKey(key);
            }
        // The keys were written behind the tag's back; init() makes it read the list again.
        ASSERT_EQ(driver().m_UserPreference.init(), 0);
    }
    // Turns the status that the tag throws into a return value, so that tests can compare it; 0
    // means that nothing was thrown.
    LONG set(const char *name)
    {
        try {
            driver().m_UserPreference.SetAscii(name);
        } catch (LONG status) {
            return status;
        }
        return 0;
    }
    // Path of the preference list below HKEY_CURRENT_USER. It stays empty until store() runs,
    // which tells TearDown that there is nothing to delete.
    std::string listKey;
};

TEST_F(Preferences, WithoutNamesOnlyTheBlankIsOffered)
{
    SDK_DRIVERC &d = driver();
    EXPECT_EQ(ascii_choices(d.m_UserPreference), std::vector<std::string>{" "});
    EXPECT_STREQ(d.m_UserPreference.GetAscii(), " ");
    EXPECT_TRUE(d.m_AddUserPreferenceButton.IsEnabled());
    EXPECT_FALSE(d.m_DeleteUserPreferenceButton.IsEnabled());
}

TEST_F(Preferences, HeldNamesAreAppliedAndOthersRefused)
{
    SDK_DRIVERC &d = driver();
    store({"Office", "Home"});
    std::vector<std::string> names = ascii_choices(d.m_UserPreference);
    // The blank comes first and the two stored names follow; their order among themselves is left
    // open, hence the search for Office.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], " ");
    EXPECT_NE(std::find(names.begin(), names.end(), "Office"), names.end());

    clear_log();
    EXPECT_EQ(set("office"), 0);
    EXPECT_STREQ(d.m_UserPreference.GetAscii(), "Office") << "the held spelling";
    EXPECT_TRUE(logged("SDK_DRIVERC::RestorePreference(Office) start"));
    EXPECT_TRUE(d.m_DeleteUserPreferenceButton.IsEnabled());

    // Garage was never stored. Office\flatbed does exist as a registry key, made by store(), yet
    // it is no entry of the list, so a mere check that the key exists would let it through.
    for (const char *bad : {"Garage", "Office\\flatbed", "..\\Office"}) {
        SCOPED_TRACE(bad);
        clear_log();
        EXPECT_EQ(set(bad), PIX_ERR_BAD_PARAMETER);
        EXPECT_STREQ(d.m_UserPreference.GetAscii(), "Office") << "unchanged";
        // An index of -1 means no such log line: the name is refused before any restoring begins.
        EXPECT_EQ(log_index(std::string("SDK_DRIVERC::RestorePreference(") + bad + ") start"), -1);
    }

    clear_log();
    EXPECT_EQ(set(" "), 0);
    EXPECT_EQ(log_index("SDK_DRIVERC::RestorePreference( ) start"), -1) << "the blank applies nothing";
    EXPECT_FALSE(d.m_DeleteUserPreferenceButton.IsEnabled());
}

using driver_tags::UserPreferenceC;

TEST_F(Preferences, TheLimitAndTheNoPreferenceFlag)
{
    SDK_DRIVERC &d = driver();
    store({"Office"});
    EXPECT_EQ(d.m_UserPreference.m_limit, UserPreferenceC::kDefaultLimit);
    // The limit is read by init(), so the new setting has no effect until the call on the next
    // line.
    ini_set(section.c_str(), "UserPreferenceMaxCount", "1");
    ASSERT_EQ(d.m_UserPreference.init(), 0);
    EXPECT_EQ(d.m_UserPreference.m_limit, 1) << "read from the driver's settings";
    EXPECT_FALSE(d.m_AddUserPreferenceButton.IsEnabled()) << "two held entries, room for one";
    // With Office stored, a limit of 1 disables the add button and a limit of 2 enables it again,
    // without another init(): the rule looks at the limit whenever it is asked.
    d.m_UserPreference.m_limit = 2;
    EXPECT_TRUE(d.m_AddUserPreferenceButton.IsEnabled());

    ASSERT_EQ(set("Office"), 0);
    // The flag hides the preference without dropping it. While it is set the tag reads as the
    // blank and all three controls are disabled; once it is cleared the stored Office is read
    // again.
    d.m_dialogFlags = kDadDialogNoPreference;
    EXPECT_FALSE(d.m_UserPreference.IsEnabled());
    EXPECT_FALSE(d.m_AddUserPreferenceButton.IsEnabled());
    EXPECT_FALSE(d.m_DeleteUserPreferenceButton.IsEnabled());
    EXPECT_STREQ(d.m_UserPreference.GetAscii(), " ") << "the disabled value";
    d.m_dialogFlags = 0;
    EXPECT_STREQ(d.m_UserPreference.GetAscii(), "Office");
}

} // namespace
