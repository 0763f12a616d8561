#include "scan_messages.h"

#include "id_name.h"
#include "msgbox.h"
#include "raise.h"

#include <cstring>

namespace {

// The spaces pad every text to the same width.
const SDKIdNameC kTypeTexts[] = {
    {SDK_MSG_WINDOW_START, "SDK_MSG_WINDOW_START, // 0"}, {SDK_MSG_WINDOW_DONE, "SDK_MSG_WINDOW_DONE,  // 1"},
    {SDK_MSG_TAG_LONG, "SDK_MSG_TAG_LONG,     // 2"},     {SDK_MSG_DATA, "SDK_MSG_DATA,         // 3"},
    {SDK_MSG_ERROR, "SDK_MSG_ERROR,        // 4"},        {SDK_MSG_SCAN_DONE, "SDK_MSG_SCAN_DONE,    // 5"},
    {SDK_MSG_TAG_ASCII, "SDK_MSG_TAG_ASCII,    // 6"},    {SDK_MSG_TAG_RAT, "SDK_MSG_TAG_RAT,      // 7"},
    {SDK_MSG_BARDATAREADY, "SDK_MSG_BARDATAREADY, // 8"}, {SDK_MSG_NEXTPAGE, "SDK_MSG_NEXTPAGE,     // 9"},
    {0, nullptr},
};

const SDKIdNameC kTypeShort[] = {
    {SDK_MSG_WINDOW_START, "WINDOW_START"}, {SDK_MSG_WINDOW_DONE, "WINDOW_DONE"},
    {SDK_MSG_TAG_LONG, "TAG_LONG"},         {SDK_MSG_DATA, "DATA"},
    {SDK_MSG_ERROR, "ERROR"},               {SDK_MSG_SCAN_DONE, "SCAN_DONE"},
    {SDK_MSG_TAG_ASCII, "TAG_ASCII"},       {SDK_MSG_TAG_RAT, "TAG_RAT"},
    {SDK_MSG_BARDATAREADY, "BARDATAREADY"}, {SDK_MSG_NEXTPAGE, "NEXTPAGE"},
    {0, nullptr},
};

constexpr const char *kDataCaption = "SDKMsgDataC";

// Room for the record and `extra` bytes behind it; -4500 when the sum
// cannot be had.
size_t room_for(size_t record, LONG extra)
{
    if (extra < 0)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    if (size_t(extra) > size_t(-1) - record)
        SDKRaise(PIX_ERR_OUT_OF_MEMORY);
    return size_t(extra);
}

} // namespace

const char *SDKMsgTypeText(LONG type) { return SDKIdName(kTypeTexts, type, "unknown"); }
const char *SDKMsgTypeShort(LONG type) { return SDKIdName(kTypeShort, type, "unknown"); }

SDKMsgErrorC::SDKMsgErrorC(LONG code, bool simulateNopage) : code(code), bSimulateNopage(simulateNopage)
{
    if (code == PIX_ERR_NOPAGE)
        tick = GetTickCount();
}

// ---- shared blocks ----

SDKMsgBufferC *SDKMsgBufferC::New(LONG size)
{
    size_t extra = room_for(sizeof(SDKMsgBufferC), size);
    void *memory = ::operator new(sizeof(SDKMsgBufferC) + extra, std::nothrow);
    if (!memory)
        SDKRaise(PIX_ERR_OUT_OF_MEMORY);
    SDKMsgBufferC *block = new (memory) SDKMsgBufferC;
    block->size = size;
    return block;
}

void SDKMsgBufferC::AddRef() { InterlockedIncrement(&refs); }

void SDKMsgBufferC::Release()
{
    if (InterlockedDecrement(&refs) != 0)
        return;
    this->~SDKMsgBufferC();
    ::operator delete(this);
}

SDKMsgBufferC::~SDKMsgBufferC() { delete[] heap; }

// ---- data messages ----

SDKMsgDataC *SDKMsgDataC::New(LONG capacity, LONG plane)
{
    size_t extra = room_for(sizeof(SDKMsgDataC), capacity);
    try {
        return new (extra) SDKMsgDataC(capacity, plane);
    } catch (const std::bad_alloc &) {
        SDKRaise(PIX_ERR_OUT_OF_MEMORY);
    }
}

SDKMsgDataC *SDKMsgDataC::NewZeroed(LONG capacity, LONG plane)
{
    SDKMsgDataC *message = New(capacity, plane);
    memset(message->Inline(), 0, size_t(capacity));
    return message;
}

// A destroyed message is a fault of its owner; the box says so and the
// call goes on, as the message's users expect an answer.
SDKMsgDataC::~SDKMsgDataC()
{
    if (offset == -1)
        SDKMessageBox(nullptr, "bad; freeing buffer twice", kDataCaption, MB_OK | MB_ICONSTOP);
    if (shared)
        shared->Release();
    shared = nullptr;
    offset = -1;
}

BYTE *SDKMsgDataC::GetData()
{
    if (offset == -1)
        SDKMessageBox(nullptr, "bad; using freed buffer", kDataCaption, MB_OK | MB_ICONSTOP);
    return shared ? shared->Bytes() + offset : Inline();
}
