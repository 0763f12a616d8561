// The scan slots: each runs the framework's own step (where it has one) and
// the scanner-control library's scan control. Called on the scan thread; a
// raised status ends the scan step. A finish reaches the library only after
// the matching start succeeded.
#include "sdk_driver.h"

#include "dad_private.h"
#include "raise.h"

namespace {

// The scan control; -4433 when the driver has none (not started).
IDadScanCtrl &scan_control(SDK_DRIVERC &d)
{
    if (!d.m_scan)
        SDKRaise(PIX_ERR_SOFTWARE);
    return *d.m_scan.Get();
}

// The framework's scan slots on this system take no flags word yet.
constexpr DWORD kNoFlags = 0;

} // namespace

void SDK_DRIVERC::ScanBatchStart()
{
    WriteDriverLog("SDK_DRIVERC::ScanBatchStart(%lu) start", static_cast<unsigned long>(kNoFlags));
    WriteDriverLog("SDKBaseClassC::ScanBatchStart() start");
    SDKBaseClassC::ScanBatchStart();
    WriteDriverLog("SDKBaseClassC::ScanBatchStart() end");
    if (LONG status = scan_control(*this).ScanBatchStart(kNoFlags))
        SDKRaise(status);
    m_batchStarted = true;
    WriteDriverLog("SDK_DRIVERC::ScanBatchStart() end");
}

void SDK_DRIVERC::ScanBatchFinish()
{
    WriteDriverLog("SDK_DRIVERC::ScanBatchFinish(%lu) start", static_cast<unsigned long>(kNoFlags));
    if (m_batchStarted && m_scan) {
        if (LONG status = m_scan->ScanBatchFinish(kNoFlags))
            WriteDriverLog("m_scan->ScanBatchFinish(dwFlags) error %ld", long(status));
    }
    m_batchStarted = false;
    SDKBaseClassC::ScanBatchFinish();
    WriteDriverLog("SDK_DRIVERC::ScanBatchFinish() end");
}

// True (1) when the library reports a loaded page.
LONG SDK_DRIVERC::ScanPageLoaded(LONG flags)
{
    WriteDriverLog("SDK_DRIVERC::ScanPageLoaded(%ld) start", long(flags));
    LONG state = 0;
    LONG status = scan_control(*this).ScanPageLoaded(DWORD(flags), &state);
    if (status != 0) {
        if (status == PIX_ERR_CANCEL)
            m_scanCancel = false;
        SDKRaise(status);
    }
    WriteDriverLog("SDK_DRIVERC::ScanPageLoaded() end");
    return state == DOV_PAGE_LOADED ? 1 : 0;
}

void SDK_DRIVERC::ScanPageStart()
{
    WriteDriverLog("SDK_DRIVERC::ScanPageStart(%lu) start", static_cast<unsigned long>(kNoFlags));
    SDKBaseClassC::ScanPageStart();
    if (LONG status = scan_control(*this).ScanPageStart(kNoFlags)) {
        WriteDriverLog("m_scan->ScanPageStart() error %ld", long(status));
        SDKRaise(status);
    }
    m_pageStarted = true;
    WriteDriverLog("SDK_DRIVERC::ScanPageStart() end");
}

void SDK_DRIVERC::ScanPageFinish()
{
    WriteDriverLog("SDK_DRIVERC::ScanPageFinish(%lu) start", static_cast<unsigned long>(kNoFlags));
    if (m_pageStarted && m_scan) {
        if (LONG status = m_scan->ScanPageFinish(kNoFlags))
            WriteDriverLog("m_scan->ScanPageFinish(dwFlags) error %ld", long(status));
    }
    m_pageStarted = false;
    SDKBaseClassC::ScanPageFinish();
    WriteDriverLog("SDK_DRIVERC::ScanPageFinish() end");
}

// value1: where the read's data goes (the caller owns what it receives;
// null when the library delivered none); value2: the flags. The data that
// came with a failure or the end of the page's data is handed out before
// the status is raised, so that nothing delivered is lost.
void SDK_DRIVERC::ScanReadData(LONG value1, LONG value2)
{
    WriteDriverLog("SDK_DRIVERC::ScanReadData(%ld) start", long(value2));
    DadScanDataT **out = DadPointer<DadScanDataT *>(value1);
    if (!out)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    *out = nullptr;
    IDadScanCtrl &scan = scan_control(*this);
    std::unique_ptr<CDadScanDataSinkC> sink(new CDadScanDataSinkC);
    LONG status = scan.ScanReadData(sink.get(), DWORD(value2));
    *out = sink->Take().release();
    sink.reset();
    if (status != 0) {
        if (status != PIX_ERR_END_OF_ZONE)
            WriteDriverLog("m_scan->ScanReadData() error %ld", long(status));
        SDKRaise(status);
    }
    WriteDriverLog("SDK_DRIVERC::ScanReadData() end");
}

// A cancel always ends the scan step with the cancel status.
void SDK_DRIVERC::ScanCancel()
{
    WriteDriverLog("SDK_DRIVERC::ScanCancel(%lu) start", static_cast<unsigned long>(kNoFlags));
    SDKBaseClassC::ScanCancel();
    if (m_scan) {
        if (LONG status = m_scan->ScanCancel(kNoFlags))
            DAD_LOG_ERROR(status);
    }
    WriteDriverLog("SDK_DRIVERC::ScanCancel()--> throw PIX_ERR_CANCEL");
    SDKRaise(PIX_ERR_CANCEL);
}

void SDK_DRIVERC::ScanForwardTags(LONG flags)
{
    WriteDriverLog("SDK_DRIVERC::ScanForwardTags(%ld) start", long(flags));
    SDKBaseClassC::ScanForwardTags(flags);
    if (LONG status = scan_control(*this).ScanForwardTags(DWORD(flags))) {
        WriteDriverLog("m_scan->ScanForwardTags() error %ld", long(status));
        SDKRaise(status);
    }
    WriteDriverLog("SDK_DRIVERC::ScanForwardTags() end");
}
