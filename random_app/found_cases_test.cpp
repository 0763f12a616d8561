// The failures that random applications found, each shrunk to its fewest
// steps and kept as an ordinary test through PixMain of the installed
// DE550.pxn. A test whose fault is not mended yet is skipped with its
// reason; the lead switches it on with the mend.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "dialog_harness.h"
#include "dialog_ids.h"
#include "dov_hooks.h"
#include "host_driver.h"
#include "host_scan.h"
#include "ini_fixture.h"
#include "isis_tags.h"
#include "pix_args.h"
#include "preference_keys.h"
#include "settings_map.h"

namespace {

constexpr LONG kAuto = 0, kFlatbed = 1, kMainScanner = 2; // DocumentPlace
constexpr WORD kImprinterText = 5610;                   // the feeder's free text
constexpr const char *kSection = "FoundCases";

// The ISIS code of an answer: the driver's own in the high word, a unit's
// passed on as it came.
LONG code(LONG status) { return status >= -0xFFFF ? status : LONG(SHORT(HIWORD(DWORD(status)))); }

// The driver as an application starts it on the simulated scanner, with
// paper in the feeder and a sheet on the glass.
class FoundCases : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hooks.ok()) << "DOV.dll not installed at " << DovInstalledPath();
        hooks.reset();
        hooks.setPages(50, TRUE);
        selection.set("Model", "Dezode QJ w/flatbed");
        selection.set("Connection", "None");
        ASSERT_NO_FATAL_FAILURE(start());
    }
    // A driver of its own, from the defaults.
    void start()
    {
        driver.reset(new HostDriver);
        std::string error;
        ASSERT_TRUE(driver->Load(host_installed_driver(), &error)) << error;
        ASSERT_EQ(driver->Create(), 0);
        ASSERT_EQ(driver->Start(), 0);
    }
    void TearDown() override
    {
        driver.reset();
        DeleteFileA(m_file.c_str());
    }

    LONG get(WORD tag)
    {
        LONG value = -1;
        EXPECT_EQ(driver->GetLong(tag, &value), 0) << "tag " << tag;
        return value;
    }
    void set(WORD tag, LONG value) { EXPECT_EQ(driver->SetLong(tag, value), 0) << "tag " << tag << " := " << value; }
    void set_dpi(LONG dpi) { EXPECT_EQ(driver->SetRational(ISIS_TAG_XRESOLUTION, dpi, 1), 0) << dpi << " dpi"; }

    // A settings file of the EX form, in memory.
    SettingsMap save_ex()
    {
        SettingsMap entries;
        EXPECT_EQ(driver->Call(PIX_TAG_SAVE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&settings_map_writer)),
                               ptr(&entries)),
                  0);
        return entries;
    }
    void restore_ex(const SettingsMap &entries)
    {
        EXPECT_EQ(driver->Call(PIX_TAG_RESTORE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&settings_map_reader)),
                               ptr(const_cast<SettingsMap *>(&entries))),
                  0);
    }
    // A settings file of the INI form: its entries as written.
    SettingsMap save_ini()
    {
        DeleteFileA(m_file.c_str());
        EXPECT_EQ(driver->Call(PIX_TAG_SAVE_FILE, ptr(kSection), ptr(m_file.c_str())), 0);
        SettingsMap entries;
        std::vector<char> text(1 << 20);
        const DWORD n = GetPrivateProfileSectionA(kSection, text.data(), DWORD(text.size()), m_file.c_str());
        for (const char *p = text.data(); p < text.data() + n && *p; p += strlen(p) + 1)
            if (const char *equals = strchr(p, '='))
                entries[std::string(p, equals)] = equals + 1;
        return entries;
    }
    void restore_ini() { EXPECT_EQ(driver->Call(PIX_TAG_RESTORE_FILE, ptr(kSection), ptr(m_file.c_str())), 0); }

    // The tags' values as one text, "tag=value" each.
    std::string reads(std::initializer_list<WORD> tags)
    {
        std::string out;
        for (WORD tag : tags)
            out += std::to_string(tag) + "=" + std::to_string(get(tag)) + " ";
        return out;
    }
    void cancel_settings_dialog()
    {
        DialogHarness harness([](HWND dialog, const std::string &) { PressButton(dialog, IDCANCEL); });
        EXPECT_EQ(driver->Call(PIX_DRV_SET_DIALOG, 0, 0), 0);
    }
    // A save, a restore of what was saved and a dialog cancelled, one after
    // another: `read` answers after each what it answered before them.
    void expect_every_pass_keeps(const std::function<std::string()> &read)
    {
        const std::string before = read();
        const std::pair<const char *, std::function<void()>> passes[] = {
            {"an EX save", [&] { save_ex(); }},
            {"an EX save and its restore", [&] { restore_ex(save_ex()); }},
            {"an INI save and its restore",
             [&] {
                 save_ini();
                 restore_ini();
             }},
            {"the settings dialog's Cancel", [&] { cancel_settings_dialog(); }},
        };
        for (const auto &pass : passes) {
            pass.second();
            EXPECT_EQ(read(), before) << "after " << pass.first;
        }
    }

    // One sheet from the place: the windows taken whole. The application
    // takes its time over each window, so the unit has scanned what it
    // will of the sheet before the stack ends.
    LONG sheet(LONG place, bool duplex)
    {
        HostSettings s;
        s.place = place;
        s.duplex = duplex;
        s.pages = 1;
        HostPipe pipe;
        pipe.keepBytes = false;
        LONG windows = 0;
        HostScanFailure failure;
        EXPECT_EQ(host_scan(*driver, s, pipe,
                            [&](const HostPage &) {
                                ++windows;
                                Sleep(700);
                                return true;
                            },
                            &failure),
                  0)
            << host_message_name(failure.message) << " failed with " << failure.status;
        return windows;
    }

    // One page from the place, as it came down the pipe; `bytes` receives
    // its data's byte count.
    HostPage page(LONG place, LONGLONG *bytes = nullptr)
    {
        HostSettings s;
        s.place = place;
        s.pages = 1;
        HostPipe pipe;
        pipe.keepBytes = false;
        HostPage got;
        HostScanFailure failure;
        EXPECT_EQ(host_scan(*driver, s, pipe,
                            [&](const HostPage &p) {
                                got = p;
                                if (bytes)
                                    *bytes = pipe.byteCount;
                                return true;
                            },
                            &failure),
                  0)
            << host_message_name(failure.message) << " failed with " << failure.status;
        return got;
    }

    // The format of the next page as PixMain reads it.
    std::string page_read()
    {
        LONG num = 0, den = 1, xres = 0, yres = 0;
        EXPECT_EQ(driver->GetRational(ISIS_TAG_XRESOLUTION, &num, &den), 0);
        xres = den ? num / den : 0;
        EXPECT_EQ(driver->GetRational(ISIS_TAG_YRESOLUTION, &num, &den), 0);
        yres = den ? num / den : 0;
        return format_text(get(ISIS_TAG_IMAGE_WIDTH), get(ISIS_TAG_IMAGE_LENGTH), get(ISIS_TAG_SAMPLES_PER_PIXEL),
                           get(ISIS_TAG_BITS_PER_SAMPLE), xres, yres);
    }
    static std::string format_text(LONG width, LONG length, LONG samples, LONG bits, LONG xres, LONG yres)
    {
        return std::to_string(width) + " x " + std::to_string(length) + ", " + std::to_string(samples) + " x " +
               std::to_string(bits) + " bits, " + std::to_string(xres) + " x " + std::to_string(yres) + " dpi";
    }
    // A page from the feeder, whole, in the format PixMain read before it.
    void expect_page_as_read()
    {
        const std::string read = page_read();
        LONGLONG bytes = -1;
        const HostPage p = page(kMainScanner, &bytes);
        EXPECT_EQ(format_text(p.width, p.length, p.samples, p.bits, LONG(p.xres), LONG(p.yres)), read)
            << "the page came otherwise than PixMain read it";
        EXPECT_EQ(bytes, LONGLONG(p.RowBytes()) * p.length) << "the data of a page of " << read;
    }

    IniSectionGuard selection{"DE550"};
    DovHooks hooks;
    std::unique_ptr<HostDriver> driver{new HostDriver};
    const std::string m_file = temp_path("found_cases.ini");
};

// Random application seed 301, steps 211-212: a page size of the feeder's
// list (the Auto place), then the Flatbed place, whose list lacks it. The
// check read of the page size that the place's rules make on the
// application's thread must leave nothing that holds the module.
TEST_F(FoundCases, TheModuleUnmapsAfterAPageSizeThatThePlaceLacks)
{
    EXPECT_EQ(driver->SetAscii(ISIS_TAG_PAGE_SIZE, "Business Card - 3.5 x 2 in"), 0);
    set(ISIS_TAG_DOCUMENT_PLACE, kFlatbed);
    driver.reset();
    EXPECT_EQ(GetModuleHandleA(host_installed_driver().c_str()), nullptr) << "DE550.pxn is still mapped";
}

// Seed 425, steps 15, 28 and 30: ScanOrientation 2 on the Main Scanner
// place, an INI save, DataOrientation 1, the restore: the area reads as it
// did before the save.
TEST_F(FoundCases, ARestoreAfterATurnedScanOrientationGivesBackTheArea)
{
    set(ISIS_TAG_SCAN_ORIENTATION, 2);
    set(ISIS_TAG_DOCUMENT_PLACE, kMainScanner);
    const LONG width = get(ISIS_TAG_IMAGE_WIDTH), length = get(ISIS_TAG_IMAGE_LENGTH);
    const SettingsMap saved = save_ini();
    set(ISIS_TAG_DATA_ORIENTATION, 1);
    restore_ini();
    EXPECT_EQ(get(ISIS_TAG_IMAGE_WIDTH), width);
    EXPECT_EQ(get(ISIS_TAG_IMAGE_LENGTH), length);
    EXPECT_EQ(settings_differences(saved, save_ini()), "");
}

// Seed 360, steps 12 and 14: a width one pixel under the range's smallest
// (2 in at 300 dpi), an INI save, another resolution, the restore: a save
// right after it writes what the first save wrote.
TEST_F(FoundCases, ARestoreAfterASizeSetOutsideItsRangeGivesBackTheEntries)
{
    set_dpi(300);
    set(ISIS_TAG_IMAGE_WIDTH, 599);
    const LONG width = get(ISIS_TAG_IMAGE_WIDTH);
    const SettingsMap saved = save_ini();
    set_dpi(200);
    restore_ini();
    EXPECT_EQ(get(ISIS_TAG_IMAGE_WIDTH), width);
    EXPECT_EQ(settings_differences(saved, save_ini()), "");
}

// Seed 469, steps 38-39: ScanType 4, an EX save, the restore: duplex reads
// off before the save and after the restore.
TEST_F(FoundCases, ARestoreAfterScanType4LeavesDuplexAsItWas)
{
    set(ISIS_TAG_SCAN_TYPE, 4);
    const LONG duplex = get(ISIS_TAG_FEEDER_AUTOMATIC_OPTION);
    const SettingsMap saved = save_ex();
    restore_ex(saved);
    EXPECT_EQ(get(ISIS_TAG_FEEDER_AUTOMATIC_OPTION), duplex);
    EXPECT_EQ(settings_differences(saved, save_ex()), "");
}

// Seeds 556828 (steps 258, 271 and 275) and 557806 (steps 903, 906 and
// 908): skip-blank or folio on, then both sides chosen by ScanType 4 or
// FeederAutomaticOption 1. Both sides put skip-blank and folio off, so the
// scan type and the option read the same through every pass, and the
// sheet gives both sides.
TEST_F(FoundCases, BothSidesAfterAOneSidedModeStayThroughEveryPass)
{
    const struct {
        WORD mode; // a one-sided mode put on first
        LONG on;
        WORD both; // the set that chooses both sides
        LONG value;
    } rows[] = {
        {ISIS_TAG_FEEDER_AUTOMATIC_OPTION, 2, ISIS_TAG_SCAN_TYPE, 4},
        {ISIS_TAG_FEEDER_AUTOMATIC_OPTION, 0, ISIS_TAG_SCAN_TYPE, 4},
        {ISIS_TAG_FOLIO, 1, ISIS_TAG_SCAN_TYPE, 4},
        {ISIS_TAG_FOLIO, 1, ISIS_TAG_FEEDER_AUTOMATIC_OPTION, 1},
        {ISIS_TAG_SKIP_BLANK_PAGE, 1, ISIS_TAG_FEEDER_AUTOMATIC_OPTION, 1},
    };
    auto sides = [&] { return reads({ISIS_TAG_SCAN_TYPE, ISIS_TAG_FEEDER_AUTOMATIC_OPTION}); };
    set(ISIS_TAG_DOCUMENT_PLACE, kMainScanner);
    for (const auto &r : rows) {
        SCOPED_TRACE("tag " + std::to_string(r.mode) + " := " + std::to_string(r.on) + ", then tag " +
                     std::to_string(r.both) + " := " + std::to_string(r.value));
        set(ISIS_TAG_FEEDER_AUTOMATIC_OPTION, 0);
        set(r.mode, r.on);
        set(r.both, r.value);
        EXPECT_EQ(sides(), "1300=4 1925=1 ");
        expect_every_pass_keeps(sides);
        EXPECT_EQ(sheet(kMainScanner, true), 2);
    }
}

// Seed 557828, steps 325, 338, 340 and 346: AutoDirection on and
// DataOrientation 2, in either order, then a long page, an INI save,
// another length and the restore. While AutoDirection is on DataOrientation
// reads 1, and the area and the page are of that orientation, before the
// save and after the restore.
TEST_F(FoundCases, AnOrientationUnderAutoDirectionKeepsTheAreaThroughARestore)
{
    const struct {
        WORD first;
        LONG firstValue;
        WORD then;
        LONG thenValue;
    } rows[] = {
        {ISIS_TAG_AUTO_DIRECTION, 1, ISIS_TAG_DATA_ORIENTATION, 2},
        {ISIS_TAG_DATA_ORIENTATION, 2, ISIS_TAG_AUTO_DIRECTION, 1},
    };
    auto area = [&] { return reads({ISIS_TAG_DATA_ORIENTATION, ISIS_TAG_IMAGE_WIDTH, ISIS_TAG_IMAGE_LENGTH}); };
    for (const auto &r : rows) {
        SCOPED_TRACE("tag " + std::to_string(r.first) + " := " + std::to_string(r.firstValue) + ", then tag " +
                     std::to_string(r.then) + " := " + std::to_string(r.thenValue));
        ASSERT_NO_FATAL_FAILURE(start());
        set_dpi(300);
        set(r.first, r.firstValue);
        set(r.then, r.thenValue);
        EXPECT_EQ(driver->SetAscii(ISIS_TAG_PAGE_SIZE, "Long Document - 8.5 x 34 in"), 0);
        EXPECT_EQ(get(ISIS_TAG_DATA_ORIENTATION), 1);
        const std::string before = area();
        save_ini();
        set(ISIS_TAG_IMAGE_LENGTH, 2550);
        restore_ini();
        EXPECT_EQ(area(), before) << "after the restore";
        expect_page_as_read();
    }
}

// Seed 556792, steps 190-191 and 199-200: AutoSize on, the Flatbed place,
// a position set (as a text or a number), then the settings dialog's
// Area... and both Cancels, or a dialog cancelled alone: the area reads as
// it did before, and a page is what PixMain reads.
TEST_F(FoundCases, APositionSetUnderAutoSizeStaysThroughACancelledDialog)
{
    const struct {
        WORD tag;
        const char *text; // nullptr: the number 12
    } rows[] = {
        {ISIS_TAG_XPOSITION, "12"},
        {ISIS_TAG_XPOSITION, nullptr},
        {ISIS_TAG_YPOSITION, nullptr},
    };
    auto area = [&] {
        return reads({ISIS_TAG_XPOSITION, ISIS_TAG_YPOSITION, ISIS_TAG_IMAGE_WIDTH, ISIS_TAG_IMAGE_LENGTH});
    };
    auto area_then_cancels = [&] {
        bool done = false;
        DialogHarness harness([&](HWND dialog, const std::string &name) {
            if (name == "SETDIALOG") {
                PostMessageA(ControlChild(dialog, IDC_SET_AREA), BM_CLICK, 0, 0);
                CurrentHarness()->When([&] { return done; }, [dialog] { PressButton(dialog, IDCANCEL); });
                return;
            }
            done = name == "AREADIALOG";
            PressButton(dialog, IDCANCEL);
        });
        EXPECT_EQ(driver->Call(PIX_DRV_SET_DIALOG, 0, LONG(PIX_DRV_SET_DIALOG_AREA | PIX_DRV_SET_DIALOG_AREAPREVIEW)),
                  0);
    };
    auto area_dialog_cancel = [&] {
        DialogHarness harness([](HWND dialog, const std::string &) { PressButton(dialog, IDCANCEL); });
        EXPECT_EQ(driver->Call(PIX_DRV_AREA_DIALOG, 0, 0), 0);
    };
    for (const auto &r : rows) {
        SCOPED_TRACE("tag " + std::to_string(r.tag) + " := " + (r.text ? std::string("\"12\"") : "12"));
        ASSERT_NO_FATAL_FAILURE(start());
        set_dpi(300);
        set(ISIS_TAG_AUTO_SIZE, 1);
        set(ISIS_TAG_DOCUMENT_PLACE, kFlatbed);
        if (r.text)
            EXPECT_EQ(driver->SetAscii(r.tag, r.text), 0);
        else
            set(r.tag, 12);
        const std::string before = area();
        area_then_cancels();
        EXPECT_EQ(area(), before) << "after the settings dialog's Area... and Cancel";
        area_dialog_cancel();
        EXPECT_EQ(area(), before) << "after the area dialog's Cancel";
        cancel_settings_dialog();
        EXPECT_EQ(area(), before) << "after the settings dialog's Cancel";
        const HostPage p = page(kFlatbed);
        EXPECT_EQ(std::to_string(p.width) + " x " + std::to_string(p.length),
                  std::to_string(get(ISIS_TAG_IMAGE_WIDTH)) + " x " + std::to_string(get(ISIS_TAG_IMAGE_LENGTH)));
    }
}

// Seed 138, steps 5, 7 and 8: on the Flatbed place with ScanOrientation 2
// (the sheet lies turned), the page that arrives is what PixMain reads.
TEST_F(FoundCases, AFlatbedPageWithATurnedScanOrientationIsWhatPixMainReads)
{
    set(ISIS_TAG_DOCUMENT_PLACE, kFlatbed);
    set(ISIS_TAG_SCAN_ORIENTATION, 2);
    const LONG width = get(ISIS_TAG_IMAGE_WIDTH), length = get(ISIS_TAG_IMAGE_LENGTH);
    const HostPage p = page(kFlatbed);
    EXPECT_EQ(p.width, width);
    EXPECT_EQ(p.length, length);
}

// A change while the scan runs ahead answers as at rest and PixMain reads
// it at once; the sheets of the run come as its start read them, each
// announcing that format, and the first page after the run is as PixMain
// reads. A setting of the feeder's own reads as set too.
TEST_F(FoundCases, ASettingChangedWhileTheScanRunsAheadWaitsForTheRunsEnd)
{
    struct Change {
        const char *name;
        std::function<LONG(HostDriver &)> before, change;
        bool newFormat; // the change reads as another page format
    };
    const auto none = [](HostDriver &) { return 0L; };
    const Change changes[] = {
        {"the resolution", none, [](HostDriver &d) { return d.SetRational(ISIS_TAG_XRESOLUTION, 150, 1); }, true},
        {"the bits", none, [](HostDriver &d) { return d.SetLong(ISIS_TAG_BITS_PER_SAMPLE, 8); }, true},
        {"the defaults", [](HostDriver &d) { return d.SetRational(ISIS_TAG_XRESOLUTION, 200, 1); },
         [](HostDriver &d) { return d.Call(PIX_TAG_SET_DEFAULT, 0, 0); }, true},
        {"the place", none, [](HostDriver &d) { return d.SetLong(ISIS_TAG_DOCUMENT_PLACE, kFlatbed); }, false},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start());
        set(ISIS_TAG_DOCUMENT_PLACE, kMainScanner);
        set(ISIS_TAG_SAMPLES_PER_PIXEL, 1);
        set(ISIS_TAG_BITS_PER_SAMPLE, 1);
        EXPECT_EQ(c.before(*driver), 0);
        set(ISIS_TAG_SCAN_AHEAD, 1);
        set(ISIS_TAG_SCAN_AHEAD_MAX_PAGES, 0);
        expect_page_as_read();
        const std::string run = page_read();
        EXPECT_EQ(c.change(*driver), 0) << "the change while the scan runs ahead";
        EXPECT_EQ(driver->SetLong(ISIS_TAG_ERASE_BACK_PAGE, 1), 0) << "the feeder's own setting";
        const std::string now = page_read();
        if (c.newFormat) {
            EXPECT_NE(now, run) << "PixMain reads the change";
        }
        EXPECT_EQ(get(ISIS_TAG_ERASE_BACK_PAGE), 1);
        for (int sheet = 0; sheet < 2; ++sheet) {
            LONGLONG bytes = -1;
            const HostPage p = page(kMainScanner, &bytes);
            EXPECT_EQ(format_text(p.width, p.length, p.samples, p.bits, LONG(p.xres), LONG(p.yres)), run)
                << "a sheet of the run came otherwise than its start read it";
            EXPECT_EQ(bytes, LONGLONG(p.RowBytes()) * p.length) << "the data of a page of " << run;
        }
        EXPECT_EQ(page_read(), now);
        EXPECT_GE(driver->Call(PIX_DRV_SCANAHEADCLEAR, 0, 0), 0);
        EXPECT_EQ(page_read(), now) << "after the run";
        EXPECT_EQ(get(ISIS_TAG_ERASE_BACK_PAGE), 1) << "after the run";
        expect_page_as_read();
        EXPECT_GE(driver->Call(PIX_DRV_SCANAHEADCLEAR, 0, 0), 0);
    }
}

// Seed 562702, steps 76, 81, 85-86, 96 and 98: an area narrower than the
// page, a scan left running ahead, then the place set to what it reads. The set answers 0 as at rest, the sheets of the run come at
// the area the run started with, and the page after the run is as PixMain
// reads then; so is a set of the front's width that stores it on the back.
TEST_F(FoundCases, ASetOfWhatATagReadsWhileTheScanRunsAheadKeepsThePages)
{
    struct Case {
        const char *name;
        LONG place;
        std::function<void()> before;
        std::function<LONG(HostDriver &)> set;
        LONG code;
    };
    const auto nothing = [] {};
    const auto same_long = [](WORD tag) {
        return [tag](HostDriver &d) {
            LONG value = -1;
            EXPECT_EQ(d.GetLong(tag, &value), 0);
            return d.SetLong(tag, value);
        };
    };
    const auto another_back = [&] {
        set(ISIS_TAG_WINDOW, -1);
        set(ISIS_TAG_IMAGE_WIDTH, 450);
        set(ISIS_TAG_WINDOW, 1);
    };
    const Case cases[] = {
        {"the Auto place", kAuto, nothing, same_long(ISIS_TAG_DOCUMENT_PLACE), 0},
        {"the Main Scanner place", kMainScanner, nothing, same_long(ISIS_TAG_DOCUMENT_PLACE), 0},
        {"the front's width, the back's another", kMainScanner, another_back, same_long(ISIS_TAG_IMAGE_WIDTH), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start());
        set(ISIS_TAG_DOCUMENT_PLACE, c.place);
        set(ISIS_TAG_SAMPLES_PER_PIXEL, 1);
        set(ISIS_TAG_BITS_PER_SAMPLE, 1);
        set_dpi(150);
        set(ISIS_TAG_IMAGE_WIDTH, 299);
        c.before();
        set(ISIS_TAG_SCAN_AHEAD, 1);
        set(ISIS_TAG_SCAN_AHEAD_MAX_PAGES, 0);
        expect_page_as_read();
        const std::string read = page_read();
        EXPECT_EQ(host_code(c.set(*driver)), c.code) << "the set of what the tag reads";
        const std::string now = page_read();
        for (int sheet = 0; sheet < 2; ++sheet) {
            const HostPage p = page(kMainScanner);
            EXPECT_EQ(format_text(p.width, p.length, p.samples, p.bits, LONG(p.xres), LONG(p.yres)), read)
                << "a sheet of the run came otherwise than its start read it";
        }
        EXPECT_GE(driver->Call(PIX_DRV_SCANAHEADCLEAR, 0, 0), 0);
        EXPECT_EQ(page_read(), now);
        expect_page_as_read();
        EXPECT_GE(driver->Call(PIX_DRV_SCANAHEADCLEAR, 0, 0), 0);
    }
}

// Seed 364, steps 46 and 108: a device selection that Config_1's choice
// does not offer. It is stored as any text is, with its model and
// connection in setscan.ini, and the running driver scans on. The next
// start cannot use that device and asks the user through the configure
// dialog; left without a pick, the start answers that the driver is not
// configured. A usable selection starts it again.
TEST_F(FoundCases, ADeviceSelectionOutsideItsChoiceIsMetByTheConfigureStep)
{
    const struct {
        const char *text;
        const char *model, *connection;
    } rows[] = {
        {"Dezode QJ w/flatbed on None x", "Dezode QJ w/flatbed", "None x"},
        {"Acc Model on Acc Port", "Acc Model", "Acc Port"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        selection.set("Model", "Dezode QJ w/flatbed");
        selection.set("Connection", "None");
        ASSERT_NO_FATAL_FAILURE(start());
        EXPECT_EQ(driver->SetAscii(ISIS_TAG_CONFIG_1, r.text), 0);
        std::string after;
        EXPECT_EQ(driver->GetAscii(ISIS_TAG_CONFIG_1, &after), 0);
        EXPECT_EQ(after, r.text);
        EXPECT_EQ(selection.get("Model"), r.model);
        EXPECT_EQ(selection.get("Connection"), r.connection);
        expect_page_as_read();
        EXPECT_EQ(driver->End(), 0);
        {
            DialogHarness harness([](HWND dialog, const std::string &) { PressButton(dialog, IDCANCEL); });
            EXPECT_EQ(driver->Create(), 0);
            EXPECT_EQ(code(driver->Start()), PIX_ERR_NOT_CONFIGURED);
            EXPECT_EQ(harness.opened, std::vector<std::string>{"CONFIGUREDIALOG"});
            for (const HarnessBox &box : harness.boxes)
                ADD_FAILURE() << "box \"" << box.caption << "\": " << box.text;
        }
        EXPECT_EQ(driver->End(), 0);
        selection.set("Model", "Dezode QJ w/flatbed");
        selection.set("Connection", "None");
        ASSERT_NO_FATAL_FAILURE(start());
        expect_page_as_read();
    }
}

// Seed 5027, steps 3, 6 and 8: ScannerID set to its own text, then
// ScanType 4. The sheet comes as as many images as PixMain reads windows:
// the feeder scans both sides, so PixMain reads duplex.
TEST_F(FoundCases, ScanType4AfterScannerIDDeliversTheWindowsPixMainReads)
{
    std::string model;
    EXPECT_EQ(driver->GetAscii(ISIS_TAG_SCANNER_ID, &model), 0);
    EXPECT_EQ(driver->SetAscii(ISIS_TAG_SCANNER_ID, model.c_str()), 0);
    set(ISIS_TAG_SCAN_TYPE, 4);
    const LONG place = get(ISIS_TAG_DOCUMENT_PLACE);
    const bool duplex = place != kFlatbed && get(ISIS_TAG_FEEDER_AUTOMATIC_OPTION) == 1;
    const LONG before = hooks.images(0, nullptr);
    const LONG windows = sheet(place, duplex);
    EXPECT_EQ(windows, duplex ? 2 : 1);
    EXPECT_EQ(hooks.images(0, nullptr) - before, windows) << "images delivered for the sheet";
}

// Seeds 5022 (steps 82, 83 and 86), 440 (steps 4, 8 and 9) and 552130
// (steps 39, 55 and 56): manual feed on, then the place or the scan type
// set again. Manual feed scans one side of the feeder off the Flatbed
// place; the Flatbed place scans the glass. The scan type that PixMain
// reads stays through a save, a restore and a dialog's Cancel.
TEST_F(FoundCases, ManualFeedKeepsItsScanTypeThroughEveryPass)
{
    const struct {
        LONG place;
        WORD again; // the tag set again after manual feed
        LONG value;
        LONG scanType;
    } rows[] = {
        {kAuto, ISIS_TAG_DOCUMENT_PLACE, kAuto, 3},
        {kFlatbed, ISIS_TAG_DOCUMENT_PLACE, kFlatbed, 2},
        {kAuto, ISIS_TAG_SCAN_TYPE, 0, 3},
        {kFlatbed, ISIS_TAG_SCAN_TYPE, 2, 2},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE("DocumentPlace " + std::to_string(r.place) + ", then tag " + std::to_string(r.again) +
                     " := " + std::to_string(r.value));
        set(ISIS_TAG_DOCUMENT_PLACE, r.place);
        set(ISIS_TAG_MANUAL_FEED, 2);
        set(r.again, r.value);
        EXPECT_EQ(get(ISIS_TAG_SCAN_TYPE), r.scanType);
        expect_every_pass_keeps(
            [&] { return reads({ISIS_TAG_SCAN_TYPE, ISIS_TAG_DOCUMENT_PLACE, ISIS_TAG_MANUAL_FEED}); });
        set(ISIS_TAG_MANUAL_FEED, 0);
        EXPECT_EQ(get(ISIS_TAG_SCAN_TYPE), r.place == kFlatbed ? 2 : 0);
    }
}

// Seed 556784, steps 10, 29, 33 and 35: on the Flatbed place an area set
// (YPosition 1097 at 300 dpi), then manual feed on. The glass scans the
// page, as PixMain reads it; so does a resolution of the place's own.
TEST_F(FoundCases, AFlatbedPageWithManualFeedIsWhatPixMainReads)
{
    const std::pair<const char *, std::function<void()>> settings[] = {
        {"YPosition 1097", [&] { set(ISIS_TAG_YPOSITION, 1097); }},
        {"200 dpi", [&] { set_dpi(200); }},
    };
    for (const auto &setting : settings) {
        SCOPED_TRACE(setting.first);
        ASSERT_NO_FATAL_FAILURE(start());
        set(ISIS_TAG_DOCUMENT_PLACE, kFlatbed);
        setting.second();
        set(ISIS_TAG_MANUAL_FEED, 2);
        const std::string read = page_read();
        const LONG before = hooks.images(0, nullptr);
        const HostPage p = page(kFlatbed);
        EXPECT_EQ(format_text(p.width, p.length, p.samples, p.bits, LONG(p.xres), LONG(p.yres)), read)
            << "the page came otherwise than PixMain read it";
        DOV_TEST_IMAGE image = {};
        ASSERT_EQ(hooks.images(0, nullptr), before + 1);
        ASSERT_EQ(hooks.images(before, &image), before + 1);
        EXPECT_EQ(image.unit, DOV_UNIT_FLATBED);
    }
}

// Seed 5085, steps 16, 22 and 26 (and seeds 552154, 552163 and 552254): on
// 8-bit grey, a format value outside the format's choice. The driver's
// choice brings it, as a read of the tag does, and both units take what was
// brought: every read of the format is that, also through every later pass.
TEST_F(FoundCases, AnImageFormatOutsideItsChoiceIsBroughtIntoIt)
{
    const char *const kBitonal = "277=1 258=1 262=0 259=1 5412=1 ";
    const struct {
        WORD tag;
        LONG value;
        const char *brought; // nullptr: the format stays grey
    } rows[] = {
        {ISIS_TAG_BITS_PER_SAMPLE, 4, kBitonal}, {ISIS_TAG_BITS_PER_SAMPLE, 1000000, kBitonal},
        {ISIS_TAG_SAMPLES_PER_PIXEL, 2, nullptr}, {ISIS_TAG_PHOTOMETRIC, 3, nullptr},
        {ISIS_TAG_COMPRESSION, 2, nullptr},
    };
    auto format = [&] {
        return reads({ISIS_TAG_SAMPLES_PER_PIXEL, ISIS_TAG_BITS_PER_SAMPLE, ISIS_TAG_PHOTOMETRIC,
                      ISIS_TAG_COMPRESSION, ISIS_TAG_SCAN_BITS_PER_PIXEL});
    };
    for (const auto &r : rows) {
        SCOPED_TRACE("tag " + std::to_string(r.tag) + " := " + std::to_string(r.value));
        set(ISIS_TAG_SAMPLES_PER_PIXEL, 1);
        set(ISIS_TAG_BITS_PER_SAMPLE, 8);
        const std::string grey = format();
        EXPECT_EQ(code(driver->SetLong(r.tag, r.value)), 0);
        EXPECT_EQ(format(), r.brought ? r.brought : grey);
        expect_every_pass_keeps(format);
    }
}

// Seed 314, steps 7 and 12 (and seed 552274): the feeder's free text with
// blanks at its ends, an INI save, another text, the restore: the text
// comes back as it was, blanks and quotes included.
TEST_F(FoundCases, AnIniRestoreKeepsATextAsItWas)
{
    for (const char *text : {" x", "x ", "\tboth ends ", "\"quoted\"", "'single'", "\"", "\"\""}) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        ASSERT_EQ(driver->SetAscii(kImprinterText, text), 0);
        save_ini();
        ASSERT_EQ(driver->SetAscii(kImprinterText, "y"), 0);
        restore_ini();
        std::string got;
        EXPECT_EQ(driver->GetAscii(kImprinterText, &got), 0);
        EXPECT_EQ(got, text);
    }
}

// Seed 333, steps 62 and 64: YPosition set as the text "12" on the Auto
// place, where the feeder holds the area too and refuses a text for its
// number: the set answers the refusal and the area stays as it was. On the
// Flatbed place, whose area is the driver's alone, the text sets what the
// number 12 sets. Either way a dialog's Cancel changes nothing.
TEST_F(FoundCases, APositionSetAsATextIsItsNumberOrRefused)
{
    auto area = [&] {
        return reads({ISIS_TAG_XPOSITION, ISIS_TAG_YPOSITION, ISIS_TAG_IMAGE_WIDTH, ISIS_TAG_IMAGE_LENGTH});
    };
    const std::string before = area();
    EXPECT_EQ(code(driver->SetAscii(ISIS_TAG_YPOSITION, "12")), PIX_ERR_BAD_PARAMETER);
    EXPECT_EQ(area(), before);
    cancel_settings_dialog();
    EXPECT_EQ(area(), before) << "after the settings dialog's Cancel";

    set(ISIS_TAG_DOCUMENT_PLACE, kFlatbed);
    set(ISIS_TAG_YPOSITION, 12);
    const std::string number = area();
    set(ISIS_TAG_YPOSITION, 0);
    EXPECT_EQ(driver->SetAscii(ISIS_TAG_YPOSITION, "12"), 0);
    EXPECT_EQ(area(), number);
    cancel_settings_dialog();
    EXPECT_EQ(area(), number) << "after the settings dialog's Cancel";
}

// Seeds 553017 (steps 582 and 610) and 553046 (step 659): the size-detection
// area set as an odd rational whose value scales to zero or to one: it reads
// as that value in its lowest terms, and every pass keeps what it reads.
TEST_F(FoundCases, AnOddRationalMeasureReadsAlikeThroughEveryPass)
{
    struct Case {
        WORD tag;
        LONG num, den;
    };
    for (const Case &c : {Case{ISIS_TAG_AUTO_SIZE_AREA_LENGTH_INCH, 1, 2147483647},
                          Case{ISIS_TAG_AUTO_SIZE_AREA_WIDTH_INCH, 2000001, 2000000}}) {
        SCOPED_TRACE(std::to_string(c.tag) + " := " + std::to_string(c.num) + "/" + std::to_string(c.den));
        EXPECT_EQ(driver->SetRational(c.tag, c.num, c.den), 0);
        expect_every_pass_keeps([&] {
            LONG num = -1, den = -1;
            EXPECT_EQ(driver->GetRational(c.tag, &num, &den), 0);
            return std::to_string(num) + "/" + std::to_string(den);
        });
    }
}

// Seeds 553044 (steps 57 and 83-85), 553059 (steps 55, 65, 75-76 and 79)
// and 553090 (steps 177, 259 and 261-262): a page of the feeder's list at
// a resolution that it was not first measured at (B6 at 240 dpi, turned or
// not), on the Main Scanner or the Auto place. The area reads as the page
// the feeder delivers, and every pass keeps it, a restore after another
// place and page too.
TEST_F(FoundCases, AFeederPageAtAnotherResolutionKeepsItsAreaThroughEveryPass)
{
    struct Case {
        const char *page;
        LONG place, samples;
    };
    const Case cases[] = {
        {"B6R (JIS) - 182 x 128 mm", kMainScanner, 1},
        {"B6 (JIS) - 128 x 182 mm", kAuto, 3},
        {"B6R (JIS) - 182 x 128 mm", kAuto, 1},
    };
    auto area = [&] {
        return reads({ISIS_TAG_XPOSITION, ISIS_TAG_YPOSITION, ISIS_TAG_IMAGE_WIDTH, ISIS_TAG_IMAGE_LENGTH});
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.page) + " on place " + std::to_string(c.place));
        ASSERT_NO_FATAL_FAILURE(start());
        set(ISIS_TAG_SAMPLES_PER_PIXEL, c.samples);
        EXPECT_EQ(driver->SetAscii(ISIS_TAG_PAGE_SIZE, c.page), 0);
        set_dpi(240);
        set(ISIS_TAG_DOCUMENT_PLACE, c.place);
        expect_every_pass_keeps(area);
        const std::string before = area();
        save_ini();
        set(ISIS_TAG_DOCUMENT_PLACE, kFlatbed);
        EXPECT_EQ(driver->SetAscii(ISIS_TAG_PAGE_SIZE, "Scanner's Maximum"), 0);
        restore_ini();
        EXPECT_EQ(area(), before) << "after a restore on another place and page";
    }
}

// Seed 553079, steps 352-353, 358, 424, 439 and 441: every bit of the
// dialogs' mask set, which fixes the resolution at the place's default,
// then a page and the Main Scanner place. The area reads at the resolution
// that PixMain reads, every pass keeps it, and the page comes so.
TEST_F(FoundCases, AResolutionMaskKeepsTheAreaAtTheResolutionItFixes)
{
    set(ISIS_TAG_SAMPLES_PER_PIXEL, 3);
    set(ISIS_TAG_BITS_PER_SAMPLE, 8);
    set_dpi(100);
    set(ISIS_TAG_DISABLE_TAGS, -1);
    EXPECT_EQ(driver->SetAscii(ISIS_TAG_PAGE_SIZE, "Business Card - 3.5 x 2 in"), 0);
    set(ISIS_TAG_DOCUMENT_PLACE, kMainScanner);
    expect_every_pass_keeps([&] { return page_read(); });
    expect_page_as_read();
}

// Seeds 558940 (steps 252-253, 295 and 297), 558864 (steps 485, 520, 526
// and 528) and 558836 (steps 911, 962 and 972-973): an area the unit finds
// itself (AutoDirection, deskew, AutoSize), then the Flatbed place, where
// such an area offers position 0 alone, and a position of one pixel. The
// position is stored as it reads, so that the size is the page's and every
// pass keeps it.
TEST_F(FoundCases, APositionThatAnAutomaticAreaDoesNotOfferIsStoredAsItReads)
{
    struct Case {
        WORD automatic, position;
    };
    const Case cases[] = {
        {ISIS_TAG_AUTO_DIRECTION, ISIS_TAG_XPOSITION},
        {ISIS_TAG_DESKEW, ISIS_TAG_YPOSITION},
        {ISIS_TAG_AUTO_SIZE, ISIS_TAG_YPOSITION},
    };
    auto area = [&] {
        return reads({ISIS_TAG_XPOSITION, ISIS_TAG_YPOSITION, ISIS_TAG_IMAGE_WIDTH, ISIS_TAG_IMAGE_LENGTH});
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.automatic) + ", then " + std::to_string(c.position) + " := 1");
        ASSERT_NO_FATAL_FAILURE(start());
        set(c.automatic, 1);
        set(ISIS_TAG_DOCUMENT_PLACE, kFlatbed);
        const std::string page = area();
        set(c.position, 1);
        EXPECT_EQ(area(), page);
        expect_every_pass_keeps(area);
    }
}

// Seed 562730, steps 473 and 483-484: on the Flatbed place an automatic
// area (AutoDirection, or AutoSize) and 1200 dpi, which the feeder does not
// offer, in either order, then an INI save, another page and the restore.
// The feeder keeps its own area at its own resolution, so that a save right
// after the restore writes what the first save wrote, an EX save as well;
// the area reads through every pass as before, and the glass's page is what
// PixMain reads.
TEST_F(FoundCases, AFlatbedResolutionTheFeederLacksKeepsTheSavedEntries)
{
    struct Case {
        WORD automatic;
        bool resolutionFirst;
    };
    const Case cases[] = {
        {ISIS_TAG_AUTO_DIRECTION, false},
        {ISIS_TAG_AUTO_DIRECTION, true},
        {ISIS_TAG_AUTO_SIZE, false},
        {ISIS_TAG_AUTO_SIZE, true},
    };
    auto area = [&] {
        return reads({ISIS_TAG_XPOSITION, ISIS_TAG_YPOSITION, ISIS_TAG_IMAGE_WIDTH, ISIS_TAG_IMAGE_LENGTH});
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.automatic) + " := 1 " + (c.resolutionFirst ? "after" : "before") +
                     " 1200 dpi");
        ASSERT_NO_FATAL_FAILURE(start());
        set(ISIS_TAG_DOCUMENT_PLACE, kFlatbed);
        if (!c.resolutionFirst)
            set(c.automatic, 1);
        EXPECT_EQ(driver->SetRational(ISIS_TAG_XRESOLUTION, 1200, 1), 0);
        EXPECT_EQ(driver->SetRational(ISIS_TAG_YRESOLUTION, 1200, 1), 0);
        if (c.resolutionFirst)
            set(c.automatic, 1);
        const std::string before = area();
        const SettingsMap saved = save_ini();
        EXPECT_EQ(driver->SetAscii(ISIS_TAG_PAGE_SIZE, "A4 - 210 x 297 mm"), 0);
        restore_ini();
        EXPECT_EQ(area(), before) << "after the INI restore";
        EXPECT_EQ(settings_differences(saved, save_ini()), "") << "an INI save right after the restore";
        const SettingsMap ex = save_ex();
        restore_ex(ex);
        EXPECT_EQ(settings_differences(ex, save_ex()), "") << "an EX save right after the restore";
        expect_every_pass_keeps(area);
        const HostPage p = page(kFlatbed);
        EXPECT_EQ(std::to_string(p.width) + " x " + std::to_string(p.length),
                  std::to_string(get(ISIS_TAG_IMAGE_WIDTH)) + " x " + std::to_string(get(ISIS_TAG_IMAGE_LENGTH)));
    }
}

// Seed 562996, steps 585, 592, 609-610 and 615: a resolution on the Auto
// place, then the Flatbed place and one the feeder lacks (1200 dpi), then a
// place that scans with the feeder. The driver's half takes the feeder's
// resolution, which PixMain reads and the page comes at, so that a settings
// file holds it for both halves and a save after its restore writes the same.
TEST_F(FoundCases, LeavingTheFlatbedAtAResolutionTheFeederLacksTakesTheFeeders)
{
    for (LONG place : {kAuto, kMainScanner}) {
        SCOPED_TRACE("DocumentPlace " + std::to_string(place));
        ASSERT_NO_FATAL_FAILURE(start());
        set_dpi(240);
        set(ISIS_TAG_DOCUMENT_PLACE, kFlatbed);
        set_dpi(1200);
        set(ISIS_TAG_DOCUMENT_PLACE, place);
        const std::string read = page_read();
        const SettingsMap saved = save_ex();
        for (const char *tag : {"XResolution", "YResolution"})
            for (const char *window : {"(1)", "(-1)"}) {
                const std::string key = std::string(tag) + window, flatbed = std::string(tag) + "_flatbed" + window;
                ASSERT_TRUE(saved.count(key) && saved.count(flatbed)) << key;
                EXPECT_EQ(saved.at(flatbed), saved.at(key)) << flatbed;
            }
        restore_ex(saved);
        EXPECT_EQ(page_read(), read) << "after the restore";
        EXPECT_EQ(settings_differences(saved, save_ex()), "");
        const HostPage p = page(place);
        EXPECT_EQ(format_text(p.width, p.length, p.samples, p.bits, LONG(p.xres), LONG(p.yres)), read)
            << "the page came otherwise than PixMain read it";
    }
}

// Seeds 563029 (steps 293, 303, 316 and 318), 562769 and 562907: manual
// feed 1, which the Main Scanner place offers and the Auto and Flatbed
// places do not, set on one place, then the other place. A place that
// lacks it stores what it reads (0), so the other place reads 0 too; the
// scan type follows that reading: a save, a restore and a dialog's Cancel
// keep both, and the sheet comes with the sides the scan type reads.
TEST_F(FoundCases, ManualFeedThatOnePlaceLacksMakesTheScanTypeItReads)
{
    const struct {
        LONG first;      // the place manual feed is set on
        LONG then;       // the place set after it
        LONG scanType;   // what the scan type reads there
        LONG manualFeed; // what manual feed reads there
    } rows[] = {
        {kMainScanner, kAuto, 0, 0},
        {kAuto, kMainScanner, 4, 0},
        {kFlatbed, kMainScanner, 4, 0},
    };
    auto sides = [&] { return reads({ISIS_TAG_SCAN_TYPE, ISIS_TAG_DOCUMENT_PLACE, ISIS_TAG_MANUAL_FEED}); };
    for (const auto &r : rows) {
        SCOPED_TRACE("manual feed 1 on place " + std::to_string(r.first) + ", then place " + std::to_string(r.then));
        ASSERT_NO_FATAL_FAILURE(start());
        set(ISIS_TAG_SCAN_TYPE, 4);
        set(ISIS_TAG_DOCUMENT_PLACE, r.first);
        set(ISIS_TAG_MANUAL_FEED, 1);
        set(ISIS_TAG_DOCUMENT_PLACE, r.then);
        EXPECT_EQ(get(ISIS_TAG_SCAN_TYPE), r.scanType);
        EXPECT_EQ(get(ISIS_TAG_MANUAL_FEED), r.manualFeed);
        const std::string before = sides();
        expect_every_pass_keeps(sides);
        const LONG images = hooks.images(0, nullptr);
        const LONG windows = r.scanType == 4 ? 2 : 1;
        EXPECT_EQ(sheet(r.then, windows == 2), windows);
        EXPECT_EQ(hooks.images(0, nullptr) - images, windows) << "images delivered for the sheet";
        EXPECT_EQ(sides(), before) << "after the sheet";
    }
}

// No scan-ahead, a duplex sheet from the feeder: the area changed after
// the front, at once or once the unit has scanned the back, answers 0 and
// PixMain reads it; the back comes with the area of the run's start, and
// announces it. After the run the next sheet's sides are as PixMain reads.
TEST_F(FoundCases, AnAreaChangedBetweenTheSidesOfASheetWaitsForTheNextSheet)
{
    for (DWORD pause : {0u, 1000u}) {
        SCOPED_TRACE("a pause of " + std::to_string(pause) + " ms after the front");
        ASSERT_NO_FATAL_FAILURE(start());
        set(ISIS_TAG_DOCUMENT_PLACE, kMainScanner);
        set(ISIS_TAG_SAMPLES_PER_PIXEL, 1);
        set(ISIS_TAG_BITS_PER_SAMPLE, 1);
        set(ISIS_TAG_SCAN_TYPE, 4);
        const std::string run = page_read();
        HostSettings s;
        s.place = kMainScanner;
        s.duplex = true;
        HostPipe pipe;
        pipe.keepBytes = false;
        std::vector<HostPage> pages;
        std::vector<LONGLONG> bytes;
        std::string changed;
        HostScanFailure failure;
        EXPECT_EQ(host_scan(*driver, s, pipe,
                            [&](const HostPage &p) {
                                pages.push_back(p);
                                bytes.push_back(pipe.byteCount);
                                if (!p.back) {
                                    Sleep(pause);
                                    EXPECT_EQ(driver->SetLong(ISIS_TAG_XPOSITION, 983), 0);
                                    changed = page_read();
                                }
                                return true;
                            },
                            &failure),
                  0)
            << host_message_name(failure.message) << " failed with " << failure.status;
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_NE(changed, run) << "PixMain reads the new area";
        for (size_t i = 0; i < pages.size(); ++i) {
            const HostPage &p = pages[i];
            EXPECT_EQ(format_text(p.width, p.length, p.samples, p.bits, LONG(p.xres), LONG(p.yres)), run)
                << (p.back ? "the back" : "the front") << " came otherwise than the run's start read it";
            EXPECT_EQ(bytes[i], LONGLONG(p.RowBytes()) * p.length);
        }
        EXPECT_EQ(page_read(), changed);
        set(ISIS_TAG_WINDOW, -1);
        EXPECT_EQ(page_read(), changed) << "the back side";
        set(ISIS_TAG_WINDOW, 1);
        pages.clear();
        EXPECT_EQ(host_scan(*driver, s, pipe,
                            [&](const HostPage &p) {
                                pages.push_back(p);
                                return true;
                            },
                            &failure),
                  0);
        for (const HostPage &p : pages)
            EXPECT_EQ(format_text(p.width, p.length, p.samples, p.bits, LONG(p.xres), LONG(p.yres)), changed)
                << (p.back ? "the next back" : "the next front");
    }
}

// No scan-ahead, a duplex sheet from the feeder: the area changed after the
// front, on both sides, or on the back alone when the application chose
// Window -1 for it first. After the run Window reads as the application set
// it; after a change of both sides a save, its restore and a second save
// write the same entries, and the next page comes as PixMain reads.
TEST_F(FoundCases, AnAreaChangedBetweenTheSidesOfASheetSavesAsItRestores)
{
    for (bool backAlone : {false, true}) {
        SCOPED_TRACE(backAlone ? "the back alone" : "both sides");
        ASSERT_NO_FATAL_FAILURE(start());
        set(ISIS_TAG_DOCUMENT_PLACE, kMainScanner);
        set(ISIS_TAG_SAMPLES_PER_PIXEL, 1);
        set(ISIS_TAG_BITS_PER_SAMPLE, 1);
        set(ISIS_TAG_SCAN_TYPE, 4);
        HostSettings s;
        s.place = kMainScanner;
        s.duplex = true;
        HostPipe pipe;
        pipe.keepBytes = false;
        HostScanFailure failure;
        EXPECT_EQ(host_scan(*driver, s, pipe,
                            [&](const HostPage &p) {
                                if (!p.back) {
                                    if (backAlone) {
                                        EXPECT_EQ(driver->SetLong(ISIS_TAG_WINDOW, -1), 0);
                                        EXPECT_EQ(get(ISIS_TAG_WINDOW), -1);
                                    }
                                    EXPECT_EQ(driver->SetLong(ISIS_TAG_XPOSITION, 983), 0);
                                    EXPECT_EQ(get(ISIS_TAG_XPOSITION), 983);
                                }
                                return true;
                            },
                            &failure),
                  0)
            << host_message_name(failure.message) << " failed with " << failure.status;
        if (backAlone) {
            EXPECT_EQ(get(ISIS_TAG_WINDOW), -1) << "the application's Window, not the pages' own";
            continue;
        }
        const SettingsMap saved = save_ex();
        restore_ex(saved);
        EXPECT_EQ(settings_differences(saved, save_ex()), "") << "a save, its restore and a second save";
        EXPECT_EQ(get(ISIS_TAG_XPOSITION), 983) << "after the restore";
        expect_page_as_read();
    }
}

// No scan-ahead: a sheet ended with EPAGE alone, a change, and the next
// sheet of the same stack, while the unit still finishes its batch (50 ms)
// or has finished it. The change answers 0 and PixMain reads it; the next
// sheet comes as PixMain reads.
TEST_F(FoundCases, AChangeAfterAPageWithoutTheStacksEndIsTheNextSheets)
{
    for (LONG finish : {50L, 0L}) {
        SCOPED_TRACE("a batch finish of " + std::to_string(finish) + " ms");
        ASSERT_NO_FATAL_FAILURE(start());
        set(ISIS_TAG_DOCUMENT_PLACE, kMainScanner);
        set(ISIS_TAG_SAMPLES_PER_PIXEL, 1);
        set(ISIS_TAG_BITS_PER_SAMPLE, 1);
        if (finish)
            hooks.delay("scan.ScanBatchFinish", 0, finish);
        HostPipe pipe;
        pipe.keepBytes = false;
        ASSERT_GE(driver->SetNext(HostPipe::Entry, &pipe), 0);
        std::vector<BYTE> buffer(0x8000);
        PIXNEXTELEMENT record = {};
        ASSERT_GE(driver->Call(PIX_DRV_NSTACK, 0, ptr(&record)), 0);
        auto take = [&](const char *which) {
            SCOPED_TRACE(which);
            const std::string read = page_read();
            pipe.BeginWindow();
            EXPECT_GE(driver->Call(PIX_DRV_NPAGE, 0, ptr(&record)), 0);
            LONG status;
            while ((status = driver->Call(PIX_DRV_DATA, WORD(buffer.size()), ptr(buffer.data()))) > 0) {
            }
            EXPECT_EQ(host_code(status), PIX_ERR_END_OF_ZONE);
            EXPECT_GE(driver->Call(PIX_DRV_EPAGE, 0, 0), 0);
            const HostPage &p = pipe.Page();
            EXPECT_EQ(format_text(p.width, p.length, p.samples, p.bits, LONG(p.xres), LONG(p.yres)), read);
            EXPECT_EQ(pipe.byteCount, LONGLONG(p.RowBytes()) * p.length);
        };
        take("the first sheet");
        const std::string before = page_read();
        EXPECT_EQ(driver->SetRational(ISIS_TAG_XRESOLUTION, 150, 1), 0) << "the change after EPAGE";
        EXPECT_NE(page_read(), before);
        take("the next sheet");
        EXPECT_GE(driver->Call(PIX_DRV_ESTACK, 0, 0), 0);
        driver->SetNext(nullptr, nullptr);
    }
}

// A change inside a page, while the unit still reads it, on the feeder's
// place and on the flatbed's: it answers 0 and PixMain reads it, the unit
// scans the page whole as it started, and the next page is as PixMain
// reads. (The set itself goes down the pipe as every set does.)
TEST_F(FoundCases, AChangeInsideAPageIsTheNextPages)
{
    for (LONG place : {kMainScanner, kFlatbed}) {
        SCOPED_TRACE(place == kFlatbed ? "the flatbed" : "the feeder");
        ASSERT_NO_FATAL_FAILURE(start());
        set(ISIS_TAG_DOCUMENT_PLACE, place);
        set(ISIS_TAG_SAMPLES_PER_PIXEL, 1);
        set(ISIS_TAG_BITS_PER_SAMPLE, 8);
        hooks.delay("scan.ScanReadData", 2, 300); // the unit is still reading
        const std::string run = page_read();
        const LONG before = hooks.images(0, nullptr);
        HostPipe pipe;
        pipe.keepBytes = false;
        ASSERT_GE(driver->SetNext(HostPipe::Entry, &pipe), 0);
        std::vector<BYTE> buffer(0x4000);
        PIXNEXTELEMENT record = {};
        pipe.BeginWindow();
        ASSERT_GE(driver->Call(PIX_DRV_NSTACK, 0, ptr(&record)), 0);
        ASSERT_GE(driver->Call(PIX_DRV_NPAGE, 0, ptr(&record)), 0);
        EXPECT_GT(driver->Call(PIX_DRV_DATA, WORD(buffer.size()), ptr(buffer.data())), 0);
        EXPECT_EQ(driver->SetRational(ISIS_TAG_XRESOLUTION, 150, 1), 0) << "the change inside the page";
        const std::string now = page_read();
        EXPECT_NE(now, run);
        LONG status;
        while ((status = driver->Call(PIX_DRV_DATA, WORD(buffer.size()), ptr(buffer.data()))) > 0) {
        }
        EXPECT_EQ(host_code(status), PIX_ERR_END_OF_ZONE);
        EXPECT_GE(driver->Call(PIX_DRV_EPAGE, 0, 0), 0);
        EXPECT_GE(driver->Call(PIX_DRV_ESTACK, 0, 0), 0);
        driver->SetNext(nullptr, nullptr);
        const HostPage &p = pipe.Page();
        DOV_TEST_IMAGE image = {};
        ASSERT_EQ(hooks.images(before, &image), before + 1);
        EXPECT_EQ(format_text(image.width, image.length, image.samples, image.bits, image.xres, image.yres), run)
            << "the unit scanned otherwise than the page started";
        EXPECT_EQ(format_text(p.width, p.length, p.samples, p.bits, image.xres, image.yres), run);
        EXPECT_EQ(pipe.byteCount, LONGLONG(p.RowBytes()) * p.length);
        EXPECT_EQ(page_read(), now);
        const HostPage next = page(place);
        EXPECT_EQ(format_text(next.width, next.length, next.samples, next.bits, LONG(next.xres), LONG(next.yres)),
                  now);
    }
}

// A length set while the scan runs ahead, and the elements it makes room
// for: PixMain reads them at once, the sheets of the run come as its start
// read them, and after the run they read as set.
TEST_F(FoundCases, ALengthSetWhileTheScanRunsAheadReadsAsSet)
{
    constexpr WORD kBarcodeTypes = 1692; // the feeder's list of barcode types
    const LONG types[] = {3, 40, 13};
    set(ISIS_TAG_DOCUMENT_PLACE, kMainScanner);
    set(ISIS_TAG_SAMPLES_PER_PIXEL, 1);
    set(ISIS_TAG_BITS_PER_SAMPLE, 1);
    set(ISIS_TAG_SCAN_AHEAD, 1);
    set(ISIS_TAG_SCAN_AHEAD_MAX_PAGES, 0);
    expect_page_as_read();
    const std::string run = page_read();
    const auto list = [&] {
        LONG n = -1;
        EXPECT_EQ(driver->Call(PIX_TAG_GET_LENGTH, kBarcodeTypes, ptr(&n)), 0);
        std::string out = std::to_string(n) + ":";
        for (LONG i = 0; i < n && i < 8; ++i) {
            LONG v = -1;
            EXPECT_EQ(driver->Call(PIX_TAG_GET_LONG, MAKELONG(kBarcodeTypes, WORD(i)), ptr(&v)), 0);
            out += " " + std::to_string(v);
        }
        return out;
    };
    EXPECT_EQ(driver->Call(PIX_TAG_SET_LENGTH, kBarcodeTypes, 3), 0) << "the length while the scan runs ahead";
    for (WORD i = 0; i < 3; ++i)
        EXPECT_EQ(driver->Call(PIX_TAG_SET_LONG, MAKELONG(kBarcodeTypes, i), types[i]), 0) << "element " << i;
    EXPECT_EQ(list(), "3: 3 40 13");
    const HostPage p = page(kMainScanner);
    EXPECT_EQ(format_text(p.width, p.length, p.samples, p.bits, LONG(p.xres), LONG(p.yres)), run);
    EXPECT_EQ(list(), "3: 3 40 13");
    EXPECT_GE(driver->Call(PIX_DRV_SCANAHEADCLEAR, 0, 0), 0);
    EXPECT_EQ(list(), "3: 3 40 13") << "after the run";
    expect_page_as_read();
    EXPECT_GE(driver->Call(PIX_DRV_SCANAHEADCLEAR, 0, 0), 0);
}

// A setting whose values the feeder derives from one another (a page size
// and its area, a restore of a copy saved before the run, a set back after a
// sheet's EPAGE whose run still finishes) set while a run lives: it must
// read as at rest at once, and the page after the run be as PixMain reads.
TEST_F(FoundCases, ACoupledSettingChangedWhileARunLivesReadsAsAtRest)
{
    ASSERT_NO_FATAL_FAILURE(start());
    set(ISIS_TAG_DOCUMENT_PLACE, kMainScanner);
    set(ISIS_TAG_SAMPLES_PER_PIXEL, 1);
    set(ISIS_TAG_BITS_PER_SAMPLE, 1);
    set_dpi(100);
    EXPECT_EQ(driver->Call(PIX_TAG_SAVE_VALUE, 0, 0), 0);
    set_dpi(150);
    set(ISIS_TAG_SCAN_AHEAD, 1);
    set(ISIS_TAG_SCAN_AHEAD_MAX_PAGES, 0);
    expect_page_as_read();
    const std::string run = page_read();
    set_dpi(200);
    EXPECT_EQ(driver->Call(PIX_TAG_RESTORE_VALUE, 0, 0), 0);
    EXPECT_EQ(page_read(), format_text(850, 1100, 1, 1, 100, 100)) << "the restored copy";
    EXPECT_EQ(driver->SetAscii(ISIS_TAG_PAGE_SIZE, "A4 - 210 x 297 mm"), 0);
    const std::string now = page_read();
    const HostPage p = page(kMainScanner);
    EXPECT_EQ(format_text(p.width, p.length, p.samples, p.bits, LONG(p.xres), LONG(p.yres)), run);
    EXPECT_GE(driver->Call(PIX_DRV_SCANAHEADCLEAR, 0, 0), 0);
    EXPECT_EQ(page_read(), now);
    expect_page_as_read();
}

} // namespace

namespace {

// An override is a view: DataOrientation set, then AutoDirection on and off
// again, on the feeder's place and on the glass. While AutoDirection is on
// the orientation reads 1; once it is off the stored one reads again on
// both units, and the area, a page, a save and its restore agree with it.
TEST_F(FoundCases, AnOrientationReadsAgainOnceAutoDirectionEnds)
{
    const struct {
        LONG place, orientation;
    } rows[] = {{kMainScanner, 3}, {kMainScanner, 2}, {kFlatbed, 3}, {kFlatbed, 2}};
    auto area = [&] { return reads({ISIS_TAG_DATA_ORIENTATION, ISIS_TAG_IMAGE_WIDTH, ISIS_TAG_IMAGE_LENGTH}); };
    for (const auto &r : rows) {
        SCOPED_TRACE("place " + std::to_string(r.place) + ", DataOrientation " + std::to_string(r.orientation));
        ASSERT_NO_FATAL_FAILURE(start());
        set_dpi(150);
        set(ISIS_TAG_DOCUMENT_PLACE, r.place);
        set(ISIS_TAG_DATA_ORIENTATION, r.orientation);
        const std::string turned = area();
        set(ISIS_TAG_AUTO_DIRECTION, 1);
        EXPECT_EQ(get(ISIS_TAG_DATA_ORIENTATION), 1);
        set(ISIS_TAG_AUTO_DIRECTION, 0);
        EXPECT_EQ(area(), turned) << "once AutoDirection is off";
        expect_every_pass_keeps(area);
        const std::string read = page_read();
        const HostPage p = page(r.place);
        EXPECT_EQ(format_text(p.width, p.length, p.samples, p.bits, LONG(p.xres), LONG(p.yres)), read)
            << "the page came otherwise than PixMain read it";
    }
}

// Manual feed 1 on the Auto place, which offers {0, 2}: the set answers 0
// and stores what the tag reads, so that on the feeder's place, which
// offers 1, it still reads 0 and a duplex sheet gives both sides.
TEST_F(FoundCases, ManualFeedOutsideThePlacesChoiceIsStoredAsItReads)
{
    set_dpi(150);
    set(ISIS_TAG_DOCUMENT_PLACE, kAuto);
    set(ISIS_TAG_MANUAL_FEED, 1);
    EXPECT_EQ(get(ISIS_TAG_MANUAL_FEED), 0);
    set(ISIS_TAG_DOCUMENT_PLACE, kMainScanner);
    set(ISIS_TAG_FEEDER_AUTOMATIC_OPTION, 1);
    auto sides = [&] { return reads({ISIS_TAG_MANUAL_FEED, ISIS_TAG_SCAN_TYPE, ISIS_TAG_FEEDER_AUTOMATIC_OPTION}); };
    EXPECT_EQ(sides(), "4193=0 1300=4 1925=1 ");
    expect_every_pass_keeps(sides);
    EXPECT_EQ(sheet(kMainScanner, true), 2);
}

// AutoDirection on, then DataOrientation 2 and an area inside the ranges
// offered, on the feeder's place and on Auto. The choices offer only what
// the driver takes: DataOrientation {1}, each area tag the one value it
// reads; so every set answers 0 and reads as offered, and the page agrees.
TEST_F(FoundCases, UnderAutoDirectionTheChoicesOfferOnlyWhatIsTaken)
{
    const WORD area[] = {ISIS_TAG_XPOSITION, ISIS_TAG_YPOSITION, ISIS_TAG_IMAGE_WIDTH, ISIS_TAG_IMAGE_LENGTH};
    auto offered = [&](WORD tag) {
        LONG flags = 0, count = 0;
        EXPECT_EQ(driver->ChoiceFlags(tag, &flags), 0) << "tag " << tag;
        std::string out;
        if (flags & PIX_CHOICE_RANGE) {
            LONG first = 0, last = 0;
            driver->ChoiceLong(tag, WORD(PIX_CHOICE_FIRST), &first);
            driver->ChoiceLong(tag, WORD(PIX_CHOICE_LAST), &last);
            return first == last ? std::to_string(first) : std::to_string(first) + ".." + std::to_string(last);
        }
        driver->ChoiceCount(tag, &count);
        for (LONG i = 0; i < count; ++i) {
            LONG v = 0;
            driver->ChoiceLong(tag, WORD(i), &v);
            out += (i ? "," : "") + std::to_string(v);
        }
        return out;
    };
    for (LONG place : {kMainScanner, kAuto}) {
        SCOPED_TRACE("place " + std::to_string(place));
        ASSERT_NO_FATAL_FAILURE(start());
        set_dpi(150);
        set(ISIS_TAG_DOCUMENT_PLACE, place);
        set(ISIS_TAG_AUTO_DIRECTION, 1);
        set(ISIS_TAG_DATA_ORIENTATION, 2);
        EXPECT_EQ(offered(ISIS_TAG_DATA_ORIENTATION), "1");
        EXPECT_EQ(get(ISIS_TAG_DATA_ORIENTATION), 1);
        for (WORD tag : area) {
            SCOPED_TRACE("tag " + std::to_string(tag));
            const LONG read = get(tag);
            EXPECT_EQ(offered(tag), std::to_string(read));
            set(tag, tag == ISIS_TAG_XPOSITION || tag == ISIS_TAG_YPOSITION ? 10 : read - 10);
            EXPECT_EQ(get(tag), read) << "an area set under AutoDirection";
        }
        expect_page_as_read();
    }
}

// A rational set with a sign in its numerator or its denominator: an EX or
// INI save and its restore give back the value PixMain read, numerator and
// denominator alike, and a page after each is what PixMain reads.
TEST_F(FoundCases, ARationalWithASignComesBackFromASettingsFile)
{
    const struct {
        LONG num, den;
    } rows[] = {{-1, -1}, {-15, 2}, {-15, -2}, {15, -2}};
    auto length = [&] {
        LONG num = 0, den = 0;
        EXPECT_EQ(driver->GetRational(ISIS_TAG_AUTO_SIZE_AREA_LENGTH_INCH, &num, &den), 0);
        return std::to_string(num) + "/" + std::to_string(den);
    };
    for (const auto &r : rows) {
        const std::string wanted = std::to_string(r.num) + "/" + std::to_string(r.den);
        SCOPED_TRACE("AutoSizeAreaLengthInch := " + wanted);
        ASSERT_EQ(driver->SetRational(ISIS_TAG_AUTO_SIZE_AREA_LENGTH_INCH, r.num, r.den), 0);
        ASSERT_EQ(length(), wanted);
        expect_page_as_read();
        const SettingsMap ex = save_ex();
        EXPECT_EQ(driver->SetRational(ISIS_TAG_AUTO_SIZE_AREA_LENGTH_INCH, 11, 1), 0);
        restore_ex(ex);
        EXPECT_EQ(length(), wanted) << "after an EX save and its restore";
        expect_page_as_read();
        save_ini();
        EXPECT_EQ(driver->SetRational(ISIS_TAG_AUTO_SIZE_AREA_LENGTH_INCH, 11, 1), 0);
        restore_ini();
        EXPECT_EQ(length(), wanted) << "after an INI save and its restore";
        expect_page_as_read();
    }
}

// DisableTags 2 or 3, set before the settings dialog or while it shows: the
// resolution control (and with 3 the mode control) is disabled and shows
// what PixMain reads, and a page after it is that.
TEST_F(FoundCases, ControlsDisabledByDisableTagsShowWhatPixMainReads)
{
    const struct {
        LONG mask;
        bool whileShown;
    } rows[] = {{2, false}, {3, false}, {2, true}, {3, true}};
    for (const auto &r : rows) {
        SCOPED_TRACE("DisableTags := " + std::to_string(r.mask) + (r.whileShown ? " while the dialog shows" : ""));
        ASSERT_NO_FATAL_FAILURE(start());
        set(ISIS_TAG_SAMPLES_PER_PIXEL, 1);
        set(ISIS_TAG_BITS_PER_SAMPLE, 8);
        set_dpi(200);
        if (!r.whileShown)
            set(ISIS_TAG_DISABLE_TAGS, r.mask);
        std::string resolution, mode, modeBefore;
        bool resolutionEnabled = true, modeEnabled = true;
        DialogHarness harness([&](HWND dialog, const std::string &name) {
            if (name != "SETDIALOG") {
                PressButton(dialog, IDCANCEL);
                return;
            }
            modeBefore = ComboText(dialog, IDC_SET_MODE);
            auto look = [&, dialog] {
                resolution = ComboText(dialog, IDC_SET_RESOLUTION);
                mode = ComboText(dialog, IDC_SET_MODE);
                resolutionEnabled = IsWindowEnabled(ControlChild(dialog, IDC_SET_RESOLUTION));
                modeEnabled = IsWindowEnabled(ControlChild(dialog, IDC_SET_MODE));
                SaveDialogPng(dialog, "disabled-" + std::to_string(r.mask) + (r.whileShown ? "-shown" : ""));
                PressButton(dialog, IDOK);
            };
            if (!r.whileShown) {
                look();
                return;
            }
            set(ISIS_TAG_DISABLE_TAGS, r.mask);
            CurrentHarness()->Later(1500, look);
        });
        EXPECT_EQ(driver->Call(PIX_DRV_SET_DIALOG, 0, 0), 0);
        LONG num = 0, den = 1;
        EXPECT_EQ(driver->GetRational(ISIS_TAG_XRESOLUTION, &num, &den), 0);
        EXPECT_EQ(resolution, std::to_string(num / (den ? den : 1)) + " dpi");
        EXPECT_FALSE(resolutionEnabled);
        EXPECT_FALSE(modeBefore.empty());
        if (r.mask & 1) {
            EXPECT_EQ(mode, modeBefore) << "the mode PixMain reads";
            EXPECT_FALSE(modeEnabled);
        }
        EXPECT_EQ(get(ISIS_TAG_SAMPLES_PER_PIXEL), 1);
        EXPECT_EQ(get(ISIS_TAG_BITS_PER_SAMPLE), 8);
        expect_page_as_read();
    }
}

// The area dialog's page box shows the page size PixMain reads, on the
// Flatbed place as on the feeder's, and its fields, PixMain and the page
// agree with it.
TEST_F(FoundCases, TheAreaDialogShowsThePageSizeSet)
{
    const struct {
        LONG place;
        const char *size;
    } rows[] = {
        {kFlatbed, "A5 - 148 x 210 mm"}, {kFlatbed, "A6 - 105 x 148 mm"},  {kFlatbed, "Legal - 8.5 x 14 in"},
        {kMainScanner, "A5 - 148 x 210 mm"}, {kAuto, "A6 - 105 x 148 mm"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.size) + " on place " + std::to_string(r.place));
        ASSERT_NO_FATAL_FAILURE(start());
        set(ISIS_TAG_DOCUMENT_PLACE, r.place);
        set_dpi(200);
        EXPECT_EQ(driver->SetAscii(ISIS_TAG_PAGE_SIZE, r.size), 0);
        std::string read;
        EXPECT_EQ(driver->GetAscii(ISIS_TAG_PAGE_SIZE, &read), 0);
        EXPECT_EQ(read, r.size);
        const std::string area = reads({ISIS_TAG_IMAGE_WIDTH, ISIS_TAG_IMAGE_LENGTH});
        std::string shown;
        DialogHarness harness([&](HWND dialog, const std::string &name) {
            if (name == "AREADIALOG") {
                shown = ComboText(dialog, IDC_AREA_PAGE_SIZE);
                SaveDialogPng(dialog, "area-page-" + std::to_string(r.place) + "-" + std::string(r.size, 2));
            }
            PressButton(dialog, IDOK);
        });
        EXPECT_EQ(driver->Call(PIX_DRV_AREA_DIALOG, 0, 0), 0);
        EXPECT_EQ(shown, r.size);
        EXPECT_EQ(reads({ISIS_TAG_IMAGE_WIDTH, ISIS_TAG_IMAGE_LENGTH}), area) << "after the dialog's OK";
        EXPECT_EQ(driver->GetAscii(ISIS_TAG_PAGE_SIZE, &read), 0);
        EXPECT_EQ(read, r.size);
        const HostPage p = page(r.place == kFlatbed ? kFlatbed : kMainScanner);
        EXPECT_EQ(std::to_string(p.width) + " x " + std::to_string(p.length),
                  std::to_string(get(ISIS_TAG_IMAGE_WIDTH)) + " x " + std::to_string(get(ISIS_TAG_IMAGE_LENGTH)));
    }
}

} // namespace

namespace {

// Seed 910030, steps 353, 384, 398 and 399: with deskew on the area is the
// page's. A turned Business Card page on the Main Scanner place, then the
// Flatbed place, whose list lacks it: the page size and the area are the
// flatbed's first page, and an EX save, both sides, the Main Scanner place
// with another page size and the restore give them back; the page is that.
TEST_F(FoundCases, WithDeskewAPlaceWithoutThePageSizeGivesItsPagesArea)
{
    set(ISIS_TAG_DESKEW, 1);
    set_dpi(100);
    set(ISIS_TAG_DATA_ORIENTATION, 2);
    set(ISIS_TAG_DOCUMENT_PLACE, kMainScanner);
    EXPECT_EQ(driver->SetAscii(ISIS_TAG_PAGE_SIZE, "Business Card - 3.5 x 2 in"), 0);
    EXPECT_EQ(reads({ISIS_TAG_IMAGE_WIDTH, ISIS_TAG_IMAGE_LENGTH}), "256=200 257=350 ");
    set(ISIS_TAG_DOCUMENT_PLACE, kFlatbed);
    auto area = [&] {
        std::string size;
        EXPECT_EQ(driver->GetAscii(ISIS_TAG_PAGE_SIZE, &size), 0);
        return size + " " + reads({ISIS_TAG_IMAGE_WIDTH, ISIS_TAG_IMAGE_LENGTH});
    };
    const std::string letter = "Letter - 8.5 x 11 in 256=1100 257=850 ";
    EXPECT_EQ(area(), letter);
    const SettingsMap saved = save_ex();
    set(ISIS_TAG_FEEDER_AUTOMATIC_OPTION, 1);
    set(ISIS_TAG_DOCUMENT_PLACE, kMainScanner);
    EXPECT_EQ(driver->SetAscii(ISIS_TAG_PAGE_SIZE, "A5R - 210 x 148 mm"), 0);
    restore_ex(saved);
    EXPECT_EQ(area(), letter);
    EXPECT_EQ(settings_differences(saved, save_ex()), "");
    expect_every_pass_keeps(area);
    const HostPage p = page(kFlatbed);
    EXPECT_EQ(std::to_string(p.width) + " x " + std::to_string(p.length), "1100 x 850");
}


// Seed 568142, steps 379 and 405-412: AutoDirection on, the Flatbed place,
// B5 (JIS) and then "Scanner's Maximum" at 240 dpi with scan-ahead,
// YResolution 99/1 just outside its range, an EX save, other positions and
// both sides, the restore: a save right after it writes what the first
// save wrote, and the page is what PixMain reads.
TEST_F(FoundCases, UnderAutoDirectionTheFlatbedsLargestPageComesBackFromASave)
{
    // Giving the feeder the driver's area in every pass on the Flatbed place
    // mends it, but pushes a size that a later position cut only after the
    // next save (seed 940039): the cut must reach the feeder with the
    // position's own pass first.
    GTEST_SKIP() << "the feeder's area after a restore on the Flatbed place under AutoDirection";
    set(ISIS_TAG_AUTO_DIRECTION, 1);
    set(ISIS_TAG_DOCUMENT_PLACE, kFlatbed);
    set_dpi(240);
    EXPECT_EQ(driver->SetAscii(ISIS_TAG_PAGE_SIZE, "B5 (JIS) - 182 x 257 mm"), 0);
    set(ISIS_TAG_SCAN_AHEAD, 1);
    set(ISIS_TAG_SAMPLES_PER_PIXEL, 1);
    set(ISIS_TAG_BITS_PER_SAMPLE, 1);
    EXPECT_EQ(driver->SetAscii(ISIS_TAG_PAGE_SIZE, "Scanner's Maximum"), 0);
    EXPECT_EQ(driver->SetRational(ISIS_TAG_YRESOLUTION, 99, 1), 0);
    const std::string read = page_read();
    const SettingsMap saved = save_ex();
    set(ISIS_TAG_YPOSITION, 0);
    set(ISIS_TAG_FEEDER_AUTOMATIC_OPTION, 1);
    set(ISIS_TAG_YPOSITION, -1);
    restore_ex(saved);
    EXPECT_EQ(page_read(), read);
    EXPECT_EQ(settings_differences(saved, save_ex()), "");
    const HostPage p = page(kFlatbed);
    EXPECT_EQ(format_text(p.width, p.length, p.samples, p.bits, LONG(p.xres), LONG(p.yres)), read);
}

// Seed 930038, steps 209-233: with the feeder's deskew on the area is not
// the user's own, and the page size still reads Letter after an area of
// 1050 x 600 on the Flatbed place and the Main Scanner place after it. The
// save of a named preference from the settings dialog picks it again,
// whose pass without a sender sets the page size on the feeder once more
// and takes the feeder's area of the page back: a save changes no read.
TEST_F(FoundCases, APreferenceSavedUnderDeskewChangesNoRead)
{
    GTEST_SKIP() << "not mended: a pass without a sender under the feeder's deskew puts the area to the page size "
                    "that the driver reads, which an area set and a place change left unmatched";
    set(ISIS_TAG_DOCUMENT_PLACE, kAuto);
    set(ISIS_TAG_IMAGE_LENGTH, 1024);
    set(ISIS_TAG_IMAGE_WIDTH, 1696);
    EXPECT_EQ(driver->SetRational(ISIS_TAG_AUTO_SIZE_AREA_LENGTH_INCH, 14, 1), 0);
    set(ISIS_TAG_DATA_ORIENTATION, 3);
    set(ISIS_TAG_SCAN_AHEAD, 0);
    set(ISIS_TAG_DATA_ORIENTATION, 1);
    set(ISIS_TAG_DESKEW, 1);
    set_dpi(240);
    set(ISIS_TAG_SCAN_ORIENTATION, 1);
    EXPECT_EQ(driver->SetAscii(ISIS_TAG_PAGE_SIZE, "Business Card - 3.5 x 2 in"), 0);
    set_dpi(300);
    EXPECT_EQ(driver->SetRational(ISIS_TAG_YRESOLUTION, 300, 1), 0);
    set(ISIS_TAG_IMAGE_LENGTH, 600);
    set(ISIS_TAG_IMAGE_WIDTH, 1050);
    set(ISIS_TAG_DATA_ORIENTATION, 1);
    set(ISIS_TAG_DOCUMENT_PLACE, kFlatbed);
    page(kFlatbed);
    set(ISIS_TAG_SCAN_ORIENTATION, 1);
    set(ISIS_TAG_DOCUMENT_PLACE, kMainScanner);
    auto area = [&] {
        return reads({ISIS_TAG_XPOSITION, ISIS_TAG_YPOSITION, ISIS_TAG_IMAGE_WIDTH, ISIS_TAG_IMAGE_LENGTH});
    };
    const std::string before = area();
    std::string id;
    EXPECT_EQ(driver->GetAscii(ISIS_TAG_SCANNER_ID, &id), 0);
    const std::string listKey = "Software\\Dezode Electronics Inc.\\DE550-" + id + "\\UserPreference";
    bool named = false;
    {
        DialogHarness harness([&](HWND dialog, const std::string &which) {
            if (which == "PREFERENCEDIALOG") {
                SetDlgItemTextA(dialog, IDC_PREFERENCE_NAME, "Found");
                named = true;
                PressButton(dialog, IDOK);
                return;
            }
            PostMessageA(ControlChild(dialog, IDC_SET_PREFERENCE_SAVE), BM_CLICK, 0, 0);
            CurrentHarness()->When([&] { return named; }, [dialog] { PressButton(dialog, IDOK); });
        });
        EXPECT_EQ(driver->Call(PIX_DRV_SET_DIALOG, 0, 0), 0);
    }
    preference_remove(listKey, {"Found"});
    EXPECT_TRUE(named);
    EXPECT_EQ(area(), before) << "after the preference's save";
    expect_page_as_read();
}

} // namespace
