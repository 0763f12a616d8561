// The driver's own dialog callbacks, buttons and help in the installed
// module: real dialogs opened through PixMain on the started driver over
// the simulated scanner, the feeder's snapshot messages in the simulator's
// journal and the callbacks' lines in the driver log.
#include "companion_hooks.h"
#include "dialog_harness.h"
#include "dialog_functions.h"
#include "dialog_records.h"
#include "driver_log.h"
#include "log_lines.h"
#include "values.h"
#include "window_text.h"
#include "module_fixture.h"
#include "registry_guard.h"
#include "sti_hooks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

// Registry places the tests read or redirect: ProgramFilesDir and CommonFilesDir live under the
// first key, the help library's location under the second. A test that points them at a folder
// that does not exist does so through RegistryValueGuard.
constexpr const char *kWindowsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char *kSharedKey = "SOFTWARE\\Dezode Electronics Inc.\\Shared Files";

// Feeder journal entries of the snapshot messages.
const std::string kSaveAll = "feeder.DrvSend 0x343 0x0";
const std::string kFlushAll = "feeder.DrvSend 0x344 0x0";
const std::string kRestoreAll = "feeder.DrvSend 0x345 0x0";
const std::string kSaveArea = "feeder.DrvSend 0x343 0x57b"; // AutoSize, 1403
const std::string kFlushArea = "feeder.DrvSend 0x344 0x57b";
const std::string kRestoreArea = "feeder.DrvSend 0x345 0x57b";

// Reads the dialog item itself, whereas click and checked go one level down, through ControlChild,
// to the button inside the item.
std::string item_text(HWND dialog, int id) { return text_of(GetDlgItem(dialog, id)); }

// A click on the button inside an SDK control (runs nested dialogs inline).
void click(HWND dialog, int id)
{
    // The expectations do not end the helper, so a missing or disabled button is reported with its
    // control number and the script still goes on to close the dialog. An assertion that left the
    // script early could leave a modal dialog open and the test hanging.
    HWND button = ControlChild(dialog, id);
    EXPECT_NE(button, nullptr) << "control " << id;
    EXPECT_TRUE(IsWindowEnabled(button)) << "control " << id;
    // SendMessageA returns only after the click has been handled. When the button opens a modal
    // dialog, that dialog's script has run and the dialog has closed before the caller's next
    // statement, which is why scripts can press the outer dialog's button straight after click.
    SendMessageA(button, BM_CLICK, 0, 0);
}

// A control that is not there gives a null window, SendMessageA then answers 0, and the result is
// simply false with no failure recorded.
bool checked(HWND dialog, int id) { return SendMessageA(ControlChild(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

std::string hex(const void *p)
{
    // Ten characters and the terminator fit, because unsigned long has 32 bits on Windows. The
    // eight padded digits have to match the form used in the driver log and the help journals; a
    // null pointer gives 0x00000000.
    char text[16];
    snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(p)));
    return text;
}

// Every save of a tag is matched by one flush or restore of it, never
// before the save, so that the feeder's save stack ends where it began.
void expect_balanced(const std::vector<std::string> &snapshots)
{
    // Depth is kept per tag, so an AutoSize save nested in a save of all tags is counted apart
    // from it. For save all, save area, flush area, restore all, the 0x0 counter runs 1, 0 and the
    // 0x57b counter 1, 0. The order between different tags is not checked here; the tests compare
    // the full list for that.
    std::map<std::string, int> depth;
    for (const std::string &e : snapshots) {
        // The tag is whatever follows the last space: "feeder.DrvSend 0x344 0x57b" gives "0x57b".
        std::string tag = e.substr(e.rfind(' ') + 1);
        // 0x343 opens a level and 0x340 is neither a save nor an end of one, so it is passed over.
        // Whatever else the caller hands in counts as an end, which is why the list must hold
        // snapshot messages alone.
        if (e.find(" 0x343 ") != std::string::npos)
            ++depth[tag];
        else if (e.find(" 0x340 ") == std::string::npos && --depth[tag] < 0)
            ADD_FAILURE() << "no save before " << e;
    }
    // A positive rest is a save that was never ended. A tag that went below zero and stayed there
    // is reported a second time here.
    for (const auto &d : depth)
        EXPECT_EQ(d.second, 0) << "tag " << d.first;
}

// The installed module loaded afresh with a created (and started) driver
// and the module's test seams on it.
struct StartedDriver : StartedModule {
    // Bases are built before members, so the module is loaded and the driver created before the
    // seams are attached to them. On the way out the seams go first, while the StartedModule part
    // still exists. Pass false to have the driver created without being started.
    explicit StartedDriver(bool start = true) : StartedModule(installed_driver(), start), seams(m, d)
    {
        // Folds the seams' state into the inherited flag, so that one ASSERT_TRUE(s.ok) in a test
        // covers loading, starting and the seams together.
        ok = ok && seams.ok();
    }
    // The driver object, for the module's exported functions.
    SDKDriverBaseC *driver() const { return seams.driver(); }
    TestHooks seams;
};

// Common ground of the dialog tests. A typical test builds a StartedDriver, calls fresh, sets a
// script that acts inside the dialogs, sends the message that opens one, and then compares the
// harness's list of opened dialogs, the feeder's snapshots and the log. The script must be set
// before the message is sent, since a modal dialog runs to its end within that call.
class DriverDialogs : public InstalledModule {
protected:
    void SetUp() override
    {
        InstalledModule::SetUp();
        PixLocTestReset();
        // Many expectations look for lines in the driver log, so logging is switched on before the
        // test body creates its driver, and the old log is deleted so that lines of an earlier
        // test cannot satisfy them.
        ini_set("DE550", "WriteLog", "1");
        DeleteFileA(DriverLogPath());
    }
    void TearDown() override
    {
        // Drops the translations and language a test has set, before the base class takes its own
        // part down; otherwise they would carry over into the next test.
        PixLocTestReset();
        InstalledModule::TearDown();
    }
    // The snapshot messages of the dialogs' callbacks; the colour probe's
    // own save and restore of the format tags (258, 277), which the start's
    // mode refresh and the update rules bracket by themselves, only balanced.
    std::vector<std::string> snapshots() const
    {
        // The journal is filtered by the common start 0x34 and then narrowed to four messages. The
        // blanks around each number make it match the message field alone: the tag stands last and
        // has no blank after it.
        std::vector<std::string> out, probe;
        for (const std::string &e : journal("feeder.DrvSend 0x34"))
            for (const char *m : {" 0x340 ", " 0x343 ", " 0x344 ", " 0x345 "})
                if (e.find(m) != std::string::npos) {
                    // Compares the last six characters with the format tags, 0x102 being 258 and
                    // 0x115 being 277. The leading blank makes the whole tag match, not just its
                    // last digits, and the size test keeps the start position from wrapping below
                    // zero.
                    bool format = e.size() > 6 && (e.compare(e.size() - 6, 6, " 0x102") == 0 ||
                                                   e.compare(e.size() - 6, 6, " 0x115") == 0);
                    (format ? probe : out).push_back(e);
                }
        // The probe's entries are checked at this point and then dropped, so calling snapshots can
        // itself record a failure even if the caller ignores the list.
        expect_balanced(probe);
        return out;
    }
    std::vector<std::string> log() const { return DriverLogLines(DriverLogPath()); }
    // index_of answers a negative number when the line is not found. The tests that check an order
    // use it directly and start each search at the previous hit.
    bool logged(const std::string &line) const { return index_of(log(), line) >= 0; }
    // Marks the start of a row: what the journal, the log and the list of opened dialogs hold
    // afterwards comes from that row. Called after the driver was started, it also discards the
    // start's own traffic. The harness's script and its collected message boxes are left alone;
    // expect_no_boxes empties the latter.
    void fresh()
    {
        hooks.clearJournal();
        DeleteFileA(DriverLogPath());
        harness.opened.clear();
    }
    void expect_no_boxes()
    {
        for (const HarnessBox &box : harness.boxes)
            ADD_FAILURE() << box.caption << ": " << box.text;
        // Emptied after reporting, so that a box is blamed on the row that raised it and not on
        // the following ones as well.
        harness.boxes.clear();
    }
};

// ---- the export table ----

std::vector<std::string> export_names(HMODULE module)
{
    std::vector<std::string> names;
    // A module handle is the address at which the image is mapped, and the RVAs in its headers are
    // offsets from it. The 32-bit header type fits because the tested module is a 32-bit one.
    auto base = reinterpret_cast<const BYTE *>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // An image without an export directory yields an empty list, not a read of the headers as if
    // they were a table.
    if (!dir.VirtualAddress)
        return names;
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
    auto rvas = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
    // Walks the name table, so a function exported by ordinal alone does not appear in the result.
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.push_back(reinterpret_cast<const char *>(base + rvas[i]));
    return names;
}

// The callbacks only decorated, SDKMoreDialogFunc and the help functions
// decorated, the other button functions plain: exactly one form of each;
// the test seams plain.
TEST_F(DriverDialogs, ExportTableSpellsEachNameOnce)
{
    LoadedModule m(installed_driver());
    ASSERT_NE(m.handle(), nullptr);
    std::vector<std::string> names = export_names(m.handle());
    // Only plain gets its names here; decorated starts empty and is filled below with 22 callbacks
    // (seven dialogs with three each and ABOUTDIALOG with its start) and six button functions.
    std::vector<std::string> decorated, plain = {"DadDefaultFunc", "DadAutoSizeAreaFunc", "SDKRunScannerUtility"};
    const struct {
        const char *dialog;
        bool exits;
    } dialogs[] = {{"SETDIALOG", true},  {"EXTENDEDDIALOG", true},  {"AREADIALOG", true},      {"EXTENDEDAREADIALOG", true},
                   {"MOREDIALOG", true}, {"ABOUTDIALOG", false},    {"AUTOSIZEDIALOG1", true}, {"AUTOSIZEDIALOG2", true}};
    for (const auto &dialog : dialogs)
        for (const char *suffix : {"_start", "_exit", "_exitcancel"})
            if (dialog.exits || strcmp(suffix, "_start") == 0)
                decorated.push_back(std::string(dialog.dialog) + suffix);
    for (const char *name : {"SDKMoreDialogFunc", "ISISMainHelpFunc", "ISISAreaHelpFunc", "TwainMainHelpFunc",
                             "TwainAreaHelpFunc", "ISISMoreHelpFunc"})
        decorated.push_back(name);
    // Counts instead of searching, so the checks below tell one export from a duplicate as well as
    // from none.
    auto has = [&](const std::string &name) { return std::count(names.begin(), names.end(), name); };
    for (const std::string &name : decorated) {
        SCOPED_TRACE(name);
        // The stdcall form on 32-bit Windows: a leading underscore and the bytes of arguments,
        // here two parameters of four bytes. SETDIALOG_start must therefore appear as
        // _SETDIALOG_start@8, and neither bare nor without the underscore.
        EXPECT_EQ(has("_" + name + "@8"), 1);
        EXPECT_EQ(has(name), 0);
        EXPECT_EQ(has(name + "@8"), 0);
    }
    for (const std::string &name : plain) {
        SCOPED_TRACE(name);
        EXPECT_EQ(has(name), 1);
        EXPECT_EQ(has("_" + name + "@8"), 0);
        EXPECT_EQ(has(name + "@8"), 0);
    }
    // The loops above check only names that should exist, so the exit callback that ABOUTDIALOG
    // does not have needs its own check in both spellings.
    EXPECT_EQ(has("ABOUTDIALOG_exit"), 0);
    EXPECT_EQ(has("_ABOUTDIALOG_exit@8"), 0);
    // The test seams, plain and named as such: exactly these.
    const std::vector<std::string> seams = {"DE550TestHookDriver", "DE550TestHookSetTagAscii", "DE550TestHookTagAscii",
                                            "DE550TestHookTagLong", "DE550TestHookTagText"};
    std::vector<std::string> hooks;
    for (const std::string &name : names)
        if (name.find("TestHook") != std::string::npos)
            hooks.push_back(name);
    // Makes the comparison independent of the table's order. The expected list must itself stay in
    // byte order, so a new hook has to be inserted at its sorted place.
    std::sort(hooks.begin(), hooks.end());
    EXPECT_EQ(hooks, seams);
}

// ---- the settings dialog and the dialogs nested in it ----

// Cancel answers -4526 with RETURN after the feeder's restore and the update
// rules with no sender; OK only flushes.
TEST_F(DriverDialogs, SetDialogKeepsTheFeederWithTheRunner)
{
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    // Both rows start with a save of all tags; the button decides how it ends. The closing column
    // is the name the log gives to the callback that runs, and the test uses it to bracket that
    // callback's lines.
    const struct {
        int button;
        LONG answer;
        std::vector<std::string> feeder;
        const char *closing;
    } rows[] = {
        {IDCANCEL, PIX_ERR_CANCEL, {kSaveAll, kRestoreAll}, "SETDIALOG_cancel()"},
        {IDOK, 0, {kSaveAll, kFlushAll}, "SETDIALOG_exit()"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.closing);
        fresh();
        std::string note;
        // Runs while the dialog is open. The note has to be copied now, because the item is gone
        // once the button has closed the dialog.
        harness.SetScript([&](HWND dialog, const std::string &) {
            note = item_text(dialog, 1066);
            PressButton(dialog, row.button);
        });
        EXPECT_EQ(s.call(PIX_DRV_SET_DIALOG, 0, PIX_DRV_SET_DIALOG_RETURN), row.answer);
        EXPECT_EQ(harness.opened, std::vector<std::string>{"SETDIALOG"});
        EXPECT_EQ(note, "When \"Ambient light canceling mode\" active, maximum scanning length is set to A4.");
        EXPECT_EQ(snapshots(), row.feeder);
        auto lines = log();
        // Each search begins at the hit before it, so the four positions must rise strictly; the
        // comparisons below fail if a line is missing or out of turn.
        int start = index_of(lines, "SETDIALOG_start() start");
        int started = index_of(lines, "SETDIALOG_start() end", start);
        int closing = index_of(lines, std::string(row.closing) + " start", started);
        int closed = index_of(lines, std::string(row.closing) + " end", closing);
        EXPECT_GE(start, 0);
        EXPECT_GT(started, start);
        EXPECT_GT(closing, started);
        EXPECT_GT(closed, closing);
        // Searched from the closing callback's first line, which skips updates made while the
        // dialog was starting. After Cancel the update must fall inside the callback; after OK it
        // may be absent or come later, but not lie between the callback's start and end.
        int update = index_of(lines, "SDK_DRIVERC::update() start", closing);
        if (row.button == IDCANCEL) {
            EXPECT_GT(update, closing);
            EXPECT_LT(update, closed);
        } else {
            EXPECT_TRUE(update < 0 || update > closed);
        }
        expect_no_boxes();
    }
}

// The area dialogs save only AutoSize on the feeder, inside the settings
// dialog's save of every tag; the More dialog saves every tag.
TEST_F(DriverDialogs, NestedDialogsMatchEveryFeederSave)
{
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    // An inner value of 0 means that no second dialog is opened. IDOK and IDCANCEL are 1 and 2, so
    // both count as a real choice for the nested dialog. The feeder column shows the nesting: the
    // area dialog's pair closes before the outer dialog's own flush or restore.
    const struct {
        const char *name;
        DWORD message;
        int outer, inner;
        std::vector<std::string> opened, feeder;
    } rows[] = {
        {"area OK in a cancelled settings dialog", PIX_DRV_SET_DIALOG, IDCANCEL, IDOK,
         {"SETDIALOG", "AREADIALOG"}, {kSaveAll, kSaveArea, kFlushArea, kRestoreAll}},
        {"area cancelled in a confirmed settings dialog", PIX_DRV_SET_DIALOG, IDOK, IDCANCEL,
         {"SETDIALOG", "AREADIALOG"}, {kSaveAll, kSaveArea, kRestoreArea, kFlushAll}},
        {"area dialog alone", PIX_DRV_AREA_DIALOG, IDOK, 0, {"AREADIALOG"}, {kSaveArea, kFlushArea}},
        {"area dialog alone, cancelled", PIX_DRV_AREA_DIALOG, IDCANCEL, 0, {"AREADIALOG"}, {kSaveArea, kRestoreArea}},
        {"more dialog", PIX_DRV_SET_MORE, IDOK, 0, {"MOREDIALOG"}, {kSaveAll, kFlushAll}},
        {"more dialog, cancelled", PIX_DRV_SET_MORE, IDCANCEL, 0, {"MOREDIALOG"}, {kSaveAll, kRestoreAll}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        fresh();
        // One script serves both levels. The settings dialog clicks 1243, which runs this script
        // again for AREADIALOG inside the click, and presses its outer button only after that.
        // With inner at 0 the last branch applies, so an area dialog opened alone is closed with
        // the outer button.
        harness.SetScript([&](HWND dialog, const std::string &name) {
            if (name == "SETDIALOG" && row.inner) {
                click(dialog, 1243);
                PressButton(dialog, row.outer);
            } else if (name == "AREADIALOG" && row.inner) {
                PressButton(dialog, row.inner);
            } else {
                PressButton(dialog, row.outer);
            }
        });
        s.call(row.message, 0, PIX_DRV_SET_DIALOG_AREA); // with the settings dialog's area button
        EXPECT_EQ(harness.opened, row.opened);
        EXPECT_EQ(snapshots(), row.feeder);
        // The exact lists above already imply balance; this states the rule by itself, so a row
        // added with an unbalanced expectation still fails.
        expect_balanced(snapshots());
        expect_no_boxes();
    }
}

// Only the area dialogs' exit and cancel hand the feeder's status back, and
// the runner closes the dialog all the same.
TEST_F(DriverDialogs, AreaCallbacksAnswerTheFeedersStatus)
{
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    // Three of the six callbacks are expected to pass the failure on: both of AREADIALOG and the
    // exit of EXTENDEDAREADIALOG. The cancel of EXTENDEDAREADIALOG and the callbacks of the
    // settings and More dialogs answer 0 although their message fails as well.
    const struct {
        const char *callback;
        const char *failing;
        LONG answer;
    } rows[] = {
        {"_AREADIALOG_exit@8", "feeder.DrvSend 0x344 0x57b", PIX_ERR_SOFTWARE},
        {"_AREADIALOG_exitcancel@8", "feeder.DrvSend 0x345 0x57b", PIX_ERR_SOFTWARE},
        {"_EXTENDEDAREADIALOG_exit@8", "feeder.DrvSend 0x344 0x57b", PIX_ERR_SOFTWARE},
        {"_EXTENDEDAREADIALOG_exitcancel@8", "feeder.DrvSend 0x345 0x57b", 0},
        {"_SETDIALOG_exit@8", "feeder.DrvSend 0x344 0x0", 0},
        {"_MOREDIALOG_exitcancel@8", "feeder.DrvSend 0x345 0x0", 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.callback);
        fresh();
        auto callback = s.m.proc<SDKBUTTONFUNC>(row.callback);
        ASSERT_NE(callback, nullptr);
        hooks.fail(row.failing, 0, PIX_ERR_SOFTWARE);
        // The callback is called directly, with no dialog open and a null window, so its own
        // answer can be seen before the runner has dealt with it.
        EXPECT_EQ(callback(s.driver(), nullptr), row.answer);
        hooks.clearFailures();
        // One entry shows that the message really was sent and failed. Without this check an
        // answer of 0 could just as well come from a callback that sent nothing.
        EXPECT_EQ(journal(row.failing).size(), 1u);
    }
    // Through the dialog: its OK closes it although the flush failed.
    fresh();
    hooks.fail("feeder.DrvSend 0x344 0x57b", 0, PIX_ERR_SOFTWARE);
    harness.SetScript([](HWND dialog, const std::string &) { PressButton(dialog, IDOK); });
    // The RETURN flag makes the call hand back the dialog's result, here 0 for OK: the failed
    // flush does not show in it.
    EXPECT_EQ(s.call(PIX_DRV_AREA_DIALOG, 0, PIX_DRV_SET_DIALOG_RETURN), 0);
    hooks.clearFailures();
    EXPECT_EQ(harness.opened, std::vector<std::string>{"AREADIALOG"});
    EXPECT_EQ(harness.leftOpen, 0);
    EXPECT_EQ(snapshots(), (std::vector<std::string>{kSaveArea, kFlushArea}));
    expect_no_boxes();
}

// "Se&ttings..." (AutoSize on, DocumentPlace not 2) opens the size-detection
// area dialog on the area of the current length, the one without "&All
// Area" when ambient-light canceling is on; each confirmed choice writes its
// length, the common width 2550/300 and the other dialog's choice.
TEST_F(DriverDialogs, SizeDetectionAreaFollowsTheLength)
{
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    s.set_long(ISIS_TAG_AUTO_SIZE, 1);
    ASSERT_NE(s.get_long(ISIS_TAG_DOCUMENT_PLACE), 2);
    // Row by row: 2480/300 is 8.27 inches and selects 1062, 4200/300 is 14 inches and selects
    // 1060. With the cover value set 1060 is not available, so the same 14 inches falls to 1061.
    // The second row sets no length and depends on the first having written 1169/100, so the order
    // of these two matters.
    const struct {
        LONG length;  // in 1/300 inch; 0: as the row before left it
        LONG cover;   // CoverOpenedScan
        int shownOn;  // the radio checked at the start
        int pick;     // the radio confirmed
        std::pair<LONG, LONG> written;
        // The choice is also stored for the dialog that was not shown, as a position in that
        // dialog. AUTOSIZEDIALOG1 counts from 1060 and AUTOSIZEDIALOG2 from 1061, so picking 1062
        // writes 1 to AutoSizeAreaUI2 or 2 to AutoSizeAreaUI1. Picking 1060 or 1061 in the first
        // dialog both give 0 for the second.
        const char *other;
        LONG otherValue;
    } rows[] = {
        {0, 0, 1060, 1061, {1169, 100}, "AutoSizeAreaUI2", 0}, // the driver's default length
        {0, 0, 1061, 1061, {1169, 100}, "AutoSizeAreaUI2", 0}, // reopens on A4
        {2480, 0, 1062, 1060, {14, 1}, "AutoSizeAreaUI2", 0},
        {4200, 0, 1060, 1062, {1748, 300}, "AutoSizeAreaUI2", 1},
        {2480, 1, 1062, 1061, {1169, 100}, "AutoSizeAreaUI1", 1},
        {4200, 1, 1061, 1062, {1748, 300}, "AutoSizeAreaUI1", 2},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.length) + " cover " + std::to_string(row.cover));
        fresh();
        s.set_long(ISIS_TAG_COVER_OPENED_SCAN, row.cover);
        // A rational travels as numerator and denominator in two consecutive values; 2480 over 300
        // is 8.27 inches.
        LONG length[2] = {row.length, 300};
        if (row.length) {
            ASSERT_EQ(s.call(PIX_TAG_SET_RATIONAL, ISIS_TAG_AUTO_SIZE_AREA_LENGTH_INCH, ptr(length)), 0);
        }
        int shownOn = 0;
        bool allEnabled = false;
        harness.SetScript([&](HWND dialog, const std::string &name) {
            // The click on 1244 runs the size dialog inside this branch, with the rest of the
            // script acting on it; OK then confirms the settings dialog around it.
            if (name == "SETDIALOG") {
                click(dialog, 1244);
                PressButton(dialog, IDOK);
                return;
            }
            for (int id : {1060, 1061, 1062})
                if (checked(dialog, id))
                    shownOn = id;
            // Both items must exist and be enabled. IsWindowEnabled answers false for a null
            // window, so a dialog that lacks an item and one that greys it out give the same
            // result.
            allEnabled = IsWindowEnabled(GetDlgItem(dialog, 1060)) && IsWindowEnabled(GetDlgItem(dialog, 1064));
            click(dialog, row.pick);
            PressButton(dialog, IDOK);
        });
        s.call(PIX_DRV_SET_DIALOG, 0, 0);
        EXPECT_EQ(harness.opened,
                  (std::vector<std::string>{"SETDIALOG", row.cover ? "AUTOSIZEDIALOG2" : "AUTOSIZEDIALOG1"}));
        EXPECT_EQ(shownOn, row.shownOn);
        EXPECT_EQ(allEnabled, row.cover == 0);
        auto written = s.get_rational(ISIS_TAG_AUTO_SIZE_AREA_LENGTH_INCH);
        EXPECT_EQ(SDKRationalC(written.first, written.second), SDKRationalC(row.written.first, row.written.second));
        // Compared number by number, so the expected pair is 2550/300 in lowest terms: both
        // divided by 150 give 17/2, or 8.5 inches.
        EXPECT_EQ(s.get_rational(ISIS_TAG_AUTO_SIZE_AREA_WIDTH_INCH), std::make_pair(LONG(17), LONG(2)));
        EXPECT_EQ(s.seams.get_long(row.other), row.otherValue);
        expect_no_boxes();
    }
}

// ---- the extended dialog ----

// The default button reads "OK" in OK mode, else "Scan"; the close box is
// Cancel: one Cancel callback, the feeder restored, unless an OK came first.
TEST_F(DriverDialogs, ExtendedDialogClosesAsCancel)
{
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    // Three ways for the window to end: its close box, OK followed by the close box, and
    // destruction from outside with no button pressed at all.
    enum Close { kCloseBox, kOkThenCloseBox, kDestroyed };
    const struct {
        LONG okMode;
        Close close;
        const char *button;
        std::vector<std::string> feeder;
        const char *ending;
    } rows[] = {
        {1, kCloseBox, "OK", {kSaveAll, kRestoreAll}, "Cancel"},
        {0, kCloseBox, "Scan", {kSaveAll, kRestoreAll}, "Cancel"},
        {0, kOkThenCloseBox, "Scan", {kSaveAll, kFlushAll}, "OK"},
        {0, kDestroyed, "Scan", {kSaveAll, kFlushAll}, "OK"}, // the application keeps the values
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.button + std::to_string(int(row.close)));
        fresh();
        // This dialog is still open when the call returns, with its handle in the record, so the
        // script does nothing and the test drives the window from outside.
        harness.SetScript([](HWND, const std::string &) {});
        ExtendedDialogRecord record = {nullptr, row.okMode, 0, nullptr, nullptr};
        ASSERT_EQ(s.call(PIX_DRV_EXTENDED_DIALOG, 0, ptr(&record)), 0);
        HWND window = record.window;
        ASSERT_NE(window, nullptr);
        DialogHarness::Pump(200);
        EXPECT_EQ(item_text(window, IDOK), row.button);
        // OK alone is not the end here: WM_CLOSE is still sent below. The row expects the flush to
        // stand, with no restore following it.
        if (row.close == kOkThenCloseBox)
            SendMessageA(window, WM_COMMAND, IDOK, 0);
        if (row.close == kDestroyed)
            DestroyWindow(window);
        else
            SendMessageA(window, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindow(window));
        // The driver writes to the caller's record again when the window goes, long after the
        // opening call returned. The record must therefore outlive the window.
        EXPECT_EQ(record.window, nullptr);
        EXPECT_EQ(snapshots(), row.feeder);
        auto lines = log();
        // The cancel callback is entered in all four rows, even after OK or a destroyed window;
        // the line index below finds the ending it settled on. Exactly one entry guards against
        // running it for both the close box and the destruction that follows.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "EXTENDEDDIALOG_cancel() start"), 1);
        // Only the start of the line is compared, because the previous window procedure's address
        // differs from run to run.
        const std::string subclassed = "hwnd=" + hex(window) + ", PrevWndProc=0x";
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string &e) { return e.rfind(subclassed, 0) == 0; }),
                  1);
        int cancel = index_of(lines, "EXTENDEDDIALOG_cancel() start");
        EXPECT_GT(index_of(lines, row.ending, cancel), cancel);
        EXPECT_EQ(s.seams.get_long("CheckTwainUIOKCancel"), 0);
        expect_no_boxes();
    }
}

// The area dialog of the extended dialog has no preview button in OK mode.
TEST_F(DriverDialogs, ExtendedAreaDialogHidesPreviewInOkMode)
{
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    for (LONG okMode : {1, 0}) {
        SCOPED_TRACE(okMode);
        fresh();
        // Both start as false, which is also what OK mode expects. The check of the opened dialogs
        // further down is what proves that the values were really read from the area dialog.
        bool visible = false, enabled = false;
        harness.SetScript([&](HWND dialog, const std::string &name) {
            if (name != "EXTENDEDAREADIALOG")
                return;
            HWND preview = GetDlgItem(dialog, 1121);
            visible = IsWindowVisible(preview);
            enabled = IsWindowEnabled(preview);
            PressButton(dialog, IDCANCEL);
        });
        ExtendedDialogRecord record = {nullptr, okMode, 0, nullptr, nullptr};
        ASSERT_EQ(s.call(PIX_DRV_EXTENDED_DIALOG, 0, ptr(&record)), 0);
        ASSERT_NE(record.window, nullptr);
        DialogHarness::Pump(200);
        // Runs the area dialog to its Cancel before returning, so visible and enabled are set by
        // the next line. The extended dialog itself is still open and is cancelled afterwards,
        // which gives the nested order of saves and restores.
        click(record.window, 1243);
        EXPECT_EQ(visible, okMode == 0);
        EXPECT_EQ(enabled, okMode == 0);
        SendMessageA(record.window, WM_COMMAND, IDCANCEL, 0);
        EXPECT_EQ(harness.opened, (std::vector<std::string>{"EXTENDEDDIALOG", "EXTENDEDAREADIALOG"}));
        EXPECT_EQ(snapshots(), (std::vector<std::string>{kSaveAll, kSaveArea, kRestoreArea, kRestoreAll}));
        expect_no_boxes();
    }
}

// ---- the About box ----

struct AboutTexts {
    // Keyed by control id. The tests below tie the ids to their sources: 1242 and 1110 are the
    // flatbed's name and revision, 1244 and 1243 the feeder's two strings, 1111 the firmware text
    // with 1065 as its label, 1147 the version from the file, and 1276 the notice.
    std::map<int, std::string> text;
    std::map<int, bool> visible;
    // Tells an item that was removed from the dialog from one that is merely hidden; both occur in
    // the tests.
    bool certificationKept = false;
    std::string certification;
};

AboutTexts open_about(StartedDriver &s, DialogHarness &harness)
{
    AboutTexts seen;
    // Everything is copied while the box is open, since its windows no longer exist when the call
    // returns. The captured result is a local of this function, but the box has closed by the time
    // it is returned.
    harness.SetScript([&](HWND dialog, const std::string &) {
        for (int id : {1276, 1147, 1242, 1110, 1244, 1243, 1065, 1111}) {
            seen.text[id] = item_text(dialog, id);
            seen.visible[id] = IsWindowVisible(GetDlgItem(dialog, id)) != FALSE;
        }
        HWND certification = GetDlgItem(dialog, 1274);
        seen.certificationKept = certification != nullptr;
        if (certification) {
            seen.certification = text_of(certification);
            seen.visible[1274] = IsWindowVisible(certification) != FALSE;
        }
        PressButton(dialog, IDOK);
    });
    s.call(PIX_DRV_ABOUT_DIALOG, 0, 0);
    return seen;
}

// On the simulated connection neither unit is asked: the flatbed shows the
// model's name, every other device text "Unknown"; the acknowledgement
// carries the notice line. (A driver that never started opens no About box:
// the framework answers -4433.)
TEST_F(DriverDialogs, AboutBoxOnTheSimulatedConnection)
{
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    fresh();
    AboutTexts seen = open_about(s, harness);
    EXPECT_EQ(harness.opened, std::vector<std::string>{"ABOUTDIALOG"});
    EXPECT_FALSE(seen.text[1242].empty());
    EXPECT_EQ(seen.text[1242].find("Unknown"), std::string::npos) << "the model's name";
    for (int id : {1110, 1244, 1243})
        EXPECT_EQ(seen.text[id], "Unknown") << id;
    // The firmware text is empty here and not "Unknown", yet its label stays visible. On a
    // connection an empty answer hides both, as the next fixture's test checks.
    EXPECT_EQ(seen.text[1111], "");
    EXPECT_TRUE(seen.visible[1065]);
    EXPECT_NE(seen.text[1276].find("Copyright \xA9 "), std::string::npos) << seen.text[1276];
    EXPECT_NE(seen.text[1276].find("All rights reserved.\r\n\r\n"), std::string::npos);
    EXPECT_FALSE(seen.certificationKept) << "uncertified: the statement is gone";
    EXPECT_TRUE(logged("ABOUTDIALOG_start start"));
    EXPECT_TRUE(logged("ABOUTDIALOG_start end"));
    EXPECT_TRUE(logged("Kestrel does not read FeederScanner Version"));
    // Looks through the whole journal, of both units, since 0x220 is the message that fetches the
    // device strings when there is a connection.
    for (const std::string &e : journal(""))
        EXPECT_EQ(e.find("DrvSend 0x220"), std::string::npos) << e;

    // A localised notice line of any length is cut to the paragraph's 1024 bytes.
    PixLocTestSetTranslation("Copyright \xA9 the authors of the ISIS driver framework", std::string(3000, 'x').c_str());
    seen = open_about(s, harness);
    // The 1024 bytes include the terminator, which leaves 1023 characters. Ending in ten x shows
    // that the cut fell inside the long line and nothing was put after it.
    EXPECT_EQ(seen.text[1276].size(), 1023u);
    EXPECT_EQ(seen.text[1276].substr(seen.text[1276].size() - 10), std::string(10, 'x'));
    expect_no_boxes();
}

// On a real connection both units are asked; texts are bounded and
// terminated, "Driver" and what follows is cut from the product names, an
// empty firmware text hides the revision and its label; the version file
// and the certification come from the maker's folder and the run time.
class AboutOnConnection : public DriverDialogs {
protected:
    // An assertion that fails here ends the set-up early, but TearDown still runs. That is why sti
    // and the hooks are checked for null there.
    void SetUp() override
    {
        DriverDialogs::SetUp();
        sti = LoadLibraryA(system_file("sti.dll").c_str());
        ASSERT_NE(sti, nullptr);
        auto reset = sti_hook<StiTestResetFn>("StiTestReset");
        auto add = sti_hook<StiTestAddDeviceFn>("StiTestAddDevice");
        ASSERT_TRUE(reset && add);
        reset();
        // The device is described with the name from the simulator's own profile, and its internal
        // name ends in the same 0001 that the Connection setting names, so that the configured
        // connection and the simulated device agree.
        SCANNER_INFO profile;
        hooks.getProfile(&profile);
        StiTestDevice device = {};
        snprintf(device.internalName, sizeof device.internalName, "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0001");
        // The copy stops one byte short and the structure was zeroed before, so a name that fills
        // the field is still terminated.
        strncpy(device.description, profile.sti_device_name, sizeof device.description - 1);
        device.failOpcode = -1;
        ASSERT_EQ(add(&device), 0);
        ini_set("DE550", "Connection", "STI - 0001");
        char programs[MAX_PATH] = {0};
        DWORD size = sizeof programs - 1;
        RegGetValueA(HKEY_LOCAL_MACHINE, kWindowsKey, "ProgramFilesDir", RRF_RT_REG_SZ, nullptr, programs, &size);
        versionFile = std::string(programs) + "\\Dezode Electronics\\DE550\\version.ini";
    }
    void TearDown() override
    {
        DeleteFileA(versionFile.c_str());
        PixTestSetCertification(0, 0x7FFF);
        // The inherited part goes first, while sti.dll and its hooks are still there. The library
        // is freed last, because the reset hook is code inside it.
        DriverDialogs::TearDown();
        if (auto reset = sti_hook<StiTestResetFn>("StiTestReset"))
            reset();
        if (sti)
            FreeLibrary(sti);
    }
    // Gives a full path, so the library comes from the system folder and not from wherever the
    // search order would find one first.
    static std::string system_file(const char *name)
    {
        char folder[MAX_PATH] = {0};
        GetSystemDirectoryA(folder, MAX_PATH);
        return std::string(folder) + "\\" + name;
    }
    template <class F> F sti_hook(const char *name) const
    {
        // Null both when the library is not loaded and when it lacks the export. The step through
        // void pointer keeps compilers from warning about a cast between unlike function types.
        return sti ? reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(sti, name))) : nullptr;
    }
    HMODULE sti = nullptr;
    std::string versionFile;
};

TEST_F(AboutOnConnection, AboutBoxAsksBothUnits)
{
    // Longer than the driver's text limit: of the 300 characters the box is expected to show the
    // first 256.
    const std::string longText(300, 'v');
    hooks.setString(DOV_UNIT_FLATBED, -129, "Platen Module 550 Driver 1.2");
    hooks.setRevision(DOV_UNIT_FLATBED, "ABCDEFGHIJKLMNOPQRST", 20);
    hooks.setString(DOV_UNIT_FEEDER, -128, longText.c_str());
    hooks.setString(DOV_UNIT_FEEDER, -129, "QJ-5 Driver");
    ASSERT_EQ(hooks.setFirmwareVersion("FW 3.21"), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("DE550", "CSDVersion", "Service Pack 2", versionFile.c_str()));
    PixTestSetCertification(0, 1);
    // Created only after the simulated answers, the version file and the certification are in
    // place, so they already hold when the driver starts.
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    fresh();
    AboutTexts seen = open_about(s, harness);
    // The cut falls right before "Driver", so the blank in front of it stays: "Platen Module 550
    // Driver 1.2" becomes "Platen Module 550 " with its last blank.
    EXPECT_EQ(seen.text[1242], "Platen Module 550 ");
    EXPECT_EQ(seen.text[1110], "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(seen.text[1244], longText.substr(0, 256));
    EXPECT_EQ(seen.text[1243], "QJ-5 ");
    EXPECT_EQ(seen.text[1111], "FW 3.21");
    EXPECT_TRUE(seen.visible[1111] && seen.visible[1065]);
    EXPECT_EQ(seen.text[1147], "Service Pack 2");
    EXPECT_TRUE(seen.visible[1147]);
    ASSERT_TRUE(seen.certificationKept);
    // With this certification the statement is kept in the dialog but hidden, unlike the
    // uncertified case below, where the item itself is gone.
    EXPECT_FALSE(seen.visible[1274]);
    EXPECT_NE(seen.certification.find("certified"), std::string::npos) << seen.certification;
    EXPECT_TRUE(logged("Read FeederFirmVersion start"));
    EXPECT_TRUE(logged("Read FeederFirmVersion end FW 3.21"));
    EXPECT_EQ(journal("feeder.DrvSend 0x312 0x1000795").size(), 1u);
    // The string's number sits in the upper 16 bits of the parameter: -129 is 0xff7f and gives
    // 0xff7f0000, -128 is 0xff80 and gives 0xff800000. One entry each means that a unit is not
    // asked twice for the same text.
    EXPECT_EQ(journal("flatbed.DrvSend 0x220 0xff7f0000").size(), 1u);
    EXPECT_EQ(journal("feeder.DrvSend 0x220 0xff800000").size(), 1u);
    EXPECT_EQ(journal("feeder.DrvSend 0x220 0xff7f0000").size(), 1u);

    // An empty firmware text hides the revision and its label; without a
    // version file the version is shown empty.
    ASSERT_EQ(hooks.setFirmwareVersion(""), 0);
    DeleteFileA(versionFile.c_str());
    PixTestSetCertification(0, 0x7FFE);
    // The same started driver opens the box a second time, so the changed texts show that they are
    // fetched at each opening and not kept from the first.
    seen = open_about(s, harness);
    EXPECT_FALSE(seen.visible[1111]);
    EXPECT_FALSE(seen.visible[1065]);
    EXPECT_EQ(seen.text[1147], "");
    EXPECT_FALSE(seen.certificationKept);
    expect_no_boxes();
}

// ---- the button functions ----

// "&Default" resets both devices; the feeder keeps ModeLimit, the driver
// DisableTags.
TEST_F(DriverDialogs, DefaultButtonKeepsModeLimitAndDisableTags)
{
    // Set on the feeder before the driver starts, so the driver finds the limit there and does not
    // have to be told of it.
    hooks.setFeederLong(ISIS_TAG_MODE_LIMIT, 0x80);
    // The checks on "feeder.set" entries further down depend on values being journalled.
    hooks.journalValues(TRUE);
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    s.set_long(ISIS_TAG_DISABLE_TAGS, 2);
    for (const char *dialog : {"SETDIALOG", "MOREDIALOG"}) {
        SCOPED_TRACE(dialog);
        fresh();
        harness.SetScript([](HWND window, const std::string &) {
            click(window, 1107);
            PressButton(window, IDOK);
        });
        s.call(strcmp(dialog, "SETDIALOG") == 0 ? PIX_DRV_SET_DIALOG : PIX_DRV_SET_MORE, 0, 0);
        EXPECT_EQ(harness.opened, std::vector<std::string>{dialog});
        auto snaps = snapshots();
        // 0x340 is the reset, with tag 0x0 for all tags. It lies among the dialog's own save and
        // end, so it is searched for and not compared as part of a fixed list.
        EXPECT_NE(std::find(snaps.begin(), snaps.end(), "feeder.DrvSend 0x340 0x0"), snaps.end());
        auto sets = journal("feeder.set 5371 := ");
        ASSERT_FALSE(sets.empty());
        // The last write counts, because the reset may itself set the tag. 5371 is ModeLimit, and
        // 128 is the 0x80 from the start of the test.
        EXPECT_EQ(sets.back(), "feeder.set 5371 := 128");
        EXPECT_EQ(s.get_long(ISIS_TAG_DISABLE_TAGS), 2);
        EXPECT_EQ(s.get_long(ISIS_TAG_MODE_LIMIT), 0x80);
        auto lines = log();
        // The order is part of the rule: the feeder's function runs before the driver's own
        // defaults, and both lie between the start and end lines of DadDefaultFunc.
        int start = index_of(lines, "DadDefaultFunc() start");
        int lpfn = index_of(lines, "lpfn() start", start);
        int defaults = index_of(lines, "pDriver->default_tags() start", lpfn);
        EXPECT_GE(start, 0);
        EXPECT_GT(lpfn, start);
        EXPECT_GT(defaults, lpfn);
        EXPECT_GT(index_of(lines, "DadDefaultFunc() end", defaults), defaults);
        expect_no_boxes();
    }
}

// A failed read of ModeLimit writes nothing back.
TEST_F(DriverDialogs, DefaultButtonWritesModeLimitOnlyAfterReadingIt)
{
    // Without value journalling the empty list checked below would prove nothing.
    hooks.journalValues(TRUE);
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    fresh();
    hooks.fail("feeder.DrvSend 0x310 0x14fb", 0, PIX_ERR_BAD_PARAMETER); // GET_LONG of 5371
    auto function = s.m.proc<SDKBUTTONFUNC>("DadDefaultFunc");
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function(s.driver(), nullptr), 0);
    hooks.clearFailures();
    EXPECT_TRUE(journal("feeder.set 5371 := ").empty());
    // The failed read keeps ModeLimit from being written back but does not stop the reset itself.
    EXPECT_EQ(journal("feeder.DrvSend 0x340 0x0").size(), 1u);
}

// "M&ore..." runs the feeder's own More dialog between the library's
// notifications and answers the hooks' status.
TEST_F(DriverDialogs, MoreButtonRunsTheFeedersDialog)
{
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    for (LONG answer : {LONG(0), LONG(PIX_ERR_CANCEL)}) {
        SCOPED_TRACE(answer);
        fresh();
        hooks.setMoreAnswer(answer);
        HWND button = nullptr;
        harness.SetScript([&](HWND dialog, const std::string &) {
            // Kept because the feeder's dialog message carries this window as its parameter; the
            // expected entry is built from it after the dialog has closed.
            button = GetDlgItem(dialog, 1118);
            click(dialog, 1118);
            PressButton(dialog, IDCANCEL);
        });
        s.call(PIX_DRV_SET_DIALOG, 0, 0);
        auto calls = journal("ChangeFeederDriverMoreUI");
        auto more = journal("feeder.DrvSend 0x123 ");
        // Must be an assertion: the lines below index both entries.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].rfind("ChangeFeederDriverMoreUIStart 8 0x", 0), 0u) << calls[0];
        EXPECT_NE(calls[0], "ChangeFeederDriverMoreUIStart 8 0x00000000");
        EXPECT_EQ(calls[1], "ChangeFeederDriverMoreUIEnd");
        char expected[64];
        // Journal numbers have no leading zeros, so hex with its eight padded digits cannot be
        // used here.
        snprintf(expected, sizeof expected, "feeder.DrvSend 0x123 0x%lx",
                 static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(button)));
        EXPECT_EQ(more, std::vector<std::string>{expected});
        // the feeder's dialog lies between the two notifications
        auto all = journal("");
        // A missing entry gets the position after the last one, so a missing dialog entry fails
        // the second comparison below.
        auto at = [&](const std::string &e) { return std::find(all.begin(), all.end(), e) - all.begin(); };
        EXPECT_LT(at(calls[0]), at(expected));
        EXPECT_LT(at(expected), at(calls[1]));
        EXPECT_TRUE(logged(answer ? "User pressed cancel button" : "User pressed OK button"));
        expect_no_boxes();
    }
    // The answer belongs to the simulator and not to this driver, so it is set back for the tests
    // that follow.
    hooks.setMoreAnswer(0);
}

// "&Utility" starts utility.exe by its full path; without its folder
// nothing starts and 0 is answered.
TEST_F(DriverDialogs, UtilityButtonStartsTheProgram)
{
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    const std::string marker = UtilityMarkerPath();
    DeleteFileA(marker.c_str());
    harness.SetScript([](HWND dialog, const std::string &) {
        click(dialog, 1000);
        PressButton(dialog, IDOK);
    });
    s.call(PIX_DRV_ABOUT_DIALOG, 0, 0);
    std::string content;
    // The program runs as its own process and writes the marker in its own time. The loop keeps
    // handling messages and gives up after 200 rounds, leaving the content empty and the
    // comparison below to fail.
    for (int i = 0; i < 200 && content.empty(); ++i) {
        DialogHarness::Pump(50);
        content = read_file(marker);
    }
    EXPECT_EQ(content.substr(0, content.find_first_of("\r\n")), CompanionInstalledPath("utility.exe"));
    // Has to go before the second half, where an empty marker is the proof that nothing was
    // started.
    DeleteFileA(marker.c_str());

    char temp[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, temp);
    RegistryValueGuard programs(kWindowsKey, "ProgramFilesDir");
    programs.set(std::string(temp) + "no such programs");
    auto utility = s.m.proc<SDKBUTTONFUNC>("SDKRunScannerUtility");
    ASSERT_NE(utility, nullptr);
    EXPECT_EQ(utility(s.driver(), nullptr), 0);
    // Either code will do: 0x80070003 is path not found and 0x80070002 file not found.
    EXPECT_TRUE(logged("CreateProcess (utility.exe) error 0x80070003") ||
                logged("CreateProcess (utility.exe) error 0x80070002"));
    // Gives a program started by mistake time to write its marker; checking at once would pass
    // even then.
    DialogHarness::Pump(200);
    EXPECT_TRUE(read_file(marker).empty());
    expect_no_boxes();
}

// ---- help ----

// WinHelpA of the installed module replaced in its import table for the
// guard's life, so that no Windows Help starts.
class WinHelpSeam {
public:
    explicit WinHelpSeam(HMODULE module)
    {
        // The list is static and would otherwise still hold the calls of an earlier guard.
        g_calls.clear();
        m_slot = find_slot(module);
        if (m_slot)
            swap(reinterpret_cast<void *>(&record));
    }
    // Puts the displaced address back into the module's table. The module must still be loaded
    // then, so the guard has to be declared after the StartedDriver it works on.
    ~WinHelpSeam()
    {
        if (m_slot)
            swap(m_original);
    }
    bool ok() const { return m_slot != nullptr; }
    // Static because Windows Help's signature has no room for an object: record is called as a
    // plain function. Two guards alive at once would share this list.
    static std::vector<std::string> g_calls;

private:
    // Needs the exact signature and calling convention of WinHelpA, since the module calls it
    // through the table as if it were that function. Answering TRUE tells the caller that help was
    // shown.
    static BOOL WINAPI record(HWND window, LPCSTR file, UINT command, ULONG_PTR data)
    {
        g_calls.push_back(hex(window) + " " + (file ? file : "(null)") + " " + std::to_string(command) + " " +
                          std::to_string(data));
        return TRUE;
    }
    void swap(void *target)
    {
        DWORD old = 0;
        // The import table may be mapped read-only, so the slot is made writable for the exchange
        // and then given its former protection. The last call needs somewhere to store the
        // protection it replaces, hence old is passed twice.
        VirtualProtect(m_slot, sizeof *m_slot, PAGE_READWRITE, &old);
        void *previous = *m_slot;
        *m_slot = target;
        VirtualProtect(m_slot, sizeof *m_slot, old, &old);
        // Only the first exchange stores the displaced address. The second one, from the
        // destructor, finds it set and leaves it, as the address then coming out is that of
        // record.
        if (!m_original)
            m_original = previous;
    }
    static void **find_slot(HMODULE module)
    {
        auto base = reinterpret_cast<BYTE *>(module);
        auto nt = reinterpret_cast<IMAGE_NT_HEADERS32 *>(base + reinterpret_cast<IMAGE_DOS_HEADER *>(base)->e_lfanew);
        const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        // The descriptor array has no count; an entry without a name ends it. The module may list
        // user32.dll in any letter case, hence the comparison that ignores case.
        for (auto d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress); d->Name; ++d) {
            if (_stricmp(reinterpret_cast<const char *>(base + d->Name), "user32.dll") != 0)
                continue;
            // Two parallel arrays: the loader overwrites the one at FirstThunk with addresses, so
            // names can be read only from the other. Index i in the names is the same function as
            // index i in the slots.
            auto names = reinterpret_cast<IMAGE_THUNK_DATA32 *>(base + d->OriginalFirstThunk);
            auto slots = reinterpret_cast<void **>(base + d->FirstThunk);
            for (size_t i = 0; names[i].u1.AddressOfData; ++i) {
                // An import by ordinal holds a number where the others hold an offset to a name,
                // and following it would read from a meaningless address.
                if (IMAGE_SNAP_BY_ORDINAL32(names[i].u1.Ordinal))
                    continue;
                auto byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names[i].u1.AddressOfData);
                if (strcmp(reinterpret_cast<const char *>(byName->Name), "WinHelpA") == 0)
                    return &slots[i];
            }
        }
        return nullptr;
    }
    void **m_slot = nullptr;
    void *m_original = nullptr;
};
std::vector<std::string> WinHelpSeam::g_calls;

// Each Help button reaches nekhelp.dll with the module, the run time's
// language, the file DE550, HELP_CONTEXT and its dialog's context.
TEST_F(DriverDialogs, HelpButtonsReachTheHelpLibrary)
{
    // Loaded by the test as well, so that the library stays in memory and its record of calls can
    // still be read after the driver is done with it.
    HMODULE nek = LoadLibraryA(CompanionInstalledPath("nekhelp.dll").c_str());
    ASSERT_NE(nek, nullptr);
    auto reset = reinterpret_cast<NEKTESTRESETPROC>(reinterpret_cast<void *>(GetProcAddress(nek, "NekTestReset")));
    auto calls = reinterpret_cast<NEKTESTCALLSPROC>(reinterpret_cast<void *>(GetProcAddress(nek, "NekTestCalls")));
    ASSERT_TRUE(reset && calls);
    // 1031 is the German language id; it has to come back unchanged in the library's
    // "DadSetLanguageID 1031" entry.
    PixLocTestSetLanguageId(1031);
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    const struct {
        const char *dialog;
        int button;
        int context;
    } rows[] = {{"SETDIALOG", 1145, 101},
                {"AREADIALOG", 1114, 102},
                {"EXTENDEDDIALOG", 1145, 101},
                {"EXTENDEDAREADIALOG", 1114, 102},
                {"MOREDIALOG", 1122, 103}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.dialog);
        reset();
        fresh();
        HWND container = nullptr;
        auto press = [&](HWND dialog) {
            // The help library is handed the item's own window and not the button inside it that
            // click presses.
            container = GetDlgItem(dialog, row.button);
            click(dialog, row.button);
        };
        harness.SetScript([&](HWND dialog, const std::string &name) {
            if (name == row.dialog)
                press(dialog);
            // EXTENDEDDIALOG stays open after its script, because the test needs its window to
            // open the area dialog from it and cancels it itself further down.
            if (name != "EXTENDEDDIALOG")
                PressButton(dialog, IDCANCEL);
        });
        std::string name = row.dialog;
        if (name == "EXTENDEDDIALOG" || name == "EXTENDEDAREADIALOG") {
            ExtendedDialogRecord record = {nullptr, 0, 0, nullptr, nullptr};
            ASSERT_EQ(s.call(PIX_DRV_EXTENDED_DIALOG, 0, ptr(&record)), 0);
            ASSERT_NE(record.window, nullptr);
            DialogHarness::Pump(200);
            if (name == "EXTENDEDAREADIALOG")
                click(record.window, 1243);
            SendMessageA(record.window, WM_COMMAND, IDCANCEL, 0);
        } else {
            s.call(name == "SETDIALOG" ? PIX_DRV_SET_DIALOG : name == "AREADIALOG" ? PIX_DRV_AREA_DIALOG
                                                                                    : PIX_DRV_SET_MORE,
                   0, 0);
        }
        ASSERT_NE(container, nullptr);
        std::vector<std::string> seen;
        // Called with no buffer, the function answers how many calls it has recorded; with an
        // index and a buffer it copies one of them.
        for (LONG i = 0, n = calls(0, nullptr, 0); i < n; ++i) {
            char entry[512] = {0};
            calls(i, entry, sizeof entry);
            seen.push_back(entry);
        }
        // The order counts: module and language are passed before the help call. In the last entry
        // 1 is HELP_CONTEXT and the number after it the dialog's context, such as 102 for the area
        // dialogs.
        EXPECT_EQ(seen, (std::vector<std::string>{"DadSetModuleHandle " + hex(s.m.handle()), "DadSetLanguageID 1031",
                                                  "DadHelpA " + hex(container) + " DE550 1 " +
                                                      std::to_string(row.context)}));
        expect_no_boxes();
    }
    reset();
    FreeLibrary(nek);
}

// Without the help library anywhere, the same context goes to Windows Help.
TEST_F(DriverDialogs, HelpWithoutTheLibraryGoesToWindowsHelp)
{
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    // Declared after the driver, so it is destroyed first and the import table is restored while
    // the module is still loaded.
    WinHelpSeam seam(s.m.handle());
    ASSERT_TRUE(seam.ok());
    char temp[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, temp);
    const std::string nowhere = std::string(temp) + "no such folder";
    // The null name stands for the key's default value. Together the four guards cover the places
    // redirected below: the library's own entry, the shared folder and the two Windows program
    // folders.
    RegistryValueGuard library(kSharedKey, "nekhelp.dll"), folder(kSharedKey, nullptr),
        programs(kWindowsKey, "ProgramFilesDir"), common(kWindowsKey, "CommonFilesDir");
    HWND container = nullptr;
    harness.SetScript([&](HWND dialog, const std::string &) {
        // Done inside the script, so the driver starts and opens its dialog with the registry as
        // installed, and only the press of Help meets the changed locations.
        library.remove();
        folder.set(nowhere);
        programs.set(nowhere);
        common.set(nowhere);
        container = GetDlgItem(dialog, 1114);
        click(dialog, 1114);
        PressButton(dialog, IDCANCEL);
    });
    s.call(PIX_DRV_AREA_DIALOG, 0, 0);
    ASSERT_NE(container, nullptr);
    // The same values the help library would get: the item's window, the file DE550, command 1 for
    // HELP_CONTEXT, and context 102.
    EXPECT_EQ(WinHelpSeam::g_calls, std::vector<std::string>{hex(container) + " DE550 1 102"});
    EXPECT_TRUE(logged("ISISAreaHelpFunc() start"));
    EXPECT_TRUE(logged("ISISAreaHelpFunc() end"));
    expect_no_boxes();
}

} // namespace
