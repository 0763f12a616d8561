// The device path of scan_bench (device_path.cpp).
#pragma once

#include <windows.h>

struct DevicePathResult {
    double rate = 0;     // bytes per second from the page's start, best run
    double dataRate = 0; // bytes per second from its first data on, best run
    double startMs = 0;  // page start to its first data, quickest run
    LONGLONG bytes = 0;  // one page
    double tagGetUs = 0; // one PIX_TAG_GET_LONG through the driver's PixMain
};

// Scans `runs` pages; false (with a line printed) when the driver or the
// scan fails.
bool bench_device_path(int runs, DevicePathResult *result);
