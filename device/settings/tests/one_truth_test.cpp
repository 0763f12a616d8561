// One scanner, one truth: after each change that an application or a user
// makes (through PixMain, in the settings or area dialog, by a preference
// restore, by a place or orientation change that moves it), what PixMain
// reads back, what ImagingProfile.dll reports, what the settings dialog
// shows and the page scanned right after agree with each other and with
// what was asked. The installed DE550.pxn runs on the simulated scanner,
// its dialogs in real windows; every row starts a driver of its own.
#include "one_truth_fixture.h"

namespace {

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

// A page the place lacks is brought into its pages: their default, which
// both units take.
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
        {"Main Scanner, PageSize Legal, then 'Bogus page'",
         [](OneTruth &t) {
             t.at(kOnFeeder);
             t.set_text(ISIS_TAG_PAGE_SIZE, kLegal);
         },
         page("Bogus page"), {kFeeder, 850, 1100, 1, 1, kDpi, kLetter}},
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

// The feeder's pages at resolutions that do not divide the one they were
// first measured at: the driver's area is the page the feeder delivers, so
// that the settings dialog's Cancel leaves it. A DataOrientation that
// AutoDirection does not let the driver take reaches neither device.
TEST_F(OneTruth, PixMainPagesAtEveryResolution)
{
    auto at_dpi = [](LONG p, LONG dpi) {
        return [p, dpi](OneTruth &t) {
            t.set(ISIS_TAG_DOCUMENT_PLACE, p);
            t.set_dpi(dpi);
        };
    };
    const char kB6[] = "B6 (JIS) - 128 x 182 mm";
    Step direction = [](OneTruth &t) {
        t.at(kAuto);
        t.set(ISIS_TAG_AUTO_DIRECTION, 1);
    };
    run({
        {"Auto, A4 at 240 dpi", at_dpi(kAuto, 240), page(kA4), {kFeeder, 1984, 2806, 1, 1, 240, kA4}},
        {"Main Scanner, A4 at 400 dpi", at_dpi(kOnFeeder, 400), page(kA4), {kFeeder, 3307, 4677, 1, 1, 400, kA4}},
        {"Auto, B6 (JIS) at 240 dpi", at_dpi(kAuto, 240), page(kB6), {kFeeder, 1209, 1719, 1, 1, 240, kB6}},
        {"Main Scanner, B6 (JIS) at 200 dpi", at_dpi(kOnFeeder, 200), page(kB6), {kFeeder, 1007, 1433, 1, 1, 200, kB6}},
        {"Auto, DataOrientation 2 while AutoDirection is on", direction, orientation(2), {kFeeder, 850, 1100},
         [](OneTruth &t) { EXPECT_EQ(t.get(ISIS_TAG_DATA_ORIENTATION), 1); }},
    });
}

// A mask that fixes the resolution at the place's default moves the feeder
// to it, and freeing it again moves both back: the page is at what PixMain
// reads each time. (The settings dialog's disabled resolution control shows
// that resolution too.)
TEST_F(OneTruth, PixMainResolutionFixedByTheMask)
{
    struct Case {
        LONG mask, dpi, width, length;
    };
    at(kOnFeeder);
    for (const Case &c : {Case{2, 300, 2550, 3300}, Case{0, kDpi, 850, 1100}}) {
        SCOPED_TRACE(c.mask);
        set(ISIS_TAG_DISABLE_TAGS, c.mask);
        const Reading r = reading();
        EXPECT_EQ(r.xdpi, c.dpi);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.length, c.length);
        const Scanned g = scan();
        EXPECT_EQ(LONG(g.page.xres), c.dpi);
        EXPECT_EQ(g.page.width, c.width);
        EXPECT_EQ(g.page.length, c.length);
        EXPECT_EQ(g.image.width, c.width) << "the image the unit delivered";
        EXPECT_EQ(g.image.length, c.length) << "the image the unit delivered";
    }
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
