// Standard classes of the window, side, unit and orientation tags.
// "Window" and "SubWindow" are the index tags that select the version of
// every per-window tag: Window 1 the front, -1 the back, 0 both sides.
// ScanOrientation (how the page lies on the device) and DataOrientation (how
// the delivered image is turned) hold values, 1 to 4 for 0 to 3 quarter
// turns; PageOrientation, FeedOrientation and TotalOrientation are views
// that compute from them and write into them.
#pragma once

#include "standard.h"

// Every change of the window starts at its first settings area.
class SDKTagWindowC : public SDKStdLongTagC<SDK_STD_WINDOW> {
public:
    void SetLong(LONG index, LONG value) override;
    // Into a static buffer that the next call overwrites.
    const char *GetChoiceText(LONG index, LONG mask) override;
};

class SDKTagSubWindowC : public SDKStdLongTagC<SDK_STD_SUB_WINDOW> {
public:
    // Into a static buffer that the next call overwrites.
    const char *GetChoiceText(LONG index, LONG mask) override;
};

using SDKTagWindowCountFrontC = SDKStdLongTagC<SDK_STD_WINDOW_COUNT_FRONT>;
using SDKTagWindowCountBackC = SDKStdLongTagC<SDK_STD_WINDOW_COUNT_BACK>;
using SDKTagSubWindowCountC = SDKStdLongTagC<SDK_STD_SUB_WINDOW_COUNT>;
using SDKTagUnitsC = SDKStdLongTagC<SDK_STD_UNITS>;
using SDKTagSnapCoordsC = SDKStdLongTagC<SDK_STD_SNAP_COORDS>;

// ---- orientation ----
// A change returns the inch scan area to its defaults.
class SDKTagScanOrientationC : public SDKStdLongTagC<SDK_STD_SCAN_ORIENTATION> {
public:
    void SetLong(LONG index, LONG value) override;
};

// Without rotation it follows ScanOrientation.
class SDKTagDataOrientationC : public SDKStdLongTagC<SDK_STD_DATA_ORIENTATION> {
public:
    LONG GetLong(LONG index) override;
    void SetLong(LONG index, LONG value) override;
};

// Portrait or landscape: DataOrientation's value.
class SDKTagPageOrientationC : public SDKStdComposedC<SDKStdLongTagC<SDK_STD_PAGE_ORIENTATION>> {
public:
    LONG GetLong(LONG index) override;
    void SetLong(LONG index, LONG value) override;

protected:
    size_t GetParts(SDKTagBaseC *parts[kMaxParts]) override;
};

// Which edge goes first: the relative orientation of the delivered image.
class SDKTagFeedOrientationC : public SDKStdComposedC<SDKStdLongTagC<SDK_STD_FEED_ORIENTATION>> {
public:
    LONG GetLong(LONG index) override;
    void SetLong(LONG index, LONG value) override;

protected:
    size_t GetParts(SDKTagBaseC *parts[kMaxParts]) override;
};

// Both in one number: (PageOrientation - 1) x 4 + FeedOrientation, 1 to 8.
class SDKTagTotalOrientationC : public SDKStdComposedC<SDKStdLongTagC<SDK_STD_TOTAL_ORIENTATION>> {
public:
    LONG GetLong(LONG index) override;
    void SetLong(LONG index, LONG value) override;

protected:
    size_t GetParts(SDKTagBaseC *parts[kMaxParts]) override;
};
