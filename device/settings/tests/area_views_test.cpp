// The scan area in every view on every document place: what PixMain offers
// for the area's sizes after an offset is what it reads back and what the
// page scanned right after is, and the area dialog that the settings
// dialog's Area... button opens shows it; after a resolution change the
// driver's area and the unit's are one area, with UseOldAffects on the page
// and with it off the area's measure, and OK in an untouched area dialog
// changes nothing; a settings file or a preference saved with an offset
// gives back every entry it holds, over another resolution and page.
#include "one_truth_fixture.h"

#include <map>

namespace {

struct Place {
    LONG place;
    LONG unit; // that delivers the page
    const char *name;
};
const Place kPlaces[] = {
    {kOnFlatbed, kFlatbed, "Flatbed"}, {kOnFeeder, kFeeder, "Main Scanner"}, {kAuto, kFeeder, "Auto"}};

constexpr LONG kInches = 1; // Units

// Letter, in eighths of an inch.
constexpr LONG kPageWidth = 68, kPageLength = 88;

LONG pixels(LONG eighths, LONG res) { return eighths * res / 8; }

// An area in eighths of an inch.
struct Area {
    LONG x, y, width, length;

    std::string text() const
    {
        return inch_text(x) + ", " + inch_text(y) + ", " + inch_text(width) + " x " + inch_text(length);
    }
};

// The range that PixMain offers for a tag.
struct Offered {
    LONG flags = 0, first = -1, last = -1;
};

// Every entry of a saved store, both devices', by "section/key" (a
// preference: by "device/name").
using Entries = std::map<std::string, std::string>;

// The driver's own entries carry its flatbed names or lie under its
// preference's flatbed key; the rest are the feeder's.
bool drivers_entry(const std::string &name)
{
    return name.find("_flatbed") != std::string::npos || name.rfind("flatbed/", 0) == 0;
}

// The application's callbacks of PIX_TAG_SAVE_FILEEX and PIX_TAG_RESTORE_FILEEX
// over Entries.
LONG WINAPI write_entry(LPCSTR section, LPCSTR key, LPCSTR value, LPVOID user)
{
    (*static_cast<Entries *>(user))[std::string(section ? section : "") + "/" + key] = value ? value : "";
    return 0;
}

LONG WINAPI read_entry(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer, LONG size, LPVOID user)
{
    const Entries &entries = *static_cast<const Entries *>(user);
    auto it = entries.find(std::string(section ? section : "") + "/" + key);
    lstrcpynA(buffer, it != entries.end() ? it->second.c_str() : fallback ? fallback : "", int(size));
    return LONG(strlen(buffer));
}

// Where the settings are saved and restored from.
enum class Store { Ini, Callbacks, Preference };
const char kPreferenceAgain[] = "One Truth Again"; // the save right after a restore

class AreaViews : public OneTruth {
protected:
    Offered offered(WORD tag)
    {
        Offered o;
        EXPECT_EQ(driver.ChoiceFlags(tag, &o.flags), 0) << "tag " << tag;
        EXPECT_EQ(driver.ChoiceLong(tag, PIX_CHOICE_FIRST, &o.first), 0) << "tag " << tag;
        EXPECT_EQ(driver.ChoiceLong(tag, PIX_CHOICE_LAST, &o.last), 0) << "tag " << tag;
        return o;
    }

    // PixMain reads the area at `res` and the page scanned right after is
    // it, from the place's unit.
    void reads_and_scans(const Place &p, LONG res, const Area &a, const char *when)
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(dpi(ISIS_TAG_XRESOLUTION), res);
        EXPECT_EQ(dpi(ISIS_TAG_YRESOLUTION), res);
        EXPECT_EQ(get(ISIS_TAG_XPOSITION), pixels(a.x, res)) << "PixMain's XPosition";
        EXPECT_EQ(get(ISIS_TAG_YPOSITION), pixels(a.y, res)) << "PixMain's YPosition";
        EXPECT_EQ(get(ISIS_TAG_IMAGE_WIDTH), pixels(a.width, res)) << "PixMain's ImageWidth";
        EXPECT_EQ(get(ISIS_TAG_IMAGE_LENGTH), pixels(a.length, res)) << "PixMain's ImageLength";
        const Scanned g = scan();
        EXPECT_EQ(g.image.unit, p.unit) << "the unit that delivered the page";
        EXPECT_EQ(g.page.width, pixels(a.width, res)) << "the page's width";
        EXPECT_EQ(g.page.length, pixels(a.length, res)) << "the page's length";
        EXPECT_EQ(LONG(g.page.xres), res);
        EXPECT_EQ(LONG(g.page.yres), res);
        EXPECT_EQ(g.image.width, g.page.width) << "the image the unit delivered";
        EXPECT_EQ(g.image.length, g.page.length) << "the image the unit delivered";
    }

    // ---- the largest area after an offset ----

    // With the area 1 in from the left and the top of Letter, the page's
    // area is cut to the room left, 7.5 x 10 in, and the sizes offer from
    // 2 in up to it; the largest is read back, scanned and shown as it was
    // set, and a size past it is brought to it.
    void largest_after_offset(LONG res)
    {
        const Area largest = {8, 8, kPageWidth - 8, kPageLength - 8};
        for (const Place &p : kPlaces) {
            SCOPED_TRACE(std::string(p.name) + ", " + std::to_string(res) + " dpi, the area 1 in from the edges");
            ASSERT_NO_FATAL_FAILURE(restart());
            set(ISIS_TAG_DOCUMENT_PLACE, p.place);
            set(ISIS_TAG_UNITS, kInches);
            set_dpi(res);
            set(ISIS_TAG_XPOSITION, pixels(largest.x, res));
            set(ISIS_TAG_YPOSITION, pixels(largest.y, res));
            reads_and_scans(p, res, largest, "the offset set: the page's area is cut to the room left");
            const Offered w = offered(ISIS_TAG_IMAGE_WIDTH), l = offered(ISIS_TAG_IMAGE_LENGTH);
            EXPECT_EQ(w.flags & PIX_CHOICE_RANGE, PIX_CHOICE_RANGE);
            EXPECT_EQ(l.flags & PIX_CHOICE_RANGE, PIX_CHOICE_RANGE);
            EXPECT_EQ(w.first, pixels(16, res)) << "the smallest width offered is 2 in";
            EXPECT_EQ(l.first, pixels(16, res)) << "the smallest length offered is 2 in";
            EXPECT_EQ(w.last, pixels(largest.width, res)) << "the largest width offered is the room left";
            EXPECT_EQ(l.last, pixels(largest.length, res)) << "the largest length offered is the room left";

            EXPECT_EQ(driver.SetLong(ISIS_TAG_IMAGE_WIDTH, w.last), 0) << "the largest width offered";
            EXPECT_EQ(driver.SetLong(ISIS_TAG_IMAGE_LENGTH, l.last), 0) << "the largest length offered";
            reads_and_scans(p, res, largest, "the largest offered set");
            const AreaFields f = in_settings_area(nullptr);
            EXPECT_EQ(f.text(), largest.text()) << "the area dialog's fields";
            reads_and_scans(p, res, largest, "after OK in the area dialog");

            // Past the largest: refused or brought to it, as it is read.
            driver.SetLong(ISIS_TAG_IMAGE_WIDTH, w.last + res);
            driver.SetLong(ISIS_TAG_IMAGE_LENGTH, l.last + res);
            reads_and_scans(p, res, largest, "an inch past the largest set");
        }
    }

    // ---- a resolution set after a small area ----

    // A resolution set after a 2 x 2 in area at 300 dpi: what it sets, and
    // at what resolution the area then lies, as the page (UseOldAffects on)
    // or as its measure.
    struct Change {
        const char *name;
        std::function<void(AreaViews &)> set;
        LONG dpi;
        bool toPage;
    };

    // Every view agrees after the change, and OK in the untouched area
    // dialog, on its own and from the settings dialog, changes nothing.
    void resolution_after_small_area(const std::vector<Change> &changes)
    {
        const Area small = {0, 0, 16, 16}, page = {0, 0, kPageWidth, kPageLength};
        for (const Change &c : changes) {
            for (const Place &p : kPlaces) {
                SCOPED_TRACE(std::string(p.name) + ", 2 x 2 in at 300 dpi, then " + c.name);
                ASSERT_NO_FATAL_FAILURE(restart());
                set(ISIS_TAG_DOCUMENT_PLACE, p.place);
                set(ISIS_TAG_UNITS, kInches);
                set_dpi(300);
                set(ISIS_TAG_IMAGE_WIDTH, pixels(small.width, 300));
                set(ISIS_TAG_IMAGE_LENGTH, pixels(small.length, 300));
                c.set(*this);
                const Area &after = c.toPage ? page : small;
                reads_and_scans(p, c.dpi, after, "after the resolution set");
                EXPECT_EQ(area_dialog(IDOK).text(), after.text()) << "the area dialog on its own";
                reads_and_scans(p, c.dpi, after, "after OK in the untouched area dialog");
                EXPECT_EQ(in_settings_area(nullptr).text(), after.text()) << "the settings dialog's area dialog";
                reads_and_scans(p, c.dpi, after, "after OK in the settings dialog's untouched area dialog");
            }
        }
    }

    // X, then Y, as an application sets them.
    static void both(AreaViews &t, LONG dpi)
    {
        EXPECT_EQ(t.driver.SetRational(ISIS_TAG_XRESOLUTION, dpi, 1), 0);
        EXPECT_EQ(t.driver.SetRational(ISIS_TAG_YRESOLUTION, dpi, 1), 0);
    }

    // ---- a restore over another resolution and page ----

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
            EXPECT_EQ(driver.Call(PIX_TAG_SAVE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&write_entry)), ptr(&entries)), 0);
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
            EXPECT_EQ(driver.Call(PIX_TAG_RESTORE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&read_entry)), ptr(&saved)),
                      0);
            break;
        case Store::Preference:
            restore_preference();
            break;
        }
    }

    // Both saves hold the same entries with the same values, of both devices.
    static void same_entries(const Entries &saved, const Entries &again)
    {
        size_t drivers = 0;
        for (const auto &e : saved) {
            drivers += drivers_entry(e.first) ? 1 : 0;
            auto it = again.find(e.first);
            if (it == again.end())
                ADD_FAILURE() << e.first << " saved as " << e.second << ", not saved after the restore";
            else
                EXPECT_EQ(it->second, e.second) << e.first << ": saved, then saved after the restore";
        }
        for (const auto &e : again)
            if (!saved.count(e.first))
                ADD_FAILURE() << e.first << " saved after the restore only, as " << e.second;
        EXPECT_GT(drivers, 0u) << "the driver's own entries";
        EXPECT_GT(saved.size(), drivers) << "the feeder's entries";
    }

    // Saved at one resolution and page with the area off the edges, then
    // restored over another resolution and page.
    struct Restore {
        const char *name;
        Place place;
        Store store;
        LONG savedDpi;
        const char *savedPage;
        Area area;
        LONG laterDpi;
        const char *laterPage;
    };

    // The restore gives back the area with its offset, the resolution and the
    // page in every view (PixMain, the page, the area dialog), and a save
    // right after it writes every entry as the first save did.
    void restore_after_offset(const std::vector<Restore> &rows)
    {
        for (const Restore &r : rows) {
            SCOPED_TRACE(std::string(r.name) + ", saved at " + std::to_string(r.savedDpi) + " dpi on " + r.savedPage +
                         " with the area " + r.area.text());
            const bool preference = r.store == Store::Preference;
            const std::string first = preference ? kPreference : temp_path("area_saved.ini");
            const std::string again = preference ? kPreferenceAgain : temp_path("area_saved_again.ini");
            preference_remove(listKey, {kPreferenceAgain});
            ASSERT_NO_FATAL_FAILURE(restart());
            set(ISIS_TAG_DOCUMENT_PLACE, r.place.place);
            set(ISIS_TAG_UNITS, kInches);
            set_dpi(r.savedDpi);
            set_text(ISIS_TAG_PAGE_SIZE, r.savedPage);
            set(ISIS_TAG_XPOSITION, pixels(r.area.x, r.savedDpi));
            set(ISIS_TAG_YPOSITION, pixels(r.area.y, r.savedDpi));
            set(ISIS_TAG_IMAGE_WIDTH, pixels(r.area.width, r.savedDpi));
            set(ISIS_TAG_IMAGE_LENGTH, pixels(r.area.length, r.savedDpi));
            EXPECT_EQ(get(ISIS_TAG_IMAGE_LENGTH), pixels(r.area.length, r.savedDpi)) << "the area as saved";
            Entries saved = save(r.store, first);
            set_dpi(r.laterDpi);
            set_text(ISIS_TAG_PAGE_SIZE, r.laterPage);
            restore(r.store, first, saved);
            same_entries(saved, save(r.store, again));
            EXPECT_EQ(text(ISIS_TAG_PAGE_SIZE), r.savedPage);
            reads_and_scans(r.place, r.savedDpi, r.area, "after the restore");
            EXPECT_EQ(in_settings_area(nullptr).text(), r.area.text()) << "the settings dialog's area dialog";
            if (preference) {
                preference_remove(listKey, {kPreferenceAgain});
            } else {
                DeleteFileA(first.c_str());
                DeleteFileA(again.c_str());
            }
        }
    }
};

TEST_F(AreaViews, LargestAfterAnOffsetAt100Dpi) { largest_after_offset(100); }
TEST_F(AreaViews, LargestAfterAnOffsetAt400Dpi) { largest_after_offset(400); }

// Through PixMain with UseOldAffects on the area is the page again; with it
// off, and in the settings dialog (which holds it off), it keeps its
// measure.
TEST_F(AreaViews, ResolutionChangeAfterASmallArea)
{
    resolution_after_small_area({
        {"100 dpi through PixMain", [](AreaViews &t) { both(t, 100); }, 100, true},
        {"100 dpi through PixMain with UseOldAffects 0",
         [](AreaViews &t) {
             t.set(ISIS_TAG_USE_OLD_AFFECTS, 0);
             both(t, 100);
         },
         100, false},
        {"100 dpi in the settings dialog", [](AreaViews &t) { t.pick_in_settings(IDC_SET_RESOLUTION, "100 dpi"); },
         100, false},
    });
}

// Every resolution set puts the area to the page while UseOldAffects is on,
// also one that keeps the resolution.
TEST_F(AreaViews, ResolutionSetAgainAfterASmallArea)
{
    resolution_after_small_area({
        {"XResolution 300 dpi again through PixMain",
         [](AreaViews &t) { EXPECT_EQ(t.driver.SetRational(ISIS_TAG_XRESOLUTION, 300, 1), 0); }, 300, true},
        {"YResolution 300 dpi again through PixMain",
         [](AreaViews &t) { EXPECT_EQ(t.driver.SetRational(ISIS_TAG_YRESOLUTION, 300, 1), 0); }, 300, true},
    });
}

// A settings file of the plain and of the extended messages.
TEST_F(AreaViews, SettingsFileRestoredAfterAnOffset)
{
    restore_after_offset({
        {"Flatbed, an INI file", kPlaces[0], Store::Ini, 150, kLetter, {8, 8, 20, 24}, 300, kLegal},
        {"Auto, the application's callbacks", kPlaces[2], Store::Callbacks, 150, kLetter, {4, 0, 20, 24}, 300,
         kA4},
    });
}

TEST_F(AreaViews, PreferenceRestoredAfterAnOffset)
{
    restore_after_offset({
        {"Main Scanner, a named preference", kPlaces[1], Store::Preference, 200, kLegal, {4, 8, 24, 32}, 100,
         kA4},
    });
}

} // namespace
