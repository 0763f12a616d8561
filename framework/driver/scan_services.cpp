// Operations of the scan pipeline that the dispatcher and the driver base
// reach. The pipe records are kept here; the page and batch flow and the
// scan and filter threads are not built yet and answer "not supported".
#include "driver_base.h"

#include "raise.h"
#include "trace.h"

// ---- pipe records ----

PIXNEXTELEMENT &SDKDriverBaseC::CurrentNext()
{
    LONG level = m_pipeLevel;
    if (level < 0 || level >= SDK_PIPE_LEVELS)
        level = 0;
    return m_next[level];
}

// Null clears the entry and the handle of the current level.
void SDKDriverBaseC::SetNext(const PIXNEXTELEMENT *next)
{
    SDKPrintfCat(SDK_TRACE_ISIS_MSG, "SetNext\n");
    PIXNEXTELEMENT &record = CurrentNext();
    if (next) {
        record = *next;
    } else {
        record.entry = nullptr;
        record.handle = nullptr;
    }
}

void SDKDriverBaseC::GetNext(PIXNEXTELEMENT *next)
{
    SDKPrintf("GetNext\n");
    if (!next)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    *next = CurrentNext();
}

// Strings come from the next pipe element (the default path) until the
// driver's own strings are built.
bool SDKDriverBaseC::GetString(LONG, char *) { return false; }

// ---- scan requests ----

void SDKDriverBaseC::SetScanCancel() { m_scanCancel = true; }
void SDKDriverBaseC::SetScanStop() { m_scanStop = true; }

// ---- page and batch flow ----

LONG SDKDriverBaseC::NStack(LPVOID, DWORD, LONG, LONG) { SDKNotSupported("NStack"); }
LONG SDKDriverBaseC::EStack(LPVOID, DWORD, LONG, LONG) { SDKNotSupported("EStack"); }
LONG SDKDriverBaseC::NewData(LPVOID, DWORD, LONG, LONG) { SDKNotSupported("NewData"); }
LONG SDKDriverBaseC::PutData(void *, WORD, WORD) { SDKNotSupported("PutData"); }
void SDKDriverBaseC::Forward(LONG) { SDKNotSupported("Forward"); }
LONG SDKDriverBaseC::PageLoaded(LONG) { SDKNotSupported("PageLoaded"); }
LONG SDKDriverBaseC::ScanAheadClear() { SDKNotSupported("ScanAheadClear"); }
void SDKDriverBaseC::StartPage(bool) { SDKNotSupported("StartPage"); }

// ---- scan thread slots: the device layer replaces the steps ----

void SDKDriverBaseC::ScanPages() { SDKNotSupported("ScanPages"); }
void SDKDriverBaseC::ScanBatchStart() {}
void SDKDriverBaseC::ScanBatchFinish() {}
LONG SDKDriverBaseC::ScanPageLoaded(LONG) { return 1; }
void SDKDriverBaseC::ScanPageStart() {}
void SDKDriverBaseC::ScanPageFinish() {}
void SDKDriverBaseC::ScanPageHook(LONG) {}
void SDKDriverBaseC::ScanReadData(LONG, LONG) {}
void SDKDriverBaseC::ScanDataHook(LONG, LONG) {}
void SDKDriverBaseC::ScanCancel() {}
void SDKDriverBaseC::ScanCancelHook(LONG) {}
void SDKDriverBaseC::ScanForwardTags(LONG) { SDKNotSupported("ScanForwardTags"); }
void SDKDriverBaseC::HandleBatchSep() { SDKNotSupported("HandleBatchSep"); }
LONG SDKDriverBaseC::GetBatchSepMode() { SDKNotSupported("GetBatchSepMode"); }
void SDKDriverBaseC::QueueBatchSepPage() { SDKNotSupported("QueueBatchSepPage"); }
void SDKDriverBaseC::StartPageHook() {}
void SDKDriverBaseC::ScanInitHook() {}
void SDKDriverBaseC::ScanEndHook() {}

// ---- filter threads and the image-processing module ----

void SDKDriverBaseC::FilterPages() { SDKNotSupported("FilterPages"); }
void SDKDriverBaseC::CustomFilterPages() { SDKNotSupported("CustomFilterPages"); }
void SDKDriverBaseC::PostFilterPages() { SDKNotSupported("PostFilterPages"); }
const char *SDKDriverBaseC::GetFilterChain() { return ""; }
void SDKDriverBaseC::LoadPixip(bool) { SDKPrintf("LoadPixip: not built"); }
void SDKDriverBaseC::ShowPixipDialog() { SDKNotSupported("ShowPixipDialog"); }

// ---- gamma tables and dither patterns ----

LONG SDKDriverBaseC::ReadGammaTable(SDKTagBaseC *, SDKTagBaseC *, HWND) { SDKNotSupported("ReadGammaTable"); }
LONG SDKDriverBaseC::ReadDitherPattern(SDKTagBaseC *, SDKTagBaseC *, SDKTagBaseC *, HWND)
{
    SDKNotSupported("ReadDitherPattern");
}
