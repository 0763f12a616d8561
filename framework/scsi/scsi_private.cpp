#include "scsi_private.h"

#include "aspi.h"
#include "device.h"

LONG scsi_cdb_length(BYTE opcode)
{
    static const LONG kByGroup[8] = {6, 10, 10, 0, 0, 12, 6, 10};
    return kByGroup[opcode >> 5];
}

bool scsi_shift_ctrl_down() { return GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) < 0; }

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
