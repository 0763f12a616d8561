// SCSI pass-through to a scanner's Still Image driver: the escapes the driver
// sends with IStiDevice::Escape and the request block of the command escape.
// Statuses are the ASPI request statuses (aspi.h): SS_COMP for a completed
// command, any other value for a failed one.
#pragma once

#include <windows.h>

#include <stddef.h>

enum : DWORD {
    STI_SCSI_ESCAPE_COMMAND = 1,    // in: STI_SCSI_REQUEST
    STI_SCSI_ESCAPE_CAPABILITY = 2, // out: one capability byte
};

// Capability byte: the device identifies itself without an INQUIRY.
#define STI_SCSI_CAP_NO_INQUIRY 1

enum : DWORD {
    STI_SCSI_DIR_NONE = 0,
    STI_SCSI_DIR_IN = 1,
    STI_SCSI_DIR_OUT = 2,
};

#define STI_SCSI_CDB_MAX 10 // command area of the request block

typedef struct STI_SCSI_REQUEST {
    DWORD direction; // STI_SCSI_DIR_*
    BYTE cdb[STI_SCSI_CDB_MAX];
    WORD cdbLength;
    DWORD dataLength;
    void *data;
    BYTE *status;  // the driver writes the command's status here
    DWORD timeout; // 0: the driver's own
} STI_SCSI_REQUEST;

#ifdef __cplusplus
static_assert(sizeof(STI_SCSI_REQUEST) == 32, "STI_SCSI_REQUEST");
static_assert(offsetof(STI_SCSI_REQUEST, cdb) == 4 && offsetof(STI_SCSI_REQUEST, cdbLength) == 14 &&
                  offsetof(STI_SCSI_REQUEST, dataLength) == 16 && offsetof(STI_SCSI_REQUEST, data) == 20 &&
                  offsetof(STI_SCSI_REQUEST, status) == 24 && offsetof(STI_SCSI_REQUEST, timeout) == 28,
              "STI_SCSI_REQUEST offsets");
#endif
