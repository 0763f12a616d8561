// Binding of the scanner-control library and the companion libraries:
// maker folders, the shared-files search and the loaders' fallbacks.
#include <gtest/gtest.h>

#include <cstring>

#include "dov_hooks.h"
#include "ini_fixture.h"
#include "isis.h"
#include "library_binding.h"
#include "registry_guard.h"

namespace {

// Checks how the driver finds and binds its companion DLLs, using the machine's registry, the
// installed files and test DLLs that lack some exports. The folder tests cover the registry reads,
// the search tests tell by the module's path which place won, and the loader tests show what the
// wrappers answer without a library, after a partial bind and after unloading. Module references,
// registry values and the current folder reach beyond a single test, so what one test leaves
// changed can upset the next.
constexpr const char *kWindowsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// Building the expected paths from the registry keeps the tests independent of where Program Files
// lies; a failed read fails the test and gives an empty text.
std::string program_files()
{
    char dir[MAX_PATH] = {0};
    EXPECT_EQ(DadReadMachineString(kWindowsKey, "ProgramFilesDir", dir, sizeof dir), 0);
    return dir;
}

bool is_loaded(const std::string &path) { return GetModuleHandleA(path.c_str()) != nullptr; }

TEST(MakerFolder, AnswersEachKindUnderProgramFiles)
{
    struct Row {
        LONG kind;
        const char *suffix;
    } rows[] = {{0, "\\Dezode Electronics\\"},
                {1, "\\Dezode Electronics\\Shared Files\\"},
                {2, "\\Dezode Electronics\\Help\\"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.kind);
        char buffer[MAX_PATH] = "unchanged";
        ASSERT_EQ(GetMakerFolder(r.kind, buffer, sizeof buffer), 0);
        EXPECT_EQ(std::string(buffer), program_files() + r.suffix);
    }
}

TEST(MakerFolder, RefusesWhatItCannotAnswerAndLeavesTheBuffer)
{
    char buffer[MAX_PATH] = "unchanged";
    EXPECT_EQ(GetMakerFolder(3, buffer, sizeof buffer), ERROR_INVALID_PARAMETER);
    EXPECT_STREQ(buffer, "unchanged");
    // Eight bytes can't hold the path. The error leaves the text as it was, so a caller can't take
    // a cut folder name for a real one.
    char small[8] = "keep";
    EXPECT_EQ(GetMakerFolder(0, small, sizeof small), ERROR_FILENAME_EXCED_RANGE) << "never a cut path";
    EXPECT_STREQ(small, "keep");
}

TEST(MakerFolder, ReadsTheRegistryRead_only)
{
    char buffer[MAX_PATH] = "unchanged";
    EXPECT_EQ(DadReadMachineString("SOFTWARE\\Dezode Electronics Inc.\\No Such Key", nullptr, buffer, sizeof buffer),
              ERROR_PATH_NOT_FOUND);
    // Opening the key must still fail, since a read made with RegCreateKeyEx would have left the
    // key behind.
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Dezode Electronics Inc.\\No Such Key", 0, KEY_READ, &key),
              ERROR_SUCCESS)
        << "the read created no key";

    RegistryValueGuard odd(DAD_SHARED_FILES_KEY, "NotAText");
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, DAD_SHARED_FILES_KEY, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    DWORD number = 5;
    RegSetValueExA(h, "NotAText", 0, REG_DWORD, reinterpret_cast<BYTE *>(&number), sizeof number);
    RegCloseKey(h);
    EXPECT_EQ(DadReadMachineString(DAD_SHARED_FILES_KEY, "NotAText", buffer, sizeof buffer), -1);
}

// ---- the shared-files search ----

class SharedSearch : public ::testing::Test {
protected:
    // The copy in the temporary folder has the name and contents of the installed file, so the
    // module's path tells which one the search took. CreateDirectory may fail without harm:
    // TearDown removes just the file, so the folder can remain from the test before.
    void SetUp() override
    {
        installed = program_files() + "\\Dezode Electronics\\Shared Files\\razozaru.dll";
        ASSERT_FALSE(is_loaded(installed)) << "another part of this program holds the profile library";
        alternate = temp_path("alt_profile");
        CreateDirectoryA(alternate.c_str(), nullptr);
        alternate += "\\razozaru.dll";
        ASSERT_TRUE(CopyFileA(installed.c_str(), alternate.c_str(), FALSE)) << GetLastError();
    }
    // Windows does not delete a DLL that is still loaded, so a test that gets the copy has to free
    // it before it ends.
    void TearDown() override { DeleteFileA(alternate.c_str()); }

    std::string installed;
    std::string alternate;
};

TEST_F(SharedSearch, FindsTheInstalledLibraryThroughTheRegistry)
{
    HMODULE m = LoadSharedLibrary("razozaru.dll");
    ASSERT_NE(m, nullptr);
    EXPECT_STRCASEEQ(module_path(m).c_str(), installed.c_str());
    FreeLibrary(m);
}

TEST_F(SharedSearch, NamedValueComesBeforeTheFolders)
{
    RegistryValueGuard value(DAD_SHARED_FILES_KEY, "razozaru.dll");
    value.set(alternate);
    HMODULE m = LoadSharedLibrary("razozaru.dll");
    ASSERT_NE(m, nullptr);
    EXPECT_STRCASEEQ(module_path(m).c_str(), alternate.c_str());
    FreeLibrary(m);
}

TEST_F(SharedSearch, GoesOnWithProgramFilesWithoutTheKeysValues)
{
    // Both values of the key have to go: the one named after the DLL and the unnamed default
    // value, which a null name stands for.
    RegistryValueGuard value(DAD_SHARED_FILES_KEY, "razozaru.dll");
    RegistryValueGuard folder(DAD_SHARED_FILES_KEY, nullptr);
    value.remove();
    folder.remove();
    HMODULE m = LoadSharedLibrary("razozaru.dll");
    ASSERT_NE(m, nullptr);
    EXPECT_STRCASEEQ(module_path(m).c_str(), installed.c_str());
    FreeLibrary(m);
}

TEST_F(SharedSearch, PathIsTakenAsItStandsAndOnlyWhenAbsolute)
{
    HMODULE m = LoadSharedLibrary(alternate.c_str());
    ASSERT_NE(m, nullptr);
    FreeLibrary(m);
    EXPECT_EQ(LoadSharedLibrary((alternate + ".none").c_str()), nullptr) << "nothing else is tried";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(LoadSharedLibrary("alt_profile\\razozaru.dll"), nullptr) << "a relative path is refused";
}

TEST_F(SharedSearch, RelativeRegistryPathIsNotFollowed)
{
    RegistryValueGuard value(DAD_SHARED_FILES_KEY, "razozaru.dll");
    // A bare name would leave the choice to the Windows search order, so the value is passed over
    // and the installed file is found.
    value.set("razozaru.dll");
    HMODULE m = LoadSharedLibrary("razozaru.dll");
    ASSERT_NE(m, nullptr) << "the search goes on with the folders";
    EXPECT_STRCASEEQ(module_path(m).c_str(), installed.c_str());
    FreeLibrary(m);
}

TEST_F(SharedSearch, LastTriesTheDriversOwnFolderNeverTheCurrentOne)
{
    HMODULE own = LoadSharedLibrary("partial_dov.dll"); // lies only beside this program
    ASSERT_NE(own, nullptr);
    EXPECT_STRCASEEQ(module_path(own).c_str(), (program_file("partial_dov.dll")).c_str());
    FreeLibrary(own);

    // The copy lies in the current folder, where a plain LoadLibrary of a bare name can look, so a
    // null answer shows that this place is left out. The old folder is set back at once because
    // the whole process shares it.
    char saved[MAX_PATH] = {0};
    GetCurrentDirectoryA(MAX_PATH, saved);
    std::string dir = temp_path("alt_profile");
    std::string lonely = dir + "\\lonely.dll";
    ASSERT_TRUE(CopyFileA(installed.c_str(), lonely.c_str(), FALSE));
    SetCurrentDirectoryA(dir.c_str());
    EXPECT_EQ(LoadSharedLibrary("lonely.dll"), nullptr);
    SetCurrentDirectoryA(saved);
    DeleteFileA(lonely.c_str());
}

// ---- loaders ----

// A loader of the profile library that binds another file.
class PartialProfileLib : public PixProfileLibC {
public:
    // The loader asks this method which file to bind, so overriding it is enough to send it to
    // another DLL. The caller's buffer must have room for MAX_PATH characters, the limit of the
    // copy with its terminator.
    const char *name(char *buffer) override
    {
        lstrcpynA(buffer, (program_file("partial_profile.dll")).c_str(), MAX_PATH);
        return buffer;
    }
};

TEST(ProfileLibrary, WithoutTheLibraryEveryCallFallsBack)
{
    PixProfileLibC lib; // never loaded
    char buffer[32] = {0};
    EXPECT_STREQ(lib.GetPixProfileName(buffer, sizeof buffer), "setscan.ini");
    EXPECT_EQ(lib.GetPixProfileInt("DE550", "WriteLog", 3), 3);
    // Three bytes leave room for two characters and the terminator, so None is cut to No and the
    // answer is 2, the characters copied. The null default further down counts as an empty text.
    EXPECT_EQ(lib.GetPixProfileString("DE550", "Connection", "None", buffer, 3), 2u);
    EXPECT_STREQ(buffer, "No");
    EXPECT_EQ(lib.GetPixProfileString("DE550", "Connection", nullptr, buffer, sizeof buffer), 0u);
    EXPECT_FALSE(lib.WritePixProfileString("DE550", "Connection", "None"));
}

TEST(ProfileLibrary, MissingWriterStillAnswersReads)
{
    PartialProfileLib lib;
    // The bind fails, but the module and the exports already found stay usable, so the caller
    // still has to unload. The test DLL answers 1001 for the default 1 where the fallback gives 1,
    // which tells the two apart before and after unload().
    EXPECT_EQ(lib.load(), HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(lib.IsLoaded()) << "a failing bind leaves the module loaded";
    EXPECT_EQ(lib.GetPixProfileInt("DE550", "WriteLog", 1), 1001);
    char buffer[32] = {0};
    EXPECT_STREQ(lib.GetPixProfileName(buffer, sizeof buffer), "partial.ini");
    EXPECT_FALSE(lib.WritePixProfileString("DE550", "Connection", "None"));
    EXPECT_EQ(lib.unload(), S_OK);
    EXPECT_EQ(lib.GetPixProfileInt("DE550", "WriteLog", 1), 1) << "unloading clears the exports";
}

TEST(ProfileLibrary, LastUserUnloadsIt)
{
    std::string installed = program_files() + "\\Dezode Electronics\\Shared Files\\razozaru.dll";
    ini_set("BindingTest", "WriteLog", "1");
    // The users are counted: two acquires need two releases, and the second release unloads. The
    // default 0 differs from the stored 1, so a 1 shows that the library read the section and a 0
    // that the fallback answered.
    EXPECT_EQ(g_PixProfileLib.acquire(), S_OK); // first driver
    EXPECT_EQ(g_PixProfileLib.acquire(), S_OK); // second driver
    EXPECT_EQ(g_PixProfileLib.GetPixProfileInt("BindingTest", "WriteLog", 0), 1);
    EXPECT_EQ(g_PixProfileLib.release(), S_OK); // the first driver ends
    EXPECT_TRUE(is_loaded(installed));
    EXPECT_EQ(g_PixProfileLib.GetPixProfileInt("BindingTest", "WriteLog", 0), 1);
    EXPECT_EQ(g_PixProfileLib.release(), S_OK);
    EXPECT_FALSE(is_loaded(installed));
    EXPECT_EQ(g_PixProfileLib.GetPixProfileInt("BindingTest", "WriteLog", 0), 0);
    WritePrivateProfileStringA("BindingTest", nullptr, nullptr, "SETSCAN.INI");
}

TEST(ScannerLibrary, LoadsFromTheMakersProgramFolderOnce)
{
    std::string path = DovInstalledPath();
    ASSERT_FALSE(is_loaded(path));
    char name[MAX_PATH] = {0};
    QJUtilLibC util;
    EXPECT_STRCASEEQ(util.name(name), path.c_str());
    EXPECT_EQ(util.load(), S_OK);
    HMODULE first = util.module();
    // A second load must not take another module reference, or the single unload below would leave
    // the library in the process.
    EXPECT_EQ(util.load(), S_OK);
    EXPECT_EQ(util.module(), first);
    EXPECT_EQ(util.unload(), S_OK);
    EXPECT_FALSE(is_loaded(path)) << "one load, one reference";
}

TEST(ScannerLibrary, WrappersReachTheLibrary)
{
    DovHooks hooks; // keeps the module loaded and its state
    ASSERT_TRUE(hooks.ok());
    hooks.reset();
    QJUtilLibC util;
    ScanCtrlLibC factory;
    ASSERT_EQ(util.load(), S_OK);
    ASSERT_EQ(factory.load(), S_OK);
    SCANNER_INFO info;
    memset(&info, 0, sizeof info);
    info.size = SCANNER_INFO_SIZE;
    EXPECT_EQ(util.GetScannerInformation(&info), S_OK);
    EXPECT_STREQ(info.model_name_with_flatbed, "Dezode QJ w/flatbed");
    LONG value = 5;
    util.GetSDKDef(1000, &value);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(hooks.entry(0), "GetScannerInformation");
    IScannerCtrl *scanner = reinterpret_cast<IScannerCtrl *>(1);
    HRESULT hr = factory.CreateScannerCtrl(&scanner);
    if (SUCCEEDED(hr) && scanner)
        scanner->Release();
}

TEST(ScannerLibrary, MissingExportFallsBackAndTheRestStayUnbound)
{
    class PartialUtil : public QJUtilLibC {
    public:
        const char *name(char *buffer) override
        {
            lstrcpynA(buffer, (program_file("partial_dov.dll")).c_str(), MAX_PATH);
            return buffer;
        }
    } util;
    // The first missing export ends the binding. GetScannerInformation and IgnoreUpdate are bound
    // by then; the others use their fallbacks, FALSE for the two checks, while GetSDKDef leaves
    // the caller's 9 alone.
    EXPECT_EQ(util.load(), HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
    SCANNER_INFO info;
    memset(&info, 0, sizeof info);
    info.size = SCANNER_INFO_SIZE;
    EXPECT_EQ(util.GetScannerInformation(&info), S_OK) << "bound before the missing one";
    EXPECT_STREQ(info.model_name_with_flatbed, "Partial");
    EXPECT_TRUE(util.IgnoreUpdate(1));
    EXPECT_FALSE(util.ForFlatbedOnly(1, nullptr));
    EXPECT_FALSE(util.ForFeederOnly(1));
    LONG value = 9;
    util.GetSDKDef(1, &value);
    EXPECT_EQ(value, 9);

    util.unload();
    EXPECT_EQ(util.GetScannerInformation(&info), HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
    EXPECT_FALSE(util.IgnoreUpdate(1));

    ScanCtrlLibC factory;
    IScannerCtrl *scanner = nullptr;
    EXPECT_EQ(factory.CreateScannerCtrl(&scanner), HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
}

TEST(ScannerLibrary, WithoutProgramFilesNothingIsLoadedFromARelativePath)
{
    // Without the Program Files path the rest of the name would have no drive in front and would
    // depend on the current one. So name() replaces the x with an empty text and load() fails.
    RegistryValueGuard programs(kWindowsKey, "ProgramFilesDir");
    programs.remove();
    QJUtilLibC util;
    char name[MAX_PATH] = "x";
    EXPECT_STREQ(util.name(name), "");
    EXPECT_TRUE(FAILED(util.load()));
    EXPECT_FALSE(util.IsLoaded());
}

TEST(HostLibrary, AnswersMinusOneWithoutTheLibrary)
{
    AppInfoLibC lib;
    APPLICATION_INFO info;
    memset(&info, 0, sizeof info);
    info.size = sizeof info;
    EXPECT_EQ(lib.GetApplicationInformationExA("QJ-5", &info), -1);
    ASSERT_EQ(lib.load(), S_OK);
    EXPECT_EQ(lib.GetApplicationInformationExA("QJ-5", &info), 0);
    EXPECT_STREQ(info.scanner, "QJ-5");
}

TEST(HresultOfLastError, MapsPositiveCodesAndNeverAnswersSuccess)
{
    // 126 (0x7E) becomes 0x8007007E. A last error of 0 becomes E_FAIL, so a failed call is not
    // reported as success, and a value that is already a failing HRESULT passes unchanged.
    SetLastError(ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(DadHresultFromLastError(), HRESULT(0x8007007E));
    SetLastError(0);
    EXPECT_EQ(DadHresultFromLastError(), E_FAIL);
    SetLastError(DWORD(E_OUTOFMEMORY));
    EXPECT_EQ(DadHresultFromLastError(), E_OUTOFMEMORY);
}

} // namespace
