// The stores that settings are saved into and restored from (an INI file of
// the plain messages, the application's callbacks of the extended ones, a
// named preference saved and picked in the settings dialog) and what each
// holds after a save, for the one-truth tests of the installed DE550.pxn.
#pragma once

#include "one_truth_fixture.h"
#include "settings_map.h"

enum class Store { Ini, Callbacks, Preference };

inline const char *store_name(Store store)
{
    return store == Store::Ini ? "an INI file" : store == Store::Callbacks ? "the application's callbacks"
                                                                           : "a named preference";
}

// Every entry of a saved store, both devices': by "section/key" in an INI
// file, by key through the callbacks, by "device/name" in a preference.
using Entries = SettingsMap;

// The driver's own entries carry its flatbed names or lie under its
// preference's flatbed key; the rest are the feeder's.
inline bool drivers_entry(const std::string &name)
{
    return name.find("_flatbed") != std::string::npos || name.rfind("flatbed/", 0) == 0;
}

class SettingsStores : public OneTruth {
public:
    // Saves the settings into the store, as the INI file or the preference
    // named `as`, and answers every entry that it then holds.
    Entries save(Store store, const std::string &as)
    {
        Entries entries;
        switch (store) {
        case Store::Ini:
            DeleteFileA(as.c_str());
            EXPECT_EQ(driver.Call(PIX_TAG_SAVE_FILE, 0, ptr(as.c_str())), 0);
            return ini_entries(as);
        case Store::Callbacks:
            EXPECT_EQ(driver.Call(PIX_TAG_SAVE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&settings_map_writer)),
                                  ptr(&entries)),
                      0);
            return entries;
        case Store::Preference:
            save_preference(as.c_str());
            for (const char *device : {"flatbed", "feeder"})
                for (const PreferenceValue &v : preference_values(listKey, as, device))
                    entries[std::string(device) + "/" + v.name] = v.data;
            return entries;
        }
        return entries;
    }

    // Restores what `save` saved into the store as `as` (`saved`: its entries).
    void restore(Store store, const std::string &as, Entries &saved)
    {
        switch (store) {
        case Store::Ini:
            EXPECT_EQ(driver.Call(PIX_TAG_RESTORE_FILE, 0, ptr(as.c_str())), 0);
            break;
        case Store::Callbacks:
            EXPECT_EQ(driver.Call(PIX_TAG_RESTORE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&settings_map_reader)),
                                  ptr(&saved)),
                      0);
            break;
        case Store::Preference:
            restore_preference(as.c_str());
            break;
        }
    }

    // Where `save` and `restore` keep the settings of a store: the first
    // save and the one right after the restore.
    static std::string first_name(Store store)
    {
        return store == Store::Preference ? kPreference : temp_path("settings_saved.ini");
    }
    static std::string again_name(Store store)
    {
        return store == Store::Preference ? kPreferenceAgain : temp_path("settings_saved_again.ini");
    }
    // Removes what both saves left.
    void forget(Store store)
    {
        if (store == Store::Preference) {
            preference_remove(listKey, {kPreference, kPreferenceAgain});
        } else {
            DeleteFileA(first_name(store).c_str());
            DeleteFileA(again_name(store).c_str());
        }
    }

    // Both saves hold the same entries with the same values, of both devices.
    static void same_entries(const Entries &saved, const Entries &again)
    {
        EXPECT_EQ(settings_differences(saved, again), "") << "saved, then saved after the restore";
        size_t drivers = 0;
        for (const auto &e : saved)
            drivers += drivers_entry(e.first) ? 1 : 0;
        EXPECT_GT(drivers, 0u) << "the driver's own entries";
        EXPECT_GT(saved.size(), drivers) << "the feeder's entries";
    }

    // What the application reads of the settings that a restore gives back.
    std::string reads()
    {
        return reading().text() + ", at " + std::to_string(get(ISIS_TAG_XPOSITION)) + "/" +
               std::to_string(get(ISIS_TAG_YPOSITION)) + ", ScanType " + std::to_string(get(ISIS_TAG_SCAN_TYPE)) +
               ", FeederAutomaticOption " + std::to_string(get(ISIS_TAG_FEEDER_AUTOMATIC_OPTION));
    }

    // The settings saved on a place at a resolution after `change`, then
    // `later` before the restore; the pages scanned of one side or both.
    struct RoundTrip {
        std::string name;
        LONG place, dpi;
        Step change, later;
        bool bothSides = false;
    };

    // A row through a store: the restore gives back every read, the page
    // and every entry of the save.
    void round_trip(const RoundTrip &r, Store store)
    {
        SCOPED_TRACE(r.name + ", " + kPlaceTexts[r.place] + " at " + std::to_string(r.dpi) + " dpi, " +
                     store_name(store));
        forget(store);
        ASSERT_NO_FATAL_FAILURE(restart());
        set(ISIS_TAG_DOCUMENT_PLACE, r.place);
        set_dpi(r.dpi);
        r.change(*this);
        const std::string before = reads();
        const Scanned first = scan(r.bothSides);
        Entries saved = save(store, first_name(store));
        r.later(*this);
        EXPECT_NE(reads(), before) << "the change between the save and the restore";
        restore(store, first_name(store), saved);
        EXPECT_EQ(reads(), before) << "PixMain after the restore";
        const Scanned again = scan(r.bothSides);
        EXPECT_EQ(again.image.unit, first.image.unit) << "the unit that delivered the page";
        EXPECT_EQ(again.page.width, first.page.width) << "the page's width";
        EXPECT_EQ(again.page.length, first.page.length) << "the page's length";
        EXPECT_EQ(again.page.xres, first.page.xres);
        EXPECT_EQ(again.page.yres, first.page.yres);
        EXPECT_EQ(again.page.samples, first.page.samples);
        EXPECT_EQ(again.page.bits, first.page.bits);
        same_entries(saved, save(store, again_name(store)));
        forget(store);
    }

    static constexpr const char *kPreferenceAgain = "One Truth Again";
};
