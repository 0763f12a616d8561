/*
 * Looks up command lengths, the Shift+Ctrl state and an owner window.
 */
#include "scsi_private.h"

#include "driver_base.h"

LONG scsi_cdb_length(BYTE opcode)
{
    static const LONG kByGroup[8] = {6, 10, 10, 0, 0, 12, 6, 10};
    // 0x28 >> 5 is 1, so 10 bytes.
    return kByGroup[opcode >> 5];
}

bool scsi_shift_ctrl_down() { return GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) < 0; }

HWND scsi_owner_window(SDKDriverBaseC *driver) { return driver ? driver->m_ownerWindow : nullptr; }
