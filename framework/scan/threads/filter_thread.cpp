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

// What an answer of the run time's pipe or of a filter element means for the
// run: 0 goes on; an ISIS failure ends it with that status, except a job
// separator (the readers would wait for the next page) and an end of zone
// (they would take the short page as whole), which end it as a software
// error, as does any answer that is no ISIS status at all.
LONG filt_failure(LONG status)
{
    if (status == 0)
        return 0;
    if (status != PIX_ERR_BATCHSEP && status != PIX_ERR_END_OF_ZONE && SDKIsIsisError(status))
        return status;
    SDKPrintfCat(kCat, "FilterPages got %ld (0x%lx) from the pipe; taking PIX_ERR_SOFTWARE\n", status,
                 static_cast<unsigned long>(status));
    return PIX_ERR_SOFTWARE;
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
// Every answer of the pipe is checked: a page that a filter refused or lost
// ends the run with a status, never as a page that looks whole.
class FilterRunC {
public:
    explicit FilterRunC(SDKDriverBaseC &d) : m_d(d) {}

    void Setup();
    void Loop();
    void Shutdown();
    // A raise anywhere: the input is read to its end, the run ends with the status.
    void Failed(LONG status);

private:
    std::unique_ptr<SDKMsgC> Read();
    void Forward(std::unique_ptr<SDKMsgC> m) { m_d.m_qFilter[0].PutBuffer(m.release()); }
    // A failed call of the set-up raises its status (the creations show it first).
    void Check(LONG status, bool box = false);
    void SendTag(const PIXNEXTELEMENT *record, const SDKMsgC *m);
    void OpenPage();
    void WriteData(SDKMsgDataC *data);
    LONG ClosePage(); // the close's answer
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
        if (scan_ends_run(raw))
            m_inputEnded = true;
        return m;
    }
}

void FilterRunC::Check(LONG status, bool box)
{
    if (status == 0)
        return;
    if (box)
        SDKReportError(nullptr, status); // shows the negative ones
    SDKRaise(filt_failure(status));
}

void FilterRunC::Setup()
{
    const char *chain = m_d.GetFilterChain();
    Check(PixPipeElementCreate(0, SDKFiltMini, &m_mini, 1), true);
    // Without its owner FiltMini would drop everything the pipe hands it.
    Check(PixPipeElementStart(&m_mini, 0, &m_d));
    Check(PixPipeChainCreate(0, chain, &m_head, 0), true);
    Check(filt_send(&m_head, PIX_TAG_SET_LONG, kTagFilterStart, 1));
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
        Check(filt_send(&m_head, PIX_TAG_SET_LONG, ISIS_TAG_FILTER_CHAIN_OBJECT,
                        LONG(reinterpret_cast<INT_PTR>(filters.Get()))));
    }
    Check(SDKAppendPipeElement(&m_head, &m_mini));
}

// A tag set to the page (or between pages to the head) that the element
// refuses ends the run: the page would go on without it (unturned, or
// without its sizes).
void FilterRunC::SendTag(const PIXNEXTELEMENT *record, const SDKMsgC *m)
{
    DWORD message;
    LONG tag, value, rational[2];
    filt_tag_call(m, message, tag, value, rational);
    if (LONG status = filt_send(record, message, tag, value))
        EndWith(status);
}

// A failing write or page close: the scan is cleared up to its end and the
// run ends with the status.
void FilterRunC::EndWith(LONG status)
{
    SDKFilterDrainInput(m_d, m_inputEnded);
    m_inputEnded = true;
    m_kept.reset(new SDKMsgErrorC(filt_failure(status)));
    SetState(FiltStateE::End);
}

// A page whose start the head refused would pass it by unturned.
void FilterRunC::OpenPage()
{
    LONG status = PixPageOpen(&m_head, &m_page);
    m_pageRecord = m_page ? PixPageRecord(m_page) : nullptr;
    if (status != 0)
        EndWith(status);
    else if (!m_pageRecord)
        EndWith(PIX_ERR_SOFTWARE);
}

void FilterRunC::WriteData(SDKMsgDataC *data)
{
    const BYTE *p = data->GetData();
    for (LONG left = data->byteCount; left > 0;) {
        const LONG n = std::min(left, kPageWrite);
        LONG status = PixPageWrite(m_page, p, DWORD(n), 0);
        if (status != 0) {
            EndWith(status);
            return;
        }
        p += n;
        left -= n;
    }
}

LONG FilterRunC::ClosePage()
{
    LONG status = PixPageClose(m_page);
    m_page = nullptr;
    m_pageRecord = nullptr;
    return status;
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
        ClosePage();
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
            m.reset();
            SetState(FiltStateE::Tags);
            OpenPage();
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
            SendTag(m_pageRecord, m.get());
            if (m_state == FiltStateE::End)
                return;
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
            if (LONG status = ClosePage()) {
                // This end reaches no reader: it is finished here, before the
                // drain, so that a scan held by the page limit goes on to its end.
                m_d.m_qScan.FinishedWindow();
                EndWith(status);
                return;
            }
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
            SendTag(&m_head, m.get());
            if (m_state == FiltStateE::End)
                return;
            break;
        case SDK_MSG_NEXTPAGE:
            SDKPrintfCat(kCat, "got NEXTPAGE message in ScanNext state (good)\n");
            m.reset();
            SetState(FiltStateE::Start);
            if (LONG status = filt_send(&m_head, PIX_DRV_NEXTPAGE, 0, 0))
                EndWith(status);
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
    m_kept.reset(new (std::nothrow) SDKMsgErrorC(status ? filt_failure(status) : PIX_ERR_SOFTWARE));
}

// Always, in this order; nothing raises out of it. The pipe is closed
// whenever it was built, also when FiltMini's element was not.
void FilterRunC::Shutdown()
{
    SDKGuard([&]() -> LONG {
        m_d.LoadPixip(SDK_PIXIP_UNLOAD);
        return 0;
    });
    if (m_page)
        PixPageClose(m_page);
    m_page = nullptr;
    if (m_head.entry) {
        if (m_mini.entry)
            SDKRemovePipeElement(&m_head, &m_mini);
        PixPipeElementClose(&m_head);
    }
    if (m_mini.entry)
        PixPipeElementClose(&m_mini);
    LONG put = SDKGuard([&]() -> LONG {
        if (m_kept && m_kept->GetType() == SDK_MSG_ERROR) {
            auto *error = static_cast<SDKMsgErrorC *>(m_kept.get());
            error->code = scan_end_status(error->code);
            m_d.m_qFilter[0].PutBuffer(m_kept.release());
        } else {
            m_d.m_qFilter[0].PutBuffer(new SDKMsgScanDoneC);
        }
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
    bool wanted = true;
    if (m_scanStartEvent) {
        SDKPrintfCat(kCat, "Waiting for Scan Thread init function to complete");
        wanted = SDKWaitWatched(m_scanStartEvent.Get(), SDKRunWatchC(&m_bScanCancel, &m_scanGate));
        if (wanted)
            SDKPrintfCat(kCat, "Done waiting for Scan Thread init function to complete");
        else
            SDKPrintfCat(kCat, "the run was given up before the scan thread started; ending it as cancelled");
    }
    FilterRunC run(*this);
    LONG status = SDKGuard([&]() -> LONG {
        if (!wanted)
            SDKRaise(PIX_ERR_CANCEL);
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

// The PixMain message's thread, in the start of a run: the queues of the stages that
// run are chained behind m_qScan (the additional stage, the image-processing
// filter, the post stage), the last one's output becomes AppQueue, and each
// stage's thread starts, its running flag set first. A thread that cannot
// start raises -4433 once the stages started before it have ended.
void SDKDriverBaseC::StartFilterStages(const char *chain)
{
    const bool filter = chain && *chain;
    const bool wanted[SDK_FILTER_STAGES] = {filter, m_customFilterWanted, m_postFilterWanted};
    static const LONG kOrder[SDK_FILTER_STAGES] = {SDK_STAGE_CUSTOM, SDK_STAGE_FILTER, SDK_STAGE_POST};
    SDKQueueC *q = &m_qScan;
    for (LONG stage : kOrder)
        if (wanted[stage]) {
            m_filterInput[stage] = q;
            q = &m_qFilter[stage];
        }
    m_appQueue = q;
    SDKScopeGuardC failed([this] { StopFilterStages(); });
    if (filter) {
        m_spareFilterEnd.reset(new SDKMsgErrorC(PIX_ERR_OUT_OF_MEMORY));
        m_scanStartEvent = SDKHandleC(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        m_filterDoneEvent = SDKHandleC(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        if (!m_scanStartEvent || !m_filterDoneEvent)
            SDKRaise(PIX_ERR_SOFTWARE);
    }
    for (LONG stage : kOrder) {
        if (!wanted[stage])
            continue;
        LPTHREAD_START_ROUTINE body = FilterPagesThread;
        if (stage == SDK_STAGE_FILTER) {
            SDKPrintfCat(SDK_TRACE_SCAN_APP, "StartPage got filter [%s]; starting filter thread\n", chain);
        } else if (stage == SDK_STAGE_CUSTOM) {
            SDKPrintfCat(SDK_TRACE_SCAN_APP, "StartPage starting additional filter thread");
            body = CustomFilterPagesThread;
        } else {
            SDKPrintfCat(SDK_TRACE_SCAN_APP, "StartPage starting post filter thread");
            body = PostFilterPagesThread;
        }
        m_filterRunning[stage] = true;
        m_stageThreads[stage] = SDKStartThread(body, this);
        if (!m_stageThreads[stage]) {
            m_filterRunning[stage] = false;
            SDKPrintfCat(SDK_TRACE_SCAN_APP, "StartPage could not start the filter thread (error %lu)", GetLastError());
            SDKRaise(PIX_ERR_SOFTWARE);
        }
    }
    failed.Dismiss();
}

// The scan thread did not start after the filter stages (or a stage did
// not): the stages that run are let go with an error and awaited within the
// drain's time-out, the application's yield function called meanwhile, and
// their outputs emptied. Answers false when one has not ended by then (or
// the driver's end began): the run is given up as at the drain's time-out,
// its stages end by themselves and the next drain reads it to its end.
// Application thread; raises nothing.
bool SDKDriverBaseC::StopFilterStages()
{
    const bool started = std::any_of(std::begin(m_stageThreads), std::end(m_stageThreads),
                                     [](const SDKHandleC &thread) { return bool(thread); });
    if (started) {
        m_qScan.PutBuffer(new (std::nothrow) SDKMsgErrorC(PIX_ERR_SOFTWARE));
        if (m_scanStartEvent)
            SetEvent(m_scanStartEvent.Get());
    }
    const DWORD start = GetTickCount(), limit = SDKScanDrainTimeout();
    const SDKYieldC yield = YieldHere(false);
    for (SDKHandleC &thread : m_stageThreads) {
        if (!thread)
            continue;
        const HANDLE handle = thread.Get();
        LONG ended = 0;
        SDKGuard([&]() -> LONG {
            const DWORD passed = GetTickCount() - start;
            ended = SDKWaitYielding(passed < limit ? limit - passed : 0, yield, SDK_TRACE_SCAN_APP, "StopFilterStages",
                                    [handle](DWORD ms) { return WaitForSingleObject(handle, ms) == WAIT_OBJECT_0; });
            return 0;
        });
        if (!ended) {
            SDKPrintfCat(SDK_TRACE_SCAN_APP, "StopFilterStages: a filter stage did not end; giving the run up");
            SetScanCancel();
            m_qScan.LetGo();
            for (SDKCountQueueC &q : m_qFilter)
                q.LetGo();
            m_runStarted = true;
            m_runEndRead = false;
            return false;
        }
        thread.Reset();
    }
    for (SDKCountQueueC &q : m_qFilter)
        q.DeleteAll();
    m_scanStartEvent.Reset();
    m_filterDoneEvent.Reset();
    m_appQueue = &m_qScan;
    std::fill(std::begin(m_filterInput), std::end(m_filterInput), nullptr);
    return true;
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
            std::unique_ptr<SDKMsgC> m(d.m_filterInput[SDK_STAGE_FILTER]->GetBuffer(0, nullptr, kCat));
            if (!m)
                return 0;
            if (m->GetType() == SDK_MSG_WINDOW_DONE)
                d.m_qScan.FinishedWindow();
            end = scan_ends_run(m.get());
            return 0;
        });
    }
}

// ---- the pass-through stages (never started by this driver) ----

namespace {

enum class PassStateE { Start, Tags, Data, ScanNext };

const char *pass_state_name(PassStateE s)
{
    switch (s) {
    case PassStateE::Start:
        return "start";
    case PassStateE::Tags:
        return "tags";
    case PassStateE::Data:
        return "data";
    default:
        return "ScanNext";
    }
}

// Whether the state has a row for the message, and the state it leads to.
bool pass_row(PassStateE &state, const SDKMsgC *m)
{
    const LONG type = m->GetType();
    const bool tag = scan_is_tag(m);
    const bool separator = type == SDK_MSG_ERROR && scan_error_code(m) == PIX_ERR_BATCHSEP;
    switch (state) {
    case PassStateE::Start:
        if (type == SDK_MSG_WINDOW_START)
            state = PassStateE::Tags;
        return type == SDK_MSG_WINDOW_START || type == SDK_MSG_TAG_LONG || type == SDK_MSG_ERROR ||
               type == SDK_MSG_SCAN_DONE;
    case PassStateE::Tags:
        if (type == SDK_MSG_DATA)
            state = PassStateE::Data;
        else if (separator)
            state = PassStateE::ScanNext;
        return tag || type == SDK_MSG_DATA || type == SDK_MSG_ERROR;
    case PassStateE::Data:
        if (type == SDK_MSG_WINDOW_DONE || separator)
            state = PassStateE::ScanNext;
        return type == SDK_MSG_DATA || type == SDK_MSG_TAG_LONG || type == SDK_MSG_WINDOW_DONE || type == SDK_MSG_ERROR;
    case PassStateE::ScanNext:
        if (type == SDK_MSG_NEXTPAGE)
            state = PassStateE::Start;
        return tag || type == SDK_MSG_NEXTPAGE || type == SDK_MSG_ERROR;
    }
    return false;
}

// One stage's run: every message of its input goes to its output as it
// came, tags traced ("<who> got longtag ..."), through the four states of
// the filter thread; a message that the state has no row for goes on too
// (traced), so that the stage changes nothing of what passes it. It ends
// with the run's last message. Raises nothing.
void pass_through(SDKDriverBaseC &d, LONG stage, const char *who)
{
    SDKQueueC &in = *d.m_filterInput[stage];
    SDKCountQueueC &out = d.m_qFilter[stage];
    PassStateE state = PassStateE::Start;
    for (bool end = false; !end;) {
        SDKMsgC *m = nullptr;
        SDKGuard([&]() -> LONG {
            m = in.GetBuffer(0, nullptr, kCat);
            return 0;
        });
        if (!m)
            continue;
        switch (m->GetType()) {
        case SDK_MSG_TAG_LONG: {
            auto *t = static_cast<SDKMsgTagLongC *>(m);
            SDKPrintfCat(kCat, "%s got longtag %d set to %ld", who, int(t->wTag), t->lValue);
            break;
        }
        case SDK_MSG_TAG_ASCII: {
            auto *t = static_cast<SDKMsgTagAsciiC *>(m);
            SDKPrintfCat(kCat, "%s got asciitag %d set to [%s]", who, int(t->wTag), t->lpcValue.Get());
            break;
        }
        case SDK_MSG_TAG_RAT: {
            auto *t = static_cast<SDKMsgTagRatC *>(m);
            SDKPrintfCat(kCat, "%s got rattag %d set to %ld/%ld", who, int(t->wTag), t->num, t->den);
            break;
        }
        default:
            break;
        }
        const PassStateE before = state;
        if (!pass_row(state, m))
            SDKPrintfCat(kCat, "%s passed %s in the %s state", who, SDKMsgTypeShort(m->GetType()),
                         pass_state_name(before));
        end = scan_ends_run(m);
        out.PutBuffer(m);
    }
}

} // namespace

void SDKDriverBaseC::CustomFilterPages()
{
    SDKPrintfCat(kCat, "CustomFilterPages called.\n");
    pass_through(*this, SDK_STAGE_CUSTOM, "Extra thread");
    SDKPrintfCat(kCat, "Returning from CustomFilterPages.\n");
}

void SDKDriverBaseC::PostFilterPages()
{
    SDKPrintfCat(kCat, "PostFilterPages called.\n");
    pass_through(*this, SDK_STAGE_POST, "Post thread");
    SDKPrintfCat(kCat, "Returning from PostFilterPages.\n");
}

// The stages' thread entries: the running flag drops when the slot returns.
DWORD WINAPI SDKDriverBaseC::CustomFilterPagesThread(LPVOID argument)
{
    auto *d = static_cast<SDKDriverBaseC *>(argument);
    SDKGuard([&]() -> LONG {
        d->CustomFilterPages();
        return 0;
    });
    d->m_filterRunning[SDK_STAGE_CUSTOM] = false;
    return 0;
}

DWORD WINAPI SDKDriverBaseC::PostFilterPagesThread(LPVOID argument)
{
    auto *d = static_cast<SDKDriverBaseC *>(argument);
    SDKGuard([&]() -> LONG {
        d->PostFilterPages();
        return 0;
    });
    d->m_filterRunning[SDK_STAGE_POST] = false;
    return 0;
}
