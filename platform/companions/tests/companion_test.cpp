// The companion libraries as the driver finds them: installed in the maker's
// shared-files folder and named in the registry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "companion_hooks.h"
#include "ini_fixture.h"
#include "loaded_module.h"

namespace {

// One installed library, loaded by its full path for the test's duration.
struct Installed : LoadedModule {
    // The base is built before the member, so the path is worked out twice: path does not exist
    // yet when LoadedModule needs it. It is kept for comparisons and failure messages.
    explicit Installed(const char *name) : LoadedModule(CompanionInstalledPath(name)), path(CompanionInstalledPath(name)) {}
    std::string path;
};

// Reads one string value of the shared-files key; a null name reads the key's default value.
// Failures come back as text in parentheses, which matches no path, so the caller's comparison
// fails and shows why.
std::string shared_files_value(const char *name)
{
    char text[MAX_PATH] = {0};
    // One byte less than the zeroed buffer: a value stored without its terminator still ends in a
    // zero.
    DWORD size = sizeof text - 1;
    DWORD type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, DAD_SHARED_FILES_KEY, 0, KEY_READ, &key))
        return "(no key)";
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(text), &size);
    RegCloseKey(key);
    return rc == 0 && type == REG_SZ ? std::string(text) : std::string("(no value)");
}

TEST(Companions, AreInstalledAndNamedInTheRegistry)
{
    const char *names[] = {"razozaru.dll", "ZOVEDAVO.dll", "nekhelp.dll", "LX1.dll"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        Installed lib(name);
        EXPECT_NE(lib.handle(), nullptr) << lib.path;
        EXPECT_STRCASEEQ(shared_files_value(name).c_str(), lib.path.c_str());
    }
    std::string folder = CompanionInstalledPath("");
    folder.pop_back(); // no trailing backslash
    // The default value of the key holds the folder itself, without a file name or closing
    // separator.
    EXPECT_STRCASEEQ(shared_files_value(nullptr).c_str(), folder.c_str());
}

TEST(Razozaru, ReadsAndWritesSetscanIniInTheWindowsFolder)
{
    Installed lib("razozaru.dll");
    auto name = lib.proc<GETPIXPROFILENAMEPROC>("GetPixProfileName");
    auto getInt = lib.proc<GETPIXPROFILEINTPROC>("GetPixProfileInt");
    auto getString = lib.proc<GETPIXPROFILESTRINGPROC>("GetPixProfileString");
    auto write = lib.proc<WRITEPIXPROFILESTRINGPROC>("WritePixProfileString");
    // Stops here when an export is missing, since the calls below would go through a null pointer.
    ASSERT_TRUE(name && getInt && getString && write);

    char buffer[64] = {0};
    // Compares addresses, not text: with a usable buffer the library returns that buffer and not
    // its own constant.
    EXPECT_EQ(name(buffer, sizeof buffer), buffer);
    EXPECT_STREQ(buffer, "setscan.ini");

    ini_set("RazozaruTest", "WriteLog", "1");
    EXPECT_EQ(getInt("RazozaruTest", "WriteLog", 0), 1);
    EXPECT_EQ(getInt("RazozaruTest", "Missing", 7), 7);

    ASSERT_TRUE(write("RazozaruTest", "Connection", "None"));
    char text[64] = {0};
    // Reads past the library, straight through the Windows profile call. A bare file name means
    // the Windows folder and case does not matter, so both spellings reach one file.
    GetPrivateProfileStringA("RazozaruTest", "Connection", "", text, sizeof text, "SETSCAN.INI");
    EXPECT_STREQ(text, "None") << "the framework sees what the library wrote";
    EXPECT_EQ(getString("RazozaruTest", "Connection", "x", buffer, sizeof buffer), 4u);
    EXPECT_STREQ(buffer, "None");
    // Room for 3 characters including the terminator: "dflt" is cut to "df" and the length
    // returned is 2.
    EXPECT_EQ(getString("RazozaruTest", "Absent", "dflt", buffer, 3), 2u) << "bounded copy";
    EXPECT_STREQ(buffer, "df");
    // A null key deletes the whole section, so no test entries stay in the shared settings file.
    WritePrivateProfileStringA("RazozaruTest", nullptr, nullptr, "SETSCAN.INI");
}

TEST(Zovedavo, FillsTheRecordWithTheConfiguredWords)
{
    Installed lib("ZOVEDAVO.dll");
    auto get = lib.proc<GETAPPLICATIONINFORMATIONEXAPROC>("GetApplicationInformationExA");
    auto reset = lib.proc<ZOVTESTRESETPROC>("ZovTestReset");
    auto setWord = lib.proc<ZOVTESTSETWORDPROC>("ZovTestSetWord");
    auto calls = lib.proc<ZOVTESTCALLSPROC>("ZovTestCalls");
    ASSERT_TRUE(get && reset && setWord && calls);
    // Empties the words and the journal, so that entry 0 below is this test's own first call.
    reset();

    APPLICATION_INFO info;
    memset(&info, 0, sizeof info);
    // The caller must state the record's size before the call; the library compares it with its
    // own and fills nothing on a mismatch.
    info.size = sizeof info;
    ASSERT_EQ(get("QJ-5", &info), 0);
    EXPECT_STREQ(info.application, "companion_tests.exe");
    EXPECT_STREQ(info.scanner, "QJ-5");
    EXPECT_EQ(info.folio_disabled, 0);
    EXPECT_EQ(info.flags, 0u);

    setWord(468, 1);
    setWord(552, APPINFO_MANUALFEED_OFF);
    // The last offset accepted is 584, because a word takes 4 bytes of the 588; at 586 it would
    // run 2 bytes past the end.
    setWord(586, 9); // outside the record: ignored
    ASSERT_EQ(get(nullptr, &info), 0);
    EXPECT_EQ(info.folio_disabled, 1);
    EXPECT_EQ(info.flags, APPINFO_MANUALFEED_OFF);

    info.size = 100;
    EXPECT_EQ(get("x", &info), -4501) << "a record of another size is refused";
    EXPECT_EQ(get("x", nullptr), -4501);
    char scanner[32];
    // The call is journalled before the record is checked, so the two refused calls count as well:
    // "QJ-5", an empty name for null, "x" and "x" make 4.
    EXPECT_EQ(calls(0, scanner, sizeof scanner), 4);
    EXPECT_STREQ(scanner, "QJ-5");
    reset();
}

TEST(Nekhelp, JournalsTheHelpAskedFor)
{
    Installed lib("nekhelp.dll");
    auto setModule = lib.proc<DADSETMODULEHANDLEPROC>("DadSetModuleHandle");
    auto setLanguage = lib.proc<DADSETLANGUAGEIDPROC>("DadSetLanguageID");
    auto help = lib.proc<DADHELPAPROC>("DadHelpA");
    auto reset = lib.proc<NEKTESTRESETPROC>("NekTestReset");
    auto calls = lib.proc<NEKTESTCALLSPROC>("NekTestCalls");
    ASSERT_TRUE(setModule && setLanguage && help && reset && calls);
    reset();
    HMODULE self = GetModuleHandleA(nullptr);
    HWND window = GetDesktopWindow();
    EXPECT_TRUE(setModule(self));
    EXPECT_TRUE(setModule(nullptr));
    EXPECT_TRUE(setLanguage(1031));
    EXPECT_TRUE(help(window, "DE550", 1, 102));
    // A null file name is journalled as the text "(null)", and a null window as eight zeros.
    EXPECT_TRUE(help(nullptr, nullptr, 3, 0));
    char module[32], desktop[32];
    // Builds the text as the library does: the handle cut to an unsigned long, in lower-case hex
    // padded to eight digits.
    snprintf(module, sizeof module, "0x%08lx", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(self)));
    snprintf(desktop, sizeof desktop, "0x%08lx", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)));
    const std::string expected[] = {std::string("DadSetModuleHandle ") + module, "DadSetModuleHandle 0x00000000",
                                    "DadSetLanguageID 1031", std::string("DadHelpA ") + desktop + " DE550 1 102",
                                    "DadHelpA 0x00000000 (null) 3 0"};
    // A null buffer asks for the count alone. The assertion also ends the test before the loop
    // reads entries that do not exist.
    ASSERT_EQ(calls(0, nullptr, 0), 5);
    for (LONG i = 0; i < 5; ++i) {
        char entry[128];
        calls(i, entry, sizeof entry);
        // One side is a std::string, so this compares the characters and not the addresses.
        EXPECT_EQ(entry, expected[i]);
    }
    reset();
}

// Started as the About box starts it: by its full path, without a command line.
TEST(Utility, LeavesItsMarkerAndExits)
{
    std::string path = CompanionInstalledPath("utility.exe");
    std::string marker = UtilityMarkerPath();
    ASSERT_FALSE(marker.empty());
    // A marker left by an earlier run would let the test pass although the program never wrote
    // one.
    DeleteFileA(marker.c_str());
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    // With a null command line Windows uses the program path as the command line, which is why the
    // marker's second line is expected to contain "utility.exe".
    ASSERT_TRUE(CreateProcessA(path.c_str(), nullptr, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                               nullptr, &startup, &process))
        << path << " error " << GetLastError();
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    // Starts as a failure, so that the check below also fails if the exit code cannot be read.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    // The caller owns both the thread and the process handle and must close each.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(code, 0u);
    char self[MAX_PATH] = {0}, command[1024] = {0};
    FILE *f = fopen(marker.c_str(), "r");
    ASSERT_NE(f, nullptr) << marker;
    EXPECT_NE(fgets(self, sizeof self, f), nullptr);
    EXPECT_NE(fgets(command, sizeof command, f), nullptr);
    fclose(f);
    // fgets keeps the newline, which would spoil the comparison with the path. The command line is
    // only searched, so its newline can stay.
    self[strcspn(self, "\n")] = 0;
    EXPECT_STRCASEEQ(self, path.c_str());
    EXPECT_NE(strstr(command, "utility.exe"), nullptr) << command;
    EXPECT_TRUE(DeleteFileA(marker.c_str()));
}

TEST(Lx1, AnswersTheConfiguredLocale)
{
    Installed lib("LX1.dll");
    auto get = lib.proc<PIXLOCALIZEGETLOCALEPROC>("PixLocalizeGetLocale");
    auto set = lib.proc<LXTESTSETLOCALEPROC>("LxTestSetLocale");
    ASSERT_TRUE(get && set);
    // Relies on the default, as the library has no reset hook. The locale lasts as long as the
    // module stays loaded, hence the return to 1033 at the end.
    EXPECT_EQ(get(), 1033);
    set(1031);
    EXPECT_EQ(get(), 1031);
    set(1033);
}

} // namespace
