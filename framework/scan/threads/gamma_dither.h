// The gamma-table and dither-pattern file readers' pieces outside the
// driver class: the line reader, the number parser and the file-open seam.
#pragma once

#include <windows.h>
#include <commdlg.h>

// A line's buffer: 81 bytes and the terminator.
constexpr LONG SDK_FILE_LINE_SIZE = 82;

// One line of the file into `buffer` (SDK_FILE_LINE_SIZE bytes), its CR
// kept: the line ends at a CR or after 81 bytes, and the byte after it is
// dropped; the end of the file gives an empty line. A failed read raises
// the run time's status.
void SDKReadFileLine(LONG file, char *buffer);
// The number of the decimal digits at `text` (no sign, no blanks skipped):
// whole, as a count is taken (saturated at LONG_MAX), and its low 16 bits,
// as a table or matrix entry is stored; 0 with no digits where no digit stands.
struct SDKDecimalC {
    LONG whole;
    WORD low16;
    LONG digits;
};
SDKDecimalC SDKReadDecimal(const char *text);

typedef BOOL (*SDKOpenFileHookP)(OPENFILENAMEA *ofn);
// Test seam: answers in place of the file-open dialog (null: the dialog).
// Answers the previous hook. The product never calls it.
SDKOpenFileHookP SDKOpenFileTestSetHook(SDKOpenFileHookP hook);
