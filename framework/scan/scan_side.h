// The driver's scan-side state: the queues and the fields that the scan
// thread and the application-side flow share. SDKDriverBaseC derives from
// it; the operations are the driver's (threads/scan_loop.cpp,
// threads/page_flow.cpp).
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>

#include "fixup_layers.h"
#include "scan_gate.h"
#include "win_handles.h"

// Scan states of the application side.
//
//          run starts           window start           data or error
//   Idle -------------> Start --------------> Tags ----------------> Data
//    ^                   ^  ^                  |                      |
//    |                   |  +--- window end ---+----------------------+
//    |                   +------ -4464, next page (EStack) -----------+
//    +------ scan done, a final error, the drain (from any state) ----+
enum SDKScanStateE : LONG {
    ScanIdle = 0,  // no scan thread
    ScanStart = 1, // between windows
    ScanTags = 2,  // a window has started; its tags are being forwarded
    ScanData = 3,  // the window's data is being taken
};

// dwFlags of a run: what started it.
enum : DWORD {
    SDK_SCAN_BY_STACK = 0x1000, // the stack message (PageLoaded)
    SDK_SCAN_BY_PAGE = 0x2000,  // the start-page message
};

// The filter stages, by their index in the stage arrays; a run chains them
// behind m_qScan as custom, filter, post.
enum : LONG {
    SDK_STAGE_FILTER = 0, // the image-processing filter thread
    SDK_STAGE_CUSTOM = 1, // the additional pass-through stage
    SDK_STAGE_POST = 2,   // the post pass-through stage
    SDK_FILTER_STAGES = 3,
};

class SDKScanSideC {
public:
    // The queues' held producers leave once the run is cancelled or the
    // driver's end has closed the gate.
    SDKScanSideC()
    {
        const SDKRunWatchC watch(&m_bScanCancel, &m_scanGate);
        m_qScan.Watch(watch);
        for (SDKCountQueueC &q : m_qFilter)
            q.Watch(watch);
    }
    SDKScanSideC(const SDKScanSideC &) = delete;
    SDKScanSideC &operator=(const SDKScanSideC &) = delete;

    // The yield function of a wait of the calling thread: the application's
    // on the run's own thread, none on another (an end from another thread,
    // the driver's last thread), which never calls into the application.
    SDKYieldC YieldHere(bool stops) const
    {
        return {GetCurrentThreadId() == m_appThreadId ? m_lpfnYield : nullptr, stops};
    }

    // The run's application side, entered by each scan message and each
    // drain; the driver's end closes it.
    SDKScanGateC m_scanGate;

    // ---- queues (each with its own lock) ----
    SDKPaletteQueueC m_qScan;          // the fix-up layers over the scan-ahead queue ("ScanQueue")
    SDKCountQueueC m_qFilter[SDK_FILTER_STAGES]; // outputs of the filter stages
    SDKQueueC m_qSeparator;            // job-separator tags held for the end of the page
    SDKQueueC *m_appQueue = &m_qScan;  // the queue the application side reads ("AppQueue")
    SDKQueueC *m_filterInput[SDK_FILTER_STAGES] = {nullptr, nullptr, nullptr};

    // ---- requests of the PixMain message's thread, polled by the scan thread ----
    std::atomic<bool> m_bScanCancel{false};
    std::atomic<bool> m_bScanStop{false};
    std::atomic<bool> m_scanBusy{false};   // the busy flag: set by StartPage, cleared by the scan thread
    // The run as the application sees it: from the start of its first page
    // until its end is read, the stack ends after its last page, or it is
    // cancelled or cleared; it outlives the scan thread while pages it
    // queued are still to be taken.
    std::atomic<bool> m_runLives{false};
    std::atomic<bool> m_filterRunning[SDK_FILTER_STAGES] = {{false}, {false}, {false}};
    // The pass-through stages asked for (a driver that wants them sets them
    // before the start of a run; this driver never does).
    bool m_customFilterWanted = false;
    bool m_postFilterWanted = false;

    // ---- the run, written by the scan thread ----
    LONG m_iNumberOfPages = 0;  // pages still to scan; -1 no limit
    bool m_bSimulateNopage = false;
    bool m_bFront = true;
    bool m_bDuplex = false;
    LONG m_windowValue = 0;     // the value last given to Window
    LONG m_detectJobSep = 0;
    bool m_moreInBatch = false;
    bool m_dataToRead = false;
    bool m_sepDetected = false;
    bool m_sepPagePending = false;
    // The NEXTPAGE of the run's last page is queued: the batch's finish and
    // the run's end are all that follow (read by the application side).
    std::atomic<bool> m_lastPageQueued{false};

    // ---- the run, written by the PixMain message's thread ----
    DWORD m_dwFlags = 0;
    LONG m_dwPagesToScan = 1;   // -1 no limit
    LONG m_discardedWindows = 0;
    std::unique_ptr<SDKMsgC> m_current; // the message PutData takes bytes from, or a deferred error
    LONG m_readOffset = 0;
    SDKYieldProcP m_lpfnYield = nullptr; // the application's yield function (YieldProc tag)
    // The thread that started the run (cross-thread): the application's,
    // the one whose waits call its yield function.
    std::atomic<DWORD> m_appThreadId{0};
    bool m_runStarted = false;  // a scan thread was started for the run
    bool m_runEndRead = false;  // its last message (scan done or a final error) was read
    SDKHandleC m_scanThread;
    SDKHandleC m_stageThreads[SDK_FILTER_STAGES]; // the filter stages' threads of the run
    std::unique_ptr<SDKMsgErrorC> m_spareEnd;    // the thread's last message when memory runs out
    SDKHandleC m_scanStartEvent;                 // filter threads only
    SDKHandleC m_filterDoneEvent;
};
