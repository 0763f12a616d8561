// The device path of scan_bench (device_path.cpp).
#pragma once

#include <windows.h>

struct DevicePathResult {
    double rate = 0;     // bytes per second, best run
    LONGLONG bytes = 0;  // one page
    double tagGetUs = 0; // one PIX_TAG_GET_LONG through the driver's PixMain
};

// Scans `runs` pages; false (with a line printed) when the driver or the
// scan fails.
bool bench_device_path(int runs, DevicePathResult *result);
