// The command line of scanhost.
#pragma once

#include <string>

#include "host_driver.h"
#include "host_settings.h"

struct HostOptions {
    std::string driver = host_installed_driver();
    std::string outDir = "out";
    // File names: {page} the sheet number, {side} front or back, {n} the
    // window number; the extension chooses TIFF, PNG or BMP.
    std::string pattern = "page{page}-{side}.tif";
    HostSettings settings;
    bool trace = false;
    bool help = false;
};

// Parses argv; false with a message in `error` for a bad command line.
bool host_parse_options(int argc, char **argv, HostOptions *o, std::string *error);
const char *host_usage();

// The file name of a window from the pattern.
std::string host_file_name(const std::string &pattern, LONG sheet, bool back, LONG window);
