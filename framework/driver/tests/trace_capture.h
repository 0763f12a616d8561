// Runs a piece of code with the framework trace going to a file and answers
// the message parts of the lines it wrote.
#pragma once

#include "ini_fixture.h"
#include "trace.h"

#include <string>
#include <vector>

// The message part of a trace line (after time, thread and category).
inline std::string trace_message(const std::string &line) { return line.size() > 26 ? line.substr(26) : ""; }

template <class F> std::vector<std::string> trace_capture(const char *mask, F body)
{
    std::string path = temp_path("sdk_scsi_trace.log");
    DeleteFileA(path.c_str());
    ini_set("Scanner", "SDKDebug", mask);
    ini_set("Scanner", "SDKDebugFile", path.c_str());
    SDKTraceTestRestart();
    body();
    ini_set("Scanner", "SDKDebug", nullptr);
    ini_set("Scanner", "SDKDebugFile", nullptr);
    SDKTraceTestRestart();
    std::vector<std::string> messages;
    for (const std::string &line : read_lines(path))
        messages.push_back(trace_message(line));
    DeleteFileA(path.c_str());
    return messages;
}

// Index of the first message at or after `from` that contains `text`; -1 if none.
inline int trace_find(const std::vector<std::string> &messages, const std::string &text, size_t from = 0)
{
    for (size_t i = from; i < messages.size(); ++i)
        if (messages[i].find(text) != std::string::npos)
            return int(i);
    return -1;
}
