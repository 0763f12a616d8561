// The filter thread: a page run's messages from m_qScan through an ISIS
// filter pipe that the run time builds from the chain text, and back out of
// the pipe's last element, FiltMini, onto the filter output queue that the
// application side reads. Also the choice of the chain text and the pipe's
// list operations. FilterPages and FiltMini run on the filter thread; no
// status leaves the thread body, the pipe entry or a COM call.
//
//   start --WINDOW_START--> tags --DATA--> data --WINDOW_DONE--> ScanNext
//     ^                      |               |                      |
//     |                      +---- -4464 ----+--------------------->|
//     +------------------------------ NEXTPAGE ---------------------+
//   SCAN_DONE or an ERROR (other than -4464) ends the run from any state.

#include "scan_private.h"

#include "error_text.h"
#include "filter_pipe.h"
#include "id_name.h"
#include "pixip.h"

#include <algorithm>

namespace {

constexpr LONG kCat = SDK_TRACE_FILT_THRD;
constexpr LONG kPageWrite = 16384; // the most one page write takes (a 16-bit count)
constexpr WORD kTagFilterStart = 4922;

enum class FiltStateE { Start, Tags, Data, ScanNext, End };

const SDKIdNameC kFiltStateNames[] = {
    {LONG(FiltStateE::Start), "FiltStart"},       {LONG(FiltStateE::Tags), "FiltTags"},
    {LONG(FiltStateE::Data), "FiltData"},         {LONG(FiltStateE::ScanNext), "FiltScanNext"},
    {LONG(FiltStateE::End), "FiltEnd"},           {SDK_ID_OTHER, nullptr},
};

// A message taken from the input that a state has no row for.
[[noreturn]] void filt_unexpected(std::unique_ptr<SDKMsgC> &m)
{
    m.reset();
    SDKPrintfCat(kCat, "unexpected message; throwing PIX_ERR_SOFTWARE\n");
    SDKRaise(PIX_ERR_SOFTWARE);
}

bool filt_ends_run(const SDKMsgC *m)
{
    return m->GetType() == SDK_MSG_SCAN_DONE ||
           (m->GetType() == SDK_MSG_ERROR && scan_error_code(m) != PIX_ERR_BATCHSEP);
}

// The tag message as the arguments of a tag set to an element.
void filt_tag_call(const SDKMsgC *m, DWORD &message, LONG &tag, LONG &value, LONG (&rational)[2])
{
    const auto *t = static_cast<const SDKMsgTagC *>(m);
    tag = t->wTag;
    switch (m->GetType()) {
    case SDK_MSG_TAG_LONG:
        message = PIX_TAG_SET_LONG;
        value = static_cast<const SDKMsgTagLongC *>(m)->lValue;
        break;
    case SDK_MSG_TAG_ASCII:
        message = PIX_TAG_SET_ASCII;
        value = LONG(reinterpret_cast<INT_PTR>(static_cast<const SDKMsgTagAsciiC *>(m)->lpcValue.Get()));
        break;
    default:
        message = PIX_TAG_SET_RATIONAL;
        rational[0] = static_cast<const SDKMsgTagRatC *>(m)->num;
        rational[1] = static_cast<const SDKMsgTagRatC *>(m)->den;
        value = LONG(reinterpret_cast<INT_PTR>(rational)); // the numerator and denominator as two words
        break;
    }
}


LONG filt_send(const PIXNEXTELEMENT *record, DWORD message, LONG lParam1, LONG lParam2)
{
    if (!record || !record->entry)
        return 0;
    return record->entry(record->handle, message, lParam1, lParam2);
}

// One page run through the pipe: its elements, the open page, the state.
class FilterRunC {
public:
    explicit FilterRunC(SDKDriverBaseC &d) : m_d(d) {}

    void Setup();
    void Loop();
    void Shutdown();
    // A raise anywhere: the input is read to its end, the run ends with the status.
    void Failed(LONG status);
    bool InputEnded() const { return m_inputEnded; }

private:
    std::unique_ptr<SDKMsgC> Read();
    void Forward(std::unique_ptr<SDKMsgC> m) { m_d.m_qFilter[0].PutBuffer(m.release()); }
    void SendToPage(const SDKMsgC *m);
    void SendToHead(const SDKMsgC *m);
    void WriteData(SDKMsgDataC *data);
    void ClosePage(bool checked);
    void EndWith(LONG status);
    void Other(std::unique_ptr<SDKMsgC> m);
    void PageError(std::unique_ptr<SDKMsgC> m);
    void StartState();
    void TagsState();
    void DataState();
    void ScanNextState();
    void SetState(FiltStateE state);

    SDKDriverBaseC &m_d;
    PIXNEXTELEMENT m_head = {};
    PIXNEXTELEMENT m_mini = {};
    LPVOID m_page = nullptr;
    PIXNEXTELEMENT *m_pageRecord = nullptr;
    std::unique_ptr<SDKMsgC> m_kept;    // what ends the run
    std::unique_ptr<SDKMsgC> m_pending; // a DATA that moved the tags state on
    FiltStateE m_state = FiltStateE::Start;
    bool m_com = false;
    bool m_inputEnded = false;
};

// Every change of the state is traced as OLD->NEW.
void FilterRunC::SetState(FiltStateE state)
{
    if (state != m_state)
        SDKPrintfCat(kCat, "%s->%s", SDKIdName(kFiltStateNames, LONG(m_state), "?"),
                     SDKIdName(kFiltStateNames, LONG(state), "?"));
    m_state = state;
}

std::unique_ptr<SDKMsgC> FilterRunC::Read()
{
    for (;;) {
        SDKMsgC *raw = m_d.m_filterInput[0]->GetBuffer(0, nullptr, kCat);
        if (!raw)
            continue;
        std::unique_ptr<SDKMsgC> m(raw);
        if (filt_ends_run(raw))
            m_inputEnded = true;
        return m;
    }
}

void FilterRunC::Setup()
{
    const char *chain = m_d.GetFilterChain();
    LONG status = PixPipeElementCreate(0, SDKFiltMini, &m_mini, 1);
    if (SDKReportError(nullptr, status) != 0)
        SDKRaise(status);
    PixPipeElementStart(&m_mini, 0, &m_d);
    status = PixPipeChainCreate(0, chain, &m_head, 0);
    if (SDKReportError(nullptr, status) != 0)
        SDKRaise(status);
    filt_send(&m_head, PIX_TAG_SET_LONG, kTagFilterStart, 1);
    if (m_d.FiltersWanted()) {
        if (SUCCEEDED(CoInitialize(nullptr)))
            m_com = true;
        m_d.LoadPixip(SDK_PIXIP_LOAD);
        SDKComPtrC<IPixFilterChain> filters =
            m_d.m_tagFilterChainEnabled && m_d.m_tagFilterChainEnabled->GetLong(0) ? m_d.CreateFilterChain()
                                                                                   : SDKCreateEmptyFilterChain();
        if (filters) {
            m_d.AddBarcodeFilter(filters.Get());
            m_d.AddPatchcodeFilter(filters.Get());
        }
        filt_send(&m_head, PIX_TAG_SET_LONG, ISIS_TAG_FILTER_CHAIN_OBJECT, LONG(reinterpret_cast<INT_PTR>(filters.Get())));
    }
    status = SDKAppendPipeElement(&m_head, &m_mini);
    if (status != 0)
        SDKRaise(status);
}

void FilterRunC::SendToPage(const SDKMsgC *m)
{
    DWORD message;
    LONG tag, value, rational[2];
    filt_tag_call(m, message, tag, value, rational);
    filt_send(m_pageRecord, message, tag, value);
}

void FilterRunC::SendToHead(const SDKMsgC *m)
{
    DWORD message;
    LONG tag, value, rational[2];
    filt_tag_call(m, message, tag, value, rational);
    filt_send(&m_head, message, tag, value);
}

// A failing write or page close: the scan is cleared up to its end and the
// run ends with the status.
void FilterRunC::EndWith(LONG status)
{
    SDKFilterDrainInput(m_d, m_inputEnded);
    m_inputEnded = true;
    m_kept.reset(new SDKMsgErrorC(status));
    SetState(FiltStateE::End);
}

void FilterRunC::WriteData(SDKMsgDataC *data)
{
    const BYTE *p = data->GetData();
    for (LONG left = data->byteCount; left > 0;) {
        const LONG n = std::min(left, kPageWrite);
        LONG status = PixPageWrite(m_page, p, DWORD(n), 0);
        if (status < 0) {
            EndWith(status);
            return;
        }
        p += n;
        left -= n;
    }
}

void FilterRunC::ClosePage(bool checked)
{
    LONG status = PixPageClose(m_page);
    m_page = nullptr;
    m_pageRecord = nullptr;
    if (checked && status < 0)
        EndWith(status);
}

// Kinds that a state has no row for: tags and bar-code news go on, the rest
// is dropped; the reading goes on.
void FilterRunC::Other(std::unique_ptr<SDKMsgC> m)
{
    const LONG type = m->GetType();
    if (scan_is_tag(m.get()) || type == SDK_MSG_BARDATAREADY) {
        Forward(std::move(m));
        return;
    }
    SDKPrintfCat(kCat, "FilterPages dropped %s", SDKMsgTypeShort(type));
}

// An error while a page is open: a job separator closes the page and goes
// on (forwarded), any other ends the run.
void FilterRunC::PageError(std::unique_ptr<SDKMsgC> m)
{
    if (scan_error_code(m.get()) == PIX_ERR_BATCHSEP) {
        ClosePage(false);
        Forward(std::move(m));
        SetState(FiltStateE::ScanNext);
    } else {
        m_kept = std::move(m);
        SetState(FiltStateE::End);
    }
}

void FilterRunC::StartState()
{
    SDKPrintfCat(kCat, "Waiting in start state for WINDOW_START or SCAN_DONE\n");
    for (;;) {
        std::unique_ptr<SDKMsgC> m = Read();
        switch (m->GetType()) {
        case SDK_MSG_WINDOW_START:
            PixPageOpen(&m_head, &m_page);
            m_pageRecord = PixPageRecord(m_page);
            SetState(FiltStateE::Tags);
            return;
        case SDK_MSG_WINDOW_DONE:
        case SDK_MSG_DATA:
            filt_unexpected(m);
        case SDK_MSG_ERROR:
        case SDK_MSG_SCAN_DONE:
            m_kept = std::move(m);
            SetState(FiltStateE::End);
            return;
        default:
            Other(std::move(m));
        }
    }
}

void FilterRunC::TagsState()
{
    SDKPrintfCat(kCat, "Waiting in tags state for TAG_LONG, TAG_RAT, TAG_ASCII\n");
    for (;;) {
        std::unique_ptr<SDKMsgC> m = Read();
        switch (m->GetType()) {
        case SDK_MSG_TAG_LONG:
        case SDK_MSG_TAG_ASCII:
        case SDK_MSG_TAG_RAT:
            SendToPage(m.get());
            break;
        case SDK_MSG_DATA:
            m_pending = std::move(m);
            SetState(FiltStateE::Data);
            return;
        case SDK_MSG_ERROR:
            PageError(std::move(m));
            return;
        case SDK_MSG_WINDOW_START:
        case SDK_MSG_WINDOW_DONE:
        case SDK_MSG_SCAN_DONE:
            filt_unexpected(m);
        default:
            Other(std::move(m));
        }
    }
}

void FilterRunC::DataState()
{
    SDKPrintfCat(kCat, "FilterPages:  waiting in data state for DATA or WINDOW_DONE\n");
    for (;;) {
        std::unique_ptr<SDKMsgC> m = m_pending ? std::move(m_pending) : Read();
        switch (m->GetType()) {
        case SDK_MSG_DATA:
            WriteData(static_cast<SDKMsgDataC *>(m.get()));
            if (m_state == FiltStateE::End)
                return;
            break;
        case SDK_MSG_TAG_LONG: {
            const WORD tag = static_cast<SDKMsgTagLongC *>(m.get())->wTag;
            if (tag != ISIS_TAG_IMAGE_WIDTH && tag != ISIS_TAG_IMAGE_LENGTH)
                Forward(std::move(m));
            break;
        }
        case SDK_MSG_WINDOW_DONE:
            m.reset();
            ClosePage(true);
            if (m_state == FiltStateE::End)
                return;
            m_d.m_qFilter[0].PutBuffer(new SDKMsgWindowDoneC);
            SetState(FiltStateE::ScanNext);
            return;
        case SDK_MSG_ERROR:
            PageError(std::move(m));
            return;
        case SDK_MSG_WINDOW_START:
        case SDK_MSG_SCAN_DONE:
            filt_unexpected(m);
        default:
            Other(std::move(m));
        }
    }
}

void FilterRunC::ScanNextState()
{
    SDKPrintfCat(kCat, "Waiting in tags state for TAG_LONG, TAG_RAT, TAG_ASCII\n");
    for (;;) {
        std::unique_ptr<SDKMsgC> m = Read();
        switch (m->GetType()) {
        case SDK_MSG_TAG_LONG:
        case SDK_MSG_TAG_ASCII:
        case SDK_MSG_TAG_RAT:
            SendToHead(m.get());
            break;
        case SDK_MSG_NEXTPAGE:
            SDKPrintfCat(kCat, "got NEXTPAGE message in ScanNext state (good)\n");
            filt_send(&m_head, PIX_DRV_NEXTPAGE, 0, 0);
            SetState(FiltStateE::Start);
            return;
        case SDK_MSG_ERROR:
        case SDK_MSG_SCAN_DONE: // the run ends here too
            m_kept = std::move(m);
            SetState(FiltStateE::End);
            return;
        default:
            Other(std::move(m));
        }
    }
}

void FilterRunC::Loop()
{
    for (;;) {
        switch (m_state) {
        case FiltStateE::Start:
            StartState();
            break;
        case FiltStateE::Tags:
            TagsState();
            break;
        case FiltStateE::Data:
            DataState();
            break;
        case FiltStateE::ScanNext:
            ScanNextState();
            break;
        case FiltStateE::End:
            return;
        }
    }
}

void FilterRunC::Failed(LONG status)
{
    m_pending.reset();
    SDKFilterDrainInput(m_d, m_inputEnded);
    m_inputEnded = true;
    m_kept.reset(new (std::nothrow) SDKMsgErrorC(status ? status : PIX_ERR_SOFTWARE));
}

// Always, in this order; nothing raises out of it.
void FilterRunC::Shutdown()
{
    SDKGuard([&]() -> LONG {
        m_d.LoadPixip(SDK_PIXIP_UNLOAD);
        return 0;
    });
    if (m_page)
        PixPageClose(m_page);
    m_page = nullptr;
    if (m_mini.entry) {
        if (m_head.entry) {
            SDKRemovePipeElement(&m_head, &m_mini);
            PixPipeElementClose(&m_head);
        }
        PixPipeElementClose(&m_mini);
    }
    LONG put = SDKGuard([&]() -> LONG {
        if (m_kept && m_kept->GetType() == SDK_MSG_ERROR)
            m_d.m_qFilter[0].PutBuffer(m_kept.release());
        else
            m_d.m_qFilter[0].PutBuffer(new SDKMsgScanDoneC);
        return 0;
    });
    if (put != 0 && m_d.m_spareFilterEnd) // no memory for the last message
        m_d.m_qFilter[0].PutBuffer(m_d.m_spareFilterEnd.release());
    m_kept.reset();
    if (m_com)
        CoUninitialize();
}

} // namespace

// ---- the chain text ----

bool SDKDriverBaseC::FiltersWanted()
{
    if (m_tagFilterChainEnabled && m_tagFilterChainEnabled->GetLong(0) != 0)
        return true;
    if (m_tagBarcodeEnabled && m_tagBarcodeEnabled->GetLong(0) != 0)
        return true;
    return m_tagPatchcodeEnabled && m_tagPatchcodeEnabled->GetLong(0) != 0;
}

const char *SDKDriverBaseC::GetFilterChain()
{
    const LONG rel = m_caps.axisMode == 0 ? 1 : GetRelativeOrientation();
    const bool filters = FiltersWanted();
    if (!filters) {
        if (rel == 1)
            return "";
        return scan_tag_value(m_tagCompression, TIFF_COMPRESSION_NONE) == TIFF_COMPRESSION_GROUP4 ? "PIXROT"
                                                                                                  : "PIXROT,1";
    }
    if (rel != 1)
        return "PIXROT,1|PIXIP";
    const LONG compression = m_tagCompression ? m_tagCompression->DriverGetLong(0) : TIFF_COMPRESSION_NONE;
    return compression == TIFF_COMPRESSION_GROUP4 ? "G42RUN|RUN2RAS|PIXIP" : "PIXIP";
}

// ---- the thread ----

void SDKDriverBaseC::FilterPages()
{
    m_filterRunning[0] = true;
    SDKPrintfCat(kCat, "FilterPages called.\n");
    if (m_scanStartEvent) {
        SDKPrintfCat(kCat, "Waiting for Scan Thread init function to complete");
        while (WaitForSingleObject(m_scanStartEvent.Get(), INFINITE) != WAIT_OBJECT_0) {
        }
        SDKPrintfCat(kCat, "Done waiting for Scan Thread init function to complete");
    }
    FilterRunC run(*this);
    LONG status = SDKGuard([&]() -> LONG {
        run.Setup();
        run.Loop();
        return 0;
    });
    if (status != 0)
        SDKGuard([&]() -> LONG {
            run.Failed(status);
            return 0;
        });
    run.Shutdown();
    SDKPrintfCat(kCat, "Returning from FilterPages.\n");
    if (m_filterDoneEvent)
        SetEvent(m_filterDoneEvent.Get());
    m_filterRunning[0] = false;
}

DWORD WINAPI SDKDriverBaseC::FilterPagesThread(LPVOID argument)
{
    auto *d = static_cast<SDKDriverBaseC *>(argument);
    SDKGuard([&]() -> LONG {
        d->FilterPages();
        return 0;
    });
    return 0;
}

// Application thread, in the start of a run: the filter output becomes
// AppQueue and the thread starts before the scan thread, its running flag
// set first. A thread that cannot start raises -4433.
void SDKDriverBaseC::StartFilterThread(const char *chain)
{
    m_filterInput[0] = &m_qScan;
    m_appQueue = &m_qFilter[0];
    m_spareFilterEnd.reset(new SDKMsgErrorC(PIX_ERR_OUT_OF_MEMORY));
    m_scanStartEvent = SDKHandleC(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    m_filterDoneEvent = SDKHandleC(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    SDKScopeGuardC failed([this] {
        m_filterRunning[0] = false;
        m_scanStartEvent.Reset();
        m_filterDoneEvent.Reset();
        m_appQueue = &m_qScan;
        m_filterInput[0] = nullptr;
    });
    if (!m_scanStartEvent || !m_filterDoneEvent)
        SDKRaise(PIX_ERR_SOFTWARE);
    m_filterRunning[0] = true;
    SDKPrintfCat(SDK_TRACE_SCAN_APP, "StartPage got filter [%s]; starting filter thread\n", chain);
    SDKHandleC thread = SDKStartThread(FilterPagesThread, this);
    if (!thread) {
        SDKPrintfCat(SDK_TRACE_SCAN_APP, "StartPage could not start the filter thread (error %lu)", GetLastError());
        SDKRaise(PIX_ERR_SOFTWARE);
    }
    failed.Dismiss();
}

// The scan thread did not start after the filter thread: the filter thread
// is let go with an error and awaited, and its output emptied.
void SDKDriverBaseC::StopFilterThread()
{
    if (!m_filterDoneEvent)
        return;
    m_qScan.PutBuffer(new SDKMsgErrorC(PIX_ERR_SOFTWARE));
    SetEvent(m_scanStartEvent.Get());
    WaitForSingleObject(m_filterDoneEvent.Get(), INFINITE);
    while (m_filterRunning[0])
        Sleep(1);
    m_qFilter[0].DeleteAll();
    m_scanStartEvent.Reset();
    m_filterDoneEvent.Reset();
    m_appQueue = &m_qScan;
    m_filterInput[0] = nullptr;
}

// The drain of a run with a filter thread (application thread): the scan
// is cancelled and the filter output read to the run's end, each window end
// finished; the filter thread ends with it.
void SDKDriverBaseC::DrainFilterRun()
{
    SetScanCancel();
    for (bool end = false; !end;) {
        SDKMsgC *raw = m_qFilter[0].GetBuffer(0, nullptr, SDK_TRACE_SCAN_APP);
        if (!raw)
            continue;
        std::unique_ptr<SDKMsgC> m(raw);
        if (m->GetType() == SDK_MSG_WINDOW_DONE) {
            m_qScan.FinishedWindow();
            ++m_discardedWindows;
        }
        end = filt_ends_run(raw);
    }
    m_runEndRead = true;
}

// Filter thread: m_qScan read to the scan's end (unless it has ended),
// each window end finished, the scan cancelled. Raises nothing.
void SDKFilterDrainInput(SDKDriverBaseC &d, bool ended)
{
    SDKPrintfCat(kCat, "Called ScanAheadClearInternal for a particular queue");
    if (ended)
        return;
    d.SetScanCancel();
    for (bool end = false; !end;) {
        SDKGuard([&]() -> LONG {
            std::unique_ptr<SDKMsgC> m(d.m_filterInput[0]->GetBuffer(0, nullptr, kCat));
            if (!m)
                return 0;
            if (m->GetType() == SDK_MSG_WINDOW_DONE)
                d.m_qScan.FinishedWindow();
            end = filt_ends_run(m.get());
            return 0;
        });
    }
}

// ---- the pass-through stages (never started by this driver) ----

void SDKDriverBaseC::CustomFilterPages() { SDKNotSupported("CustomFilterPages"); }
void SDKDriverBaseC::PostFilterPages() { SDKNotSupported("PostFilterPages"); }
