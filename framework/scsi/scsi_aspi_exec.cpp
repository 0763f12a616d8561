// SDKScsiAspiC: command execution, the hung-command recovery, status mapping,
// the data commands and the large transfer buffer.
#include "scsi_aspi.h"

#include "localize.h"
#include "msgbox.h"
#include "scsi_private.h"

#include <atomic>
#include <cstring>

namespace {

constexpr DWORD kGraceMs = 10000; // beyond the time-out before a command counts as hung
constexpr DWORD kRetryMs = 5000;  // pause after the user's Retry
constexpr DWORD kDefaultBufferSize = 0x80000;
constexpr DWORD kBufferStep = 8192;
constexpr DWORD kMaxTransferLength = 0xFFFFFF; // what a 6-byte READ or SEND can carry
constexpr LONG kMaxSenseCopy = 32;

// Atomic, so that a test can change the waits while another thread is inside a command; wait_for
// loads the current values each time it waits.
std::atomic<DWORD> g_graceMs{kGraceMs};
std::atomic<DWORD> g_retryMs{kRetryMs};

// ASPI may write the status from outside the calling thread. The acquire load forces a real read
// on each poll in wait_for and orders the reads of the adapter and target status after it.
BYTE load_status(const SRB_ExecSCSICmd *srb) { return __atomic_load_n(&srb->SRB_Status, __ATOMIC_ACQUIRE); }

// Judges a finished request in layers: the SRB status first, then the host adapter, then the
// target. The target byte counts only when the first two report success, so a busy target gives
// PIX_ERR_DEVICE_BUSY only with SS_COMP and HASTAT_OK. Other target statuses, such as a check
// condition, become PIX_ERR_CMD_FAILED, and GetSenseData can then supply the detail.
LONG request_status(BYTE srb, BYTE ha, BYTE target)
{
    switch (srb) {
    case SS_COMP:
        if (ha != HASTAT_OK)
            return PIX_ERR_CMD_FAILED;
        if (target == STATUS_GOOD)
            return 0;
        if (target == STATUS_BUSY)
            return PIX_ERR_DEVICE_BUSY;
        if (target == STATUS_RESCONF)
            return PIX_ERR_CMD_RESERVED;
        return PIX_ERR_CMD_FAILED;
    default:
        return scsi_srb_failure(srb);
    }
}

} // namespace

// Each argument is judged alone: (50, 0) gives a grace of 50 ms and puts the retry pause back to
// 5000 ms.
void SDKScsiAspiTestSetWaits(DWORD graceMs, DWORD retryMs)
{
    g_graceMs = graceMs ? graceMs : kGraceMs;
    g_retryMs = retryMs ? retryMs : kRetryMs;
}

// An error already known to the caller takes precedence and is raised without looking at the
// request. With error 0 and a null request there is nothing to judge, and the call returns
// normally.
void SDKScsiAspiC::CheckStatus(LONG error, BYTE *request)
{
    if (error != 0)
        SDKRaise(error);
    if (!request)
        return;
    const SRB_ExecSCSICmd *srb = reinterpret_cast<const SRB_ExecSCSICmd *>(request);
    LONG status = request_status(load_status(srb), srb->SRB_HaStat, srb->SRB_TargStat);
    if (status != 0)
        SDKRaise(status);
}

// The adapter learns the time-out, in whole seconds rounded up, before the
// first command and whenever the time-out or the address changed.
void SDKScsiAspiC::send_timeout()
{
    BYTE address[3] = {m_adapter, m_target, m_ucLun};
    if (m_timeoutSent && m_sentTimeout == m_timeout && memcmp(address, m_sentAddress, 3) == 0)
        return;
    // Rounding up keeps the adapter from timing out earlier than asked: 5000 ms gives 5 s, 5001 ms
    // gives 6 s. The sum is formed in 64 bits because adding 999 to a time-out near the DWORD
    // maximum would wrap to a tiny value.
    DWORD seconds = DWORD((ULONGLONG(m_timeout) + 999) / 1000);
    SDKPrintf("About to set new timeout to %lums or %lu seconds (why not half-seconds]\n", m_timeout, seconds);
    SRB_GetSetTimeouts request = {};
    request.SRB_Cmd = SC_GETSET_TIMEOUTS;
    request.SRB_HaId = m_adapter;
    request.SRB_Flags = SRB_DIR_OUT;
    request.SRB_Target = m_target;
    request.SRB_Lun = m_ucLun;
    request.SRB_Timeout = seconds;
    DWORD rc = m_send(&request);
    SDKPrintf("Timeout set; return code %lu SRB_Status %d\n", rc, request.SRB_Status);
    // Remembers what was sent, so later commands to the same address with the same time-out skip
    // this request.
    m_timeoutSent = true;
    m_sentTimeout = m_timeout;
    memcpy(m_sentAddress, address, 3);
}

// Hands a request that ASPI still holds over to ASPI for good and takes a
// fresh block and event for the next command.
// Whatever fails here, the held block is never used again.
void SDKScsiAspiC::abandon_request()
{
    // Room is reserved before the block is released, so a failed allocation here leaves m_srb and
    // m_event still owning their objects.
    m_abandoned.reserve(m_abandoned.size() + 1);
    m_abandoned.push_back({m_srb.release(), std::move(m_event)});
    m_srb.reset(new SRB_ExecSCSICmd());
    // Manual reset and initially unsignalled: once signalled, the event stays so until Exec resets
    // it for the next command.
    m_event = SDKHandleC(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!m_event)
        SDKRaise(PIX_ERR_OUT_OF_MEMORY);
}

// Waits for a pending command. A command that overstays its time-out is
// aborted; while it stays pending the user chooses between waiting again
// and giving up. Raises after a time-out.
void SDKScsiAspiC::wait_for(SRB_ExecSCSICmd *srb)
{
    // The grace comes on top of the time-out, so the default is 5000 + 10000 = 15000 ms. The sum
    // is 64-bit and capped just below INFINITE, since INFINITE itself would make the wait endless
    // and the hung-command recovery unreachable.
    ULONGLONG wait = ULONGLONG(m_timeout) + g_graceMs.load();
    if (wait >= INFINITE)
        wait = INFINITE - 1;
    if (WaitForSingleObject(m_event.Get(), DWORD(wait)) != WAIT_TIMEOUT)
        return;

    SDKPrintfCat(SDK_TRACE_SCSI_CMD, "timed out command; SHOULD NEVER HAPPEN.  about to abort\n");
    SRB_Abort abort = {};
    abort.SRB_Cmd = SC_ABORT_SRB;
    abort.SRB_HaId = srb->SRB_HaId;
    abort.SRB_ToAbort = srb;
    m_send(&abort);
    // The abort may finish the request at once, in which case no prompt appears. Otherwise the
    // status is tested again after each Retry, and the loop ends on completion or on any answer
    // other than Retry.
    while (load_status(srb) == SS_PENDING) {
        SDKPrintfCat(SDK_TRACE_SCSI_CMD, "Prompting user for abort/retry\n");
        int answer;
        {
            // The inner scope releases the guard before the retry pause, so it is held only while
            // the texts are fetched and the box is open.
            SDKLocGuardC guard(m_driver);
            std::string caption = SDKLocalize("SCSI Command Hung");
            std::string text = SDKLocalize("Retry means wait for command to abort, Cancel means exit loop.  Note that "
                                           "cancelling may cause unexpected results including crashing your computer");
            answer = SDKMessageBox(scsi_owner_window(m_driver), text.c_str(), caption.c_str(),
                                   MB_RETRYCANCEL | MB_ICONWARNING);
        }
        if (answer != IDRETRY) {
            SDKPrintfCat(SDK_TRACE_SCSI_CMD, "User answered cancel; this may not be safe.\n");
            break;
        }
        SDKPrintfCat(SDK_TRACE_SCSI_CMD, "User answered try again.\n");
        // Completion signals the event and cuts the pause short; without it the user is asked
        // again after the full pause.
        WaitForSingleObject(m_event.Get(), g_retryMs.load());
    }

    bool pending = load_status(srb) == SS_PENDING;
    BYTE status = load_status(srb);
    // Only a request still pending is handed over; one that completed keeps its block and event
    // for the next command. The local srb stays readable below because m_abandoned holds the block
    // without freeing it.
    if (pending)
        abandon_request();
    // Enumeration and Match get the specific failure of the request. If it mapped to 0, because
    // the command completed well after its time-out, the hung error is raised instead, so this
    // path never returns normally.
    if (m_probing) {
        LONG mapped = request_status(status, srb->SRB_HaStat, srb->SRB_TargStat);
        SDKRaise(mapped ? mapped : PIX_ERR_COMMAND_HUNG);
    }
    SDKRaise(PIX_ERR_COMMAND_HUNG);
}

void SDKScsiAspiC::Exec(const BYTE *cdb, LONG cdbLength, void *data, DWORD dataLength, BYTE flags)
{
    if (m_simulated) {
        scsi_simulated_exec(data, dataLength, flags);
        return;
    }
    // The last argument tells the check whether the send entry, the event and the block all exist,
    // and it comes before the code below uses them.
    cdbLength = scsi_checked_cdb_length(cdb, cdbLength, data, dataLength, ASPI_CDB_MAX, m_send && m_event && m_srb);
    if (dataLength > m_maxTransfer)
        dataLength = m_maxTransfer;
    send_timeout();

    SRB_ExecSCSICmd *srb = m_srb.get();
    // Clears the status and sense bytes of the previous command, so GetSenseData cannot show old
    // data for this one.
    memset(srb, 0, sizeof *srb);
    srb->SRB_Cmd = SC_EXEC_SCSI_CMD;
    srb->SRB_HaId = m_adapter;
    // Only the direction bits of the caller are taken. Event notification is forced, because
    // wait_for depends on ASPI signalling the handle stored in SRB_PostProc.
    srb->SRB_Flags = BYTE((flags & (SRB_DIR_IN | SRB_DIR_OUT)) | SRB_EVENT_NOTIFY);
    srb->SRB_Target = m_target;
    srb->SRB_Lun = m_ucLun;
    srb->SRB_BufLen = dataLength;
    srb->SRB_BufPointer = static_cast<BYTE *>(data);
    srb->SRB_SenseLen = m_senseLength;
    srb->SRB_CDBLen = BYTE(cdbLength);
    memcpy(srb->CDBByte, cdb, size_t(cdbLength));
    srb->SRB_PostProc = m_event.Get();
    // Must come before the send: the event is still signalled from the last command, which would
    // end the wait at once, and a reset after the send could erase this command's completion.
    ResetEvent(m_event.Get());
    m_send(srb);
    // A command that has already finished when the send returns needs no wait.
    if (load_status(srb) == SS_PENDING)
        wait_for(srb);

    SDKPrintfCat(SDK_TRACE_SCSI_CMD, "Command done; status == 0x%x(srb), 0x%x(ha), 0x%x(targ)\n", load_status(srb),
                 srb->SRB_HaStat, srb->SRB_TargStat);
    if (load_status(srb) != SS_COMP)
        SDKPrintfCat(SDK_TRACE_SCSI_CMD, "SCSI command did NOT complete successfully\n");
    // The qualified name bypasses virtual dispatch, so an override in a derived class does not
    // change how Exec judges its own request.
    SDKScsiAspiC::CheckStatus(0, reinterpret_cast<BYTE *>(srb));
}

void SDKScsiAspiC::ExecCdb(const BYTE *cdb, void *data, DWORD dataLength, BYTE flags)
{
    Exec(cdb, 0, data, dataLength < m_maxTransfer ? dataLength : m_maxTransfer, flags);
}

// ---- traced forms ----

namespace {
// Lets the shared scsi_*_command helpers run their commands through Exec of this object. It holds
// a plain pointer and is used only for the duration of a call.
struct AspiExec {
    SDKScsiAspiC *t;
    void operator()(const BYTE *cdb, LONG length, void *data, DWORD size, BYTE flags) const
    {
        t->Exec(cdb, length, data, size, flags);
    }
};
} // namespace

void SDKScsiAspiC::ExecCommand(SDKCmdC &cmd) { scsi_exec_command(AspiExec{this}, cmd); }
void SDKScsiAspiC::ReadCommand(SDKCmdC &cmd, void *data, DWORD size) { scsi_read_command(AspiExec{this}, cmd, data, size); }
void SDKScsiAspiC::ReadCommand(SDKCmdC &cmd, SDKCmdC &data) { scsi_read_command(AspiExec{this}, cmd, data); }
void SDKScsiAspiC::WriteCommand(SDKCmdC &cmd, const void *data, DWORD size)
{
    scsi_write_command(AspiExec{this}, cmd, data, size);
}
void SDKScsiAspiC::WriteCommand(SDKCmdC &cmd, SDKCmdC &data) { scsi_write_command(AspiExec{this}, cmd, data); }

// ---- data commands ----

LONG SDKScsiAspiC::Read(void *buffer, LONG length)
{
    if (length < 0 || (!buffer && length))
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    // The length is cut before the CDB is built, so the device is asked for exactly the bytes the
    // buffer is offered for. The caller learns of the cut from the answer and can read the rest in
    // further calls.
    DWORD n = DWORD(length);
    if (n > m_maxTransfer)
        n = m_maxTransfer;
    if (n > kMaxTransferLength)
        n = kMaxTransferLength;
    ReadCDB cdb;
    cdb.SetTransferLength(n);
    ReadCommand(cdb, buffer, n);
    return LONG(n);
}

void SDKScsiAspiC::Send(const void *buffer, LONG length)
{
    // A length beyond the 24-bit field raises here instead of being cut as in Read, since Send
    // answers no length from which a caller could continue.
    if (length < 0 || DWORD(length) > kMaxTransferLength || (!buffer && length))
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    SendCDB cdb;
    cdb.SetTransferLength(DWORD(length));
    WriteCommand(cdb, buffer, DWORD(length));
}

LONG SDKScsiAspiC::GetSenseData(BYTE *buffer, LONG size)
{
    if (!buffer || size <= 0 || !m_srb)
        return 0;
    // The count is the smallest of the caller's size, 32 and the sense area. It says how many
    // bytes were copied, not how many the device supplied. After a hung command was given up,
    // m_srb is a fresh block without that command's sense.
    LONG n = size;
    if (n > kMaxSenseCopy)
        n = kMaxSenseCopy;
    if (n > LONG(sizeof m_srb->SenseArea))
        n = LONG(sizeof m_srb->SenseArea);
    memcpy(buffer, m_srb->SenseArea, size_t(n));
    SDKPrintfCat(SDK_TRACE_SCSI_DATA, "Got Sense Data:\n");
    SDKTraceDump(SDK_TRACE_SCSI_DATA, "Sense Data", buffer, n);
    return n;
}

// ---- large transfer buffer ----

bool SDKScsiAspiC::AllocateBuffer(DWORD size)
{
    // Both 0 and anything from 512 KiB up mean the default size, which the adapter's limit may
    // then reduce.
    if (size == 0 || size >= kDefaultBufferSize)
        size = kDefaultBufferSize;
    if (size > m_maxTransfer)
        size = m_maxTransfer;
    if (!m_getBuffer)
        return false;
    if (m_transfer.AB_BufPointer && m_freeBuffer)
        m_freeBuffer(&m_transfer);
    // The old buffer is gone before the search starts, so a failed call leaves no buffer and
    // GetTransferLength answers 0.
    m_transfer = ASPI32BUFF();
    // Asks for less each time until ASPI agrees: 20000 tries 20000, 11808 and 3616, then stops at
    // -4576. The counter is signed and 64-bit so that it can fall below zero instead of wrapping.
    // The length obtained may therefore be smaller than requested.
    for (LONGLONG s = size; s > 0; s -= kBufferStep) {
        ASPI32BUFF buffer = {};
        buffer.AB_BufLen = DWORD(s);
        if (m_getBuffer(&buffer) && buffer.AB_BufPointer) {
            m_transfer = buffer;
            return true;
        }
    }
    return false;
}
