// SDKScsiStiC: the device operations over the Windows Still Image service.
// Each SCSI command block goes to the scanner's STI driver through the STI
// command escape. Connections that are not STI devices ("SCSI ...") are
// handed to the ASPI transport, whose devices are listed only when no STI
// device is. "None" is the simulated connection. Failures are raised as ISIS
// statuses. One command at a time; callers serialise.
//
// Connection names: "None", "STI - " and the last four characters of an STI
// device's internal name, or an ASPI address.
#pragma once

#include "scsi_aspi.h"
#include "sti_scsi.h"
#include "sti_service.h"

#include <memory>

class SDKScsiStiC : public virtual SDKDeviceC, public virtual SDKScsiAspiC {
public:
    SDKScsiStiC();
    ~SDKScsiStiC() override;

    // ---- connection ----
    void Init(DWORD flags) override;
    void Uninit() override;
    void Rescan() override;
    void Open(const char *connection) override;
    void Close() override;
    DWORD SetTimeout(DWORD milliseconds) override; // answers the value given

    // ---- enumeration ----
    void IterateBegin() override;
    bool IterateNext(std::string &name, std::string &description) override;

    // ---- identification ----
    bool Match(const char *pattern, const char *mask, LONG length) override;
    // True for the STI device name of this driver's scanner; the device
    // layer decides.
    bool MatchSTI(const char *stiName) override = 0;
    void Inquire(LONG length);

    // ---- commands; redirected to ASPI for an ASPI connection ----
    LONG Read(void *buffer, LONG length) override;
    void Send(const void *buffer, LONG length) override;
    // `status`: a command's status byte, or null.
    void CheckStatus(LONG error, BYTE *status) override;
    // `cdbLength` 0 takes the opcode's; flags 0x08 data in, 0x10 data out.
    virtual void ExecCdb(const BYTE *cdb, void *data, DWORD dataLength, BYTE flags);
    virtual void Exec(const BYTE *cdb, LONG cdbLength, void *data, DWORD dataLength, BYTE flags);
    void ExecCommand(SDKCmdC &cmd);
    void ReadCommand(SDKCmdC &cmd, void *data, DWORD size);
    void ReadCommand(SDKCmdC &cmd, SDKCmdC &data);
    void WriteCommand(SDKCmdC &cmd, const void *data, DWORD size);
    void WriteCommand(SDKCmdC &cmd, SDKCmdC &data);

    // ---- for the device layer ----
    // Locks the open STI device; true when locked or nothing to lock.
    bool LockDevice(DWORD timeout);
    void UnlockDevice();
    // An escape to the open STI device; STIERR_NOT_INITIALIZED when none is.
    HRESULT Escape(void *in, DWORD inSize, DWORD function, void *out, DWORD outSize);
    // The supported scanner names, once the STI service was made; null before.
    SDKStiNameC *GetSTIDeviceNames(LONG *count);

    // ---- state ----
    bool IsRedirected() const { return m_redirect; }
    bool IsStiOpen() const { return m_sti && m_sti->IsOpen(); }
    const BYTE *GetStiInquiry(LONG *length) const;
    const BYTE *GetStiSense() const { return m_sense; }

protected:
    static constexpr DWORD kLockTimeout = 1000;

    std::unique_ptr<SDKStiC> m_sti; // made on first need
    bool m_redirect = false;        // the connection is an ASPI one

    // ---- enumeration ----
    bool m_stiFirstNext = false;
    bool m_stiListed = false; // an STI device was listed (busy ones too)
    bool m_aspiBegun = false;
    LONG m_stiIndex = 0;

    // ---- probing ----
    bool m_stiProbing = false; // IterateNext is trying a device
    bool m_busy = false;       // a probing open found the device locked

    // ---- the command escape's request block and what the driver fills ----
    STI_SCSI_REQUEST m_request = {};
    BYTE m_status = 0;
    BYTE m_sense[64] = {};

    // ---- cached inquiry answer ----
    BYTE m_stiInquiry[255] = {};
    LONG m_stiInquiryLength = 0;

private:
    SDKStiC &sti();
    void release_sti();
};
