// Queue messages: everything of a scan that travels between the scan thread
// and the thread that takes the scan out (window starts and ends, tags,
// image data, errors, the end of the scan). A producer makes a message on
// the heap and hands it to a queue; from then on the queue owns it, and
// whoever takes it out either puts it into another queue or deletes it.
// A message sits in at most one queue at a time.
#pragma once

#include <windows.h>

#include <new>

#include "values.h"

// Types of the queue messages (GetType).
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

// The trace text of a type ("SDK_MSG_DATA,         // 3"), and its short
// form ("DATA"); "unknown" for a type outside the table.
const char *SDKMsgTypeText(LONG type);
const char *SDKMsgTypeShort(LONG type);

class SDKMsgC {
public:
    SDKMsgC() = default;
    virtual ~SDKMsgC() = default;
    SDKMsgC(const SDKMsgC &) = delete;
    SDKMsgC &operator=(const SDKMsgC &) = delete;
    virtual LONG GetType() const = 0;

    SDKMsgC *next = nullptr; // the following message while queued
};

// Messages without data of their own.
template <LONG Type> class SDKMsgPlainC : public SDKMsgC {
public:
    LONG GetType() const override { return Type; }
};

// A window start keeps the value its creator gives (1); nothing reads it.
class SDKMsgWindowStartC : public SDKMsgC {
public:
    explicit SDKMsgWindowStartC(LONG value = 1) : value(value) {}
    LONG GetType() const override { return SDK_MSG_WINDOW_START; }
    LONG value;
};

using SDKMsgWindowDoneC = SDKMsgPlainC<SDK_MSG_WINDOW_DONE>;
using SDKMsgScanDoneC = SDKMsgPlainC<SDK_MSG_SCAN_DONE>;
using SDKMsgBarDataReadyC = SDKMsgPlainC<SDK_MSG_BARDATAREADY>;
using SDKMsgNextPageC = SDKMsgPlainC<SDK_MSG_NEXTPAGE>;

class SDKMsgTagC : public SDKMsgC {
public:
    explicit SDKMsgTagC(WORD tag) : wTag(tag) {}
    WORD wTag;
};

class SDKMsgTagLongC : public SDKMsgTagC {
public:
    SDKMsgTagLongC(WORD tag, LONG value) : SDKMsgTagC(tag), lValue(value) {}
    LONG GetType() const override { return SDK_MSG_TAG_LONG; }
    LONG lValue;
};

class SDKMsgTagRatC : public SDKMsgTagC {
public:
    SDKMsgTagRatC(WORD tag, LONG numerator, LONG denominator) : SDKMsgTagC(tag), num(numerator), den(denominator) {}
    SDKMsgTagRatC(WORD tag, const SDKRationalC &value) : SDKMsgTagRatC(tag, value.num, value.den) {}
    LONG GetType() const override { return SDK_MSG_TAG_RAT; }
    LONG num;
    LONG den;
};

// Holds its own copy of the text: the caller's text may go at once.
class SDKMsgTagAsciiC : public SDKMsgTagC {
public:
    SDKMsgTagAsciiC(WORD tag, const char *text) : SDKMsgTagC(tag), lpcValue(text) {}
    LONG GetType() const override { return SDK_MSG_TAG_ASCII; }
    SDKStringC lpcValue;
};

// An error ends what the scan side was doing. A no-page error keeps the tick
// of its making, so that the application side can tell a stale one.
class SDKMsgErrorC : public SDKMsgC {
public:
    explicit SDKMsgErrorC(LONG code, bool simulateNopage = false);
    LONG GetType() const override { return SDK_MSG_ERROR; }
    LONG code;
    DWORD tick = 0;
    bool bSimulateNopage;
};

// A shared byte block with a reference count; its bytes are the heap bytes,
// or the bytes behind the record when there are none. Nothing in this
// system attaches one to a data message yet; the data message releases it.
class SDKMsgBufferC {
public:
    static SDKMsgBufferC *New(LONG size); // inline bytes; -4501 for a negative size
    void AddRef();
    void Release(); // deletes the block at 0
    BYTE *Bytes() { return heap ? heap : reinterpret_cast<BYTE *>(this + 1); }

    volatile LONG refs = 1;
    BYTE *heap = nullptr; // owned (new[]) when not null
    LONG size = 0;

private:
    SDKMsgBufferC() = default;
    ~SDKMsgBufferC();
};

// Capacities of the data messages that the fix-up layers and the filter
// thread fill.
constexpr LONG SDK_DATA_LARGE = 65536;
constexpr LONG SDK_DATA_PALETTE = 8192;
constexpr LONG SDK_DATA_FILTER = 4096;

// One run of image bytes, carried inline in the same allocation as the
// message. Plane: 0 all samples of each pixel, 1 to 3 the red, green and
// blue plane of line-interleaved data, 4 passed on unchanged, negative a
// plane held back until the end of its window.
class SDKMsgDataC : public SDKMsgC {
public:
    // A message with room for `capacity` inline bytes, byteCount = capacity.
    // Raises -4501 for a negative capacity, -4500 without memory.
    static SDKMsgDataC *New(LONG capacity, LONG plane = 0);
    // The same, its bytes zeroed.
    static SDKMsgDataC *NewZeroed(LONG capacity, LONG plane = 0);
    ~SDKMsgDataC() override;
    LONG GetType() const override { return SDK_MSG_DATA; }

    // The bytes: the shared block's at the offset, else the inline bytes.
    BYTE *GetData();
    LONG Capacity() const { return m_capacity; }

    LONG byteCount;
    LONG plane;
    SDKMsgBufferC *shared = nullptr;
    LONG offset = 0; // -1 once the message is destroyed (the freed mark)

    // The room of a message goes back to a pool of room for the next one:
    // fresh memory for every chunk costs more than the chunk's copy.
    static void operator delete(void *p);

private:
    SDKMsgDataC(LONG capacity, LONG plane) : byteCount(capacity), plane(plane), m_capacity(capacity) {}
    BYTE *Inline() { return reinterpret_cast<BYTE *>(this + 1); }

    LONG m_capacity;
};
