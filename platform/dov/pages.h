// The page sizes that the simulated units know, in inches, and the feeder's
// geometry.
#pragma once

#include <windows.h>

struct SimPage {
    const char *name;
    LONG widthNum, widthDen;   // inches
    LONG lengthNum, lengthDen; // inches
};

// Feeder pages in the order of its PageSize choice; ends with a null name.
extern const SimPage kSimFeederPages[];
const SimPage *sim_find_page(const char *name);

// Feeder limits (inches): the largest sheet and the smallest scan area.
constexpr double kFeederMaxWidth = 8.5;
constexpr double kFeederMaxLength = 34.0;
constexpr double kFeederMinSize = 2.0;
// Flatbed glass (inches).
constexpr double kFlatbedWidth = 8.5;
constexpr double kFlatbedLength = 14.0;
// Extra margin of every side of the image while feeder tag 5316 is 1.
constexpr double kOverscan = 0.125;
