// The device layer's driver log: DE550_Driver.log in the temporary folder,
// one entry per call, switched by a process-wide level (0 off). Every ISIS
// message that reaches the driver is traced on entry and exit with its name.
// Any thread may write; entries are serialised and the file is opened and
// closed for each one, so that other processes can read it meanwhile.
#pragma once

#include <windows.h>

// Writes one entry (printf form). Answers 0 when the log is off or the text
// cannot be formatted, else the size of the formatting buffer used. Never
// fails towards the caller; the thread's last error is kept.
int WriteDriverLog(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Level 0 is off; any other value is on. The setter answers the new level.
LONG SetDriverLogLevel(LONG level);
LONG GetDriverLogLevel();

// The five banner entries that open a driver's log.
void WriteDriverLogBanner();

// The start and end lines of one operation: "<name> start" when the scope
// begins (or a start line of its own format) and "<name> end" when End() is
// called. End(format, ...) writes an end line of its own instead. When the
// scope ends by a raised status before its end line, "<name> end" is written
// then; a scope left by a plain return without End() writes nothing more.
class DadLogScopeC {
public:
    explicit DadLogScopeC(const char *name);
    DadLogScopeC(const char *name, const char *startFormat, ...) __attribute__((format(printf, 3, 4)));
    ~DadLogScopeC();
    DadLogScopeC(const DadLogScopeC &) = delete;
    DadLogScopeC &operator=(const DadLogScopeC &) = delete;

    void End();
    void End(const char *format, ...) __attribute__((format(printf, 2, 3)));

private:
    char m_name[128];
    int m_raisedBefore; // statuses already unwinding when the scope began
    bool m_ended = false;
};

// Entry and exit trace of one ISIS message: the message's name from the
// message table and, for some messages, the values it carries.
void DriverLogMessageIn(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2);
void DriverLogMessageOut(DWORD message, LONG lParam1, LONG lParam2, LONG status);

// Name of a driver message ("PIX_TAG_GET_LONG"), or null when it has none.
const char *DriverLogMessageName(DWORD message);

// Full path of the log file (temporary folder + "DE550_Driver.log"); empty
// when the folder name leaves no room.
const char *DriverLogPath();

// File name part of a source path, for "error %d %s %d" lines.
const char *DadSourceName(const char *path);

// ---- failures with their source ----
// Internal failures name the source file and line of the code that logs
// them. DAD_SOURCE is the pair as two printf arguments (for a text that
// names them in its middle); the others append " <file> <line>".

#define DAD_SOURCE DadSourceName(__FILE__), __LINE__

// "<format...> <file> <line>"; `format` is a printf literal.
#define DAD_LOG_AT(format, ...) WriteDriverLog(format " %s %d", ##__VA_ARGS__, DAD_SOURCE)

// An internal failure: "error <status> <file> <line>".
#define DAD_LOG_ERROR(status) DAD_LOG_AT("error %d", int(status))

// A failure the caller goes on after: logged as DAD_LOG_ERROR when not 0;
// answers the status.
#define DAD_LOG_FAILED(status) DadLogFailed((status), DAD_SOURCE)
LONG DadLogFailed(LONG status, const char *source, int line);
