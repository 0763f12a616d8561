// The page turned by ScanOrientation, alone or with DataOrientation, on the
// Flatbed, Main Scanner and Auto places, on a page that the driver lets lie
// turned and on one that it does not: what PixMain reads and offers, the
// driver's own area as a settings file holds it, what the area dialogs show
// and the page scanned right after are one sheet, the page turned by the
// quarter turns between the two orientations, never a square cut. So after
// an offset of the turned area, after a page that takes the turn away, and
// after a save and a restore over another turn. The installed DE550.pxn
// runs on the simulated scanner; every row starts a driver of its own.
#include "settings_stores.h"

namespace {

constexpr LONG kPixels = 0; // Units: the area dialog shows what PixMain reads
const char kA5[] = "A5 - 148 x 210 mm";

const struct Place {
    LONG place;
    LONG unit; // that delivers the page
} kFlatbedPlace = {kOnFlatbed, kFlatbed}, kMainScannerPlace = {kOnFeeder, kFeeder}, kAutoPlace = {kAuto, kFeeder};

// A page at a resolution, upright, and whether the driver offers the
// quarter turns of ScanOrientation on it (its length fits across the
// scanner's 8.5 in).
struct Page {
    const char *name;
    LONG dpi, width, length;
    bool turns;
};
const Page kLetter300 = {kLetter, 300, 2550, 3300, false};
const Page kLetter100 = {kLetter, 100, 850, 1100, false};
const Page kA5At300 = {kA5, 300, 1748, 2480, true};
const Page kA5At100 = {kA5, 100, 582, 826, true};

// ScanOrientation, and DataOrientation where the row sets it (0: not set).
struct Row {
    Page page;
    LONG scan, data;

    std::string name() const
    {
        return std::string(page.name) + " at " + std::to_string(page.dpi) + " dpi, ScanOrientation " +
               std::to_string(scan) + (data ? ", DataOrientation " + std::to_string(data) : std::string());
    }
};

const Row kRows[] = {
    {kLetter300, 2, 0}, {kLetter300, 4, 0}, {kLetter300, 4, 2}, {kLetter300, 3, 4}, {kLetter100, 2, 2},
    {kA5At300, 2, 0},   {kA5At300, 3, 0},   {kA5At300, 4, 0},   {kA5At300, 2, 2},   {kA5At300, 4, 3},
    {kA5At300, 3, 2},   {kA5At300, 2, 4},   {kA5At100, 4, 1},   {kA5At100, 2, 3},
};

// An area in pixels, as the area dialog shows it in pixels.
struct Area {
    LONG x, y, width, length;

    std::string text() const
    {
        return std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(width) + " x " +
               std::to_string(length);
    }
};

// What a row must read: the orientations as the driver offers them (a
// quarter turn that the page does not allow reads as the default, 1), the
// sheet, its sides exchanged for an odd number of quarter turns, and the
// area on it.
struct Sheet {
    LONG scan, data;
    LONG width, length;
    Area area;
};

Sheet sheet_of(const Page &page, LONG scan, LONG data)
{
    const LONG s = page.turns || scan % 2 == 1 ? scan : 1, d = data ? data : 1;
    const bool quarter = ((d - s) & 3) % 2 == 1;
    const LONG width = quarter ? page.length : page.width, length = quarter ? page.width : page.length;
    return {s, d, width, length, {0, 0, width, length}};
}

Sheet sheet_of(const Row &r) { return sheet_of(r.page, r.scan, r.data); }

// The row's units, page and turn as an application sets them.
Step turned(const Row &r)
{
    return [r](OneTruth &t) {
        t.set(ISIS_TAG_UNITS, kPixels);
        t.set_text(ISIS_TAG_PAGE_SIZE, r.page.name);
        t.set(ISIS_TAG_SCAN_ORIENTATION, r.scan);
        if (r.data)
            t.set(ISIS_TAG_DATA_ORIENTATION, r.data);
    };
}

// A measure of a settings file in pixels at `dpi` ("124/15", "11"); -1 when missing.
LONG pixels_of(const Entries &m, const std::string &key, LONG dpi)
{
    auto it = m.find(key);
    if (it == m.end())
        return -1;
    long long num = atoll(it->second.c_str()), den = 1;
    const size_t slash = it->second.find('/');
    if (slash != std::string::npos)
        den = atoll(it->second.c_str() + slash + 1);
    return den > 0 ? LONG(num * dpi / den) : -1;
}

class TurnedSheet : public SettingsStores {
protected:
    Area read_area()
    {
        return {get(ISIS_TAG_XPOSITION), get(ISIS_TAG_YPOSITION), get(ISIS_TAG_IMAGE_WIDTH),
                get(ISIS_TAG_IMAGE_LENGTH)};
    }

    // The driver's own area of a window, its inch tags as a settings file
    // holds them, in pixels.
    static Area own_area(const Entries &m, const char *window, LONG dpi)
    {
        auto of = [&](const char *name) { return pixels_of(m, std::string(name) + "_flatbed" + window, dpi); };
        return {of("XPositionInch"), of("YPositionInch"), of("ImageWidthInch"), of("ImageLengthInch")};
    }

    LONG offered_last(WORD tag)
    {
        LONG last = -1;
        EXPECT_EQ(driver.ChoiceLong(tag, PIX_CHOICE_LAST, &last), 0) << "tag " << tag;
        return last;
    }

    std::vector<LONG> offered(WORD tag)
    {
        LONG count = 0;
        EXPECT_EQ(driver.ChoiceCount(tag, &count), 0) << "tag " << tag;
        std::vector<LONG> values;
        for (LONG i = 0; i < count; ++i) {
            LONG v = -1;
            EXPECT_EQ(driver.ChoiceLong(tag, WORD(i), &v), 0) << "tag " << tag << " choice " << i;
            values.push_back(v);
        }
        return values;
    }

    // Every view is the sheet: PixMain's orientations, area and largest
    // sizes offered, the driver's own area of both sides, the fields of the
    // area dialog (on its own and cancelled, or from the settings dialog
    // with its live preview, which shows the sheet as it lies, and OK) and
    // the page scanned next.
    void one_sheet(const Place &p, const Page &page, const Sheet &e, bool settingsDialog, const char *when)
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(get(ISIS_TAG_SCAN_ORIENTATION), e.scan);
        EXPECT_EQ(get(ISIS_TAG_DATA_ORIENTATION), e.data);
        const std::vector<LONG> turns = page.turns ? std::vector<LONG>{1, 2, 3, 4} : std::vector<LONG>{1, 3};
        EXPECT_EQ(offered(ISIS_TAG_SCAN_ORIENTATION), turns) << "the turns PixMain offers";
        EXPECT_EQ(read_area().text(), e.area.text()) << "PixMain";
        EXPECT_EQ(offered_last(ISIS_TAG_IMAGE_WIDTH), e.area.width) << "the largest width offered";
        EXPECT_EQ(offered_last(ISIS_TAG_IMAGE_LENGTH), e.area.length) << "the largest length offered";
        const Entries m = save(Store::Callbacks, "");
        EXPECT_EQ(own_area(m, "(1)", page.dpi).text(), e.area.text()) << "the driver's own area of the front";
        EXPECT_EQ(own_area(m, "(-1)", page.dpi).text(), e.area.text()) << "the driver's own area of the back";
        RECT image = {};
        const AreaFields f = settingsDialog ? in_settings_area([&](HWND d) {
            if (HWND preview = image_in(d))
                GetClientRect(preview, &image);
        })
                                            : area_dialog(IDCANCEL);
        EXPECT_EQ(f.text(), e.area.text()) << "the area dialog's fields";
        if (settingsDialog) {
            ASSERT_GT(image.bottom, 0) << "the live preview";
            EXPECT_NEAR(double(image.right) / image.bottom, double(e.width) / e.length, 0.02)
                << "the preview's sheet, " << image.right << " x " << image.bottom;
        }
        EXPECT_EQ(read_area().text(), e.area.text()) << "PixMain after the area dialog";
        const Scanned g = scan();
        EXPECT_EQ(g.image.unit, p.unit) << "the unit that delivered the page";
        EXPECT_EQ(g.page.width, e.area.width) << "the page's width";
        EXPECT_EQ(g.page.length, e.area.length) << "the page's length";
        EXPECT_EQ(g.image.width, g.page.width) << "the image the unit delivered";
        EXPECT_EQ(g.image.length, g.page.length) << "the image the unit delivered";
    }

    // A new session on the place at the row's resolution, turned as the row.
    void start_turned(const Place &p, const Row &r)
    {
        ASSERT_NO_FATAL_FAILURE(restart());
        set(ISIS_TAG_DOCUMENT_PLACE, p.place);
        set_dpi(r.page.dpi);
        turned(r)(*this);
    }

    // Each row, and then an offset of an inch across and half an inch
    // along the turned area: the area is cut to the room that leaves.
    void rows_on(const Place &p)
    {
        for (const Row &r : kRows) {
            SCOPED_TRACE(std::string(kPlaceTexts[p.place]) + ", " + r.name());
            ASSERT_NO_FATAL_FAILURE(start_turned(p, r));
            Sheet e = sheet_of(r);
            one_sheet(p, r.page, e, false, "turned");
            const LONG x = r.page.dpi, y = r.page.dpi / 2;
            set(ISIS_TAG_XPOSITION, x);
            set(ISIS_TAG_YPOSITION, y);
            e.area = {x, y, e.area.width - x, e.area.length - y};
            one_sheet(p, r.page, e, true, "then an offset of the turned area");
        }
    }

    // Each row saved, then another page and turn, then the restore: every
    // read, the page and every entry as before the save, and every view the
    // row's sheet. The rows take the three stores in turn.
    void round_trips_on(const Place &p)
    {
        const Store stores[] = {Store::Ini, Store::Callbacks, Store::Preference};
        size_t i = 0;
        for (const Row &r : kRows) {
            const Sheet e = sheet_of(r);
            Step later = [e](OneTruth &t) {
                t.set_text(ISIS_TAG_PAGE_SIZE, kLegal);
                t.set(ISIS_TAG_SCAN_ORIENTATION, e.scan == 3 ? 1 : 3);
                t.set(ISIS_TAG_DATA_ORIENTATION, e.data % 4 + 1);
            };
            const Store store = stores[i++ % 3];
            ASSERT_NO_FATAL_FAILURE(round_trip({r.name(), p.place, r.page.dpi, turned(r), later}, store));
            SCOPED_TRACE(std::string(kPlaceTexts[p.place]) + ", " + r.name() + ", " + store_name(store));
            one_sheet(p, r.page, e, false, "after the restore");
        }
    }

    // A5 turned, then Letter, which does not let the page lie turned: the
    // page is upright on both devices, and stays so when A5 comes back; so
    // after a quarter turn that Letter refused.
    void page_takes_the_turn_away(const Place &p)
    {
        const Row rows[] = {{kA5At300, 4, 0}, {kLetter300, 4, 0}};
        for (const Row &r : rows) {
            SCOPED_TRACE(std::string(kPlaceTexts[p.place]) + ", " + r.name());
            ASSERT_NO_FATAL_FAILURE(start_turned(p, r));
            one_sheet(p, r.page, sheet_of(r), false, "turned");
            const Page other = r.page.turns ? kLetter300 : kA5At300;
            set_text(ISIS_TAG_PAGE_SIZE, other.name);
            one_sheet(p, other, sheet_of(other, 1, 0), false, "then the other page");
            set_text(ISIS_TAG_PAGE_SIZE, r.page.name);
            one_sheet(p, r.page, sheet_of(r.page, 1, 0), false, "then the page again");
        }
    }
};

// A5 turned on the flatbed, then the Main Scanner place of a feeder whose
// widest sheet is 6 in, across which A5 does not lie: the page is upright on
// both devices there; then the flatbed again.
TEST_F(TurnedSheet, APlaceThatTakesTheTurnAway)
{
    const DOV_TEST_PAGE pages[] = {{kA5, (127 << 16) | 740, (127 << 16) | 1050},
                                   {kLetter, (2 << 16) | 17, (1 << 16) | 11},
                                   {"Scanner's Maximum", (1 << 16) | 6, (1 << 16) | 34}};
    ASSERT_NO_FATAL_FAILURE(restart([&] { ASSERT_EQ(hooks.setFeederPages(3, pages), 0); }));
    const Row r = {kA5At300, 4, 0};
    set(ISIS_TAG_DOCUMENT_PLACE, kOnFlatbed);
    set_dpi(300);
    turned(r)(*this);
    one_sheet(kFlatbedPlace, r.page, sheet_of(r), false, "turned on the flatbed");
    Page narrow = r.page;
    narrow.turns = false;
    set(ISIS_TAG_DOCUMENT_PLACE, kOnFeeder);
    EXPECT_EQ(text(ISIS_TAG_PAGE_SIZE), kA5);
    one_sheet(kMainScannerPlace, narrow, sheet_of(narrow, 1, 0), false, "then the Main Scanner place");
    set(ISIS_TAG_DOCUMENT_PLACE, kOnFlatbed);
    one_sheet(kFlatbedPlace, r.page, sheet_of(r.page, 1, 0), false, "then the flatbed again");
}

// A settings file without the driver's ScanOrientation, as the driver saved
// it before it kept the turn, restored over another turn: the feeder's
// turn comes back, and the sheet with it.
TEST_F(TurnedSheet, AFileWithoutTheDriversTurn)
{
    const Row r = {kA5At300, 4, 0};
    for (const Place &p : {kFlatbedPlace, kMainScannerPlace, kAutoPlace}) {
        SCOPED_TRACE(kPlaceTexts[p.place]);
        ASSERT_NO_FATAL_FAILURE(start_turned(p, r));
        const std::string before = reads();
        Entries saved = save(Store::Callbacks, "");
        ASSERT_EQ(saved.erase("ScanOrientation_flatbed"), 1u);
        set(ISIS_TAG_SCAN_ORIENTATION, 3);
        restore(Store::Callbacks, "", saved);
        EXPECT_EQ(reads(), before) << "PixMain after the restore";
        one_sheet(p, r.page, sheet_of(r), false, "after the restore");
    }
}

TEST_F(TurnedSheet, OnTheFlatbed) { rows_on(kFlatbedPlace); }
TEST_F(TurnedSheet, OnTheMainScanner) { rows_on(kMainScannerPlace); }
TEST_F(TurnedSheet, OnAuto) { rows_on(kAutoPlace); }

TEST_F(TurnedSheet, RestoredOnTheFlatbed) { round_trips_on(kFlatbedPlace); }
TEST_F(TurnedSheet, RestoredOnTheMainScanner) { round_trips_on(kMainScannerPlace); }
TEST_F(TurnedSheet, RestoredOnAuto) { round_trips_on(kAutoPlace); }

TEST_F(TurnedSheet, APageThatTakesTheTurnAway)
{
    for (const Place &p : {kFlatbedPlace, kMainScannerPlace, kAutoPlace})
        page_takes_the_turn_away(p);
}

} // namespace
