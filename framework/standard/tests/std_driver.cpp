/*
 * Builds and starts the driver that the standard-tag tests run against. SDKCreateDriver makes it,
 * and StartDriver then fills the capabilities, lets the test change them, numbers and caches the
 * tags, initialises them and applies their defaults, in that order. What a test wants changed
 * travels through the one StdSetup object of the program, which is read at the start and also
 * counts the living drivers. The geometry methods answer from the driver's own fields and from its
 * inch tags.
 */
#include "std_driver.h"

#include "default_values.h"
#include "driver_factory.h"

namespace {

// The model section of the test device: two pages and the scanner's limits.
const SDKDefaultValueRowC kDefaultTable[] = {
    SDKDefaultGroup(150),
    SDKDefaultText(3000, "Letter - 8.5 x 11 in,8 1/2 in,11 in"),
    SDKDefaultText(3001, "Letter - 8.5 x 11 in,8 1/2 in,11 in"),
    SDKDefaultText(3002, "A4 - 210 x 297 mm,8.27 in,11.69 in"),
    SDKDefaultText(3102, "8 1/2 in"),
    SDKDefaultText(3106, "14 in"),
    SDKDefaultEnd(),
};

// The tags that a driver start caches by name.
struct CacheRow {
    // Must match the name that the tag was given in the driver's declaration, letter for letter,
    // because the lookup goes by this text.
    const char *name;
    // A pointer to a member of the base driver, so one loop can fill every slot.
    SDKTagBaseC *SDKDriverBaseC::*slot;
};

// The row of two null pointers ends the table: the loop in StartDriver stops at a null name, so
// new rows go above it.
const CacheRow kCached[] = {
    {"WindowCountFront", &SDKDriverBaseC::m_tagWindowCountFront},
    {"WindowCountBack", &SDKDriverBaseC::m_tagWindowCountBack},
    {"ScanType", &SDKDriverBaseC::m_tagScanType},
    {"ScanOrientation", &SDKDriverBaseC::m_tagScanOrientation},
    {"DataOrientation", &SDKDriverBaseC::m_tagDataOrientation},
    {"FilterChain", &SDKDriverBaseC::m_tagFilterChain},
    {"FilterChainEnabled", &SDKDriverBaseC::m_tagFilterChainEnabled},
    {"BarcodeEnabled", &SDKDriverBaseC::m_tagBarcodeEnabled},
    {"AnyFilterConfigureDlg", &SDKDriverBaseC::m_tagAnyFilterConfigureDlg},
    {"AnyFilterEnabled", &SDKDriverBaseC::m_tagAnyFilterEnabled},
    {"BarcodeTypes", &SDKDriverBaseC::m_tagBarcodeTypes},
    {"PreviewSpeed", &SDKDriverBaseC::m_tagPreviewSpeed},
    {"SamplesPerPixel", &SDKDriverBaseC::m_tagSamplesPerPixel},
    {"BitsPerSample", &SDKDriverBaseC::m_tagBitsPerSample},
    {"Mode", &SDKDriverBaseC::m_tagMode},
    {"Compression", &SDKDriverBaseC::m_tagCompression},
    {"Group3Options", &SDKDriverBaseC::m_tagGroup3Options},
    {"PhotoMetric", &SDKDriverBaseC::m_tagPhotoMetric},
    {"ColorReductMethod", &SDKDriverBaseC::m_tagColorReductMethod},
    {"ScanBitsPerPixel", &SDKDriverBaseC::m_tagScanBitsPerPixel},
    {"ModeLimit", &SDKDriverBaseC::m_tagModeLimit},
    {"XResolution", &SDKDriverBaseC::m_tagXResolution},
    {"YResolution", &SDKDriverBaseC::m_tagYResolution},
    {"UseOldAffects", &SDKDriverBaseC::m_tagUseOldAffects},
    {"NopageTimeout", &SDKDriverBaseC::m_tagNopageTimeout},
    {"JobSepDetected", &SDKDriverBaseC::m_tagJobSepDetected},
    {"DetectJobSep", &SDKDriverBaseC::m_tagDetectJobSep},
    {"Units", &SDKDriverBaseC::m_tagUnits},
    {"PageSize", &SDKDriverBaseC::m_tagPageSize},
    {"XPosition", &SDKDriverBaseC::m_tagXPosition},
    {"YPosition", &SDKDriverBaseC::m_tagYPosition},
    {"ImageWidth", &SDKDriverBaseC::m_tagImageWidth},
    {"ImageLength", &SDKDriverBaseC::m_tagImageLength},
    {"XPositionInch", &SDKDriverBaseC::m_tagXPositionInch},
    {"YPositionInch", &SDKDriverBaseC::m_tagYPositionInch},
    {"ImageWidthInch", &SDKDriverBaseC::m_tagImageWidthInch},
    {"ImageLengthInch", &SDKDriverBaseC::m_tagImageLengthInch},
    {"Brightness", &SDKDriverBaseC::m_tagBrightness},
    {"BrightnessAuto", &SDKDriverBaseC::m_tagBrightnessAuto},
    {"BrightnessManual", &SDKDriverBaseC::m_tagBrightnessManual},
    {"Contrast", &SDKDriverBaseC::m_tagContrast},
    {"ContrastAuto", &SDKDriverBaseC::m_tagContrastAuto},
    {"ContrastManual", &SDKDriverBaseC::m_tagContrastManual},
    {"Switch5632", &SDKDriverBaseC::m_tag5632},
    {nullptr, nullptr},
};

// Two models, numbered 150 and 151. The default is a copy of the first, so the list has to be
// filled before it; 150 is also the group of kDefaultTable and the model index that StartDriver
// sets.
FixtureChoice config_entries()
{
    FixtureChoice c;
    c.kind = FixtureChoice::AsciiList;
    c.items.emplace_back("Model A on None", 150, 0);
    c.items.emplace_back("Model B on None", 151, 0);
    c.defaultItem = c.items[0];
    return c;
}

// The four values are positional: default, minimum, maximum, step. range_set(200, 50, 600, 50)
// therefore stores 200, 50, 600, 50, and kind 0 tells such a range from a list, which has kind 1.
SDKResolutionSetC range_set(LONG def, LONG minimum, LONG maximum, LONG step)
{
    SDKResolutionSetC s;
    s.kind = 0;
    for (LONG v : {def, minimum, maximum, step})
        s.values.emplace_back(v);
    return s;
}

} // namespace

StdSetup &std_setup()
{
    // Made on first use and shared by the whole program, so callback and table stay in force for
    // later drivers until they are replaced.
    static StdSetup s;
    return s;
}

void std_default_caps(StdDriver &d)
{
    SDKCapabilitiesC &c = d.m_caps;
    // Starts from fresh capabilities, because everything below appends: a second call would
    // otherwise double each list. Anything put into m_caps earlier is lost, so a test makes its
    // changes after this function.
    c = SDKCapabilitiesC();
    for (LONG v : {1, 3})
        c.sampleCounts.Append(v);
    for (LONG v : {1, 4, 8}) {
        c.grayDepths.Append(v);
        c.stdGrayDepths.Append(v);
    }
    for (LONG v : {4, 8})
        c.colourDepths.Append(v);
    c.stdColourDepths.Append(8);
    for (LONG v : {0x101, 0x104, 0x108, 0x304, 0x308, 0xC030108, 0x20108})
        c.modes.Append(v);
    c.paletteModeCount = 2;
    // 0x304 is offered above but is not among the standard modes, just as colour depth 4 is
    // missing from the standard depths, so a mix-up of the two lists shows.
    for (LONG v : {0x101, 0x104, 0x108, 0x308, 0xC030108, 0x20108})
        c.stdModes.Append(v);
    c.kindValues[0] = 0;
    c.kindValues[1] = 1;
    c.kindValues[2] = 2;
    for (LONG v : {1, 3, 4})
        c.compressions[SDK_KIND_BITONAL].Append(v);
    c.compressions[SDK_KIND_GRAY].Append(1);
    c.compressions[SDK_KIND_COLOUR].Append(1);
    c.group3OneD = true;
    c.group4 = true;
    c.planar.Append(1);
    c.planar.Append(2);
    c.chunky = true;
    c.dithers.emplace_back("None", 1, 0);
    c.dithers.emplace_back("Bayer", 2, 0);
    c.brightnessAuto[0] = c.brightnessAuto[1] = c.brightnessAuto[2] = true;
    const LONG brightness[] = {255, 0, 115, 128, 150};
    std::copy(std::begin(brightness), std::end(brightness), c.brightnessValues);
    // Entry 0 is left out, whereas brightness has automatic for all three.
    c.contrastAuto[1] = c.contrastAuto[2] = true;
    c.contrastValues[0] = 255;
    c.contrastValues[1] = 0;
    for (LONG set = 0; set < SDK_RES_SETS; ++set)
        c.resolutions[set] = range_set(200, 50, 600, 50);
    // Replaces one of the ranges just set by a list, so that both forms occur. The first 200 sits
    // where range_set puts the default; the list proper is 100, 200, 300.
    SDKResolutionSetC &gray = c.resolutions[SDK_RES_X + SDK_KIND_GRAY];
    gray.kind = 1;
    gray.values.clear();
    for (LONG v : {200, 100, 200, 300})
        gray.values.emplace_back(v);
    for (LONG kind = 0; kind < SDK_KIND_COUNT; ++kind) {
        // Kind 0 gets resolution 50 and mode 1, kind 1 gets 75 and mode 2, so each kind can be
        // told from the others.
        c.previewResolution[kind] = SDKRationalC(50 + 25 * kind);
        c.previewMode[kind] = kind + 1;
    }
    c.scanTypes.Append(0);
    // These members belong to the driver and not to m_caps, so the assignment at the top does not
    // reset them.
    d.m_modeMask = 0x1 | 0x8 | 0x80 | 0x80000 | 0x800000 | 0xC0000000;
    d.m_colour3Bit = false;
    d.m_colour6Bit = true;
    d.m_paletteBits = 3;
}

// The two extra tags are made here because their choices are built at run time. The second has
// number 0 and is found by its name.
StdDriver::StdDriver()
    : config1(extras.Ascii("Config_1", 1537, config_entries())),
      anyFilterConfigureDlg(extras.Long("AnyFilterConfigureDlg", 0, FixtureChoice::MakeList({0, 1}, 0)))
{
    ++std_setup().live;
}

StdDriver::~StdDriver() { --std_setup().live; }

// What a driver start does for the standard tags: capability data, numbers,
// cached tags, Initialize with the bulk-loading flag, then the defaults.
void StdDriver::StartDriver()
{
    StdSetup &s = std_setup();
    // Set first, since GetDefaultValues hands out this pointer and gives null until now.
    table = s.table ? s.table : kDefaultTable;
    m_modelIndex = 150;
    // The defaults go in before the test's callback runs, so a callback states only what differs.
    std_default_caps(*this);
    GetPageSizeList();
    if (s.caps)
        s.caps(*this);
    // Comes after the callback, because some numbers depend on the capabilities: Window has one
    // only with certain scan-type bits.
    RenumberTags();
    m_tagWindow = FindTagByNameNE("Window");
    m_tagSubWindow = FindTagByNameNE("SubWindow");
    for (const CacheRow *row = kCached; row->name; ++row)
        this->*(row->slot) = FindTagByNameNE(row->name);
    {
        // The flag covers Initialize alone and drops at the end of the block. All tags are
        // initialised before the first default is set, since tags consult each other, as
        // ManualTimeout does with ManualFeed.
        SDKBulkLoadingScopeC bulk(this);
        for (LONG i = 0; i < GetTagCount(); ++i)
            GetTagEntry(i).tag->Initialize();
    }
    for (LONG i = 0; i < GetTagCount(); ++i)
        GetTagEntry(i).tag->SetDefault();
}

void StdDriver::AxisLimits(LONG axis, SDKRationalC &minimum, SDKRationalC &maximum)
{
    // Masking keeps the index within the two entries: axis 2 uses entry 0 and axis 3 entry 1.
    minimum = axisMinimum[axis & 1];
    maximum = axisMaximum[axis & 1];
}

void StdDriver::PixelLimits(LONG, LONG &minPixels, LONG &maxPixels, LONG &step, LONG &alignment)
{
    // Both axes get the same limits; the axis argument is ignored.
    minPixels = pixelMinimum;
    maxPixels = pixelMaximum;
    step = pixelStep;
    alignment = pixelAlignment;
}

LONG StdDriver::WindowPixels(LONG axis, bool extent)
{
    SDKAreaAxisC a = SDKAreaAxis(*this, axis);
    SDKTagBaseC *inch = extent ? a.sizeInch : a.positionInch;
    // A width of 8.5 inches at resolution 200 gives 1700. The axis must have its tags, as neither
    // pointer is checked.
    return (inch->GetRational(0) * a.resolution->GetRational(0)).ToLong();
}

// The same window answers 101700 here instead of 1700.
LONG StdDriver::OrientedWindowPixels(LONG axis, bool extent) { return WindowPixels(axis, extent) + kOriented; }

// The caller owns the driver. It has its tags but no capability data or cached tags until
// StartDriver has run.
SDKDriverBaseC *SDKCreateDriver() { return new StdDriver; }
