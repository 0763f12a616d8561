// The drain: the end of a scan that the application does not read to its
// end (cancel, the end of a page in mid-window, the scan-ahead clear, the
// end of the driver). It discards what the scan queued and waits for the
// scan thread to end. Application thread.

#include "scan_private.h"

#include "scan_test_seams.h"
#include "scope.h"

#include <atomic>

namespace {

constexpr LONG kCat = SDK_TRACE_SCAN_APP;
constexpr DWORD kDrainStepMs = 100;
constexpr DWORD kDrainTimeoutMs = 30000; // a scan thread that has not ended by then hangs in the device

std::atomic<DWORD> g_drainTimeoutMs{kDrainTimeoutMs};

// Milliseconds of `limit` left since `start`; 0 when it is over.
DWORD drain_left(DWORD start, DWORD limit)
{
    const DWORD passed = GetTickCount() - start;
    return passed < limit ? limit - passed : 0;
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
// when they have not ended within `limit` ms from `start` (the handles stay).
void SDKDriverBaseC::EndScanThread(DWORD start, DWORD limit)
{
    for (SDKHandleC *thread : {&m_scanThread, &m_stageThreads[0], &m_stageThreads[1], &m_stageThreads[2]}) {
        if (!*thread)
            continue;
        if (WaitForSingleObject(thread->Get(), drain_left(start, limit)) != WAIT_OBJECT_0)
            DrainHung("thread");
        thread->Reset();
    }
}

void SDKDriverBaseC::EndScanThread() { EndScanThread(GetTickCount(), g_drainTimeoutMs); }

bool SDKDriverBaseC::ScanThreadAlive() const
{
    return m_scanThread && WaitForSingleObject(m_scanThread.Get(), 0) == WAIT_TIMEOUT;
}

// Windows discarded since the last answer, this call's drain included.
LONG SDKDriverBaseC::ScanAheadClear()
{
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

void SDKDriverBaseC::DrainRun(DWORD limit)
{
    SDKPrintfCat(kCat, "Called ScanAheadClearInternal");
    const SDKYieldProcP yield = m_lpfnYield;
    m_lpfnYield = nullptr; // the application cannot stop the drain half-way
    SDKScopeGuardC restoreYield([&] { m_lpfnYield = yield; });
    const DWORD start = GetTickCount();
    m_discardedWindows = 0;
    m_current.reset();
    if (m_runStarted && !m_runEndRead && m_appQueue != &m_qScan)
        DrainFilterRun(start, limit);
    if (m_runStarted && !m_runEndRead) {
        SetScanCancel();
        // What the layers hold is thrown away; the rest is taken from the innermost queue.
        m_qScan.DiscardPending();
        m_discardedWindows += m_qScan.TakeDiscardedEnds();
        for (bool end = false; !end;) {
            const DWORD left = drain_left(start, limit);
            SDKMsgC *raw = left ? m_qScan.GetInnermost(LONG(left < kDrainStepMs ? left : kDrainStepMs), nullptr, kCat)
                                : nullptr;
            if (!raw) {
                if (!left)
                    DrainHung("queue");
                continue;
            }
            std::unique_ptr<SDKMsgC> m(raw);
            switch (m->GetType()) {
            case SDK_MSG_ERROR:
                if (scan_error_code(raw) == PIX_ERR_BATCHSEP)
                    break;
                SDKPrintfCat(kCat, "ScanAheadClearInternal got SDK_MSG_ERROR(%ld)", scan_error_code(raw));
                scan_status_of([&] { ScanEndHook(); });
                end = true;
                break;
            case SDK_MSG_SCAN_DONE:
                SDKPrintfCat(kCat, "ScanAheadClearInternal got SDK_MSG_SCAN_DONE");
                scan_status_of([&] { ScanEndHook(); });
                end = true;
                break;
            case SDK_MSG_WINDOW_DONE:
                SDKPrintfCat(kCat, "ScanAheadClearInternal got SDK_MSG_WINDOW_DONE");
                m_qScan.FinishedWindow();
                ++m_discardedWindows;
                break;
            default:
                SDKPrintfCat(kCat, "ScanAheadClearInternal got message=%ld", raw->GetType());
                break;
            }
        }
        m_runEndRead = true;
    }
    SetScanState(ScanIdle);
    while (m_scanBusy || m_filterRunning[0] || m_filterRunning[1] || m_filterRunning[2]) {
        if (!drain_left(start, limit))
            DrainHung("busy");
        Sleep(kDrainStepMs);
    }
    EndScanThread(start, limit);
    // The threads have ended: a window that its run broke off before its end
    // is unfinished no more.
    m_qScan.ClearPagesScannedAhead();
}

// The scan is cancelled and AppQueue, a filter stage's output, read to the
// run's end, each window end finished; the stages end with the run. A stage
// that hangs (in a filter, or behind a device read that does not return)
// is given up at the drain's time-out: -4410, the run's end still unread.
void SDKDriverBaseC::DrainFilterRun(DWORD start, DWORD limit)
{
    SetScanCancel();
    for (bool end = false; !end;) {
        const DWORD left = drain_left(start, limit);
        SDKMsgC *raw = left ? m_appQueue->GetBuffer(LONG(left < kDrainStepMs ? left : kDrainStepMs), nullptr, kCat)
                            : nullptr;
        if (!raw) {
            if (!left)
                DrainHung("filter");
            continue;
        }
        std::unique_ptr<SDKMsgC> m(raw);
        if (m->GetType() == SDK_MSG_WINDOW_DONE) {
            m_qScan.FinishedWindow();
            ++m_discardedWindows;
        }
        end = scan_ends_run(raw);
    }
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
