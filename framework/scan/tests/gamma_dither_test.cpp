// Gamma table and dither pattern files through PixMain (PIX_DRV_READGAMMAFILE
// and PIX_DRV_READDITHERFILE) on a test driver that has the tags: the file
// chosen through the file-open seam, its values in the tags, and each way a
// file can be refused.
#include "scan_fixture.h"

#include "dialog_harness.h"
#include "gamma_dither.h"

#include <dlgs.h>

#include <climits>
#include <cstring>
#include <fstream>

namespace {

constexpr WORD kGammaCount = 1371, kGammaTable = 1387;
constexpr WORD kDitherHeight = 1304, kDitherWidth = 1336, kDitherPattern = 1352;
constexpr WORD kLoneWidth = 1337, kLonePattern = 1353; // a pattern whose height tag is missing
constexpr WORD kBarePattern = 1354;                      // a pattern without size tags
constexpr WORD kWideCount = 1370, kWideTable = 1386;     // a count tag that offers more than 65535

std::string g_chosen;    // the file the seam answers; empty: cancelled
int g_dialogs = 0;

BOOL chosen_file(OPENFILENAMEA *ofn)
{
    ++g_dialogs;
    if (g_chosen.empty())
        return FALSE;
    lstrcpynA(ofn->lpstrFile, g_chosen.c_str(), LONG(ofn->nMaxFile));
    return TRUE;
}

std::string temp_file(const std::string &bytes)
{
    char folder[MAX_PATH] = {0}, path[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, folder);
    GetTempFileNameA(folder, "pxg", 0, path);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

class TableFiles : public ScanTest {
protected:
    void SetUp() override
    {
        scan_extra_tags() = {
            {"GammaCount", kGammaCount, 'L', FixtureChoice::MakeList({1, 3, 256}, 256)},
            {"GammaTable", kGammaTable, 'L', FixtureChoice::MakeRange(0, 65535, 1, 0)},
            {"DitherHeight", kDitherHeight, 'L', FixtureChoice::MakeRange(1, 32, 1, 8)},
            {"DitherWidth", kDitherWidth, 'L', FixtureChoice::MakeRange(1, 64, 1, 8)},
            {"DitherPattern", kDitherPattern, 'L', FixtureChoice::MakeRange(0, 65535, 1, 0)},
            {"LoneWidth", kLoneWidth, 'L', FixtureChoice::MakeRange(1, 64, 1, 8)},
            {"LonePattern", kLonePattern, 'L', FixtureChoice::MakeRange(0, 65535, 1, 0)},
            {"BarePattern", kBarePattern, 'L', FixtureChoice::MakeRange(0, 65535, 1, 0)},
            {"WideCount", kWideCount, 'L', FixtureChoice::MakeRange(1, 100000, 1, 256)},
            {"WideTable", kWideTable, 'L', FixtureChoice::MakeRange(0, 65535, 1, 0)},
        };
        ScanTest::SetUp();
        scan_extra_tags().clear();
        SDKOpenFileTestSetHook(chosen_file);
        g_dialogs = 0;
    }
    void TearDown() override
    {
        SDKOpenFileTestSetHook(nullptr);
        for (const std::string &f : m_files)
            EXPECT_TRUE(DeleteFileA(f.c_str())) << f << ": the reader left it open";
        ScanTest::TearDown();
    }
    void Choose(const std::string &bytes)
    {
        g_chosen = temp_file(bytes);
        m_files.push_back(g_chosen);
    }
    std::vector<LONG> Values(WORD tag)
    {
        SDKTagBaseC *t = driver->FindTag(tag);
        std::vector<LONG> v;
        for (LONG i = 0, n = driver->TagGetLength(tag); i < n; ++i)
            v.push_back(t->GetLong(i));
        return v;
    }
    LONG Gamma() { return call(PIX_DRV_READGAMMAFILE, kGammaTable, 0); }
    LONG Dither(WORD pattern = kDitherPattern) { return call(PIX_DRV_READDITHERFILE, pattern, 0); }

    std::vector<std::string> m_files;
};

TEST_F(TableFiles, GammaFileSetsTheCountAndTheTable)
{
    Choose("x\r\n3\r\n0\r\n128\r\n255\r\n");
    EXPECT_EQ(Gamma(), 0);
    EXPECT_EQ(Values(kGammaCount), std::vector<LONG>{3});
    EXPECT_EQ(Values(kGammaTable), (std::vector<LONG>{0, 128, 255}));
    EXPECT_EQ(g_dialogs, 1);
}

TEST_F(TableFiles, GammaFilesThatAreRefused)
{
    struct Row {
        const char *name;
        std::string bytes;
        LONG status;
        std::vector<LONG> count, table; // the tags afterwards
    } rows[] = {
        {"a count the tag does not offer", "x\r\n4\r\n1\r\n2\r\n3\r\n4\r\n", PIX_ERR_BAD_PARAMETER, {256}, {0}},
        {"an entry that starts with a blank", "x\r\n3\r\n7\r\n 8\r\n9\r\n", PIX_ERR_BAD_PARAMETER, {3}, {7, 0, 0}},
        {"a file that ends early", "x\r\n3\r\n7\r\n", PIX_ERR_BAD_PARAMETER, {3}, {7, 0, 0}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(call(PIX_TAG_SET_DEFAULT, 0), 0);
        Choose(r.bytes);
        EXPECT_EQ(Gamma(), status_of(r.status));
        EXPECT_EQ(Values(kGammaCount), r.count);
        EXPECT_EQ(Values(kGammaTable), r.table);
    }
}

// Every entry modulo 65536, also those of 2^31 and more.
TEST_F(TableFiles, GammaValuesKeepTheirLow16BitsAndLongLinesContinue)
{
    // The first line holds 81 bytes, one dropped, and the count on what is left.
    Choose(std::string(81, 'x') + "Z3\r\n70000\r\n99999999999\r\n5\r\n");
    EXPECT_EQ(Gamma(), 0);
    EXPECT_EQ(Values(kGammaTable), (std::vector<LONG>{70000 - 65536, 59391, 5}));
    Choose("x\r\n3\r\n2147483648\r\n4294967297\r\n65535\r\n");
    EXPECT_EQ(Gamma(), 0);
    EXPECT_EQ(Values(kGammaTable), (std::vector<LONG>{0, 1, 65535}));
    // A count is taken whole (saturated), an entry by its low 16 bits.
    struct Row {
        const char *text;
        LONG whole, low16, digits;
    } rows[] = {{"99999999999x", LONG_MAX, 59391, 11}, {"2147483648", LONG_MAX, 0, 10},
                {"4294967297", LONG_MAX, 1, 10},      {"65536", 65536, 0, 5},
                {"12 3", 12, 12, 2},                  {" 1", 0, 0, 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        const SDKDecimalC d = SDKReadDecimal(r.text);
        EXPECT_EQ(d.whole, r.whole);
        EXPECT_EQ(LONG(d.low16), r.low16);
        EXPECT_EQ(d.digits, r.digits);
    }
}

// A count above 65535 goes to its count tag first, as every count does;
// the table then refuses a length beyond its 65535 elements.
TEST_F(TableFiles, ACountAbove65535IsCheckedByTheCountTagFirst)
{
    Choose("x\r\n70000\r\n1\r\n2\r\n");
    EXPECT_EQ(call(PIX_DRV_READGAMMAFILE, kWideTable, 0), status_of(PIX_ERR_BAD_PARAMETER));
    EXPECT_EQ(Values(kWideCount), std::vector<LONG>{70000}) << "the count tag offers it";
    EXPECT_EQ(Values(kWideTable), std::vector<LONG>{0});
    // A count tag that does not offer it refuses it before anything is set.
    Choose("x\r\n70000\r\n1\r\n2\r\n");
    EXPECT_EQ(Gamma(), status_of(PIX_ERR_BAD_PARAMETER));
    EXPECT_EQ(Values(kGammaCount), std::vector<LONG>{256});
}

TEST_F(TableFiles, ACancelledDialogOrAMissingTagChangesNothing)
{
    g_chosen.clear();
    SDKTagBaseC *table = driver->FindTag(kGammaTable), *count = driver->FindTag(kGammaCount);
    EXPECT_EQ(driver->ReadGammaTable(table, count, nullptr), PIX_ERR_CANCEL);
    EXPECT_EQ(Dither(), status_of(PIX_ERR_CANCEL));
    EXPECT_EQ(Values(kGammaCount), std::vector<LONG>{256});
    EXPECT_EQ(g_dialogs, 2);
    // No table tag: 0 before any dialog.
    EXPECT_EQ(call(PIX_DRV_READGAMMAFILE, 1384, 0), 0);
    EXPECT_EQ(call(PIX_DRV_READDITHERFILE, 1349, 0), 0);
    EXPECT_EQ(g_dialogs, 2);
    // A file that is not there.
    g_chosen = "C:\\no\\such\\file.pxg";
    EXPECT_EQ(Gamma(), status_of(PIX_ERR_FILE_OPEN));
}

TEST_F(TableFiles, DitherFileFillsThePatternRowByRow)
{
    Choose("pattern\r\n4 4\r\n1 2 3 4\r\n5 6 7 8\r\n9 10 11 12\r\n13 14 15 16\r\n");
    EXPECT_EQ(Dither(), 0);
    EXPECT_EQ(Values(kDitherWidth), std::vector<LONG>{4});
    EXPECT_EQ(Values(kDitherHeight), std::vector<LONG>{4});
    EXPECT_EQ(Values(kDitherPattern), (std::vector<LONG>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    // Two separators in a row give an entry 0; a short row ends in zeros.
    Choose("pattern\r\n4 2\r\n1  2 3 4\r\n7\r\n");
    EXPECT_EQ(Dither(), 0);
    EXPECT_EQ(Values(kDitherPattern), (std::vector<LONG>{1, 0, 2, 3, 7, 0, 0, 0}));
    // Entries keep their low 16 bits.
    Choose("pattern\r\n2 1\r\n4294967297 99999999999\r\n");
    EXPECT_EQ(Dither(), 0);
    EXPECT_EQ(Values(kDitherPattern), (std::vector<LONG>{1, 59391}));
}

// W = H = 0 without size tags: nothing to read, an empty pattern.
TEST_F(TableFiles, ADitherFileOfNoSizeIsAnEmptyPattern)
{
    const LONG blocks = PixTestLiveBlocks();
    Choose("pattern\r\n0 0\r\n");
    EXPECT_EQ(Dither(kBarePattern), 0);
    EXPECT_EQ(Values(kBarePattern), std::vector<LONG>{});
    EXPECT_EQ(PixTestLiveBlocks(), blocks);
}

TEST_F(TableFiles, DitherFilesThatAreRefused)
{
    const LONG blocks = PixTestLiveBlocks();
    struct Row {
        const char *name;
        std::string bytes;
        WORD pattern;
    } rows[] = {
        {"more than 1024 entries", "x\r\n33 32\r\n", kDitherPattern},
        {"no entries", "x\r\n0 4\r\n", kDitherPattern},
        {"a size the tags do not offer", "x\r\n65 1\r\n1\r\n", kDitherPattern},
        {"one size tag and W other than H", "x\r\n4 2\r\n1 2 3 4\r\n5 6 7 8\r\n", kLonePattern},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Choose(r.bytes);
        EXPECT_EQ(Dither(r.pattern), status_of(PIX_ERR_BAD_PARAMETER));
        EXPECT_EQ(Values(r.pattern), std::vector<LONG>{0}) << "nothing written";
    }
    EXPECT_EQ(PixTestLiveBlocks(), blocks);
}

// The real file-open dialog: found on this thread while it is up, saved,
// given the file's name and confirmed with OK.
struct OpenDialogUser {
    static OpenDialogUser *current;
    std::string file;
    bool seen = false;
    int ticksOpen = 0; // since the name went in; at 100 the dialog is cancelled

    static BOOL CALLBACK Find(HWND w, LPARAM found)
    {
        char name[16] = {0};
        GetClassNameA(w, name, sizeof name);
        if (IsWindowVisible(w) && !strcmp(name, "#32770")) {
            *reinterpret_cast<HWND *>(found) = w;
            return FALSE;
        }
        return TRUE;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        HWND dialog = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), Find, LPARAM(&dialog));
        if (!dialog || !current)
            return;
        if (current->seen) {
            if (++current->ticksOpen == 100) {
                ADD_FAILURE() << "the file-open dialog stayed open";
                PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            }
            return;
        }
        current->seen = true;
        DialogHarness::Pump(300); // so that the folder view has filled
        SaveDialogPng(dialog, "open-gamma-file");
        SetDlgItemTextA(dialog, edt1, current->file.c_str());
        SetDlgItemTextA(dialog, cmb13, current->file.c_str());
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    }
};
OpenDialogUser *OpenDialogUser::current = nullptr;

TEST_F(TableFiles, TheRealOpenDialogChoosesTheGammaFile)
{
    Choose("x\r\n3\r\n0\r\n128\r\n255\r\n");
    SDKOpenFileTestSetHook(nullptr);
    OpenDialogUser user;
    user.file = g_chosen;
    OpenDialogUser::current = &user;
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, OpenDialogUser::Tick);
    EXPECT_EQ(Gamma(), 0);
    KillTimer(nullptr, timer);
    OpenDialogUser::current = nullptr;
    EXPECT_TRUE(user.seen) << "no file-open dialog showed";
    EXPECT_EQ(Values(kGammaCount), std::vector<LONG>{3});
    EXPECT_EQ(Values(kGammaTable), (std::vector<LONG>{0, 128, 255}));
}

} // namespace
