// Tag profile files through PixMain: INI sections named after module and
// model, the application's own callbacks, and the scan guard.
#include "pix_fixture.h"

#include "trace_capture.h"
#include "ini_file.h"
#include "ini_fixture.h"

#include <map>

namespace {

// Saves tag values to INI files or application callbacks, changes the tags and restores them to
// see whether the old values return. Without a given section the values go to one named after the
// module and the model, in SETSCAN.INI unless the application's callbacks are used. That file
// outlasts the test run, so the fixture clears the section before and after each test. Saving and
// restoring are refused while a scan runs.
const std::string kModelSection = std::string("framework_driver_tests-") + TEST_MODEL;

std::string ini_get(const std::string &file, const std::string &section, const char *key)
{
    char text[512] = {0};
    GetPrivateProfileStringA(section.c_str(), key, "<none>", text, sizeof text, file.c_str());
    return text;
}

// Section names of an INI file.
std::vector<std::string> ini_sections(const std::string &file)
{
    std::vector<char> names(8192, 0);
    DWORD n = GetPrivateProfileSectionNamesA(names.data(), DWORD(names.size()), file.c_str());
    std::vector<std::string> out;
    // The names lie one after another, each with its own terminator, and n is the length copied.
    // The step over strlen + 1 goes from "A" to "B" in "A\0B\0"; the test against n comes first,
    // so that nothing behind the copied part is read.
    for (const char *p = names.data(); p < names.data() + n && *p; p += strlen(p) + 1)
        out.push_back(p);
    return out;
}

class ProfileFilesTest : public PixTest {
protected:
    void SetUp() override
    {
        PixTest::SetUp();
        file = temp_path("sdk_profile_test.ini");
        DeleteFileA(file.c_str());
        // A null key removes the whole section.
        WritePrivateProfileStringA(kModelSection.c_str(), nullptr, nullptr, "SETSCAN.INI");
    }
    void TearDown() override
    {
        DeleteFileA(file.c_str());
        WritePrivateProfileStringA(kModelSection.c_str(), nullptr, nullptr, "SETSCAN.INI");
        PixTest::TearDown();
    }
    std::string file;
};

TEST_F(ProfileFilesTest, SaveAndRestoreInTheModelSectionOfSetscan)
{
    call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_MODE), 4);
    call(PIX_TAG_SET_ASCII, tag_arg(TEST_TAG_PAGE_SIZE), ptr("A4"));
    call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_BRIGHTNESS), 99); // Window 1: both sides
    ASSERT_EQ(call(PIX_TAG_SAVE_FILE, 0, 0), 0);
    EXPECT_EQ(ini_get("SETSCAN.INI", kModelSection, "Mode"), "4");
    EXPECT_EQ(ini_get("SETSCAN.INI", kModelSection, "PageSize"), "A4");
    EXPECT_EQ(ini_get("SETSCAN.INI", kModelSection, "Brightness(-1)"), "99");
    EXPECT_EQ(ini_get("SETSCAN.INI", kModelSection, "Brightness(1)"), "99");
    // A tag with a value for each window gets one key per window, with the window number in
    // parentheses; Mode and PageSize have a single plain key.
    EXPECT_EQ(ini_get("SETSCAN.INI", kModelSection, "XResolution(0)"), "200");
    // Not saved: unnumbered tags and those whose class says so.
    for (const char *key : {"Hidden", "Window", "ScannerID", "UseOldAffects", "Locked"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(ini_get("SETSCAN.INI", kModelSection, key), "<none>");
    }
    // The tags are changed before the restore, as otherwise a restore that does nothing would
    // pass.
    call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_MODE), 1);
    call(PIX_TAG_SET_ASCII, tag_arg(TEST_TAG_PAGE_SIZE), ptr("Legal"));
    call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_BRIGHTNESS), 3);
    ASSERT_EQ(call(PIX_TAG_RESTORE_FILE, 0, 0), 0);
    EXPECT_EQ(get_long(TEST_TAG_MODE), 4);
    EXPECT_EQ(get_ascii(TEST_TAG_PAGE_SIZE), "A4");
    EXPECT_EQ(get_long(TEST_TAG_BRIGHTNESS), 99);
    EXPECT_FALSE(driver->m_bulkLoading);
}

TEST_F(ProfileFilesTest, GivenSectionAndFile)
{
    call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_GAMMA), 17);
    ASSERT_EQ(call(PIX_TAG_SAVE_FILE, ptr("Mine"), ptr(file.c_str())), 0);
    EXPECT_EQ(ini_get(file, "Mine", "Gamma"), "17");
    EXPECT_EQ(ini_sections(file), std::vector<std::string>{"Mine"});
    call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_GAMMA), 1);
    ASSERT_EQ(call(PIX_TAG_RESTORE_FILE, ptr("Mine"), ptr(file.c_str())), 0);
    EXPECT_EQ(get_long(TEST_TAG_GAMMA), 17);
}

// A text from outside cannot add keys or sections to the file; the tag keeps it.
TEST_F(ProfileFilesTest, ControlCharactersNeverReachTheFile)
{
    // CR and LF are taken out and the tab stays, so the text is saved on one line as
    // "a[Evil]Mode=2b\tc". The bracket and the equals sign do no harm in the middle of a line.
    const char *evil = "a\r\n[Evil]\r\nMode=2\nb\tc";
    ASSERT_EQ(call(PIX_TAG_SET_ASCII, tag_arg(TEST_TAG_COMMENT), ptr(evil)), 0);
    // The section name is cleaned in the same way: the one section in the file is "Mine[Other]".
    ASSERT_EQ(call(PIX_TAG_SAVE_FILE, ptr("Mine\r\n[Other]"), ptr(file.c_str())), 0);
    EXPECT_EQ(ini_sections(file), std::vector<std::string>{"Mine[Other]"});
    EXPECT_EQ(ini_get(file, "Mine[Other]", "Comment"), "a[Evil]Mode=2b\tc");
    EXPECT_EQ(ini_get(file, "Mine[Other]", "Mode"), "2"); // the tag's own key only
    EXPECT_EQ(get_ascii(TEST_TAG_COMMENT), evil);
    EXPECT_EQ(SDKIniClean("x\x7fy\x01z"), "xyz");
}

// A text whose ends the profile functions would take off (blanks, tabs,
// quotes) comes back from an INI file as it was.
TEST_F(ProfileFilesTest, ATextComesBackWithItsEnds)
{
    for (const char *text : {" x", "x ", "\tboth ends \t", "\"quoted\"", "'single'", "\"", "\"\"", "a \"b\" c"}) {
        SCOPED_TRACE(std::string("[") + text + "]");
        ASSERT_EQ(call(PIX_TAG_SET_ASCII, tag_arg(TEST_TAG_COMMENT), ptr(text)), 0);
        ASSERT_EQ(call(PIX_TAG_SAVE_FILE, ptr("Mine"), ptr(file.c_str())), 0);
        // A different value in between makes sure that the text compared below was really read
        // from the file.
        ASSERT_EQ(call(PIX_TAG_SET_ASCII, tag_arg(TEST_TAG_COMMENT), ptr("y")), 0);
        ASSERT_EQ(call(PIX_TAG_RESTORE_FILE, ptr("Mine"), ptr(file.c_str())), 0);
        EXPECT_EQ(get_ascii(TEST_TAG_COMMENT), text);
    }
}

// Stands in for an application's own storage. Values are kept by key alone; the sections are only
// listed, in the order of the calls, for a later comparison.
struct AppStore {
    std::map<std::string, std::string> keys;
    std::vector<std::string> sections;
};

LONG WINAPI app_writer(LPCSTR section, LPCSTR key, LPCSTR value, LPVOID user)
{
    AppStore &s = *static_cast<AppStore *>(user);
    s.sections.push_back(section);
    // A key written twice keeps its last value. The 0 returned means success; a negative status
    // would make the save fail.
    s.keys[key] = value;
    return 0;
}

LONG WINAPI app_reader(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, LONG size, LPVOID user)
{
    AppStore &s = *static_cast<AppStore *>(user);
    s.sections.push_back(section);
    auto it = s.keys.find(key);
    // An unknown key gives the default passed in, as the Windows profile functions do.
    std::string text = it == s.keys.end() ? def : it->second;
    // Cuts the text to size - 1 characters and terminates it, so the length returned is that of
    // the text really delivered.
    lstrcpynA(buffer, text.c_str(), size);
    return LONG(strlen(buffer));
}

// Answers every key with an empty text and length 0 and ignores the default. The restore has to
// accept this without an error.
LONG WINAPI empty_reader(LPCSTR, LPCSTR, LPCSTR, LPSTR buffer, LONG size, LPVOID)
{
    if (size > 0)
        buffer[0] = 0;
    return 0;
}

LONG WINAPI failing_writer(LPCSTR, LPCSTR, LPCSTR, LPVOID) { return -4512; }

TEST_F(ProfileFilesTest, ApplicationCallbacksGetTheModelSection)
{
    AppStore store;
    call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_GAMMA), 33);
    TraceCapture trace;
    // The callback and its user value travel as the two plain message parameters, hence the cast
    // of the function pointer.
    ASSERT_EQ(call(PIX_TAG_SAVE_FILEEX, ptr(reinterpret_cast<void *>(app_writer)), ptr(&store)), 0);
    EXPECT_EQ(store.keys["Gamma"], "33");
    EXPECT_EQ(store.keys["XResolution(-1)"], "200");
    for (const std::string &s : store.sections)
        EXPECT_EQ(s, kModelSection);
    // Changed in the store only, so the 34 read below can have come only through the reader.
    store.keys["Gamma"] = "34";
    call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_GAMMA), 1);
    ASSERT_EQ(call(PIX_TAG_RESTORE_FILEEX, ptr(reinterpret_cast<void *>(app_reader)), ptr(&store)), 0);
    EXPECT_EQ(get_long(TEST_TAG_GAMMA), 34);
    ASSERT_EQ(call(PIX_TAG_RESTORE_FILEEX, ptr(reinterpret_cast<void *>(empty_reader)), 0), 0);
    EXPECT_EQ(trace.Count("TagRestoreFileEx (null) section=[null]"), 1u);
    // The opaque user value is traced as a pointer, the framework's file name as text.
    char pointer[32];
    // The expected text is built with the same %p form, because the address differs from run to
    // run.
    snprintf(pointer, sizeof pointer, "(%p)", static_cast<void *>(&store));
    EXPECT_EQ(trace.Count(std::string("TagSaveFileEx: ") + pointer + " section=[null]"), 1u);
    EXPECT_EQ(trace.Count(std::string("TagRestoreFileEx ") + pointer), 1u);
    // Saving to a file leaves the same trace line as the callback form, with the file name in
    // place of the pointer.
    ASSERT_EQ(call(PIX_TAG_SAVE_FILE, ptr("Mine"), ptr(file.c_str())), 0);
    EXPECT_EQ(trace.Count("TagSaveFileEx: (" + file + ") section=[Mine]"), 1u);
}

TEST_F(ProfileFilesTest, FailedWritesReturnTheStatus)
{
    // The writer's code -4512 reaches the caller in its status form, and the bulk loading flag
    // must be down again after the failure.
    EXPECT_EQ(call(PIX_TAG_SAVE_FILEEX, ptr(reinterpret_cast<void *>(failing_writer)), 0), status_of(-4512));
    EXPECT_FALSE(driver->m_bulkLoading);
    EXPECT_EQ(call(PIX_TAG_SAVE_FILEEX, 0, 0), status_of(PIX_ERR_BAD_PARAMETER));
}

// Refused as busy, not answered as done: nothing is written or read.
TEST_F(ProfileFilesTest, NothingIsWrittenWhileAScanRuns)
{
    AppStore store;
    // The flag is set by hand; no scan is started. It is taken back before the results are
    // checked.
    driver->m_scanRunning = true;
    const LONG busy = status_of(PIX_ERR_DEVICE_BUSY);
    EXPECT_EQ(call(PIX_TAG_SAVE_FILE, ptr("Mine"), ptr(file.c_str())), busy);
    EXPECT_EQ(call(PIX_TAG_RESTORE_FILE, ptr("Mine"), ptr(file.c_str())), busy);
    EXPECT_EQ(call(PIX_TAG_SAVE_FILEEX, ptr(reinterpret_cast<void *>(app_writer)), ptr(&store)), busy);
    EXPECT_EQ(call(PIX_TAG_RESTORE_FILEEX, ptr(reinterpret_cast<void *>(app_reader)), ptr(&store)), busy);
    driver->m_scanRunning = false;
    // The fixture deleted this file beforehand, so its existence would prove a write.
    EXPECT_EQ(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(store.keys.empty());
    EXPECT_TRUE(store.sections.empty());
}

} // namespace

namespace {

// A section that is given but empty is refused before anything is stored
// or read.
TEST_F(ProfileFilesTest, EmptySectionIsABadParameter)
{
    call(PIX_TAG_SET_LONG, tag_arg(TEST_TAG_GAMMA), 17);
    // A null section stands for the model's section, but an empty one is an error for both
    // messages.
    for (DWORD message : {DWORD(PIX_TAG_SAVE_FILE), DWORD(PIX_TAG_RESTORE_FILE)}) {
        SCOPED_TRACE(message);
        EXPECT_EQ(call(message, ptr(""), ptr(file.c_str())), status_of(PIX_ERR_BAD_PARAMETER));
        EXPECT_EQ(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing was written";
    }
    EXPECT_EQ(get_long(TEST_TAG_GAMMA), 17);
    // The same call with a proper section goes through, which shows that the empty name was the
    // reason for the refusal.
    ASSERT_EQ(call(PIX_TAG_SAVE_FILE, ptr("Mine"), ptr(file.c_str())), 0);
    EXPECT_EQ(ini_sections(file), std::vector<std::string>{"Mine"});
}

} // namespace
