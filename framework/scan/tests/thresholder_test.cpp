// The software thresholder at the driver's start and end: THR.DLL from the
// driver's own folder, its nine entries, and each way it can fail.
#include "selection_fixture.h"

#include "ini_fixture.h"
#include "loaded_module.h"
#include "stand_ins.h"
#include "thr_hooks.h"

namespace {

using Calls = std::vector<std::string>;

// Model 150 asks for software thresholding.
const SDKDefaultValueRowC kThresholding[] = {
    SDKDefaultGroup(150), SDKDefaultText(12001, "PAT-150"), SDKDefaultNumber(13400, 1), SDKDefaultEnd(),
};

// A THR.DLL stand-in of the program's folder, loaded by the path the driver uses.
class ThrLibrary : public LoadedModule {
public:
    // The driver loads the same path, so both share one module and this object sees what the
    // driver did to it. The reset gives each test a fresh journal; a file that does not load
    // leaves the object false and is no error here.
    explicit ThrLibrary(const char *file) : LoadedModule(program_file(file))
    {
        if (handle())
            proc<ThrTestResetProc>("ThrTestReset")();
    }

    Calls journal()
    {
        // A first read without a buffer gives the number of entries; each entry is then copied by
        // its index.
        auto read = proc<ThrTestJournalProc>("ThrTestJournal");
        Calls out;
        LONG n = read(0, nullptr, 0);
        for (LONG i = 0; i < n; ++i) {
            char text[64] = {0};
            read(i, text, sizeof text);
            out.push_back(text);
        }
        return out;
    }
    void status(const char *entry, LONG value) { proc<ThrTestSetStatusProc>("ThrTestSetStatus")(entry, value); }
    void version(const char *text) { proc<ThrTestSetVersionProc>("ThrTestSetVersion")(text); }
    bool initialised() { return proc<ThrTestInitialisedProc>("ThrTestInitialised")() != 0; }
};

class ThresholderTest : public SelectionTest {
protected:
    void SetUp() override
    {
        // The defaults are set before create(), so that the driver started later finds them;
        // kThresholding is static because the script keeps only a pointer to it.
        SelectionTest::SetUp();
        test_driver_script().defaults = kThresholding;
        set_selection(TEST_MODEL, "None");
    }
};

// The calls of a start in which nothing fails. The modes are asked for from the last index down
// (2, 1, 0), and the version text is fetched last, so a start that stops early leaves a prefix of
// this list.
const Calls kOpened = {"ThrInit()", "ThrEnum()", "ThrPropNum(2)", "ThrPropNum(1)", "ThrPropNum(0)", "ThrOpen(0x2000000)",
                       "ThrVerLen()", "ThrVerCopy()"};

TEST_F(ThresholderTest, IsLoadedOpenedAndFreed)
{
    ThrLibrary thr("THR.dll");
    ASSERT_TRUE(thr);
    create();
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(thr.journal(), kOpened);
    SDKThresholderC &t = driver->m_thresholder;
    EXPECT_TRUE(t.IsLoaded());
    EXPECT_EQ(t.m_modes, (std::vector<LONG>{4, 5, 3})); // kinds 3, 2, 1 from the last
    EXPECT_STREQ(t.m_version, "Stand-in Thresholder 1.0");
    EXPECT_EQ(t.m_openType, 5);
    EXPECT_NE(t.m_context.write, nullptr);
    EXPECT_EQ(t.m_context.settings.word2, 31);
    EXPECT_TRUE(thr.initialised());
    ASSERT_EQ(PixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
    block = nullptr;
    // The end adds its two calls in this order: what ThrOpen opened is closed before ThrInit is
    // undone.
    Calls closed = kOpened;
    closed.insert(closed.end(), {"ThrClose()", "ThrDeInit()"});
    EXPECT_EQ(thr.journal(), closed);
    EXPECT_FALSE(thr.initialised());
}

TEST_F(ThresholderTest, NotLoadedWhenTheModelDoesNotAskForIt)
{
    ThrLibrary thr("THR.dll");
    // Takes back the defaults of SetUp, so that the untouched journal is due to the model alone.
    test_driver_script().defaults = nullptr;
    create();
    ASSERT_EQ(start(), 0);
    EXPECT_TRUE(thr.journal().empty());
    EXPECT_FALSE(driver->m_thresholder.IsLoaded());
}

// Every failure is traced only: the start succeeds without the thresholder.
TEST_F(ThresholderTest, FailuresLeaveTheDriverWithoutIt)
{
    // The rows follow the order of the start. A failed ThrInit is not undone, a later failure up
    // to ThrOpen is answered with ThrDeInit but no ThrClose, and a failed ThrVerLen costs only the
    // version text: the journal lacks its last entry, ThrVerCopy, and the thresholder stays
    // loaded.
    struct Row {
        const char *file;
        const char *entry; // the entry made to fail (null: none)
        Calls journal;
        bool loaded;
        const char *version;
    } rows[] = {
        {"thr_noprophndl.dll", nullptr, {}, false, "Picture Elements Thresholder Not Used"},
        {"thr_initfail.dll", nullptr, {"ThrInit()"}, false, "Picture Elements Thresholder Not Used"},
        {"THR.dll", "ThrEnum", {"ThrInit()", "ThrEnum()", "ThrDeInit()"}, false, "Picture Elements Thresholder Not Used"},
        {"THR.dll", "ThrOpen",
         {"ThrInit()", "ThrEnum()", "ThrPropNum(2)", "ThrPropNum(1)", "ThrPropNum(0)", "ThrOpen(0x2000000)", "ThrDeInit()"},
         false, "Picture Elements Thresholder Not Used"},
        {"THR.dll", "ThrVerLen", {kOpened.begin(), kOpened.end() - 1}, true, ""},
        {"no_such_thr.dll", nullptr, {}, false, "Picture Elements Thresholder Not Used"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.file) + " " + (r.entry ? r.entry : ""));
        ThrLibrary thr(r.file);
        // Set after the constructor's reset and before the start, on the module that the driver is
        // about to load.
        if (r.entry)
            thr.status(r.entry, 3);
        SDKThresholderTestSetFile(r.file);
        test_driver_script().deviceCalls.clear();
        create();
        ASSERT_EQ(start(), 0);
        // The row of the missing file has no module and so no journal to ask.
        if (thr) {
            EXPECT_EQ(thr.journal(), r.journal);
        }
        EXPECT_EQ(driver->m_thresholder.IsLoaded(), r.loaded);
        EXPECT_STREQ(driver->m_thresholder.m_version, r.version);
        if (!r.loaded) {
            EXPECT_TRUE(driver->m_thresholder.m_modes.empty());
        }
        ASSERT_EQ(PixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
        block = nullptr;
        // Holds for the failed rows as well as for the loaded one: after the driver's end no
        // ThrInit is left open.
        if (thr) {
            EXPECT_FALSE(thr.initialised());
        }
    }
}

// Only the driver's own folder and the system folder are searched.
TEST_F(ThresholderTest, TheCurrentFolderIsNeverSearched)
{
    std::string folder = temp_path("thr_cwd");
    CreateDirectoryA(folder.c_str(), nullptr);
    // The copy has a name that exists in this folder alone, so a load could succeed only through
    // the current folder.
    std::string copy = folder + "\\thr_cwd_only.dll";
    ASSERT_TRUE(CopyFileA((program_file("THR.dll")).c_str(), copy.c_str(), FALSE));
    char previous[MAX_PATH] = {0};
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    SDKThresholderTestSetFile("thr_cwd_only.dll");
    create();
    // EXPECT and not ASSERT from here on: a failure must still reach the lines that restore the
    // current folder and delete the copy.
    EXPECT_EQ(start(), 0);
    EXPECT_FALSE(driver->m_thresholder.IsLoaded());
    // Shows that the module was not even mapped; a ThrLibrary in this test would load it and spoil
    // the check.
    EXPECT_EQ(GetModuleHandleA("thr_cwd_only.dll"), nullptr);
    // Restored first, as Windows does not remove a folder that is a process's current one.
    SetCurrentDirectoryA(previous);
    DeleteFileA(copy.c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST_F(ThresholderTest, AVersionTextOf512BytesOrMoreIsNotTaken)
{
    ThrLibrary thr("THR.dll");
    thr.version(std::string(511, 'v').c_str()); // 512 with its terminator
    create();
    ASSERT_EQ(start(), 0);
    EXPECT_TRUE(driver->m_thresholder.IsLoaded());
    EXPECT_STREQ(driver->m_thresholder.m_version, "");
    // The length alone decides: ThrVerCopy is not called, and the thresholder stays in use without
    // a version text.
    EXPECT_EQ(thr.journal().back(), "ThrVerLen()");
}

} // namespace
