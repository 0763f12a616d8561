// Driver lifecycle, capability probe, window geometry and page counters:
// the slots' least defaults, until those parts are built.
#include "driver_base.h"

#include "raise.h"
#include "trace.h"

void SDKDriverBaseC::NewDriver() { SDKPrintfCat(SDK_TRACE_ISIS_MSG, "NewDriver\n"); }
void SDKDriverBaseC::StartDriver() { SDKPrintfCat(SDK_TRACE_ISIS_MSG, "StartDriver\n"); }
void SDKDriverBaseC::EndDriver() { SDKPrintfCat(SDK_TRACE_ISIS_MSG, "EndDriver\n"); }

void SDKDriverBaseC::DriverPerms(const char *model, DWORD permissions)
{
    SDKPrintfCat(SDK_TRACE_ISIS_MSG, "DriverPerms(model=%s  dwDrvPerm=0x%lx)", model ? model : "null", permissions);
}

void SDKDriverBaseC::ProbeCapabilities() { SDKPrintf("capability probe: not built"); }

bool SDKDriverBaseC::FitsTurned() { SDKNotSupported("FitsTurned"); }
void SDKDriverBaseC::AxisLimits(LONG, SDKRationalC &, SDKRationalC &) { SDKNotSupported("AxisLimits"); }
void SDKDriverBaseC::PixelLimits(LONG, LONG &, LONG &, LONG &, LONG &) { SDKNotSupported("PixelLimits"); }
LONG SDKDriverBaseC::WindowPixels(LONG, bool) { SDKNotSupported("WindowPixels"); }
LONG SDKDriverBaseC::OrientedWindowPixels(LONG, bool) { SDKNotSupported("OrientedWindowPixels"); }

void SDKDriverBaseC::GetCounterTags(LONG, char *) { SDKNotSupported("GetCounterTags"); }
void SDKDriverBaseC::SetCounterTags(const char *) { SDKNotSupported("SetCounterTags"); }
