// Standard classes of the window, side and unit tags. "Window" and
// "SubWindow" are the index tags that select the version of every
// per-window tag: Window 1 the front, -1 the back, 0 both sides.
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
