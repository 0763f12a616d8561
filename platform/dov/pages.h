// The page sizes that the simulated units know, in inches, and the feeder's
// geometry.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct SimPage {
    const char *name;
    LONG widthNum, widthDen;   // inches
    LONG lengthNum, lengthDen; // inches
};

// Built-in feeder pages in the order of its PageSize choice; ends with a
// null name.
extern const SimPage kSimFeederPages[];

// A page of the feeder as it offers it now.
struct SimPageSize {
    std::string name;
    double width = 8.5, length = 11.0; // inches
};

// The feeder's pages: a test's list (DovTestSetFeederPages), else the
// built-in one. Takes the configuration lock.
std::vector<SimPageSize> sim_feeder_pages();
// The page of that name; else the first page (Letter when the list is
// empty). Takes the configuration lock.
SimPageSize sim_find_page(const std::string &name);

// Feeder limits (inches): the largest sheet and the smallest scan area.
constexpr double kFeederMaxWidth = 8.5;
constexpr double kFeederMaxLength = 34.0;
constexpr double kFeederMinSize = 2.0;
// Flatbed glass (inches).
constexpr double kFlatbedWidth = 8.5;
constexpr double kFlatbedLength = 14.0;
// Extra margin of every side of the image while feeder tag 5316 is 1.
constexpr double kOverscan = 0.125;
