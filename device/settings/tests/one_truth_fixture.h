// The fixture of the one-truth tests: the installed DE550.pxn started on the
// simulated scanner, read through PixMain and ImagingProfile.dll, its
// dialogs driven in real windows, and a page scanned after each change.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dialog_harness.h"
#include "dialog_ids.h"
#include "dov_hooks.h"
#include "feeder_tags.h"
#include "host_driver.h"
#include "host_scan.h"
#include "imaging_profile.h"
#include "ini_fixture.h"
#include "isis_tags.h"
#include "loaded_module.h"
#include "pix_args.h"
#include "preference_keys.h"
#include "registry_guard.h"
#include "window_text.h"

constexpr LONG kDpi = 100; // small pages; every page size is whole pixels
constexpr LONG kSheets = 50;
constexpr LONG kFeeder = DOV_UNIT_FEEDER, kFlatbed = DOV_UNIT_FLATBED;
constexpr LONG kAuto = 0, kOnFlatbed = 1, kOnFeeder = 2; // DocumentPlace
constexpr LONG kAnyPlace = -1;
constexpr LONG kFeederFirst = 0x40000; // Feeder: try the feeder first
const char *const kPlaceTexts[] = {"Auto", "Flatbed", "Main Scanner"};
const char kLetter[] = "Letter - 8.5 x 11 in";
const char kLegal[] = "Legal - 8.5 x 14 in";
const char kA4[] = "A4 - 210 x 297 mm";
const char kLongDocument[] = "Long Document - 8.5 x 34 in";
const char kPreference[] = "One Truth";

// What the application reads through PixMain.
struct Reading {
    LONG place = 0, scanOrientation = 1, dataOrientation = 1;
    LONG width = 0, length = 0, samples = 0, bits = 0, xdpi = 0, ydpi = 0;
    std::string page;

    std::string text() const
    {
        return "place " + std::to_string(place) + ", orientations " + std::to_string(scanOrientation) + "/" +
               std::to_string(dataOrientation) + ", " + std::to_string(width) + " x " + std::to_string(length) +
               ", " + std::to_string(samples) + " x " + std::to_string(bits) + " bits, " + std::to_string(xdpi) +
               " x " + std::to_string(ydpi) + " dpi, " + page;
    }
};

// The page of one scan as it came down the pipe, and the image the
// simulator delivered.
struct Scanned {
    LONG status = -1;
    HostPage page;
    DOV_TEST_IMAGE image = {};
};

// What a change must give: the page and the unit that delivers it, and
// what the application then reads (a null page text or kAnyPlace: not
// asked).
struct Expect {
    LONG unit;
    LONG width, length;
    LONG samples = 1, bits = 1, dpi = kDpi;
    const char *page = nullptr;
    LONG place = kAnyPlace;
};

class OneTruth;
using Step = std::function<void(OneTruth &)>;

// One change and the agreement it must leave.
struct Row {
    const char *name;
    Step before; // the state the change starts from
    Step change;
    Expect expect;
    Step also = nullptr; // what else the change must leave, where the row has more to say
};

inline std::string mode_text(LONG samples, LONG bits)
{
    return samples == 3 ? "24-bit Color" : bits == 8 ? "256-level Gray" : "Black and White";
}

inline LONG whole(const LONG pair[2]) { return pair[1] ? pair[0] / pair[1] : 0; }

// The inch text of an area dialog's field for a measure in eighths of an
// inch: 0", 1/2", 2", 3 1/2".
inline std::string inch_text(LONG eighths)
{
    char text[32];
    LONG whole = eighths / 8, rest = eighths % 8, den = 8;
    while (rest && rest % 2 == 0) {
        rest /= 2;
        den /= 2;
    }
    if (rest && whole)
        snprintf(text, sizeof text, "%ld %ld/%ld\"", long(whole), long(rest), long(den));
    else if (rest)
        snprintf(text, sizeof text, "%ld/%ld\"", long(rest), long(den));
    else
        snprintf(text, sizeof text, "%ld\"", long(whole));
    return text;
}

// The X, Y, Width and Length fields of an area dialog as they show.
struct AreaFields {
    std::string x, y, width, length;

    std::string text() const { return x + ", " + y + ", " + width + " x " + length; }
};

inline AreaFields area_fields(HWND dialog)
{
    return {text_of(ControlChild(dialog, IDC_AREA_X)), text_of(ControlChild(dialog, IDC_AREA_Y)),
            text_of(ControlChild(dialog, IDC_AREA_WIDTH)), text_of(ControlChild(dialog, IDC_AREA_LENGTH))};
}

// The image window of an area dialog's live preview (null: none).
inline HWND image_in(HWND dialog)
{
    return FindWindowExA(GetDlgItem(dialog, IDC_AREA_PREVIEW), nullptr, "SDKPrevImg", nullptr);
}

// The rows' steps reach the fixture through a reference: its helpers are public.
class OneTruth : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(hooks.ok()) << "DOV.dll not installed at " << DovInstalledPath();
        ASSERT_NE(hooks.initDriver, nullptr);
        selection.set("Model", "Dezode QJ w/flatbed");
        selection.set("Connection", "None");
        std::string error;
        ASSERT_TRUE(driver.Load(host_installed_driver(), &error)) << error;
        ASSERT_TRUE(profiles) << "ImagingProfile.dll not installed beside the driver";
        createProfile = profiles.proc<CREATEIMAGINGPROFILEPROC>("CreateImagingProfile");
        ASSERT_NE(createProfile, nullptr);
        ASSERT_NO_FATAL_FAILURE(restart());
        listKey = "Software\\Dezode Electronics Inc.\\DE550-" + text(ISIS_TAG_SCANNER_ID) + "\\UserPreference";
        preference_remove(listKey, {kPreference});
    }
    void TearDown() override
    {
        driver.End();
        preference_remove(listKey, {kPreference});
        hooks.clearFailures();
        EXPECT_EQ(hooks.liveObjects(), 0);
        EXPECT_EQ(harness.leftOpen, 0);
    }

    // A driver started afresh on a simulator as it was loaded, with paper
    // in the feeder and a sheet on the glass; `presets` go in before the
    // start.
    void restart(const std::function<void()> &presets = nullptr)
    {
        driver.End();
        hooks.reset();
        hooks.setPages(kSheets, TRUE);
        if (presets)
            presets();
        ASSERT_EQ(driver.Create(), 0);
        ASSERT_EQ(driver.Start(), 0);
    }

    // ---- PixMain ----
    LONG get(WORD tag)
    {
        LONG value = -1;
        EXPECT_EQ(driver.GetLong(tag, &value), 0) << "tag " << tag;
        return value;
    }
    LONG dpi(WORD tag)
    {
        LONG pair[2] = {0, 0};
        EXPECT_EQ(driver.GetRational(tag, &pair[0], &pair[1]), 0) << "tag " << tag;
        return whole(pair);
    }
    std::string text(WORD tag)
    {
        std::string value;
        EXPECT_EQ(driver.GetAscii(tag, &value), 0) << "tag " << tag;
        return value;
    }
    void set(WORD tag, LONG value) { EXPECT_EQ(driver.SetLong(tag, value), 0) << "tag " << tag << " := " << value; }
    void set_dpi(LONG value) { EXPECT_EQ(driver.SetRational(ISIS_TAG_XRESOLUTION, value, 1), 0) << value << " dpi"; }
    void set_text(WORD tag, const char *value)
    {
        EXPECT_EQ(driver.SetAscii(tag, value), 0) << "tag " << tag << " := '" << value << "'";
    }
    // The place, at the rows' resolution.
    void at(LONG place)
    {
        set(ISIS_TAG_DOCUMENT_PLACE, place);
        set_dpi(kDpi);
    }

    Reading reading()
    {
        Reading r;
        r.place = get(ISIS_TAG_DOCUMENT_PLACE);
        r.scanOrientation = get(ISIS_TAG_SCAN_ORIENTATION);
        r.dataOrientation = get(ISIS_TAG_DATA_ORIENTATION);
        r.width = get(ISIS_TAG_IMAGE_WIDTH);
        r.length = get(ISIS_TAG_IMAGE_LENGTH);
        r.samples = get(ISIS_TAG_SAMPLES_PER_PIXEL);
        r.bits = get(ISIS_TAG_BITS_PER_SAMPLE);
        r.xdpi = dpi(ISIS_TAG_XRESOLUTION);
        r.ydpi = dpi(ISIS_TAG_YRESOLUTION);
        r.page = text(ISIS_TAG_PAGE_SIZE);
        return r;
    }

    // ---- ImagingProfile.dll: a snapshot of the running driver ----
    Reading profile()
    {
        Reading r;
        IDadSDKDriverC *callback = nullptr;
        EXPECT_EQ(hooks.initDriver(&callback), 0) << "the driver's callback object";
        IDadImagingProfile *p = nullptr;
        if (!callback || createProfile(&p) != S_OK || !p) {
            ADD_FAILURE() << "no snapshot object";
            if (callback)
                callback->Release();
            return r;
        }
        EXPECT_EQ(p->Init(callback), 0);
        r.width = p->get_width(IMAGING_PROFILE_CURRENT, FALSE);
        r.length = p->get_length(IMAGING_PROFILE_CURRENT, FALSE);
        r.samples = p->get_spp(IMAGING_PROFILE_CURRENT);
        r.bits = p->get_bps(IMAGING_PROFILE_CURRENT);
        r.xdpi = p->get_xres(IMAGING_PROFILE_CURRENT);
        r.ydpi = p->get_yres(IMAGING_PROFILE_CURRENT);
        p->Release();
        callback->Release();
        return r;
    }

    // ---- dialogs, in real windows ----

    // Sends a dialog message; `script` runs in each dialog that opens and
    // closes it. Answers the message's status.
    LONG dialog(DWORD message, DialogHarness::Script script)
    {
        harness.SetScript(std::move(script));
        LONG status = driver.Call(message, 0, 0);
        harness.SetScript(cancel);
        return status;
    }
    // The settings dialog: `step` runs in it; OK keeps what it did.
    void in_settings(const std::function<void(HWND)> &step, int button = IDOK)
    {
        EXPECT_EQ(dialog(PIX_DRV_SET_DIALOG,
                         [&](HWND d, const std::string &) {
                             step(d);
                             PressButton(d, button);
                         }),
                  0);
    }
    void in_area(const std::function<void(HWND)> &step, int button)
    {
        EXPECT_EQ(dialog(PIX_DRV_AREA_DIALOG,
                         [&](HWND d, const std::string &) {
                             step(d);
                             PressButton(d, button);
                         }),
                  0);
    }
    // The area dialog on its own: the fields it shows as it opens; it closes
    // with `button`.
    AreaFields area_dialog(int button)
    {
        AreaFields f;
        in_area([&](HWND d) { f = area_fields(d); }, button);
        return f;
    }
    // Runs `step` (none: nothing) in the area dialog that the settings
    // dialog's Area... button opens (with the live preview) and answers the
    // fields it shows then; the area dialog closes with `button`, the
    // settings dialog with OK.
    AreaFields in_settings_area(const std::function<void(HWND)> &step, int button = IDOK)
    {
        bool done = false;
        AreaFields f;
        harness.SetScript([&](HWND d, const std::string &name) {
            if (name == "AREADIALOG") {
                if (step)
                    step(d);
                f = area_fields(d);
                PressButton(d, button);
                done = true;
                return;
            }
            PostMessageA(ControlChild(d, IDC_SET_AREA), BM_CLICK, 0, 0);
            harness.When([&] { return done; }, [d] { PressButton(d, IDOK); });
        });
        EXPECT_EQ(driver.Call(PIX_DRV_SET_DIALOG, 0, PIX_DRV_SET_DIALOG_AREA | PIX_DRV_SET_DIALOG_AREAPREVIEW), 0);
        harness.SetScript(cancel);
        EXPECT_TRUE(done) << "the area dialog opened from the settings dialog";
        return f;
    }
    // A pick in a combo of the settings dialog, then OK.
    void pick_in_settings(int id, const std::string &entry)
    {
        in_settings([&](HWND d) { EXPECT_TRUE(PickComboText(d, id, entry)) << entry; });
    }

    // What the settings dialog shows when it opens, with the place, mode,
    // page size and resolution it shows; it is cancelled.
    struct Shown {
        std::string place, mode, page, resolution;
        bool ambientLight = false;
    };
    Shown shown()
    {
        Shown s;
        in_settings(
            [&](HWND d) {
                s.place = ComboText(d, IDC_SET_DOCUMENT_PLACE);
                s.mode = ComboText(d, IDC_SET_MODE);
                s.page = ComboText(d, IDC_SET_PAGE_SIZE);
                s.resolution = ComboText(d, IDC_SET_RESOLUTION);
                s.ambientLight = IsWindowEnabled(ControlChild(d, IDC_AMBIENT_LIGHT)) != FALSE;
            },
            IDCANCEL);
        return s;
    }

    // ---- user preferences ----

    // "Save..." in the settings dialog stores the settings as `preference`.
    void save_preference(const char *preference = kPreference)
    {
        HWND set = nullptr;
        harness.SetScript([&](HWND d, const std::string &name) {
            if (name == "PREFERENCEDIALOG") {
                SetDlgItemTextA(d, IDC_PREFERENCE_NAME, preference);
                PressButton(d, IDOK);
                return;
            }
            set = d;
            PostMessageA(ControlChild(d, IDC_SET_PREFERENCE_SAVE), BM_CLICK, 0, 0);
            harness.When([&] { return stored(preference); }, [&] { PressButton(set, IDOK); });
        });
        EXPECT_EQ(driver.Call(PIX_DRV_SET_DIALOG, 0, 0), 0);
        harness.SetScript(cancel);
        ASSERT_TRUE(stored(preference)) << preference << " saved";
    }
    bool stored(const char *preference = kPreference) const
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, (listKey + "\\" + preference + "\\feeder").c_str(), 0, KEY_READ, &key))
            return false;
        RegCloseKey(key);
        return true;
    }
    // A value of the preference's flatbed side as another program left it.
    RegistryValueGuard stored_value(const char *name) const
    {
        return RegistryValueGuard(HKEY_CURRENT_USER, (listKey + "\\" + kPreference + "\\flatbed").c_str(), name);
    }
    // The pick of `preference` in the settings dialog restores it.
    void restore_preference(const char *preference = kPreference) { pick_in_settings(IDC_SET_PREFERENCE, preference); }

    // ---- the page ----
    // One sheet, its front (with `bothSides`, from the feeder, and its back
    // after it).
    Scanned scan(bool bothSides = false)
    {
        Scanned s;
        HostSettings settings;
        settings.pages = 1;
        if (bothSides) {
            settings.place = HOST_PLACE_FEEDER;
            settings.duplex = true;
        }
        HostScanFailure failure;
        pipe.keepBytes = false;
        LONG before = hooks.images(0, nullptr);
        s.status = host_scan(
            driver, settings, pipe,
            [&](const HostPage &page) {
                if (!page.back)
                    s.page = page;
                return true;
            },
            &failure);
        EXPECT_EQ(s.status, 0) << host_message_name(failure.message) << " failed with " << failure.status;
        const LONG sides = bothSides ? 2 : 1;
        EXPECT_EQ(hooks.images(before, nullptr), before + sides) << sides << " images delivered";
        hooks.images(before, &s.image);
        return s;
    }

    // ---- the agreement ----
    void agree(const Expect &e)
    {
        const Reading r = reading();
        // ImagingProfile.dll reads what PixMain reads.
        const Reading p = profile();
        EXPECT_EQ(p.width, r.width) << "ImagingProfile's width";
        EXPECT_EQ(p.length, r.length) << "ImagingProfile's length";
        EXPECT_EQ(p.samples, r.samples) << "ImagingProfile's samples";
        EXPECT_EQ(p.bits, r.bits) << "ImagingProfile's bits";
        EXPECT_EQ(p.xdpi, r.xdpi) << "ImagingProfile's X resolution";
        EXPECT_EQ(p.ydpi, r.ydpi) << "ImagingProfile's Y resolution";
        // The settings dialog shows it; opening and cancelling it changes nothing.
        const Shown s = shown();
        ASSERT_GE(r.place, 0);
        ASSERT_LE(r.place, 2);
        EXPECT_EQ(s.place, kPlaceTexts[r.place]);
        EXPECT_EQ(s.mode, mode_text(r.samples, r.bits));
        EXPECT_EQ(s.page, r.page);
        EXPECT_EQ(s.resolution, std::to_string(r.xdpi) + " dpi");
        EXPECT_EQ(reading().text(), r.text()) << "after the settings dialog was cancelled";
        // The page is what was read.
        const Scanned g = scan();
        EXPECT_EQ(g.page.width, r.width) << "the page's width";
        EXPECT_EQ(g.page.length, r.length) << "the page's length";
        EXPECT_EQ(g.page.samples, r.samples);
        EXPECT_EQ(g.page.bits, r.bits);
        EXPECT_EQ(LONG(g.page.xres), r.xdpi);
        EXPECT_EQ(LONG(g.page.yres), r.ydpi);
        EXPECT_EQ(g.image.width, g.page.width) << "the image the unit delivered";
        EXPECT_EQ(g.image.length, g.page.length) << "the image the unit delivered";
        // ... and what was asked.
        EXPECT_EQ(g.image.unit, e.unit) << "the unit that delivered the page";
        EXPECT_EQ(g.page.width, e.width);
        EXPECT_EQ(g.page.length, e.length);
        EXPECT_EQ(g.page.samples, e.samples);
        EXPECT_EQ(g.page.bits, e.bits);
        EXPECT_EQ(r.xdpi, e.dpi);
        EXPECT_EQ(r.ydpi, e.dpi);
        if (e.page) {
            EXPECT_EQ(r.page, e.page);
        }
        if (e.place != kAnyPlace) {
            EXPECT_EQ(r.place, e.place);
        }
    }

    void run(const std::vector<Row> &rows)
    {
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            ASSERT_NO_FATAL_FAILURE(restart());
            if (row.before)
                row.before(*this);
            row.change(*this);
            agree(row.expect);
            if (row.also)
                row.also(*this);
            preference_remove(listKey, {kPreference});
        }
    }

    static void cancel(HWND dialog, const std::string &) { PressButton(dialog, IDCANCEL); }

    DialogHarness harness{cancel};
    IniSectionGuard selection{"DE550", false};
    DovHooks hooks;
    HostDriver driver;
    HostPipe pipe;
    LoadedModule profiles{installed_file(IMAGING_PROFILE_MODULE_NAME)};
    CREATEIMAGINGPROFILEPROC createProfile = nullptr;
    std::string listKey;
};

inline Step place(LONG p)
{
    return [p](OneTruth &t) { t.at(p); };
}
