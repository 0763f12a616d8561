// The filter thread's pieces outside the driver class: the pipe's last
// element FiltMini, the pipe list operations and the input drain.
#pragma once

#include "isis_runtime.h"
#include "pixip.h"
#include "win_handles.h"

class SDKDriverBaseC;

// The private data of FiltMini's element: its owner, whose filter output
// queue receives what leaves the pipe.
struct SDKFiltMiniDataC {
    SDKDriverBaseC *owner;
};
static_assert(sizeof(SDKFiltMiniDataC) == 4, "the owner is one 32-bit word");

// The pipe entry of FiltMini (called by the run time on the filter thread).
LONG WINAPI SDKFiltMini(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2);

// The pipe as a list from its head record; -4501 for a null head, and for
// an element that is not in the pipe (remove). Each answers an ISIS status.
LONG SDKGetLastPipeElement(const PIXNEXTELEMENT *head, PIXNEXTELEMENT *last);
LONG SDKAppendPipeElement(const PIXNEXTELEMENT *head, const PIXNEXTELEMENT *element);
LONG SDKRemovePipeElement(const PIXNEXTELEMENT *head, const PIXNEXTELEMENT *element);

// The filter input read to the scan's end (nothing when `ended`); raises nothing.
void SDKFilterDrainInput(SDKDriverBaseC &driver, bool ended);

// A new empty filter-chain object (through the factory seam); null when the
// class cannot be made. COM initialised by the caller.
SDKComPtrC<IPixFilterChain> SDKCreateEmptyFilterChain();

// Test seam: the dialog template the chooser looks for (null: "PIXIPDIALOG").
// The product never calls it.
void SDKIpDialogTestSetTemplate(const char *name);
