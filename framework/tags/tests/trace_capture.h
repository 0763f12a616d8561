// Captures the framework trace of a scope into a file and reads its lines.
#pragma once

#include "../../driver/tests/ini_fixture.h"
#include "trace.h"

#include <algorithm>
#include <string>
#include <vector>

class TraceCapture {
public:
    explicit TraceCapture(const char *mask = "-1") : m_path(temp_path("sdk_capture.log"))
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

    // The message parts of the lines written so far. The file is read as it
    // stands (lines are written whole and unbuffered): restarting the trace
    // here would let a line of another thread recreate the file in between.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> out;
        for (const std::string &line : read_lines(m_path))
            out.push_back(line.size() > 26 ? line.substr(26) : "");
        return out;
    }

    // How many lines contain `text`.
    size_t Count(const std::string &text)
    {
        auto lines = Lines();
        return size_t(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string &l) { return l.find(text) != std::string::npos; }));
    }

private:
    std::string m_path;
};
