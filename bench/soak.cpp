// soak_bench: the shipped layout used for long in one process, as a host
// that opens its scanner again and again does. Each driver cycle loads the
// installed DE550.pxn, creates and starts a driver with the page rotated on
// the filter thread (the simulator's value 13001 at 1, DataOrientation a
// quarter from ScanOrientation), scans two or three flatbed pages, ends the
// driver and frees the module; nothing holds a DLL across cycles, so the
// run time's and the image-processing module's stand-ins load and unload
// with the driver. What the process holds is printed at the start (after a
// few cycles of warm-up), in the middle and at the end.
//
//   soak_bench [--cycles N] [--pages N] [--no-rotation]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dov_hooks.h"
#include "holdings.h"
#include "host_driver.h"
#include "host_scan.h"
#include "host_settings.h"
#include "isis_tags.h"

namespace {

constexpr int kWarmUp = 5;       // the first cycles fill the loader's caches
constexpr LONG kHandleSlack = 8; // what a run may end with beyond its start

struct Options {
    int cycles = 2000;
    int pages = 5000;
    LONG dataOrientation = 2; // 1: no rotation, no filter thread
};

double seconds_since(const LARGE_INTEGER &start)
{
    LARGE_INTEGER now, freq;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&freq);
    return double(now.QuadPart - start.QuadPart) / double(freq.QuadPart);
}

// The scan of one cycle: grey, 100 dpi, the flatbed's smallest page.
HostSettings cycle_settings(LONG pages)
{
    HostSettings s;
    s.samples = 1;
    s.dpi = 100;
    s.pageSize = "A6R - 148 x 105 mm";
    s.pages = pages;
    return s;
}

// One driver cycle with `pages` pages; the sizes of the last page in
// *width and *length. False with a line printed when a step fails.
bool driver_cycle(int cycle, LONG pages, LONG dataOrientation, LONG *width, LONG *length)
{
    HostDriver driver;
    {
        // Held only until the driver holds the simulator itself: the value
        // lives in the simulator's module and is read when the driver starts.
        DovHooks hooks;
        if (!hooks.ok() || !hooks.setSDKDef) {
            printf("cycle %d: the simulator DOV.dll is not installed at %s\n", cycle, DovInstalledPath().c_str());
            return false;
        }
        hooks.setSDKDef(13001, 1);
        std::string error;
        if (!driver.Load(host_installed_driver(), &error)) {
            printf("cycle %d: %s\n", cycle, error.c_str());
            return false;
        }
        if (LONG status = driver.Create()) {
            printf("cycle %d: create answered 0x%lx\n", cycle, static_cast<unsigned long>(status));
            return false;
        }
    }
    if (LONG status = driver.Start()) {
        printf("cycle %d: start answered 0x%lx (is the scanner configured in setscan.ini?)\n", cycle,
               static_cast<unsigned long>(status));
        return false;
    }
    const HostSettings s = cycle_settings(pages);
    std::string refusal;
    if (!host_set_settings(driver, s, &refusal)) {
        printf("cycle %d: %s\n", cycle, refusal.c_str());
        return false;
    }
    if (driver.SetLong(ISIS_TAG_SCAN_ORIENTATION, 1) || driver.SetLong(ISIS_TAG_DATA_ORIENTATION, dataOrientation)) {
        printf("cycle %d: the orientations were refused\n", cycle);
        return false;
    }
    HostPipe pipe;
    pipe.keepBytes = false;
    LONG scanned = 0;
    HostScanFailure failure;
    const LONG code = host_scan(driver, s, pipe, [&](const HostPage &page) {
        ++scanned;
        *width = page.width;
        *length = page.length;
        return true;
    }, &failure);
    if (code || scanned != pages) {
        printf("cycle %d: %s answered %ld after %ld of %ld pages\n", cycle, host_message_name(failure.message),
               long(code), long(scanned), long(pages));
        return false;
    }
    if (LONG status = driver.End()) {
        printf("cycle %d: end answered 0x%lx\n", cycle, static_cast<unsigned long>(status));
        return false;
    }
    return true;
}

void print_holdings(const char *when, int cycle, LONGLONG pages, const Holdings &h)
{
    printf("  %-6s cycle %5d  pages %6lld  handles %5ld  private %9.2f MB  heap %9.2f MB\n", when, cycle, pages,
           long(h.handles), double(h.privateBytes) / (1 << 20), double(h.heapBytes) / (1 << 20));
    fflush(stdout);
}

bool parse(int argc, char **argv, Options *o)
{
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (!strcmp(argv[i], "--cycles") && more)
            o->cycles = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--pages") && more)
            o->pages = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--no-rotation"))
            o->dataOrientation = 1;
        else
            return false;
    }
    return o->cycles > 0 && o->pages >= o->cycles;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parse(argc, argv, &o)) {
        fprintf(stderr, "usage: soak_bench [--cycles N] [--pages N] [--no-rotation]   (pages at least cycles)\n");
        return 2;
    }
    printf("soak: %d driver cycles, %d pages, %s\n", o.cycles, o.pages,
           o.dataOrientation == 1 ? "no rotation" : "rotation on the filter thread");
    // The page as the device delivers it, to tell that the cycles turn it.
    LONG plainWidth = 0, plainLength = 0;
    if (!driver_cycle(0, 1, 1, &plainWidth, &plainLength))
        return 1;
    for (int c = 1; c <= kWarmUp; ++c) {
        LONG w = 0, l = 0;
        if (!driver_cycle(-c, 1, o.dataOrientation, &w, &l))
            return 1;
    }
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    const Holdings first = holdings();
    print_holdings("start", 0, 0, first);
    Holdings middle = first;
    LONGLONG pages = 0;
    for (int c = 1; c <= o.cycles; ++c) {
        // The pages spread over the cycles as evenly as they go.
        const LONG n = LONG(LONGLONG(o.pages) * c / o.cycles - LONGLONG(o.pages) * (c - 1) / o.cycles);
        LONG width = 0, length = 0;
        if (!driver_cycle(c, n, o.dataOrientation, &width, &length))
            return 1;
        const bool turned = o.dataOrientation != 1;
        if (width != (turned ? plainLength : plainWidth) || length != (turned ? plainWidth : plainLength)) {
            printf("cycle %d: the page came out %ld x %ld from %ld x %ld\n", c, long(width),
                   long(length), long(plainWidth), long(plainLength));
            return 1;
        }
        pages += n;
        if (c == (o.cycles + 1) / 2) {
            middle = holdings();
            print_holdings("middle", c, pages, middle);
        }
    }
    const Holdings last = holdings();
    print_holdings("end", o.cycles, pages, last);
    const double s = seconds_since(start);
    printf("  run time %.1f s (%.1f ms a cycle)\n", s, s * 1000 / o.cycles);
    printf("  growth middle to end: handles %+ld, private %+.2f MB, heap %+.2f MB\n",
           long(last.handles - middle.handles), double(last.privateBytes - middle.privateBytes) / (1 << 20),
           double(last.heapBytes - middle.heapBytes) / (1 << 20));
    if (last.handles - first.handles > kHandleSlack) {
        printf("  handles grew by %ld\n", long(last.handles - first.handles));
        return 1;
    }
    return 0;
}
