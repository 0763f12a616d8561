// The feeder scanner's tag table: what the driver reads from its feeder, with
// the choices of a sheet-feed scanner of up to 600 dpi, and the couplings
// between its tags (page size and resolution drive the scan area).
#include "feeder_tags.h"

#include <cmath>

#include "dov_hooks.h"
#include "isis.h"
#include "pages.h"
#include "sim.h"

namespace {

// Builds the feeder's rows, each joining a tag's type, flags, routing and choice with the
// functions that react to other tags. Choices that hang on another tag are worked out from the
// unit's current values, and a change handler writes the dependent tags back through Put. Sizes
// are stored without the overscan margin, which is added when they are read out or when
// sim_feeder_image gathers the values for a scan. Resolution and area have one value per window
// version, whereas page, orientation and image format are read from version 0 for all windows.
// Routing and type lookups use a separate table that is built once.
constexpr LONG S = DOV_ROUTE_SHARED;
constexpr LONG F = DOV_ROUTE_FEEDER_ONLY;
constexpr LONG B = DOV_ROUTE_FLATBED_ONLY;
// S is 0, so S | P carries just the place bit: such a tag goes to the flatbed only while the
// driver's document place says so.
constexpr LONG P = DOV_ROUTE_PLACE;
constexpr LONG I = DOV_ROUTE_IGNORE_UPDATE;

// The default is stored as given and is not checked against the list.
SimChoice list_long(std::initializer_list<LONG> values, LONG def)
{
    SimChoice c;
    for (LONG v : values)
        c.items.push_back(SimValue::Long(v));
    c.def = SimValue::Long(def);
    return c;
}

SimChoice range_long(LONG min, LONG max, LONG def)
{
    SimChoice c;
    c.kind = SimChoiceKind::Range;
    c.min = SimValue::Long(min);
    c.max = SimValue::Long(max);
    c.step = SimValue::Long(1);
    c.def = SimValue::Long(def);
    return c;
}

// Resolutions are RATIONAL tags, so 300 dpi is held as 300/1.
SimChoice list_dpi(std::initializer_list<LONG> values, LONG def)
{
    SimChoice c;
    for (LONG v : values)
        c.items.push_back(SimValue::Rational(v, 1));
    c.def = SimValue::Rational(def, 1);
    return c;
}

SimChoice list_text(std::initializer_list<const char *> texts, const char *def)
{
    SimChoice c;
    for (const char *t : texts)
        c.items.push_back(SimValue::Text(t));
    c.def = SimValue::Text(def);
    return c;
}

// The pages in force when the row is made; the first is the default.
SimChoice page_names()
{
    // The names are copied, so a row made earlier does not follow a later change of the page list.
    // With no pages the default is the empty text.
    SimChoice c;
    for (const SimPageSize &p : sim_feeder_pages())
        c.items.push_back(SimValue::Text(p.name.c_str()));
    c.def = c.items.empty() ? SimValue::Text("") : c.items.front();
    return c;
}

// A free text: its choice is its current value, its default the empty text.
SimChoice current_text(const SimTagDriver &d, const SimTagRow &row, int version)
{
    // Whatever text was set last is the single entry, so the current value is in the choice
    // whatever it is, while the default need not be.
    SimChoice c;
    c.items.push_back(d.Get(row.tag, version));
    c.def = SimValue::Text("");
    return c;
}

// ---- geometry ----
//
// As for every ISIS driver, the area tags and the resolutions are the
// delivered image's: x across the data as DataOrientation turns it from
// ScanOrientation, y along it. A turn of a quarter has x run along the
// sheet; a new orientation puts the area to the page.

// The data's x runs along the sheet.
bool turned_quarter(const SimTagDriver &d)
{
    // Only an odd number of quarter turns swaps the axes; a half turn leaves x running across the
    // sheet.
    return sim_quarter_turns(d.GetLong(FT_SCAN_ORIENTATION, 0), d.GetLong(FT_DATA_ORIENTATION, 0)) % 2 != 0;
}

// The sheet's own axis (x across it) of the data's x or y.
bool sheet_x(const SimTagDriver &d, bool x) { return x != turned_quarter(d); }

// A denominator of 0 falls back to 300 dpi, so the pixel sums below have a usable resolution.
double dpi(const SimTagDriver &d, WORD tag, int version)
{
    SimValue r = d.Get(tag, version);
    return r.d ? double(r.l) / r.d : 300.0;
}

// Rounds down, with a small allowance for binary fractions: 0.29 inch at 100 dpi comes out as
// 28.999999999999996 and would otherwise lose a pixel instead of giving 29.
LONG pixels(double inches, double resolution) { return LONG(std::floor(inches * resolution + 1e-6)); }

// The margin on both sides together, in pixels of the size's own axis. One margin is rounded down
// before it is doubled, so the total is exactly twice the shift that sim_feeder_image applies to
// the origin.
LONG overscan_pixels(const SimTagDriver &d, WORD tag, int version)
{
    if (d.GetLong(FT_OVERSCAN, 0) == 0)
        return 0;
    return 2 * pixels(kOverscan, dpi(d, tag == FT_IMAGE_WIDTH ? FT_XRESOLUTION : FT_YRESOLUTION, version));
}

// The page's extent along the data's x or y in pixels of the version, at
// least the smallest area.
LONG page_extent(const SimTagDriver &d, bool x, int version)
{
    // PageSize has one value for all windows, hence version 0; the resolution is that of the
    // version asked for. A page of 8.5 x 11 inches at 300 dpi gives 2550 for x and 3300 for y, and
    // the reverse after a quarter turn.
    SimPageSize page = sim_find_page(d.Get(FT_PAGE_SIZE, 0).text);
    double res = dpi(d, x ? FT_XRESOLUTION : FT_YRESOLUTION, version);
    return std::max(pixels(kFeederMinSize, res), pixels(sheet_x(d, x) ? page.width : page.length, res));
}

// The area's ranges; the sizes default to the page's.
SimChoice area_choice(const SimTagDriver &d, const SimTagRow &row, int version)
{
    // The two x tags use the x resolution, the two y tags the y resolution. Which limit of the
    // feeder applies, width or length, depends on the orientation as well.
    bool x = row.tag == FT_XPOSITION || row.tag == FT_IMAGE_WIDTH;
    double res = dpi(d, x ? FT_XRESOLUTION : FT_YRESOLUTION, version);
    LONG max = pixels(sheet_x(d, x) ? kFeederMaxWidth : kFeederMaxLength, res);
    LONG min = pixels(kFeederMinSize, res);
    // A position stops one smallest area short of the far edge, so that an area of at least that
    // size still fits behind it.
    if (row.tag == FT_XPOSITION || row.tag == FT_YPOSITION)
        return range_long(0, max - min, 0);
    // A page larger than the feeder's limit would put the default outside the range, so it is cut
    // to the maximum.
    return range_long(min, max, std::min(max, page_extent(d, x, version)));
}

// While the overscan is on, sizes read larger than they are set.
SimValue size_out(const SimTagDriver &d, const SimTagRow &row, int version, const SimValue &v)
{
    // Must stay the exact inverse of size_in: with a total margin of 2m pixels, a stored 2550
    // reads as 2550 + 2m, and setting that value stores 2550 again.
    return SimValue::Long(v.l + overscan_pixels(d, row.tag, version));
}

// Takes the margin off before the size is stored, so switching the overscan on or off needs no
// rewrite of the stored sizes.
SimValue size_in(const SimTagDriver &d, const SimTagRow &row, int version, const SimValue &v)
{
    return SimValue::Long(v.l - overscan_pixels(d, row.tag, version));
}

// The area of one version follows the page.
void area_to_page(SimTagDriver &d, int version)
{
    // Resets all four tags together, since an old position could push a page-sized area off the
    // page.
    d.Put(FT_XPOSITION, version, SimValue::Long(0));
    d.Put(FT_YPOSITION, version, SimValue::Long(0));
    d.Put(FT_IMAGE_WIDTH, version, SimValue::Long(page_extent(d, true, version)));
    d.Put(FT_IMAGE_LENGTH, version, SimValue::Long(page_extent(d, false, version)));
}

void page_changed(SimTagDriver &d, const SimTagRow &, int, const SimValue &)
{
    // The page is common to all windows but the area is not, so every version is refitted, each at
    // its own resolution. The old value is not looked at: setting the same page again also puts
    // the area back to the page.
    for (LONG w = SIM_WINDOW_MIN; w <= SIM_WINDOW_MAX; ++w)
        area_to_page(d, SimTagDriver::VersionOf(w));
}

// A new orientation turns the data's frame: the area goes to the page.
void orientation_changed(SimTagDriver &d, const SimTagRow &row, int version, const SimValue &old)
{
    // Setting the orientation to the value it already has keeps an area the driver chose; without
    // this test the area would be lost.
    if (!sim_same(row.type, d.Get(row.tag, version), old))
        page_changed(d, row, version, old);
}

// A new resolution keeps the area in inches.
void resolution_changed(SimTagDriver &d, const SimTagRow &row, int version, const SimValue &old)
{
    SimValue now = d.Get(row.tag, version);
    // Without a usable old and new value there is no ratio, and the area keeps its pixel counts.
    // The test also guards the divisions below.
    if (old.l <= 0 || now.d == 0 || old.d == 0)
        return;
    // From 300 to 200 dpi the scale is 2/3, so a width of 2550 becomes 1700 and still means 8.5
    // inches.
    double scale = (double(now.l) / now.d) / (double(old.l) / old.d);
    WORD position = row.tag == FT_XRESOLUTION ? FT_XPOSITION : FT_YPOSITION;
    WORD size = row.tag == FT_XRESOLUTION ? FT_IMAGE_WIDTH : FT_IMAGE_LENGTH;
    // Rounds to the nearest pixel because the scale is seldom exact in binary; cutting off could
    // give 1699 for 1700. Only the axis of the changed resolution is touched.
    d.Put(position, version, SimValue::Long(LONG(std::lround(d.Get(position, version).l * scale))));
    d.Put(size, version, SimValue::Long(LONG(std::lround(d.Get(size, version).l * scale))));
}

// ---- image format ----

SimChoice bits_choice(const SimTagDriver &d, const SimTagRow &, int)
{
    // Colour comes with 8 bits per sample only; one sample allows 1 bit or 8 bits and defaults to
    // 1.
    return d.GetLong(FT_SAMPLES_PER_PIXEL, 0) == 3 ? list_long({8}, 8) : list_long({1, 8}, 1);
}

// Colour allows the value 2 alone, one sample 0 or 1. format_changed moves the stored value across
// when the number of samples changes, so that it stays within this choice.
SimChoice photometric_choice(const SimTagDriver &d, const SimTagRow &, int)
{
    return d.GetLong(FT_SAMPLES_PER_PIXEL, 0) == 3 ? list_long({2}, 2) : list_long({0, 1}, 0);
}

// Automatic colour detection exists for 24-bit colour only.
SimChoice page_type_choice(const SimTagDriver &d, const SimTagRow &, int)
{
    bool colour = d.GetLong(FT_SAMPLES_PER_PIXEL, 0) == 3 && d.GetLong(FT_BITS_PER_SAMPLE, 0) == 8;
    return colour ? list_long({0, 1}, 0) : list_long({0}, 0);
}

// A set that keeps the value changes nothing else.
void format_changed(SimTagDriver &d, const SimTagRow &row, int version, const SimValue &old)
{
    // The new value is already stored when this runs, so it is compared with the old one handed
    // in.
    if (sim_same(row.type, d.Get(row.tag, version), old))
        return;
    // Going from 1 sample to 3 with 1 bit and photometric 0 ends at 8 bits and photometric 2.
    // Going back keeps the 8 bits, sets photometric to 0 and turns the page type detection off.
    bool colour = d.GetLong(FT_SAMPLES_PER_PIXEL, 0) == 3;
    if (colour && d.GetLong(FT_BITS_PER_SAMPLE, 0) != 8)
        d.Put(FT_BITS_PER_SAMPLE, 0, SimValue::Long(8));
    LONG photometric = d.GetLong(FT_PHOTOMETRIC, 0);
    if (colour && photometric != 2)
        d.Put(FT_PHOTOMETRIC, 0, SimValue::Long(2));
    if (!colour && photometric == 2)
        d.Put(FT_PHOTOMETRIC, 0, SimValue::Long(0));
    // Comes last because it must see the bits as corrected above; tested earlier, a change from
    // 1-bit to colour would clear the detection needlessly.
    if (!(colour && d.GetLong(FT_BITS_PER_SAMPLE, 0) == 8))
        d.Put(FT_DETECT_PAGE_TYPE, 0, SimValue::Long(0));
}

SimTagRow row(WORD tag, const char *name, WORD type, unsigned flags, LONG route, SimChoice choice)
{
    SimTagRow r;
    r.tag = tag;
    r.name = name;
    r.type = type;
    r.flags = flags;
    r.route = route;
    r.choice = choice;
    return r;
}

// Sets all four functions at once, so a second call on the same row would wipe what the first one
// set. A null leaves that part of the row without special handling.
SimTagRow with(SimTagRow r, SimChoiceFn dynamic, SimChangedFn changed, SimMapFn onGet = nullptr,
               SimMapFn onSet = nullptr)
{
    r.dynamic = dynamic;
    r.changed = changed;
    r.onGet = onGet;
    r.onSet = onSet;
    return r;
}

// The row's save and restore also keep these tags.
SimTagRow couple(SimTagRow r, std::initializer_list<WORD> tags)
{
    // The list has to name the tags that the row's change handler writes. Setting SamplesPerPixel
    // can alter three others through format_changed, so restoring it alone would not bring back
    // the old format.
    r.coupled = tags;
    return r;
}

constexpr WORD L = TIFF_LONG;
constexpr WORD R = TIFF_RATIONAL;
constexpr WORD A = TIFF_ASCII;
// W gives a tag one value per window version; without it the tag has a single value, read as
// version 0. The handlers above rely on this split when they pass version 0 for page, orientation
// and format.
constexpr unsigned W = SIM_WINDOWED;
constexpr unsigned SV = SIM_SAVED;
constexpr unsigned RO = SIM_READONLY;
constexpr unsigned FT = SIM_FREE_TEXT;

// One row per tag, in the order the feeder lists them. Rows that others
// depend on (Window, resolutions, orientation, page size) come first.
std::vector<SimTagRow> build_rows()
{
    // Shared by both resolution rows. A named initializer_list keeps its values alive until the
    // function returns, and list_dpi copies them into the row.
    const std::initializer_list<LONG> dpis = {100, 150, 200, 240, 300, 400, 600};
    // Rows with an empty SimChoice carry a function instead, because their choice depends on other
    // tags: the area on page, resolution and orientation, the format on the samples. Tags without
    // SV, such as Window, Overscan and ModeLimit, are not marked as saved.
    return {
        row(FT_WINDOW, "Window", L, 0, S | I, range_long(SIM_WINDOW_MIN, SIM_WINDOW_MAX, 0)),
        row(FT_SUB_WINDOW, "SubWindow", L, 0, S | I, list_long({0}, 0)),
        row(FT_WINDOW_COUNT_FRONT, "WindowCountFront", L, SV, S, range_long(1, 2, 1)),
        row(FT_WINDOW_COUNT_BACK, "WindowCountBack", L, SV, S, range_long(1, 2, 1)),
        with(row(FT_XRESOLUTION, "XResolution", R, W | SV, S | P, list_dpi(dpis, 300)), nullptr, resolution_changed),
        with(row(FT_YRESOLUTION, "YResolution", R, W | SV, S | P, list_dpi(dpis, 300)), nullptr, resolution_changed),
        with(row(FT_SCAN_ORIENTATION, "ScanOrientation", L, SV, S, list_long({1, 2, 3, 4}, 1)), nullptr,
             orientation_changed),
        with(row(FT_DATA_ORIENTATION, "DataOrientation", L, SV, S, list_long({1, 2, 3, 4}, 1)), nullptr,
             orientation_changed),
        with(row(FT_PAGE_SIZE, "PageSize", A, SV, S | P, page_names()), nullptr, page_changed),
        with(row(FT_XPOSITION, "XPosition", L, W | SV, S | P, SimChoice()), area_choice, nullptr),
        with(row(FT_YPOSITION, "YPosition", L, W | SV, S | P, SimChoice()), area_choice, nullptr),
        with(row(FT_IMAGE_WIDTH, "ImageWidth", L, W | SV, S | P, SimChoice()), area_choice, nullptr, size_out, size_in),
        with(row(FT_IMAGE_LENGTH, "ImageLength", L, W | SV, S | P, SimChoice()), area_choice, nullptr, size_out,
             size_in),
        couple(with(row(FT_SAMPLES_PER_PIXEL, "SamplesPerPixel", L, SV, S, list_long({1, 3}, 1)), nullptr,
                    format_changed),
               {FT_BITS_PER_SAMPLE, FT_PHOTOMETRIC, FT_DETECT_PAGE_TYPE}),
        couple(with(row(FT_BITS_PER_SAMPLE, "BitsPerSample", L, SV, S, SimChoice()), bits_choice, format_changed),
               {FT_PHOTOMETRIC, FT_DETECT_PAGE_TYPE}),
        row(FT_COMPRESSION, "Compression", L, 0, S, list_long({1}, 1)),
        with(row(FT_PHOTOMETRIC, "PhotoMetric", L, SV, S, SimChoice()), photometric_choice, nullptr),
        row(FT_FILL_ORDER, "FillOrder", L, 0, S, list_long({1}, 1)),
        row(FT_PLANAR_CONFIGURATION, "PlanarConfiguration", L, 0, S, list_long({1}, 1)),
        row(FT_DITHER, "Dither", A, SV, S, list_text({"None", "Error Diffusion"}, "None")),
        row(FT_CONTRAST, "Contrast", L, SV, S, range_long(1, 7, 4)),
        row(FT_BRIGHTNESS, "Brightness", L, SV, S, range_long(1, 255, 128)),
        row(FT_UNITS, "Units", L, SV, S, list_long({0, 1, 2, 3}, 1)),
        row(FT_FEEDER, "Feeder", L, RO, B, list_long({kFeederCapabilities}, kFeederCapabilities)),
        row(FT_SCAN_TYPE, "ScanType", L, SV, B, list_long({3, 4, 5, 6}, 3)),
        row(FT_SCAN_AHEAD, "ScanAhead", L, SV, S, list_long({0, 1}, 0)),
        row(FT_SCAN_AHEAD_MAX_PAGES, "ScanAheadMaxPages", L, 0, S, range_long(1, 50, 10)),
        row(FT_DETECT_JOB_SEP, "DetectJobSep", L, SV, S, list_long({0}, 0)),
        row(FT_AUTO_SIZE, "AutoSize", L, SV, S, list_long({0, 1}, 0)),
        row(FT_AUTO_DIRECTION, "AutoDirection", L, SV, S, list_long({0, 1}, 0)),
        row(FT_DISABLE_TAGS, "DisableTags", L, 0, S, range_long(0, 0xFF, 0)),
        row(FT_TWAIN_SCAN_MODE, "TwainScanMode", L, SV, S, list_long({0, 1}, 0)),
        // Modes the feeder refuses: 0x1 black and white, 0x80 grey, 0x800000 colour.
        row(FT_MODE_LIMIT, "ModeLimit", L, 0, S,
            list_long({0, 0x1, 0x80, 0x81, 0x800000, 0x800001, 0x800080, 0x800081}, 0)),
        row(FT_GAMMA, "Gamma", L, SV, F, list_long({0, 1, 2}, 0)),
        row(FT_FOLIO, "Folio", L, SV, F, list_long({0, 1}, 0)),
        row(FT_TEXT_ENHANCE_KIND, "TextEnhanceKind", L, SV, F, list_long({1, 2, 3, 4}, 1)),
        row(FT_TEXT_ENHANCE_BRIGHTNESS, "TextEnhanceBrightness", L, SV, F, range_long(1, 255, 128)),
        row(FT_TEXT_ENHANCE_CONTRAST, "TextEnhanceContrast", L, SV, F, range_long(1, 255, 128)),
        row(FT_FIRMWARE_VERSION, "FirmwareVersion", A, RO, F | I, list_text({"1.05"}, "1.05")),
        with(row(FT_IMPRINTER_TEXT, "ImprinterText", A, SV | FT, F, SimChoice()), current_text, nullptr),
        row(FT_DESKEW, "Deskew", L, SV, F, list_long({0, 1}, 0)),
        row(FT_MANUAL_FEED, "ManualFeed", L, SV, F, list_long({0, 1, 2}, 0)),
        row(FT_TEXT_ENHANCE, "TextEnhance", L, SV, F, list_long({0, 1}, 0)),
        row(FT_OVERSCAN, "Overscan", L, 0, F | I, list_long({0, 1}, 0)),
        row(FT_SKIP_BLANK, "SkipBlankPage", L, SV, F, list_long({0, 1}, 0)),
        with(row(FT_DETECT_PAGE_TYPE, "DetectPageType", L, SV, F, SimChoice()), page_type_choice, nullptr),
    };
}

// The barcode options 5343 to 5366: switches, and three levels. 5361 and
// 5363 are other tags (NopageTimeout, the driver's; TwainScanMode).
const char *const kBarcodeOptionNames[] = {
    "BarcodeOption01", "BarcodeOption02", "BarcodeOption03", "BarcodeOption04", "BarcodeOption05",
    "BarcodeOption06", "BarcodeOption07", "BarcodeOption08", "BarcodeOption09", "BarcodeOption10",
    "BarcodeOption11", "BarcodeOption12", "BarcodeOption13", "BarcodeOption14", "BarcodeOption15",
    "BarcodeOption16", "BarcodeOption17", "BarcodeOption18", nullptr /* 5361 */, "BarcodeOption20",
    nullptr /* 5363 */, "BarcodeOption22", "BarcodeOption23", "BarcodeOption24",
};
// The names are found by position, tag minus first tag, so the null entries must stay: 5362 is at
// index 19 and gets "BarcodeOption20". Dropping a null would shift every later name, and this
// check then stops the build.
static_assert(sizeof kBarcodeOptionNames / sizeof kBarcodeOptionNames[0] ==
                  FT_BARCODE_OPTION_LAST - FT_BARCODE_OPTION_FIRST + 1,
              "one name per barcode option");

// These three take 0 to 3 where the other options are switches of 0 and 1.
bool is_barcode_level(WORD tag) { return tag == 5354 || tag == 5365 || tag == 5366; }
// TwainScanMode already has its row in build_rows, and a second one would list the tag twice. 5361
// gets no row at all, so its route lookup answers -1 and it counts as the driver's own.
bool is_barcode_option(WORD tag) { return tag != 5361 && tag != FT_TWAIN_SCAN_MODE; }

// The feeder's image options and barcode settings: one value per Window,
// neither routed to the flatbed nor saved with the settings.
std::vector<SimTagRow> option_rows()
{
    // None of these rows has a change handler or a computed choice, so setting one leaves the
    // other tags as they are.
    std::vector<SimTagRow> rows = {
        row(FT_EDGE_EMPHASIS, "EdgeEmphasis", L, W, F, list_long({0, 1}, 0)),
        row(FT_EDGE_EMPHASIS_LEVEL, "EdgeEmphasisLevel", L, W, F, range_long(0, 7, 1)),
        row(FT_MOIRE_REDUCTION, "MoireReduction", L, W, F, list_long({0, 1, 2, 3}, 0)),
        row(FT_ERASE_BACK_PAGE, "EraseBackPage", L, W, F, list_long({0, 1}, 0)),
        row(FT_ERASE_BACK_PAGE_LEVEL, "EraseBackPageLevel", L, W, F, range_long(0, 9, 1)),
        row(FT_PAGE_TYPE_LEVEL, "PageTypeLevel", L, W, F, range_long(0, 3, 1)),
        row(FT_PAGE_TYPE_SENSITIVITY, "PageTypeSensitivity", L, W, F, range_long(0, 9, 5)),
        row(FT_COLOR_DROP_OUT, "ColorDropOut", L, W, F, list_long({0, 1, 2, 3}, 0)),
        row(FT_COLOR_ENHANCE, "ColorEnhance", L, W, F, list_long({0, 1, 2, 3}, 0)),
        row(FT_DELETE_HOLE, "DeleteHole", L, W, F, list_long({0, 1}, 0)),
        row(FT_REMOVE_BORDER, "RemoveBorder", L, W, F, list_long({0, 1}, 0)),
        row(FT_BARCODE, "Barcode", L, W, F, list_long({0, 1}, 0)),
        row(FT_BARCODE_TYPES, "BarcodeTypes", L, W, F, range_long(0, 40, 0)),
        row(FT_BARCODE_COUNT, "BarcodeCount", L, W, F, range_long(0, 8, 1)),
        row(FT_BARCODE_ORIENTATION, "BarcodeOrientation", L, W, F, range_long(0, 4, 1)),
        row(FT_BARCODE_AREA, "BarcodeArea", L, W, F, list_long({0, 1, 2}, 0)),
        row(FT_BARCODE_AREA_LEFT, "BarcodeAreaLeft", L, W, F, range_long(0, 10200, 0)),
        row(FT_BARCODE_AREA_TOP, "BarcodeAreaTop", L, W, F, range_long(0, 16800, 0)),
        row(FT_BARCODE_AREA_WIDTH, "BarcodeAreaWidth", L, W, F, range_long(0, 10200, 0)),
        row(FT_BARCODE_AREA_LENGTH, "BarcodeAreaLength", L, W, F, range_long(0, 16800, 0)),
        row(FT_GAMMA_RED, "GammaRed", L, W, F, range_long(0, 255, 0)),
        row(FT_GAMMA_GREEN, "GammaGreen", L, W, F, range_long(0, 255, 0)),
        row(FT_GAMMA_BLUE, "GammaBlue", L, W, F, range_long(0, 255, 0)),
        row(FT_GAMMA_MONO, "GammaMono", L, W, F, range_long(0, 255, 0)),
        row(FT_COMPRESSION_QUALITY, "CompressionQuality", L, W, F, range_long(1, 100, 80)),
    };
    // Adds 22 rows for the 24 numbers in the span. The two skipped numbers are those with a null
    // name, so no row is made without a name.
    for (WORD tag = FT_BARCODE_OPTION_FIRST; tag <= FT_BARCODE_OPTION_LAST; ++tag)
        if (is_barcode_option(tag))
            rows.push_back(row(tag, kBarcodeOptionNames[tag - FT_BARCODE_OPTION_FIRST], L, W, F,
                               is_barcode_level(tag) ? list_long({0, 1, 2, 3}, 0) : list_long({0, 1}, 0)));
    return rows;
}

std::vector<SimTagRow> all_rows()
{
    std::vector<SimTagRow> rows = build_rows();
    // The options are appended after the main rows, which keeps the tags that others depend on at
    // the front.
    for (SimTagRow &r : option_rows())
        rows.push_back(r);
    return rows;
}

} // namespace

// Builds the rows afresh on each call, so PageSize offers the pages in force at that moment.
std::vector<SimTagRow> sim_feeder_rows() { return all_rows(); }

SimScanSetup sim_feeder_image(const SimTagDriver &d, LONG window)
{
    // Window 0 takes the resolution and area of window 1.
    int version = SimTagDriver::VersionOf(window == 0 ? 1 : window);
    SimScanSetup setup;
    setup.xres = dpi(d, FT_XRESOLUTION, version);
    setup.yres = dpi(d, FT_YRESOLUTION, version);
    setup.x = d.Get(FT_XPOSITION, version).l;
    setup.y = d.Get(FT_YPOSITION, version).l;
    // Get returns the size as stored, without the margin, so the margin is added here just as
    // size_out does for a reader.
    setup.width = d.Get(FT_IMAGE_WIDTH, version).l + overscan_pixels(d, FT_IMAGE_WIDTH, version);
    setup.length = d.Get(FT_IMAGE_LENGTH, version).l + overscan_pixels(d, FT_IMAGE_LENGTH, version);
    if (d.GetLong(FT_OVERSCAN, 0)) {
        // The origin moves out by one margin while the size grew by two, so the set area stays in
        // the middle. At position 0 the origin becomes negative, that is, it lies outside the
        // sheet.
        setup.x -= pixels(kOverscan, setup.xres);
        setup.y -= pixels(kOverscan, setup.yres);
    }
    setup.samples = d.GetLong(FT_SAMPLES_PER_PIXEL, 0);
    setup.bits = d.GetLong(FT_BITS_PER_SAMPLE, 0);
    setup.photometric = d.GetLong(FT_PHOTOMETRIC, 0);
    // The dither setting counts for 1-bit images only; at 8 bits it stays stored but has no effect
    // on the scan.
    setup.errorDiffusion = setup.bits == 1 && d.Get(FT_DITHER, 0).text == "Error Diffusion";
    setup.brightness = d.GetLong(FT_BRIGHTNESS, 0);
    setup.contrast = d.GetLong(FT_CONTRAST, 0);
    setup.quarterTurns = sim_quarter_turns(d.GetLong(FT_SCAN_ORIENTATION, 0), d.GetLong(FT_DATA_ORIENTATION, 0));
    return setup;
}

namespace {

// The built-in row of a tag, or null.
const SimTagRow *built_in_row(WORD tag)
{
    // Built at the first lookup and kept, so its PageSize names may be out of date after the pages
    // change. That does no harm as long as callers take only the route and the type, which do not
    // vary.
    static const std::vector<SimTagRow> rows = all_rows();
    for (const SimTagRow &r : rows)
        if (r.tag == tag)
            return &r;
    return nullptr;
}

} // namespace

LONG sim_feeder_route(WORD tag)
{
    const SimTagRow *r = built_in_row(tag);
    // 0 is a real answer here, the shared route, so a missing tag needs the negative value; the
    // routing code turns it into flatbed only.
    return r ? r->route : -1;
}

WORD sim_feeder_type(WORD tag)
{
    const SimTagRow *r = built_in_row(tag);
    // No TIFF type has the number 0, so it can stand for a tag the feeder lacks;
    // DovTestSetFeederChoiceEx refuses such a tag on that ground.
    return r ? r->type : 0;
}
