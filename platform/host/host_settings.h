// The settings of a scan, their words on the command line, and their setting
// through PixMain: each tag is set and read back, and a value that the driver
// refuses or changes is reported with what the driver offers for it.
#pragma once

#include <windows.h>

#include <string>

#include "host_driver.h"

enum : LONG {
    HOST_PLACE_AUTOMATIC = 0,
    HOST_PLACE_FLATBED = 1,
    HOST_PLACE_FEEDER = 2,
};

// The settings a scan asks for. Empty or zero fields leave the driver's value.
struct HostSettings {
    LONG place = HOST_PLACE_FLATBED; // DocumentPlace
    LONG samples = 3;                // 1 or 3
    LONG bits = 8;                   // 1 or 8
    LONG dpi = 300;
    std::string pageSize;            // a PageSize choice text
    bool duplex = false;             // feeder only
    LONG pages = 1;                  // sheets to scan; 0 until the feeder is empty
};

// A word of the command line and its value; tables end with a null name.
struct HostWord {
    const char *name;
    LONG value;
};
extern const HostWord kHostPlaces[];
extern const HostWord kHostSides[];

struct HostMode {
    const char *name;
    LONG samples, bits;
};
extern const HostMode kHostModes[];

// The value of a word (false when the table has none, ignoring case), and
// the word of a value (null when none).
bool host_word_value(const HostWord *table, const char *name, LONG *value);
const char *host_word_name(const HostWord *table, LONG value);
const HostMode *host_mode_named(const char *name);
const char *host_mode_name(LONG samples, LONG bits);

// Sets the settings' tags through PixMain, reading each back after its set
// and all of them again at the end. True when every tag holds the value
// asked; else false with one line in `refusal` that names the option, the
// value asked and what the driver offers for it.
bool host_set_settings(const HostDriver &driver, const HostSettings &s, std::string *refusal);
