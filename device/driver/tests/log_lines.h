// The entries of the driver log file, each without its time and thread
// prefix.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "ini_fixture.h"

// Takes the text after each CRLF as an entry, so anything before the first CRLF is dropped and a
// CRLF at the very end adds an empty entry.
inline std::vector<std::string> DriverLogLines(const std::string &path)
{
    std::vector<std::string> out;
    std::string content = read_file(path);
    static const std::regex prefix(
        R"(^\d{4}/[ \d]\d/[ \d]\d [ \d]\d:\d\d:\d\d\.\d\d\d   Thread ID\([ 0-9A-F]{8}\) : )");
    size_t pos = 0;
    while ((pos = content.find("\r\n", pos)) != std::string::npos) {
        size_t next = content.find("\r\n", pos + 2);
        std::string entry = content.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
        out.push_back(std::regex_replace(entry, prefix, ""));
        // Skips only the CRLF before this entry; the one that closes it also opens the next, so
        // "\r\nA\r\nB" gives A and B.
        pos += 2;
    }
    return out;
}
