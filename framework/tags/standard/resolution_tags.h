// Standard classes of the resolution, preview and mode-limit tags. Setting
// X sets Y to the same value; a device may declare that Y follows X (Y mode
// 2); with UseOldAffects on, every resolution change resets the scan area.
#pragma once

#include "standard.h"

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
