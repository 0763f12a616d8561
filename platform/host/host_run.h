// One run of the host as the command line asks: loads and starts the driver,
// sets the scan's tags, scans with `pipe` as the next element, writes each
// window to a file (its path added to `files` when given) and prints a
// progress line per window. Answers the process exit code: 0 when every
// window was scanned and written, 1 otherwise (the reason on stderr).
#pragma once

#include <string>
#include <vector>

#include "host_options.h"
#include "host_scan.h"

int host_run(const HostOptions &o, HostPipe &pipe, std::vector<std::string> *files);
