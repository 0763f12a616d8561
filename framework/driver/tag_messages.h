// The dispatcher's tag table for a caller inside the driver (the device
// layer answers its library's tag requests from the driver's own tags).
#pragma once

#include <windows.h>

class SDKDriverBaseC;

// Runs one tag or choice message (0x310 to 0x415) through the handler of
// its row in the dispatcher's tag table: the driver's own tags only, no
// next pipe element, no scan time, no trace of the answer. Answers the
// handler's status; raises what the tag API raises, `nullBuffer` for a null
// answer buffer and -4433 for a message without a row.
LONG SDKRunTagMessage(SDKDriverBaseC &driver, WORD message, LONG lParam1, LONG lParam2, LONG nullBuffer);
