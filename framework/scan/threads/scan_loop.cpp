// The scan thread and its loop: the choice of unit, the batch, and per
// window the page start, the format tags, the data and the page finish,
// with cancel, stop, no-paper and job separators. Everything the loop
// learns goes into m_qScan; the application side takes it out.

#include "scan_private.h"

namespace {

constexpr LONG kCat = SDK_TRACE_SCAN_THRD;
// A batch start that answers a job separator is tried again this often; a
// device that answers nothing else is at fault.
constexpr int kBatchSepTries = 8;

// One slot call: a thrown status becomes the answer, traced with the slot's name.
template <class Call> LONG slot(const char *trace, Call call)
{
    LONG status = scan_status_of(call);
    if (status != 0)
        SDKPrintfCat(kCat, trace, status);
    return status;
}

LONG one_sheet(bool duplex) { return duplex ? 2 : 1; }

void count_off(LONG &pages, LONG n)
{
    if (pages > 0)
        pages = pages > n ? pages - n : 0;
}

} // namespace

// ---- the thread ----

// Runs a scan and puts its last message: SCAN_DONE, or an ERROR with the
// status that ended it. Nothing leaves the thread by a throw.
DWORD WINAPI SDKDriverBaseC::ScanPagesThread(LPVOID argument)
{
    auto *d = static_cast<SDKDriverBaseC *>(argument);
    std::unique_ptr<SDKMsgErrorC> spare(d->m_spareEnd.release());
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    d->m_scanThreadId = GetCurrentThreadId();
    bool queued = false; // the run's end is in the queue already
    LONG status = scan_status_of([&] {
        // The filter thread waits for the start also when the hook fails:
        // it then passes the run's error on.
        const LONG init = scan_status_of([&] { d->ScanInitHook(); });
        if (d->m_scanStartEvent)
            SetEvent(d->m_scanStartEvent.Get());
        if (init != 0)
            SDKRaise(init);
        try {
            d->ScanPages(d->m_dwPagesToScan, d->m_dwFlags);
        } catch (const SDKScanEndQueuedC &) {
            queued = true;
        }
    });
    if (scan_end_status(status) != status) {
        // The application side reads -4464 as a separator, not as the end of the run.
        SDKPrintfCat(kCat, "ScanPagesThread got %ld (0x%lx) as the run's end; throwing PIX_ERR_SOFTWARE", status,
                     static_cast<unsigned long>(status));
        status = PIX_ERR_SOFTWARE;
    }
    if (status == 0)
        SDKPrintfCat(kCat, "ScanPagesThread finishing with ScanDone message");
    else
        SDKPrintfCat(kCat, "ScanPagesThread finishing with Error %ld", status);
    if (!queued) {
        LONG put = scan_status_of([&] {
            if (status == 0)
                d->m_qScan.PutBuffer(new SDKMsgScanDoneC);
            else
                d->m_qScan.PutBuffer(new SDKMsgErrorC(status));
        });
        if (put != 0 && spare) { // no memory for the last message: the spare one says so
            spare->code = put;
            d->m_qScan.PutBuffer(spare.release());
        }
    }
    if (d->m_scanStartEvent) {
        // A filter that does not return within the drain's time-out keeps
        // the events (the next run's start closes them) and its thread
        // ends the run's threads.
        SDKPrintfCat(kCat, "Scan Thread waiting for IP thread to uninitialize COM");
        if (WaitForSingleObject(d->m_filterDoneEvent.Get(), SDKScanDrainTimeout()) == WAIT_OBJECT_0) {
            d->m_scanStartEvent.Reset();
            d->m_filterDoneEvent.Reset();
        } else {
            SDKPrintfCat(kCat, "Scan Thread: the IP thread has not ended; not waiting for it");
        }
    }
    scan_status_of([&] { d->ScanExitHook(); });
    d->m_scanThreadId = 0;
    d->m_scanRunning = false;
    d->EndScanSnapshot();
    SDKPrintfCat(kCat, "ScanPagesThread now really returning.");
    d->m_scanBusy = false; // last: the drain waits for it
    return 0;
}

// ---- choosing the unit ----

void SDKDriverBaseC::ChooseScanSource(DWORD flags, bool &triedFlatbed)
{
    LONG type = scan_tag_value(m_tagScanType, SCAN_TYPE_AUTO);
    if (type == SCAN_TYPE_FEEDER && triedFlatbed) {
        if (flags & SDK_SCAN_BY_STACK) {
            SDKPrintfCat(kCat, "ScanPages() not trying flatbed because it's only a stack message");
            SDKRaise(PIX_ERR_NOPAGE);
        }
        SDKPrintfCat(kCat, "ScanPages() trying flatbed");
        type = SCAN_TYPE_FLATBED;
        triedFlatbed = false; // the flatbed is the last try
    }
    if (type == SCAN_TYPE_AUTO) {
        SDKPrintfCat(kCat, "ScanPages() entered with ScanType == AUTOMATIC");
        const LONG feeder = TagGetLongNE(ISIS_TAG_FEEDER, 0, 0);
        const bool hasFeeder = feeder & SCAN_FEEDER_PRESENT, hasFlatbed = feeder & SCAN_FLATBED_PRESENT;
        if (hasFeeder && !hasFlatbed) {
            type = SCAN_TYPE_FEEDER;
        } else if (hasFeeder && !(feeder & SCAN_FEEDER_SENSES_PAPER)) {
            m_iNumberOfPages = 1;
        } else if (hasFeeder && (feeder & SCAN_FEEDER_FIRST)) {
            SDKPrintfCat(kCat, "ScanPages() had automatic; going to try feeder");
            triedFlatbed = true;
            type = SCAN_TYPE_FEEDER;
        } else if (hasFeeder) {
            bool loaded = false;
            LONG status = scan_status_of([&] { loaded = ScanPageLoaded(flags); });
            if (status != 0 && status != PIX_ERR_NOPAGE)
                SDKRaise(status);
            if (loaded)
                type = SCAN_TYPE_FEEDER;
            else if (flags & SDK_SCAN_BY_STACK)
                SDKRaise(PIX_ERR_NOPAGE);
            else
                type = SCAN_TYPE_FLATBED;
        } else if (hasFlatbed) {
            type = SCAN_TYPE_FLATBED;
        }
    }
    if (type == SCAN_TYPE_FLATBED)
        m_iNumberOfPages = 1;
    if (m_tagScanType)
        m_tagScanType->SetLong(0, type);
    m_bDuplex = type == SCAN_TYPE_DUPLEX || type == SCAN_TYPE_DUPLEX_BACK_FIRST;
    m_bFront = !(type == SCAN_TYPE_DUPLEX_BACK_FIRST || type == SCAN_TYPE_BACK_ONLY);
    m_windowValue = m_twoSided ? (m_bFront ? 1 : -1) : 0;
    if (SDKTagBaseC *window = m_tagWindow)
        window->SetLong(0, m_windowValue);
    if (m_bDuplex && m_iNumberOfPages != -1 && m_iNumberOfPages % 2 != 0)
        ++m_iNumberOfPages;
}

// After a window end: the next window of the side, or the first of the
// other side (duplex) or of the next page; a page is counted off when its
// last window is done.
void SDKDriverBaseC::NextWindow()
{
    LONG a = m_windowValue;
    DisableTagCaching();
    const LONG type = scan_tag_value(m_tagScanType, SCAN_TYPE_AUTO);
    m_bDuplex = type == SCAN_TYPE_DUPLEX || type == SCAN_TYPE_DUPLEX_BACK_FIRST;
    if (a >= 1) {
        if (++a > scan_tag_value(m_tagWindowCountFront, 1)) {
            count_off(m_iNumberOfPages, 1);
            a = m_bDuplex ? -1 : 1;
        }
    } else if (a < 0) {
        if (--a < -scan_tag_value(m_tagWindowCountBack, 1)) {
            count_off(m_iNumberOfPages, 1);
            a = m_bDuplex ? 1 : -1;
        }
    } else {
        count_off(m_iNumberOfPages, 1);
    }
    m_bFront = a >= 0;
    if (!m_twoSided)
        a = 0;
    if (SDKTagBaseC *window = m_tagWindow)
        window->SetLong(0, a);
    m_windowValue = a;
    m_qScan.PutBuffer(new SDKMsgTagLongC(ISIS_TAG_WINDOW, a == 1 ? 0 : a));
}

void SDKDriverBaseC::ReplayEndOfPageTags()
{
    if (m_qSeparator.IsEmpty())
        return;
    SDKPrintfCat(kCat, "ScanPages replaying end of page messages");
    while (SDKMsgC *m = m_qSeparator.TakeHead()) {
        auto *tag = static_cast<SDKMsgTagC *>(m);
        SDKTagBaseC *own = scan_is_tag(m) ? FindTagNE(tag->wTag) : nullptr;
        if (own) {
            switch (m->GetType()) {
            case SDK_MSG_TAG_LONG:
                own->SetLong(0, static_cast<SDKMsgTagLongC *>(m)->lValue);
                break;
            case SDK_MSG_TAG_RAT:
                own->SetRational(0, SDKRationalC(static_cast<SDKMsgTagRatC *>(m)->num, static_cast<SDKMsgTagRatC *>(m)->den));
                break;
            default:
                own->SetAscii(static_cast<SDKMsgTagAsciiC *>(m)->lpcValue.Get());
                break;
            }
        }
        m_qScan.PutBuffer(m);
    }
}

// ---- the loop ----

void SDKDriverBaseC::ScanPages(LONG pagesToScan, DWORD flags)
{
    SDKPrintfCat(kCat, "Called ScanPages(%ld)", pagesToScan);
    const bool stopAllowed = TagGetLongNE(ISIS_TAG_FEEDER, 0, 0) & SCAN_FEEDER_STOP;
    bool triedFlatbed = false, batchStarted = false, pageStarted = false, cancelCalled = false, stopCalled = false;
    bool moreAfterOneSheet = false;
    m_bSimulateNopage = false;
    m_sepPagePending = false;
    m_qSeparator.DeleteAll();
    m_iNumberOfPages = pagesToScan;
    LONG result = 0;

    // The cancel and stop requests, each passed to the device once per run.
    auto requests = [&](bool fail) {
        if (m_bScanCancel && !cancelCalled) {
            cancelCalled = true;
            SDKPrintfCat(kCat, "Calling ScanCancel(0x%lx)", flags);
            LONG status = slot("ScanCancel() returned %ld", [&] { ScanCancel(flags); });
            triedFlatbed = false;
            if (fail && status < 0)
                SDKRaise(status);
        }
        if (m_bScanStop && stopAllowed && !stopCalled) {
            stopCalled = true;
            SDKPrintfCat(kCat, "Calling ScanStop(0x%lx)", flags);
            LONG status = slot("ScanStop() returned %ld", [&] { ScanStop(flags); });
            if (fail && status == PIX_ERR_NOPAGE && triedFlatbed)
                SDKRaise(PIX_ERR_SOFTWARE);
            if (fail && status < 0)
                SDKRaise(status);
        }
    };

    // One window; answers false when the flatbed is to be tried instead.
    auto window = [&]() -> bool {
        m_sepDetected = false;
        m_dataToRead = true;
        requests(false);
        EnableTagCaching();
        const bool sepPage = m_sepPagePending;
        m_sepPagePending = false;
        LONG status = slot("ScanPageStart() returns %ld", [&] { ScanPageStart(flags); });
        if (status == PIX_ERR_BATCHSEP) {
            SDKPrintfCat(kCat, "ScanPageStart() returns PIX_ERR_BATCHSEP.  illegal.  throwing PIX_ERR_SOFTWARE");
            SDKRaise(PIX_ERR_SOFTWARE);
        }
        if (status == PIX_ERR_NOPAGE && triedFlatbed) {
            SDKPrintfCat(kCat, "ScanPageStart() returned PIX_ERR_NOPAGE, trying flatbed");
            return false;
        }
        if (status != 0)
            SDKRaise(status);
        pageStarted = true;
        if (!sepPage)
            m_qScan.PutBuffer(new SDKMsgWindowStartC(1));
        if (m_dataToRead) {
            status = slot("ScanForwardTags() returns %ld", [&] { ScanForwardTags(flags); });
            if (status == PIX_ERR_NOPAGE && triedFlatbed) {
                SDKPrintfCat(kCat, "ScanForwardTags() returned PIX_ERR_NOPAGE, PIX_ERR_NOPAGE must be detected in "
                                   "ScanBatchStart or ScanPageStart");
                SDKRaise(PIX_ERR_SOFTWARE);
            }
            if (status != 0)
                SDKRaise(status);
        }
        bool endedBySep = false;
        if (m_sepDetected) {
            if (!sepPage) {
                count_off(m_iNumberOfPages, one_sheet(m_bDuplex));
                m_qScan.PutBuffer(new SDKMsgErrorC(PIX_ERR_BATCHSEP));
            }
            m_dataToRead = false;
            endedBySep = true;
        }
        for (bool first = true; m_dataToRead; first = false) {
            requests(true);
            SDKMsgDataC *data = nullptr;
            status = slot("ScanReadData() returned %ld", [&] {
                if (first)
                    ScanReadFirstData(&data, flags);
                else
                    ScanReadData(&data, flags);
            });
            const LONG bytes = data ? data->byteCount : 0;
            if (data)
                m_qScan.PutBuffer(data);
            if (status == PIX_ERR_END_OF_ZONE)
                break;
            if (status == PIX_ERR_BATCHSEP) {
                m_qScan.PutBuffer(new SDKMsgErrorC(PIX_ERR_BATCHSEP));
                endedBySep = true;
                break;
            }
            if (status != 0)
                SDKRaise(status);
            if (bytes)
                SDKPrintfCat(kCat, "got %ld bytes", bytes);
        }
        m_dataToRead = false;
        pageStarted = false;
        status = slot("ScanPageFinish() returned %ld", [&] { ScanPageFinish(flags); });
        if (status != 0)
            SDKRaise(status);
        triedFlatbed = false;
        DisableTagCaching();
        if (!endedBySep) {
            m_qScan.PutBuffer(new SDKMsgWindowDoneC); // waits on the page limit
            NextWindow();
        } else {
            count_off(m_iNumberOfPages, one_sheet(m_bDuplex));
        }
        const bool pageDone = m_windowValue == 0 || m_windowValue == 1;
        if (pageDone) {
            ReplayEndOfPageTags();
            if (scan_tag_value(m_tagScanType, SCAN_TYPE_AUTO) == SCAN_TYPE_DUPLEX)
                m_bDuplex = true;
        }
        auto leaving = [&] {
            return pageDone && (m_bSimulateNopage || (!stopAllowed && (m_bScanCancel || m_bScanStop)));
        };
        if (!m_sepPagePending) {
            bool filtering = m_filterRunning[0] || m_filterRunning[1] || m_filterRunning[2];
            const bool more = m_moreInBatch && m_iNumberOfPages != 0;
            if (more || filtering) {
                if (!more || leaving())
                    m_lastPageQueued = true; // before the put: the reader of this NEXTPAGE sees it
                m_qScan.PutBuffer(new SDKMsgNextPageC);
            }
        }
        SDKPrintfCat(kCat, "Computed and set Window=%ld, bFront=%d, bDuplex=%d, m_iNumberOfPages=%ld", m_windowValue,
                     int(m_bFront), int(m_bDuplex), m_iNumberOfPages);
        if (leaving())
            m_moreInBatch = false; // leaves the page loop
        return true;
    };

    enum Step { kSource, kBatch, kEnd } step = kSource;
    while (step != kEnd) {
        switch (step) {
        case kSource:
            DisableTagCaching();
            try {
                ChooseScanSource(flags, triedFlatbed);
            } catch (...) {
                if (batchStarted) // a feeder batch that found no paper: finish it first
                    slot("ScanBatchFinish() returned %ld", [&] { ScanBatchFinish(flags); });
                throw;
            }
            moreAfterOneSheet = m_iNumberOfPages == -1 || m_iNumberOfPages > one_sheet(m_bDuplex);
            m_detectJobSep = scan_tag_value(m_tagDetectJobSep, 0);
            SDKPrintfCat(kCat, "ScanPages set Window=%ld, bFront=%d, bDuplex=%d, m_iNumberOfPages=%ld", m_windowValue,
                         int(m_bFront), int(m_bDuplex), m_iNumberOfPages);
            step = kBatch;
            break;
        case kBatch: {
            m_moreInBatch = true;
            LONG status;
            int tries = 0;
            do {
                if (m_bScanCancel) {
                    SDKPrintfCat(kCat, "ScanPages throwing PIX_ERR_CANCEL before the batch start");
                    SDKRaise(PIX_ERR_CANCEL);
                }
                EnableTagCaching();
                status = slot("ScanBatchStart() returns %ld", [&] { ScanBatchStart(flags); });
                DisableTagCaching();
            } while (status == PIX_ERR_BATCHSEP && ++tries < kBatchSepTries);
            if (status == PIX_ERR_BATCHSEP) {
                SDKPrintfCat(kCat, "ScanBatchStart() keeps returning PIX_ERR_BATCHSEP; throwing PIX_ERR_SOFTWARE");
                status = PIX_ERR_SOFTWARE;
            }
            if (status == PIX_ERR_NOPAGE && triedFlatbed) {
                SDKPrintfCat(kCat, "ScanBatchStart() returned PIX_ERR_NOPAGE, trying flatbed");
                step = kSource;
                break;
            }
            if (status != 0)
                SDKRaise(status);
            batchStarted = true;
            bool flatbedInstead = false;
            result = scan_status_of([&] {
                while (m_moreInBatch && m_iNumberOfPages != 0 && !flatbedInstead)
                    flatbedInstead = !window();
            });
            if (flatbedInstead && result == 0) {
                step = kSource;
                break;
            }
            // Clean-up: the page and the batch are finished before the result is queued.
            SDKPrintfCat(kCat, "ScanPages about to clean up");
            if (pageStarted) {
                pageStarted = false;
                slot("ScanPageFinish() returned %ld", [&] { ScanPageFinish(flags); });
            }
            if (batchStarted) {
                batchStarted = false;
                slot("ScanBatchFinish() returned %ld", [&] { ScanBatchFinish(flags); });
            }
            step = kEnd;
            break;
        }
        default:
            step = kEnd;
            break;
        }
        if (step != kEnd)
            continue;
        // The outcome, first match wins.
        if (m_bScanCancel) {
            SDKPrintfCat(kCat, "ScanPages throwing PIX_ERR_CANCEL because m_bScanCancel");
            SDKRaise(PIX_ERR_CANCEL);
        }
        if (m_bSimulateNopage) {
            SDKPrintfCat(kCat, "ScanPages queing PIX_ERR_NOPAGE(bsimulate==1) because m_bSimulateNopage");
            m_qScan.PutBuffer(new SDKMsgErrorC(PIX_ERR_NOPAGE, true));
            throw SDKScanEndQueuedC();
        }
        if (m_bScanStop && m_iNumberOfPages > 0) {
            SDKPrintfCat(kCat, "ScanPages throwing PIX_ERR_NOPAGE because m_bScanStop");
            SDKRaise(PIX_ERR_NOPAGE);
        }
        if (!m_sepPagePending || moreAfterOneSheet) {
            if (result != 0)
                SDKRaise(result);
            return;
        }
        if (result != 0)
            SDKRaise(result);
        m_iNumberOfPages = one_sheet(m_bDuplex); // a separator page of a one-sheet run: once more
        step = kBatch;
    }
}
