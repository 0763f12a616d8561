// Readers of the logs the product writes: the driver's and the settings
// library's log (entries that each begin with CRLF and a header of date,
// time and thread id) and the framework trace (one line an entry).
#pragma once

#include <string>
#include <vector>

// The entries of such a log, each without its header.
std::vector<std::string> DriverLogLines(const std::string &path);

// The message part of a trace line (after time, thread and category).
inline std::string trace_message(const std::string &line) { return line.size() > 26 ? line.substr(26) : ""; }

// The message parts of a trace file's lines.
std::vector<std::string> trace_lines(const std::string &path);

// Index of the first entry at or after `from` that contains `text`; -1 if none.
int find_containing(const std::vector<std::string> &entries, const std::string &text, size_t from = 0);
// Index of the first entry at or after `from` equal to `text`; -1 if none.
int index_of(const std::vector<std::string> &entries, const std::string &text, int from = 0);
