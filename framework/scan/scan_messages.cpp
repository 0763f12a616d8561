#include "scan_messages.h"

#include "id_name.h"
#include "msgbox.h"
#include "raise.h"

#include <atomic>
#include <cstring>

namespace {

// The spaces pad every text to the same width.
const SDKIdNameC kTypeTexts[] = {
    {SDK_MSG_WINDOW_START, "SDK_MSG_WINDOW_START, // 0"}, {SDK_MSG_WINDOW_DONE, "SDK_MSG_WINDOW_DONE,  // 1"},
    {SDK_MSG_TAG_LONG, "SDK_MSG_TAG_LONG,     // 2"},     {SDK_MSG_DATA, "SDK_MSG_DATA,         // 3"},
    {SDK_MSG_ERROR, "SDK_MSG_ERROR,        // 4"},        {SDK_MSG_SCAN_DONE, "SDK_MSG_SCAN_DONE,    // 5"},
    {SDK_MSG_TAG_ASCII, "SDK_MSG_TAG_ASCII,    // 6"},    {SDK_MSG_TAG_RAT, "SDK_MSG_TAG_RAT,      // 7"},
    {SDK_MSG_BARDATAREADY, "SDK_MSG_BARDATAREADY, // 8"}, {SDK_MSG_NEXTPAGE, "SDK_MSG_NEXTPAGE,     // 9"},
    {SDK_ID_OTHER, nullptr},
};

const SDKIdNameC kTypeShort[] = {
    {SDK_MSG_WINDOW_START, "WINDOW_START"}, {SDK_MSG_WINDOW_DONE, "WINDOW_DONE"},
    {SDK_MSG_TAG_LONG, "TAG_LONG"},         {SDK_MSG_DATA, "DATA"},
    {SDK_MSG_ERROR, "ERROR"},               {SDK_MSG_SCAN_DONE, "SCAN_DONE"},
    {SDK_MSG_TAG_ASCII, "TAG_ASCII"},       {SDK_MSG_TAG_RAT, "TAG_RAT"},
    {SDK_MSG_BARDATAREADY, "BARDATAREADY"}, {SDK_MSG_NEXTPAGE, "NEXTPAGE"},
    {SDK_ID_OTHER, nullptr},
};

constexpr const char *kDataCaption = "SDKMsgDataC";

// ---- the pool of data-message room ----
// Room for capacities from 2 KB to 64 KB is kept in five sizes (4 KB to
// 64 KB) on lock-free lists, a few blocks each; other sizes come from the
// heap. A block starts with its header; the message follows it.

constexpr LONG kPoolSizes = 5;
constexpr LONG kPoolSmallest = 4096;
constexpr LONG kPoolBlocks = 48; // kept per size at most
constexpr LONG kNotPooled = -1;

struct alignas(8) RoomHeader {
    SLIST_ENTRY entry; // while the block is in the pool
    LONG size;         // its pool size, or kNotPooled
};

struct Pool {
    SLIST_HEADER lists[kPoolSizes];
    volatile LONG counts[kPoolSizes] = {};
    std::atomic<bool> open{true};

    Pool()
    {
        for (SLIST_HEADER &l : lists)
            InitializeSListHead(&l);
    }
    ~Pool()
    {
        open = false;
        for (SLIST_HEADER &l : lists)
            while (PSLIST_ENTRY e = InterlockedPopEntrySList(&l))
                ::operator delete(e);
    }
};

Pool &pool()
{
    static Pool p;
    return p;
}

LONG pool_size_of(LONG capacity)
{
    if (capacity <= kPoolSmallest / 2 || capacity > kPoolSmallest << (kPoolSizes - 1))
        return kNotPooled;
    LONG size = 0;
    while ((kPoolSmallest << size) < capacity)
        ++size;
    return size;
}

// Room for a message with `capacity` inline bytes; null without memory.
void *room_take(LONG capacity)
{
    const LONG size = pool_size_of(capacity);
    Pool &p = pool();
    RoomHeader *h = nullptr;
    if (size != kNotPooled && p.open) {
        h = reinterpret_cast<RoomHeader *>(InterlockedPopEntrySList(&p.lists[size]));
        if (h)
            InterlockedDecrement(&p.counts[size]);
    }
    if (!h) {
        size_t room = size_t(size == kNotPooled ? capacity : kPoolSmallest << size);
        h = static_cast<RoomHeader *>(::operator new(sizeof(RoomHeader) + sizeof(SDKMsgDataC) + room, std::nothrow));
        if (!h)
            return nullptr;
    }
    h->size = size;
    return h + 1;
}

void room_give(void *room)
{
    RoomHeader *h = static_cast<RoomHeader *>(room) - 1;
    const LONG size = h->size;
    Pool &p = pool();
    if (size != kNotPooled && p.open && InterlockedIncrement(&p.counts[size]) <= kPoolBlocks) {
        InterlockedPushEntrySList(&p.lists[size], &h->entry);
        return;
    }
    if (size != kNotPooled && p.open)
        InterlockedDecrement(&p.counts[size]);
    ::operator delete(h);
}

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
    room_for(sizeof(SDKMsgDataC) + sizeof(RoomHeader) + kPoolSmallest, capacity);
    void *room = room_take(capacity);
    if (!room)
        SDKRaise(PIX_ERR_OUT_OF_MEMORY);
    return new (room) SDKMsgDataC(capacity, plane);
}

void SDKMsgDataC::operator delete(void *p)
{
    if (p)
        room_give(p);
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
