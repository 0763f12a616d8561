// What the row table names of the family files: choice builders, enable
// and numbering tests, and choice text tables. Only the standard classes'
// own files and the row table (standard_rows.h) include this.
#pragma once

#include "standard.h"

namespace sdkstd {

using Choice = void(SDKTagBaseC &tag, SDKDriverBaseC &driver, SDKChoiceHolderC &holder);
using Test = bool(SDKDriverBaseC &driver);

// ---- scan flow, dialog offers, feeder and housekeeping (scan_tags.cpp) ----
extern const SDKIdNameC kScanTypeTexts[];
extern const SDKIdNameC kTwainScanModeTexts[];
extern const SDKIdNameC kManualFeedTexts[];
extern const SDKIdNameC kDetectJobSepTexts[];
Test IsManualFeedDevice, IsManualTimeoutDevice, IsManualFeedOn;
Choice ChoiceConfigurations, ChoiceScanAheadMaxPages, ChoiceFeeder, ChoiceMaxPages, ChoiceScanType,
    ChoiceTwainScanMode, ChoiceManualFeed, ChoiceManualTimeout, ChoiceThresholdMethod;

// ---- image format (format_tags.cpp) ----
Test IsCompressionGroup3, IsThreeSamples, IsBilevel, HasGroup3, IsPaletteReduction;
Choice ChoiceSamplesPerPixel, ChoiceBitsPerSample, ChoiceMode, ChoiceCompression, ChoiceGroup3Options,
    ChoicePhotoMetric, ChoicePlanarConfiguration, ChoiceColorReductMethod, ChoiceDither, ChoiceColorMap,
    ChoiceScanBitsPerPixel;

// ---- windows and units (window_tags.cpp) ----
Test HasBackSide, IsUnitNotPixels;
Choice ChoiceWindow, ChoiceWindowCountFront, ChoiceWindowCountBack, ChoiceSubWindowCount;

// ---- orientation (orientation_tags.cpp) ----
extern const SDKIdNameC kOrientationTexts[];
extern const SDKIdNameC kPageOrientationTexts[];
extern const SDKIdNameC kFeedOrientationTexts[];
Test IsRotationAllowed;
Choice ChoiceScanOrientation, ChoiceDataOrientation, ChoicePageOrientation, ChoiceFeedOrientation,
    ChoiceTotalOrientation;

// ---- resolution and preview (resolution_tags.cpp) ----
extern const SDKIdNameC kPreviewSpeedTexts[];
Choice ChoiceXResolution, ChoiceYResolution, ChoicePreviewResolution, ChoicePreviewMode, ChoiceModeLimit;

// ---- page sizes (page_tags.cpp) ----
Choice ChoicePageSize, ChoiceDefaultPageSize;

// ---- scan area (area_tags.cpp) ----
Choice ChoiceXPositionInch, ChoiceImageWidthInch, ChoiceYPositionInch, ChoiceImageLengthInch, ChoiceXPosition,
    ChoiceImageWidth, ChoiceYPosition, ChoiceImageLength;

// ---- brightness and contrast (brightness_tags.cpp) ----
Test IsBrightnessAutoOpen, IsContrastAutoOpen, IsBrightnessManual, IsContrastManual;
Choice ChoiceBrightnessAuto, ChoiceBrightnessManual, ChoiceContrastAuto, ChoiceContrastManual, ChoiceBrightness,
    ChoiceContrast;

// ---- version, capability code, filters (filter_tags.cpp) ----
Choice ChoiceVersion, ChoiceCapabilityCode, ChoiceBarcodeTypes;

} // namespace sdkstd
