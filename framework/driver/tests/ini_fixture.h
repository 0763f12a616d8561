// Helpers for tests that set up setscan.ini and read files back.
#pragma once

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Builds paths in the temporary directory, writes single keys of SETSCAN.INI and reads files back
// whole or by line.
inline std::string temp_path(const char *name)
{
    char dir[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

inline void ini_set(const char *section, const char *key, const char *value)
{
    WritePrivateProfileStringA(section, key, value, "SETSCAN.INI");
}

inline std::string read_file(const std::string &path)
{
    // Binary mode keeps the CR LF pairs as they are on disk.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> read_lines(const std::string &path)
{
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    std::string line;
    while (std::getline(in, line)) {
        // Takes off the CR that the binary read leaves at each line end, so "a\r\n" gives "a".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}
