// Test seams of the scan pipeline. The driver never calls these.
#pragma once

#include <windows.h>

// While set, the scan pipeline cannot create threads (as when the system
// refuses one).
void SDKScanTestFailThreads(bool fail);
// The threads start `starts` more times, then cannot start (-1: no failure).
void SDKScanTestFailThreadsAfter(LONG starts);

// The drain's time-out for the scan thread to end (0: the built-in 30 s).
void SDKScanTestSetDrainTimeout(DWORD ms);
