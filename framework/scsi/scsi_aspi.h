// SDKScsiAspiC: the device operations over ASPI for Win32 (wnaspi32.dll).
// It surveys the host adapters, names each device by its address
// ("SCSI %d-%d:%d" and shorter forms), identifies devices with INQUIRY and
// executes command blocks with a time-out and a completion event. Failures
// are raised as ISIS statuses. One command at a time; callers serialise.
#pragma once

#include "aspi.h"
#include "device.h"
#include "scsi_cmd.h"
#include "win_handles.h"

#include <memory>
#include <vector>

class SDKScsiAspiC : public virtual SDKDeviceC {
public:
    SDKScsiAspiC();
    ~SDKScsiAspiC() override;

    // ---- connection ----
    void Init(DWORD flags) override; // bit 0: enumerate logical units 0 to 7
    void Uninit() override;
    void Rescan() override;
    void Open(const char *connection) override; // "None" or "SCSI [a-]t[:l]"
    void Close() override;
    DWORD SetTimeout(DWORD milliseconds) override; // answers the previous time-out

    // ---- enumeration ----
    void IterateBegin() override;
    bool IterateNext(std::string &name, std::string &description) override;

    // ---- identification ----
    bool Match(const char *pattern, const char *mask, LONG length) override;
    bool MatchSTI(const char *stiName) override;
    void Inquire(LONG length); // INQUIRY of `length` bytes (0 to 255) into the cache

    // ---- commands ----
    LONG Read(void *buffer, LONG length) override; // answers the length read
    void Send(const void *buffer, LONG length) override;
    // `request`: the execute request block of a command, or null.
    void CheckStatus(LONG error, BYTE *request) override;
    // `cdbLength` 0 takes the opcode's; flags SRB_DIR_IN or SRB_DIR_OUT.
    void Exec(const BYTE *cdb, LONG cdbLength, void *data, DWORD dataLength, BYTE flags);
    void ExecCdb(const BYTE *cdb, void *data, DWORD dataLength, BYTE flags);
    void ExecCommand(SDKCmdC &cmd);
    void ReadCommand(SDKCmdC &cmd, void *data, DWORD size);
    void ReadCommand(SDKCmdC &cmd, SDKCmdC &data);
    void WriteCommand(SDKCmdC &cmd, const void *data, DWORD size);
    void WriteCommand(SDKCmdC &cmd, SDKCmdC &data);
    // Copies the last command's sense bytes; answers how many.
    LONG GetSenseData(BYTE *buffer, LONG size);

    // ---- large transfer buffer ----
    virtual bool AllocateBuffer(DWORD size);
    BYTE *GetTransferBuffer() const { return m_transfer.AB_BufPointer; }
    DWORD GetTransferLength() const { return m_transfer.AB_BufPointer ? m_transfer.AB_BufLen : 0; }

    // ---- state ----
    bool IsAspiAvailable() const { return bool(m_library); }
    LONG GetAdapterCount() const { return m_adapterCount; }
    bool IsNewerThan44() const { return m_newer; }
    BYTE GetAdapter() const { return m_adapter; }
    BYTE GetTarget() const { return m_target; }
    BYTE GetLun() const { return m_ucLun; }
    WORD GetAlignment() const { return m_alignment; }
    DWORD GetMaxTransfer() const { return m_maxTransfer; }
    const BYTE *GetInquiry(LONG *length) const;

protected:
    // ---- library ----
    SDKLibraryC m_library;
    PFN_SendASPI32Command m_send = nullptr;
    PFN_GetASPI32SupportInfo m_supportInfo = nullptr;
    PFN_GetASPI32Buffer m_getBuffer = nullptr;
    PFN_FreeASPI32Buffer m_freeBuffer = nullptr;
    bool m_newer = false; // library newer than version 4.4

    // ---- adapters ----
    static constexpr LONG kMaxAdapters = 8;
    LONG m_adapterCount = 0;
    bool m_usable[kMaxAdapters] = {};

    // ---- current address and settings ----
    BYTE m_adapter = 0;
    BYTE m_target = 0;
    BYTE m_ucLun = 0;
    DWORD m_flags = 0;
    DWORD m_timeout = 5000;
    WORD m_alignment = 1;
    DWORD m_maxTransfer = 0xFFFFFFFF; // all ones: no limit
    BYTE m_senseLength = ASPI_SENSE_LEN;
    bool m_probing = false; // an inquiry of enumeration or Match is running

    // ---- enumeration ----
    bool m_firstNext = false;

private:
    void release();
    SRB_HAInquiry inquire_adapter(BYTE adapter);
    void update_alignment(const SRB_HAInquiry &inquiry);
    void send_timeout();
    void wait_for(SRB_ExecSCSICmd *srb);
    void abandon_request();
    void forget_inquiry() { m_inquiryLength = 0; }
    bool compare_inquiry(const char *pattern, const char *mask, LONG length) const;
    bool step_address();
    BYTE *inquiry_area();

    // ---- the execute request and its completion event ----
    std::unique_ptr<SRB_ExecSCSICmd> m_srb;
    SDKHandleC m_event;
    // Requests still pending when the user gave up on them: they belong to
    // ASPI until it completes them, so they and their events are never reused.
    struct Abandoned {
        SRB_ExecSCSICmd *srb;
        SDKHandleC event;
    };
    std::vector<Abandoned> m_abandoned;

    // The time-out last sent, and the address it was sent for.
    bool m_timeoutSent = false;
    DWORD m_sentTimeout = 0;
    BYTE m_sentAddress[3] = {};

    // ---- cached inquiry answer: the area is used from its first address
    // aligned to m_alignment ----
    static constexpr LONG kInquiryMax = 255;
    static constexpr LONG kAlignmentMax = 257;
    BYTE m_inquiryArea[kInquiryMax + kAlignmentMax] = {};
    LONG m_inquiryLength = 0;

    ASPI32BUFF m_transfer = {};
};

// Test seam: shortens the wait after a command's time-out (10000 ms) and the
// pause after the user's Retry (5000 ms). Both 0 restore them.
void SDKScsiAspiTestSetWaits(DWORD graceMs, DWORD retryMs);
