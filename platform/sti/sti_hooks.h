// Test hooks of the sti.dll stand-in. The driver never calls these; tests
// load the installed library by its full path and find them by name.
#pragma once

#include <windows.h>

// One still-image device: an emulated SCSI scanner behind its STI driver.
// Its command escape answers INQUIRY, REQUEST SENSE and READ (bytes counting
// up from 0) and completes every other command.
typedef struct StiTestDevice {
    char internalName[64];
    char description[128];
    BYTE inquiry[36];
    LONG createResult; // HRESULT of CreateDevice (0: S_OK)
    LONG lockResult;   // HRESULT of LockDevice (0: S_OK)
    BYTE capability;   // answer to the capability escape
    LONG failOpcode;   // a command with this opcode answers failStatus (-1: none)
    BYTE failStatus;
    BYTE senseStatus;  // status of REQUEST SENSE (0: completed)
    BYTE sense[18];
} StiTestDevice;

// One escape a device received.
typedef struct StiTestEscape {
    LONG device; // index in the device table
    DWORD function;
    DWORD inSize;
    DWORD direction; // command escape: the request block's fields
    BYTE cdb[10];
    WORD cdbLength;
    DWORD dataLength;
    DWORD timeout;
    BYTE status; // status answered
} StiTestEscape;

// What happened to a device's objects.
typedef struct StiTestDeviceState {
    LONG creates;     // successful CreateDevice calls
    LONG live;        // device objects not yet released
    LONG lockCalls;
    LONG unlockCalls;
    BOOL locked;
} StiTestDeviceState;

typedef void(WINAPI *StiTestResetFn)(void);
typedef LONG(WINAPI *StiTestAddDeviceFn)(const StiTestDevice *device);
// The device that "launched" the application (null: none).
typedef void(WINAPI *StiTestSetLaunchDeviceFn)(LPCSTR internalName);
// Number of journalled escapes; fills *escape for index < count.
typedef LONG(WINAPI *StiTestJournalFn)(LONG index, StiTestEscape *escape);
// Fills *state for a device index; false for an unknown index.
typedef BOOL(WINAPI *StiTestGetDeviceStateFn)(LONG index, StiTestDeviceState *state);
// Still-image objects (IStillImage and devices) not yet released.
typedef LONG(WINAPI *StiTestLiveObjectsFn)(void);
// Number of successful StiCreateInstanceW calls.
typedef LONG(WINAPI *StiTestInstancesFn)(void);
