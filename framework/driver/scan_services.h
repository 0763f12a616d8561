// What the driver framework needs of the scan pipeline, in its least form:
// the tag messages that the scan side hands to the application side. The
// pipeline's operations are slots and operations of SDKDriverBaseC
// (scan_services.cpp); those not built yet answer "not supported".
#pragma once

#include "values.h"

// Types of the queue messages.
enum : LONG {
    SDK_MSG_WINDOW_START = 0,
    SDK_MSG_WINDOW_DONE = 1,
    SDK_MSG_TAG_LONG = 2,
    SDK_MSG_DATA = 3,
    SDK_MSG_ERROR = 4,
    SDK_MSG_SCAN_DONE = 5,
    SDK_MSG_TAG_ASCII = 6,
    SDK_MSG_TAG_RAT = 7,
    SDK_MSG_BARDATAREADY = 8,
    SDK_MSG_NEXTPAGE = 9,
};

class SDKMsgC {
public:
    explicit SDKMsgC(LONG type) : type_(type) {}
    virtual ~SDKMsgC() = default;
    SDKMsgC(const SDKMsgC &) = delete;
    SDKMsgC &operator=(const SDKMsgC &) = delete;
    LONG GetType() const { return type_; }

private:
    LONG type_;
};

class SDKMsgTagLongC : public SDKMsgC {
public:
    SDKMsgTagLongC(WORD tag, LONG value) : SDKMsgC(SDK_MSG_TAG_LONG), tag(tag), value(value) {}
    WORD tag;
    LONG value;
};

class SDKMsgTagRatC : public SDKMsgC {
public:
    SDKMsgTagRatC(WORD tag, LONG numerator, LONG denominator)
        : SDKMsgC(SDK_MSG_TAG_RAT), tag(tag), num(numerator), den(denominator)
    {
    }
    WORD tag;
    LONG num;
    LONG den;
};

// Holds its own copy of the text.
class SDKMsgTagAsciiC : public SDKMsgC {
public:
    SDKMsgTagAsciiC(WORD tag, const char *text) : SDKMsgC(SDK_MSG_TAG_ASCII), tag(tag), text(text) {}
    WORD tag;
    SDKStringC text;
};
