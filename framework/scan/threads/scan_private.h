// What only the scan loop and the application-side flow use.
#pragma once

#include "driver_base.h"
#include "raise.h"
#include "tag_base.h"
#include "trace.h"

#include <new>

// Bits of the Feeder tag.
enum : LONG {
    SCAN_FEEDER_PRESENT = 0x1,
    SCAN_FLATBED_PRESENT = 0x2,
    SCAN_FEEDER_SENSES_PAPER = 0x10000,
    SCAN_FEEDER_FIRST = 0x40000,
    SCAN_FEEDER_STOP = 0x8000000,
};

// Values of ScanType.
enum : LONG {
    SCAN_TYPE_AUTO = 0,
    SCAN_TYPE_FLATBED = 2,
    SCAN_TYPE_FEEDER = 3,
    SCAN_TYPE_DUPLEX = 4,
    SCAN_TYPE_DUPLEX_BACK_FIRST = 5,
    SCAN_TYPE_BACK_ONLY = 6,
};

constexpr DWORD SCAN_NOPAGE_TIMEOUT_MS = 250; // without a NopageTimeout tag

// Thrown by ScanPages when the run's last message is queued already.
struct SDKScanEndQueuedC {};

// The drain's time-out (ms); the scan thread waits as long for the filter
// thread's end.
DWORD SDKScanDrainTimeout();

inline LONG scan_tag_value(SDKTagBaseC *tag, LONG absent) { return tag ? tag->GetLong(0) : absent; }

// A thrown status, or -4500 / -4433 for the other exceptions: what one
// step's failure means for the run.
template <class Step> LONG scan_status_of(Step step)
{
    return SDKGuard([&]() -> LONG {
        step();
        return 0;
    });
}

// The type of a message for the "%s got %s" traces.
inline bool scan_is_tag(const SDKMsgC *m)
{
    LONG type = m->GetType();
    return type == SDK_MSG_TAG_LONG || type == SDK_MSG_TAG_ASCII || type == SDK_MSG_TAG_RAT;
}

inline LONG scan_error_code(const SDKMsgC *m) { return static_cast<const SDKMsgErrorC *>(m)->code; }

// A scan done, or an error other than a job separator: the last message of a run.
inline bool scan_ends_run(const SDKMsgC *m)
{
    return m->GetType() == SDK_MSG_SCAN_DONE ||
           (m->GetType() == SDK_MSG_ERROR && scan_error_code(m) != PIX_ERR_BATCHSEP);
}

// The status that a run's last error carries: the readers take -4464 as a
// job separator rather than the end, and answer only ISIS statuses, so
// either becomes -4433.
inline LONG scan_end_status(LONG status)
{
    return status == PIX_ERR_BATCHSEP || (status != 0 && !SDKIsIsisError(status)) ? LONG(PIX_ERR_SOFTWARE) : status;
}

// A thread of the driver: `body` runs with the driver as its argument. The
// thread holds the driver and the module (driver_life.h), so that the
// application may end the driver and free the module while the thread
// still runs. An empty owner when the thread cannot be started (tests make
// it fail through SDKScanTestFailThreads).
SDKHandleC SDKStartThread(LPTHREAD_START_ROUTINE body, SDKDriverBaseC *driver);
