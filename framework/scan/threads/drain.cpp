// The drain: the end of a scan that the application does not read to its
// end (cancel, the end of a page in mid-window, the scan-ahead clear, the
// end of the driver). It discards what the scan queued and waits for the
// scan thread to end. The PixMain message's thread (the end-driver
// message's, any thread of the application; driver_life.h).

#include "scan_private.h"

#include "scan_test_seams.h"
#include "scope.h"

#include <atomic>

namespace {

constexpr LONG kCat = SDK_TRACE_SCAN_APP;
constexpr DWORD kStopDrainMs = 400; // a stop of the application waits this long for the run's end
constexpr DWORD kDrainTimeoutMs = 30000; // a scan thread that has not ended by then hangs in the device
// A scan message of another thread leaves the run within a pass of its wait
// once the end has begun; one that does not by then is in a call of its own
// (the device's, the application's) and its hold ends the driver.
constexpr DWORD kTakeRunMs = 2000;

std::atomic<DWORD> g_drainTimeoutMs{kDrainTimeoutMs};

// Milliseconds of `limit` left since `start`; 0 when it is over.
DWORD drain_left(DWORD start, DWORD limit)
{
    const DWORD passed = GetTickCount() - start;
    return passed < limit ? limit - passed : 0;
}

// Messages of a run taken with `next(ms)` (a read of at most ms, null when
// none came) and handed to `take` until it answers the run's end, within
// `left` ms, as one yielding wait. Answers false when the time is over.
template <class Next, class Take> bool drain_read(DWORD left, const SDKYieldC &yield, Next next, Take take)
{
    return SDKWaitYielding(left, yield, kCat, "ScanAheadClearInternal", [&](DWORD ms) {
        for (const DWORD pass = GetTickCount();;) {
            const DWORD spent = GetTickCount() - pass;
            const DWORD wait = spent < ms ? ms - spent : 0;
            std::unique_ptr<SDKMsgC> m(next(wait ? wait : 1));
            if (!m)
                return false;
            if (take(std::move(m)))
                return true;
            if (!wait)
                return false;
        }
    });
}

} // namespace

void SDKScanTestSetDrainTimeout(DWORD ms) { g_drainTimeoutMs = ms ? ms : kDrainTimeoutMs; }

DWORD SDKScanDrainTimeout() { return g_drainTimeoutMs; }

// The run is given up: its threads are cancelled and no queue holds them
// back any more, so that they end by themselves once the call they are
// stuck in returns; its end stays unread. Raises -4410.
void SDKDriverBaseC::DrainHung(const char *what)
{
    SDKPrintfCat(kCat, "ScanAheadClearInternal: the scan thread did not end (%s); throwing PIX_ERR_COMMAND_HUNG", what);
    SetScanCancel();
    SetScanState(ScanIdle);
    m_qScan.LetGo();
    for (SDKCountQueueC &q : m_qFilter)
        q.LetGo();
    SDKRaise(PIX_ERR_COMMAND_HUNG);
}

// Waits for the threads of the last run to end and closes them; the run's
// last message has been read or a drain has taken everything. Raises -4410
// when they have not ended within `limit` ms from `start` (the handles
// stay). A stop of the yield function is answered (AnswerStop) and raised.
void SDKDriverBaseC::EndScanThread(DWORD start, DWORD limit, const SDKYieldC &yield)
{
    for (SDKHandleC *thread : {&m_scanThread, &m_stageThreads[0], &m_stageThreads[1], &m_stageThreads[2]}) {
        if (!*thread)
            continue;
        const HANDLE handle = thread->Get();
        bool ended = false;
        try {
            ended = SDKWaitYielding(drain_left(start, limit), yield, kCat, "EndScanThread",
                                    [handle](DWORD ms) { return WaitForSingleObject(handle, ms) == WAIT_OBJECT_0; });
        } catch (...) { // the yield function's stop, or the driver's end
            if (!m_scanGate.Closed())
                AnswerStop();
            throw;
        }
        if (!ended)
            DrainHung("thread");
        thread->Reset();
    }
}

void SDKDriverBaseC::EndScanThread() { EndScanThread(GetTickCount(), g_drainTimeoutMs, YieldHere(true)); }

// The stop is answered at once: a run that has not ended within a short
// time (a slow filter, a device read or a batch's finish that does not
// return) is given up as at the drain's time-out, to end by itself.
void SDKDriverBaseC::AnswerStop()
{
    const LONG drained = SDKGuard([this]() -> LONG {
        DrainRun(kStopDrainMs);
        return 0;
    });
    if (drained != 0)
        SDKPrintfCat(kCat, "the stop gave the run up (%ld): its threads end by themselves", drained);
}

bool SDKDriverBaseC::ScanThreadAlive() const
{
    return m_scanThread && WaitForSingleObject(m_scanThread.Get(), 0) == WAIT_TIMEOUT;
}

// Windows discarded since the last answer, this call's drain included.
LONG SDKDriverBaseC::ScanAheadClear()
{
    SDKScanUseC use(m_scanGate);
    const LONG before = m_discardedWindows;
    ScanAheadClearInternal();
    const LONG count = before + m_discardedWindows;
    m_discardedWindows = 0;
    SDKPrintfCat(kCat, "ScanAheadClear returning %ld", count);
    m_qScan.ClearPagesScannedAhead();
    return count;
}

// ---- the drain ----

void SDKDriverBaseC::ScanAheadClearInternal() { DrainRun(g_drainTimeoutMs); }

// The application's yield function is called on at its interval, but its
// stop does not end the drain half-way: the drain is the stop. The drain
// has the run to itself: from another thread (the end's) it first waits for
// a scan message that runs to leave, and when that one does not leave in
// time the run stays its own (cancelled) and -4410 is raised.
void SDKDriverBaseC::DrainRun(DWORD limit)
{
    SDKPrintfCat(kCat, "Called ScanAheadClearInternal");
    SDKScanTakeC take(m_scanGate, kTakeRunMs);
    if (!take.Taken()) {
        SDKPrintfCat(kCat, "ScanAheadClearInternal: a scan message of another thread keeps the run; cancelling");
        SetScanCancel();
        SDKRaise(PIX_ERR_COMMAND_HUNG);
    }
    const SDKYieldC yield = YieldHere(false);
    const DWORD start = GetTickCount();
    m_discardedWindows = 0;
    m_current.reset();
    if (m_runStarted && !m_runEndRead && m_appQueue != &m_qScan)
        DrainFilterRun(start, limit, yield);
    if (m_runStarted && !m_runEndRead) {
        SetScanCancel();
        // What the layers hold is thrown away; the rest is taken from the innermost queue.
        m_qScan.DiscardPending();
        m_discardedWindows += m_qScan.TakeDiscardedEnds();
        auto take = [this](std::unique_ptr<SDKMsgC> m) {
            switch (m->GetType()) {
            case SDK_MSG_ERROR:
                if (scan_error_code(m.get()) == PIX_ERR_BATCHSEP)
                    return false;
                SDKPrintfCat(kCat, "ScanAheadClearInternal got SDK_MSG_ERROR(%ld)", scan_error_code(m.get()));
                scan_status_of([&] { ScanEndHook(); });
                return true;
            case SDK_MSG_SCAN_DONE:
                SDKPrintfCat(kCat, "ScanAheadClearInternal got SDK_MSG_SCAN_DONE");
                scan_status_of([&] { ScanEndHook(); });
                return true;
            case SDK_MSG_WINDOW_DONE:
                SDKPrintfCat(kCat, "ScanAheadClearInternal got SDK_MSG_WINDOW_DONE");
                m_qScan.FinishedWindow();
                ++m_discardedWindows;
                return false;
            default:
                SDKPrintfCat(kCat, "ScanAheadClearInternal got message=%ld", m->GetType());
                return false;
            }
        };
        const bool ended = drain_read(
            drain_left(start, limit), yield, [this](DWORD ms) { return m_qScan.GetInnermost(LONG(ms), nullptr, kCat); },
            take);
        if (!ended)
            DrainHung("queue");
        m_runEndRead = true;
    }
    SetScanState(ScanIdle);
    if (!SDKWaitYielding(drain_left(start, limit), yield, kCat, "ScanAheadClearInternal", [this](DWORD ms) {
            if (!m_scanBusy && !m_filterRunning[0] && !m_filterRunning[1] && !m_filterRunning[2])
                return true;
            Sleep(ms);
            return false;
        }))
        DrainHung("busy");
    EndScanThread(start, limit, yield);
    m_runLives = false;
    // The threads have ended: a window that its run broke off before its end
    // is unfinished no more.
    m_qScan.ClearPagesScannedAhead();
}

// The scan is cancelled and AppQueue, a filter stage's output, read to the
// run's end, each window end finished; the stages end with the run. A stage
// that hangs (in a filter, or behind a device read that does not return)
// is given up at the drain's time-out: -4410, the run's end still unread.
void SDKDriverBaseC::DrainFilterRun(DWORD start, DWORD limit, const SDKYieldC &yield)
{
    SetScanCancel();
    if (!drain_read(drain_left(start, limit), yield,
                    [this](DWORD ms) { return m_appQueue->GetBuffer(LONG(ms), nullptr, kCat); },
                    [this](std::unique_ptr<SDKMsgC> m) {
                        if (m->GetType() == SDK_MSG_WINDOW_DONE) {
                            m_qScan.FinishedWindow();
                            ++m_discardedWindows;
                        }
                        return scan_ends_run(m.get());
                    }))
        DrainHung("filter");
    m_runEndRead = true;
}

void SDKDriverBaseC::ScanAheadClearInternal(SDKQueueC &queue)
{
    SDKPrintfCat(SDK_TRACE_FILT_THRD, "Called ScanAheadClearInternal for a particular queue");
    if (m_scanState != ScanIdle)
        SetScanCancel();
    for (;;) {
        std::unique_ptr<SDKMsgC> m(queue.GetBuffer(0, nullptr, SDK_TRACE_FILT_THRD));
        if (!m)
            continue;
        if (scan_ends_run(m.get()))
            return;
    }
}
