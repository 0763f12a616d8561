// The message dispatcher's tables (private to the driver folder). Each
// family of messages has one table of {message, flags, handler} rows in its
// own file; a handler is named after its message.
#pragma once

#include "driver_base.h"
#include "raise.h"

// One message as the dispatcher hands it to a handler.
struct SDKMessageArgsC {
    LPVOID handle;
    WORD message;
    LONG lParam1;
    LONG lParam2;
    bool toDefault = false; // the handler asks for the default path as well
    LONG nullBuffer = PIX_ERR_BAD_PARAMETER; // raised for a null buffer

    WORD lo1() const { return LOWORD(lParam1); } // the tag number
    WORD hi1() const { return HIWORD(lParam1); } // the index, window or length
    // lParam2 as the caller's buffer; `nullBuffer` is raised when it is null.
    template <class T> T *out() const
    {
        if (!lParam2)
            SDKRaise(nullBuffer);
        return reinterpret_cast<T *>(lParam2);
    }
};

typedef LONG (*SDKMessageHandlerP)(SDKDriverBaseC &driver, SDKMessageArgsC &args);

enum : BYTE {
    SDK_ROW_SCAN_TIME = 1, // the last scan-message time is set when the handler returns
    SDK_ROW_NEXT_TOO = 2,  // a tag set that the next pipe element receives too
};

struct SDKMessageRowC {
    WORD message;
    BYTE flags;
    SDKMessageHandlerP handler; // null ends a table
};

extern const SDKMessageRowC kSDKTagMessageRows[];    // dispatch_tag.cpp
extern const SDKMessageRowC kSDKDriverMessageRows[]; // dispatch_driver.cpp

// The default path: the message (modulo 0x1000) to the current pipe level's
// next element; 0 when there is none.
LONG SDKDefaultPath(SDKDriverBaseC &driver, const SDKMessageArgsC &args);
