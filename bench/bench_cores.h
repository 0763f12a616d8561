// The two cores scan_bench runs on (bench_cores.cpp): the application's
// thread on one, the device side's threads (the driver's scan and filter
// threads, the ring's producer) on the other, the same two for every run,
// so that a figure and its reference meet the same caches and hand-offs.
#pragma once

#include <windows.h>

struct BenchCores {
    int app = -1;    // the application's core
    int device = -1; // the device side's core
    DWORD_PTR process = 0; // the process's mask before the hold
    DWORD_PTR AppMask() const { return DWORD_PTR(1) << app; }
    DWORD_PTR DeviceMask() const { return DWORD_PTR(1) << device; }
};

// Two cores of the process's mask: `wanted` ("A,B", may be null) when both
// are in it, else two on different physical cores, past core 0 where the
// mask has more. False (with a line printed) when fewer than two are there.
bool cores_pick(const char *wanted, BenchCores *cores);

// Holds the process to the two cores and the calling (application's) thread
// to its own; false (with a line printed) when Windows refuses.
bool cores_hold(const BenchCores &cores);

// Puts every other thread of the process on the device side's core; for
// threads the driver has just started.
void cores_pin_others(const BenchCores &cores);

// Gives the process and the calling thread back the cores it had.
void cores_release(const BenchCores &cores);
