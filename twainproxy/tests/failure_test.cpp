// Failure handling: a maker's folder without the underlying source or
// without the scanner-control library, and an unusable "ProgramFilesDir".
// Each case writes its outcome to TitleSwap.log, which the tests read.
#include "proxy_fixture.h"

namespace {

// The result is compared with the log character for character, so the double space and the space
// before the comma matter. %08x gives eight lowercase digits:
// HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) ends the line with "res = 8007007e", S_OK with "res =
// 00000000".
std::string attach_line(HRESULT res)
{
    char text[128];
    snprintf(text, sizeof text, "DllMain DLL_PROCESS_ATTACH  g_DS.init DS_name = DE550.ds.org , res = %08x",
             unsigned(res));
    return text;
}

// Turns logging on but loads no proxy, because each case must first arrange its folder or registry
// value; the attach outcome is fixed at load time.
class Failure : public ProxyTest {
protected:
    void SetUp() override
    {
        ProxyTest::SetUp();
        // Must precede the load: the attach line is written while the DLL is being loaded.
        writelog.set_dword(1);
        DeleteFileA(log_path().c_str());
    }
};

// A pair in a row's file list names the file to copy and then the name it gets. The second row
// thus puts a loadable DLL without the source's entry point under the name DE550.ds.org, which
// moves the failure from loading to the export lookup.
TEST_F(Failure, AttachFailsWithoutAUsableUnderlyingSource)
{
    struct Row {
        const char *name;
        std::vector<MakerTree::File> files;
        HRESULT res;
    } rows[] = {
        {"no_source", {{"DOV.dll", "DOV.dll"}}, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        {"source_without_entry", {{"DOV.dll", "DE550.ds.org"}}, HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        DeleteFileA(log_path().c_str());
        {
            // Declared before the proxy and so destroyed after it: the folder outlasts the module
            // that was loaded from it.
            MakerTree tree(r.name, r.files);
            Proxy proxy;
            EXPECT_EQ(proxy.module(), nullptr) << "the source manager cannot load DE550.ds";
            // Matters most for the second row, where the library did load before the lookup failed
            // and its reference has to be given back.
            EXPECT_EQ(GetModuleHandleA((tree.dir() + "DE550.ds.org").c_str()), nullptr) << "nothing stays loaded";
        }
        std::vector<std::string> log = log_texts();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[0], attach_line(r.res));
        // Windows calls DllMain with DLL_PROCESS_DETACH after an attach that returned FALSE, so
        // detach lines may follow. Their number is left open, but no other text is accepted.
        for (size_t i = 1; i < log.size(); ++i)
            EXPECT_EQ(log[i], "DllMain DLL_PROCESS_DETACH");
    }
}

// The two long rows fail at different steps. "C:\" plus 225 letters is 228 characters and can be
// read, but the 38 of the fixed tail make it 266, above the 259 that fit. "C:\" plus 300 letters
// already fails while the value is read, hence ERROR_MORE_DATA.
TEST_F(Failure, AttachFailsWithoutAProgramFilesFolder)
{
    RegistryValue dir(HKEY_LOCAL_MACHINE, kWindowsKey, "ProgramFilesDir");
    struct Row {
        const char *name;
        DWORD type; // 0: no value
        std::string value;
        HRESULT res;
    } rows[] = {
        {"missing", 0, "", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {"not REG_SZ", REG_EXPAND_SZ, "C:\\Program Files", HRESULT_FROM_WIN32(ERROR_DATATYPE_MISMATCH)},
        {"empty", REG_SZ, "", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {"relative", REG_SZ, "Program Files", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {"drive only", REG_SZ, "C:", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {"joined path too long", REG_SZ, "C:\\" + std::string(225, 'p'), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE)},
        {"longer than a path", REG_SZ, "C:\\" + std::string(300, 'p'), HRESULT_FROM_WIN32(ERROR_MORE_DATA)},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        DeleteFileA(log_path().c_str());
        if (r.type)
            dir.set_text(r.value, r.type);
        else
            dir.remove();
        {
            Proxy proxy;
            EXPECT_EQ(proxy.module(), nullptr);
        }
        std::vector<std::string> log = log_texts();
        ASSERT_FALSE(log.empty());
        // Only the first line is checked here; the attach result tells the rows apart.
        EXPECT_EQ(log[0], attach_line(r.res));
    }
}

TEST_F(Failure, LongestFittingPathStillLoads)
{
    // Root + "\Dezode Electronics\DE550\DE550.ds.org" is 259 characters.
    std::string name(259 - 38 - temp_path("twainproxy_").size() - MakerTree::kSuffixLength, 'L');
    // The name is padding: 259 less the 38 of the tail leaves 221 characters for the root, from
    // which the temporary prefix and the tree's suffix are taken. The source alone is enough for a
    // load, so DOV.dll is left out.
    MakerTree tree(name, {{"DE550.ds.org", "DE550.ds.org"}});
    // Checks the arithmetic before the load is judged; 259 characters and the terminator fill
    // MAX_PATH (260) exactly.
    ASSERT_EQ((tree.dir() + "DE550.ds.org").size(), 259u);
    Proxy proxy;
    EXPECT_TRUE(proxy.ok()) << proxy.error();
}

// The library is looked for at the identity query and not at attach, so the proxy loads in both
// rows. The second row copies the source under the name DOV.dll to get a library that loads but
// lacks the export.
TEST_F(Failure, IdentityKeepsTheSourceNameWithoutTheLibrary)
{
    struct Row {
        const char *name;
        std::vector<MakerTree::File> files;
        const char *failure; // the log's line for the library
        DWORD error;
    } rows[] = {
        {"no_library", {{"DE550.ds.org", "DE550.ds.org"}}, "LoadLibrary Error", ERROR_MOD_NOT_FOUND},
        {"library_without_export",
         {{"DE550.ds.org", "DE550.ds.org"}, {"DE550.ds.org", "DOV.dll"}},
         "GetProcAddress Error",
         ERROR_PROC_NOT_FOUND},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        DeleteFileA(log_path().c_str());
        MakerTree tree(r.name, r.files);
        Proxy proxy;
        ASSERT_TRUE(proxy.ok()) << proxy.error();
        TW_IDENTITY id = blank_identity();
        // The source itself answers success, as "DS_Entry res =  0" in the log shows; the failure
        // is put in its place by the proxy.
        EXPECT_EQ(proxy.entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_FAILURE);
        EXPECT_STREQ(id.ProductName, "Dezode QJ-5") << "the source's own name";

        char hr[64];
        // Uppercase digits here, unlike the attach line: 8007007E for the missing library,
        // 8007007F for the missing export.
        snprintf(hr, sizeof hr, "GetScannerInfo hr = %08X", unsigned(HRESULT_FROM_WIN32(r.error)));
        // Read while the proxy is still loaded, so the list has no detach line.
        EXPECT_SEQUENCE(log_texts(), {
                                      attach_line(S_OK),
                                      entry_line(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id),
                                      "DS_Entry res =  0",
                                      "GetScannerInfo start",
                                      "GetScannerInfo pPath = " + tree.dir() + "DOV.dll",
                                      r.failure,
                                      hr,
                                  });
    }
}

TEST_F(Failure, SimulationNeedsNoLibrary)
{
    ini_set("DE550", "Dov_Simulation", "1");
    MakerTree tree("no_library_simulated", {{"DE550.ds.org", "DE550.ds.org"}});
    Proxy proxy;
    ASSERT_TRUE(proxy.ok()) << proxy.error();
    TW_IDENTITY id = blank_identity();
    EXPECT_EQ(proxy.entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
    EXPECT_STREQ(id.ProductName, "Dezode KDM550 TWAIN");
    // The log shows that the library path was not even tried, which the product name alone could
    // not tell.
    for (const std::string &line : log_texts())
        EXPECT_EQ(line.find("GetScannerInfo"), std::string::npos) << line;
}

TEST_F(Failure, LibraryFolderGoneAfterTheLoadFailsTheIdentity)
{
    load();
    RegistryValue dir(HKEY_LOCAL_MACHINE, kWindowsKey, "ProgramFilesDir");
    // Removed after a good load, so the query has to look the folder up again; a folder remembered
    // from the load would let it succeed.
    dir.remove();
    TW_IDENTITY id = blank_identity();
    EXPECT_EQ(proxy->entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_FAILURE);
    EXPECT_STREQ(id.ProductName, "Dezode QJ-5");
    EXPECT_EQ(dov.entries(), 0);
    std::vector<std::string> log = log_texts();
    ASSERT_GE(log.size(), 2u);
    // No pPath line stands between the two, since the lookup fails before there is a path to log.
    // 80070002 is ERROR_FILE_NOT_FOUND as an HRESULT.
    EXPECT_SEQUENCE((std::vector<std::string>(log.end() - 2, log.end())),
                 {"GetScannerInfo start", "GetScannerInfo hr = 80070002"});
}

} // namespace
