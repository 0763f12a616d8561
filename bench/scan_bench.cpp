// scan_bench: how fast the scan data path is. A framework test driver
// delivers chunks copied from a source buffer, as a device's data sink does;
// an application thread takes them through PixMain with PIX_DRV_DATA and
// the next pipe element receives them. For the bare path and for each
// fix-up layer at work it prints megabytes per second of device data, next
// to an in-process memcpy of the same total in the same chunk size, and the
// ratio to it; then the time of a tag get through PixMain and the peak of
// the bytes queued against the byte limit.
//
//   scan_bench [--mb N] [--runs N]

#include "isis.h"
#include "pixmain.h"
#include "scan_driver.h"
#include "device_path.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr LONG kChunk = 65536;         // one device chunk, the largest data message
constexpr WORD kRead = 65535;          // the largest PIX_DRV_DATA request
constexpr LONG kSourceSize = 8 << 20;  // the device's buffer the chunks are copied from
constexpr int kTagGets = 20000;
constexpr LONG kKeptPageMb = 24;       // the most a path that keeps the page scans
constexpr WORD kThreshType = 4165, kDataOrientation = 276;
constexpr LONG kColourWidth = 2048;

struct Options {
    LONG megabytes = 128;
    int runs = 5;
    bool device = true;
};

// The next element: counts what reaches it.
LONGLONG g_received = 0;
LONG WINAPI next_entry(LPVOID, DWORD message, LONG lParam1, LONG)
{
    if (message == PIX_DRV_DATA)
        g_received += LOWORD(lParam1);
    return 0;
}

double seconds_since(const LARGE_INTEGER &start)
{
    LARGE_INTEGER now, freq;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&freq);
    return double(now.QuadPart - start.QuadPart) / double(freq.QuadPart);
}

LARGE_INTEGER now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

// One kind of data: the application's settings and the device's own form.
struct Path {
    const char *name;
    std::vector<std::pair<WORD, LONG>> settings;
    std::vector<ScriptTag> device;
    LONG alignment = 1;
    bool gray4 = false;
    bool planes = false; // the device sends colour planes in turn
    bool keepsPage = false; // timed from the page's start, on a page of at most kKeptPageMb
};

// The colour window of the paths that keep the page: its length from the total.
std::vector<std::pair<WORD, LONG>> colour_page(LONG megabytes, std::vector<std::pair<WORD, LONG>> more)
{
    std::vector<std::pair<WORD, LONG>> s = {{STAG_SAMPLES, 3},
                                            {STAG_PHOTOMETRIC, 2},
                                            {STAG_IMAGE_WIDTH, kColourWidth},
                                            {STAG_IMAGE_LENGTH, LONG((LONGLONG(megabytes) << 20) / (kColourWidth * 3))}};
    s.insert(s.end(), more.begin(), more.end());
    return s;
}

std::vector<Path> paths(LONG megabytes)
{
    const LONG kept = std::min(megabytes, kKeptPageMb);
    return {
        {"bare path", {}, {}},
        {"photometric inversion", {{STAG_PHOTOMETRIC, 1}}, {}},
        {"4-bit grey packing", {{STAG_BITS, 4}, {STAG_IMAGE_WIDTH, 2000}}, {{STAG_BITS, 8, false}}, 1, true},
        {"pad stripping (2001 in 2004)", {{STAG_IMAGE_WIDTH, 2001}}, {}, 4},
        {"plane-line interleave",
         {{STAG_SAMPLES, 3}, {STAG_PHOTOMETRIC, 2}, {STAG_PLANAR, 5000}, {STAG_IMAGE_WIDTH, 2048}},
         {}},
        {"palette reduction", {{STAG_PHOTOMETRIC, 3}}, {{STAG_SAMPLES, 3, false}, {STAG_PLANAR, 1, false}}},
        {"colour-plane order", {}, {}, 1, false, true},
        {"thresholding (colour to 1 bit)", colour_page(kept, {}), {{kThreshType, 5, false}}, 1, false, false, true},
        {"rotation, filter thread (24-bit)", colour_page(kept, {{kDataOrientation, 2}}), {}, 1, false, false, true},
    };
}

class Bench {
public:
    explicit Bench(const Options &o) : options_(o), source_(size_t(kSourceSize)), buffer_(kRead)
    {
        for (size_t i = 0; i < source_.size(); ++i)
            source_[i] = BYTE(i * 7 + (i >> 9));
    }

    bool Start()
    {
        const FixtureChoice orientations = FixtureChoice::MakeList({1, 2, 3, 4}, 1);
        scan_extra_tags() = {{"ScanOrientation", 275, 'L', orientations}, {"DataOrientation", kDataOrientation, 'L', orientations}};
        DWORD record[4] = {0, 0, 0, 0};
        if (PixMain(nullptr, PIX_DRV_NDRIVER, 0, LONG(INT_PTR(record))) != 0)
            return false;
        block_ = reinterpret_cast<PIXHANDLEBLOCK *>(record[2]);
        driver_ = static_cast<ScanTestDriver *>(block_->driver);
        if (Call(PIX_DRV_SDRIVER, 0, 0) != 0)
            return false;
        if (driver_->m_thresholder.Load())
            driver_->m_thresholder.Open();
        PIXNEXTELEMENT next = {next_entry, 0, reinterpret_cast<LPVOID>(0x1234), 0};
        return Call(PIX_DRV_SETNEXT, LONG(INT_PTR(&next)), 0) == 0;
    }

    void End()
    {
        driver_->m_thresholder.Close();
        PixMain(block_, PIX_DRV_EDRIVER, 0, 0);
    }

    LONGLONG Total() const { return LONGLONG(options_.megabytes) << 20; }
    LONGLONG Total(const Path &p) const { return p.keepsPage ? LONGLONG(std::min(options_.megabytes, kKeptPageMb)) << 20 : Total(); }

    // memcpy of the total in chunks, from the source into one buffer.
    double Memcpy()
    {
        double best = 0;
        std::vector<BYTE> target(kChunk);
        for (int run = 0; run < options_.runs; ++run) {
            LARGE_INTEGER start = now();
            LONG at = 0;
            for (LONGLONG done = 0; done < Total(); done += kChunk) {
                if (at + kChunk > kSourceSize)
                    at = 0;
                memcpy(target.data(), source_.data() + at, kChunk);
                at += kChunk;
            }
            best = std::max(best, double(Total()) / seconds_since(start));
        }
        sink_ = target[size_t(kChunk / 2)];
        return best;
    }

    // Device bytes per second through the data path to the next element.
    double DataPath(const Path &p, bool &ok)
    {
        double best = 0;
        ok = true;
        for (int run = 0; run < options_.runs && ok; ++run) {
            Call(PIX_TAG_SET_DEFAULT, 0, 0);
            for (const auto &s : p.settings)
                Call(PIX_TAG_SET_LONG, s.first, s.second);
            driver_->m_caps.alignment3300 = p.alignment;
            driver_->m_caps.gray4BitStandard = p.gray4;
            ScriptWindow w;
            w.source = source_.data();
            w.sourceSize = kSourceSize;
            w.sourceChunk = kChunk;
            w.sourceChunks = LONG(Total(p) / kChunk);
            w.tags = p.device;
            w.cyclePlanes = p.planes;
            {
                std::lock_guard<std::mutex> g(scan_script_lock());
                scan_script() = ScanScript();
                scan_script().windows = {w};
            }
            driver_->m_qScan.Bytes().ResetPeak();
            g_received = 0;
            LARGE_INTEGER start = now();
            LONG status = Call(PIX_DRV_SPAGE, 0, 0);
            if (status == 0)
                status = Call(PIX_DRV_FORWARD, 0, 0);
            if (!p.keepsPage) {
                start_ = std::min(start_, seconds_since(start));
                start = now(); // the data path from the window's first data on
            }
            while (status == 0 || status > 0)
                status = Call(PIX_DRV_DATA, kRead, LONG(INT_PTR(buffer_.data())));
            double s = seconds_since(start);
            peak_ = std::max(peak_, driver_->m_qScan.Bytes().GetPeak());
            if (status != LONG(DWORD(PIX_ERR_END_OF_ZONE) << 16) || g_received == 0) {
                printf("  %s: the scan ended with status 0x%08lx after %lld bytes\n", p.name, DWORD(status),
                       g_received);
                ok = false;
            }
            Call(PIX_DRV_ESTACK, 0, 0);
            best = std::max(best, double(Total(p)) / s);
        }
        return best;
    }

    // Microseconds of one PIX_TAG_GET_LONG through PixMain.
    double TagGet()
    {
        LONG value = 0;
        LARGE_INTEGER start = now();
        for (int i = 0; i < kTagGets; ++i)
            Call(PIX_TAG_GET_LONG, STAG_BITS, LONG(INT_PTR(&value)));
        return seconds_since(start) * 1e6 / kTagGets;
    }

    DWORD Peak() const { return peak_; }
    double StartSeconds() const { return start_; }
    LONG Limit() const { return driver_->m_caps.scanAheadBytes; }

private:
    LONG Call(DWORD message, LONG lParam1, LONG lParam2) { return PixMain(block_, message, lParam1, lParam2); }

    Options options_;
    std::vector<BYTE> source_;
    std::vector<BYTE> buffer_;
    PIXHANDLEBLOCK *block_ = nullptr;
    ScanTestDriver *driver_ = nullptr;
    DWORD peak_ = 0;
    double start_ = 1e9; // the quickest start page up to the first data
    volatile BYTE sink_ = 0;
};

bool parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--mb") && i + 1 < argc)
            o.megabytes = std::max(1L, atol(argv[++i]));
        else if (!strcmp(argv[i], "--runs") && i + 1 < argc)
            o.runs = std::max(1, atoi(argv[++i]));
        else if (!strcmp(argv[i], "--no-device"))
            o.device = false;
        else {
            fprintf(stderr, "usage: scan_bench [--mb N] [--runs N] [--no-device]\n");
            return false;
        }
    }
    return true;
}

double mb(double bytes) { return bytes / (1 << 20); }

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parse(argc, argv, options))
        return 2;
    Bench bench(options);
    if (!bench.Start()) {
        fprintf(stderr, "scan_bench: the driver did not start\n");
        return 1;
    }
    printf("scan data path: %ld MB in %ld-byte chunks, read %u bytes at a time, best of %d runs\n\n",
           options.megabytes, kChunk, unsigned(kRead), options.runs);
    const double copy = bench.Memcpy();
    printf("  %-32s %9.1f MB/s\n", "memcpy", mb(copy));
    bool allOk = true;
    double bare = 0;
    for (const Path &p : paths(options.megabytes)) {
        bool ok = false;
        double rate = bench.DataPath(p, ok);
        allOk = allOk && ok;
        if (bare == 0)
            bare = rate;
        printf("  %-32s %9.1f MB/s   %5.2f of memcpy\n", p.name, mb(rate), rate / copy);
    }
    printf("\n  %-30s %9.2f us\n", "tag get through PixMain", bench.TagGet());
    printf("  %-30s %9.2f ms\n", "start page to the first data", bench.StartSeconds() * 1000);
    printf("  %-30s %9.0f KB of %ld KB\n", "peak bytes queued", double(bench.Peak()) / 1024,
           bench.Limit() / 1024);
    bool fast = bare >= copy / 2;
    printf("\n  bare path %s half of memcpy's rate\n", fast ? "reaches" : "does NOT reach");
    bench.End();
    if (options.device) {
        printf("\nDE550.pxn over the simulated DOV.dll: a colour flatbed page at 300 dpi, best of %d\n"
               "(the simulator draws every row it delivers: a floor for the driver's part)\n\n",
               std::min(options.runs, 3));
        DevicePathResult device;
        if (bench_device_path(std::min(options.runs, 3), &device)) {
            printf("  %-30s %9.1f MB/s   %5.2f of memcpy (%.1f MB a page)\n", "sink to next element",
                   mb(device.dataRate), device.dataRate / copy, mb(double(device.bytes)));
            printf("  %-30s %9.1f MB/s   %5.2f of memcpy\n", "the page with its start", mb(device.rate),
                   device.rate / copy);
            printf("  %-30s %9.2f ms\n", "start page to the first data", device.startMs);
            printf("  %-30s %9.2f us\n", "tag get through PixMain", device.tagGetUs);
        } else
            allOk = false;
    }
    return allOk ? 0 : 1;
}
