// The application side of a scan: the ISIS messages that start a page, ask
// for paper, forward a window's tags, take its data and end the page or the
// stack. Everything here runs on the thread of the driver's PixMain message
// (any thread of the application, one message at a time; driver_life.h) and
// reads AppQueue, which the scan thread fills.

#include "scan_private.h"

#include "id_name.h"
#include "scope.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr LONG kCat = SDK_TRACE_SCAN_APP;
constexpr int kPageLoadedPasses = 16; // runs PageLoaded may start before it gives up

const SDKIdNameC kStateNames[] = {
    {ScanIdle, "ScanIdle"}, {ScanStart, "ScanStart"}, {ScanTags, "ScanTags"}, {ScanData, "ScanData"}, {SDK_ID_OTHER, nullptr},
};

DWORD nopage_timeout(SDKTagBaseC *tag) { return tag ? DWORD(tag->GetLong(0)) : SCAN_NOPAGE_TIMEOUT_MS; }

} // namespace

// ---- helpers ----

void SDKDriverBaseC::SetScanState(LONG state)
{
    LONG old = m_scanState.exchange(state);
    if (old != state)
        SDKPrintfCat(kCat, "%s->%s", SDKIdName(kStateNames, old, "?"), SDKIdName(kStateNames, state, "?"));
}

// The next message of AppQueue, waiting with the application's yield
// function. When the wait is stopped (or a layer fails) the stop is
// answered (AnswerStop) and the status passes on; once the driver's end has
// begun the wait ends with -4526 and the run is left to the end's drain. The run's end is
// answered once its threads have ended, so that no message after it meets
// a running scan (-4410 when they do not end within the drain's time-out);
// that wait yields and stops alike.
std::unique_ptr<SDKMsgC> SDKDriverBaseC::ReadAppQueue()
{
    SDKMsgC *raw = nullptr;
    try {
        raw = m_appQueue->GetBuffer(0, YieldHere(true).proc, kCat);
    } catch (...) {
        if (!m_scanGate.Closed())
            AnswerStop();
        throw;
    }
    if (!raw)
        SDKRaise(PIX_ERR_SOFTWARE);
    std::unique_ptr<SDKMsgC> m(raw);
    const LONG type = m->GetType();
    if (SDKTraceEnabled(kCat)) {
        SDKPrintfCat(kCat, "%s got %s", "AppQueue", SDKMsgTypeText(type));
        if (type == SDK_MSG_TAG_LONG)
            SDKPrintfCat(kCat, "%s set tag %d to %ld", "AppQueue", static_cast<SDKMsgTagLongC *>(raw)->wTag,
                         static_cast<SDKMsgTagLongC *>(raw)->lValue);
        else if (type == SDK_MSG_ERROR)
            SDKPrintfCat(kCat, "%s got error %ld", "AppQueue", scan_error_code(raw));
    }
    if (type == SDK_MSG_SCAN_DONE || (type == SDK_MSG_ERROR && scan_error_code(raw) != PIX_ERR_BATCHSEP)) {
        m_runEndRead = true;
        m_runLives = false;
        EndScanThread();
    }
    return m;
}

// The next message of AppQueue that is not a tag: the tags before it are
// applied on the way, and passed to the next element too when `sendOn`.
// With `who`, a long or rational tag is traced as "<who> got ...; setting".
std::unique_ptr<SDKMsgC> SDKDriverBaseC::ReadPastTags(bool sendOn, const char *who)
{
    for (;;) {
        std::unique_ptr<SDKMsgC> m = ReadAppQueue();
        const LONG type = m->GetType();
        if (!scan_is_tag(m.get()))
            return m;
        if (who && type != SDK_MSG_TAG_ASCII)
            SDKPrintfCat(kCat, "%s got SDK_MSG_%s; setting", who, SDKMsgTypeShort(type));
        HandleTagMessage(std::move(m), sendOn);
    }
}

// The end of a message loop at a message it has no case for: traced as
// "BAD: <who> got unknown message" (the caller traces it without `who`),
// the state back to ScanIdle, -4433 raised.
void SDKDriverBaseC::UnknownScanMessage(std::unique_ptr<SDKMsgC> m, const char *who)
{
    if (who)
        SDKPrintfCat(kCat, "BAD: %s got unknown message %ld", who, m->GetType());
    m.reset();
    SetScanState(ScanIdle);
    SDKRaise(PIX_ERR_SOFTWARE);
}

void SDKDriverBaseC::HandleTagMessage(std::unique_ptr<SDKMsgC> m, bool sendOn)
{
    switch (m->GetType()) {
    case SDK_MSG_TAG_LONG:
        OnMsgTagLong(static_cast<SDKMsgTagLongC *>(m.release()), sendOn);
        break;
    case SDK_MSG_TAG_RAT:
        OnMsgTagRat(static_cast<SDKMsgTagRatC *>(m.release()), sendOn);
        break;
    case SDK_MSG_TAG_ASCII:
        OnMsgTagAscii(static_cast<SDKMsgTagAsciiC *>(m.release()), sendOn);
        break;
    default:
        break;
    }
}

// ---- starting a run ----

void SDKDriverBaseC::StartRun(bool &start)
{
    m_appThreadId = GetCurrentThreadId();
    if (m_runStarted && !m_runEndRead)
        ScanAheadClearInternal(); // a run left behind by a fault: stop it first
    EndScanThread();
    m_runLives = false;
    m_scanStartEvent.Reset(); // a filter thread that outlived its scan thread left them
    m_filterDoneEvent.Reset();
    const char *chain = GetFilterChain();
    if (SDKTagBaseC *window = m_tagWindow)
        m_applicationWindow = window->GetLong(0);
    BeginScanSnapshot();
    m_scanBusy = true;
    m_runLives = true;
    // Until the scan thread runs, a failure leaves the driver idle.
    SDKScopeGuardC idle([this] {
        m_scanBusy = false;
        m_runLives = false;
        EndScanSnapshot();
    });
    m_dwFlags = start ? SDK_SCAN_BY_PAGE : SDK_SCAN_BY_STACK;
    start = false;
    m_scanThreadId = GetCurrentThreadId();
    LONG status = scan_status_of([&] { PrepareScan(); });
    m_scanThreadId = 0;
    if (status != 0)
        SDKRaise(status);
    LONG bytes = m_caps.scanAheadBytes > 0 ? m_caps.scanAheadBytes : 0x7FFFFFFF;
    m_qScan.SetMaxPages(m_caps.scanAheadPages);
    m_qScan.ClearPagesScannedAhead(); // with the page semaphore, from no window
    m_qScan.SetMaxBytes(DWORD(bytes));
    for (SDKCountQueueC &q : m_qFilter)
        q.SetMaxBytes(DWORD(bytes));
    m_dwPagesToScan = 1;
    SDKTagBaseC *maxPages = FindTagNE(ISIS_TAG_SCAN_AHEAD_MAX_PAGES);
    if (scan_tag_value(FindTagNE(ISIS_TAG_SCAN_AHEAD), 0) == 1 && maxPages) {
        LONG n = maxPages->GetLong(0);
        m_dwPagesToScan = n == 0 ? -1 : n;
    }
    m_discardedWindows = 0;
    m_bScanCancel = false;
    m_bScanStop = false;
    m_appQueue = &m_qScan;
    std::fill(std::begin(m_filterInput), std::end(m_filterInput), nullptr);
    m_spareEnd.reset(new SDKMsgErrorC(PIX_ERR_OUT_OF_MEMORY));
    StartFilterStages(chain);
    m_runStarted = true;
    m_runEndRead = false;
    m_lastPageQueued = false;
    m_scanRunning = true;
    SDKScopeGuardC notStarted([this] {
        const bool stopped = StopFilterStages(); // else the run is the next drain's
        m_scanRunning = false;
        if (stopped)
            m_runStarted = false;
        m_spareEnd.reset();
    });
    SDKPrintfCat(kCat, "StartPage starting scan thread with dwPagesToScan = %ld", m_dwPagesToScan);
    m_scanThread = SDKStartThread(ScanPagesThread, this);
    if (!m_scanThread) {
        SDKPrintfCat(kCat, "StartPage could not start the scan thread (error %lu)", GetLastError());
        SDKRaise(PIX_ERR_SOFTWARE);
    }
    notStarted.Dismiss();
    idle.Dismiss();
    SetScanState(ScanStart);
}

// ---- the ISIS messages ----

void SDKDriverBaseC::StartPage(bool start)
{
    SDKScanUseC use(m_scanGate);
    SDKPrintfCat(kCat, "StartPage(bStart=%d):", int(start));
    if (m_scanState == ScanTags) {
        SDKPrintfCat(kCat, "StartPage returning because state == ScanTags already");
        return;
    }
    for (;;) {
        if (m_scanState == ScanIdle)
            StartRun(start);
        if (m_scanState != ScanStart) {
            SDKPrintfCat(kCat, "StartPage throwing PIX_ERR_SOFTWARE because state != ScanStart");
            SDKRaise(PIX_ERR_SOFTWARE);
        }
        bool again = false;
        while (!again) {
            std::unique_ptr<SDKMsgC> m = ReadPastTags(true);
            switch (m->GetType()) {
            case SDK_MSG_WINDOW_START:
                SDKPrintfCat(kCat, "StartPage got SDK_MSG_WINDOW_START; returning");
                SetScanState(ScanTags);
                return;
            case SDK_MSG_NEXTPAGE:
                // The step between two pages of a run, when the application
                // goes on to the next page without ending the stack.
                SDKPrintfCat(kCat, "StartPage got SDK_MSG_NEXTPAGE; reading on");
                break;
            case SDK_MSG_SCAN_DONE:
                SDKPrintfCat(kCat, "StartPage got SDK_MSG_SCAN_DONE; starting again");
                m.reset();
                SetScanState(ScanIdle);
                ScanEndHook();
                if (!start)
                    return;
                again = true;
                break;
            case SDK_MSG_ERROR: {
                SetScanState(ScanIdle);
                ScanEndHook();
                const auto *error = static_cast<const SDKMsgErrorC *>(m.get());
                const LONG code = error->code;
                const bool simulated = error->bSimulateNopage;
                const DWORD tick = error->tick;
                SDKPrintfCat(kCat, "StartPage got SDK_MSG_ERROR = %ld, bSimulateNopage = %d", code, int(simulated));
                m.reset();
                if (code != PIX_ERR_NOPAGE) {
                    SDKPrintfCat(kCat, "StartPage throwing error %ld", code);
                    SDKRaise(code);
                }
                SDKPrintfCat(kCat, "(it was PIX_ERR_NOPAGE)");
                LONG age = LONG(m_messageTime - tick);
                DWORD elapsed = age > 0 ? DWORD(age) : 0;
                if (((!start && simulated) || (start && !simulated)) && elapsed > nopage_timeout(m_tagNopageTimeout)) {
                    SDKPrintfCat(kCat, "StartPage ignoring it because elapsed time = %lu ms", elapsed);
                    again = true;
                    break;
                }
                m_lastEmptyFeederTime = GetTickCount();
                SDKRaise(PIX_ERR_NOPAGE);
            }
            default:
                UnknownScanMessage(std::move(m), "StartPage");
            }
        }
    }
}

LONG SDKDriverBaseC::PageLoaded(LONG lParam1)
{
    SDKScanUseC use(m_scanGate);
    for (int pass = 0; pass < kPageLoadedPasses; ++pass) {
        const LONG feeder = TagGetLongNE(ISIS_TAG_FEEDER, 0, 0);
        if (!(lParam1 & SCAN_FEEDER_PRESENT) || !(feeder & SCAN_FEEDER_PRESENT)) {
            SDKPrintfCat(kCat, "PageLoaded returning 0 (UNKNOWN) because no feeder or not asking about feeder");
            return PIX_DRV_STACKUNKNOWN;
        }
        const DWORD elapsed = GetTickCount() - m_lastEmptyFeederTime;
        if (elapsed < nopage_timeout(m_tagNopageTimeout)) {
            SDKPrintfCat(kCat, "PageLoaded returning STACKNOPAGE because elapsed time = %lu ms", elapsed);
            return PIX_DRV_STACKNOPAGE;
        }
        const LONG sepMode = TagGetLongNE(ISIS_TAG_SEP_MODE, 0, 0);
        const LONG detect = scan_tag_value(m_tagDetectJobSep, 0);
        const bool probe = !(feeder & SCAN_FEEDER_FIRST) && sepMode >= 0 && sepMode <= 1 &&
                           TagGetLongNE(ISIS_TAG_MANUAL_FEED, 0, 0) == 0 && detect != 2 && detect != 4 &&
                           detect != 5 && detect != 6;
        if (m_scanState == ScanIdle && probe) {
            // Ask the device without scanning; the tags it queues meanwhile are applied.
            BeginScanSnapshot();
            m_scanThreadId = GetCurrentThreadId();
            bool loaded = false;
            LONG held = scan_status_of([&] { loaded = ScanPageLoaded(0); });
            m_scanThreadId = 0;
            EndScanSnapshot();
            if (held == PIX_ERR_NOPAGE) {
                SDKPrintfCat(kCat, "PageLoaded caught PIX_ERR_NOPAGE error");
                held = 0;
                loaded = false;
            } else if (held != 0) {
                SDKPrintfCat(kCat, "PageLoaded caught error %ld, throwing it", held);
            }
            while (!m_qScan.IsEmpty()) {
                SDKMsgC *raw = m_qScan.GetBuffer(1, nullptr, kCat);
                if (!raw)
                    break;
                std::unique_ptr<SDKMsgC> m(raw);
                if (!scan_is_tag(raw))
                    UnknownScanMessage(std::move(m), "PageLoaded");
                HandleTagMessage(std::move(m), true);
            }
            if (held != 0)
                SDKRaise(held);
            if (!loaded)
                m_lastEmptyFeederTime = GetTickCount();
            SDKPrintfCat(kCat, "PageLoaded returning %s because ScanPageLoaded returned %d",
                         loaded ? "PIX_DRV_STACKPAGE" : "PIX_DRV_STACKNOPAGE", int(loaded));
            return loaded ? PIX_DRV_STACKPAGE : PIX_DRV_STACKNOPAGE;
        }
        for (;;) {
            if (m_scanState == ScanTags) {
                SDKPrintfCat(kCat, "PageLoaded returning PIX_DRV_STACKPAGE");
                return PIX_DRV_STACKPAGE;
            }
            if (m_scanState == ScanData)
                SDKRaise(PIX_ERR_SOFTWARE);
            try {
                StartPage(false);
            } catch (LONG status) {
                if (status == PIX_ERR_NOPAGE) {
                    SDKPrintfCat(kCat, "PageLoaded caught PIX_ERR_NOPAGE; returning PIX_DRV_STACKNOPAGE");
                    return PIX_DRV_STACKNOPAGE;
                }
                SDKPrintfCat(kCat, "PageLoaded caught error %ld; throwing", status);
                throw;
            }
            if (m_scanState == ScanIdle)
                break; // the run ended without a window: begin again
        }
    }
    SDKPrintfCat(kCat, "PageLoaded returning 0 (UNKNOWN): runs end without a window");
    return PIX_DRV_STACKUNKNOWN;
}

// The window's tags up to its first data; a window end leaves the state
// ScanStart (an empty window: the next PutData answers the end of zone).
void SDKDriverBaseC::Forward(LONG)
{
    SDKScanUseC use(m_scanGate);
    SDKPrintfCat(kCat, "Foward");
    if (m_scanState != ScanTags) {
        SDKPrintfCat(kCat, "BAD: Forward got called when ScanState (%ld) != ScanTags", m_scanState.load());
        SDKRaise(PIX_ERR_SOFTWARE);
    }
    std::unique_ptr<SDKMsgC> m = ReadPastTags(true);
    switch (m->GetType()) {
    case SDK_MSG_WINDOW_DONE:
        SDKPrintfCat(kCat, "Forward got SDK_MSG_WINDOW_DONE");
        m.reset();
        SetScanState(ScanStart);
        m_qScan.FinishedWindow();
        return;
    case SDK_MSG_DATA:
        SDKPrintfCat(kCat, "Forward got SDK_MSG_DATA");
        SetScanState(ScanData);
        m_current = std::move(m);
        m_readOffset = 0;
        return;
    case SDK_MSG_ERROR:
        ScanEndHook();
        SDKPrintfCat(kCat, "Forward got SDK_MSG_ERROR");
        SetScanState(ScanData);
        m_current = std::move(m); // for the next PutData
        return;
    default:
        UnknownScanMessage(std::move(m), "Forward");
    }
}

// Copies up to `count` bytes of the window into the buffer and sends them
// to the next element. Bytes already copied are sent before an error that
// follows them is reported, on the next call.
LONG SDKDriverBaseC::PutData(void *buffer, WORD count, WORD high)
{
    SDKScanUseC use(m_scanGate);
    SDKPrintfCat(kCat, "PutData");
    if (count > 0 && !buffer)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    if (m_scanState == ScanTags)
        Forward(0);
    if (m_scanState == ScanStart) {
        SDKPrintfCat(kCat, "PutData returning PIX_ERR_ENDZONE");
        ScanErrorHook(PIX_ERR_END_OF_ZONE);
        SDKRaise(PIX_ERR_END_OF_ZONE);
    }
    if (m_scanState != ScanData) {
        SDKPrintfCat(kCat, "BAD: PutData called when ScanState != ScanData");
        ScanErrorHook(PIX_ERR_SOFTWARE);
        SDKRaise(PIX_ERR_SOFTWARE);
    }
    if (count == 0)
        return 0;
    auto fail = [&](std::unique_ptr<SDKMsgC> error) {
        ScanEndHook();
        const LONG code = scan_error_code(error.get());
        SDKPrintfCat(kCat, "PutData got SDK_MSG_ERROR = %ld", code);
        error.reset();
        if (code == PIX_ERR_BATCHSEP) {
            m_qScan.FinishedWindow();
            SetScanState(ScanStart);
        } else {
            SetScanState(ScanIdle);
        }
        ScanErrorHook(code);
        SDKRaise(code);
    };
    if (m_current && m_current->GetType() == SDK_MSG_ERROR) {
        SDKPrintfCat(kCat, "PutData got deferred SDK_MSG_ERROR = %ld", scan_error_code(m_current.get()));
        fail(std::move(m_current));
    }
    BYTE *out = static_cast<BYTE *>(buffer);
    LONG wanted = count, copied = 0;
    bool windowEnded = false;
    while (wanted > 0 && !windowEnded) {
        if (!m_current) {
            std::unique_ptr<SDKMsgC> m = ReadPastTags(true);
            switch (m->GetType()) {
            case SDK_MSG_WINDOW_DONE:
                SDKPrintfCat(kCat, "PutData got SDK_MSG_WINDOW_DONE");
                m.reset();
                SetScanState(ScanStart);
                m_qScan.FinishedWindow();
                windowEnded = true;
                continue;
            case SDK_MSG_DATA:
                SDKPrintfCat(kCat, "PutData got SDK_MSG_DATA with %ld bytes", static_cast<SDKMsgDataC *>(m.get())->byteCount);
                m_current = std::move(m);
                m_readOffset = 0;
                break;
            case SDK_MSG_ERROR:
                if (copied > 0) { // report it with the next call
                    m_current = std::move(m);
                    windowEnded = true;
                    continue;
                }
                fail(std::move(m));
                break;
            case SDK_MSG_BARDATAREADY: {
                SDKPrintfCat(kCat, "PutData got SDK_MSG_BARDATAREADY");
                m.reset();
                PIXNEXTELEMENT next = CurrentNext();
                LONG status = next.entry && next.handle ? next.entry(next.handle, PIX_DRV_BARDATAREADY, 0, 0) : 0;
                if (status != 0)
                    SDKRaise(status);
                continue;
            }
            default:
                SDKPrintfCat(kCat, "BAD: PutData got bad message");
                ScanErrorHook(PIX_ERR_SOFTWARE);
                UnknownScanMessage(std::move(m), nullptr);
            }
        }
        auto *data = static_cast<SDKMsgDataC *>(m_current.get());
        LONG take = std::min<LONG>(wanted, data->byteCount - m_readOffset);
        if (take > 0) {
            memcpy(out + copied, data->GetData() + m_readOffset, size_t(take));
            m_readOffset += take;
            copied += take;
            wanted -= take;
        }
        if (m_readOffset >= data->byteCount)
            m_current.reset();
    }
    if (copied == 0) {
        SDKPrintfCat(kCat, "PutData got no data, will throw PIX_ERR_ENDZONE");
        ScanErrorHook(PIX_ERR_END_OF_ZONE);
        SDKRaise(PIX_ERR_END_OF_ZONE);
    }
    PIXNEXTELEMENT next = CurrentNext();
    LONG status = 0;
    if (next.entry && next.handle) {
        SDKPrintf("Putdata - before send");
        status = next.entry(next.handle, PIX_DRV_DATA, MAKELONG(WORD(copied), high), LONG(INT_PTR(buffer)));
        SDKPrintf("Putdata - after send");
    }
    if (status < 0) {
        SDKPrintfCat(kCat, "PutData ScanDrvSend got error %ld from pipe", status);
        ScanErrorHook(status);
        return status;
    }
    SDKPrintfCat(kCat, "PutData returning %ld bytes", copied);
    return copied;
}

// The end of a stack, page or zone; the end of a stack also waits for what
// comes after the page: the next page or the end of the scan. After the
// run's last page it waits for the run's threads too (the batch's finish),
// within the drain's time-out: what the application sends next finds the
// scan over.
LONG SDKDriverBaseC::EStack(LPVOID, DWORD message, LONG lParam1, LONG lParam2)
{
    SDKScanUseC use(m_scanGate);
    if (m_scanState == ScanTags || m_scanState == ScanData) {
        SDKPrintfCat(kCat, "End Stack/Page/Zone called prematurely; cancelling scan");
        ScanAheadClearInternal();
    }
    if (m_pipeLevel >= 0 && m_pipeLevel < SDK_PIPE_LEVELS) {
        PIXNEXTELEMENT &record = m_next[m_pipeLevel];
        if (record.handle) {
            if (record.entry)
                record.entry(record.handle, message, lParam1, lParam2);
            if (m_pipeLevel > 0)
                record.handle = nullptr;
        }
    }
    if (m_pipeLevel > 0)
        --m_pipeLevel;
    if (message != PIX_DRV_ESTACK)
        return 0;
    SDKPrintfCat(kCat, "ESTACK called");
    while (m_scanState != ScanIdle) {
        std::unique_ptr<SDKMsgC> m = ReadPastTags(false, "ESTACK");
        switch (m->GetType()) {
        case SDK_MSG_SCAN_DONE:
            SDKPrintfCat(kCat, "EStack got SDK_MSG_SCAN_DONE; cleaning up");
            m.reset();
            SetScanState(ScanIdle);
            ScanEndHook();
            return 0;
        case SDK_MSG_NEXTPAGE:
            m.reset();
            SDKPrintfCat(kCat, "ESTACK got SDK_MSG_NEXTPAGE; returning");
            SetScanState(ScanStart);
            // Not when a window scanned ahead is unfinished: this NEXTPAGE is
            // an earlier page's, and the run may wait for the application.
            if (m_lastPageQueued && m_qScan.GetPagesScannedAhead() == 0) {
                SDKPrintfCat(kCat, "ESTACK waiting for the run's end after its last page");
                EndScanThread();
                m_runLives = false;
            }
            return 0;
        case SDK_MSG_ERROR: {
            const LONG code = scan_error_code(m.get());
            m.reset();
            SDKPrintfCat(kCat, "ESTACK got error %ld; throwing", code);
            SetScanState(code == PIX_ERR_BATCHSEP ? ScanStart : ScanIdle);
            ScanEndHook();
            SDKRaise(code);
        }
        default:
            ScanAheadClearInternal(); // no line of its own: the run is drained first
            UnknownScanMessage(std::move(m), nullptr);
        }
    }
    return 0;
}
