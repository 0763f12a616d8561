// The one table of the standard classes: one row per class, in the order of
// the framework's definitions. What a row cannot say is its class's own code.
#include "standard.h"

#include "raise.h"
#include "standard_private.h"

#include <iterator>

namespace {

using namespace sdkstd;

// Starts a row from the three values that every class gives; the calls chained after it in kRows
// add the rest. Those calls have to be constexpr too, because kRows is a constant expression. The
// number cannot serve as a key, since several rows, such as SDK_STD_VERSION and SDK_STD_MODE, pass
// 0; the row constant identifies the class.
constexpr SDKStdRowC Row(LONG row, const char *className, WORD number)
{
    // Fields not assigned below keep what SDKStdRowC gives them by default, so
    // SDK_STD_FILTER_CHAIN, which chains no call, is those defaults plus its three arguments. A
    // field added to the type needs an initial value there, or the table no longer compiles as a
    // constant.
    SDKStdRowC r;
    r.row = row;
    r.className = className;
    r.number = number;
    return r;
}

// Arguments for Saved. A row that leaves the call out takes the default of SDKStdRowC, as
// SDK_STD_PAGE_SIZE does, while SDK_STD_DEFAULT_PAGE_SIZE states kNo. Changing that default
// therefore changes the rows without the call and leaves the others as they are.
constexpr bool kYes = true;
constexpr bool kNo = false;

// A class finds its row by position: SDKStdLongTagC<SDK_STD_PREVIEW_SPEED> names one by its
// constant, so a new class needs its constant and its row at the same place. List gives the fixed
// values, then the default. Range gives minimum, maximum, step and default: with 100, 32000, 1 and
// 250 the default is point 150, as 100 + 1 * 150 = 250. Built names a function for a choice that
// depends on the driver, as ChoicePageSize does with the driver's own page list. Being constexpr,
// the table is complete before any static object's constructor runs.
constexpr SDKStdRowC kRows[] = {
    // ---- scan, feed and dialog offers ----
    Row(SDK_STD_VERSION, "SDKTagVersionC", 0).Built(ChoiceVersion),
    Row(SDK_STD_CONFIGURATIONS, "SDKTagConfigurationsC", 1536).Saved(kNo).Built(ChoiceConfigurations),
    Row(SDK_STD_FILTER_CHAIN_ENABLED, "SDKTagFilterChainEnabledC", 5409).List({0, 1}, 0),
    Row(SDK_STD_FILTER_CHAIN, "SDKTagFilterChainC", 5408),
    Row(SDK_STD_FILTER_CONFIGURE, "SDKTagFilterConfigureC", 5410).List({0, 1}, 0),
    Row(SDK_STD_ANY_FILTER_ENABLED, "SDKTagAnyFilterEnabledC", 0).List({0, 1}, 0),
    Row(SDK_STD_CODE_FILTERS, "SDKTagCodeFiltersC", 0).List({0, 1}, 0),
    Row(SDK_STD_BARCODE_ENABLED, "SDKTagBarcodeEnabledC", 0).List({0, 1}, 0),
    Row(SDK_STD_BARCODE_TYPES, "SDKTagBarcodeTypesC", 1692).Built(ChoiceBarcodeTypes),
    Row(SDK_STD_BARCODE_TYPE, "SDKTagBarcodeTypeC", 0).List({0, 1}, 0),
    Row(SDK_STD_CAPABILITY_CODE, "SDKTagCapabilityCodeC", 5375).Built(ChoiceCapabilityCode),
    Row(SDK_STD_SCAN_AHEAD, "SDKTagScanAheadC", 1293).Saved(kNo).List({0, 1}, 0),
    Row(SDK_STD_SCAN_AHEAD_MAX_PAGES, "SDKTagScanAheadMaxPagesC", 1404).Saved(kNo).Built(ChoiceScanAheadMaxPages),
    Row(SDK_STD_SCAN_AHEAD_PAGES, "SDKTagScanAheadPagesC", 1301).Saved(kNo),
    Row(SDK_STD_YIELD_PROC, "SDKTagYieldProcC", 1299).Saved(kNo),
    Row(SDK_STD_NOPAGE_TIMEOUT, "SDKTagNopageTimeoutC", 5361).Saved(kYes).Range(100, 32000, 1, 250),
    Row(SDK_STD_EXTENDED_DIALOG, "SDKTagExtendedDialogC", 1680).Saved(kNo).Dialog("EXTENDEDDIALOG"),
    Row(SDK_STD_MORE_SETTINGS, "SDKTagMoreSettingsC", 1298).Saved(kNo).Dialog("MOREDIALOG"),
    Row(SDK_STD_WIA_DIALOG, "SDKTagWiaDialogC", 1682).Saved(kNo).Dialog("WIADIALOG"),
    Row(SDK_STD_BUFSIZE, "SDKTagBufsizeC", 1287).Saved(kNo).List({8192}, 8192),
    Row(SDK_STD_FEEDER, "SDKTagFeederC", 1283).Saved(kNo).Built(ChoiceFeeder),
    Row(SDK_STD_SCAN_TYPE, "SDKTagScanTypeC", 1300).Saved(kYes).Built(ChoiceScanType).Texts(kScanTypeTexts),
    Row(SDK_STD_TWAIN_SCAN_MODE, "SDKTagTwainScanModeC", 5363).Built(ChoiceTwainScanMode).Texts(kTwainScanModeTexts),
    Row(SDK_STD_MAX_PAGES, "SDKTagMaxPagesC", 1284).Saved(kNo).Built(ChoiceMaxPages),

    // ---- image format ----
    Row(SDK_STD_SAMPLES_PER_PIXEL, "SDKTagSamplesPerPixelC", 277).Built(ChoiceSamplesPerPixel),
    Row(SDK_STD_BITS_PER_SAMPLE, "SDKTagBitsPerSampleC", 258).Built(ChoiceBitsPerSample),
    Row(SDK_STD_MODE, "SDKTagModeC", 0).Built(ChoiceMode),
    Row(SDK_STD_COMPRESSION, "SDKTagCompressionC", 259).Saved(kNo).Built(ChoiceCompression),
    Row(SDK_STD_GROUP3_OPTIONS, "SDKTagGroup3OptionsC", 292).Numbered(HasGroup3).Saved(kNo).Built(ChoiceGroup3Options),
    Row(SDK_STD_KFACTOR, "SDKTagKFactorC", 1292).Saved(kNo).Range(0, 255, 1, 4).Enabled(IsCompressionGroup3, 4),
    Row(SDK_STD_PHOTOMETRIC, "SDKTagPhotoMetricC", 262).Built(ChoicePhotoMetric),
    Row(SDK_STD_FILL_ORDER, "SDKTagFillOrderC", 266).Saved(kNo).List({1}, 1),
    Row(SDK_STD_PLANAR_CONFIGURATION, "SDKTagPlanarConfigurationC", 284)
        .Saved(kNo)
        .Built(ChoicePlanarConfiguration)
        .Enabled(IsThreeSamples, 1),
    Row(SDK_STD_COLOR_REDUCT_METHOD, "SDKTagColorReductMethodC", 4159)
        .Built(ChoiceColorReductMethod)
        .Enabled(IsPaletteReduction, 0),
    Row(SDK_STD_DITHER, "SDKTagDitherC", 1280).Built(ChoiceDither).Enabled(IsBilevel, 0),
    Row(SDK_STD_COLOR_MAP, "SDKTagColorMapC", 320).Built(ChoiceColorMap),
    Row(SDK_STD_SCAN_BITS_PER_PIXEL, "SDKTagScanBitsPerPixelC", 5412).Built(ChoiceScanBitsPerPixel),

    // ---- windows, sides and units ----
    Row(SDK_STD_WINDOW, "SDKTagWindowC", 1690).Numbered(HasBackSide).Saved(kNo).WindowFree().Built(ChoiceWindow),
    Row(SDK_STD_SUB_WINDOW, "SDKTagSubWindowC", 1709).Saved(kNo).List({0}, 0),
    Row(SDK_STD_WINDOW_COUNT_FRONT, "SDKTagWindowCountFrontC", 1708).WindowFree().Built(ChoiceWindowCountFront),
    Row(SDK_STD_WINDOW_COUNT_BACK, "SDKTagWindowCountBackC", 1707).WindowFree().Built(ChoiceWindowCountBack),
    Row(SDK_STD_SUB_WINDOW_COUNT, "SDKTagSubWindowCountC", 1711).Index(SDK_INDEX_WINDOW).Built(ChoiceSubWindowCount),
    Row(SDK_STD_UNITS, "SDKTagUnitsC", 296).Saved(kYes).WindowFree().List({0, 1, 2, 3}, 1),
    Row(SDK_STD_SNAP_COORDS, "SDKTagSnapCoordsC", 0).Saved(kYes).WindowFree().List({0, 1}, 1).Enabled(IsUnitNotPixels, 0),

    // ---- orientation ----
    Row(SDK_STD_SCAN_ORIENTATION, "SDKTagScanOrientationC", 275).Built(ChoiceScanOrientation).Texts(kOrientationTexts),
    Row(SDK_STD_DATA_ORIENTATION, "SDKTagDataOrientationC", 276).Built(ChoiceDataOrientation).Texts(kOrientationTexts),
    Row(SDK_STD_PAGE_ORIENTATION, "SDKTagPageOrientationC", 0)
        .Saved(kNo)
        .Built(ChoicePageOrientation)
        .Texts(kPageOrientationTexts, true),
    Row(SDK_STD_FEED_ORIENTATION, "SDKTagFeedOrientationC", 0)
        .Built(ChoiceFeedOrientation)
        .Enabled(IsRotationAllowed, 1)
        .Texts(kFeedOrientationTexts),
    Row(SDK_STD_TOTAL_ORIENTATION, "SDKTagTotalOrientationC", 0).Built(ChoiceTotalOrientation),

    // ---- resolution, preview, page and area ----
    Row(SDK_STD_MODE_LIMIT, "SDKTagModeLimitC", 5371).Saved(kNo).Built(ChoiceModeLimit),
    Row(SDK_STD_X_RESOLUTION, "SDKTagXResolutionC", 282).Saved(kYes).Built(ChoiceXResolution),
    Row(SDK_STD_Y_RESOLUTION, "SDKTagYResolutionC", 283).Saved(kYes).Built(ChoiceYResolution),
    Row(SDK_STD_PREVIEW_CALLBACK, "SDKTagPreviewCallbackC", 1681).Saved(kNo),
    Row(SDK_STD_PREVIEW_SPEED, "SDKTagPreviewSpeedC", 0).Saved(kYes).List({0, 1}, 1).Texts(kPreviewSpeedTexts, true),
    Row(SDK_STD_PREVIEW_RESOLUTION, "SDKTagPreviewResolutionC", 5373).Saved(kNo).Built(ChoicePreviewResolution),
    Row(SDK_STD_PREVIEW_MODE, "SDKTagPreviewModeC", 5411).Saved(kYes).Built(ChoicePreviewMode),
    Row(SDK_STD_DEFAULT_PAGE_SIZE, "SDKTagDefaultPageSizeC", 1538).Saved(kNo).Built(ChoiceDefaultPageSize),
    Row(SDK_STD_PAGE_SIZE, "SDKTagPageSizeC", 1294).Built(ChoicePageSize),
    Row(SDK_STD_USE_OLD_AFFECTS, "SDKTagUseOldAffectsC", 5374).Saved(kNo).List({0, 1}, 1),
    Row(SDK_STD_X_POSITION_INCH, "SDKTagXPositionInchC", 0)
        .Saved(kYes)
        .NotSticky()
        .Index(SDK_INDEX_WINDOW_SUBWINDOW)
        .Built(ChoiceXPositionInch),
    Row(SDK_STD_IMAGE_WIDTH_INCH, "SDKTagImageWidthInchC", 0)
        .Saved(kYes)
        .NotSticky()
        .Index(SDK_INDEX_WINDOW_SUBWINDOW)
        .Built(ChoiceImageWidthInch),
    Row(SDK_STD_Y_POSITION_INCH, "SDKTagYPositionInchC", 0)
        .Saved(kYes)
        .NotSticky()
        .Index(SDK_INDEX_WINDOW_SUBWINDOW)
        .Built(ChoiceYPositionInch),
    Row(SDK_STD_IMAGE_LENGTH_INCH, "SDKTagImageLengthInchC", 0)
        .Saved(kYes)
        .NotSticky()
        .Index(SDK_INDEX_WINDOW_SUBWINDOW)
        .Built(ChoiceImageLengthInch),
    Row(SDK_STD_X_POSITION, "SDKTagXPositionC", 286)
        .Saved(kNo)
        .NotSticky()
        .Index(SDK_INDEX_WINDOW_SUBWINDOW)
        .Built(ChoiceXPosition),
    Row(SDK_STD_IMAGE_WIDTH, "SDKTagImageWidthC", 256)
        .Saved(kNo)
        .NotSticky()
        .Index(SDK_INDEX_WINDOW_SUBWINDOW)
        .Built(ChoiceImageWidth),
    Row(SDK_STD_Y_POSITION, "SDKTagYPositionC", 287)
        .Saved(kNo)
        .NotSticky()
        .Index(SDK_INDEX_WINDOW_SUBWINDOW)
        .Built(ChoiceYPosition),
    Row(SDK_STD_IMAGE_LENGTH, "SDKTagImageLengthC", 257)
        .Saved(kNo)
        .NotSticky()
        .Index(SDK_INDEX_WINDOW_SUBWINDOW)
        .Built(ChoiceImageLength),

    // ---- brightness and contrast ----
    Row(SDK_STD_BRIGHTNESS, "SDKTagBrightnessC", 1282).Saved(kNo).Built(ChoiceBrightness),
    Row(SDK_STD_BRIGHTNESS_AUTO, "SDKTagBrightnessAutoC", 0)
        .Saved(kYes)
        .Built(ChoiceBrightnessAuto)
        .Enabled(IsBrightnessAutoOpen, 1),
    Row(SDK_STD_BRIGHTNESS_MANUAL, "SDKTagBrightnessManualC", 0)
        .Saved(kYes)
        .Built(ChoiceBrightnessManual)
        .Enabled(IsBrightnessManual, 0),
    Row(SDK_STD_CONTRAST, "SDKTagContrastC", 1281).Saved(kNo).Built(ChoiceContrast),
    Row(SDK_STD_CONTRAST_AUTO, "SDKTagContrastAutoC", 0).Saved(kYes).Built(ChoiceContrastAuto).Enabled(IsContrastAutoOpen, 1),
    Row(SDK_STD_CONTRAST_MANUAL, "SDKTagContrastManualC", 0)
        .Saved(kYes)
        .Built(ChoiceContrastManual)
        .Enabled(IsContrastManual, 0),

    // ---- feeder, job separation and housekeeping ----
    Row(SDK_STD_BELL, "SDKTagBellC", 1288).Saved(kNo).List({0}, 0),
    Row(SDK_STD_MAX_TIME, "SDKTagMaxTimeC", 1285).Saved(kNo).List({10}, 10),
    Row(SDK_STD_MANUAL_FEED, "SDKTagManualFeedC", 4193)
        .Numbered(IsManualFeedDevice)
        .Built(ChoiceManualFeed)
        .Texts(kManualFeedTexts),
    Row(SDK_STD_MANUAL_TIMEOUT, "SDKTagManualTimeoutC", 1702)
        .Numbered(IsManualTimeoutDevice)
        .Saved(kYes)
        .Built(ChoiceManualTimeout)
        .Enabled(IsManualFeedOn, 0),
    Row(SDK_STD_DETECT_JOB_SEP, "SDKTagDetectJobSepC", 1447).List({0}, 0).Texts(kDetectJobSepTexts),
    Row(SDK_STD_JOB_SEP_DETECTED, "SDKTagJobSepDetectedC", 1448).Saved(kNo),
    Row(SDK_STD_THRESHOLD_METHOD, "SDKTagThresholdMethodC", 4165).Built(ChoiceThresholdMethod),
    Row(SDK_STD_SWITCH_5632, "SDKTagSwitch5632C", 5632).List({0, 1}, 0),
    Row(SDK_STD_END_MARKER, "SDKTagEndMarkerC", 32767),
};

// SDKStdRow tests its argument against SDK_STD_ROW_COUNT and not against the array's size, so this
// equality is what keeps an accepted index inside kRows. With one row missing, the last accepted
// index would read past the end.
static_assert(std::size(kRows) == SDK_STD_ROW_COUNT, "one row per standard class");

// Compares each row's constant with its index: the first row has to carry 0, the second 1 and so
// on. A correct count does not prove this. With the rows of SDK_STD_DITHER and SDK_STD_COLOR_MAP
// exchanged the count still matches, yet a lookup of either would return the other's class name,
// number and choice. A row entered twice in place of another fails here too.
constexpr bool rows_in_order()
{
    for (size_t i = 0; i < std::size(kRows); ++i)
        if (kRows[i].row != LONG(i))
            return false;
    return true;
}
// A misplaced row stops the build, at no cost at run time. The order alone would not reveal rows
// missing at the end, so both assertions are needed to make kRows[i] the row of constant i.
static_assert(rows_in_order(), "each row stands at its own place");

} // namespace

// Turns a row constant into its row by plain indexing, without a search, which is correct only
// because of the two assertions above. The reference points into a constant table of static
// storage, so it stays valid until the program ends and the caller has nothing to free.
const SDKStdRowC &SDKStdRow(LONG row)
{
    // LONG is signed, so both ends need a test: -1 would index before the array, and
    // SDK_STD_ROW_COUNT itself is the first value past the last row. SDKRaise must not return
    // here, because the next statement indexes without a further check.
    if (row < 0 || row >= SDK_STD_ROW_COUNT)
        SDKRaise(PIX_ERR_SOFTWARE);
    return kRows[row];
}

// Valid arguments of SDKStdRow run from 0 to this count minus 1, so a loop over the standard
// classes can use it as its exclusive upper limit.
LONG SDKStdRowCount() { return SDK_STD_ROW_COUNT; }
