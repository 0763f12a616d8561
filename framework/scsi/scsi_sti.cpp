/*
 * Runs SCSI commands through the Still Image service, or hands them to the ASPI base class when
 * the connection is an ASPI one. Open chooses the route in m_redirect and m_simulated and the
 * later calls follow it. STI commands, the traced forms and the sense read after a failure
 * included, end up in Exec. The service object is made on first need and lives until Init, Uninit
 * or destruction, so an STI device can stay open across Close. STI commands share one request
 * block and status byte, so they must not overlap.
 */
#include "scsi_sti.h"

#include "failure.h"
#include "scsi_private.h"

#include <atomic>
#include <cstring>

namespace {

constexpr const char *kStiPrefix = "STI - ";
constexpr size_t kStiPrefixLength = 6;
constexpr size_t kNameTail = 4; // characters of the internal name in a connection name
constexpr LONG kProbeLength = 36;
constexpr BYTE kSenseMax = 64;
constexpr BYTE kStatusSensed = SS_ERR; // a failed command whose sense data was read

// One REQUEST SENSE at a time in the process: a failing one starts no other.
std::atomic<bool> g_senseRunning{false};

// The connection name of an offered device: "STI - " and the last four
// characters of its internal name; "" when the name is too short.
std::string connection_name(const SDKStiNameC &entry)
{
    char name[257] = {0};
    WideCharToMultiByte(CP_ACP, 0, entry.internalName, -1, name, sizeof name - 1, nullptr, nullptr);
    size_t n = strlen(name);
    // A ten-character internal name ending in 0002 is read from offset 6 and gives "STI - 0002".
    return n >= kNameTail ? std::string(kStiPrefix) + (name + n - kNameTail) : std::string();
}

// Five values count as success; any other, known or not, is turned into an error by
// scsi_srb_failure.
LONG sti_status(BYTE status)
{
    switch (status) {
    case SS_COMP:
    case 0x03:
    case 0xE0:
    case 0xE4:
    case 0xE6:
        return 0;
    default:
        return scsi_srb_failure(status);
    }
}

// Lets the traced templates call back into Exec. The call is virtual, so an override in a derived
// class sees these commands too.
struct StiExec {
    SDKScsiStiC *t;
    void operator()(const BYTE *cdb, LONG length, void *data, DWORD size, BYTE flags) const
    {
        t->Exec(cdb, length, data, size, flags);
    }
};

} // namespace

SDKScsiStiC::SDKScsiStiC() = default;

SDKScsiStiC::~SDKScsiStiC() { release_sti(); }

SDKStiC &SDKScsiStiC::sti()
{
    // Constructing the service also lists the devices, so the list is a snapshot that lasts until
    // release_sti.
    if (!m_sti)
        m_sti.reset(new SDKStiC(kLockTimeout));
    return *m_sti;
}

void SDKScsiStiC::release_sti() { m_sti.reset(); }

// ---- connection ----

void SDKScsiStiC::Init(DWORD flags)
{
    release_sti();
    try {
        // A raised ASPI status is only traced, because STI devices can be used without ASPI.
        SDKScsiAspiC::Init(flags);
    } catch (LONG status) {
        SDKPrintf("ASPI initialisation failed (%ld); going on without it\n", status);
    }
}

void SDKScsiStiC::Uninit()
{
    release_sti();
    SDKTryStep(SDK_TRACE_SCSI_CMD, "ASPI uninitialisation", [&] { SDKScsiAspiC::Uninit(); });
}

void SDKScsiStiC::Rescan() { SDKScsiAspiC::Rescan(); }

void SDKScsiStiC::Open(const char *connection)
{
    m_busy = false;
    SDKPrintfCat(SDK_TRACE_SCSI_CMD, "Open(\"%s\")\n", connection ? connection : "");
    if (connection && _stricmp(connection, "None") == 0) {
        m_simulated = true;
        return;
    }
    m_simulated = false;
    // Anything without the STI prefix, a null connection included, is left to ASPI to judge.
    if (!connection || _strnicmp(connection, kStiPrefix, kStiPrefixLength) != 0) {
        m_redirect = true;
        SDKScsiAspiC::Open(connection);
        return;
    }
    m_redirect = false;
    SDKStiC &s = sti();
    const char *wanted = connection + kStiPrefixLength;
    LONG found = -1;
    // The first match wins if two supported devices end in the same four characters.
    for (LONG i = 0; i < s.Count() && found < 0; ++i) {
        if (!MatchSTI(s.Entry(i).name))
            continue;
        std::string name = connection_name(s.Entry(i));
        if (!name.empty() && _stricmp(name.c_str() + kStiPrefixLength, wanted) == 0)
            found = i;
    }
    // A name that matches no device selects none.
    if (found >= 0)
        s.Select(found);
    else
        s.Deselect();

    // Only a failed lock is an error here. NotOpened is also the answer for a device that is still
    // open from an earlier Open, so it passes quietly. During a probe the failed lock is noted in
    // m_busy instead of raised, which lets the enumeration go on.
    if (s.OpenDevice() == SDKStiC::OpenResult::LockFailed) {
        if (m_stiProbing) {
            m_busy = true;
            return;
        }
        SDKRaise(PIX_ERR_DEVICE_BUSY);
    }
}

void SDKScsiStiC::Close()
{
    m_busy = false;
    // An STI device is left open and locked; selecting another one, deselecting or releasing the
    // service closes it.
    if (m_redirect)
        SDKScsiAspiC::Close();
}

DWORD SDKScsiStiC::SetTimeout(DWORD milliseconds)
{
    // The value goes to ASPI alone; Exec sends its STI request blocks with a timeout of 0.
    SDKScsiAspiC::SetTimeout(milliseconds);
    return milliseconds;
}

// ---- enumeration ----

void SDKScsiStiC::IterateBegin()
{
    m_stiFirstNext = true;
    m_simulated = true;
    m_stiListed = false;
    m_aspiBegun = false;
    sti();
    m_stiIndex = 0;
}

bool SDKScsiStiC::IterateNext(std::string &name, std::string &description)
{
    if (scsi_simulated_entry(m_stiFirstNext, name, description))
        return true;
    SDKStiC &s = sti();
    // Each call resumes at m_stiIndex and tries devices until one can be returned. A device is
    // opened, asked for inquiry data and closed again, and a failing inquiry drops it from the
    // list.
    while (m_stiIndex < s.Count()) {
        const SDKStiNameC &entry = s.Entry(m_stiIndex++);
        std::string candidate = connection_name(entry);
        if (candidate.empty() || !MatchSTI(entry.name))
            continue;
        bool busy = false;
        bool dropped = false;
        {
            SDKFlagScopeC probing(m_stiProbing, true);
            SDKTryStep(SDK_TRACE_SCSI_CMD, "STI probe: Open", [&] { Open(candidate.c_str()); });
            // Taken before the Close below, which clears m_busy.
            busy = m_busy;
            if (!busy) {
                BYTE capability = s.Capability();
                if (capability != STI_SCSI_CAP_NO_INQUIRY)
                    dropped =
                        SDKTryStep(SDK_TRACE_SCSI_CMD, "STI probe: Inquiry", [&] { Inquire(kProbeLength); }) != 0;
            }
            SDKTryStep(SDK_TRACE_SCSI_CMD, "STI probe: Close", [&] { Close(); });
        }
        if (dropped)
            continue;
        // A locked device is not returned, but it still counts as listed, so the ASPI devices stay
        // out of the enumeration.
        m_stiListed = true;
        if (busy)
            continue;
        name = candidate;
        description.clear();
        return true;
    }

    // Reached when the STI devices are used up. m_aspiBegun keeps later calls from restarting the
    // ASPI enumeration.
    if (!m_stiListed && !m_aspiBegun) {
        m_aspiBegun = true;
        SDKScsiAspiC::IterateBegin();
        m_firstNext = false; // the simulated entry was offered above already
    }
    description.clear();
    if (m_stiListed)
        return false;
    return SDKScsiAspiC::IterateNext(name, description);
}

// ---- identification ----

bool SDKScsiStiC::Match(const char *pattern, const char *mask, LONG length)
{
    if (m_simulated)
        return true;
    if (m_redirect)
        return SDKScsiAspiC::Match(pattern, mask, length);
    // The STI device was identified by MatchSTI when it was selected.
    return IsStiOpen();
}

void SDKScsiStiC::Inquire(LONG length)
{
    if (length < 0 || length > LONG(sizeof m_stiInquiry))
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    SDKPrintfCat(SDK_TRACE_SCSI_CMD, "About to run Inquiry on Device %d Target %d", m_adapter, m_target);
    // The length stays 0 until Exec returns, so a command that raises leaves no old answer looking
    // valid.
    m_stiInquiryLength = 0;
    memset(m_stiInquiry, 0, sizeof m_stiInquiry);
    InquiryCDB cdb;
    cdb.SetucAllocationLength(DWORD(length));
    Exec(cdb.GetBuffer(), cdb.GetSize(), m_stiInquiry, DWORD(length), SCSI_DATA_IN);
    m_stiInquiryLength = length;
    InquiryData data;
    // Copies no more than both blocks hold: a 36-byte answer fills the first 36 of the 111 bytes
    // and the rest keep their defaults.
    memcpy(data.GetBuffer(), m_stiInquiry, size_t(length < data.GetSize() ? length : data.GetSize()));
    data.Dump(SDK_TRACE_SCSI_DATA);
}

const BYTE *SDKScsiStiC::GetStiInquiry(LONG *length) const
{
    if (length)
        *length = m_stiInquiryLength;
    return m_stiInquiry;
}

// ---- commands ----

LONG SDKScsiStiC::Read(void *buffer, LONG length)
{
    // Without redirection the answer is 0 and the buffer is left untouched.
    return m_redirect ? SDKScsiAspiC::Read(buffer, length) : 0;
}

void SDKScsiStiC::Send(const void *buffer, LONG length)
{
    if (m_redirect)
        SDKScsiAspiC::Send(buffer, length);
}

void SDKScsiStiC::CheckStatus(LONG error, BYTE *status)
{
    if (m_redirect) {
        SDKScsiAspiC::CheckStatus(error, status);
        return;
    }
    // A caller's own error goes before the status byte, and a null status means there is nothing
    // more to check.
    if (error != 0)
        SDKRaise(error);
    if (!status)
        return;
    LONG mapped = sti_status(*status);
    if (mapped != 0)
        SDKRaise(mapped);
}

void SDKScsiStiC::ExecCdb(const BYTE *cdb, void *data, DWORD dataLength, BYTE flags)
{
    Exec(cdb, 0, data, dataLength, flags);
}

void SDKScsiStiC::Exec(const BYTE *cdb, LONG cdbLength, void *data, DWORD dataLength, BYTE flags)
{
    if (m_redirect) {
        SDKScsiAspiC::Exec(cdb, cdbLength, data, dataLength, flags);
        return;
    }
    if (m_simulated) {
        scsi_simulated_exec(data, dataLength, flags);
        return;
    }
    cdbLength = scsi_checked_cdb_length(cdb, cdbLength, data, dataLength, STI_SCSI_CDB_MAX);

    // Clearing the whole block leaves zeros behind a command shorter than the cdb array.
    memset(&m_request, 0, sizeof m_request);
    // Data in wins when both direction flags are set.
    m_request.direction = (flags & SCSI_DATA_IN) ? STI_SCSI_DIR_IN : (flags & SCSI_DATA_OUT) ? STI_SCSI_DIR_OUT
                                                                                          : STI_SCSI_DIR_NONE;
    memcpy(m_request.cdb, cdb, size_t(cdbLength));
    m_request.cdbLength = WORD(cdbLength);
    m_request.dataLength = dataLength;
    m_request.data = data;
    m_request.status = &m_status;
    m_request.timeout = 0;
    // Set before the escape, so that one which fails without a status being written is not taken
    // for success. The HRESULT itself is only traced.
    m_status = SS_PENDING;
    HRESULT hr = m_sti ? m_sti->Escape(STI_SCSI_ESCAPE_COMMAND, &m_request, sizeof m_request, nullptr, 0, nullptr)
                       : STIERR_NOT_INITIALIZED;
    if (FAILED(hr))
        SDKPrintfCat(SDK_TRACE_SCSI_CMD, "STI: command escape failed; hResult==0x%08x\n", unsigned(hr));
    SDKPrintfCat(SDK_TRACE_SCSI_CMD, "Command done; status == 0x%x\n", m_status);
    if (m_status != SS_COMP)
        SDKPrintfCat(SDK_TRACE_SCSI_CMD, "SCSI command did NOT complete successfully\n");

    // exchange returns the old value, so only the caller that finds false reads sense data. The
    // REQUEST SENSE comes back through Exec, finds true and cannot start another; its own failure
    // is raised from there.
    if (m_status != SS_COMP && !g_senseRunning.exchange(true)) {
        SenseCDB sense;
        // Capped to the size of m_sense: an m_senseLength of 100 asks for 64 bytes.
        BYTE length = m_senseLength < kSenseMax ? m_senseLength : kSenseMax;
        sense.SetLength(length);
        // Clears the flag even when the sense command raises; otherwise no later failure in the
        // process would read sense data.
        SDKScopeGuardC senseDone([] { g_senseRunning = false; });
        scsi_read_command(StiExec{this}, sense, m_sense, length);
        // The nested Exec has overwritten m_status with its own result. Setting it again keeps the
        // first command a failure, raised below as PIX_ERR_CMD_FAILED.
        m_status = kStatusSensed;
    }
    // The qualified name bypasses virtual dispatch, so an override of CheckStatus is not called
    // here.
    SDKScsiStiC::CheckStatus(0, &m_status);
}

// ---- traced forms ----

void SDKScsiStiC::ExecCommand(SDKCmdC &cmd)
{
    // The redirect is decided here so that ASPI does its own tracing; the simulated connection
    // needs no branch, since Exec answers for it.
    if (m_redirect)
        SDKScsiAspiC::ExecCommand(cmd);
    else
        scsi_exec_command(StiExec{this}, cmd);
}

void SDKScsiStiC::ReadCommand(SDKCmdC &cmd, void *data, DWORD size)
{
    if (m_redirect)
        SDKScsiAspiC::ReadCommand(cmd, data, size);
    else
        scsi_read_command(StiExec{this}, cmd, data, size);
}

void SDKScsiStiC::ReadCommand(SDKCmdC &cmd, SDKCmdC &data)
{
    if (m_redirect)
        SDKScsiAspiC::ReadCommand(cmd, data);
    else
        scsi_read_command(StiExec{this}, cmd, data);
}

void SDKScsiStiC::WriteCommand(SDKCmdC &cmd, const void *data, DWORD size)
{
    if (m_redirect)
        SDKScsiAspiC::WriteCommand(cmd, data, size);
    else
        scsi_write_command(StiExec{this}, cmd, data, size);
}

void SDKScsiStiC::WriteCommand(SDKCmdC &cmd, SDKCmdC &data)
{
    if (m_redirect)
        SDKScsiAspiC::WriteCommand(cmd, data);
    else
        scsi_write_command(StiExec{this}, cmd, data);
}

// ---- for the device layer ----

bool SDKScsiStiC::LockDevice(DWORD timeout)
{
    if (m_redirect || !m_sti)
        return true;
    return m_sti->LockDevice(timeout);
}

void SDKScsiStiC::UnlockDevice()
{
    if (m_sti)
        m_sti->UnlockDevice();
}

HRESULT SDKScsiStiC::Escape(void *in, DWORD inSize, DWORD function, void *out, DWORD outSize)
{
    // The function code comes third here but first in SDKStiC::Escape, so the arguments change
    // places.
    return m_sti ? m_sti->Escape(function, in, inSize, out, outSize, nullptr) : STIERR_NOT_INITIALIZED;
}

SDKStiNameC *SDKScsiStiC::GetSTIDeviceNames(LONG *count)
{
    // Does not make the service. The array returned belongs to it and is gone after Init or
    // Uninit.
    if (!m_sti) {
        if (count)
            *count = 0;
        return nullptr;
    }
    return m_sti->GetSTIDeviceNames(count);
}
