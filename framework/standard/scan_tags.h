// Standard classes of the scan, feed and dialog-offer tags, and of the
// feeder, job-separation and housekeeping tags.
#pragma once

#include "standard.h"

// ---- scan flow and dialog offers ----
using SDKTagConfigurationsC = SDKStdAsciiTagC<SDK_STD_CONFIGURATIONS>;

// A set of 0 also stops the scan-ahead.
class SDKTagScanAheadC : public SDKStdLongTagC<SDK_STD_SCAN_AHEAD> {
public:
    void SetLong(LONG index, LONG value) override;
};

using SDKTagScanAheadMaxPagesC = SDKStdLongTagC<SDK_STD_SCAN_AHEAD_MAX_PAGES>;

// Reads the pages that the scan thread has put into the queue ahead of the
// application; the index is not used.
class SDKTagScanAheadPagesC : public SDKStdLongTagC<SDK_STD_SCAN_AHEAD_PAGES> {
public:
    LONG GetLong(LONG index) override;
};

// Also becomes the driver's yield value.
class SDKTagYieldProcC : public SDKStdLongTagC<SDK_STD_YIELD_PROC> {
public:
    void SetLong(LONG index, LONG value) override;
};

using SDKTagNopageTimeoutC = SDKStdLongTagC<SDK_STD_NOPAGE_TIMEOUT>;
using SDKTagExtendedDialogC = SDKStdDialogOfferC<SDK_STD_EXTENDED_DIALOG>;
using SDKTagMoreSettingsC = SDKStdDialogOfferC<SDK_STD_MORE_SETTINGS>;
using SDKTagWiaDialogC = SDKStdDialogOfferC<SDK_STD_WIA_DIALOG>;
using SDKTagBufsizeC = SDKStdLongTagC<SDK_STD_BUFSIZE>;
using SDKTagFeederC = SDKStdLongTagC<SDK_STD_FEEDER>;
using SDKTagScanTypeC = SDKStdLongTagC<SDK_STD_SCAN_TYPE>;
using SDKTagTwainScanModeC = SDKStdLongTagC<SDK_STD_TWAIN_SCAN_MODE>;
using SDKTagMaxPagesC = SDKStdLongTagC<SDK_STD_MAX_PAGES>;

// ---- feeder, job separation and housekeeping ----
using SDKTagBellC = SDKStdLongTagC<SDK_STD_BELL>;
using SDKTagMaxTimeC = SDKStdLongTagC<SDK_STD_MAX_TIME>;
using SDKTagManualFeedC = SDKStdLongTagC<SDK_STD_MANUAL_FEED>;

// Disabled, it reads the time-out default (0 without manual feed).
class SDKTagManualTimeoutC : public SDKStdLongTagC<SDK_STD_MANUAL_TIMEOUT> {
public:
    void GetDisabledValue(SDKLongC &out) override;
};

using SDKTagDetectJobSepC = SDKStdLongTagC<SDK_STD_DETECT_JOB_SEP>;
using SDKTagJobSepDetectedC = SDKStdLongTagC<SDK_STD_JOB_SEP_DETECTED>;
using SDKTagThresholdMethodC = SDKStdLongTagC<SDK_STD_THRESHOLD_METHOD>;
using SDKTagSwitch5632C = SDKStdLongTagC<SDK_STD_SWITCH_5632>;
using SDKTagEndMarkerC = SDKStdLongTagC<SDK_STD_END_MARKER>;
