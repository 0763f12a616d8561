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
// 64 KB), a few blocks each; other sizes come from the heap. A block starts
// with its header; the message follows it.
//
// Usually one thread takes room (the producer) and another gives it back
// (the consumer). Each side works on a stage of its own, a short array
// behind a flag that only that side writes, and the two meet on the shared
// lock-free list only once a batch: whole batches of blocks are pushed and
// popped there. A thread that finds a stage busy goes to the list directly.

constexpr LONG kPoolSizes = 5;
constexpr LONG kPoolSmallest = 4096;
constexpr LONG kPoolBlocks = 48; // kept per size at most, on the list
constexpr LONG kBatch = 8;       // blocks that travel between the stages together
constexpr LONG kNotPooled = -1;

struct alignas(8) RoomHeader {
    SLIST_ENTRY entry;  // while the block heads a batch on the list
    LONG size;          // its pool size, or kNotPooled
    RoomHeader *chain;  // the next block of its batch
    LONG chainCount;    // blocks in the batch it heads
};
static_assert(sizeof(RoomHeader) == 16, "the message follows the header at 16 bytes");

// One side's blocks of one size, on a cache line of their own.
struct alignas(64) Stage {
    std::atomic<LONG> busy{0};
    LONG count = 0;
    RoomHeader *blocks[kBatch] = {};

    bool Enter() { return busy.exchange(1, std::memory_order_acquire) == 0; }
    void Leave() { busy.store(0, std::memory_order_release); }
};

void delete_batch(RoomHeader *h)
{
    while (h) {
        RoomHeader *next = h->chain;
        ::operator delete(h);
        h = next;
    }
}

struct Pool {
    SLIST_HEADER lists[kPoolSizes]; // batches
    Stage takes[kPoolSizes];
    Stage gives[kPoolSizes];
    std::atomic<bool> open{true};

    Pool()
    {
        for (SLIST_HEADER &l : lists)
            InitializeSListHead(&l);
    }
    ~Pool()
    {
        open = false;
        for (LONG size = 0; size < kPoolSizes; ++size) {
            while (PSLIST_ENTRY e = InterlockedPopEntrySList(&lists[size]))
                delete_batch(reinterpret_cast<RoomHeader *>(e));
            for (Stage *s : {&takes[size], &gives[size]})
                for (LONG i = 0; i < s->count; ++i)
                    ::operator delete(s->blocks[i]);
        }
    }

    // The blocks[0..count) as one batch on the list, or freed when the list is full.
    void PushBatch(LONG size, RoomHeader *const *blocks, LONG count)
    {
        for (LONG i = 0; i < count; ++i)
            blocks[i]->chain = i + 1 < count ? blocks[i + 1] : nullptr;
        blocks[0]->chainCount = count;
        if (QueryDepthSList(&lists[size]) * kBatch >= kPoolBlocks) {
            delete_batch(blocks[0]);
            return;
        }
        InterlockedPushEntrySList(&lists[size], &blocks[0]->entry);
    }
    RoomHeader *PopBatch(LONG size) { return reinterpret_cast<RoomHeader *>(InterlockedPopEntrySList(&lists[size])); }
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

// A pooled block of `size`, or null when the pool has none.
RoomHeader *pool_take(Pool &p, LONG size)
{
    Stage &stage = p.takes[size];
    if (!stage.Enter()) { // another thread takes too: one block of a batch, the rest back
        RoomHeader *batch = p.PopBatch(size);
        if (batch && batch->chain) {
            RoomHeader *rest = batch->chain;
            rest->chainCount = batch->chainCount - 1;
            InterlockedPushEntrySList(&p.lists[size], &rest->entry);
        }
        return batch;
    }
    if (stage.count == 0)
        for (RoomHeader *h = p.PopBatch(size); h && stage.count < kBatch; h = h->chain)
            stage.blocks[stage.count++] = h;
    RoomHeader *h = stage.count > 0 ? stage.blocks[--stage.count] : nullptr;
    stage.Leave();
    return h;
}

void pool_give(Pool &p, RoomHeader *h)
{
    Stage &stage = p.gives[h->size];
    if (!stage.Enter()) { // another thread gives too: a batch of one
        p.PushBatch(h->size, &h, 1);
        return;
    }
    stage.blocks[stage.count++] = h;
    if (stage.count == kBatch) {
        p.PushBatch(h->size, stage.blocks, kBatch);
        stage.count = 0;
    }
    stage.Leave();
}

// Room for a message with `capacity` inline bytes; null without memory.
void *room_take(LONG capacity)
{
    const LONG size = pool_size_of(capacity);
    Pool &p = pool();
    RoomHeader *h = size != kNotPooled && p.open ? pool_take(p, size) : nullptr;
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
    Pool &p = pool();
    if (h->size != kNotPooled && p.open)
        pool_give(p, h);
    else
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
