// Helpers of the device layer's driver folder (the dialogs above it take
// the pointer helpers too).
#pragma once

#include <windows.h>

#include <new>

#include "driver_log.h"
#include "isis.h"
#include "raise.h"

// Further statuses of the device layer.
enum : LONG {
    DAD_ERR_BUSY = -4431,                 // arrival or removal during a scan
    DAD_ERR_LOCK = -4542,                 // the device lock was not obtained
    DAD_ERR_FEEDER_NOT_CONNECTED = -4804, // no feeder unit
};

// The pointer in a message value.
template <class T> T *DadPointer(LONG value) { return reinterpret_cast<T *>(static_cast<INT_PTR>(value)); }
inline LONG DadValue(const void *p) { return LONG(reinterpret_cast<INT_PTR>(p)); }

// Tag number (low 16 bits) and index (high 16 bits) of a message value.
inline WORD DadTagOf(LONG lParam1) { return LOWORD(DWORD(lParam1)); }
inline WORD DadIndexOf(LONG lParam1) { return HIWORD(DWORD(lParam1)); }

// The tag messages that the driver's own tags can answer (the local tag API).
bool DadIsLocalTagMessage(WORD message);

// The scanner-control library's answer in the ISIS form: 0 and negative
// ISIS codes pass as they are. A positive value or an HRESULT, where the
// contract expects 0 for success, is a failure: logged with its raw value
// and answered as the nearest ISIS code (-4500, -4501) or -4433.
LONG DadLibraryStatus(const char *call, LONG answer);

// A failed step of the device layer: "<call> error <status>".
#define DAD_LOG_CALL_ERROR(call, status) WriteDriverLog("%s error %d", call, int(status))
