// The queues between the scan thread and the thread that takes the scan
// out: a plain queue with its event, a byte-counting queue that holds its
// producer back while too many data bytes wait in it, and the scan-ahead
// queue that also holds the producer back after a window end while too many
// windows are not yet finished by the application.
//
// Each queue has its own critical section, held only for pointer updates;
// one consumer thread at a time, any number of producers.
#pragma once

#include <windows.h>

#include <atomic>

#include "lock.h"
#include "scan_gate.h"
#include "scan_messages.h"
#include "win_handles.h"

// The application's yield function: a negative answer stops the wait.
typedef LONG(WINAPI *SDKYieldProcP)(void);

constexpr DWORD SDK_YIELD_INTERVAL_MS = 100; // the longest pass of a wait between two yields
constexpr DWORD SDK_TICK_BACKWARDS = 0x80000000; // a larger difference: the tick went back
// How often a held thread of the run looks whether the run is still wanted.
constexpr DWORD SDK_PRODUCER_SLICE_MS = 50; // far inside the end's wait, and no cost while the wake-up comes

// What a producer's wait looks at between its slices: the run's cancel
// flag, and the gate that the driver's end closes (which cancels the run).
class SDKRunWatchC {
public:
    SDKRunWatchC() = default;
    SDKRunWatchC(std::atomic<bool> *cancel, const SDKScanGateC *gate) : m_cancel(cancel), m_gate(gate) {}
    // True when the run is no longer wanted: its producers leave their waits.
    bool GivenUp() const;

private:
    std::atomic<bool> *m_cancel = nullptr;
    const SDKScanGateC *m_gate = nullptr;
};

// A test seam, never called by the driver: while set, nothing wakes a
// producer that a queue holds back (a take, a finished window, a let-go),
// so that it leaves only by itself.
void SDKScanTestHoldWakes(bool hold);

// Waits on `handle` in slices of SDK_PRODUCER_SLICE_MS until it is signalled
// (true) or the watched run is given up (false).
bool SDKWaitWatched(HANDLE handle, const SDKRunWatchC &watch);

// The yield function as a wait calls it: `stops` says whether its negative
// answer ends the wait (raised as the status); a drain, itself the stop,
// calls it and goes on.
struct SDKYieldC {
    SDKYieldProcP proc = nullptr;
    bool stops = true;
};

// Calls the yield function once; `who` names the wait in the trace.
// `told` keeps that a drain traced a stop once.
void SDKCallYield(const SDKYieldC &yield, LONG category, const char *who, bool &told);

// The one wait of the application side: the yield function before every
// pass, and `pass(ms)`, which looks for what the caller awaits, waiting at
// most ms for it (0: only a look) and answers whether it came. A pass is at
// most SDK_YIELD_INTERVAL_MS long. Answers false when `timeout` ms have
// passed without it (INFINITE: no limit; the last pass only looks). Raises
// what a stopping yield function answers, and -4526 inside a scan message
// once the driver's end has begun (SDKScanWaitCheck).
template <class Pass>
bool SDKWaitYielding(DWORD timeout, const SDKYieldC &yield, LONG category, const char *who, Pass pass)
{
    DWORD start = timeout == INFINITE ? 0 : GetTickCount();
    bool told = false;
    for (;;) {
        SDKScanWaitCheck(category, who);
        if (yield.proc)
            SDKCallYield(yield, category, who, told);
        DWORD wait = SDK_YIELD_INTERVAL_MS;
        bool last = false;
        if (timeout != INFINITE) {
            const DWORD now = GetTickCount(), passed = now - start;
            if (passed > SDK_TICK_BACKWARDS) {
                start = now;
                continue;
            }
            last = passed >= timeout;
            if (last)
                wait = 0;
            else if (timeout - passed < wait)
                wait = timeout - passed;
        }
        if (pass(wait))
            return true;
        if (last)
            return false;
    }
}

class SDKQueueC {
public:
    SDKQueueC();
    virtual ~SDKQueueC(); // deletes the messages left in it
    SDKQueueC(const SDKQueueC &) = delete;
    SDKQueueC &operator=(const SDKQueueC &) = delete;

    // The head message, waiting for one (SDKWaitYielding): `timeout` ms at
    // most when positive, else without limit; null after a time-out. `yield`
    // (when given) is called on every pass of at most the yield interval,
    // and a negative answer is raised (the message stays queued).
    // `category` is the trace category.
    virtual SDKMsgC *GetBuffer(LONG timeout, SDKYieldProcP yield, LONG category);
    // Appends the message; the queue owns it from now on.
    virtual void PutBuffer(SDKMsgC *message);
    virtual bool IsEmpty();

    // The head message or null, without waiting (for queues that only the
    // consumer's own thread fills).
    SDKMsgC *TakeHead() { return NoneQueued() ? nullptr : TakeLockedHead(); }
    // The head without taking it, read without the lock: for the queue's
    // consumer (only it takes messages out, so the head stays valid).
    SDKMsgC *PeekHead() const { return __atomic_load_n(&m_Head, __ATOMIC_ACQUIRE); }
    // True when nothing is queued (the same reading).
    bool NoneQueued() const { return PeekHead() == nullptr; }
    // Moves every message of `other` behind this queue's last.
    void Append(SDKQueueC &other);
    // Deletes every queued message.
    void DeleteAll();

protected:
    void Trace(const char *what, SDKMsgC *message, LONG category);
    bool spin_for_head();
    void wait_for_head(DWORD ms, LONG category); // a spin, then the event
    SDKMsgC *TakeLockedHead(); // the head or null, under the lock

    // ---- guarded by m_lock ----
    SDKCriticalSectionC m_lock;
    SDKMsgC *m_Head = nullptr;
    SDKMsgC *m_Tail = nullptr; // stale while the queue is empty
    LONG m_waiters = 0;        // consumers inside the wait
    SDKHandleC m_hEvent;       // set on the step from empty to not empty while a consumer waits
};

// A byte count against a limit: the producer adds and, when the count is
// over the limit, waits until the consumer has brought it back to the limit.
class MaxCountSemaphore {
public:
    MaxCountSemaphore();
    ~MaxCountSemaphore();
    MaxCountSemaphore(const MaxCountSemaphore &) = delete;
    MaxCountSemaphore &operator=(const MaxCountSemaphore &) = delete;

    // Adds n; over the limit waits `ms` (INFINITE: no limit) and raises -4410
    // when the wait ends without the release. A wait without limit leaves
    // without a raise once the watched run is given up.
    void Wait(DWORD n, DWORD ms);
    void Watch(const SDKRunWatchC &watch) { m_watch = watch; }
    void Release(DWORD n);
    void SetLimit(DWORD limit);
    // The consumer has gone: no limit from now on, and a waiting producer
    // goes on (until the next SetLimit).
    void LetGo();

    // The largest count since the last ResetPeak (for the benchmark).
    DWORD GetPeak();
    void ResetPeak();

private:
    // The count is what the producers added less what the consumer took
    // (modulo 2^32): each side writes its own cache line once a message.
    DWORD Count() const { return m_added.load() - m_taken.load(); }

    static constexpr size_t kLine = 64;
    char m_before[kLine];
    // ---- written by the producers ----
    std::atomic<DWORD> m_added{0};
    std::atomic<DWORD> m_peak{0};
    char m_producerEnd[kLine];
    // ---- written by the consumer ----
    std::atomic<DWORD> m_taken{0};
    char m_consumerEnd[kLine];
    // ---- rarely written ----
    std::atomic<DWORD> m_limit{0};
    std::atomic<bool> m_waiting{false}; // a producer waits for the release (set and cleared under m_lock)
    SDKRunWatchC m_watch;
    SDKCriticalSectionC m_lock;
    SDKHandleC m_hEvent; // set once when the count comes back to the limit while a producer waits
};

class SDKCountQueueC : public SDKQueueC {
public:
    SDKMsgC *GetBuffer(LONG timeout, SDKYieldProcP yield, LONG category) override;
    // Appends, then holds the caller while the queue's data bytes exceed the
    // limit and its run is still wanted.
    void PutBuffer(SDKMsgC *message) override;
    // The run whose end lets a held producer go (see SDKRunWatchC).
    virtual void Watch(const SDKRunWatchC &watch) { m_bytes.Watch(watch); }
    void SetMaxBytes(DWORD bytes) { m_bytes.SetLimit(bytes); }
    MaxCountSemaphore &Bytes() { return m_bytes; }
    // Its reader has given the run up: producers are held back no more and
    // the rest of the run stays queued (until SetMaxBytes).
    void LetGo() { m_bytes.LetGo(); }

private:
    MaxCountSemaphore m_bytes;
};

class SDKScanAheadQueueC : public SDKCountQueueC {
public:
    SDKScanAheadQueueC();
    ~SDKScanAheadQueueC() override;

    // A window end holds the caller until fewer than the page limit of
    // windows are unfinished or the run is given up; other messages as the
    // count queue.
    void PutBuffer(SDKMsgC *message) override;
    void Watch(const SDKRunWatchC &watch) override
    {
        SDKCountQueueC::Watch(watch);
        m_watch = watch;
    }
    // With a limit of n the producer finishes n - 1 windows ahead and waits
    // on the window end of the next; a limit below 1 counts as 1.
    void SetMaxPages(LONG pages);
    // As SDKCountQueueC::LetGo, and a window end holds its producer no more
    // (until SetMaxPages).
    void LetGo();
    // The application has taken a window's end.
    void FinishedWindow();
    LONG GetPagesScannedAhead() const { return PagesScannedAhead; }
    void ClearPagesScannedAhead() { PagesScannedAhead = 0; }

private:
    std::atomic<LONG> PagesScannedAhead{0};
    std::atomic<bool> m_letGo{false};
    SDKRunWatchC m_watch;
    SDKHandleC m_hPages; // the page semaphore
};
