// Named user preferences through the installed module's real SETDIALOG:
// "Save..." with PREFERENCEDIALOG, a pick in the combo box, "Delete", the
// name rules and their boxes, the count limit and the dialog flag that
// disables them. Each test stores and deletes names of its own.
#include "dialog_functions.h"
#include "dialog_harness.h"
#include "dialog_ids.h"
#include "host_scan.h"
#include "module_fixture.h"
#include "preference_keys.h"
#include "settings_map.h"

#include <sddl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace {

constexpr DWORD kNoPreferences = 0x1000;
const char *const kNames[] = {"Office", "Mine One", "Mine Two"};

std::vector<std::string> items(HWND combo)
{
    std::vector<std::string> out;
    for (LRESULT i = 0, n = SendMessageA(combo, CB_GETCOUNT, 0, 0); i < n; ++i) {
        char text[64] = {0};
        SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
        out.push_back(text);
    }
    return out;
}

std::string shown(HWND combo)
{
    char text[64] = {0};
    LRESULT i = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (i >= 0)
        SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
    return text;
}

// A pick in a combo control as the user makes it.
void pick(HWND dialog, int id, LRESULT index)
{
    HWND container = GetDlgItem(dialog, id), combo = GetWindow(container, GW_CHILD);
    SendMessageA(combo, CB_SETCURSEL, WPARAM(index), 0);
    SendMessageA(container, WM_COMMAND, MAKEWPARAM(0, CBN_SELENDOK), LPARAM(combo));
}

void click(HWND dialog, int id) { PostMessageA(ControlChild(dialog, id), BM_CLICK, 0, 0); }

class ModulePreferences : public InstalledModule {
protected:
    void SetUp() override
    {
        InstalledModule::SetUp();
        PixLocTestReset();
        m_started.reset(new StartedModule);
        ASSERT_TRUE(m_started->ok);
        m_seams.reset(new TestHooks(m_started->m, m_started->d));
        ASSERT_TRUE(m_seams->ok());
        // The driver's model section: the module's name and its ScannerID.
        const std::string section = "DE550-" + m_started->get_ascii(ISIS_TAG_SCANNER_ID);
        listKey = std::string("Software\\Dezode Electronics Inc.\\") + section + "\\UserPreference";
        remove_all();
    }
    void TearDown() override
    {
        remove_all();
        m_seams.reset();
        m_started.reset();
        PixLocTestReset();
        InstalledModule::TearDown();
    }
    void remove_all() { preference_remove(listKey, {kNames[0], kNames[1], kNames[2], " "}); }
    // Keys as an earlier run of the driver stored them, with both devices' subkeys (and
    // no values); the driver lists them at its next start.
    void store(std::initializer_list<const char *> names)
    {
        RegistryAccess key;
        for (const char *name : names)
            for (const char *device : {"flatbed", "feeder"})
                ASSERT_EQ(key.open(HKEY_CURRENT_USER, KEY_WRITE, (listKey + "\\" + name + "\\" + device).c_str(),
                                   false),
                          0);
        key.close();
        driver().end();
        ASSERT_EQ(driver().create(), 0);
        ASSERT_EQ(driver().start(), 0);
    }
    std::vector<std::string> subkeys() const
    {
        std::vector<std::string> out;
        RegistryAccess list;
        if (list.open(HKEY_CURRENT_USER, KEY_READ, listKey.c_str(), false))
            return out;
        for (DWORD i = 0, n = list.subkey_count(); i < n; ++i) {
            char name[64] = {0};
            if (list.enum_key(i, name, sizeof name) == 0)
                out.push_back(name);
        }
        return out;
    }
    bool has(const std::string &name) const
    {
        for (const std::string &s : subkeys())
            if (s == name)
                return true;
        return false;
    }
    // REG_SZ values of a device subkey (-1 when a value of another type is there).
    int text_values(const std::string &name, const char *device) const
    {
        int n = 0;
        for (const PreferenceValue &v : preference_values(listKey, name, device))
            n = v.type == REG_SZ && n >= 0 ? n + 1 : -1;
        return n;
    }
    // Runs `step` from the dialogs' loop once `ready` holds (at most 10 s).
    void when(std::function<bool()> ready, std::function<void()> step, int tries = 50)
    {
        harness.Later(200, [=] {
            if (ready() || tries <= 1)
                step();
            else
                when(ready, step, tries - 1);
        });
    }
    // Runs SETDIALOG, saves the settings as `name` with "Save..." and runs
    // `then` in the dialog once the name is stored; the dialog is closed
    // with `close` after it.
    void after_saving(const char *name, std::function<void(HWND)> then, int close = IDCANCEL)
    {
        harness.SetScript([=](HWND dialog, const std::string &which) {
            if (which == "PREFERENCEDIALOG") {
                SetDlgItemTextA(dialog, IDC_PREFERENCE_NAME, name);
                PressButton(dialog, IDOK);
                return;
            }
            click(dialog, IDC_SET_PREFERENCE_SAVE);
            when([=] { return has(name); }, [=] {
                then(dialog);
                PressButton(dialog, close);
            });
        });
        EXPECT_EQ(set_dialog(), 0);
    }
    // Another entry of the resolution list than the one shown.
    void pick_other_resolution(HWND set)
    {
        pick(set, IDC_SET_RESOLUTION,
             SendMessageA(ControlChild(set, IDC_SET_RESOLUTION), CB_GETCURSEL, 0, 0) == 0 ? 1 : 0);
    }
    void pick_name(HWND set, const char *name)
    {
        pick(set, IDC_SET_PREFERENCE,
             SendMessageA(ControlChild(set, IDC_SET_PREFERENCE), CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name)));
    }
    void delete_device_key(const char *name, const char *device)
    {
        RegistryAccess key;
        ASSERT_EQ(key.open(HKEY_CURRENT_USER, KEY_WRITE, (listKey + "\\" + name).c_str(), false), 0);
        ASSERT_EQ(key.delete_tree(device), 0);
    }
    std::string resolution() { return seams().text("XResolution"); }
    LONG set_dialog(DWORD flags = 0) { return driver().pixMain(driver().block, PIX_DRV_SET_DIALOG, 0, LONG(flags)); }

    // A page scanned right now through PixMain, the test being the driver's
    // next pipe element: it comes at the settings that PixMain reads.
    void expect_page_as_read()
    {
        const LONG width = m_started->get_long(ISIS_TAG_IMAGE_WIDTH);
        const LONG length = m_started->get_long(ISIS_TAG_IMAGE_LENGTH);
        const LONG samples = m_started->get_long(ISIS_TAG_SAMPLES_PER_PIXEL);
        const LONG bits = m_started->get_long(ISIS_TAG_BITS_PER_SAMPLE);
        const auto xres = m_started->get_rational(ISIS_TAG_XRESOLUTION);
        const auto yres = m_started->get_rational(ISIS_TAG_YRESOLUTION);
        ASSERT_GT(xres.second, 0);
        ASSERT_GT(yres.second, 0);
        hooks.setPages(2, TRUE); // paper in the feeder and a sheet on the glass, whichever the place takes
        HostPipe pipe;
        pipe.keepBytes = false;
        const PIXNEXTELEMENT next = {HostPipe::Entry, 0, &pipe, 0}, none = {};
        ASSERT_EQ(driver().call(PIX_DRV_SETNEXT, ptr(&next), 0), 0);
        PIXNEXTELEMENT record = {};
        pipe.BeginWindow();
        EXPECT_EQ(driver().call(PIX_DRV_NSTACK, 0, ptr(&record)), 0);
        LONG status = driver().call(PIX_DRV_NPAGE, 0, ptr(&record));
        EXPECT_EQ(status, 0) << "the page starts";
        if (status == 0) {
            std::vector<BYTE> buffer(0xFFFF);
            while ((status = driver().call(PIX_DRV_DATA, LONG(buffer.size()), ptr(buffer.data()))) > 0) {
            }
            EXPECT_EQ(host_code(status), PIX_ERR_END_OF_ZONE) << "the page's data ends whole";
            EXPECT_EQ(driver().call(PIX_DRV_EPAGE, 0, 0), 0);
        }
        EXPECT_EQ(driver().call(PIX_DRV_ESTACK, 0, 0), 0);
        driver().call(PIX_DRV_SETNEXT, ptr(&none), 0);
        const HostPage &page = pipe.Page();
        EXPECT_EQ(page.width, width) << "the page's ImageWidth";
        EXPECT_EQ(page.length, length) << "the page's ImageLength";
        EXPECT_EQ(page.samples, samples);
        EXPECT_EQ(page.bits, bits);
        EXPECT_EQ(page.xres, double(xres.first) / xres.second);
        EXPECT_EQ(page.yres, double(yres.first) / yres.second);
        EXPECT_EQ(pipe.byteCount, LONGLONG(page.RowBytes()) * page.length) << "the page whole";
    }

    std::unique_ptr<StartedModule> m_started;
    std::unique_ptr<TestHooks> m_seams;
    ModuleDriver &driver() { return m_started->d; }
    const TestHooks &seams() const { return *m_seams; }
    std::string listKey;
};

// "Save..." writes both devices under "Office" and shows it; a pick after
// a change of XResolution restores it; "Delete" with Yes removes it.
TEST_F(ModulePreferences, SavePickAndDelete)
{
    harness.answer = [](const HarnessBox &) { return IDYES; };
    HWND set = nullptr;
    std::string before, changed, restored;
    std::vector<std::string> afterSave, afterDelete;
    std::string shownAfterSave, shownAfterDelete;
    harness.SetScript([&](HWND dialog, const std::string &name) {
        if (name == "PREFERENCEDIALOG") {
            SetDlgItemTextA(dialog, IDC_PREFERENCE_NAME, "Office");
            PressButton(dialog, IDOK);
            return;
        }
        ASSERT_EQ(name, "SETDIALOG");
        set = dialog;
        click(dialog, IDC_SET_PREFERENCE_SAVE);
        when([&] { return has("Office"); }, [&] {
            HWND combo = ControlChild(set, IDC_SET_PREFERENCE);
            afterSave = items(combo);
            shownAfterSave = shown(combo);
            before = resolution();
            pick(set, IDC_SET_RESOLUTION,
                 SendMessageA(ControlChild(set, IDC_SET_RESOLUTION), CB_GETCURSEL, 0, 0) == 0 ? 1 : 0);
            changed = resolution();
            pick(set, IDC_SET_PREFERENCE, 1);
            restored = resolution();
            SaveDialogPng(set, "picked");
            click(set, IDC_SET_PREFERENCE_DELETE);
            when([&] { return !has("Office"); }, [&] {
                // The list is built anew when it drops down.
                HWND container = GetDlgItem(set, IDC_SET_PREFERENCE), combo = ControlChild(set, IDC_SET_PREFERENCE);
                shownAfterDelete = shown(combo);
                SendMessageA(container, WM_COMMAND, MAKEWPARAM(0, CBN_DROPDOWN), LPARAM(combo));
                SendMessageA(container, WM_COMMAND, MAKEWPARAM(0, CBN_CLOSEUP), LPARAM(combo));
                afterDelete = items(combo);
                PressButton(set, IDCANCEL);
            });
        });
    });
    EXPECT_EQ(set_dialog(), 0);
    EXPECT_EQ(harness.opened, (std::vector<std::string>{"SETDIALOG", "PREFERENCEDIALOG"}));
    EXPECT_EQ(afterSave, (std::vector<std::string>{" ", "Office"}));
    EXPECT_EQ(shownAfterSave, "Office");
    EXPECT_NE(changed, before);
    EXPECT_EQ(restored, before);
    EXPECT_EQ(afterDelete, std::vector<std::string>{" "});
    EXPECT_EQ(shownAfterDelete, " ");
    ASSERT_EQ(harness.boxes.size(), 1u);
    EXPECT_EQ(harness.boxes[0].caption, "Confirm User Preference Deletion");
    EXPECT_EQ(harness.boxes[0].text, "Are you sure you want to delete 'Office'?");
    EXPECT_FALSE(has("Office"));
}

// A pick in the dropped-down list, closed with Enter, sends CBN_SELENDOK
// and CBN_CLOSEUP: the preference is restored once.
TEST_F(ModulePreferences, APickRestoresOnce)
{
    store({"Office"});
    size_t restores = 0;
    std::string picked;
    harness.SetScript([&](HWND dialog, const std::string &) {
        HWND combo = ControlChild(dialog, IDC_SET_PREFERENCE);
        LRESULT office = SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("Office"));
        hooks.clearJournal();
        SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
        SendMessageA(combo, CB_SETCURSEL, WPARAM(office), 0);
        SendMessageA(combo, WM_KEYDOWN, VK_RETURN, 0);
        restores = journal("feeder.DrvSend 0x349").size(); // the feeder's half of each restore
        picked = seams().ascii("UserPreference");
        PressButton(dialog, IDCANCEL);
    });
    EXPECT_EQ(set_dialog(), 0);
    EXPECT_EQ(restores, 1u);
    EXPECT_EQ(picked, "Office");
    EXPECT_TRUE(harness.boxes.empty());
}

// The values a save wrote, read while the name still exists.
TEST_F(ModulePreferences, SaveWritesTextValuesOfBothDevices)
{
    int flatbed = 0, feeder = 0;
    harness.SetScript([&](HWND dialog, const std::string &name) {
        if (name == "PREFERENCEDIALOG") {
            SetDlgItemTextA(dialog, IDC_PREFERENCE_NAME, "  Office  ");
            PressButton(dialog, IDOK);
            return;
        }
        click(dialog, IDC_SET_PREFERENCE_SAVE);
        when([&] { return has("Office"); }, [&, dialog] {
            flatbed = text_values("Office", "flatbed");
            feeder = text_values("Office", "feeder");
            PressButton(dialog, IDCANCEL);
        });
    });
    EXPECT_EQ(set_dialog(), 0);
    EXPECT_GT(flatbed, 5) << "REG_SZ values only";
    EXPECT_GT(feeder, 5) << "REG_SZ values only";
    EXPECT_TRUE(harness.boxes.empty());
}

// Blanks only and a backslash are invalid and keep the dialog open with the
// text; a name stored in another letter case asks first: No keeps the
// dialog open, Yes writes into the stored key, whose spelling stays.
TEST_F(ModulePreferences, NameRulesAndTheOverwriteQuestion)
{
    store({"Office"});
    struct Try {
        const char *typed;
        int answer;
        size_t boxes;
        bool open;
    };
    const Try tries[] = {{"   ", IDOK, 1, true}, {"Mine\\Two", IDOK, 2, true}, {"OFFICE", IDNO, 3, true},
                         {"OFFICE", IDYES, 4, false}};
    std::vector<std::string> kept;
    std::vector<bool> open;
    std::string shownAfter;
    int answer = IDOK;
    harness.answer = [&](const HarnessBox &) { return answer; };
    HWND set = nullptr;
    std::function<void(HWND, size_t)> attempt = [&](HWND dialog, size_t i) {
        if (i == std::size(tries)) {
            shownAfter = shown(ControlChild(set, IDC_SET_PREFERENCE));
            PressButton(set, IDCANCEL);
            return;
        }
        answer = tries[i].answer;
        SetDlgItemTextA(dialog, IDC_PREFERENCE_NAME, tries[i].typed);
        PressButton(dialog, IDOK);
        when([&, i] { return harness.boxes.size() >= tries[i].boxes; }, [&, dialog, i] {
            harness.Later(300, [&, dialog, i] {
                open.push_back(IsWindow(dialog) != FALSE);
                char text[64] = {0};
                if (IsWindow(dialog))
                    GetDlgItemTextA(dialog, IDC_PREFERENCE_NAME, text, sizeof text);
                kept.push_back(text);
                attempt(dialog, i + 1);
            });
        });
    };
    harness.SetScript([&](HWND dialog, const std::string &name) {
        if (name == "PREFERENCEDIALOG") {
            attempt(dialog, 0);
            return;
        }
        set = dialog;
        click(dialog, IDC_SET_PREFERENCE_SAVE);
    });
    EXPECT_EQ(set_dialog(), 0);
    ASSERT_EQ(harness.boxes.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(tries[i].typed);
        EXPECT_EQ(harness.boxes[i].caption, "Save User Preference");
        EXPECT_EQ(harness.boxes[i].text, i < 2 ? std::string("Invalid name.")
                                               : std::string("The 'OFFICE' setting already exists.\n\n"
                                                             "Do you want to overwrite it?"));
        ASSERT_LT(i, open.size());
        EXPECT_EQ(open[i], tries[i].open);
        if (tries[i].open) {
            EXPECT_EQ(kept[i], tries[i].typed) << "the text stays";
        }
    }
    EXPECT_EQ(subkeys(), std::vector<std::string>{"Office"}) << "the stored spelling";
    EXPECT_GT(text_values("Office", "flatbed"), 0) << "written into the stored key";
    EXPECT_EQ(shownAfter, " ") << "the typed spelling is not listed";
}

// "Delete" deletes only a listed name: with the blank selected (and a key
// of that name stored by someone else) nothing is asked and nothing goes;
// a listed name is asked for and deleted.
TEST_F(ModulePreferences, DeleteTakesOnlyAListedName)
{
    {
        RegistryAccess blank;
        ASSERT_EQ(blank.open(HKEY_CURRENT_USER, KEY_WRITE, (listKey + "\\ ").c_str(), false), 0);
    }
    store({"Office"});
    harness.answer = [](const HarnessBox &) { return IDYES; };
    auto remove = m_started->m.proc<SDKBUTTONFUNC>("SDKDeletePreference");
    ASSERT_NE(remove, nullptr);
    ASSERT_EQ(seams().ascii("UserPreference"), " ");
    EXPECT_EQ(remove(seams().driver(), nullptr), 0);
    EXPECT_TRUE(harness.boxes.empty()) << "nothing asked";
    EXPECT_TRUE(has(" "));
    EXPECT_TRUE(has("Office"));

    seams().set_ascii("UserPreference", "Office");
    EXPECT_EQ(remove(seams().driver(), nullptr), 0);
    ASSERT_EQ(harness.boxes.size(), 1u);
    EXPECT_EQ(harness.boxes[0].text, "Are you sure you want to delete 'Office'?");
    EXPECT_FALSE(has("Office"));
    EXPECT_TRUE(has(" "));
}

// A flatbed entry of a megabyte, far longer than its tag takes, is skipped
// as one of the wrong type is: the restore goes on with the tags after it
// and the name is shown.
TEST_F(ModulePreferences, EntriesTooLongForTheirTagAreSkipped)
{
    std::string before, changed, restored, picked;
    int longEntries = 0;
    after_saving("Office", [&](HWND set) {
        before = resolution();
        const std::string huge(1 << 20, 'x');
        HKEY flatbed = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (listKey + "\\Office\\flatbed").c_str(), 0, KEY_SET_VALUE,
                                &flatbed),
                  ERROR_SUCCESS);
        // Tags ahead of XResolution in the table: a LONG and a listed text.
        for (const PreferenceValue &v : preference_values(listKey, "Office", "flatbed"))
            for (const std::string tag : {"TwainScanMode", "PageSize"})
                if (v.name == tag || v.name.rfind(tag + "(", 0) == 0) {
                    RegSetValueExA(flatbed, v.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(huge.c_str()),
                                   DWORD(huge.size() + 1));
                    ++longEntries;
                }
        RegCloseKey(flatbed);
        pick_other_resolution(set);
        changed = resolution();
        pick_name(set, "Office");
        restored = resolution();
        picked = shown(ControlChild(set, IDC_SET_PREFERENCE));
    });
    EXPECT_GE(longEntries, 2);
    EXPECT_NE(changed, before);
    EXPECT_EQ(restored, before) << "the tags after the long entries are restored";
    EXPECT_EQ(picked, "Office");
    EXPECT_TRUE(harness.boxes.empty());
}

// Every setting of both devices as a settings file holds them, read
// through PixMain with a writer of the test's own.
using Settings = SettingsMap;

// A resolution entry: the one setting the walks below change before each
// restore, so that the rest can be seen to come back.
bool resolution_entry(const std::string &key) { return key.rfind("XResolution", 0) == 0 || key.rfind("YResolution", 0) == 0; }

Settings settings_of(const ModuleDriver &d)
{
    Settings all;
    EXPECT_EQ(d.call(PIX_TAG_SAVE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&settings_map_writer)), ptr(&all)), 0);
    EXPECT_FALSE(all.empty());
    return all;
}

// Gives a key of the preferences a DACL in SDDL (write access to the DACL
// stays with its owner).
void set_key_dacl(const std::string &path, const char *sddl)
{
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd, nullptr));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, WRITE_DAC, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
    RegCloseKey(key);
    LocalFree(sd);
}

std::vector<std::string> stored(const std::string &listKey, const char *device)
{
    std::vector<std::string> out;
    for (const PreferenceValue &v : preference_values(listKey, "Office", device))
        out.push_back(v.name + "=" + std::to_string(v.type) + ":" + v.data);
    return out;
}

// What the feeder's save or restore answers in place of its work: a
// positive answer, an HRESULT and an ISIS status, each a failure.
constexpr LONG kFeederPositive = 1, kFeederHresult = LONG(E_FAIL), kFeederIsis = PIX_ERR_SOFTWARE;

// The stored preference "Office" both halves, "feeder" and "flatbed".
using StoredHalves = std::pair<std::vector<std::string>, std::vector<std::string>>;
StoredHalves stored_halves(const std::string &listKey)
{
    return {stored(listKey, "feeder"), stored(listKey, "flatbed")};
}

// Saving over a stored name fails and leaves the stored preference as it
// was, both halves, and the settings in force as they were: at the opening
// of a read-only flatbed key, and when the feeder's save answers anything
// but 0, whose own code the box shows.
TEST_F(ModulePreferences, AFailedSaveLeavesTheStoredPreference)
{
    const struct {
        const char *name;
        bool readOnlyFlatbed;
        LONG feederAnswer; // what the feeder's save answers instead (0: it saves)
        const char *box;
    } rows[] = {
        {"flatbed key read-only", true, 0, "Could not save user preference. (Code 5)"},
        {"feeder's save answers 1", false, kFeederPositive, "Could not save user preference. (Code 1)"},
        {"feeder's save answers E_FAIL", false, kFeederHresult,
         "Could not save user preference. (Code -2147467259)"},
        {"feeder's save answers -4433", false, kFeederIsis, "Could not save user preference. (Code -4433)"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        remove_all();
        harness.boxes.clear();
        after_saving("Office", [](HWND) {});
        const std::string flatbedKey = listKey + "\\Office\\flatbed";
        const StoredHalves storedBefore = stored_halves(listKey);
        ASSERT_FALSE(storedBefore.first.empty());
        if (row.readOnlyFlatbed)
            set_key_dacl(flatbedKey, "D:P(A;;KR;;;WD)");
        harness.boxes.clear();
        harness.answer = [](const HarnessBox &) { return IDYES; };
        HWND set = nullptr;
        Settings inForce, afterSave;
        std::string shownResolution;
        harness.SetScript([&](HWND dialog, const std::string &which) {
            if (which == "PREFERENCEDIALOG") {
                SetDlgItemTextA(dialog, IDC_PREFERENCE_NAME, "Office");
                if (row.feederAnswer)
                    hooks.fail("feeder.DrvSend 0x348", 0, row.feederAnswer);
                PressButton(dialog, IDOK);
                return;
            }
            set = dialog;
            pick_other_resolution(dialog);
            inForce = settings_of(driver());
            click(dialog, IDC_SET_PREFERENCE_SAVE);
            when([&] { return harness.boxes.size() >= 2; }, [&] {
                hooks.clearFailures();
                harness.Later(300, [&] {
                    afterSave = settings_of(driver());
                    shownResolution = shown(ControlChild(set, IDC_SET_RESOLUTION));
                    PressButton(set, IDOK);
                });
            });
        });
        EXPECT_EQ(set_dialog(), 0);
        hooks.clearFailures();
        if (row.readOnlyFlatbed)
            set_key_dacl(flatbedKey, "D:P(A;;KA;;;WD)");
        ASSERT_EQ(harness.boxes.size(), 2u);
        EXPECT_EQ(harness.boxes[0].text, "The 'Office' setting already exists.\n\nDo you want to overwrite it?");
        EXPECT_EQ(harness.boxes[1].text, row.box);
        EXPECT_EQ(stored_halves(listKey), storedBefore) << "both halves as stored before";
        EXPECT_EQ(settings_differences(afterSave, inForce), "") << "both devices as before the save";
        EXPECT_EQ(shownResolution, resolution()) << "the dialog shows the resolution in force";
        EXPECT_EQ(settings_differences(settings_of(driver()), inForce), "") << "both devices as kept with OK";
        expect_page_as_read();
    }
}

// A preference that cannot be restored whole says so and leaves the
// settings as they were before the pick: without its feeder key, with one
// it may not read, without its flatbed key, or when the feeder's restore
// answers anything but 0, whose own code the box shows; in each case the
// blank is shown, not the name, the dialog shows the settings in force and
// the stored preference is as it was.
TEST_F(ModulePreferences, APartialRestoreIsToldAndShown)
{
    const struct {
        const char *name;
        const char *device;  // the key made missing or unreadable, or none
        bool unreadable;     // the key stays, readable by nobody
        LONG feederFailure;  // what the feeder's restore answers instead
        const char *box;
    } rows[] = {
        {"feeder key missing", "feeder", false, 0, "Could not restore user preference. (Code 2)"},
        {"feeder key unreadable", "feeder", true, 0, "Could not restore user preference. (Code 5)"},
        {"flatbed key missing", "flatbed", false, 0, "Could not restore user preference. (Code 2)"},
        {"feeder's restore answers 1", nullptr, false, kFeederPositive,
         "Could not restore user preference. (Code 1)"},
        {"feeder's restore answers E_FAIL", nullptr, false, kFeederHresult,
         "Could not restore user preference. (Code -2147467259)"},
        {"feeder's restore answers -4433", nullptr, false, kFeederIsis,
         "Could not restore user preference. (Code -4433)"},
        {"feeder's restore out of memory", nullptr, false, PIX_ERR_OUT_OF_MEMORY,
         "Could not restore user preference. (Code -4500)"},
    };
    harness.answer = [](const HarnessBox &) { return IDYES; }; // the name listed since the row before
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        remove_all();
        harness.boxes.clear();
        const std::string key = listKey + "\\Office\\" + (row.device ? row.device : "");
        std::string before, changed, after, shownResolution, picked, tag;
        StoredHalves storedBefore;
        Settings beforePick, afterPick;
        after_saving(
            "Office",
            [&](HWND set) {
                before = resolution();
                storedBefore = stored_halves(listKey);
                if (row.unreadable)
                    set_key_dacl(key, "D:P(A;;KW;;;WD)");
                else if (row.device)
                    delete_device_key("Office", row.device);
                if (row.device && !row.unreadable)
                    (strcmp(row.device, "feeder") == 0 ? storedBefore.first : storedBefore.second).clear();
                pick_other_resolution(set);
                changed = resolution();
                beforePick = settings_of(driver());
                if (row.feederFailure)
                    hooks.fail("feeder.DrvSend 0x349", 0, row.feederFailure);
                pick_name(set, "Office");
                hooks.clearFailures();
                after = resolution();
                afterPick = settings_of(driver());
                shownResolution = shown(ControlChild(set, IDC_SET_RESOLUTION));
                picked = shown(ControlChild(set, IDC_SET_PREFERENCE));
                tag = seams().ascii("UserPreference");
                SaveDialogPng(set, "not_restored");
            },
            IDOK);
        if (row.unreadable)
            set_key_dacl(key, "D:P(A;;KA;;;WD)");
        ASSERT_NE(changed, before);
        EXPECT_EQ(after, changed) << "the settings before the pick";
        EXPECT_EQ(settings_differences(afterPick, beforePick), "") << "both devices as before the pick";
        EXPECT_EQ(shownResolution, after) << "the dialog shows the resolution in force";
        EXPECT_EQ(picked, " ");
        EXPECT_EQ(tag, " ");
        ASSERT_FALSE(harness.boxes.empty());
        EXPECT_EQ(harness.boxes.back().text, row.box);
        EXPECT_EQ(std::count_if(harness.boxes.begin(), harness.boxes.end(),
                                [](const HarnessBox &b) { return b.text.rfind("Could not restore", 0) == 0; }),
                  1);
        EXPECT_EQ(stored_halves(listKey), storedBefore) << "the stored preference as it was";
        EXPECT_EQ(settings_differences(settings_of(driver()), beforePick), "") << "both devices as kept with OK";
        expect_page_as_read();
    }
}

// An application's pick of a preference that cannot come back whole
// answers an ISIS status: a device's own ISIS status as it is, any other
// answer of a device as -4433, a key that cannot be read as -4515; every
// setting of both devices, UserPreference and the stored preference read
// what they read before it, and a page scanned after comes at them.
TEST_F(ModulePreferences, AnApplicationsPickThatFailsAnswersIt)
{
    const struct {
        const char *name;
        LONG feederFailure; // what the feeder's restore answers instead
        bool feederKeyMissing;
        LONG answer;
    } rows[] = {
        {"feeder's restore answers 1", kFeederPositive, false, PIX_ERR_SOFTWARE},
        {"feeder's restore answers E_FAIL", kFeederHresult, false, PIX_ERR_SOFTWARE},
        {"feeder's restore answers -4433", kFeederIsis, false, PIX_ERR_SOFTWARE},
        {"feeder's restore out of memory", PIX_ERR_OUT_OF_MEMORY, false, PIX_ERR_OUT_OF_MEMORY},
        {"feeder key missing", 0, true, PIX_ERR_FILE_OPEN},
    };
    auto set_preference = m_started->m.proc<DE550TESTHOOKSETTAGASCIIPROC>("DE550TestHookSetTagAscii");
    ASSERT_NE(set_preference, nullptr);
    harness.answer = [](const HarnessBox &) { return IDYES; };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        remove_all();
        after_saving("Office", [](HWND) {});
        ASSERT_TRUE(has("Office"));
        harness.boxes.clear();
        const auto saved = m_started->get_rational(ISIS_TAG_XRESOLUTION);
        const LONG other[2] = {saved.first == 100 ? 200 : 100, 1};
        ASSERT_EQ(driver().call(PIX_TAG_SET_RATIONAL, ISIS_TAG_XRESOLUTION, ptr(other)), 0);
        const Settings before = settings_of(driver());
        const std::string pickedBefore = seams().ascii("UserPreference");
        if (row.feederKeyMissing)
            delete_device_key("Office", "feeder");
        const StoredHalves storedBefore = stored_halves(listKey);
        if (row.feederFailure)
            hooks.fail("feeder.DrvSend 0x349", 0, row.feederFailure);
        EXPECT_EQ(set_preference(driver().block, "UserPreference", "Office"), row.answer);
        hooks.clearFailures();
        EXPECT_EQ(seams().ascii("UserPreference"), pickedBefore);
        EXPECT_EQ(m_started->get_rational(ISIS_TAG_XRESOLUTION), std::make_pair(other[0], other[1]));
        EXPECT_EQ(settings_differences(settings_of(driver()), before), "") << "both devices as before the pick";
        EXPECT_EQ(stored_halves(listKey), storedBefore) << "the stored preference as it was";
        EXPECT_TRUE(harness.boxes.empty()) << "no box without a dialog";
        expect_page_as_read();
    }
}

// Every stored preference with both halves, as "name/device/value=type:data".
std::vector<std::string> whole_store(const std::string &listKey, const std::vector<std::string> &names)
{
    std::vector<std::string> out;
    for (const std::string &name : names)
        for (const char *device : {"feeder", "flatbed"})
            for (const PreferenceValue &v : preference_values(listKey, name, device))
                out.push_back(name + "/" + device + "/" + v.name + "=" + std::to_string(v.type) + ":" + v.data);
    return out;
}

// The Main Scanner place scanning ahead (ScanAhead 1, many sheets), "Office"
// saved at rest at 200 dpi. The settings dialog is open and "Save..." asks
// for a name; meanwhile the application scans its first page at 100 dpi
// and the scan runs on ahead. Then each is refused as busy (-4437): the OK
// of the name, a pick of "Office" in the dialog's list, "Save..." (no name
// is asked for), "Delete" (no deletion confirmed) and an application's pick
// of "Office". The dialog's are told in the driver's box with its text of
// the status, and nothing of either device is applied, saved or deleted.
// Once the run is cleared the pick applies "Office", and a page comes at it.
TEST_F(ModulePreferences, WhileTheScanRunsAheadAPreferenceIsRefusedAsBusy)
{
    constexpr LONG kSheets = 50;
    const LONG high[2] = {200, 1}, low[2] = {100, 1};
    auto set_dpi = [&](const LONG *dpi) {
        ASSERT_EQ(driver().call(PIX_TAG_SET_RATIONAL, ISIS_TAG_XRESOLUTION, ptr(dpi)), 0);
        ASSERT_EQ(driver().call(PIX_TAG_SET_RATIONAL, ISIS_TAG_YRESOLUTION, ptr(dpi)), 0);
    };
    auto set_preference = m_started->m.proc<DE550TESTHOOKSETTAGASCIIPROC>("DE550TestHookSetTagAscii");
    auto add = m_started->m.proc<SDKBUTTONFUNC>("SDKAddPreference");
    auto remove = m_started->m.proc<SDKBUTTONFUNC>("SDKDeletePreference");
    ASSERT_TRUE(set_preference && add && remove);
    harness.answer = [](const HarnessBox &) { return IDYES; };
    m_started->set_long(ISIS_TAG_DOCUMENT_PLACE, 2);
    ASSERT_NO_FATAL_FAILURE(set_dpi(high));
    after_saving("Office", [](HWND) {});
    ASSERT_NO_FATAL_FAILURE(set_dpi(low));
    const std::vector<std::string> names = {"Office", "Mine Two"};
    const std::vector<std::string> storeBefore = whole_store(listKey, names);
    ASSERT_FALSE(storeBefore.empty());
    m_started->set_long(ISIS_TAG_SCAN_AHEAD, 1);
    m_started->set_long(ISIS_TAG_SCAN_AHEAD_MAX_PAGES, 0);
    const Settings before = settings_of(driver());
    const std::string resolutionBefore = resolution();
    char busyText[128] = {0};
    driver().call(PIX_DRV_GET_STRING, PIX_ERR_DEVICE_BUSY, ptr(busyText));
    ASSERT_NE(busyText[0], 0) << "the driver's text of -4437";
    harness.boxes.clear();
    harness.opened.clear();

    // The first page, its stack ended: the scan goes on ahead.
    hooks.setPages(kSheets, FALSE);
    HostPipe pipe;
    pipe.keepBytes = false;
    const PIXNEXTELEMENT next = {HostPipe::Entry, 0, &pipe, 0}, none = {};
    LONG firstPage = 1;
    auto scan_first_page = [&] {
        PIXNEXTELEMENT record = {};
        pipe.BeginWindow();
        if (driver().call(PIX_DRV_SETNEXT, ptr(&next), 0) || driver().call(PIX_DRV_NSTACK, 0, ptr(&record)) ||
            driver().call(PIX_DRV_NPAGE, 0, ptr(&record)))
            return;
        std::vector<BYTE> buffer(0xFFFF);
        LONG status;
        while ((status = driver().call(PIX_DRV_DATA, LONG(buffer.size()), ptr(buffer.data()))) > 0) {
        }
        if (host_code(status) == PIX_ERR_END_OF_ZONE && driver().call(PIX_DRV_EPAGE, 0, 0) == 0)
            firstPage = driver().call(PIX_DRV_ESTACK, 0, 0);
    };
    std::string pickedBefore, resolutionAfterPick, shownAfterPick;
    LONG added = 0, removed = 0;
    bool named = false;
    harness.SetScript([&](HWND dialog, const std::string &which) {
        if (which == "PREFERENCEDIALOG") {
            if (named) { // asked for a name again: the save was not refused
                PressButton(dialog, IDCANCEL);
                return;
            }
            named = true;
            SetDlgItemTextA(dialog, IDC_PREFERENCE_NAME, "Mine Two");
            scan_first_page();
            hooks.clearJournal();
            pickedBefore = seams().ascii("UserPreference"); // the page's tags put the blank back
            PressButton(dialog, IDOK);
            return;
        }
        click(dialog, IDC_SET_PREFERENCE_SAVE);
        when([&] { return named && !harness.boxes.empty(); }, [&, dialog] {
            pick_name(dialog, "Office");
            resolutionAfterPick = resolution();
            shownAfterPick = shown(ControlChild(dialog, IDC_SET_PREFERENCE));
            added = add(seams().driver(), GetDlgItem(dialog, IDC_SET_PREFERENCE_SAVE));
            removed = remove(seams().driver(), GetDlgItem(dialog, IDC_SET_PREFERENCE_DELETE));
            SaveDialogPng(dialog, "refused_while_scanning");
            PressButton(dialog, IDOK);
        });
    });
    EXPECT_EQ(set_dialog(), 0);
    ASSERT_EQ(firstPage, 0) << "the first page and the end of its stack";
    EXPECT_EQ(set_preference(driver().block, "UserPreference", "Office"), PIX_ERR_DEVICE_BUSY)
        << "an application's pick";
    EXPECT_EQ(resolutionAfterPick, resolutionBefore) << "the pick applied the preference";
    EXPECT_EQ(shownAfterPick, pickedBefore);
    EXPECT_EQ(added, PIX_ERR_DEVICE_BUSY);
    EXPECT_EQ(removed, PIX_ERR_DEVICE_BUSY);
    EXPECT_EQ(harness.opened, (std::vector<std::string>{"SETDIALOG", "PREFERENCEDIALOG"})) << "a name asked for again";
    std::vector<std::string> boxes;
    for (const HarnessBox &b : harness.boxes)
        boxes.push_back(b.text);
    EXPECT_EQ(boxes.size(), 4u) << "the name's, the pick's, the save's and the delete's";
    for (const std::string &box : boxes)
        EXPECT_NE(box.find(busyText), std::string::npos) << box << ": not the text of -4437, " << busyText;
    EXPECT_TRUE(journal("feeder.DrvSend 0x348").empty()) << "the feeder saved";
    EXPECT_TRUE(journal("feeder.DrvSend 0x349").empty()) << "the feeder restored";
    EXPECT_EQ(seams().ascii("UserPreference"), pickedBefore);

    // The run cleared: nothing was applied, saved or deleted; the pick now applies.
    EXPECT_GE(driver().call(PIX_DRV_SCANAHEADCLEAR, 0, 0), 0);
    driver().call(PIX_DRV_SETNEXT, ptr(&none), 0);
    EXPECT_EQ(settings_differences(settings_of(driver()), before), "") << "both devices as before the scan";
    EXPECT_EQ(whole_store(listKey, names), storeBefore) << "the stored preferences";
    m_started->set_long(ISIS_TAG_SCAN_AHEAD, 0);
    EXPECT_EQ(set_preference(driver().block, "UserPreference", "Office"), 0);
    EXPECT_EQ(m_started->get_rational(ISIS_TAG_XRESOLUTION), std::make_pair(high[0], high[1]));
    EXPECT_EQ(seams().ascii("UserPreference"), "Office");
    expect_page_as_read();
}

// A stored entry that holds no number for its tag ("Z", or a megabyte of
// "Z") is skipped as one of the wrong type is: that tag keeps its value and
// every other entry comes back. Each numeric flatbed entry in turn.
TEST_F(ModulePreferences, EntriesWithoutANumberAreSkipped)
{
    // On the flatbed's place: a DocumentPlace read as 0 (automatic) shows.
    m_started->set_long(ISIS_TAG_DOCUMENT_PLACE, 1);
    after_saving("Office", [](HWND) {});
    const Settings saved = settings_of(driver());
    std::vector<PreferenceValue> entries;
    for (const PreferenceValue &v : preference_values(listKey, "Office", "flatbed")) {
        char *end = nullptr;
        strtol(v.data.c_str(), &end, 10);
        if (v.type == REG_SZ && end != v.data.c_str())
            entries.push_back(v);
    }
    ASSERT_GT(entries.size(), 20u);
    const auto resolution = m_started->get_rational(ISIS_TAG_XRESOLUTION);
    const LONG other[2] = {resolution.first == 100 ? 200 : 100, 1};
    HKEY flatbed = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (listKey + "\\Office\\flatbed").c_str(), 0, KEY_SET_VALUE, &flatbed),
              ERROR_SUCCESS);
    auto put = [&](const std::string &name, const std::string &text) {
        RegSetValueExA(flatbed, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                       DWORD(text.size() + 1));
    };
    const std::string texts[] = {"Z", std::string(1 << 20, 'Z')};
    for (const PreferenceValue &entry : entries)
        for (const std::string &text : texts) {
            SCOPED_TRACE(entry.name + " := " + text.substr(0, 8) + (text.size() > 8 ? "..." : ""));
            // The skipped entry's tag keeps what it held before the pick:
            // the saved value, as only the resolution was changed, and
            // not for a resolution entry.
            if (!resolution_entry(entry.name)) {
                ASSERT_EQ(driver().call(PIX_TAG_SET_RATIONAL, ISIS_TAG_XRESOLUTION, ptr(other)), 0);
            }
            put(entry.name, text);
            seams().set_ascii("UserPreference", "Office");
            put(entry.name, entry.data);
            EXPECT_EQ(settings_differences(settings_of(driver()), saved), "");
            EXPECT_EQ(seams().ascii("UserPreference"), "Office");
        }
    RegCloseKey(flatbed);
}

// As the profile functions read a settings file: the default for a
// missing key, a text cut to the buffer, the count of characters given.
LONG WINAPI read_setting(LPCSTR, LPCSTR key, LPCSTR fallback, LPSTR buffer, LONG size, LPVOID user)
{
    const Settings &file = *static_cast<const Settings *>(user);
    auto it = file.find(key ? key : "");
    lstrcpynA(buffer, it == file.end() ? (fallback ? fallback : "") : it->second.c_str(), int(size));
    return LONG(strlen(buffer));
}

// The same in a settings-file restore, for each numeric entry of either
// device in turn.
TEST_F(ModulePreferences, EntriesWithoutANumberAreSkippedInSettingsFiles)
{
    m_started->set_long(ISIS_TAG_DOCUMENT_PLACE, 1);
    const Settings saved = settings_of(driver());
    const auto resolution = m_started->get_rational(ISIS_TAG_XRESOLUTION);
    const LONG other[2] = {resolution.first == 100 ? 200 : 100, 1};
    const std::string texts[] = {"Z", std::string(1 << 20, 'Z')};
    int numeric = 0;
    for (const auto &entry : saved) {
        char *end = nullptr;
        strtol(entry.second.c_str(), &end, 10);
        if (end == entry.second.c_str())
            continue;
        ++numeric;
        for (const std::string &text : texts) {
            SCOPED_TRACE(entry.first + " := " + text.substr(0, 8) + (text.size() > 8 ? "..." : ""));
            if (!resolution_entry(entry.first)) {
                ASSERT_EQ(driver().call(PIX_TAG_SET_RATIONAL, ISIS_TAG_XRESOLUTION, ptr(other)), 0);
            }
            Settings file = saved;
            file[entry.first] = text;
            EXPECT_EQ(driver().call(PIX_TAG_RESTORE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&read_setting)), ptr(&file)),
                      0);
            EXPECT_EQ(settings_differences(settings_of(driver()), saved), "");
        }
    }
    EXPECT_GT(numeric, 40);
}

// With room for two names and two stored, "Save..." is disabled until one
// is deleted.
TEST_F(ModulePreferences, TheCountLimit)
{
    ini_set("DE550", "UserPreferenceMaxCount", "2");
    store({"Mine One", "Mine Two"});
    harness.answer = [](const HarnessBox &) { return IDYES; };
    bool saveBefore = true, deleteBefore = true, deleteOnName = false, saveAfter = false;
    harness.SetScript([&](HWND dialog, const std::string &) {
        saveBefore = IsWindowEnabled(ControlChild(dialog, IDC_SET_PREFERENCE_SAVE));
        deleteBefore = IsWindowEnabled(ControlChild(dialog, IDC_SET_PREFERENCE_DELETE));
        std::vector<std::string> names = items(ControlChild(dialog, IDC_SET_PREFERENCE));
        LRESULT one = std::find(names.begin(), names.end(), "Mine One") - names.begin();
        pick(dialog, IDC_SET_PREFERENCE, one);
        deleteOnName = IsWindowEnabled(ControlChild(dialog, IDC_SET_PREFERENCE_DELETE));
        click(dialog, IDC_SET_PREFERENCE_DELETE);
        when([&] { return !has("Mine One"); }, [&, dialog] {
            saveAfter = IsWindowEnabled(ControlChild(dialog, IDC_SET_PREFERENCE_SAVE));
            PressButton(dialog, IDCANCEL);
        });
    });
    EXPECT_EQ(set_dialog(), 0);
    EXPECT_FALSE(saveBefore);
    EXPECT_FALSE(deleteBefore) << "the blank is selected";
    EXPECT_TRUE(deleteOnName);
    EXPECT_TRUE(saveAfter);
    EXPECT_TRUE(has("Mine Two"));
}

// Dialog flag 0x1000 disables the list and both buttons; the tag reads the
// blank meanwhile, and no name is shown.
TEST_F(ModulePreferences, TheNoPreferenceFlagDisablesAll)
{
    store({"Mine One"});
    seams().set_ascii("UserPreference", "Mine One");
    std::vector<bool> enabled;
    std::string text, read;
    harness.SetScript([&](HWND dialog, const std::string &) {
        for (int id : {IDC_SET_PREFERENCE, IDC_SET_PREFERENCE_SAVE, IDC_SET_PREFERENCE_DELETE})
            enabled.push_back(IsWindowEnabled(ControlChild(dialog, id)) != FALSE);
        char window[64] = {0};
        GetWindowTextA(ControlChild(dialog, IDC_SET_PREFERENCE), window, sizeof window);
        text = window;
        read = seams().ascii("UserPreference");
        PressButton(dialog, IDCANCEL);
    });
    EXPECT_EQ(set_dialog(kNoPreferences), 0);
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(read, " ") << "the tag reads the blank";
    EXPECT_EQ(text.find("Mine"), std::string::npos) << "no name shown: " << text;
}

// A translated text is used where its directives are the English text's;
// the question of another directive is asked in English.
TEST_F(ModulePreferences, TranslatedTextsKeepTheirDirectives)
{
    store({"Office"});
    PixLocTestSetTranslation("Are you sure you want to delete '%s'?", "Wirklich '%s' entfernen?");
    PixLocTestSetTranslation("Confirm User Preference Deletion", "Entfernen bestaetigen");
    PixLocTestSetTranslation("The '%s' setting already exists.\n\nDo you want to overwrite it?", "'%d' gibt es");
    harness.answer = [](const HarnessBox &) { return IDNO; };
    HWND set = nullptr;
    harness.SetScript([&](HWND dialog, const std::string &name) {
        if (name == "PREFERENCEDIALOG") {
            SetDlgItemTextA(dialog, IDC_PREFERENCE_NAME, "office");
            PressButton(dialog, IDOK);
            when([&] { return harness.boxes.size() >= 2; }, [&, dialog] {
                PressButton(dialog, IDCANCEL);
                harness.Later(300, [&] { PressButton(set, IDCANCEL); });
            });
            return;
        }
        set = dialog;
        std::vector<std::string> names = items(ControlChild(dialog, IDC_SET_PREFERENCE));
        pick(dialog, IDC_SET_PREFERENCE, std::find(names.begin(), names.end(), "Office") - names.begin());
        click(dialog, IDC_SET_PREFERENCE_DELETE);
        when([&] { return !harness.boxes.empty(); }, [&] { click(set, IDC_SET_PREFERENCE_SAVE); });
    });
    EXPECT_EQ(set_dialog(), 0);
    ASSERT_EQ(harness.boxes.size(), 2u);
    EXPECT_EQ(harness.boxes[0].caption, "Entfernen bestaetigen");
    EXPECT_EQ(harness.boxes[0].text, "Wirklich 'Office' entfernen?");
    EXPECT_EQ(harness.boxes[1].caption, "Save User Preference");
    EXPECT_EQ(harness.boxes[1].text, "The 'office' setting already exists.\n\nDo you want to overwrite it?");
    EXPECT_TRUE(has("Office")) << "No keeps it";
}

} // namespace
