// The device path of scan_bench: the installed DE550.pxn over the installed
// simulator DOV.dll, a colour flatbed page at 300 dpi taken through PixMain by
// a next element that only counts the bytes. The simulator draws each row
// before its sink gets it, so the rate is a floor for the driver's part.
#include "device_path.h"

#include <cstdio>
#include <string>

#include "host_driver.h"
#include "host_scan.h"

namespace {

double seconds(const LARGE_INTEGER &start)
{
    LARGE_INTEGER now, freq;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&freq);
    return double(now.QuadPart - start.QuadPart) / double(freq.QuadPart);
}

} // namespace

bool bench_device_path(int runs, DevicePathResult *result)
{
    *result = DevicePathResult();
    HostDriver driver;
    std::string error;
    if (!driver.Load(host_installed_driver(), &error)) {
        printf("  device path: %s\n", error.c_str());
        return false;
    }
    if (driver.Create() < 0 || driver.Start() < 0) {
        printf("  device path: the driver did not start (is the scanner configured in setscan.ini?)\n");
        return false;
    }
    HostSettings settings; // flatbed, colour, 300 dpi, one page
    std::string refusal;
    if (!host_set_settings(driver, settings, &refusal)) {
        printf("  device path: %s\n", refusal.c_str());
        return false;
    }
    HostPipe pipe;
    pipe.keepBytes = false;
    HostScanFailure failure;
    for (int run = 0; run < runs; ++run) {
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        LONGLONG bytes = 0;
        LONG code = host_scan(driver, settings, pipe, [&](const HostPage &) {
            bytes = pipe.byteCount;
            return true;
        }, &failure);
        // pipe.firstData and lastData now hold the page's data times.
        double s = seconds(start);
        if (code || bytes == 0) {
            printf("  device path: %s failed with %ld\n", host_message_name(failure.message), long(code));
            return false;
        }
        result->bytes = bytes;
        if (s > 0 && double(bytes) / s > result->rate)
            result->rate = double(bytes) / s;
        LARGE_INTEGER freq;
        QueryPerformanceFrequency(&freq);
        double data = double(pipe.lastData - pipe.firstData) / double(freq.QuadPart);
        if (data > 0 && double(bytes) / data > result->dataRate)
            result->dataRate = double(bytes) / data;
        double startMs = double(pipe.firstData - start.QuadPart) * 1000 / double(freq.QuadPart);
        if (run == 0 || startMs < result->startMs)
            result->startMs = startMs;
    }
    constexpr int kTagGets = 2000;
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < kTagGets; ++i) {
        LONG value = 0;
        driver.GetLong(ISIS_TAG_BITS_PER_SAMPLE, &value);
    }
    result->tagGetUs = seconds(start) * 1e6 / kTagGets;
    driver.End();
    return true;
}
