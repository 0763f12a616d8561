// Helpers shared by the two SCSI transports (ASPI and STI); private to them.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

#include "isis.h"
#include "raise.h"
#include "scope.h"
#include "scsi_cmd.h"
#include "trace.h"

class SDKDeviceHostC;

// Direction flags of a command, as ASPI writes them.
constexpr BYTE SCSI_DATA_IN = 0x08;
constexpr BYTE SCSI_DATA_OUT = 0x10;

// Length of a command block by its opcode's group (opcode >> 5); 0 for the
// groups that have none (3 and 4).
LONG scsi_cdb_length(BYTE opcode);

// The checks of a command that both transports make before it goes out:
// a bad parameter for a missing command block, a missing buffer of a
// length, and a command length that the request block (`maxLength` bytes)
// cannot hold; a bad adapter after the buffer check when the transport
// cannot send. A length of 0 is the opcode's; answers the command's length.
LONG scsi_checked_cdb_length(const BYTE *cdb, LONG cdbLength, const void *data, DWORD dataLength, LONG maxLength,
                             bool canSend = true);

// The simulated connection's answer to any command: the bytes read are zeros.
inline void scsi_simulated_exec(void *data, DWORD dataLength, BYTE flags)
{
    if ((flags & SCSI_DATA_IN) && data)
        memset(data, 0, dataLength);
}

// The status of a request block that did not complete: pending, aborted,
// invalid command or adapter, no device, else failed.
LONG scsi_srb_failure(BYTE status);

// True while Shift and Ctrl are both held down: the user asks for the
// simulated connection, or for ASPI without adapters.
bool scsi_shift_ctrl_down();

// The first entry of an enumeration (`first` is cleared): the simulated
// connection while Shift and Ctrl are held down, else none.
bool scsi_simulated_entry(bool &first, std::string &name, std::string &description);

// The window that owns the boxes a transport shows (the driver's owner
// window; none without a driver).
HWND scsi_owner_window(SDKDeviceHostC *driver);

// The traced command forms of both transports. `exec` runs one command:
// exec(cdb, cdbLength, data, dataLength, flags); the command length of 0
// asks for the opcode's.
template <class Exec> void scsi_exec_command(Exec exec, SDKCmdC &cmd)
{
    SDKPrintfCat(SDK_TRACE_SCSI_CMD, "Exececute Commmand:\n");
    cmd.Dump(SDK_TRACE_SCSI_CMD);
    exec(cmd.GetBuffer(), cmd.GetSize(), nullptr, 0, BYTE(0));
}

template <class Exec> void scsi_read_command(Exec exec, SDKCmdC &cmd, void *data, DWORD size)
{
    SDKPrintfCat(SDK_TRACE_SCSI_CMD, "Read Data Command:\n");
    cmd.Dump(SDK_TRACE_SCSI_CMD);
    if (size)
        SDKPrintfCat(SDK_TRACE_SCSI_CMD, "** Attempting to read %u bytes\n", unsigned(size));
    exec(cmd.GetBuffer(), cmd.GetSize(), data, size, SCSI_DATA_IN);
    SDKPrintfCat(SDK_TRACE_SCSI_DATA, "Returned Data:\n");
    SDKTraceDump(SDK_TRACE_SCSI_DATA, "Read Data", data, LONG(size));
}

template <class Exec> void scsi_read_command(Exec exec, SDKCmdC &cmd, SDKCmdC &data)
{
    SDKPrintfCat(SDK_TRACE_SCSI_CMD, "Read Data Command:\n");
    cmd.Dump(SDK_TRACE_SCSI_CMD);
    exec(cmd.GetBuffer(), cmd.GetSize(), data.GetBuffer(), DWORD(data.GetSize()), SCSI_DATA_IN);
    SDKPrintfCat(SDK_TRACE_SCSI_DATA, "Returned Data:\n");
    data.Dump(SDK_TRACE_SCSI_DATA);
}

template <class Exec> void scsi_write_command(Exec exec, SDKCmdC &cmd, const void *data, DWORD size)
{
    SDKPrintfCat(SDK_TRACE_SCSI_CMD, "Write Command:\n");
    cmd.Dump(SDK_TRACE_SCSI_CMD);
    if (size)
        SDKPrintfCat(SDK_TRACE_SCSI_CMD, "** Attempting to write %u bytes\n", unsigned(size));
    SDKTraceDump(SDK_TRACE_SCSI_DATA, "Write Data", data, LONG(size));
    exec(cmd.GetBuffer(), cmd.GetSize(), const_cast<void *>(data), size, SCSI_DATA_OUT);
}

template <class Exec> void scsi_write_command(Exec exec, SDKCmdC &cmd, SDKCmdC &data)
{
    SDKPrintfCat(SDK_TRACE_SCSI_CMD, "Write Command:\n");
    cmd.Dump(SDK_TRACE_SCSI_CMD);
    SDKPrintfCat(SDK_TRACE_SCSI_DATA, "Write Data:\n");
    data.Dump(SDK_TRACE_SCSI_DATA);
    exec(cmd.GetBuffer(), cmd.GetSize(), data.GetBuffer(), DWORD(data.GetSize()), SCSI_DATA_OUT);
}
