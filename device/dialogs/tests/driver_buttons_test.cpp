// The About box of the installed module on each connection, and the
// driver's own button functions: Default, More and Utility.
#include "driver_dialogs_fixture.h"

namespace {

// ---- the About box ----

struct AboutTexts {
    LONG answer = -1;
    std::map<int, std::string> text;
    std::map<int, bool> visible;
    bool certificationKept = false;
    std::string certification;
    int focus = 0;                      // the control with the focus
    DWORD selectionStart = 0, selectionEnd = 0; // of the acknowledgement
};

AboutTexts open_about(StartedDriver &s, DialogHarness &harness)
{
    AboutTexts seen;
    harness.SetScript([&](HWND dialog, const std::string &) {
        for (int id : {IDC_ABOUT_ACKNOWLEDGEMENT, IDC_ABOUT_DRIVER_VERSION, IDC_ABOUT_FLATBED_PRODUCT,
                       IDC_ABOUT_FLATBED_REVISION, IDC_ABOUT_FEEDER_VERSION, IDC_ABOUT_FEEDER_PRODUCT,
                       IDC_ABOUT_FEEDER_REVISION_LABEL, IDC_ABOUT_FEEDER_REVISION, IDC_ABOUT_CREATED_WITH}) {
            seen.text[id] = item_text(dialog, id);
            seen.visible[id] = IsWindowVisible(GetDlgItem(dialog, id)) != FALSE;
        }
        HWND certification = GetDlgItem(dialog, IDC_ABOUT_CERTIFICATION);
        seen.certificationKept = certification != nullptr;
        if (certification) {
            seen.certification = text_of(certification);
            seen.visible[IDC_ABOUT_CERTIFICATION] = IsWindowVisible(certification) != FALSE;
        }
        seen.focus = GetDlgCtrlID(GetFocus());
        SendDlgItemMessageA(dialog, IDC_ABOUT_ACKNOWLEDGEMENT, EM_GETSEL, WPARAM(&seen.selectionStart),
                            LPARAM(&seen.selectionEnd));
        PressButton(dialog, IDOK);
    });
    seen.answer = s.call(PIX_DRV_ABOUT_DIALOG, 0, 0);
    return seen;
}

// On the simulated connection neither unit is asked: the flatbed shows the
// model's name, every other device text "Unknown"; the acknowledgement
// carries the notice line and opens with nothing of it selected, the focus
// on OK; "Created with" names the framework's version.
TEST_F(DriverDialogs, AboutBoxOnTheSimulatedConnection)
{
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    fresh();
    AboutTexts seen = open_about(s, harness);
    EXPECT_EQ(seen.answer, 0);
    EXPECT_EQ(harness.opened, std::vector<std::string>{"ABOUTDIALOG"});
    EXPECT_EQ(seen.focus, IDOK);
    EXPECT_EQ(seen.selectionStart, seen.selectionEnd) << "nothing selected";
    EXPECT_EQ(seen.text[IDC_ABOUT_CREATED_WITH], "Zadodedudev Version DEBUG 1.0.10211.6001");
    EXPECT_FALSE(seen.text[IDC_ABOUT_FLATBED_PRODUCT].empty());
    EXPECT_EQ(seen.text[IDC_ABOUT_FLATBED_PRODUCT].find("Unknown"), std::string::npos) << "the model's name";
    for (int id : {IDC_ABOUT_FLATBED_REVISION, IDC_ABOUT_FEEDER_VERSION, IDC_ABOUT_FEEDER_PRODUCT})
        EXPECT_EQ(seen.text[id], "Unknown") << id;
    EXPECT_EQ(seen.text[IDC_ABOUT_FEEDER_REVISION], "");
    EXPECT_TRUE(seen.visible[IDC_ABOUT_FEEDER_REVISION_LABEL]);
    EXPECT_NE(seen.text[IDC_ABOUT_ACKNOWLEDGEMENT].find("Copyright \xA9 "), std::string::npos)
        << seen.text[IDC_ABOUT_ACKNOWLEDGEMENT];
    EXPECT_NE(seen.text[IDC_ABOUT_ACKNOWLEDGEMENT].find("All rights reserved.\r\n\r\n"), std::string::npos);
    EXPECT_FALSE(seen.certificationKept) << "uncertified: the statement is gone";
    EXPECT_TRUE(logged("ABOUTDIALOG_start start"));
    EXPECT_TRUE(logged("ABOUTDIALOG_start end"));
    EXPECT_TRUE(logged("Kestrel does not read FeederScanner Version"));
    for (const std::string &e : journal(""))
        EXPECT_EQ(e.find("DrvSend 0x220"), std::string::npos) << e;

    // A localised notice line of any length is cut to the paragraph's 1024 bytes.
    PixLocTestSetTranslation("Copyright \xA9 the authors of the ISIS driver framework", std::string(3000, 'x').c_str());
    seen = open_about(s, harness);
    EXPECT_EQ(seen.text[IDC_ABOUT_ACKNOWLEDGEMENT].size(), 1023u);
    EXPECT_EQ(seen.text[IDC_ABOUT_ACKNOWLEDGEMENT].substr(seen.text[IDC_ABOUT_ACKNOWLEDGEMENT].size() - 10),
              std::string(10, 'x'));
    expect_no_boxes();
}

// A driver that was created and never started opens its About box too:
// every device text "Unknown", an empty feeder firmware revision, and no
// request to either unit.
TEST_F(DriverDialogs, AboutBoxOfADriverNeverStarted)
{
    StartedDriver s(false);
    ASSERT_TRUE(s.ok);
    fresh();
    AboutTexts seen = open_about(s, harness);
    EXPECT_EQ(seen.answer, 0);
    EXPECT_EQ(harness.opened, std::vector<std::string>{"ABOUTDIALOG"});
    for (int id : {IDC_ABOUT_FLATBED_PRODUCT, IDC_ABOUT_FLATBED_REVISION, IDC_ABOUT_FEEDER_VERSION,
                   IDC_ABOUT_FEEDER_PRODUCT})
        EXPECT_EQ(seen.text[id], "Unknown") << id;
    EXPECT_EQ(seen.text[IDC_ABOUT_FEEDER_REVISION], "");
    for (const std::string &e : journal(""))
        EXPECT_TRUE(e.rfind("feeder.", 0) != 0 && e.rfind("flatbed.", 0) != 0) << e;
    EXPECT_TRUE(logged("ABOUTDIALOG_start end"));
    expect_no_boxes();
}

// On a real connection both units are asked; texts are bounded and
// terminated, "Driver" and what follows is cut from the product names, an
// empty firmware text hides the revision and its label; the version file
// and the certification come from the maker's folder and the run time.
class AboutOnConnection : public DriverDialogs {
protected:
    void SetUp() override
    {
        DriverDialogs::SetUp();
        sti = LoadLibraryA(system_file("sti.dll").c_str());
        ASSERT_NE(sti, nullptr);
        auto reset = sti_hook<StiTestResetFn>("StiTestReset");
        auto add = sti_hook<StiTestAddDeviceFn>("StiTestAddDevice");
        ASSERT_TRUE(reset && add);
        reset();
        SCANNER_INFO profile;
        hooks.getProfile(&profile);
        StiTestDevice device = {};
        snprintf(device.internalName, sizeof device.internalName, "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0001");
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
        DriverDialogs::TearDown();
        if (auto reset = sti_hook<StiTestResetFn>("StiTestReset"))
            reset();
        if (sti)
            FreeLibrary(sti);
    }
    static std::string system_file(const char *name)
    {
        char folder[MAX_PATH] = {0};
        GetSystemDirectoryA(folder, MAX_PATH);
        return std::string(folder) + "\\" + name;
    }
    template <class F> F sti_hook(const char *name) const
    {
        return sti ? reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(sti, name))) : nullptr;
    }
    HMODULE sti = nullptr;
    std::string versionFile;
};

TEST_F(AboutOnConnection, AboutBoxAsksBothUnits)
{
    const std::string longText(300, 'v');
    hooks.setString(DOV_UNIT_FLATBED, -129, "Platen Module 550 Driver 1.2");
    hooks.setRevision(DOV_UNIT_FLATBED, "ABCDEFGHIJKLMNOPQRST", 20);
    hooks.setString(DOV_UNIT_FEEDER, -128, longText.c_str());
    hooks.setString(DOV_UNIT_FEEDER, -129, "QJ-5 Driver");
    ASSERT_EQ(hooks.setFirmwareVersion("FW 3.21"), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("DE550", "CSDVersion", "Service Pack 2", versionFile.c_str()));
    PixTestSetCertification(0, 1);
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    fresh();
    AboutTexts seen = open_about(s, harness);
    EXPECT_EQ(seen.text[IDC_ABOUT_FLATBED_PRODUCT], "Platen Module 550 ");
    EXPECT_EQ(seen.text[IDC_ABOUT_FLATBED_REVISION], "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(seen.text[IDC_ABOUT_FEEDER_VERSION], longText.substr(0, 256));
    EXPECT_EQ(seen.text[IDC_ABOUT_FEEDER_PRODUCT], "QJ-5 ");
    EXPECT_EQ(seen.text[IDC_ABOUT_FEEDER_REVISION], "FW 3.21");
    EXPECT_TRUE(seen.visible[IDC_ABOUT_FEEDER_REVISION] && seen.visible[IDC_ABOUT_FEEDER_REVISION_LABEL]);
    EXPECT_EQ(seen.text[IDC_ABOUT_DRIVER_VERSION], "Service Pack 2");
    EXPECT_TRUE(seen.visible[IDC_ABOUT_DRIVER_VERSION]);
    ASSERT_TRUE(seen.certificationKept);
    EXPECT_FALSE(seen.visible[IDC_ABOUT_CERTIFICATION]);
    EXPECT_NE(seen.certification.find("certified"), std::string::npos) << seen.certification;
    EXPECT_TRUE(logged("Read FeederFirmVersion start"));
    EXPECT_TRUE(logged("Read FeederFirmVersion end FW 3.21"));
    EXPECT_EQ(journal("feeder.DrvSend 0x312 0x1000795").size(), 1u);
    EXPECT_EQ(journal("flatbed.DrvSend 0x220 0xff7f0000").size(), 1u);
    EXPECT_EQ(journal("feeder.DrvSend 0x220 0xff800000").size(), 1u);
    EXPECT_EQ(journal("feeder.DrvSend 0x220 0xff7f0000").size(), 1u);

    // An empty firmware text hides the revision and its label; without a
    // version file the version is shown empty.
    ASSERT_EQ(hooks.setFirmwareVersion(""), 0);
    DeleteFileA(versionFile.c_str());
    PixTestSetCertification(0, 0x7FFE);
    seen = open_about(s, harness);
    EXPECT_FALSE(seen.visible[IDC_ABOUT_FEEDER_REVISION]);
    EXPECT_FALSE(seen.visible[IDC_ABOUT_FEEDER_REVISION_LABEL]);
    EXPECT_EQ(seen.text[IDC_ABOUT_DRIVER_VERSION], "");
    EXPECT_FALSE(seen.certificationKept);
    expect_no_boxes();
}

// ---- the button functions ----

// "&Default" resets both devices; the feeder keeps ModeLimit, the driver
// DisableTags.
TEST_F(DriverDialogs, DefaultButtonKeepsModeLimitAndDisableTags)
{
    hooks.setFeederLong(ISIS_TAG_MODE_LIMIT, 0x80);
    hooks.journalValues(TRUE);
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    s.set_long(ISIS_TAG_DISABLE_TAGS, 2);
    for (const char *dialog : {"SETDIALOG", "MOREDIALOG"}) {
        SCOPED_TRACE(dialog);
        fresh();
        harness.SetScript([](HWND window, const std::string &) {
            click(window, IDC_DEFAULTS);
            PressButton(window, IDOK);
        });
        s.call(strcmp(dialog, "SETDIALOG") == 0 ? PIX_DRV_SET_DIALOG : PIX_DRV_SET_MORE, 0, 0);
        EXPECT_EQ(harness.opened, std::vector<std::string>{dialog});
        auto snaps = snapshots();
        EXPECT_NE(std::find(snaps.begin(), snaps.end(), "feeder.DrvSend 0x340 0x0"), snaps.end());
        auto sets = journal("feeder.set 5371 := ");
        ASSERT_FALSE(sets.empty());
        EXPECT_EQ(sets.back(), "feeder.set 5371 := 128");
        EXPECT_EQ(s.get_long(ISIS_TAG_DISABLE_TAGS), 2);
        EXPECT_EQ(s.get_long(ISIS_TAG_MODE_LIMIT), 0x80);
        auto lines = log();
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
            button = GetDlgItem(dialog, IDC_FEEDER_MORE);
            click(dialog, IDC_FEEDER_MORE);
            PressButton(dialog, IDCANCEL);
        });
        s.call(PIX_DRV_SET_DIALOG, 0, 0);
        auto calls = journal("ChangeFeederDriverMoreUI");
        auto more = journal("feeder.DrvSend 0x123 ");
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].rfind("ChangeFeederDriverMoreUIStart 8 0x", 0), 0u) << calls[0];
        EXPECT_NE(calls[0], "ChangeFeederDriverMoreUIStart 8 0x00000000");
        EXPECT_EQ(calls[1], "ChangeFeederDriverMoreUIEnd");
        char expected[64];
        snprintf(expected, sizeof expected, "feeder.DrvSend 0x123 0x%lx",
                 static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(button)));
        EXPECT_EQ(more, std::vector<std::string>{expected});
        // the feeder's dialog lies between the two notifications
        auto all = journal("");
        auto at = [&](const std::string &e) { return std::find(all.begin(), all.end(), e) - all.begin(); };
        EXPECT_LT(at(calls[0]), at(expected));
        EXPECT_LT(at(expected), at(calls[1]));
        EXPECT_TRUE(logged(answer ? "User pressed cancel button" : "User pressed OK button"));
        expect_no_boxes();
    }
    hooks.setMoreAnswer(0);
}

// A feeder that refuses the driver's Units keeps its More dialog closed;
// the function's answer is not shown to the user.
TEST_F(DriverDialogs, MoreButtonRefusedByTheFeederShowsNoBox)
{
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    fresh();
    hooks.fail("feeder.DrvSend 0x321 0x128", 0, PIX_ERR_BAD_PARAMETER); // SET_LONG of Units (296)
    harness.SetScript([&](HWND dialog, const std::string &) {
        click(dialog, IDC_FEEDER_MORE);
        PressButton(dialog, IDCANCEL);
    });
    s.call(PIX_DRV_SET_DIALOG, 0, 0);
    hooks.clearFailures();
    EXPECT_TRUE(journal("feeder.DrvSend 0x123 ").empty()) << "the feeder's dialog stays closed";
    EXPECT_TRUE(logged("SDKMoreDialogFunc() end"));
    expect_no_boxes();
}

// "&Utility" starts utility.exe by its full path, also when called without
// a driver; without its folder nothing starts and 0 is answered.
TEST_F(DriverDialogs, UtilityButtonStartsTheProgram)
{
    StartedDriver s;
    ASSERT_TRUE(s.ok);
    const std::string marker = UtilityMarkerPath();
    DeleteFileA(marker.c_str());
    harness.SetScript([](HWND dialog, const std::string &) {
        click(dialog, IDC_ABOUT_UTILITY);
        PressButton(dialog, IDOK);
    });
    s.call(PIX_DRV_ABOUT_DIALOG, 0, 0);
    std::string content;
    for (int i = 0; i < 200 && content.empty(); ++i) {
        DialogHarness::Pump(50);
        content = read_file(marker);
    }
    EXPECT_EQ(content.substr(0, content.find_first_of("\r\n")), CompanionInstalledPath("utility.exe"));
    DeleteFileA(marker.c_str());

    // The function takes nothing of its arguments: without a driver it starts the program too.
    auto utility = s.m.proc<SDKBUTTONFUNC>("SDKRunScannerUtility");
    ASSERT_NE(utility, nullptr);
    EXPECT_EQ(utility(nullptr, nullptr), 0);
    content.clear();
    for (int i = 0; i < 200 && content.empty(); ++i) {
        DialogHarness::Pump(50);
        content = read_file(marker);
    }
    EXPECT_EQ(content.substr(0, content.find_first_of("\r\n")), CompanionInstalledPath("utility.exe"));
    DeleteFileA(marker.c_str());

    RegistryValueGuard programs(kWindowsKey, "ProgramFilesDir");
    programs.set(temp_folder() + "no such programs");
    EXPECT_EQ(utility(s.driver(), nullptr), 0);
    EXPECT_TRUE(logged("CreateProcess (utility.exe) error 0x80070003") ||
                logged("CreateProcess (utility.exe) error 0x80070002"));
    DialogHarness::Pump(200);
    EXPECT_TRUE(read_file(marker).empty());
    expect_no_boxes();
}

} // namespace
