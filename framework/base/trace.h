// The framework trace log: one line per call, by category, to the file named
// by "SDKDebugFile" or to the debugger, switched by the mask "SDKDebug"
// (section "Scanner" of SETSCAN.INI). Safe to call from any thread.
#pragma once

#include <windows.h>

enum SDKTraceCategory : LONG {
    SDK_TRACE_UNKNOWN = 1,
    SDK_TRACE_SCSI_CMD = 2,
    SDK_TRACE_SCSI_DATA = 4,
    SDK_TRACE_ISIS_MSG = 8,
    SDK_TRACE_SCAN_APP = 16,
    SDK_TRACE_SCAN_THRD = 32,
    SDK_TRACE_FILT_THRD = 64,
    SDK_TRACE_TWAIN_API = 128,
    SDK_TRACE_TWAIN = 256,
    SDK_TRACE_ALL = -1, // belongs to every category
};

// Mask values with a meaning of their own.
constexpr LONG SDK_TRACE_MASK_FLUSH = -2; // every category, flush each line

void SDKPrintfCat(LONG category, const char *format, ...) __attribute__((format(printf, 2, 3)));
void SDKPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void SDKTraceDump(LONG category, const char *description, const void *data, LONG length);

// True when a line of the category would be written.
bool SDKTraceEnabled(LONG category);

// Test seam: close the trace and read its configuration again on the next line.
void SDKTraceTestRestart();
