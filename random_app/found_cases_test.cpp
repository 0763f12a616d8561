// The failures that random applications found, each shrunk to its fewest
// steps and kept as an ordinary test through PixMain of the installed
// DE550.pxn. A test whose fault is not mended yet is skipped with its
// reason; the lead switches it on with the mend.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "dialog_harness.h"
#include "dov_hooks.h"
#include "host_driver.h"
#include "host_scan.h"
#include "ini_fixture.h"
#include "isis_tags.h"
#include "pix_args.h"
#include "settings_map.h"

namespace {

constexpr LONG kFlatbed = 1, kMainScanner = 2; // DocumentPlace
constexpr const char *kSection = "FoundCases";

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

// Seeds 553065 (steps 163, 290, 303-304, 310, 314, 317) and 553077 (steps
// 169, 195, 201, 205, 227, 238): scanning ahead from the feeder, a sheet
// taken whole and the scan left running ahead, then a setting changed
// through PixMain and the next sheet taken: it is what PixMain reads. While
// the scan runs ahead the change is refused as busy and reads as before;
// after the clear it takes, and the next sheet comes at it. A set that
// changes nothing and the window's go through meanwhile.
TEST_F(FoundCases, ASettingChangedWhileTheScanRunsAheadIsWhatTheNextPageIs)
{
    struct Change {
        const char *name;
        std::function<LONG(HostDriver &)> before, change;
    };
    const auto none = [](HostDriver &) { return 0L; };
    const Change changes[] = {
        {"the resolution", none, [](HostDriver &d) { return d.SetRational(ISIS_TAG_XRESOLUTION, 150, 1); }},
        {"the page size", none, [](HostDriver &d) { return d.SetAscii(ISIS_TAG_PAGE_SIZE, "A4 - 210 x 297 mm"); }},
        {"the bits", none, [](HostDriver &d) { return d.SetLong(ISIS_TAG_BITS_PER_SAMPLE, 8); }},
        {"the defaults", [](HostDriver &d) { return d.SetRational(ISIS_TAG_XRESOLUTION, 200, 1); },
         [](HostDriver &d) { return d.Call(PIX_TAG_SET_DEFAULT, 0, 0); }},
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
        const std::string read = page_read();
        const LONG status = c.change(*driver);
        expect_page_as_read();
        EXPECT_EQ(host_code(status), PIX_ERR_DEVICE_BUSY) << "the change while the scan runs ahead";
        EXPECT_EQ(page_read(), read) << "a refused change changed the reads";
        // Meanwhile a value set as it is, and the window read, go through;
        // a setting of the feeder's own, or of the driver's own (the
        // place), is refused too.
        LONG num = 0, den = 1;
        EXPECT_EQ(driver->GetRational(ISIS_TAG_XRESOLUTION, &num, &den), 0);
        EXPECT_EQ(driver->SetRational(ISIS_TAG_XRESOLUTION, num, den), 0);
        EXPECT_EQ(driver->SetLong(ISIS_TAG_WINDOW, 1), 0);
        EXPECT_EQ(host_code(driver->SetLong(ISIS_TAG_ERASE_BACK_PAGE, 1)), PIX_ERR_DEVICE_BUSY);
        EXPECT_EQ(get(ISIS_TAG_ERASE_BACK_PAGE), 0);
        EXPECT_EQ(host_code(driver->SetLong(ISIS_TAG_DOCUMENT_PLACE, kFlatbed)), PIX_ERR_DEVICE_BUSY);
        EXPECT_EQ(get(ISIS_TAG_DOCUMENT_PLACE), kMainScanner);
        EXPECT_GE(driver->Call(PIX_DRV_SCANAHEADCLEAR, 0, 0), 0);
        EXPECT_EQ(c.change(*driver), 0) << "the change after the clear";
        EXPECT_NE(page_read(), read);
        expect_page_as_read();
        EXPECT_GE(driver->Call(PIX_DRV_SCANAHEADCLEAR, 0, 0), 0);
    }
}

// Seed 364, steps 46 and 108: a device selection that Config_1's choice
// does not offer is refused, or the next driver still starts without
// asking the user to configure the device.
TEST_F(FoundCases, ADeviceSelectionOutsideItsChoiceLeavesTheNextStartWhole)
{
    GTEST_SKIP() << "fault open: the text is stored and the next start asks for the device";
    // A dialog or box the start shows is closed at once and counts as a failure.
    DialogHarness harness([](HWND dialog, const std::string &) { PressButton(dialog, IDCANCEL); });
    const LONG status = driver->SetAscii(ISIS_TAG_CONFIG_1, "Dezode QJ w/flatbed on None x");
    EXPECT_EQ(driver->End(), 0);
    EXPECT_EQ(driver->Create(), 0);
    EXPECT_EQ(driver->Start(), 0) << "after Config_1 := \"Dezode QJ w/flatbed on None x\" answered " << status;
    for (const std::string &name : harness.opened)
        ADD_FAILURE() << "the start opened " << name;
    for (const HarnessBox &box : harness.boxes)
        ADD_FAILURE() << "box \"" << box.caption << "\": " << box.text;
}

} // namespace
