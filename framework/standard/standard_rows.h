// The one table of the standard classes: one row per class, in the order of
// the framework's definitions. What a row cannot say is its class's own code.
// The table is constant, so that a driver's own table can be checked
// against it when it is compiled.
#pragma once

#include "standard_private.h"

namespace sdkstd {

// Starts one entry of kRows with the three facts that each class has; whatever else is special
// about the class is chained behind it, as in Row(...).Saved(kNo).List({8192}, 8192). It has to
// stay constexpr, because kRows is a constant and the static_asserts in standard_rows.cpp read it
// while compiling. A setter chained here must be constexpr for the same reason, and can do no work
// that needs a live driver. What depends on a driver is therefore passed as a function, such as
// ChoiceFeeder or HasBackSide, whose address is constant.
constexpr SDKStdRowC Row(LONG row, const char *className, WORD number)
{
    // What a row does not name keeps the value that SDKStdRowC itself starts with, so changing a
    // starting value there changes each row here that is silent on the point.
    // Row(SDK_STD_END_MARKER, ...) has no chained call and consists of those values plus the three
    // set below.
    SDKStdRowC r;
    // The row carries its own position although the array index says the same, so that the two can
    // be compared: rows_in_order() wants kRows[i].row to equal i. If the first two rows were
    // swapped, place 0 would hold SDK_STD_CONFIGURATIONS instead of 0 and the build would stop.
    // Without that check SDKStdRow(), which indexes by position and does not search, would hand
    // out another class's row.
    r.row = row;
    // The name is a string literal, which lives as long as the program; a constant table cannot
    // refer to text with a shorter life. The compile-time checks look at the count and the
    // positions only, so a misspelt name here still builds.
    r.className = className;
    // Not a key: several rows share ISIS_TAG_NONE, among them SDK_STD_MODE and
    // SDK_STD_SNAP_COORDS, so a search by number could not tell them apart, and the position has
    // to identify a row. A WORD holds 0 to 65535, and a larger constant would be cut to its low 16
    // bits on the way in, 65536 becoming 0. Where the number depends on the device, the row adds a
    // Numbered() test that takes the driver.
    r.number = number;
    // Returned by value, so the chained calls work on a temporary that lasts until the whole
    // initializer is done. The finished row then becomes the array element, and no two rows share
    // state.
    return r;
}

// For Saved(), so that the long table reads as an answer and not as a bare true. Leaving the call
// out is a third case and does not mean no: SDK_STD_PAGE_SIZE has no Saved() and its tag is still
// saved. Do not drop a Saved(kNo) as if it were the starting value.
constexpr bool kYes = true;
// Also marks tags whose value is kept by another one. The pixel tags of the scan area are views of
// the inch tags, so only the inch rows say kYes: 600 pixels written at 300 dpi are held as 2
// inches, which read as 400 pixels at 200 dpi. Saving the pixels too would store one measure
// twice, in a form that depends on the resolution.
constexpr bool kNo = false;

// As an inline constant this is one object for the whole program, so the references from
// SDKStdRow() stay valid to its end. A new class needs its SDK_STD_ constant and its row at the
// same place, and SDK_STD_ROW_COUNT must grow with them. In List() the default follows the values:
// {0, 1}, 1 for SDK_STD_USE_OLD_AFFECTS offers 0 and 1 and starts at 1. The braced values exist
// only while the table is initialized, so a row must hold copies of them. The text tables are
// declared without a size, so a row can take their address but not their length.
inline constexpr SDKStdRowC kRows[] = {
    // ---- scan, feed and dialog offers ----
    Row(SDK_STD_VERSION, "SDKTagVersionC", ISIS_TAG_NONE).Built(ChoiceVersion),
    Row(SDK_STD_CONFIGURATIONS, "SDKTagConfigurationsC", ISIS_TAG_CONFIGURATIONS)
        .Saved(kNo)
        .Built(ChoiceConfigurations),
    Row(SDK_STD_FILTER_CHAIN_ENABLED, "SDKTagFilterChainEnabledC", ISIS_TAG_FILTER_CHAIN_ENABLED)
        .List({0, 1}, 0)
        .Answers(SDK_ANSWERS_OWN), // 1 runs the configuration, which stores the switch anew
    Row(SDK_STD_FILTER_CHAIN, "SDKTagFilterChainC", ISIS_TAG_FILTER_CHAIN),
    Row(SDK_STD_FILTER_CONFIGURE, "SDKTagFilterConfigureC", ISIS_TAG_FILTER_CONFIGURE).List({0, 1}, 0),
    Row(SDK_STD_ANY_FILTER_ENABLED, "SDKTagAnyFilterEnabledC", ISIS_TAG_NONE).List({0, 1}, 0),
    Row(SDK_STD_CODE_FILTERS, "SDKTagCodeFiltersC", ISIS_TAG_NONE).List({0, 1}, 0),
    Row(SDK_STD_BARCODE_ENABLED, "SDKTagBarcodeEnabledC", ISIS_TAG_NONE).List({0, 1}, 0),
    Row(SDK_STD_BARCODE_TYPES, "SDKTagBarcodeTypesC", ISIS_TAG_BARCODE_TYPES).Built(ChoiceBarcodeTypes),
    Row(SDK_STD_BARCODE_TYPE, "SDKTagBarcodeTypeC", ISIS_TAG_NONE).List({0, 1}, 0),
    Row(SDK_STD_CAPABILITY_CODE, "SDKTagCapabilityCodeC", ISIS_TAG_CAPABILITY_CODE).Built(ChoiceCapabilityCode),
    Row(SDK_STD_SCAN_AHEAD, "SDKTagScanAheadC", ISIS_TAG_SCAN_AHEAD).Saved(kNo).List({0, 1}, 0),
    Row(SDK_STD_SCAN_AHEAD_MAX_PAGES, "SDKTagScanAheadMaxPagesC", ISIS_TAG_SCAN_AHEAD_MAX_PAGES)
        .Saved(kNo)
        .Built(ChoiceScanAheadMaxPages),
    Row(SDK_STD_SCAN_AHEAD_PAGES, "SDKTagScanAheadPagesC", ISIS_TAG_SCAN_AHEAD_PAGES)
        .Saved(kNo)
        .Answers(SDK_ANSWERS_OWN),
    Row(SDK_STD_YIELD_PROC, "SDKTagYieldProcC", ISIS_TAG_YIELD_PROC).Saved(kNo),
    Row(SDK_STD_NOPAGE_TIMEOUT, "SDKTagNopageTimeoutC", ISIS_TAG_NOPAGE_TIMEOUT)
        .Saved(kYes)
        .Range(100, 32000, 1, 250),
    Row(SDK_STD_EXTENDED_DIALOG, "SDKTagExtendedDialogC", ISIS_TAG_EXTENDED_DIALOG)
        .Saved(kNo)
        .Dialog("EXTENDEDDIALOG"),
    Row(SDK_STD_MORE_SETTINGS, "SDKTagMoreSettingsC", ISIS_TAG_MORE_SETTINGS).Saved(kNo).Dialog("MOREDIALOG"),
    Row(SDK_STD_WIA_DIALOG, "SDKTagWiaDialogC", ISIS_TAG_WIA_DIALOG).Saved(kNo).Dialog("WIADIALOG"),
    Row(SDK_STD_BUFSIZE, "SDKTagBufsizeC", ISIS_TAG_BUFSIZE).Saved(kNo).List({8192}, 8192),
    Row(SDK_STD_FEEDER, "SDKTagFeederC", ISIS_TAG_FEEDER).Saved(kNo).Built(ChoiceFeeder),
    Row(SDK_STD_SCAN_TYPE, "SDKTagScanTypeC", ISIS_TAG_SCAN_TYPE)
        .Saved(kYes)
        .Built(ChoiceScanType)
        .Texts(kScanTypeTexts),
    Row(SDK_STD_TWAIN_SCAN_MODE, "SDKTagTwainScanModeC", ISIS_TAG_TWAIN_SCAN_MODE)
        .Built(ChoiceTwainScanMode)
        .Texts(kTwainScanModeTexts),
    Row(SDK_STD_MAX_PAGES, "SDKTagMaxPagesC", ISIS_TAG_MAX_PAGES).Saved(kNo).Built(ChoiceMaxPages),

    // ---- image format ----
    Row(SDK_STD_SAMPLES_PER_PIXEL, "SDKTagSamplesPerPixelC", ISIS_TAG_SAMPLES_PER_PIXEL).Built(ChoiceSamplesPerPixel),
    Row(SDK_STD_BITS_PER_SAMPLE, "SDKTagBitsPerSampleC", ISIS_TAG_BITS_PER_SAMPLE).Built(ChoiceBitsPerSample),
    Row(SDK_STD_MODE, "SDKTagModeC", ISIS_TAG_NONE).Built(ChoiceMode),
    Row(SDK_STD_COMPRESSION, "SDKTagCompressionC", ISIS_TAG_COMPRESSION).Saved(kNo).Built(ChoiceCompression),
    Row(SDK_STD_GROUP3_OPTIONS, "SDKTagGroup3OptionsC", ISIS_TAG_GROUP3_OPTIONS)
        .Numbered(HasGroup3)
        .Saved(kNo)
        .Built(ChoiceGroup3Options),
    Row(SDK_STD_KFACTOR, "SDKTagKFactorC", ISIS_TAG_KFACTOR)
        .Saved(kNo)
        .Range(0, 255, 1, 4)
        .Enabled(IsCompressionGroup3, 4),
    Row(SDK_STD_PHOTOMETRIC, "SDKTagPhotoMetricC", ISIS_TAG_PHOTOMETRIC).Built(ChoicePhotoMetric),
    Row(SDK_STD_FILL_ORDER, "SDKTagFillOrderC", ISIS_TAG_FILL_ORDER).Saved(kNo).List({1}, 1),
    Row(SDK_STD_PLANAR_CONFIGURATION, "SDKTagPlanarConfigurationC", ISIS_TAG_PLANAR)
        .Saved(kNo)
        .Built(ChoicePlanarConfiguration)
        .Enabled(IsThreeSamples, 1),
    Row(SDK_STD_COLOR_REDUCT_METHOD, "SDKTagColorReductMethodC", ISIS_TAG_COLOR_REDUCT_METHOD)
        .Built(ChoiceColorReductMethod)
        .Enabled(IsPaletteReduction, 0),
    Row(SDK_STD_DITHER, "SDKTagDitherC", ISIS_TAG_DITHER).Built(ChoiceDither).Enabled(IsBilevel, 0),
    Row(SDK_STD_COLOR_MAP, "SDKTagColorMapC", ISIS_TAG_COLOR_MAP)
        .Built(ChoiceColorMap)
        .Answers(SDK_ANSWERS_OWN),
    Row(SDK_STD_SCAN_BITS_PER_PIXEL, "SDKTagScanBitsPerPixelC", ISIS_TAG_SCAN_BITS_PER_PIXEL)
        .Built(ChoiceScanBitsPerPixel),

    // ---- windows, sides and units ----
    Row(SDK_STD_WINDOW, "SDKTagWindowC", ISIS_TAG_WINDOW)
        .Numbered(HasBackSide)
        .Saved(kNo)
        .WindowFree()
        .Built(ChoiceWindow),
    Row(SDK_STD_SUB_WINDOW, "SDKTagSubWindowC", ISIS_TAG_SUB_WINDOW).Saved(kNo).List({0}, 0),
    Row(SDK_STD_WINDOW_COUNT_FRONT, "SDKTagWindowCountFrontC", ISIS_TAG_WINDOW_COUNT_FRONT)
        .WindowFree()
        .Built(ChoiceWindowCountFront),
    Row(SDK_STD_WINDOW_COUNT_BACK, "SDKTagWindowCountBackC", ISIS_TAG_WINDOW_COUNT_BACK)
        .WindowFree()
        .Built(ChoiceWindowCountBack),
    Row(SDK_STD_SUB_WINDOW_COUNT, "SDKTagSubWindowCountC", ISIS_TAG_SUB_WINDOW_COUNT)
        .Index(SDK_INDEX_WINDOW)
        .Built(ChoiceSubWindowCount),
    Row(SDK_STD_UNITS, "SDKTagUnitsC", ISIS_TAG_UNITS).Saved(kYes).WindowFree().List({0, 1, 2, 3}, 1),
    Row(SDK_STD_SNAP_COORDS, "SDKTagSnapCoordsC", ISIS_TAG_NONE)
        .Saved(kYes)
        .WindowFree()
        .List({0, 1}, 1)
        .Enabled(IsUnitNotPixels, 0),

    // ---- orientation ----
    Row(SDK_STD_SCAN_ORIENTATION, "SDKTagScanOrientationC", ISIS_TAG_SCAN_ORIENTATION)
        .Built(ChoiceScanOrientation)
        .Texts(kOrientationTexts),
    Row(SDK_STD_DATA_ORIENTATION, "SDKTagDataOrientationC", ISIS_TAG_DATA_ORIENTATION)
        .Built(ChoiceDataOrientation)
        .Texts(kOrientationTexts),
    Row(SDK_STD_PAGE_ORIENTATION, "SDKTagPageOrientationC", ISIS_TAG_NONE)
        .Saved(kNo)
        .Built(ChoicePageOrientation)
        .Texts(kPageOrientationTexts, true),
    Row(SDK_STD_FEED_ORIENTATION, "SDKTagFeedOrientationC", ISIS_TAG_NONE)
        .Built(ChoiceFeedOrientation)
        .Enabled(IsRotationAllowed, 1)
        .Texts(kFeedOrientationTexts),
    Row(SDK_STD_TOTAL_ORIENTATION, "SDKTagTotalOrientationC", ISIS_TAG_NONE).Built(ChoiceTotalOrientation),

    // ---- resolution, preview, page and area ----
    Row(SDK_STD_MODE_LIMIT, "SDKTagModeLimitC", ISIS_TAG_MODE_LIMIT).Saved(kNo).Built(ChoiceModeLimit),
    Row(SDK_STD_X_RESOLUTION, "SDKTagXResolutionC", ISIS_TAG_XRESOLUTION).Saved(kYes).Built(ChoiceXResolution),
    Row(SDK_STD_Y_RESOLUTION, "SDKTagYResolutionC", ISIS_TAG_YRESOLUTION)
        .Saved(kYes)
        .Built(ChoiceYResolution)
        .Answers(SDK_ANSWERS_OWN),
    Row(SDK_STD_PREVIEW_CALLBACK, "SDKTagPreviewCallbackC", ISIS_TAG_PREVIEW_CALLBACK)
        .Saved(kNo)
        .Answers(SDK_ANSWERS_KEPT),
    Row(SDK_STD_PREVIEW_SPEED, "SDKTagPreviewSpeedC", ISIS_TAG_NONE)
        .Saved(kYes)
        .List({0, 1}, 1)
        .Texts(kPreviewSpeedTexts, true),
    Row(SDK_STD_PREVIEW_RESOLUTION, "SDKTagPreviewResolutionC", ISIS_TAG_PREVIEW_RESOLUTION)
        .Saved(kNo)
        .Built(ChoicePreviewResolution),
    Row(SDK_STD_PREVIEW_MODE, "SDKTagPreviewModeC", ISIS_TAG_PREVIEW_MODE).Saved(kYes).Built(ChoicePreviewMode),
    Row(SDK_STD_DEFAULT_PAGE_SIZE, "SDKTagDefaultPageSizeC", ISIS_TAG_DEFAULT_PAGE_SIZE)
        .Saved(kNo)
        .Built(ChoiceDefaultPageSize),
    Row(SDK_STD_PAGE_SIZE, "SDKTagPageSizeC", ISIS_TAG_PAGE_SIZE).Built(ChoicePageSize),
    Row(SDK_STD_USE_OLD_AFFECTS, "SDKTagUseOldAffectsC", ISIS_TAG_USE_OLD_AFFECTS).Saved(kNo).List({0, 1}, 1),
    Row(SDK_STD_X_POSITION_INCH, "SDKTagXPositionInchC", ISIS_TAG_NONE)
        .Saved(kYes)
        .NotSticky()
        .Index(SDK_INDEX_WINDOW_SUBWINDOW)
        .Built(ChoiceXPositionInch),
    Row(SDK_STD_IMAGE_WIDTH_INCH, "SDKTagImageWidthInchC", ISIS_TAG_NONE)
        .Saved(kYes)
        .NotSticky()
        .Index(SDK_INDEX_WINDOW_SUBWINDOW)
        .Built(ChoiceImageWidthInch),
    Row(SDK_STD_Y_POSITION_INCH, "SDKTagYPositionInchC", ISIS_TAG_NONE)
        .Saved(kYes)
        .NotSticky()
        .Index(SDK_INDEX_WINDOW_SUBWINDOW)
        .Built(ChoiceYPositionInch),
    Row(SDK_STD_IMAGE_LENGTH_INCH, "SDKTagImageLengthInchC", ISIS_TAG_NONE)
        .Saved(kYes)
        .NotSticky()
        .Index(SDK_INDEX_WINDOW_SUBWINDOW)
        .Built(ChoiceImageLengthInch),
    Row(SDK_STD_X_POSITION, "SDKTagXPositionC", ISIS_TAG_XPOSITION)
        .Saved(kNo)
        .NotSticky()
        .Index(SDK_INDEX_WINDOW_SUBWINDOW)
        .Built(ChoiceXPosition)
        .Answers(SDK_ANSWERS_OWN),
    Row(SDK_STD_IMAGE_WIDTH, "SDKTagImageWidthC", ISIS_TAG_IMAGE_WIDTH)
        .Saved(kNo)
        .NotSticky()
        .Index(SDK_INDEX_WINDOW_SUBWINDOW)
        .Built(ChoiceImageWidth)
        .Answers(SDK_ANSWERS_OWN),
    Row(SDK_STD_Y_POSITION, "SDKTagYPositionC", ISIS_TAG_YPOSITION)
        .Saved(kNo)
        .NotSticky()
        .Index(SDK_INDEX_WINDOW_SUBWINDOW)
        .Built(ChoiceYPosition)
        .Answers(SDK_ANSWERS_OWN),
    Row(SDK_STD_IMAGE_LENGTH, "SDKTagImageLengthC", ISIS_TAG_IMAGE_LENGTH)
        .Saved(kNo)
        .NotSticky()
        .Index(SDK_INDEX_WINDOW_SUBWINDOW)
        .Built(ChoiceImageLength)
        .Answers(SDK_ANSWERS_OWN),

    // ---- brightness and contrast ----
    Row(SDK_STD_BRIGHTNESS, "SDKTagBrightnessC", ISIS_TAG_BRIGHTNESS)
        .Saved(kNo)
        .Built(ChoiceBrightness)
        .Answers(SDK_ANSWERS_OWN),
    Row(SDK_STD_BRIGHTNESS_AUTO, "SDKTagBrightnessAutoC", ISIS_TAG_NONE)
        .Saved(kYes)
        .Built(ChoiceBrightnessAuto)
        .Enabled(IsBrightnessAutoOpen, 1),
    Row(SDK_STD_BRIGHTNESS_MANUAL, "SDKTagBrightnessManualC", ISIS_TAG_NONE)
        .Saved(kYes)
        .Built(ChoiceBrightnessManual)
        .Enabled(IsBrightnessManual, 0),
    Row(SDK_STD_CONTRAST, "SDKTagContrastC", ISIS_TAG_CONTRAST)
        .Saved(kNo)
        .Built(ChoiceContrast)
        .Answers(SDK_ANSWERS_OWN),
    Row(SDK_STD_CONTRAST_AUTO, "SDKTagContrastAutoC", ISIS_TAG_NONE)
        .Saved(kYes)
        .Built(ChoiceContrastAuto)
        .Enabled(IsContrastAutoOpen, 1),
    Row(SDK_STD_CONTRAST_MANUAL, "SDKTagContrastManualC", ISIS_TAG_NONE)
        .Saved(kYes)
        .Built(ChoiceContrastManual)
        .Enabled(IsContrastManual, 0),

    // ---- feeder, job separation and housekeeping ----
    Row(SDK_STD_BELL, "SDKTagBellC", ISIS_TAG_BELL).Saved(kNo).List({0}, 0),
    Row(SDK_STD_MAX_TIME, "SDKTagMaxTimeC", ISIS_TAG_MAX_TIME).Saved(kNo).List({10}, 10),
    Row(SDK_STD_MANUAL_FEED, "SDKTagManualFeedC", ISIS_TAG_MANUAL_FEED)
        .Numbered(IsManualFeedDevice)
        .Built(ChoiceManualFeed)
        .Texts(kManualFeedTexts),
    Row(SDK_STD_MANUAL_TIMEOUT, "SDKTagManualTimeoutC", ISIS_TAG_MANUAL_TIMEOUT)
        .Numbered(IsManualTimeoutDevice)
        .Saved(kYes)
        .Built(ChoiceManualTimeout)
        .Enabled(IsManualFeedOn, 0),
    Row(SDK_STD_DETECT_JOB_SEP, "SDKTagDetectJobSepC", ISIS_TAG_DETECT_JOB_SEP)
        .List({0}, 0)
        .Texts(kDetectJobSepTexts),
    Row(SDK_STD_JOB_SEP_DETECTED, "SDKTagJobSepDetectedC", ISIS_TAG_JOB_SEP_DETECTED).Saved(kNo),
    Row(SDK_STD_THRESHOLD_METHOD, "SDKTagThresholdMethodC", ISIS_TAG_THRESHOLD_METHOD).Built(ChoiceThresholdMethod),
    Row(SDK_STD_SWITCH_5632, "SDKTagSwitch5632C", ISIS_TAG_SWITCH_5632).List({0, 1}, 0),
    Row(SDK_STD_END_MARKER, "SDKTagEndMarkerC", ISIS_TAG_END_MARKER),
};

} // namespace sdkstd
