// Settings files saved and restored right after a page's end of stack, as
// an ISIS application sends them: the installed DE550.pxn over the
// simulated DOV.dll, each page turned on the filter thread and the device
// taking 200 ms to finish its batch. Once the end of the stack is answered
// the scan is over: every save holds the entries of both devices and every
// restore reads them all. While the scan runs ahead (more sheets, or the
// back of the sheet), a save or a restore is whole or refused as busy, with
// nothing written, read or changed.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host_settings.h"
#include "installed_flatbed.h"
#include "isis_tags.h"
#include "settings_map.h"

namespace {

constexpr LONG kDpi = 100, kOtherDpi = 150;
constexpr const char *kPageSize = "A6R - 148 x 105 mm"; // a small landscape page of both places
// A side larger than the queues hold ahead (2 MB): grey Letter at 200 dpi.
constexpr LONG kLargeDpi = 200;
constexpr const char *kLargePageSize = "Letter - 8.5 x 11 in";
constexpr LONG kBatchFinishMs = 200;
constexpr LONG kPagesInARow = 10; // per place: 20 in a row on the two places
constexpr const char *kSection = "AfterPage";
constexpr const char *kFlatbedSuffix = "_flatbed";

using Entries = SettingsMap;

// A settings file in memory and the keys that a restore asked for.
struct ReadFile {
    Entries entries;
    std::set<std::string> asked;
};

LONG WINAPI read_entry(LPCSTR, LPCSTR key, LPCSTR fallback, LPSTR buffer, LONG size, LPVOID user)
{
    auto *file = static_cast<ReadFile *>(user);
    file->asked.insert(key ? key : "");
    auto it = file->entries.find(key ? key : "");
    lstrcpynA(buffer, it == file->entries.end() ? (fallback ? fallback : "") : it->second.c_str(), int(size));
    return LONG(strlen(buffer));
}

// The entries of one section of an INI file.
Entries ini_entries(const std::string &file, const char *section)
{
    std::vector<char> text(1 << 20);
    const DWORD n = GetPrivateProfileSectionA(section, text.data(), DWORD(text.size()), file.c_str());
    Entries out;
    for (const char *p = text.data(); p < text.data() + n && *p; p += strlen(p) + 1) {
        const char *equals = strchr(p, '=');
        if (equals)
            out[std::string(p, equals)] = equals + 1;
    }
    return out;
}

bool flatbed_key(const std::string &key) { return key.find(kFlatbedSuffix) != std::string::npos; }

LONG flatbed_count(const Entries &entries)
{
    LONG n = 0;
    for (const auto &e : entries)
        n += flatbed_key(e.first);
    return n;
}

// Keys of `want` that `got` lacks, counted per device, with the first few.
std::string missing(const Entries &want, const std::set<std::string> &got)
{
    int feeder = 0, flatbed = 0;
    std::string first;
    for (const auto &e : want) {
        if (got.count(e.first))
            continue;
        ++(flatbed_key(e.first) ? flatbed : feeder);
        if (feeder + flatbed <= 3)
            first += " " + e.first;
    }
    if (feeder + flatbed == 0)
        return "";
    return std::to_string(feeder) + " of the feeder's and " + std::to_string(flatbed) + " of the driver's, such as" +
           first;
}

std::set<std::string> keys_of(const Entries &entries)
{
    std::set<std::string> keys;
    for (const auto &e : entries)
        keys.insert(e.first);
    return keys;
}

enum class Store { kIni, kEx };

const char *store_name(Store s) { return s == Store::kIni ? "INI" : "EX"; }

class SettingsAfterPage : public RotatedFlatbedTest {
protected:
    void SetUp() override
    {
        RotatedFlatbedTest::SetUp();
        DeleteFileA(m_saveFile.c_str());
        hooks.delay("scan.ScanBatchFinish", 0, kBatchFinishMs);
        ASSERT_EQ(driver.Create(), 0);
        ASSERT_EQ(driver.Start(), 0);
    }
    void TearDown() override
    {
        DeleteFileA(m_saveFile.c_str());
        DeleteFileA(m_restoreFile.c_str());
        RotatedFlatbedTest::TearDown();
    }

    // Grey pages from the place, turned a quarter on the filter thread; by
    // default small ones at kDpi, turned so quickly that the batch's finish
    // is still under way when the application has the page.
    void Settle(LONG place, LONG dpi = kDpi, const char *pageSize = kPageSize, bool duplex = false)
    {
        HostSettings s;
        s.place = place;
        s.samples = 1;
        s.dpi = dpi;
        s.pageSize = pageSize;
        s.duplex = duplex;
        m_landscape = pageSize == kPageSize;
        std::string refusal;
        ASSERT_TRUE(host_set_settings(driver, s, &refusal)) << refusal;
        ASSERT_EQ(driver.SetLong(ISIS_TAG_SCAN_ORIENTATION, 1), 0);
        ASSERT_EQ(driver.SetLong(ISIS_TAG_DATA_ORIENTATION, 2), 0);
    }
    void SetDpi(LONG dpi)
    {
        EXPECT_EQ(driver.SetRational(ISIS_TAG_XRESOLUTION, dpi, 1), 0);
        EXPECT_EQ(driver.SetRational(ISIS_TAG_YRESOLUTION, dpi, 1), 0);
    }
    LONG Dpi() const
    {
        LONG num = 0, den = 1;
        EXPECT_EQ(driver.GetRational(ISIS_TAG_XRESOLUTION, &num, &den), 0);
        return den ? num / den : 0;
    }

    // The settings saved in the store (the INI file's section, written
    // afresh); answers the save's status.
    LONG Save(Store store, Entries *out)
    {
        out->clear();
        if (store == Store::kEx)
            return driver.Call(PIX_TAG_SAVE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&settings_map_writer)), ptr(out));
        DeleteFileA(m_saveFile.c_str());
        const LONG status = driver.Call(PIX_TAG_SAVE_FILE, ptr(kSection), ptr(m_saveFile.c_str()));
        *out = ini_entries(m_saveFile, kSection);
        return status;
    }
    // The entries as the INI file that Restore reads, written before the
    // scan so that the restore goes at once.
    void WriteRestoreFile(const Entries &entries)
    {
        DeleteFileA(m_restoreFile.c_str());
        for (const auto &e : entries)
            WritePrivateProfileStringA(kSection, e.first.c_str(), e.second.c_str(), m_restoreFile.c_str());
    }
    // The entries restored: through the reader, or from the INI file that
    // WriteRestoreFile wrote; `asked` receives the keys that the reader was
    // asked for (an INI restore leaves it empty).
    LONG Restore(Store store, const Entries &entries, std::set<std::string> *asked)
    {
        asked->clear();
        if (store == Store::kIni)
            return driver.Call(PIX_TAG_RESTORE_FILE, ptr(kSection), ptr(m_restoreFile.c_str()));
        ReadFile file{entries, {}};
        const LONG status =
            driver.Call(PIX_TAG_RESTORE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&read_entry)), ptr(&file));
        *asked = file.asked;
        return status;
    }
    // The settings of both devices now, as an EX save holds them.
    Entries Now()
    {
        Entries now;
        EXPECT_EQ(Save(Store::kEx, &now), 0);
        return now;
    }
    // Scans `sheets` sheets from the place (both sides with `duplex`),
    // calling `after` right after each window's end of stack; every window
    // arrives turned a quarter (the filter ran) and every end of stack
    // answers 0.
    void Scan(LONG place, LONG sheets, const std::function<void(LONG window)> &after, bool duplex = false)
    {
        HostSettings s;
        s.place = place;
        s.pages = sheets;
        s.duplex = duplex;
        LONG n = 0;
        HostScanFailure failure;
        const LONG status = host_scan(
            driver, s, pipe,
            [&](const HostPage &page) {
                EXPECT_EQ(page.width < page.length, m_landscape)
                    << "window " << n + 1 << " was not turned on the filter thread: " << page.width << " x "
                    << page.length;
                after(n++);
                return !HasFatalFailure();
            },
            &failure);
        EXPECT_EQ(status, 0) << host_message_name(failure.message) << " answered 0x" << std::hex << failure.status;
        EXPECT_EQ(n, duplex ? 2 * sheets : sheets);
    }

    const std::string m_saveFile = temp_path("settings_after_page.ini");
    const std::string m_restoreFile = temp_path("settings_to_restore.ini");
    bool m_landscape = true; // the paper of the page size settled; turned, it arrives upright
};

struct Place {
    const char *name;
    LONG place;
};
const Place kPlaces[] = {{"Flatbed", HOST_PLACE_FLATBED}, {"Main Scanner", HOST_PLACE_FEEDER}};

// Ten saves in a row on each place, INI and EX in turn, each sent at once
// after the page's end of stack: every one holds the keys of both devices
// that a save before the scan holds.
TEST_F(SettingsAfterPage, SavesRightAfterTheEndOfTheStackHoldBothDevices)
{
    for (const Place &p : kPlaces) {
        SCOPED_TRACE(p.name);
        ASSERT_NO_FATAL_FAILURE(Settle(p.place));
        hooks.setPages(kPagesInARow, TRUE);
        const Entries before = Now();
        ASSERT_GT(flatbed_count(before), 0);
        ASSERT_GT(LONG(before.size()) - flatbed_count(before), 0) << "the feeder's entries";
        Scan(p.place, kPagesInARow, [&](LONG page) {
            const Store store = page % 2 ? Store::kIni : Store::kEx;
            SCOPED_TRACE(std::string(store_name(store)) + " save after page " + std::to_string(page + 1));
            Entries saved;
            EXPECT_EQ(Save(store, &saved), 0);
            EXPECT_EQ(missing(before, keys_of(saved)), "");
        });
    }
}

// The same with restores: the settings saved before the scan, restored
// right after each page's end of stack (another resolution set before each
// page), are read whole and give every entry of both devices back.
TEST_F(SettingsAfterPage, RestoresRightAfterTheEndOfTheStackReadBothDevices)
{
    for (const Place &p : kPlaces) {
        SCOPED_TRACE(p.name);
        ASSERT_NO_FATAL_FAILURE(Settle(p.place));
        hooks.setPages(kPagesInARow, TRUE);
        const Entries saved = Now();
        WriteRestoreFile(saved);
        SetDpi(kOtherDpi);
        Scan(p.place, kPagesInARow, [&](LONG page) {
            const Store store = page % 2 ? Store::kEx : Store::kIni;
            SCOPED_TRACE(std::string(store_name(store)) + " restore after page " + std::to_string(page + 1));
            std::set<std::string> asked;
            EXPECT_EQ(Restore(store, saved, &asked), 0);
            if (store == Store::kEx) {
                EXPECT_EQ(missing(saved, asked), "");
            }
            EXPECT_EQ(settings_differences(Now(), saved), "");
            SetDpi(kOtherDpi); // the next page at the other resolution
        });
    }
}

// The Main Scanner place scanning three sheets ahead (ScanAhead 1): after
// each page's end of stack a save and a restore (INI and EX in turn) each
// either do their whole work or answer busy with nothing written or read;
// a refused restore changed nothing of either device. After the last
// page the scan is over and both are whole.
TEST_F(SettingsAfterPage, WhileTheScanRunsAheadASaveOrRestoreIsWholeOrRefused)
{
    constexpr LONG kSheets = 3;
    ASSERT_NO_FATAL_FAILURE(Settle(HOST_PLACE_FEEDER));
    SetDpi(kOtherDpi);
    const Entries other = Now();
    WriteRestoreFile(other);
    SetDpi(kDpi);
    ASSERT_EQ(driver.SetLong(ISIS_TAG_SCAN_AHEAD, 1), 0);
    ASSERT_EQ(driver.SetLong(ISIS_TAG_SCAN_AHEAD_MAX_PAGES, kSheets), 0);
    hooks.setPages(kSheets, FALSE);
    const Entries before = Now();
    const Entries *expected = &before; // what the settings are, as the restores went
    Scan(HOST_PLACE_FEEDER, kSheets, [&](LONG page) {
        const bool last = page == kSheets - 1;
        const Store saveStore = page % 2 ? Store::kIni : Store::kEx;
        const Store restoreStore = page % 2 ? Store::kEx : Store::kIni;
        {
            SCOPED_TRACE(std::string(store_name(saveStore)) + " save after page " + std::to_string(page + 1));
            Entries saved;
            const LONG status = Save(saveStore, &saved);
            if (host_code(status) == PIX_ERR_DEVICE_BUSY && !last) {
                EXPECT_TRUE(saved.empty()) << saved.size() << " entries written, such as " << saved.begin()->first;
                EXPECT_FALSE(file_exists(m_saveFile));
            } else {
                EXPECT_EQ(status, 0);
                EXPECT_EQ(missing(before, keys_of(saved)), "");
            }
        }
        {
            SCOPED_TRACE(std::string(store_name(restoreStore)) + " restore after page " + std::to_string(page + 1));
            std::set<std::string> asked;
            const LONG status = Restore(restoreStore, other, &asked);
            if (host_code(status) == PIX_ERR_DEVICE_BUSY && !last) {
                EXPECT_TRUE(asked.empty()) << asked.size() << " keys read, such as " << *asked.begin();
                EXPECT_EQ(Dpi(), expected == &before ? kDpi : kOtherDpi);
            } else {
                EXPECT_EQ(status, 0);
                if (restoreStore == Store::kEx) {
                    EXPECT_EQ(missing(other, asked), "");
                }
                expected = &other;
            }
        }
    });
    EXPECT_EQ(settings_differences(Now(), *expected), "") << "a refused restore changed a setting";
}

// Both sides of a sheet from the Main Scanner place, each larger than the
// queues hold ahead, so that the back, turned on the filter thread, waits
// for the application to take it: the front's end of stack answers 0 at
// once (the run is not over), a save right after it is whole or refused
// with nothing written, and one after the back's is whole.
TEST_F(SettingsAfterPage, BetweenTheSidesOfASheetASaveIsWholeOrRefused)
{
    ASSERT_NO_FATAL_FAILURE(Settle(HOST_PLACE_FEEDER, kLargeDpi, kLargePageSize, true));
    hooks.setPages(1, FALSE);
    const Entries before = Now();
    Scan(
        HOST_PLACE_FEEDER, 1,
        [&](LONG window) {
            SCOPED_TRACE(window == 0 ? "after the front" : "after the back");
            Entries saved;
            const LONG status = Save(Store::kEx, &saved);
            if (window == 0 && host_code(status) == PIX_ERR_DEVICE_BUSY) {
                EXPECT_TRUE(saved.empty()) << saved.size() << " entries written";
                return;
            }
            EXPECT_EQ(status, 0);
            EXPECT_EQ(missing(before, keys_of(saved)), "");
        },
        true);
}

} // namespace
