// Test seams of the scan pipeline. The driver never calls these.
#pragma once

// While set, the scan pipeline cannot create threads (as when the system
// refuses one).
void SDKScanTestFailThreads(bool fail);
