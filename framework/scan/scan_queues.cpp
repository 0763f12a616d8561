#include "scan_queues.h"

#include "raise.h"
#include "trace.h"

namespace {

constexpr int kSpins = 4000;                  // looks before a wait (the other side is usually quick)
constexpr DWORD kLockSpins = 4000;            // a queue lock is held only for a few pointer updates
constexpr LONG kSemaphoreTimeout = PIX_ERR_COMMAND_HUNG; // -4410

// While set, a consumer's take, a finished window and a let-go wake no held
// producer (a test seam: the producer must find its own way out).
std::atomic<bool> g_holdWakes{false};

bool wakes() { return !g_holdWakes.load(std::memory_order_relaxed); }

LONG data_bytes(const SDKMsgC *message)
{
    if (message->GetType() != SDK_MSG_DATA)
        return 0;
    LONG n = static_cast<const SDKMsgDataC *>(message)->byteCount;
    return n > 0 ? n : 0;
}

} // namespace

void SDKScanTestHoldWakes(bool hold) { g_holdWakes = hold; }

// ---- the run's watch ----

bool SDKRunWatchC::GivenUp() const
{
    if (m_cancel && m_cancel->load())
        return true;
    if (!m_gate || !m_gate->Closed())
        return false;
    if (m_cancel && !m_cancel->exchange(true))
        SDKPrintfCat(SDK_TRACE_SCAN_THRD, "the driver's end has begun; the run is cancelled");
    return true;
}

bool SDKWaitWatched(HANDLE handle, const SDKRunWatchC &watch)
{
    for (;;) {
        const DWORD result = WaitForSingleObject(handle, SDK_PRODUCER_SLICE_MS);
        if (result == WAIT_OBJECT_0)
            return true;
        if (result != WAIT_TIMEOUT)
            SDKPrintfCat(SDK_TRACE_SCAN_THRD, "a producer's wait failed with error %lu", GetLastError());
        if (watch.GivenUp())
            return false;
        if (result != WAIT_TIMEOUT)
            Sleep(SDK_PRODUCER_SLICE_MS); // a handle that cannot be waited on: the slice still passes
    }
}

// ---- SDKQueueC ----

SDKQueueC::SDKQueueC() : m_lock(kLockSpins), m_hEvent(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

SDKQueueC::~SDKQueueC() { DeleteAll(); }

void SDKQueueC::Trace(const char *what, SDKMsgC *m, LONG category)
{
    if (!SDKTraceEnabled(category))
        return;
    unsigned self = unsigned(reinterpret_cast<UINT_PTR>(this));
    switch (m->GetType()) {
    case SDK_MSG_TAG_LONG: {
        auto *t = static_cast<SDKMsgTagLongC *>(m);
        SDKPrintfCat(category, "SDKQueueC(0x%x)::%s TAG_LONG wTag=0x%x  lValue=%ld", self, what, t->wTag, t->lValue);
        break;
    }
    case SDK_MSG_TAG_ASCII: {
        auto *t = static_cast<SDKMsgTagAsciiC *>(m);
        SDKPrintfCat(category, "SDKQueueC(0x%x)::%s TAG_ASCII wTag=0x%x  lpcValue=%s", self, what, t->wTag,
                     t->lpcValue.Get());
        break;
    }
    default:
        if (SDKMsgTypeShort(m->GetType())[0] == 'u')
            SDKPrintfCat(category, "SDKQueueC(0x%x)::%s unknown message type %ld", self, what, m->GetType());
        else
            SDKPrintfCat(category, "SDKQueueC(0x%x)::%s %s", self, what, SDKMsgTypeShort(m->GetType()));
    }
}

void SDKCallYield(const SDKYieldC &yield, LONG category, const char *who, bool &told)
{
    const LONG answer = yield.proc();
    if (answer >= 0)
        return;
    if (yield.stops) {
        SDKPrintfCat(category, "%s got %ld from lpfnYield; throwing", who, answer);
        SDKRaise(answer);
    }
    if (!told)
        SDKPrintfCat(category, "%s got %ld from lpfnYield; going on", who, answer);
    told = true;
}

SDKMsgC *SDKQueueC::GetBuffer(LONG timeout, SDKYieldProcP yield, LONG category)
{
    SDKMsgC *head = nullptr;
    const bool got = SDKWaitYielding(timeout > 0 ? DWORD(timeout) : INFINITE, SDKYieldC{yield, true}, category,
                                     "SDKQueueC::GetBuffer", [&](DWORD ms) {
                                         if ((head = TakeHead()) != nullptr)
                                             return true;
                                         if (ms)
                                             wait_for_head(ms, category);
                                         return false;
                                     });
    if (!got) {
        SDKPrintfCat(category, "SDKQueueC(0x%x)::GetBuffer timed out; returning NULL",
                     unsigned(reinterpret_cast<UINT_PTR>(this)));
        return nullptr;
    }
    Trace("GetBuffer returning", head, category);
    return head;
}

// Returns when a message may be there, or after `ms`.
void SDKQueueC::wait_for_head(DWORD ms, LONG category)
{
    if (spin_for_head())
        return;
    {
        SDKLockGuardC lock(m_lock);
        if (m_Head)
            return;
        ++m_waiters;
    }
    DWORD result = WaitForSingleObject(m_hEvent.Get(), ms);
    {
        SDKLockGuardC lock(m_lock);
        --m_waiters;
    }
    if (result != WAIT_OBJECT_0 && result != WAIT_TIMEOUT)
        SDKPrintfCat(category, "SDKQueueC(0x%x)::GetBuffer wait failed with error %lu",
                     unsigned(reinterpret_cast<UINT_PTR>(this)), GetLastError());
}

// A producer usually follows within microseconds: a short spin saves the
// two system calls of a wait and its wake-up.
bool SDKQueueC::spin_for_head()
{
    for (int i = 0; i < kSpins; ++i) {
        if (__atomic_load_n(&m_Head, __ATOMIC_ACQUIRE))
            return true;
        YieldProcessor();
    }
    return false;
}

void SDKQueueC::PutBuffer(SDKMsgC *message)
{
    if (!message)
        return;
    SDKLockGuardC lock(m_lock);
    message->next = nullptr;
    if (m_Head) {
        m_Tail->next = message;
    } else {
        __atomic_store_n(&m_Head, message, __ATOMIC_RELEASE); // read without the lock by the consumer
        if (m_waiters)
            SetEvent(m_hEvent.Get());
    }
    m_Tail = message;
}

bool SDKQueueC::IsEmpty()
{
    SDKLockGuardC lock(m_lock);
    return m_Head == nullptr;
}

// TakeHead answers an empty queue without the lock: a message put
// meanwhile is taken by the caller's next call.
SDKMsgC *SDKQueueC::TakeLockedHead()
{
    SDKLockGuardC lock(m_lock);
    SDKMsgC *head = m_Head;
    if (head) {
        __atomic_store_n(&m_Head, head->next, __ATOMIC_RELAXED);
        head->next = nullptr;
    }
    return head;
}

// This queue's lock first, then the other's: the only place that holds two.
void SDKQueueC::Append(SDKQueueC &other)
{
    if (&other == this)
        return;
    SDKLockGuardC mine(m_lock);
    SDKLockGuardC theirs(other.m_lock);
    if (!other.m_Head)
        return;
    if (m_Head) {
        m_Tail->next = other.m_Head;
    } else {
        __atomic_store_n(&m_Head, other.m_Head, __ATOMIC_RELEASE);
        if (m_waiters)
            SetEvent(m_hEvent.Get());
    }
    m_Tail = other.m_Tail;
    other.m_Head = nullptr;
}

void SDKQueueC::DeleteAll()
{
    while (SDKMsgC *m = TakeHead())
        delete m;
}

// ---- MaxCountSemaphore ----
// A producer that finds the count over the limit marks itself waiting and
// looks at the count again; the consumer looks at the mark after its take.
// Both steps are sequentially consistent, so one of them sees the other:
// either the producer sees the room or the consumer sees the mark. The
// consumer clears the mark when it sets the event, so that one release
// wakes one wait.

MaxCountSemaphore::MaxCountSemaphore() : m_lock(kLockSpins), m_hEvent(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

MaxCountSemaphore::~MaxCountSemaphore() = default;

void MaxCountSemaphore::Wait(DWORD n, DWORD ms)
{
    const DWORD count = m_added.fetch_add(n) + n - m_taken.load();
    DWORD peak = m_peak.load(std::memory_order_relaxed);
    while (count > peak && !m_peak.compare_exchange_weak(peak, count)) {
    }
    if (count <= m_limit.load(std::memory_order_relaxed))
        return;
    SDKPrintfCat(SDK_TRACE_SCAN_THRD, "Buffer = %lu; Pausing", count);
    // The consumer usually makes room within microseconds: spin first.
    for (int i = 0; i < kSpins; ++i) {
        if (Count() <= m_limit)
            return;
        YieldProcessor();
    }
    if (ms == INFINITE && m_watch.GivenUp()) // the run is over: nothing holds its producer
        return;
    {
        SDKLockGuardC lock(m_lock);
        m_waiting = true;
        if (Count() <= m_limit) {
            m_waiting = false;
            return;
        }
    }
    DWORD result;
    bool givenUp = false; // leaves as a time-out does, without raising
    if (ms == INFINITE) {
        givenUp = !SDKWaitWatched(m_hEvent.Get(), m_watch);
        result = givenUp ? WAIT_TIMEOUT : WAIT_OBJECT_0;
    } else {
        result = WaitForSingleObject(m_hEvent.Get(), ms);
    }
    if (result != WAIT_OBJECT_0) {
        SDKLockGuardC lock(m_lock);
        if (!m_waiting) // released meanwhile: the event is set, take it
            result = WaitForSingleObject(m_hEvent.Get(), 0);
        m_waiting = false;
    }
    if (givenUp) {
        SDKPrintfCat(SDK_TRACE_SCAN_THRD, "Buffer = %lu; the run is given up: not waiting", Count());
        return;
    }
    if (result != WAIT_OBJECT_0) {
        SDKPrintfCat(SDK_TRACE_SCAN_THRD, "MaxCountSemaphore returning timeout");
        SDKRaise(kSemaphoreTimeout);
    }
}

void MaxCountSemaphore::Release(DWORD n)
{
    m_taken.fetch_add(n);
    if (!m_waiting.load())
        return;
    SDKLockGuardC lock(m_lock);
    const DWORD after = Count();
    if (m_waiting && after <= m_limit && wakes()) {
        SDKPrintfCat(SDK_TRACE_SCAN_THRD, "Buffer == %lu; Restarting", after);
        m_waiting = false;
        SetEvent(m_hEvent.Get());
    }
}

void MaxCountSemaphore::SetLimit(DWORD limit) { m_limit = limit; }

void MaxCountSemaphore::LetGo()
{
    m_limit = 0xFFFFFFFF;
    SDKLockGuardC lock(m_lock);
    if (m_waiting && wakes()) {
        m_waiting = false;
        SetEvent(m_hEvent.Get());
    }
}

DWORD MaxCountSemaphore::GetPeak() { return m_peak; }

void MaxCountSemaphore::ResetPeak() { m_peak = Count(); }

// ---- SDKCountQueueC ----

SDKMsgC *SDKCountQueueC::GetBuffer(LONG timeout, SDKYieldProcP yield, LONG category)
{
    SDKMsgC *message = SDKQueueC::GetBuffer(timeout, yield, category);
    if (message)
        m_bytes.Release(DWORD(data_bytes(message)));
    return message;
}

void SDKCountQueueC::PutBuffer(SDKMsgC *message)
{
    if (!message)
        return;
    DWORD n = DWORD(data_bytes(message));
    SDKQueueC::PutBuffer(message);
    m_bytes.Wait(n, INFINITE);
}

// ---- SDKScanAheadQueueC ----

SDKScanAheadQueueC::SDKScanAheadQueueC() : m_hPages(CreateSemaphoreA(nullptr, 0, 1, nullptr)) {}

SDKScanAheadQueueC::~SDKScanAheadQueueC() = default;

void SDKScanAheadQueueC::SetMaxPages(LONG pages)
{
    if (pages < 1)
        pages = 1;
    m_hPages = SDKHandleC(CreateSemaphoreA(nullptr, pages - 1, pages, nullptr));
    m_letGo = false;
}

// One producer (the scan thread) waits on the semaphore at most: one
// release lets it go, and the flag lets the later window ends pass.
void SDKScanAheadQueueC::LetGo()
{
    SDKCountQueueC::LetGo();
    m_letGo = true;
    if (wakes())
        ReleaseSemaphore(m_hPages.Get(), 1, nullptr);
}

void SDKScanAheadQueueC::PutBuffer(SDKMsgC *message)
{
    if (!message)
        return;
    LONG type = message->GetType();
    if (type == SDK_MSG_WINDOW_START)
        ++PagesScannedAhead;
    SDKCountQueueC::PutBuffer(message); // the message may be gone from here on
    if (type != SDK_MSG_WINDOW_DONE)
        return;
    SDKPrintfCat(SDK_TRACE_SCAN_THRD, "Window Done; PageScannedAhead = %ld; Pause?", PagesScannedAhead.load());
    if (m_letGo)
        return;
    if (!SDKWaitWatched(m_hPages.Get(), m_watch)) {
        SDKPrintfCat(SDK_TRACE_SCAN_THRD, "Window Done; the run is given up: not waiting");
        return;
    }
    SDKPrintfCat(SDK_TRACE_SCAN_THRD, "Window Done Continuing");
}

void SDKScanAheadQueueC::FinishedWindow()
{
    LONG ahead = --PagesScannedAhead;
    SDKPrintfCat(SDK_TRACE_SCAN_APP, "FinishedWindow; PagesScannedAhead = %ld", ahead);
    if (wakes() && !ReleaseSemaphore(m_hPages.Get(), 1, nullptr))
        SDKPrintfCat(SDK_TRACE_SCAN_APP, "FinishedWindow: page semaphore not released (error %lu)", GetLastError());
}
