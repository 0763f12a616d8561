// One scanner, one truth: after each change that an application or a user
// makes (through PixMain, in the settings or area dialog, by a preference
// restore, by a place or orientation change that moves it), what PixMain
// reads back, what ImagingProfile.dll reports, what the settings dialog
// shows and the page scanned right after agree with each other and with
// what was asked. The installed DE550.pxn runs on the simulated scanner,
// its dialogs in real windows; every row starts a driver of its own.
#include <gtest/gtest.h>
#include <windows.h>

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

namespace {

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

std::string mode_text(LONG samples, LONG bits)
{
    return samples == 3 ? "24-bit Color" : bits == 8 ? "256-level Gray" : "Black and White";
}

LONG whole(const LONG pair[2]) { return pair[1] ? pair[0] / pair[1] : 0; }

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

    // "Save..." in the settings dialog stores the settings as kPreference.
    void save_preference()
    {
        HWND set = nullptr;
        harness.SetScript([&](HWND d, const std::string &name) {
            if (name == "PREFERENCEDIALOG") {
                SetDlgItemTextA(d, IDC_PREFERENCE_NAME, kPreference);
                PressButton(d, IDOK);
                return;
            }
            set = d;
            PostMessageA(ControlChild(d, IDC_SET_PREFERENCE_SAVE), BM_CLICK, 0, 0);
            harness.When([&] { return stored(); }, [&] { PressButton(set, IDOK); });
        });
        EXPECT_EQ(driver.Call(PIX_DRV_SET_DIALOG, 0, 0), 0);
        harness.SetScript(cancel);
        ASSERT_TRUE(stored()) << kPreference << " saved";
    }
    bool stored() const
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, (listKey + "\\" + kPreference + "\\feeder").c_str(), 0, KEY_READ, &key))
            return false;
        RegCloseKey(key);
        return true;
    }
    // A value of the preference's flatbed side as another program left it.
    RegistryValueGuard stored_value(const char *name) const
    {
        return RegistryValueGuard(HKEY_CURRENT_USER, (listKey + "\\" + kPreference + "\\flatbed").c_str(), name);
    }
    // The pick of kPreference in the settings dialog restores it.
    void restore_preference() { pick_in_settings(IDC_SET_PREFERENCE, kPreference); }

    // ---- the page ----
    Scanned scan()
    {
        Scanned s;
        HostSettings settings;
        settings.pages = 1;
        HostScanFailure failure;
        pipe.keepBytes = false;
        LONG before = hooks.images(0, nullptr);
        s.status = host_scan(
            driver, settings, pipe,
            [&](const HostPage &page) {
                s.page = page;
                return true;
            },
            &failure);
        EXPECT_EQ(s.status, 0) << host_message_name(failure.message) << " failed with " << failure.status;
        EXPECT_EQ(hooks.images(before, &s.image), before + 1) << "one image delivered";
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

Step place(LONG p)
{
    return [p](OneTruth &t) { t.at(p); };
}

// ---- changes through PixMain ----

Step orientation(LONG o)
{
    return [o](OneTruth &t) { t.set(ISIS_TAG_DATA_ORIENTATION, o); };
}

Step page(const char *name)
{
    return [name](OneTruth &t) { t.set_text(ISIS_TAG_PAGE_SIZE, name); };
}

Step resolution(LONG dpi)
{
    return [dpi](OneTruth &t) { t.set_dpi(dpi); };
}

Step scan_type(LONG type)
{
    return [type](OneTruth &t) { t.set(ISIS_TAG_SCAN_TYPE, type); };
}

Step long_tag(WORD tag, LONG value)
{
    return [tag, value](OneTruth &t) { t.set(tag, value); };
}

// A new orientation puts the area to the whole page, as the unit takes it;
// the image format and its levels are the feeder's tags, which both units
// scan with.
TEST_F(OneTruth, PixMainTurnsAndFormats)
{
    run({
        {"Main Scanner, DataOrientation 2", place(kOnFeeder), orientation(2), {kFeeder, 1100, 850}},
        {"Main Scanner, DataOrientation 4", place(kOnFeeder), orientation(4), {kFeeder, 1100, 850}},
        {"Main Scanner, DataOrientation 3", place(kOnFeeder), orientation(3), {kFeeder, 850, 1100}},
        {"Auto, DataOrientation 2", place(kAuto), orientation(2), {kFeeder, 1100, 850}},
        {"Flatbed, DataOrientation 2", place(kOnFlatbed), orientation(2), {kFlatbed, 1100, 850}},
        {"Flatbed, DataOrientation 3", place(kOnFlatbed), orientation(3), {kFlatbed, 850, 1100}},
        {"Flatbed, SamplesPerPixel 3", place(kOnFlatbed), long_tag(ISIS_TAG_SAMPLES_PER_PIXEL, 3),
         {kFlatbed, 850, 1100, 3, 8}},
        {"Flatbed, BitsPerSample 8", place(kOnFlatbed), long_tag(ISIS_TAG_BITS_PER_SAMPLE, 8),
         {kFlatbed, 850, 1100, 1, 8}},
        {"Main Scanner, BitsPerSample 8", place(kOnFeeder), long_tag(ISIS_TAG_BITS_PER_SAMPLE, 8),
         {kFeeder, 850, 1100, 1, 8}},
    });
}

// A page the place lacks is brought into its pages: their default.
TEST_F(OneTruth, PixMainPages)
{
    run({
        {"Flatbed, PageSize Legal", place(kOnFlatbed), page(kLegal), {kFlatbed, 850, 1400, 1, 1, kDpi, kLegal}},
        {"Flatbed, PageSize 'Bogus page'", place(kOnFlatbed), page("Bogus page"),
         {kFlatbed, 850, 1100, 1, 1, kDpi, kLetter}},
        {"Flatbed, PageSize ''", place(kOnFlatbed), page(""), {kFlatbed, 850, 1100, 1, 1, kDpi, kLetter}},
        {"Flatbed, PageSize 'Long Document'", place(kOnFlatbed), page(kLongDocument),
         {kFlatbed, 850, 1100, 1, 1, kDpi, kLetter}},
        {"Main Scanner, PageSize 'Long Document'", place(kOnFeeder), page(kLongDocument),
         {kFeeder, 850, 3400, 1, 1, kDpi, kLongDocument}},
        {"Main Scanner, PageSize 'Bogus page'", place(kOnFeeder), page("Bogus page"),
         {kFeeder, 850, 1100, 1, 1, kDpi, kLetter}},
    });
}

// A resolution sets both, and one the place lacks becomes its default; a
// scan type picks the place, with its pages and largest area.
TEST_F(OneTruth, PixMainResolutionsAndScanTypes)
{
    run({
        {"Flatbed, XResolution 200", place(kOnFlatbed), resolution(200), {kFlatbed, 1700, 2200, 1, 1, 200}},
        {"Main Scanner, XResolution 200", place(kOnFeeder), resolution(200), {kFeeder, 1700, 2200, 1, 1, 200}},
        {"Auto, XResolution 150", place(kAuto), resolution(150), {kFeeder, 1275, 1650, 1, 1, 150}},
        {"Flatbed, XResolution 123", place(kOnFlatbed), resolution(123), {kFlatbed, 2550, 3300, 1, 1, 300}},
        {"Main Scanner, ScanType 2", place(kOnFeeder), scan_type(2),
         {kFlatbed, 850, 1100, 1, 1, kDpi, kLetter, kOnFlatbed}},
        {"Main Scanner, ScanType 2, then PageSize 'Long Document'",
         [](OneTruth &t) {
             t.at(kOnFeeder);
             t.set(ISIS_TAG_SCAN_TYPE, 2);
         },
         page(kLongDocument), {kFlatbed, 850, 1100, 1, 1, kDpi, kLetter, kOnFlatbed}},
        {"Auto, ScanType 3", place(kAuto), scan_type(3), {kFeeder, 850, 1100, 1, 1, kDpi, kLetter, kOnFeeder}},
        {"Flatbed, ScanType 0", place(kOnFlatbed), scan_type(0), {kFeeder, 850, 1100, 1, 1, kDpi, kLetter, kAuto}},
    });
}

// ---- place changes that move a setting ----

TEST_F(OneTruth, PlaceChanges)
{
    auto to = [](LONG p) { return [p](OneTruth &t) { t.set(ISIS_TAG_DOCUMENT_PLACE, p); }; };
    auto then = [](LONG p, Step step) {
        return [p, step](OneTruth &t) {
            t.at(p);
            step(t);
        };
    };
    Step dpi200 = [](OneTruth &t) { t.set_dpi(200); };
    Step legal = [](OneTruth &t) { t.set_text(ISIS_TAG_PAGE_SIZE, kLegal); };
    Step longDocument = [](OneTruth &t) { t.set_text(ISIS_TAG_PAGE_SIZE, kLongDocument); };
    Step turned = [](OneTruth &t) { t.set(ISIS_TAG_DATA_ORIENTATION, 2); };
    Step noPaper = [](OneTruth &t) { t.hooks.setPages(0, TRUE); };
    run({
        {"Flatbed at 200 dpi, then Auto", then(kOnFlatbed, dpi200), to(kAuto), {kFeeder, 1700, 2200, 1, 1, 200}},
        {"Flatbed at 200 dpi, then Auto without paper",
         [&](OneTruth &t) {
             then(kOnFlatbed, dpi200)(t);
             noPaper(t);
         },
         to(kAuto), {kFlatbed, 1700, 2200, 1, 1, 200}},
        {"Flatbed on Legal, then Main Scanner", then(kOnFlatbed, legal), to(kOnFeeder),
         {kFeeder, 850, 1400, 1, 1, kDpi, kLegal}},
        {"Main Scanner on Long Document, then Flatbed", then(kOnFeeder, longDocument), to(kOnFlatbed),
         {kFlatbed, 850, 1100, 1, 1, kDpi, kLetter}},
        {"Main Scanner turned, then Flatbed", then(kOnFeeder, turned), to(kOnFlatbed), {kFlatbed, 1100, 850}},
        {"Flatbed turned, then Main Scanner", then(kOnFlatbed, turned), to(kOnFeeder), {kFeeder, 1100, 850}},
        {"Main Scanner, then Auto without paper", then(kOnFeeder, noPaper), to(kAuto), {kFlatbed, 850, 1100}},
        {"Flatbed, then Main Scanner", place(kOnFlatbed), to(kOnFeeder), {kFeeder, 850, 1100}},
    });
}

// ---- changes in the driver's dialogs ----

Step pick(int id, const char *entry)
{
    return [id, entry](OneTruth &t) { t.pick_in_settings(id, entry); };
}

TEST_F(OneTruth, DialogSettings)
{
    run({
        {"Flatbed, '24-bit Color' in the settings dialog", place(kOnFlatbed), pick(IDC_SET_MODE, "24-bit Color"),
         {kFlatbed, 850, 1100, 3, 8}},
        {"Main Scanner, '24-bit Color' in the settings dialog", place(kOnFeeder), pick(IDC_SET_MODE, "24-bit Color"),
         {kFeeder, 850, 1100, 3, 8}},
        {"Flatbed, '256-level Gray' in the settings dialog", place(kOnFlatbed), pick(IDC_SET_MODE, "256-level Gray"),
         {kFlatbed, 850, 1100, 1, 8}},
        {"Flatbed, A4 in the settings dialog", place(kOnFlatbed), pick(IDC_SET_PAGE_SIZE, kA4),
         {kFlatbed, 826, 1169, 1, 1, kDpi, kA4}},
        {"Main Scanner, 200 dpi in the settings dialog", place(kOnFeeder), pick(IDC_SET_RESOLUTION, "200 dpi"),
         {kFeeder, 1700, 2200, 1, 1, 200}},
        // Inside a dialog each place brings back its own remembered values,
        // the defaults once the dialog opened: the flatbed's first page (A4)
        // at 300 dpi.
        {"Main Scanner, Flatbed in the settings dialog", place(kOnFeeder), pick(IDC_SET_DOCUMENT_PLACE, "Flatbed"),
         {kFlatbed, 2480, 3507, 1, 1, 300, kA4, kOnFlatbed}},
    });
}

// A page picked in the area dialog reaches the feeder at once; Cancel puts
// both units' page back, OK keeps it.
TEST_F(OneTruth, DialogAreaPages)
{
    auto legal = [](int button) {
        return [button](OneTruth &t) {
            t.in_area([](HWND d) { EXPECT_TRUE(PickComboText(d, IDC_AREA_PAGE_SIZE, kLegal)); }, button);
        };
    };
    run({
        {"Auto, Legal in the area dialog, then Cancel", place(kAuto), legal(IDCANCEL),
         {kFeeder, 850, 1100, 1, 1, kDpi, kLetter},
         [](OneTruth &t) { EXPECT_TRUE(t.shown().ambientLight) << "Ambient Light Canceling offered for Letter"; }},
        {"Auto, Legal in the area dialog, then OK", place(kAuto), legal(IDOK), {kFeeder, 850, 1400, 1, 1, kDpi, kLegal},
         [](OneTruth &t) { EXPECT_FALSE(t.shown().ambientLight) << "no Ambient Light Canceling for Legal"; }},
        {"Flatbed, Legal in the area dialog, then Cancel", place(kOnFlatbed), legal(IDCANCEL),
         {kFlatbed, 850, 1100, 1, 1, kDpi, kLetter}},
    });
}

// The area dialog shows the unit that the application reads, before and
// after a pick; a cancelled pick leaves it.
TEST_F(OneTruth, DialogUnits)
{
    const struct {
        const char *picked;
        int button;
        LONG units;
        const char *shownAfter;
    } rows[] = {{"Centimeters", IDOK, 2, "Centimeters"},
                {"Pixels", IDOK, 0, "Pixels"},
                {"Centimeters", IDCANCEL, 1, "Inches"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.picked) + (r.button == IDOK ? ", OK" : ", Cancel"));
        ASSERT_NO_FATAL_FAILURE(restart());
        at(kAuto);
        set(ISIS_TAG_UNITS, 1);
        std::string before, after;
        in_area(
            [&](HWND d) {
                before = ComboText(d, IDC_AREA_UNITS);
                EXPECT_TRUE(PickComboText(d, IDC_AREA_UNITS, r.picked));
            },
            r.button);
        EXPECT_EQ(before, "Inches") << "the area dialog shows Units 1";
        EXPECT_EQ(get(ISIS_TAG_UNITS), r.units);
        in_area([&](HWND d) { after = ComboText(d, IDC_AREA_UNITS); }, IDCANCEL);
        EXPECT_EQ(after, r.shownAfter);
        agree({kFeeder, 850, 1100});
    }
}

// ---- preference restores ----

// A restore brings the image format and the place that were saved.
TEST_F(OneTruth, PreferenceFormats)
{
    Step grey = [](OneTruth &t) {
        t.at(kOnFlatbed);
        t.set(ISIS_TAG_BITS_PER_SAMPLE, 8);
        t.save_preference();
        t.set(ISIS_TAG_SAMPLES_PER_PIXEL, 3);
    };
    Step restore = [](OneTruth &t) { t.restore_preference(); };
    run({
        {"Flatbed, a grey preference restored over an application's colour", grey, restore,
         {kFlatbed, 850, 1100, 1, 8}},
        {"Main Scanner, a preference saved on the flatbed at 200 dpi",
         [](OneTruth &t) {
             t.at(kOnFlatbed);
             t.set_dpi(200);
             t.save_preference();
             t.at(kOnFeeder);
         },
         restore, {kFlatbed, 1700, 2200, 1, 1, 200, kLetter, kOnFlatbed}},
        {"Main Scanner, a flatbed preference at 200 dpi whose TwainScanMode entry is a megabyte long", nullptr,
         [](OneTruth &t) {
             t.at(kOnFlatbed);
             t.set_dpi(200);
             t.save_preference();
             // TwainScanMode is saved ahead of XResolution: the restore
             // must go on past it.
             std::string name;
             for (const PreferenceValue &v : preference_values(t.listKey, kPreference, "flatbed"))
                 if (v.name == "TwainScanMode" || v.name.rfind("TwainScanMode(", 0) == 0)
                     name = v.name;
             ASSERT_FALSE(name.empty()) << "no TwainScanMode entry";
             RegistryValueGuard value = t.stored_value(name.c_str());
             value.set(std::string(1 << 20, 'x'));
             t.at(kOnFeeder);
             t.restore_preference();
         },
         {kFlatbed, 1700, 2200, 1, 1, 200, kLetter, kOnFlatbed}},
        {"Flatbed, a 300 dpi preference whose feeder half fails, picked at 100 dpi", nullptr,
         [](OneTruth &t) {
             t.at(kOnFlatbed);
             t.set_dpi(300);
             t.save_preference();
             t.set_dpi(kDpi);
             t.harness.boxes.clear();
             t.hooks.fail("feeder.DrvSend 0x349", 0, -4433); // the feeder's restore of the preference
             t.restore_preference();
             t.hooks.clearFailures();
         },
         {kFlatbed, 850, 1100, 1, 1, kDpi, kLetter, kOnFlatbed},
         [](OneTruth &t) {
             ASSERT_EQ(t.harness.boxes.size(), 1u);
             EXPECT_EQ(t.harness.boxes[0].text, "Could not restore user preference. (Code -4433)");
         }},
    });
}

// Saved on the feeder's place, its DocumentPlace as another program left it
// (REG_DWORD, none, or a text without a number), restored on the flatbed's
// place: the place stays.
TEST_F(OneTruth, PreferencePlaceValues)
{
    using Edit = std::function<void(const RegistryValueGuard &)>;
    auto place_value = [](Edit edit) {
        return [edit](OneTruth &t) {
            t.at(kOnFeeder);
            t.save_preference();
            RegistryValueGuard value = t.stored_value("DocumentPlace");
            edit(value);
            t.at(kOnFlatbed);
            t.restore_preference();
        };
    };
    const Expect flatbed{kFlatbed, 850, 1100, 1, 1, kDpi, kLetter, kOnFlatbed};
    run({
        {"Flatbed, a preference whose DocumentPlace is a REG_DWORD", nullptr,
         place_value([](const RegistryValueGuard &v) { v.set_dword(kOnFeeder); }), flatbed},
        {"Flatbed, a preference without its DocumentPlace", nullptr,
         place_value([](const RegistryValueGuard &v) { v.remove(); }), flatbed},
        {"Flatbed, a preference whose DocumentPlace is \"Z\"", nullptr,
         place_value([](const RegistryValueGuard &v) { v.set("Z"); }), flatbed},
        {"Flatbed, a preference whose DocumentPlace is a megabyte of \"Z\"", nullptr,
         place_value([](const RegistryValueGuard &v) { v.set(std::string(1 << 20, 'Z')); }), flatbed},
    });
}

// ---- what the application asks of the tags themselves ----

// The TWAIN capability numbers are the driver's, on every place, whether
// the tag is shared with the feeder or not.
TEST_F(OneTruth, TwainCapabilityNumbers)
{
    const struct {
        WORD tag;
        DWORD number;
    } rows[] = {{ISIS_TAG_MANUAL_FEED, 0x8003},     {ISIS_TAG_WINDOW, 0x8034},
                {ISIS_TAG_AUTO_DIRECTION, 0x803B}, {ISIS_TAG_WINDOW_COUNT_FRONT, 0x8049},
                {ISIS_TAG_WINDOW_COUNT_BACK, 0x804A}, {ISIS_TAG_DOCUMENT_PLACE, 0x8062},
                {ISIS_TAG_DISABLE_TAGS, 0x8064},   {ISIS_TAG_FEEDER_AUTOMATIC_OPTION, 0x807B},
                {ISIS_TAG_COVER_OPENED_SCAN, 0x809C}, {ISIS_TAG_AUTO_SIZE_AREA_WIDTH_INCH, 0x809E},
                {ISIS_TAG_AUTO_SIZE, 0x18000},     {ISIS_TAG_SCANNER_BUTTON, 0x1802A},
                {ISIS_TAG_AUTO_SIZE_AREA_LENGTH_INCH, 0x1809F}};
    for (LONG p : {kAuto, kOnFlatbed, kOnFeeder}) {
        set(ISIS_TAG_DOCUMENT_PLACE, p);
        for (const auto &r : rows) {
            SCOPED_TRACE(std::to_string(p) + ": tag " + std::to_string(r.tag));
            DWORD number = 0xEEEE;
            EXPECT_EQ(driver.Call(PIX_TAG_GET_TWAININFO, r.tag, ptr(&number)), 0);
            EXPECT_EQ(number, r.number);
        }
    }
}

// Feeder is the feeder's own value with the flatbed's bit; a feeder that
// asks to be tried first has the automatic scan go to it without asking
// whether paper is loaded.
TEST_F(OneTruth, FeederValue)
{
    const struct {
        LONG reported, read;
        bool asked;
    } rows[] = {{1, 3, true},
                {kFeederCapabilities, kFeederCapabilities | 2, true},
                {kFeederCapabilities | kFeederFirst, kFeederCapabilities | kFeederFirst | 2, false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.reported);
        ASSERT_NO_FATAL_FAILURE(restart([&] { hooks.setFeederLong(ISIS_TAG_FEEDER, r.reported); }));
        at(kAuto);
        EXPECT_EQ(get(ISIS_TAG_FEEDER), r.read);
        LONG choice = 0;
        EXPECT_EQ(driver.ChoiceLong(ISIS_TAG_FEEDER, 0, &choice), 0);
        EXPECT_EQ(choice, r.read) << "the choice is the value";
        if (r.reported == 1)
            continue; // no paper sensing: the framework scans one page wherever
        hooks.clearJournal();
        const Scanned g = scan();
        EXPECT_EQ(g.image.unit, kFeeder);
        bool asked = false;
        for (LONG i = 0, n = hooks.entries(); i < n; ++i)
            asked = asked || hooks.entry(i).rfind("scan.ScanPageLoaded", 0) == 0;
        EXPECT_EQ(asked, r.asked) << "whether the scan asked the library for paper";
    }
}

} // namespace
