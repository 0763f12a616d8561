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

} // namespace

void SDK_DRIVERC::ScanBatchStart(DWORD flags)
{
    DadLogScopeC log("SDK_DRIVERC::ScanBatchStart()", "SDK_DRIVERC::ScanBatchStart(%lu) start",
                     static_cast<unsigned long>(flags));
    {
        DadLogScopeC base("SDKBaseClassC::ScanBatchStart()");
        SDKBaseClassC::ScanBatchStart(flags);
        base.End();
    }
    if (LONG status = DadLibraryStatus("m_scan->ScanBatchStart()", scan_control(*this).ScanBatchStart(flags)))
        SDKRaise(status);
    m_batchStarted = true;
    log.End();
}

void SDK_DRIVERC::ScanBatchFinish(DWORD flags)
{
    DadLogScopeC log("SDK_DRIVERC::ScanBatchFinish()", "SDK_DRIVERC::ScanBatchFinish(%lu) start",
                     static_cast<unsigned long>(flags));
    if (m_batchStarted && m_scan) {
        if (LONG status = DadLibraryStatus("m_scan->ScanBatchFinish()", m_scan->ScanBatchFinish(flags)))
            WriteDriverLog("m_scan->ScanBatchFinish(dwFlags) error %ld", long(status));
    }
    m_batchStarted = false;
    SDKBaseClassC::ScanBatchFinish(flags);
    log.End();
}

// Whether the library reports a loaded page.
bool SDK_DRIVERC::ScanPageLoaded(DWORD flags)
{
    DadLogScopeC log("SDK_DRIVERC::ScanPageLoaded()", "SDK_DRIVERC::ScanPageLoaded(%lu) start",
                     static_cast<unsigned long>(flags));
    LONG state = 0;
    LONG status = DadLibraryStatus("m_scan->ScanPageLoaded()", scan_control(*this).ScanPageLoaded(flags, &state));
    if (status != 0) {
        if (status == PIX_ERR_CANCEL)
            m_bScanCancel = false;
        SDKRaise(status);
    }
    log.End();
    return state == DOV_PAGE_LOADED;
}

void SDK_DRIVERC::ScanPageStart(DWORD flags)
{
    DadLogScopeC log("SDK_DRIVERC::ScanPageStart()", "SDK_DRIVERC::ScanPageStart(%lu) start",
                     static_cast<unsigned long>(flags));
    SDKBaseClassC::ScanPageStart(flags);
    if (m_sdk)
        m_sdk->WindowImage().Begin();
    if (LONG status = DadLibraryStatus("m_scan->ScanPageStart()", scan_control(*this).ScanPageStart(flags))) {
        WriteDriverLog("m_scan->ScanPageStart() error %ld", long(status));
        SDKRaise(status);
    }
    m_pageStarted = true;
    log.End();
}

void SDK_DRIVERC::ScanPageFinish(DWORD flags)
{
    DadLogScopeC log("SDK_DRIVERC::ScanPageFinish()", "SDK_DRIVERC::ScanPageFinish(%lu) start",
                     static_cast<unsigned long>(flags));
    if (m_pageStarted && m_scan) {
        if (LONG status = DadLibraryStatus("m_scan->ScanPageFinish()", m_scan->ScanPageFinish(flags)))
            WriteDriverLog("m_scan->ScanPageFinish(dwFlags) error %ld", long(status));
    }
    m_pageStarted = false;
    SDKBaseClassC::ScanPageFinish(flags);
    log.End();
}

// The message that the library delivered (possibly none) goes to *data
// before a failure or the end of the page's data is raised, so that
// nothing delivered is lost. Data that ends short of the window's announced
// lines ends it with -4433.
void SDK_DRIVERC::ScanReadData(SDKMsgDataC **data, DWORD flags)
{
    DadLogScopeC log("SDK_DRIVERC::ScanReadData()", "SDK_DRIVERC::ScanReadData(%lu) start",
                     static_cast<unsigned long>(flags));
    if (!data)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    *data = nullptr;
    IDadScanCtrl &scan = scan_control(*this);
    std::unique_ptr<CDadScanDataSinkC> sink(new CDadScanDataSinkC);
    LONG status = DadLibraryStatus("m_scan->ScanReadData()", scan.ScanReadData(sink.get(), flags));
    *data = sink->Take().release();
    sink.reset();
    if (m_sdk && *data)
        m_sdk->WindowImage().Delivered((*data)->byteCount);
    if (status == PIX_ERR_END_OF_ZONE && m_sdk) {
        if (LONG missing = m_sdk->WindowImage().Missing()) {
            WriteDriverLog("m_scan->ScanReadData() ended the window %ld bytes short of its ImageLength", long(missing));
            SDKRaise(PIX_ERR_SOFTWARE);
        }
    }
    if (status != 0) {
        if (status != PIX_ERR_END_OF_ZONE)
            WriteDriverLog("m_scan->ScanReadData() error %ld", long(status));
        SDKRaise(status);
    }
    log.End();
}

// A cancel always ends the scan step with the cancel status.
void SDK_DRIVERC::ScanCancel(DWORD flags)
{
    DadLogScopeC log("SDK_DRIVERC::ScanCancel()", "SDK_DRIVERC::ScanCancel(%lu) start",
                     static_cast<unsigned long>(flags));
    SDKBaseClassC::ScanCancel(flags);
    if (m_scan) {
        if (LONG status = DadLibraryStatus("m_scan->ScanCancel()", m_scan->ScanCancel(flags)))
            DAD_LOG_ERROR(status);
    }
    log.End("SDK_DRIVERC::ScanCancel()--> throw PIX_ERR_CANCEL");
    SDKRaise(PIX_ERR_CANCEL);
}

void SDK_DRIVERC::ScanForwardTags(DWORD flags)
{
    DadLogScopeC log("SDK_DRIVERC::ScanForwardTags()", "SDK_DRIVERC::ScanForwardTags(%lu) start",
                     static_cast<unsigned long>(flags));
    SDKBaseClassC::ScanForwardTags(flags);
    if (LONG status = DadLibraryStatus("m_scan->ScanForwardTags()", scan_control(*this).ScanForwardTags(flags))) {
        WriteDriverLog("m_scan->ScanForwardTags() error %ld", long(status));
        SDKRaise(status);
    }
    log.End();
}
