// Standard classes of the image format tags. Their choices follow the
// driver's capability data, the dialog flags and the mode limit; the
// DriverGetLong answers are what the device is asked for where that differs
// from what the application receives (the fix-up layers make up the rest).
#pragma once

#include "standard.h"

// ---- mode values (SDKTagModeC) ----
// bits 0-7 bits per sample, 8-15 samples per pixel, 16-23 the palette kind
// (0 none, 2 optimized, 3 reduced from scanned colour), 24-31 the scanned
// bits per pixel behind a reduced palette.
constexpr LONG SDK_MODE_BLACK_WHITE = 0x101;

class SDKTagSamplesPerPixelC : public SDKStdLongTagC<SDK_STD_SAMPLES_PER_PIXEL> {
public:
    LONG DriverGetLong(LONG index) override;
};

class SDKTagBitsPerSampleC : public SDKStdLongTagC<SDK_STD_BITS_PER_SAMPLE> {
public:
    LONG DriverGetLong(LONG index) override;
};

// The main format tags joined into one driver-private value.
class SDKTagModeC : public SDKStdComposedC<SDKStdLongTagC<SDK_STD_MODE>> {
public:
    LONG GetLong(LONG index) override;
    void SetLong(LONG index, LONG value) override;
    // Into a static buffer that the next call overwrites.
    const char *GetChoiceText(LONG index, LONG mask) override;

protected:
    size_t GetParts(SDKTagBaseC *parts[kMaxParts]) override;
};

class SDKTagCompressionC : public SDKStdLongTagC<SDK_STD_COMPRESSION> {
public:
    LONG DriverGetLong(LONG index) override;
};

using SDKTagGroup3OptionsC = SDKStdLongTagC<SDK_STD_GROUP3_OPTIONS>;
using SDKTagKFactorC = SDKStdLongTagC<SDK_STD_KFACTOR>;

class SDKTagPhotoMetricC : public SDKStdLongTagC<SDK_STD_PHOTOMETRIC> {
public:
    LONG DriverGetLong(LONG index) override;
};

class SDKTagFillOrderC : public SDKStdLongTagC<SDK_STD_FILL_ORDER> {
public:
    LONG DriverGetLong(LONG index) override;
};

class SDKTagPlanarConfigurationC : public SDKStdLongTagC<SDK_STD_PLANAR_CONFIGURATION> {
public:
    LONG DriverGetLong(LONG index) override;
};

using SDKTagColorReductMethodC = SDKStdLongTagC<SDK_STD_COLOR_REDUCT_METHOD>;

// Disabled (the image is not bilevel), it reads the localised "None".
class SDKTagDitherC : public SDKStdAsciiTagC<SDK_STD_DITHER> {
public:
    const char *GetDisabledValue() override;
};

// Reads the built-in palette, whatever is stored; defaults change nothing.
class SDKTagColorMapC : public SDKStdLongTagC<SDK_STD_COLOR_MAP> {
public:
    LONG GetLong(LONG index) override;
    void SetDefault() override {}
};

using SDKTagScanBitsPerPixelC = SDKStdLongTagC<SDK_STD_SCAN_BITS_PER_PIXEL>;
