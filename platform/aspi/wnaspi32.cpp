// Stand-in for wnaspi32.dll, the ASPI for Win32 manager: a scripted table of
// host adapters and emulated SCSI scanners, settable request and target
// statuses, pending and hung commands, large transfer buffers, and a journal
// of every request, all set and read through the test hooks.

#define ASPI_EXPORTS
#include "aspi_hooks.h"
#include "capped_journal.h"
#include "lock.h"
#include "module_runtime.h"

#include <cstring>
#include <map>
#include <vector>

namespace {

// A scripted outcome for one opcode. execute copies all three bytes into the request in place of
// emulating the command, so a failure can be set at the adapter level, the target level or both.
struct Statuses {
    BYTE srb;
    BYTE ha;
    BYTE target;
};

// A scripted delay. A negative completeAfterMs makes the request hang, and abortAfterMs matters
// only then; a negative abortAfterMs leaves the hung request deaf to abort requests.
struct Pending {
    LONG completeAfterMs;
    LONG abortAfterMs;
};

// A request that completes only through an abort or AspiTestCompleteHung. The block belongs to the
// caller, who must keep it and its data buffer valid until its status changes.
struct Hung {
    SRB_ExecSCSICmd *srb;
    LONG abortAfterMs;
};

// Process-wide state; `lock` guards every field.
struct State {
    SDKCriticalSectionC lock;
    BYTE supportStatus = SS_COMP;
    // The position in this list is the adapter number that requests carry in SRB_HaId.
    std::vector<AspiTestAdapter> adapters;
    std::vector<AspiTestDevice> devices;
    // Keyed by opcode, 0 to 255, or by ASPI_TEST_ANY_OPCODE (-1), which no real opcode can equal.
    // The same holds for the pending map.
    std::map<LONG, Statuses> statuses;
    std::map<LONG, Pending> pending;
    std::vector<Hung> hung;
    // Handles stay here after their timers have fired; AspiTestReset is what deletes them.
    std::vector<HANDLE> timers;
    CappedJournalT<AspiTestSrb> journal;
    DWORD bufferLimit = 0;
    CappedJournalT<DWORD> bufferRequests;
    LONG liveBuffers = 0;
};

State &state()
{
    static State s;
    return s;
}

template <class T> const T *lookup(const std::map<LONG, T> &map, BYTE opcode)
{
    // An entry for the exact opcode wins over the one for any opcode. With entries for 0x12 and
    // -1, an INQUIRY gets the first and a READ the second.
    auto it = map.find(opcode);
    if (it == map.end())
        it = map.find(ASPI_TEST_ANY_OPCODE);
    return it == map.end() ? nullptr : &it->second;
}

const AspiTestDevice *find_device(const State &s, BYTE adapter, BYTE target, BYTE lun)
{
    // If two devices share one address, the one added first answers.
    for (const AspiTestDevice &d : s.devices)
        if (d.adapter == adapter && d.target == target && d.lun == lun)
            return &d;
    return nullptr;
}

DWORD min3(DWORD a, DWORD b, DWORD c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); }

// The status is written last so that a caller polling it sees finished data.
void finish(SRB_ExecSCSICmd *srb, BYTE status)
{
    __atomic_store_n(&srb->SRB_Status, status, __ATOMIC_RELEASE);
    // With SRB_EVENT_NOTIFY the SRB_PostProc field holds an event handle, not a function. Without
    // the flag nothing is signalled, and the caller has to poll the status.
    if ((srb->SRB_Flags & SRB_EVENT_NOTIFY) && srb->SRB_PostProc)
        SetEvent(static_cast<HANDLE>(srb->SRB_PostProc));
}

// Runs an execute request against the table; answers its final status.
// Called with the lock held.
BYTE execute(State &s, SRB_ExecSCSICmd *srb)
{
    // Both bytes are preset to success, so the early returns below report their failure through
    // the SRB status alone.
    srb->SRB_HaStat = HASTAT_OK;
    srb->SRB_TargStat = STATUS_GOOD;
    if (srb->SRB_HaId >= s.adapters.size())
        return SS_INVALID_HA;
    const AspiTestDevice *device = find_device(s, srb->SRB_HaId, srb->SRB_Target, srb->SRB_Lun);
    if (!device)
        return SS_NO_DEVICE;
    BYTE opcode = srb->CDBByte[0];
    // Scripted statuses come after the adapter and device checks, so a missing device still
    // answers SS_NO_DEVICE even when a status is set for every opcode.
    if (const Statuses *st = lookup(s.statuses, opcode)) {
        srb->SRB_HaStat = st->ha;
        srb->SRB_TargStat = st->target;
        if (st->target == STATUS_CHKCOND) {
            // The sense copy is bounded by the length the caller gave, the request's sense area
            // and the device's own record, whichever is shortest.
            DWORD n = srb->SRB_SenseLen < sizeof srb->SenseArea ? srb->SRB_SenseLen : sizeof srb->SenseArea;
            memcpy(srb->SenseArea, device->sense, n < sizeof device->sense ? n : sizeof device->sense);
        }
        return st->srb;
    }
    BYTE *data = srb->SRB_BufPointer;
    // A null buffer counts as length 0, whatever SRB_BufLen says, so no data is transferred.
    DWORD length = data ? srb->SRB_BufLen : 0;
    switch (opcode) {
    case 0x12: // INQUIRY
        // Byte 4 of the command is the allocation length. With 255 asked for and a 96-byte buffer,
        // the 36 bytes of the record are copied; with 5 asked for, only 5.
        memcpy(data, device->inquiry, min3(srb->CDBByte[4], length, sizeof device->inquiry));
        break;
    case 0x03: // REQUEST SENSE
        memcpy(data, device->sense, min3(srb->CDBByte[4], length, sizeof device->sense));
        break;
    case 0x08: { // READ (6)
        // The transfer length is 24 bits, high byte first: 00 01 02 asks for 258 bytes. The
        // pattern restarts at 0 after 255, so bytes 256 and 257 are 0 and 1. A shorter buffer cuts
        // the transfer without an error.
        DWORD wanted = (DWORD(srb->CDBByte[2]) << 16) | (DWORD(srb->CDBByte[3]) << 8) | srb->CDBByte[4];
        DWORD n = wanted < length ? wanted : length;
        for (DWORD i = 0; i < n; ++i)
            data[i] = BYTE(i);
        break;
    }
    default:
        break;
    }
    return SS_COMP;
}

struct TimerJob {
    SRB_ExecSCSICmd *srb;
    bool abort; // complete as aborted instead of running the command
};

void CALLBACK timer_fired(PVOID context, BOOLEAN)
{
    // Runs on a timer-queue thread and owns the job, which it deletes after its single run.
    TimerJob *job = static_cast<TimerJob *>(context);
    State &s = state();
    {
        SDKLockGuardC g(s.lock);
        if (job->abort) {
            // The request is completed only if it is still listed as hung. A second abort timer,
            // or one that fires after AspiTestCompleteHung, finds no entry and leaves the block
            // alone.
            for (size_t i = 0; i < s.hung.size(); ++i)
                if (s.hung[i].srb == job->srb) {
                    s.hung.erase(s.hung.begin() + long(i));
                    finish(job->srb, SS_ABORTED);
                    break;
                }
        } else {
            // The command runs when the timer fires, not when it was sent, so it meets the devices
            // and statuses set by then.
            finish(job->srb, execute(s, job->srb));
        }
    }
    delete job;
}

// Called with the lock held.
void schedule(State &s, SRB_ExecSCSICmd *srb, LONG afterMs, bool abort)
{
    HANDLE timer = nullptr;
    TimerJob *job = new TimerJob{srb, abort};
    // The timer may fire before its handle is stored. Its callback then waits for the lock held
    // here, so the list is not touched from two threads.
    if (CreateTimerQueueTimer(&timer, nullptr, timer_fired, job, DWORD(afterMs), 0, WT_EXECUTEONLYONCE))
        s.timers.push_back(timer);
    else
        delete job;
}

void journal(State &s, const void *request)
{
    // All request blocks start with the same header: command, status, adapter, flags. That lets
    // these bytes be read before the type is known.
    const BYTE *b = static_cast<const BYTE *>(request);
    AspiTestSrb j = {};
    j.request = request;
    j.command = b[0];
    j.adapter = b[2];
    j.flags = b[3];
    switch (j.command) {
    case SC_EXEC_SCSI_CMD: {
        const SRB_ExecSCSICmd *srb = static_cast<const SRB_ExecSCSICmd *>(request);
        j.target = srb->SRB_Target;
        j.lun = srb->SRB_Lun;
        j.cdbLength = srb->SRB_CDBLen;
        j.senseLength = srb->SRB_SenseLen;
        memcpy(j.cdb, srb->CDBByte, sizeof j.cdb);
        j.bufferLength = srb->SRB_BufLen;
        break;
    }
    case SC_GETSET_TIMEOUTS: {
        const SRB_GetSetTimeouts *srb = static_cast<const SRB_GetSetTimeouts *>(request);
        j.target = srb->SRB_Target;
        j.lun = srb->SRB_Lun;
        j.timeout = srb->SRB_Timeout;
        break;
    }
    case SC_ABORT_SRB:
        j.aborted = static_cast<const SRB_Abort *>(request)->SRB_ToAbort;
        break;
    default:
        break;
    }
    s.journal.push_back(j);
}

DWORD send_locked(State &s, void *request)
{
    BYTE *header = static_cast<BYTE *>(request);
    // Recorded before anything is decided, so refused and unknown requests show up in the journal
    // too.
    journal(s, request);
    BYTE adapter = header[2];
    bool known = adapter < s.adapters.size();
    switch (header[0]) {
    case SC_HA_INQUIRY: {
        SRB_HAInquiry *srb = static_cast<SRB_HAInquiry *>(request);
        // The adapter count is filled in even when the adapter asked about does not exist.
        srb->HA_Count = BYTE(s.adapters.size());
        if (!known)
            return srb->SRB_Status = SS_INVALID_HA;
        const AspiTestAdapter &a = s.adapters[adapter];
        srb->HA_SCSI_ID = a.scsiId;
        memset(srb->HA_ManagerId, 0, sizeof srb->HA_ManagerId);
        // Copies 14 characters without a terminator; the zeros after them come from the memset.
        memcpy(srb->HA_ManagerId, "ASPI for WIN32", 14);
        memcpy(srb->HA_Identifier, a.identifier, sizeof srb->HA_Identifier);
        memcpy(srb->HA_Unique, a.unique, sizeof srb->HA_Unique);
        return srb->SRB_Status = a.inquiryStatus ? a.inquiryStatus : BYTE(SS_COMP);
    }
    case SC_EXEC_SCSI_CMD: {
        SRB_ExecSCSICmd *srb = static_cast<SRB_ExecSCSICmd *>(request);
        // Must be set before the request is scheduled or listed as hung, since a later store could
        // overwrite the final status.
        srb->SRB_Status = SS_PENDING;
        const Pending *p = lookup(s.pending, srb->CDBByte[0]);
        // An unknown adapter skips the delay and fails at once in execute. A missing device on a
        // known adapter does stay pending and gets SS_NO_DEVICE when its timer fires.
        if (p && known) {
            if (p->completeAfterMs >= 0)
                schedule(s, srb, p->completeAfterMs, false);
            else
                s.hung.push_back({srb, p->abortAfterMs});
            return SS_PENDING;
        }
        BYTE status = execute(s, srb);
        finish(srb, status);
        return status;
    }
    case SC_ABORT_SRB: {
        SRB_Abort *srb = static_cast<SRB_Abort *>(request);
        // The abort request itself succeeds at once, even if nothing matches. The hung request
        // completes later from a timer, also for a delay of 0, and remains listed until then.
        for (const Hung &h : s.hung)
            if (h.srb == srb->SRB_ToAbort && h.abortAfterMs >= 0)
                schedule(s, h.srb, h.abortAfterMs, true);
        return srb->SRB_Status = SS_COMP;
    }
    case SC_RESCAN_SCSI_BUS:
    case SC_GETSET_TIMEOUTS:
        // Byte 1 is the status field of the common header. A time-out value is only journalled and
        // changes no behaviour.
        return header[1] = known ? SS_COMP : SS_INVALID_HA;
    default:
        return header[1] = SS_INVALID_CMD;
    }
}

} // namespace

extern "C" {

DWORD __cdecl SendASPI32Command(void *request)
{
    if (!request)
        return SS_INVALID_CMD;
    State &s = state();
    SDKLockGuardC g(s.lock);
    return send_locked(s, request);
}

DWORD __cdecl GetASPI32SupportInfo(void)
{
    State &s = state();
    SDKLockGuardC g(s.lock);
    // Status in the second byte, adapter count in the lowest: SS_COMP (1) with two adapters gives
    // 0x0102.
    return (DWORD(s.supportStatus) << 8) | DWORD(s.adapters.size() & 0xFF);
}

BOOL __cdecl GetASPI32Buffer(ASPI32BUFF *buffer)
{
    if (!buffer)
        return FALSE;
    State &s = state();
    SDKLockGuardC g(s.lock);
    // Noted before the limit is checked, so tests also see the sizes that were refused.
    s.bufferRequests.push_back(buffer->AB_BufLen);
    if (buffer->AB_BufLen == 0 || buffer->AB_BufLen > s.bufferLimit)
        return FALSE;
    buffer->AB_BufPointer =
        static_cast<BYTE *>(VirtualAlloc(nullptr, buffer->AB_BufLen, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!buffer->AB_BufPointer)
        return FALSE;
    ++s.liveBuffers;
    return TRUE;
}

BOOL __cdecl FreeASPI32Buffer(ASPI32BUFF *buffer)
{
    if (!buffer || !buffer->AB_BufPointer)
        return FALSE;
    State &s = state();
    SDKLockGuardC g(s.lock);
    VirtualFree(buffer->AB_BufPointer, 0, MEM_RELEASE);
    // Clearing the pointer makes a second free of the same record answer FALSE instead of lowering
    // the count twice.
    buffer->AB_BufPointer = nullptr;
    --s.liveBuffers;
    return TRUE;
}

// ---- test hooks ----

void WINAPI AspiTestReset(void)
{
    State &s = state();
    std::vector<HANDLE> timers;
    {
        SDKLockGuardC g(s.lock);
        timers.swap(s.timers);
    }
    // Waits for callbacks that are running; done without the lock they take.
    for (HANDLE t : timers)
        DeleteTimerQueueTimer(nullptr, t, INVALID_HANDLE_VALUE);
    // The tables are cleared only after the old timers are gone, so their callbacks cannot act on
    // the new script. Hung requests are dropped without being completed and keep their pending
    // status. The live buffer count is kept, as those buffers are still allocated.
    SDKLockGuardC g(s.lock);
    s.supportStatus = SS_COMP;
    s.adapters.clear();
    s.devices.clear();
    s.statuses.clear();
    s.pending.clear();
    s.hung.clear();
    s.journal.clear();
    s.bufferLimit = 0;
    s.bufferRequests.clear();
}

void WINAPI AspiTestSetSupport(BYTE status)
{
    SDKLockGuardC g(state().lock);
    state().supportStatus = status;
}

LONG WINAPI AspiTestAddAdapter(const AspiTestAdapter *adapter)
{
    if (!adapter)
        return -1;
    SDKLockGuardC g(state().lock);
    state().adapters.push_back(*adapter);
    // The answer is the new adapter's number, counted from 0 since the last reset.
    return LONG(state().adapters.size() - 1);
}

LONG WINAPI AspiTestAddDevice(const AspiTestDevice *device)
{
    if (!device)
        return -1;
    SDKLockGuardC g(state().lock);
    // The adapter number is not checked here; until that adapter is added, requests to the device
    // answer SS_INVALID_HA.
    state().devices.push_back(*device);
    return LONG(state().devices.size() - 1);
}

void WINAPI AspiTestSetStatus(LONG opcode, BYTE srbStatus, BYTE haStatus, BYTE targetStatus)
{
    SDKLockGuardC g(state().lock);
    // Replaces an earlier entry for the opcode and stays in force until the reset.
    state().statuses[opcode] = {srbStatus, haStatus, targetStatus};
}

void WINAPI AspiTestSetPending(LONG opcode, LONG completeAfterMs, LONG abortAfterMs)
{
    SDKLockGuardC g(state().lock);
    state().pending[opcode] = {completeAfterMs, abortAfterMs};
}

LONG WINAPI AspiTestCompleteHung(void)
{
    State &s = state();
    SDKLockGuardC g(s.lock);
    LONG n = LONG(s.hung.size());
    for (const Hung &h : s.hung)
        finish(h.srb, SS_ABORTED);
    s.hung.clear();
    return n;
}

LONG WINAPI AspiTestHungCount(void)
{
    SDKLockGuardC g(state().lock);
    return LONG(state().hung.size());
}

LONG WINAPI AspiTestJournal(LONG index, AspiTestSrb *srb)
{
    State &s = state();
    SDKLockGuardC g(s.lock);
    if (srb && index >= 0 && size_t(index) < s.journal.size())
        *srb = s.journal[size_t(index)];
    // The count is returned for any index, so a null record or an index of -1 simply asks for it.
    return LONG(s.journal.size());
}

void WINAPI AspiTestSetBufferLimit(DWORD bytes)
{
    SDKLockGuardC g(state().lock);
    state().bufferLimit = bytes;
}

LONG WINAPI AspiTestBufferRequests(LONG index, DWORD *size)
{
    State &s = state();
    SDKLockGuardC g(s.lock);
    if (size && index >= 0 && size_t(index) < s.bufferRequests.size())
        *size = s.bufferRequests[size_t(index)];
    return LONG(s.bufferRequests.size());
}

LONG WINAPI AspiTestLiveBuffers(void)
{
    SDKLockGuardC g(state().lock);
    return state().liveBuffers;
}

} // extern "C"

// What the run time keeps for the module goes with each unload.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    // The reserved argument is null for an unload by FreeLibrary and set when the process is
    // ending.
    if (reason == DLL_PROCESS_DETACH)
        ModuleRuntimeRelease(reserved != nullptr);
    return TRUE;
}
