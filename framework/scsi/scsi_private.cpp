/*
 * Checks and conversions the SCSI transports share around a command: the block's length is settled
 * before it goes out, and a failed status is turned into a PIX_ERR code. Bad input is raised, not
 * returned, so a length that comes back is known to fit the caller's request block. Nothing here
 * keeps state between calls.
 */
#include "scsi_private.h"

#include "aspi.h"
#include "device.h"

LONG scsi_cdb_length(BYTE opcode)
{
    // Indexed by the opcode's top three bits: 0x12 falls in group 0 and takes 6 bytes, 0x28 in
    // group 1 and takes 10.
    static const LONG kByGroup[8] = {6, 10, 10, 0, 0, 12, 6, 10};
    return kByGroup[opcode >> 5];
}

LONG scsi_checked_cdb_length(const BYTE *cdb, LONG cdbLength, const void *data, DWORD dataLength, LONG maxLength,
                             bool canSend)
{
    if (!cdb || (!data && dataLength))
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    if (!canSend)
        SDKRaise(PIX_ERR_CMD_BAD_ADAPTER);
    if (cdbLength == 0)
        cdbLength = scsi_cdb_length(cdb[0]);
    if (cdbLength == 0) {
        SDKPrintfCat(SDK_TRACE_SCSI_CMD, "throwing PIX_ERR_PARAM.  Couldn't calculate CDB Length.  must specify");
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    }
    if (cdbLength < 0 || cdbLength > maxLength) {
        SDKPrintfCat(SDK_TRACE_SCSI_CMD, "Command length %ld does not fit the request block\n", cdbLength);
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    }
    return cdbLength;
}

bool scsi_shift_ctrl_down() { return GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) < 0; }

bool scsi_simulated_entry(bool &first, std::string &name, std::string &description)
{
    if (!first)
        return false;
    // Cleared before the keys are read, so one enumeration makes this offer at most once.
    first = false;
    if (!scsi_shift_ctrl_down())
        return false;
    name = "None";
    description = "Simulated Connection";
    return true;
}

HWND scsi_owner_window(SDKDeviceHostC *driver) { return driver ? driver->GetOwnerWindow() : nullptr; }

LONG scsi_srb_failure(BYTE status)
{
    switch (status) {
    case SS_PENDING:
        return PIX_ERR_CMD_PENDING;
    case SS_ABORTED:
        return PIX_ERR_CMD_ABORTED;
    case SS_INVALID_CMD:
        return PIX_ERR_CMD_INVALID;
    case SS_INVALID_HA:
        return PIX_ERR_CMD_BAD_ADAPTER;
    case SS_NO_DEVICE:
        return PIX_ERR_CMD_NO_DEVICE;
    default:
        return PIX_ERR_CMD_FAILED;
    }
}
