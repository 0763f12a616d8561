// Standard classes of the resolution, preview, mode-limit and page-size
// tags. Setting X sets Y to the same value; a device may declare that Y
// follows X (Y mode 2); with UseOldAffects on, every resolution change resets
// the scan area. Both page-size tags offer the driver's page-size list
// (GetPageSizeList): items named by the page size, whose value is the width
// and whose extra is the length, each packed as a rational (numerator in the
// low 16 bits, denominator in the high 16 bits), in inches.
#pragma once

#include "standard.h"

// With UseOldAffects on (the driver has the tag and its value is not 0) a
// resolution set puts the scan area to its defaults. The PixMain message's
// thread.
bool SDKResolutionResetsArea(SDKDriverBaseC &d);

class SDKTagXResolutionC : public SDKStdRationalTagC<SDK_STD_X_RESOLUTION> {
public:
    void SetRational(LONG index, const SDKRationalC &value) override;

protected:
    bool m_bSetting = false; // set while SetRational runs: the Y set's return call stops
};

class SDKTagYResolutionC : public SDKStdRationalTagC<SDK_STD_Y_RESOLUTION> {
public:
    SDKRationalC GetRational(LONG index) override;
    void SetRational(LONG index, const SDKRationalC &value) override;
};

using SDKTagPreviewSpeedC = SDKStdLongTagC<SDK_STD_PREVIEW_SPEED>;
using SDKTagPreviewResolutionC = SDKStdRationalTagC<SDK_STD_PREVIEW_RESOLUTION>;
using SDKTagPreviewModeC = SDKStdLongTagC<SDK_STD_PREVIEW_MODE>;

// Applying defaults keeps the callback value that the application set.
class SDKTagPreviewCallbackC : public SDKStdLongTagC<SDK_STD_PREVIEW_CALLBACK> {
public:
    void SetDefault() override {}
};

using SDKTagModeLimitC = SDKStdLongTagC<SDK_STD_MODE_LIMIT>;
using SDKTagUseOldAffectsC = SDKStdLongTagC<SDK_STD_USE_OLD_AFFECTS>;

// ---- page sizes (measures packed by SDKPackMeasure of capabilities.h) ----

// The page size of the scan, by name; a change resets the scan area.
class SDKTagPageSizeC : public SDKStdAsciiTagC<SDK_STD_PAGE_SIZE> {
public:
    void Initialize() override; // also builds the driver's page-size list
    void SetAscii(const char *text) override;
    // Width and length of the selected page (0/1 for a name the list lacks),
    // exchanged while the orientation tag (DataOrientation when `data`, else
    // ScanOrientation) holds an even value. Either pointer may be null.
    void GetPageSize(SDKRationalC *width, SDKRationalC *length, bool data);
};

// The page size the driver takes as default, kept per driver module in
// setscan.ini ("DefaultPageSize") and bound to the model of the device.
class SDKTagDefaultPageSizeC : public SDKStdAsciiTagC<SDK_STD_DEFAULT_PAGE_SIZE> {
public:
    void SetAscii(const char *text) override;
};
