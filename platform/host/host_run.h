// One run of the host as the command line asks: loads and starts the driver,
// sets the scan's tags and checks them, scans with `pipe` as the next
// element, writes each window to a file and prints a line per window (on
// stdout) and the reason of a failure (on stderr).
#pragma once

#include <string>
#include <vector>

#include "host_options.h"
#include "host_scan.h"

// Exit codes of a run.
enum : int {
    HOST_EXIT_OK = 0,
    HOST_EXIT_FAILED = 1,  // the driver or a file failed; the pages written whole stay
    HOST_EXIT_REFUSED = 2, // a bad command line, or a setting the driver does not take
};

// What a run printed and wrote.
struct HostReport {
    std::vector<std::string> files; // the files written whole, in order
    std::vector<std::string> lines; // the line of each of them
    std::string failure;            // the reason of a failed run, one line
};

int host_run(const HostOptions &o, HostPipe &pipe, HostReport *report);

// The line of a written window: its file name, then the width, length, mode
// and resolution as the page's tags gave them ("?" for a tag not received).
std::string host_page_line(const std::string &name, const HostPage &page);
