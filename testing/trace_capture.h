// The framework trace of a scope captured into a file of its own and read
// back as the message parts of its lines.
#pragma once

#include "ini_fixture.h"
#include "log_lines.h"
#include "trace.h"

#include <algorithm>
#include <string>
#include <vector>

class TraceCapture {
public:
    explicit TraceCapture(const char *mask = "-1", const char *file = "sdk_capture.log") : m_path(temp_path(file))
    {
        DeleteFileA(m_path.c_str());
        ini_set("Scanner", "SDKDebug", mask);
        ini_set("Scanner", "SDKDebugFile", m_path.c_str());
        SDKTraceTestRestart();
    }
    ~TraceCapture()
    {
        ini_set("Scanner", "SDKDebug", nullptr);
        ini_set("Scanner", "SDKDebugFile", nullptr);
        SDKTraceTestRestart();
    }
    TraceCapture(const TraceCapture &) = delete;
    TraceCapture &operator=(const TraceCapture &) = delete;

    // The message parts of the lines written so far. The file is read as it
    // stands (lines are written whole and unbuffered): restarting the trace
    // here would let a line of another thread recreate the file in between.
    std::vector<std::string> Lines() const { return trace_lines(m_path); }

    // How many lines contain `text`.
    size_t Count(const std::string &text) const
    {
        auto lines = Lines();
        return size_t(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string &l) { return l.find(text) != std::string::npos; }));
    }

private:
    std::string m_path;
};

// Runs `body` with the trace on and answers the message parts of the lines
// it wrote, read once the trace is off again.
template <class F> std::vector<std::string> trace_capture(const char *mask, F body)
{
    const char *file = "sdk_scsi_trace.log";
    {
        TraceCapture capture(mask, file);
        body();
    }
    std::vector<std::string> messages = trace_lines(temp_path(file));
    DeleteFileA(temp_path(file).c_str());
    return messages;
}

inline int trace_find(const std::vector<std::string> &messages, const std::string &text, size_t from = 0)
{
    return find_containing(messages, text, from);
}
