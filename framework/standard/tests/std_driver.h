// The standard-tag test driver: a driver whose tags are members of every
// standard class, made by this program's driver factory. Its start does what
// a driver start does for them (capability data, numbers, cached tags,
// Initialize, defaults), with the capability data that a test sets up; its
// window geometry answers what the test gives it.
#pragma once

#include "fixture_tag.h"
#include "standard_tags.h"
#include "tag_member.h"

#include <functional>

// Declared ahead because the callback type in StdSetup names it.
class StdDriver;

// What the next started driver takes before its tags are initialised.
struct StdSetup {
    // Runs after the default capabilities are in and before the tags are numbered, so a change of
    // the scan-type bits still decides which tags get numbers. It may be empty.
    std::function<void(StdDriver &)> caps; // fills m_caps and the capability members
    // Null selects the built-in table. Only the pointer is kept, so a test's table has to outlive
    // the driver.
    const SDKDefaultValueRowC *table = nullptr;
    // Raised by the constructor and lowered by the destructor, so it is back at its old value once
    // every driver made by a test is gone.
    int live = 0; // drivers not yet destroyed
};
// Returns the same object on every call; what a test changes in it stays until it is changed back.
StdSetup &std_setup();

// A device with front and back, colour, gray and bitonal, letter paper.
void std_default_caps(StdDriver &d);

// The tags are data members that receive the driver and their name when they are constructed, so a
// new driver already has them all. They have no capability data behind them until StartDriver,
// which is why a test goes through the fixture's Start before it reads them.
class StdDriver : public SDKDriverBaseC {
public:
    StdDriver();
    ~StdDriver() override;

    // Empty because all preparation happens in StartDriver.
    void NewDriver() override {}
    void StartDriver() override;
    // Null before StartDriver has chosen a table.
    const SDKDefaultValueRowC *GetDefaultValues() override { return table; }

    // ---- window geometry: the test's answers ----
    bool FitsTurned() override { return fitsTurned; }
    // Answers from axisMinimum and axisMaximum; only the lowest bit of the axis counts.
    void AxisLimits(LONG axis, SDKRationalC &minimum, SDKRationalC &maximum) override;
    // Gives the four pixel fields below, whatever the axis.
    void PixelLimits(LONG axis, LONG &minPixels, LONG &maxPixels, LONG &step, LONG &alignment) override;
    // The inch value of the axis's tag times the resolution.
    LONG WindowPixels(LONG axis, bool extent) override;
    // WindowPixels plus kOriented, so that a test sees which one answered.
    LONG OrientedWindowPixels(LONG axis, bool extent) override;
    // Far above any real answer: 11 inches at the highest default resolution, 600, make 6600
    // pixels, so the offset cannot be mistaken for a window size.
    static constexpr LONG kOriented = 100000;

    // Counts and then lets the base do its work. The count is needed besides m_bScanStop, because
    // a flag that is already up cannot show a further call.
    void SetScanStop() override
    {
        ++scanStops;
        SDKDriverBaseC::SetScanStop();
    }

    // The result is dereferenced unchecked, so the name must be one that this driver has.
    SDKTagBaseC &Tag(const char *name) { return *FindTagByName(name); }
    // A cast to a reference cannot yield null: if the tag is of another class, std::bad_cast is
    // thrown and the test fails there.
    template <class T> T &As(const char *name) { return dynamic_cast<T &>(Tag(name)); }

    const SDKDefaultValueRowC *table = nullptr;
    // Tests may change this and the limits below at any moment, as the overrides read them anew on
    // each call.
    bool fitsTurned = false;
    SDKRationalC axisMinimum[2] = {SDKRationalC(1), SDKRationalC(1)};
    // 17/2 is 8.5, kept as a fraction so that it is exact; with 11 it makes the letter page.
    SDKRationalC axisMaximum[2] = {SDKRationalC(11), SDKRationalC(17, 2)}; // [0] along, [1] across
    // At 300 pixels per inch these are the limits across the page: 1 inch is 300 and 8.5 inches
    // are 2550. The step 16 is a multiple of the alignment 8.
    LONG pixelMinimum = 300, pixelMaximum = 2550, pixelStep = 16, pixelAlignment = 8;
    // Already above 0 after a start, since the default of ScanAhead is 0 and applying it stops the
    // scan-ahead. Tests compare with a count taken beforehand.
    int scanStops = 0;

    // ---- the tags, in the order of the framework's definitions ----
    SDKTagMemberC<SDKTagVersionC> m_version{this, "Version"};
    // Members are constructed in the order in which they are declared. The quoted name is what
    // lookups use, so renaming one also means changing its row in the table of cached tags.
    SDKTagMemberC<SDKTagConfigurationsC> m_configurations{this, "Configurations"};
    SDKTagMemberC<SDKTagFilterChainEnabledC> m_filterChainEnabled{this, "FilterChainEnabled"};
    SDKTagMemberC<SDKTagFilterChainC> m_filterChain{this, "FilterChain"};
    SDKTagMemberC<SDKTagFilterConfigureC> m_filterConfigure{this, "FilterConfigure"};
    SDKTagMemberC<SDKTagAnyFilterEnabledC> m_anyFilterEnabled{this, "AnyFilterEnabled"};
    SDKTagMemberC<SDKTagCodeFiltersC> m_codeFilters{this, "CodeFilters"};
    SDKTagMemberC<SDKTagBarcodeEnabledC> m_barcodeEnabled{this, "BarcodeEnabled"};
    SDKTagMemberC<SDKTagBarcodeTypesC> m_barcodeTypes{this, "BarcodeTypes"};
    // One class template serves the three bar code tags; its argument is the number in the tag's
    // name.
    SDKTagMemberC<SDKTagBarcodeTypeC<4>> m_barcode4{this, "Barcode4"};
    SDKTagMemberC<SDKTagBarcodeTypeC<3>> m_barcode3{this, "Barcode3"};
    SDKTagMemberC<SDKTagBarcodeTypeC<8>> m_barcode8{this, "Barcode8"};
    SDKTagMemberC<SDKTagCapabilityCodeC> m_capabilityCode{this, "CapabilityCode"};
    SDKTagMemberC<SDKTagScanAheadC> m_scanAhead{this, "ScanAhead"};
    SDKTagMemberC<SDKTagScanAheadMaxPagesC> m_scanAheadMaxPages{this, "ScanAheadMaxPages"};
    SDKTagMemberC<SDKTagScanAheadPagesC> m_scanAheadPages{this, "ScanAheadPages"};
    // Setting it changes the driver's m_lpfnYield, so the value is taken as a function pointer.
    SDKTagMemberC<SDKTagYieldProcC> m_yieldProc{this, "YieldProc"};
    SDKTagMemberC<SDKTagNopageTimeoutC> m_nopageTimeout{this, "NopageTimeout"};
    SDKTagMemberC<SDKTagExtendedDialogC> m_extendedDialog{this, "ExtendedDialog"};
    SDKTagMemberC<SDKTagMoreSettingsC> m_moreSettings{this, "MoreSettings"};
    SDKTagMemberC<SDKTagWiaDialogC> m_wiaDialog{this, "WiaDialog"};
    SDKTagMemberC<SDKTagBufsizeC> m_bufsize{this, "Bufsize"};
    SDKTagMemberC<SDKTagFeederC> m_feeder{this, "Feeder"};
    // Its choices are m_caps.scanTypes, but its default is 0 even when the list does not hold 0.
    SDKTagMemberC<SDKTagScanTypeC> m_scanType{this, "ScanType"};
    // Offers 0 and 1 only when the scan-type bits include 0x10; otherwise 1 is the sole choice.
    SDKTagMemberC<SDKTagTwainScanModeC> m_twainScanMode{this, "TwainScanMode"};
    SDKTagMemberC<SDKTagMaxPagesC> m_maxPages{this, "MaxPages"};
    SDKTagMemberC<SDKTagSamplesPerPixelC> m_samplesPerPixel{this, "SamplesPerPixel"};
    SDKTagMemberC<SDKTagBitsPerSampleC> m_bitsPerSample{this, "BitsPerSample"};
    SDKTagMemberC<SDKTagModeC> m_mode{this, "Mode"};
    SDKTagMemberC<SDKTagCompressionC> m_compression{this, "Compression"};
    SDKTagMemberC<SDKTagGroup3OptionsC> m_group3Options{this, "Group3Options"};
    SDKTagMemberC<SDKTagKFactorC> m_kFactor{this, "KFactor"};
    SDKTagMemberC<SDKTagPhotoMetricC> m_photoMetric{this, "PhotoMetric"};
    SDKTagMemberC<SDKTagFillOrderC> m_fillOrder{this, "FillOrder"};
    SDKTagMemberC<SDKTagPlanarConfigurationC> m_planar{this, "PlanarConfiguration"};
    SDKTagMemberC<SDKTagColorReductMethodC> m_colorReductMethod{this, "ColorReductMethod"};
    SDKTagMemberC<SDKTagDitherC> m_dither{this, "Dither"};
    SDKTagMemberC<SDKTagColorMapC> m_colorMap{this, "ColorMap"};
    SDKTagMemberC<SDKTagScanBitsPerPixelC> m_scanBitsPerPixel{this, "ScanBitsPerPixel"};
    // Cached by StartDriver in a statement of its own, like SubWindow, and not through the table
    // of names.
    SDKTagMemberC<SDKTagWindowC> m_window{this, "Window"};
    SDKTagMemberC<SDKTagSubWindowC> m_subWindow{this, "SubWindow"};
    SDKTagMemberC<SDKTagWindowCountFrontC> m_windowCountFront{this, "WindowCountFront"};
    SDKTagMemberC<SDKTagWindowCountBackC> m_windowCountBack{this, "WindowCountBack"};
    SDKTagMemberC<SDKTagSubWindowCountC> m_subWindowCount{this, "SubWindowCount"};
    SDKTagMemberC<SDKTagUnitsC> m_units{this, "Units"};
    SDKTagMemberC<SDKTagSnapCoordsC> m_snapCoords{this, "SnapCoords"};
    SDKTagMemberC<SDKTagScanOrientationC> m_scanOrientation{this, "ScanOrientation"};
    SDKTagMemberC<SDKTagDataOrientationC> m_dataOrientation{this, "DataOrientation"};
    SDKTagMemberC<SDKTagPageOrientationC> m_pageOrientation{this, "PageOrientation"};
    SDKTagMemberC<SDKTagFeedOrientationC> m_feedOrientation{this, "FeedOrientation"};
    SDKTagMemberC<SDKTagTotalOrientationC> m_totalOrientation{this, "TotalOrientation"};
    SDKTagMemberC<SDKTagModeLimitC> m_modeLimit{this, "ModeLimit"};
    SDKTagMemberC<SDKTagXResolutionC> m_xResolution{this, "XResolution"};
    SDKTagMemberC<SDKTagYResolutionC> m_yResolution{this, "YResolution"};
    SDKTagMemberC<SDKTagPreviewCallbackC> m_previewCallback{this, "PreviewCallback"};
    SDKTagMemberC<SDKTagPreviewSpeedC> m_previewSpeed{this, "PreviewSpeed"};
    SDKTagMemberC<SDKTagPreviewResolutionC> m_previewResolution{this, "PreviewResolution"};
    SDKTagMemberC<SDKTagPreviewModeC> m_previewMode{this, "PreviewMode"};
    SDKTagMemberC<SDKTagDefaultPageSizeC> m_defaultPageSize{this, "DefaultPageSize"};
    SDKTagMemberC<SDKTagPageSizeC> m_pageSize{this, "PageSize"};
    SDKTagMemberC<SDKTagUseOldAffectsC> m_useOldAffects{this, "UseOldAffects"};
    // The window in inches: WindowPixels multiplies a position or size in inches by the resolution
    // of its axis, so a test moves the window by setting these.
    SDKTagMemberC<SDKTagXPositionInchC> m_xPositionInch{this, "XPositionInch"};
    SDKTagMemberC<SDKTagImageWidthInchC> m_imageWidthInch{this, "ImageWidthInch"};
    SDKTagMemberC<SDKTagYPositionInchC> m_yPositionInch{this, "YPositionInch"};
    SDKTagMemberC<SDKTagImageLengthInchC> m_imageLengthInch{this, "ImageLengthInch"};
    SDKTagMemberC<SDKTagXPositionC> m_xPosition{this, "XPosition"};
    SDKTagMemberC<SDKTagImageWidthC> m_imageWidth{this, "ImageWidth"};
    SDKTagMemberC<SDKTagYPositionC> m_yPosition{this, "YPosition"};
    SDKTagMemberC<SDKTagImageLengthC> m_imageLength{this, "ImageLength"};
    SDKTagMemberC<SDKTagBrightnessC> m_brightness{this, "Brightness"};
    SDKTagMemberC<SDKTagBrightnessAutoC> m_brightnessAuto{this, "BrightnessAuto"};
    SDKTagMemberC<SDKTagBrightnessManualC> m_brightnessManual{this, "BrightnessManual"};
    SDKTagMemberC<SDKTagContrastC> m_contrast{this, "Contrast"};
    SDKTagMemberC<SDKTagContrastAutoC> m_contrastAuto{this, "ContrastAuto"};
    SDKTagMemberC<SDKTagContrastManualC> m_contrastManual{this, "ContrastManual"};
    SDKTagMemberC<SDKTagBellC> m_bell{this, "Bell"};
    SDKTagMemberC<SDKTagMaxTimeC> m_maxTime{this, "MaxTime"};
    // Must be present for ManualTimeout to be enabled at all, and switched on for it to offer its
    // range.
    SDKTagMemberC<SDKTagManualFeedC> m_manualFeed{this, "ManualFeed"};
    SDKTagMemberC<SDKTagManualTimeoutC> m_manualTimeout{this, "ManualTimeout"};
    // Offers just 0; a driver class that wants more overrides GetChoice.
    SDKTagMemberC<SDKTagDetectJobSepC> m_detectJobSep{this, "DetectJobSep"};
    SDKTagMemberC<SDKTagJobSepDetectedC> m_jobSepDetected{this, "JobSepDetected"};
    // Takes its choices from m_thresholder.m_modes, at most ten of them, and falls back to -1 when
    // there are none. During bulk loading it offers a fixed list instead.
    SDKTagMemberC<SDKTagThresholdMethodC> m_thresholdMethod{this, "ThresholdMethod"};
    // The base driver's slot for this tag is m_tag5632, so the two names differ.
    SDKTagMemberC<SDKTagSwitch5632C> m_switch5632{this, "Switch5632"};
    SDKTagMemberC<SDKTagEndMarkerC> m_endMarker{this, "EndMarker"};

    // Tags of the device selection and the filter dialogs, as test stand-ins.
    FixtureTags extras{this};
    // A reference bound to a tag that extras creates, so extras has to stay declared above it:
    // members are initialised in order of declaration, whatever the constructor's list says.
    FixtureAsciiTag &config1;
    // Has no number but must exist under its name, since StartDriver looks it up for the driver's
    // cached tags.
    FixtureLongTag &anyFilterConfigureDlg;
};
