// The driver's own dialog callbacks in the installed module: the export
// table, the settings dialog with the dialogs nested in it, and the extended
// dialog (driver_dialogs_fixture.h).
#include "driver_dialogs_fixture.h"

namespace {

// ---- the export table ----

std::vector<std::string> export_names(HMODULE module)
{
    // Reads the names from the image as it lies in memory: the module handle is its base address,
    // and each RVA in the headers is an offset from it. The headers are taken in their 32-bit
    // form, so this holds for a 32-bit module only.
    std::vector<std::string> names;
    auto base = reinterpret_cast<const BYTE *>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // An RVA of 0 means that there is no export directory. Following it would read the DOS header
    // as if it were one, so the answer is an empty list.
    if (!dir.VirtualAddress)
        return names;
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
    // This table holds RVAs of strings, not the strings, hence the second addition of the base in
    // the loop. Functions exported by ordinal alone have no entry here.
    auto rvas = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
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
    std::vector<std::string> decorated, plain = {"DadDefaultFunc", "DadAutoSizeAreaFunc", "SDKRunScannerUtility"};
    const struct {
        const char *dialog;
        bool exits;
    } dialogs[] = {{"SETDIALOG", true},  {"EXTENDEDDIALOG", true},  {"AREADIALOG", true},      {"EXTENDEDAREADIALOG", true},
                   {"MOREDIALOG", true}, {"ABOUTDIALOG", false},    {"AUTOSIZEDIALOG1", true}, {"AUTOSIZEDIALOG2", true}};
    // Eight dialogs with three suffixes make 24 names, less the two closing ones of ABOUTDIALOG:
    // 22. The six functions added below bring the decorated list to 28.
    for (const auto &dialog : dialogs)
        for (const char *suffix : {"_start", "_exit", "_exitcancel"})
            if (dialog.exits || strcmp(suffix, "_start") == 0)
                decorated.push_back(std::string(dialog.dialog) + suffix);
    for (const char *name : {"SDKMoreDialogFunc", "ISISMainHelpFunc", "ISISAreaHelpFunc", "TwainMainHelpFunc",
                             "TwainAreaHelpFunc", "ISISMoreHelpFunc"})
        decorated.push_back(name);
    // Counts instead of searching, so that 1 proves a name both present and not repeated, and 0
    // proves it absent.
    auto has = [&](const std::string &name) { return std::count(names.begin(), names.end(), name); };
    for (const std::string &name : decorated) {
        SCOPED_TRACE(name);
        // "_name@8" is how a 32-bit __stdcall function with 8 bytes of arguments is spelled, here
        // two of 4 bytes. GetProcAddress compares the whole string, so a caller that asks for one
        // form does not find the other.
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
    // The loop above left these two out of the decorated list, so nothing there would notice them
    // if they were exported.
    EXPECT_EQ(has("ABOUTDIALOG_exit"), 0);
    EXPECT_EQ(has("_ABOUTDIALOG_exit@8"), 0);
    // The test seams, plain and named as such: exactly these.
    const std::vector<std::string> seams = {"DE550TestHookDriver",          "DE550TestHookFailThreads",
                                            "DE550TestHookFreedDriverWrites", "DE550TestHookHoldWakes",
                                            "DE550TestHookKeepFreedDrivers",
                                            "DE550TestHookSetDrainTimeout", "DE550TestHookSetMessageBox",
                                            "DE550TestHookSetTagAscii",     "DE550TestHookTagAscii",
                                            "DE550TestHookTagLong",         "DE550TestHookTagText"};
    std::vector<std::string> hooks;
    // Looks for the word anywhere in the name, so a seam exported in decorated form is collected
    // too and then fails the comparison with the plain list.
    for (const std::string &name : names)
        if (name.find("TestHook") != std::string::npos)
            hooks.push_back(name);
    // The expected list is in byte order. With both lists sorted, one comparison finds a missing
    // seam, an extra one and a misspelt one.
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
        // The dialog is modal: the call below does not come back until this script has pressed a
        // button. The note has to be read first, while its control still exists.
        harness.SetScript([&](HWND dialog, const std::string &) {
            note = item_text(dialog, IDC_AMBIENT_NOTE);
            PressButton(dialog, row.button);
        });
        // With PIX_DRV_SET_DIALOG_RETURN the call answers how the dialog ended: PIX_ERR_CANCEL for
        // Cancel, 0 for OK.
        EXPECT_EQ(s.call(PIX_DRV_SET_DIALOG, 0, PIX_DRV_SET_DIALOG_RETURN), row.answer);
        EXPECT_EQ(harness.opened, std::vector<std::string>{"SETDIALOG"});
        EXPECT_EQ(note, "When \"Ambient light canceling mode\" active, maximum scanning length is set to A4.");
        EXPECT_EQ(snapshots(), row.feeder);
        auto lines = log();
        // Each search starts at the hit before it, so the four positions prove an order and not
        // just that the lines exist. A line that is not found gives a negative position and fails
        // the comparisons.
        int start = index_of(lines, "SETDIALOG_start() start");
        int started = index_of(lines, "SETDIALOG_start() end", start);
        int closing = index_of(lines, std::string(row.closing) + " start", started);
        int closed = index_of(lines, std::string(row.closing) + " end", closing);
        EXPECT_GE(start, 0);
        EXPECT_GT(started, start);
        EXPECT_GT(closing, started);
        EXPECT_GT(closed, closing);
        // Searched from the closing callback on, so an update logged while the dialog was being
        // set up does not count.
        int update = index_of(lines, "SDK_DRIVERC::update() start", closing);
        if (row.button == IDCANCEL) {
            EXPECT_GT(update, closing);
            EXPECT_LT(update, closed);
        } else {
            // After OK there may be no further update at all, or one after the callback has ended,
            // but none inside it.
            EXPECT_TRUE(update < 0 || update > closed);
        }
        expect_no_boxes();
    }
}

// The area dialogs' feeder saves nest inside the settings dialog's; the
// More dialog saves every tag too.
TEST_F(DriverDialogs, NestedDialogsMatchEveryFeederSave)
{
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    // "outer" is the button for the dialog that the message opens, "inner" the one for the area
    // dialog nested in it. IDOK is 1 and IDCANCEL is 2, which leaves 0 free to mean that nothing
    // is nested.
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
        harness.SetScript([&](HWND dialog, const std::string &name) {
            if (name == "SETDIALOG" && row.inner) {
                // The nested dialog runs within this click, and the script is entered again for it
                // under the name AREADIALOG. In the first row that call presses OK (save area,
                // flush area), and only then does the settings dialog get its Cancel (restore
                // all).
                click(dialog, IDC_SET_AREA);
                PressButton(dialog, row.outer);
            } else if (name == "AREADIALOG" && row.inner) {
                PressButton(dialog, row.inner);
            } else {
                // Reached when the row nests nothing: the dialog that opened is then the outermost
                // one, even if it is AREADIALOG.
                PressButton(dialog, row.outer);
            }
        });
        s.call(row.message, 0, PIX_DRV_SET_DIALOG_AREA); // with the settings dialog's area button
        EXPECT_EQ(harness.opened, row.opened);
        // The whole list is compared in order, so an inner save that is closed after the outer one
        // fails, as does one closed in the wrong way.
        EXPECT_EQ(snapshots(), row.feeder);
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
    // The extended area dialog's cancel is the exception among the area callbacks: its restore
    // fails like the others, yet it answers 0. The settings and More callbacks also answer 0,
    // whatever the feeder said.
    const struct {
        const char *callback;
        const char *failing;
        LONG answer;
    } rows[] = {
        {"_AREADIALOG_exit@8", kFlushArea.c_str(), PIX_ERR_SOFTWARE},
        {"_AREADIALOG_exitcancel@8", kRestoreArea.c_str(), PIX_ERR_SOFTWARE},
        {"_EXTENDEDAREADIALOG_exit@8", kFlushArea.c_str(), PIX_ERR_SOFTWARE},
        {"_EXTENDEDAREADIALOG_exitcancel@8", kRestoreArea.c_str(), 0},
        {"_SETDIALOG_exit@8", "feeder.DrvSend 0x344 0x0", 0},
        {"_MOREDIALOG_exitcancel@8", "feeder.DrvSend 0x345 0x0", 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.callback);
        fresh();
        // The callback is fetched by its decorated name and called directly, with no dialog open
        // and a null second argument, so its own answer is seen and not what the runner makes of
        // it.
        auto callback = s.m.proc<SDKBUTTONFUNC>(row.callback);
        ASSERT_NE(callback, nullptr);
        hooks.fail(row.failing, 0, PIX_ERR_SOFTWARE);
        EXPECT_EQ(callback(s.driver(), nullptr), row.answer);
        hooks.clearFailures();
        // The failing request must have reached the feeder exactly once. Without this check the
        // rows that expect 0 would also pass for a callback that never called the feeder.
        EXPECT_EQ(journal(row.failing).size(), 1u);
    }
    // Through the dialog: its OK closes it although the flush failed.
    fresh();
    hooks.fail(kFlushArea.c_str(), 0, PIX_ERR_SOFTWARE);
    harness.SetScript([](HWND dialog, const std::string &) { PressButton(dialog, IDOK); });
    // The same failure that the callback reports as PIX_ERR_SOFTWARE gives 0 here, even with the
    // RETURN flag: the runner answers by the button.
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
    // The order of the rows matters, as a length of 0 keeps what the row before wrote. 2480/300 is
    // 8.27 inch, short of A4's 11.69, and shows A5R; 4200/300 is 14 inch and shows All, or A4 when
    // the cover setting removes All. AutoSizeAreaUI1 counts All, A4, A5R as 0, 1, 2.
    // AutoSizeAreaUI2 has no All, so A4 is 0 and A5R is 1, and a picked All leaves it at 0.
    const struct {
        LONG length;  // in 1/300 inch; 0: as the row before left it
        LONG cover;   // CoverOpenedScan
        int shownOn;  // the radio checked at the start
        int pick;     // the radio confirmed
        std::pair<LONG, LONG> written;
        const char *other;
        LONG otherValue;
    } rows[] = {
        {0, 0, IDC_AUTOSIZE_ALL, IDC_AUTOSIZE_A4, {1169, 100}, "AutoSizeAreaUI2", 0}, // the driver's default length
        {0, 0, IDC_AUTOSIZE_A4, IDC_AUTOSIZE_A4, {1169, 100}, "AutoSizeAreaUI2", 0}, // reopens on A4
        {2480, 0, IDC_AUTOSIZE_A5R, IDC_AUTOSIZE_ALL, {14, 1}, "AutoSizeAreaUI2", 0},
        {4200, 0, IDC_AUTOSIZE_ALL, IDC_AUTOSIZE_A5R, {1748, 300}, "AutoSizeAreaUI2", 1},
        {2480, 1, IDC_AUTOSIZE_A5R, IDC_AUTOSIZE_A4, {1169, 100}, "AutoSizeAreaUI1", 1},
        {4200, 1, IDC_AUTOSIZE_A4, IDC_AUTOSIZE_A5R, {1748, 300}, "AutoSizeAreaUI1", 2},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.length) + " cover " + std::to_string(row.cover));
        fresh();
        s.set_long(ISIS_TAG_COVER_OPENED_SCAN, row.cover);
        // A rational travels as numerator and denominator: a row's 2480 becomes {2480, 300}.
        LONG length[2] = {row.length, 300};
        if (row.length) {
            ASSERT_EQ(s.call(PIX_TAG_SET_RATIONAL, ISIS_TAG_AUTO_SIZE_AREA_LENGTH_INCH, ptr(length)), 0);
        }
        // 0 is none of the three radio ids, so a dialog that opens with nothing checked fails the
        // comparison below.
        int shownOn = 0;
        bool allEnabled = false;
        harness.SetScript([&](HWND dialog, const std::string &name) {
            if (name == "SETDIALOG") {
                // The size-detection dialog opens and closes within this click, in a second call
                // of the script that takes the path below. The settings dialog then ends with OK,
                // since its Cancel would put the earlier values back.
                click(dialog, IDC_AUTOSIZE_SETTINGS);
                PressButton(dialog, IDOK);
                return;
            }
            for (int id : {IDC_AUTOSIZE_ALL, IDC_AUTOSIZE_A4, IDC_AUTOSIZE_A5R})
                if (checked(dialog, id))
                    shownOn = id;
            // IsWindowEnabled answers FALSE for a null handle, so a control that the template
            // lacks counts the same as one that is greyed.
            allEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_AUTOSIZE_ALL)) &&
                         IsWindowEnabled(GetDlgItem(dialog, IDC_AUTOSIZE_ALL_TEXT));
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
        // 2550/300 divided through by 150 is 17/2, or 8.5 inch. The pair itself is compared, so
        // the tag has to read back in lowest terms. The width is the same for all three choices.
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
    enum Close { kCloseBox, kOkThenCloseBox, kDestroyed };
    // "ending" is the text that must follow the start of the Cancel callback in the log. The
    // callback runs in all four rows; what differs is whether it restores the feeder or finds an
    // OK to respect.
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
        // The script presses nothing, because this dialog is modeless: the call returns with the
        // window still open, and the test drives it through messages.
        harness.SetScript([](HWND, const std::string &) {});
        ExtendedDialogRecord record = {nullptr, row.okMode, 0, nullptr, nullptr};
        ASSERT_EQ(s.call(PIX_DRV_EXTENDED_DIALOG, 0, ptr(&record)), 0);
        // A copy is needed, as closing the dialog sets the record's field to null and the old
        // handle is still wanted for IsWindow and for the log line.
        HWND window = record.window;
        ASSERT_NE(window, nullptr);
        // A modeless dialog has no message loop of its own, so the test must dispatch the queued
        // messages before it looks at the controls.
        DialogHarness::Pump(200);
        EXPECT_EQ(item_text(window, IDOK), row.button);
        if (row.close == kOkThenCloseBox)
            SendMessageA(window, WM_COMMAND, IDOK, 0);
        if (row.close == kDestroyed)
            DestroyWindow(window);
        else
            SendMessageA(window, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(record.window, nullptr);
        EXPECT_EQ(snapshots(), row.feeder);
        auto lines = log();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "EXTENDEDDIALOG_cancel() start"), 1);
        const std::string subclassed = "hwnd=" + hex(window) + ", PrevWndProc=0x";
        // The address after "0x" differs from run to run, so only the start of the line is
        // compared: rfind from position 0 can match nowhere else. One hit means that the window
        // was subclassed once.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string &e) { return e.rfind(subclassed, 0) == 0; }),
                  1);
        int cancel = index_of(lines, "EXTENDEDDIALOG_cancel() start");
        EXPECT_GT(index_of(lines, row.ending, cancel), cancel);
        EXPECT_EQ(s.seams.get_long("CheckTwainUIOKCancel"), 0);
        expect_no_boxes();
    }
}

// The window classes of the dialogs live no longer than the extended
// dialog: none can be made after its Cancel, nor after the end of a driver
// whose extended dialog was still open (whose end clears the application's
// record as a close does).
TEST_F(DriverDialogs, ExtendedDialogLeavesNoWindowClasses)
{
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    harness.SetScript([](HWND, const std::string &) {});
    ExtendedDialogRecord record = {nullptr, 0, 0, nullptr, nullptr};
    ASSERT_EQ(s.call(PIX_DRV_EXTENDED_DIALOG, 0, ptr(&record)), 0);
    HWND window = record.window;
    ASSERT_NE(window, nullptr);
    DialogHarness::Pump(200);
    SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(window));
    // Windows does not unregister a DLL's classes when the DLL is unloaded. A class left behind
    // would keep pointing to a window procedure in code that is gone.
    EXPECT_EQ(CreatableEngineClasses(s.m.handle()), std::vector<std::string>{}) << "after Cancel";

    // Opening again with the same record also shows that the classes can be registered anew after
    // the first Cancel removed them.
    ASSERT_EQ(s.call(PIX_DRV_EXTENDED_DIALOG, 0, ptr(&record)), 0);
    window = record.window;
    ASSERT_NE(window, nullptr);
    DialogHarness::Pump(200);
    // The driver ends with the dialog still open and no Cancel sent. The module stays loaded, so
    // it is the driver's end, not an unload, that must remove the window and the classes.
    s.d.end();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(record.window, nullptr) << "the application's record after the driver's end";
    EXPECT_EQ(CreatableEngineClasses(s.m.handle()), std::vector<std::string>{}) << "after the driver's end";
    expect_no_boxes();
}

// The area dialog of the extended dialog has no preview button in OK mode.
TEST_F(DriverDialogs, ExtendedAreaDialogHidesPreviewInOkMode)
{
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    for (LONG okMode : {1, 0}) {
        SCOPED_TRACE(okMode);
        fresh();
        // In OK mode both are expected to stay false, which would also be so if the area dialog
        // never opened. The list of opened dialogs checked below rules that out.
        bool visible = false, enabled = false;
        harness.SetScript([&](HWND dialog, const std::string &name) {
            // The extended dialog itself is left open here; it gets its Cancel from the test
            // further down.
            if (name != "EXTENDEDAREADIALOG")
                return;
            HWND preview = GetDlgItem(dialog, IDC_AREA_PREVIEW_BUTTON);
            visible = IsWindowVisible(preview);
            enabled = IsWindowEnabled(preview);
            PressButton(dialog, IDCANCEL);
        });
        ExtendedDialogRecord record = {nullptr, okMode, 0, nullptr, nullptr};
        ASSERT_EQ(s.call(PIX_DRV_EXTENDED_DIALOG, 0, ptr(&record)), 0);
        ASSERT_NE(record.window, nullptr);
        DialogHarness::Pump(200);
        // The area dialog is modal and its script cancels it, so when the click returns both flags
        // have been read from the live button.
        click(record.window, IDC_SET_AREA);
        EXPECT_EQ(visible, okMode == 0);
        EXPECT_EQ(enabled, okMode == 0);
        SendMessageA(record.window, WM_COMMAND, IDCANCEL, 0);
        EXPECT_EQ(harness.opened, (std::vector<std::string>{"EXTENDEDDIALOG", "EXTENDEDAREADIALOG"}));
        // The area dialog's save and restore lie wholly inside those of the extended dialog, which
        // is still open when its child closes.
        EXPECT_EQ(snapshots(), (std::vector<std::string>{kSaveAll, kSaveArea, kRestoreArea, kRestoreAll}));
        expect_no_boxes();
    }
}

} // namespace
