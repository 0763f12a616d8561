// Settings saved and restored as an application and a user do it: a
// settings file (the INI form into a file, the EX form through the
// application's callbacks), and a named preference saved with the settings
// dialog's Save... and picked in its list. Between the save and the restore
// one to three settings that the store holds change; after the restore
// every read is as before the save, and a save again writes every entry as
// the first did.
#include "random_app.h"

#include "dialog_ids.h"
#include "ini_fixture.h"
#include "isis_tags.h"
#include "pix_args.h"
#include "preference_keys.h"

namespace {

constexpr const char *kSection = "RandomApp";
const char *const kPreferences[] = {"Random One", "Random Two"};
constexpr const char *kPreferenceAgain = "Random Again";

std::string ini_file(const App &app) { return temp_path(app.own_file("random_app_settings.ini").c_str()); }

// How a settings file is saved: its form, and for the INI form whether
// the application names a section.
struct FileStore {
    bool ex;
    bool section;
    const char *name() const { return ex ? "EX" : section ? "INI with a section" : "INI"; }
};

LONG save_file(App &app, const FileStore &s, SettingsMap *out)
{
    out->clear();
    if (s.ex)
        return app.call(PIX_TAG_SAVE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&settings_map_writer)), ptr(out));
    const std::string path = ini_file(app);
    DeleteFileA(path.c_str());
    const LONG status = app.call(PIX_TAG_SAVE_FILE, s.section ? ptr(kSection) : 0, ptr(path.c_str()));
    *out = ini_entries(path);
    return status;
}

LONG restore_file(App &app, const FileStore &s, const SettingsMap &entries)
{
    if (s.ex)
        return app.call(PIX_TAG_RESTORE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&settings_map_reader)),
                        ptr(const_cast<SettingsMap *>(&entries)));
    return app.call(PIX_TAG_RESTORE_FILE, s.section ? ptr(kSection) : 0, ptr(ini_file(app).c_str()));
}

void change_some(App &app, Rng &rng)
{
    for (int n = rng.between(1, 3); n > 0; --n)
        change_saved_setting(app, rng);
}

// ---- named preferences, through the settings dialog ----

std::string list_key(App &app)
{
    std::string id = app.value_text(ISIS_TAG_SCANNER_ID);
    if (id.size() >= 2 && id.front() == '"')
        id = id.substr(1, id.size() - 2);
    return "Software\\Dezode Electronics Inc.\\DE550-" + id + "\\UserPreference";
}

bool stored(const std::string &listKey, const char *name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (listKey + "\\" + name + "\\feeder").c_str(), 0, KEY_READ, &key))
        return false;
    RegCloseKey(key);
    return true;
}

SettingsMap preference_entries(const std::string &listKey, const char *name)
{
    SettingsMap entries;
    for (const char *device : {"flatbed", "feeder"})
        for (const PreferenceValue &v : preference_values(listKey, name, device))
            entries[std::string(device) + "/" + v.name] = v.data;
    return entries;
}

// "Save..." in the settings dialog names the preference; the settings
// dialog closes with OK once it is stored.
bool save_preference(App &app, const std::string &listKey, const char *name)
{
    const DialogHarness::Script old = app.harness.script();
    HWND set = nullptr;
    app.harness.SetScript([&](HWND d, const std::string &which) {
        if (which == "PREFERENCEDIALOG") {
            SetDlgItemTextA(d, IDC_PREFERENCE_NAME, name);
            PressButton(d, IDOK);
            return;
        }
        if (which != "SETDIALOG") {
            PressButton(d, IDCANCEL);
            return;
        }
        set = d;
        PostMessageA(ControlChild(d, IDC_SET_PREFERENCE_SAVE), BM_CLICK, 0, 0);
        app.harness.When([&] { return stored(listKey, name); }, [&] { PressButton(set, IDOK); });
    });
    const LONG status = app.call(PIX_DRV_SET_DIALOG, 0, 0);
    app.harness.SetScript(old);
    app.note(std::string("preference \"") + name + "\" saved -> " + status_text(status));
    return stored(listKey, name);
}

// The pick of the preference in the settings dialog's list, then OK.
bool pick_preference(App &app, const char *name)
{
    const DialogHarness::Script old = app.harness.script();
    bool picked = false;
    app.harness.SetScript([&](HWND d, const std::string &which) {
        if (which == "SETDIALOG")
            picked = PickComboText(d, IDC_SET_PREFERENCE, name);
        PressButton(d, which == "SETDIALOG" ? IDOK : IDCANCEL);
    });
    const LONG status = app.call(PIX_DRV_SET_DIALOG, 0, 0);
    app.harness.SetScript(old);
    app.note(std::string("preference \"") + name + "\" picked -> " + status_text(status) + (picked ? "" : ", not listed"));
    return picked;
}

} // namespace

void act_settings_file(App &app, Rng &rng)
{
    const FileStore s{rng.chance(50), rng.chance(50)};
    const Reading before = app.reading();
    SettingsMap saved;
    LONG status = save_file(app, s, &saved);
    app.note(std::string(s.name()) + " save -> " + status_text(status) + ", " + std::to_string(saved.size()) +
             " entries");
    if (status != 0)
        return;
    check_same_reads(app, "save-changes-nothing", "after the save", before, app.reading());
    change_some(app, rng);
    status = restore_file(app, s, saved);
    app.note("restore -> " + status_text(status));
    if (status != 0) {
        app.fail("restore-answers-0", std::string("the ") + s.name() + " restore answered " + status_text(status));
        return;
    }
    if (!check_same_reads(app, "restore-gives-back", "after the restore", before, app.reading()))
        return;
    SettingsMap again;
    save_file(app, s, &again);
    check_same_entries(app, "a save right after the restore", saved, again);
}

void act_preference(App &app, Rng &rng)
{
    const std::string listKey = list_key(app);
    const char *name = kPreferences[rng.below(2)];
    const Reading before = app.reading();
    const bool saved = save_preference(app, listKey, name);
    app.note_dialogs();
    if (!saved) {
        app.note("not stored");
        return;
    }
    check_same_reads(app, "save-changes-nothing", "after the preference's save", before, app.reading());
    change_some(app, rng);
    pick_preference(app, name);
    app.note_dialogs();
    if (!check_same_reads(app, "restore-gives-back", "after the preference was picked", before, app.reading()))
        return;
    if (save_preference(app, listKey, kPreferenceAgain))
        check_same_entries(app, "the preference saved again", preference_entries(listKey, name),
                           preference_entries(listKey, kPreferenceAgain));
    app.note_dialogs();
}

void preferences_clear(App &app)
{
    DeleteFileA(ini_file(app).c_str());
    if (!app.ready())
        return;
    preference_remove(list_key(app), {kPreferences[0], kPreferences[1], kPreferenceAgain});
}
