// The framework's scan slots: the defaults that a device layer overrides,
// the window's format tags, and the job-separator hooks.
//
// The contract of the scan slots (called on the scan thread, each with the
// run's dwFlags, SDK_SCAN_BY_PAGE or SDK_SCAN_BY_STACK):
// - A slot reports failure by throwing an ISIS status (SDKRaise). -4401
//   from ScanBatchStart or ScanPageStart means "no paper" (the loop may fall
//   back to the flatbed); -4464 from ScanBatchStart is retried, from
//   ScanReadData it ends the window at a job separator.
// - ScanReadData / ScanReadFirstData store a new data message or null at
//   *data (the loop owns it from then on, also when the slot throws) and
//   throw -4522 when the window's data has ended. Tags that the device
//   learns while reading are put with m_qScan.PutFromOutside.
// - ScanCancel is called once when the application cancels; a device that
//   stops its scan throws -4526 from it. ScanStop likewise for a stop.
// - ScanForwardTags overrides call this default first, then add the
//   device's own tags (for example the format the device really sends).
// - ScanPageLoaded answers whether paper is loaded; -4401 means no.

#include "scan_private.h"

#include "fixup_layers.h"
#include "id_name.h"
#include "scan_test_seams.h"

namespace {

constexpr LONG kCat = SDK_TRACE_SCAN_THRD;
std::atomic<LONG> g_threadStarts{-1}; // starts left before they fail; -1 no failure

// The DetectJobSep values that HandleBatchSep acts on.
const SDKIdNameC kJobSepModes[] = {
    {1, "NOSTOP_NOEJECT"}, {2, "NOSTOP_EJECT"},   {3, "STOP_NOEJECT"}, {4, "STOP_EJECT"},
    {5, "NOSTOP_EJTSCAN"}, {6, "STOP_EJTSCAN"}, {SDK_ID_OTHER, nullptr},
};

void put_long(SDKDriverBaseC &d, WORD tag, LONG value) { d.m_qScan.PutBuffer(new SDKMsgTagLongC(tag, value)); }

// The value of a tag the format needs; -4502 when the driver lacks it.
LONG required(SDKDriverBaseC &d, SDKTagBaseC *cached, WORD number)
{
    return (cached ? cached : d.FindTag(number))->GetLong(0);
}

SDKRationalC rational(SDKDriverBaseC &d, SDKTagBaseC *cached, WORD number)
{
    return (cached ? cached : d.FindTag(number))->GetRational(0);
}

} // namespace

void SDKScanTestFailThreads(bool fail) { g_threadStarts = fail ? 0 : -1; }

void SDKScanTestFailThreadsAfter(LONG starts) { g_threadStarts = starts < 0 ? -1 : starts; }

// The thread holds the driver and the module (driver_life.h): its hold on
// the driver is let go as the body ends (the last holder of a driver whose
// end was left ends it), the module's as the thread's last step.
SDKHandleC SDKStartThread(LPTHREAD_START_ROUTINE body, SDKDriverBaseC *driver)
{
    for (LONG left = g_threadStarts.load(); left >= 0;) {
        if (left == 0)
            return SDKHandleC();
        if (g_threadStarts.compare_exchange_weak(left, left - 1))
            break;
    }
    return SDKStartModuleThread([body, held = SDKDriverHoldC(driver)] { body(held.Get()); });
}

// ---- scan requests ----

void SDKDriverBaseC::SetScanCancel()
{
    SDKPrintfCat(SDK_TRACE_SCAN_APP, "SetScanCancel called");
    m_bScanCancel = true;
}

void SDKDriverBaseC::SetScanStop()
{
    SDKPrintfCat(SDK_TRACE_SCAN_APP, "SetScanStop called with current state == %ld", m_scanState.load());
    m_bScanStop = true;
}

// ---- device slots: the device layer replaces them ----

void SDKDriverBaseC::ScanBatchStart(DWORD) {}
void SDKDriverBaseC::ScanBatchFinish(DWORD) {}
bool SDKDriverBaseC::ScanPageLoaded(DWORD) { return true; }
void SDKDriverBaseC::ScanPageStart(DWORD) {}
void SDKDriverBaseC::ScanPageFinish(DWORD) {}
void SDKDriverBaseC::ScanErrorHook(LONG) {}
void SDKDriverBaseC::ScanCancel(DWORD) {}
void SDKDriverBaseC::ScanStop(DWORD) {}
void SDKDriverBaseC::PrepareScan() {}
void SDKDriverBaseC::ScanExitHook() {}

// A driver without a device has no data: its windows end at once.
void SDKDriverBaseC::ScanReadData(SDKMsgDataC **data, DWORD)
{
    if (data)
        *data = nullptr;
    SDKRaise(PIX_ERR_END_OF_ZONE);
}

void SDKDriverBaseC::ScanReadFirstData(SDKMsgDataC **data, DWORD flags) { ScanReadData(data, flags); }

void SDKDriverBaseC::ScanInitHook()
{
    if (m_scanStartEvent)
        SetEvent(m_scanStartEvent.Get());
}

// ---- the window's format ----

// The image format of the window and the layers' control tags, each value
// from the driver's tag (the scan-thread copy) at index 0.
void SDKDriverBaseC::ScanForwardTags(DWORD)
{
    put_long(*this, SDK_TAG_THRESHOLDER, LONG(reinterpret_cast<INT_PTR>(static_cast<SDKThrBindingC *>(&m_thresholder))));
    const LONG samples = required(*this, m_tagSamplesPerPixel, ISIS_TAG_SAMPLES_PER_PIXEL);
    const LONG bits = required(*this, m_tagBitsPerSample, ISIS_TAG_BITS_PER_SAMPLE);
    const LONG photo = required(*this, m_tagPhotoMetric, ISIS_TAG_PHOTOMETRIC);
    put_long(*this, ISIS_TAG_SAMPLES_PER_PIXEL, samples);
    put_long(*this, ISIS_TAG_BITS_PER_SAMPLE, bits);
    put_long(*this, ISIS_TAG_COMPRESSION, required(*this, m_tagCompression, ISIS_TAG_COMPRESSION));
    if (SDKTagBaseC *g3 = m_tagGroup3Options ? m_tagGroup3Options : FindTagNE(ISIS_TAG_GROUP3_OPTIONS))
        put_long(*this, ISIS_TAG_GROUP3_OPTIONS, g3->GetLong(0));
    put_long(*this, ISIS_TAG_PHOTOMETRIC, photo);
    if (SDKTagBaseC *planar = FindTagNE(ISIS_TAG_PLANAR))
        if (samples == 3)
            put_long(*this, ISIS_TAG_PLANAR, planar->GetLong(0));
    put_long(*this, ISIS_TAG_FILL_ORDER, required(*this, nullptr, ISIS_TAG_FILL_ORDER));
    put_long(*this, SDK_TAG_LINE_ALIGNMENT, m_caps.alignment3300);

    const bool orientation = m_caps.orientationSupport;
    const LONG axisMode = m_caps.axisMode;
    const LONG windowMode = axisMode == 1 ? 0 : m_caps.windowMode;
    const LONG relative = GetRelativeOrientation();
    if (orientation && axisMode == 1) {
        LONG turn = relative;
        if (m_bDuplex && !m_bFront && (turn == 2 || turn == 4))
            turn = 6 - turn;
        if (turn != 1)
            put_long(*this, ISIS_TAG_ORIENTATION, turn);
    }
    const bool swap = orientation && axisMode == 0 && windowMode != 1 && relative % 2 == 0;
    const LONG width = required(*this, m_tagImageWidth, ISIS_TAG_IMAGE_WIDTH);
    const LONG length = required(*this, m_tagImageLength, ISIS_TAG_IMAGE_LENGTH);
    const SDKRationalC xres = rational(*this, m_tagXResolution, ISIS_TAG_XRESOLUTION);
    const SDKRationalC yres = rational(*this, m_tagYResolution, ISIS_TAG_YRESOLUTION);
    put_long(*this, ISIS_TAG_IMAGE_WIDTH, swap ? length : width);
    put_long(*this, ISIS_TAG_IMAGE_LENGTH, swap ? width : length);
    m_qScan.PutBuffer(new SDKMsgTagRatC(ISIS_TAG_XRESOLUTION, swap ? yres : xres));
    m_qScan.PutBuffer(new SDKMsgTagRatC(ISIS_TAG_YRESOLUTION, swap ? xres : yres));

    const bool paletteWanted = samples == 1 && (bits == 8 || bits == 4) && photo == TIFF_PHOTOMETRIC_PALETTE;
    put_long(*this, ISIS_TAG_COLOR_REDUCT_METHOD, paletteWanted ? scan_tag_value(m_tagColorReductMethod, 3) : 0);
    const bool gray4 = samples == 1 && bits == 4 && photo != TIFF_PHOTOMETRIC_PALETTE && m_caps.gray4BitStandard;
    put_long(*this, SDK_TAG_GRAY4_WANTED, gray4 ? 1 : 0);
}

// ---- job separators (hooks a device layer may call while a window is read) ----

void SDKDriverBaseC::HandleBatchSep()
{
    const LONG mode = m_detectJobSep;
    const char *name = SDKIdName(kJobSepModes, mode, nullptr);
    if (!name)
        return;
    SDKPrintfCat(kCat, "HandleBatchSep got TAG_DETECTJOBSEP_%s", name);
    auto *detected = new SDKMsgTagLongC(ISIS_TAG_JOB_SEP_DETECTED, 1);
    if (mode == 1 || mode == 3)
        m_qSeparator.PutBuffer(detected);
    else
        m_qScan.PutBuffer(detected);
    if (mode == 2 || mode == 4)
        m_sepDetected = true;
    if (mode == 3 || mode == 4 || mode == 6)
        m_bSimulateNopage = true;
    if (mode == 6)
        m_moreInBatch = false;
    if (mode == 5 || mode == 6)
        SDKRaise(PIX_ERR_BATCHSEP);
}

LONG SDKDriverBaseC::SimulateBatchSep()
{
    const LONG mode = TagGetLongNE(ISIS_TAG_SEP_MODE, 0, 1);
    switch (mode) {
    case 2:
        m_dataToRead = false;
        m_sepDetected = true;
        m_sepPagePending = true;
        break;
    case 3:
        m_bSimulateNopage = true;
        break;
    case 4:
        m_qScan.Append(m_qSeparator); // not through the layers' put: no limits, no trace
        SDKRaise(PIX_ERR_NOPAGE);
    default:
        break;
    }
    return mode;
}

void SDKDriverBaseC::QueueSeparatorPage()
{
    LONG sheet = scan_tag_value(m_tagScanType, 0) == SCAN_TYPE_DUPLEX ? 2 : 1;
    if (m_iNumberOfPages == sheet)
        return;
    m_qScan.PutBuffer(new SDKMsgWindowStartC(1));
    put_long(*this, ISIS_TAG_JOB_SEP_DETECTED, 1);
    m_qScan.PutBuffer(new SDKMsgErrorC(PIX_ERR_BATCHSEP));
    m_qScan.PutBuffer(new SDKMsgNextPageC);
}
