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

// An internal failure: "error <status> <source file> <line>".
#define DAD_LOG_ERROR(status) \
    WriteDriverLog("error %d %s %d", int(status), DadSourceName(__FILE__), __LINE__)
