// The lines of a stand-in's journal hook, the form the stand-ins share:
// (index, buffer, size) copies a line and answers the number of lines.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

typedef LONG(WINAPI *HookJournalProc)(LONG index, LPSTR buffer, LONG size);

inline std::vector<std::string> hook_journal(HookJournalProc read)
{
    std::vector<std::string> out;
    for (LONG i = 0, n = read ? read(0, nullptr, 0) : 0; i < n; ++i) {
        char line[256] = {0};
        read(i, line, sizeof line);
        out.push_back(line);
    }
    return out;
}
