// Texts of ISIS statuses and the error box.
#pragma once

#include <windows.h>

class SDKDriverBaseC;

constexpr size_t SDK_ERROR_TEXT_SIZE = 260; // output of SDKErrorText, terminator included

// The ISIS code of a status: the low word when the high word is 0xFFFF,
// otherwise the high word, as a signed 16-bit value.
LONG SDKIsisCode(LONG status);

// Builds the text of a negative status into `buffer` ("%s [%s] (%d)" with the
// driver's own text of its error id, else "%s (%d)") and answers the ISIS code.
// A status of 0 or more answers 0 and leaves the buffer alone.
LONG SDKErrorText(SDKDriverBaseC *driver, LONG status, char *buffer, size_t size = SDK_ERROR_TEXT_SIZE);

// Shows the text of a negative status in a message box (through the message
// box seam) and answers the ISIS code; 0 or more shows nothing and answers 0.
// One box at a time: a report while another is open only answers its code.
LONG SDKReportError(SDKDriverBaseC *driver, LONG status);
