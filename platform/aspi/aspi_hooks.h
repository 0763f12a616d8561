// Test hooks of the wnaspi32.dll stand-in. The driver never calls these; tests
// load the installed library by its full path and find them by name.
#pragma once

#include <windows.h>

#include "aspi.h"

// One host adapter: what its host adapter inquiry answers.
typedef struct AspiTestAdapter {
    BYTE scsiId;         // 0xFF: the adapter is not usable
    BYTE inquiryStatus;  // SRB status of its host adapter inquiry; 0 means SS_COMP
    char identifier[17]; // HA_Identifier
    BYTE unique[16];     // HA_Unique
} AspiTestAdapter;

// One device on an adapter: an emulated SCSI scanner. It answers INQUIRY,
// REQUEST SENSE, READ (bytes counting up from 0) and accepts every other command.
typedef struct AspiTestDevice {
    BYTE adapter;
    BYTE target;
    BYTE lun;
    BYTE inquiry[36];
    BYTE sense[ASPI_SENSE_LEN];
} AspiTestDevice;

// One request the library received.
typedef struct AspiTestSrb {
    const void *request; // the caller's request block
    BYTE command;        // SRB_Cmd
    BYTE adapter;
    BYTE target; // execute and time-out requests
    BYTE lun;
    BYTE flags;
    BYTE cdbLength;
    BYTE senseLength;
    BYTE cdb[ASPI_CDB_MAX];
    DWORD bufferLength;
    DWORD timeout; // SC_GETSET_TIMEOUTS: seconds
    const void *aborted; // SC_ABORT_SRB: the request to abort
} AspiTestSrb;

#define ASPI_TEST_ANY_OPCODE (-1)

typedef void(WINAPI *AspiTestResetFn)(void);
// Status byte answered by GetASPI32SupportInfo (SS_COMP after a reset).
typedef void(WINAPI *AspiTestSetSupportFn)(BYTE status);
typedef LONG(WINAPI *AspiTestAddAdapterFn)(const AspiTestAdapter *adapter);
typedef LONG(WINAPI *AspiTestAddDeviceFn)(const AspiTestDevice *device);
// Execute requests of that opcode (or of any) complete with these statuses
// instead of being emulated; a check condition also fills the sense area.
typedef void(WINAPI *AspiTestSetStatusFn)(LONG opcode, BYTE srbStatus, BYTE haStatus, BYTE targetStatus);
// Execute requests of that opcode stay pending: they complete after
// `completeAfterMs`, or hang when it is negative; an abort request for a hung
// one completes it as aborted after `abortAfterMs` (never when negative).
typedef void(WINAPI *AspiTestSetPendingFn)(LONG opcode, LONG completeAfterMs, LONG abortAfterMs);
// Completes every hung request as aborted now; answers how many there were.
typedef LONG(WINAPI *AspiTestCompleteHungFn)(void);
typedef LONG(WINAPI *AspiTestHungCountFn)(void);
// Number of journalled requests; fills *srb for index < count.
typedef LONG(WINAPI *AspiTestJournalFn)(LONG index, AspiTestSrb *srb);
// GetASPI32Buffer succeeds for sizes up to `bytes` (0 after a reset).
typedef void(WINAPI *AspiTestSetBufferLimitFn)(DWORD bytes);
// Number of sizes GetASPI32Buffer was asked for; fills *size for index < count.
typedef LONG(WINAPI *AspiTestBufferRequestsFn)(LONG index, DWORD *size);
typedef LONG(WINAPI *AspiTestLiveBuffersFn)(void);
