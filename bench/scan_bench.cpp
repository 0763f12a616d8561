// scan_bench: how fast the scan data path is. A framework test driver
// delivers chunks copied from a source buffer, as a device's data sink does;
// an application thread takes them through PixMain with PIX_DRV_DATA and
// the next pipe element receives them. Each figure of the path (the bare
// path at 64, 16 and 4 KB chunks, each fix-up layer at work) is printed in
// megabytes per second of device data beside the reference it is judged
// by, run in pairs with it: a minimal two-thread ring with the same
// copies, chunk and read sizes, doing the layer's work with a plain best
// loop (ring_reference.h). The two paths that keep the whole page
// (thresholding, rotation on the filter thread) are timed from the page's
// start on a page of at most 24 MB, against memcpy of the same total and
// chunk size. memcpy is the outer bound. A share is the median of the
// pairs' ratios, printed with their middle half; the application's thread
// and the device side's threads keep to the same two cores throughout
// (bench_cores.h). Then the time of a tag get through PixMain and the peak
// of the bytes queued against the byte limit.
//
//   scan_bench [--mb N] [--runs N] [--seconds S] [--cores A,B] [--plain | --vector] [--no-device]

#include "isis.h"
#include "pixmain.h"
#include "scan_driver.h"
#include "bench_cores.h"
#include "device_path.h"
#include "fixup_kernels.h"
#include "isisrt_hooks.h"
#include "ring_reference.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr LONG kChunk = 65536;         // one device chunk, the largest data message
constexpr LONG kSmallChunks[] = {16384, 4096};
constexpr WORD kRead = 65535;          // the largest PIX_DRV_DATA request
constexpr LONG kSourceSize = 8 << 20;  // the device's buffer the chunks are copied from
constexpr int kTagGets = 20000;
constexpr LONG kKeptPageMb = 24;       // the most a path that keeps the page scans
constexpr WORD kThreshType = 4165, kScanOrientation = 275, kDataOrientation = 276;
constexpr LONG kColourWidth = 2048;
constexpr LONG kColourRow = kColourWidth * 3;
constexpr LONG kKeptUnit = 3 * kChunk; // whole rows and whole chunks

struct Options {
    LONG megabytes = 64;  // of one run
    int runs = 9;         // pairs of each figure at least
    double seconds = 1.0; // of each figure's runs at least
    const char *cores = nullptr; // "A,B" from --cores
    bool plain = false;   // the layers and references use the plain loops
    bool vector = false;  // ... every vector loop the CPU has, faster or not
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

// One kind of data: the application's settings, the device's own form and
// the reference of the same work.
struct Path {
    const char *name;
    std::vector<std::pair<WORD, LONG>> settings;
    std::vector<ScriptTag> device;
    LONG alignment = 1;
    bool gray4 = false;
    bool planes = false; // the device sends colour planes in turn
    LONG chunk = kChunk;
    RingWork work = RingWork::kCopy;
    LONG line = 0, pad = 0;
    double target = 0.8; // share of the reference to reach
    bool keepsPage = false; // timed from the page's start, on a page of the kept total; memcpy is its reference
};

// Bytes of a page the paths that keep it scan: whole rows and chunks.
LONGLONG kept_total(LONG megabytes)
{
    LONGLONG bytes = LONGLONG(std::min(megabytes, kKeptPageMb)) << 20;
    return std::max<LONGLONG>(kKeptUnit, bytes / kKeptUnit * kKeptUnit);
}

// A colour window of the kept total and the settings that follow.
Path kept_colour_page(const char *name, LONG megabytes, std::vector<std::pair<WORD, LONG>> more,
                      std::vector<ScriptTag> device)
{
    Path p{name,
           {{STAG_SAMPLES, 3},
            {STAG_PHOTOMETRIC, 2},
            {STAG_IMAGE_WIDTH, kColourWidth},
            {STAG_IMAGE_LENGTH, LONG(kept_total(megabytes) / kColourRow)}},
           device};
    p.settings.insert(p.settings.end(), more.begin(), more.end());
    p.keepsPage = true;
    p.target = 0;
    return p;
}

std::vector<Path> paths(LONG megabytes)
{
    std::vector<Path> p = {
        {"bare path, 64 KB chunks", {}, {}},
        {"photometric inversion", {{STAG_PHOTOMETRIC, 1}}, {}},
        {"4-bit grey packing", {{STAG_BITS, 4}, {STAG_IMAGE_WIDTH, 2000}}, {{STAG_BITS, 8, false}}, 1, true},
        {"pad stripping (2001 in 2004)", {{STAG_IMAGE_WIDTH, 2001}}, {}, 4},
        {"plane-line interleave",
         {{STAG_SAMPLES, 3}, {STAG_PHOTOMETRIC, 2}, {STAG_PLANAR, 5000}, {STAG_IMAGE_WIDTH, 2048}},
         {}},
        {"palette reduction", {{STAG_PHOTOMETRIC, 3}}, {{STAG_SAMPLES, 3, false}, {STAG_PLANAR, 1, false}}},
        {"colour-plane order", {}, {}, 1, false, true},
    };
    p[0].target = 0.9;
    p[1].work = RingWork::kInvert;
    p[2].work = RingWork::kGray4;
    p[3].work = RingWork::kStrip;
    p[3].line = 2001;
    p[3].pad = 3;
    p[4].work = RingWork::kInterleave;
    p[4].line = 2048;
    p[5].work = RingWork::kPalette;
    for (LONG chunk : kSmallChunks) {
        Path small = p[0];
        small.name = chunk == 16384 ? "bare path, 16 KB chunks" : "bare path, 4 KB chunks";
        small.chunk = chunk;
        small.target = chunk == 4096 ? 0.7 : 0;
        p.insert(p.begin() + (chunk == 16384 ? 1 : 2), small);
    }
    p.push_back(kept_colour_page("thresholding (colour to 1 bit)", megabytes, {}, {{kThreshType, 5, false}}));
    p.push_back(kept_colour_page("rotation, filter thread (24-bit, a quarter turn)", megabytes, {{kDataOrientation, 2}}, {}));
    return p;
}

// The values of a figure's runs (rates, or a figure per pair of runs).
struct Rates {
    std::vector<double> runs;
    void Add(double rate) { runs.push_back(rate); }
    double Min() const { return runs.empty() ? 0 : *std::min_element(runs.begin(), runs.end()); }
    double Median() const { return Quantile(0.5); }
    // Between the sorted values, linearly: 0.25 and 0.75 bound the middle half.
    double Quantile(double q) const
    {
        if (runs.empty())
            return 0;
        std::vector<double> r = runs;
        std::sort(r.begin(), r.end());
        const double at = q * double(r.size() - 1);
        const size_t below = size_t(at);
        if (below + 1 >= r.size())
            return r.back();
        return r[below] + (at - double(below)) * (r[below + 1] - r[below]);
    }
};

// A figure's runs beside its reference's, pair by pair.
struct Pairs {
    Rates path, ref;
    // Each pair's share of its reference.
    Rates Shares() const
    {
        Rates s;
        for (size_t i = 0; i < path.runs.size(); ++i)
            s.Add(path.runs[i] / ref.runs[i]);
        return s;
    }
    // Each pair's microseconds per chunk beyond its reference.
    Rates PerChunkUs(LONG chunk) const
    {
        Rates s;
        for (size_t i = 0; i < path.runs.size(); ++i)
            s.Add((chunk / path.runs[i] - chunk / ref.runs[i]) * 1e6);
        return s;
    }
};

class Bench {
public:
    Bench(const Options &o, const BenchCores &cores)
        : options_(o), cores_(cores), source_(size_t(kSourceSize)), buffer_(kRead)
    {
        for (size_t i = 0; i < source_.size(); ++i)
            source_[i] = BYTE(i * 7 + (i >> 9));
    }

    bool Start()
    {
        const FixtureChoice orientations = FixtureChoice::MakeList({1, 2, 3, 4}, 1);
        scan_extra_tags() = {{"ScanOrientation", kScanOrientation, 'L', orientations},
                             {"DataOrientation", kDataOrientation, 'L', orientations}};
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
    LONGLONG Total(const Path &p) const { return p.keepsPage ? kept_total(options_.megabytes) : Total(); }

    // One run of memcpy of a total in chunks, from the source into one buffer.
    double Memcpy() { return Memcpy(Total(), kChunk); }
    double Memcpy(LONGLONG total, LONG chunk)
    {
        std::vector<BYTE> target(static_cast<size_t>(chunk));
        LARGE_INTEGER start = now();
        LONG at = 0;
        for (LONGLONG done = 0; done < total; done += chunk) {
            if (at + chunk > kSourceSize)
                at = 0;
            memcpy(target.data(), source_.data() + at, size_t(chunk));
            at += chunk;
        }
        double rate = double(total) / seconds_since(start);
        sink_ = target[size_t(chunk / 2)];
        return rate;
    }

    // Device bytes per second of one run through the data path to the next
    // element, from the window's first data on (from the page's start for a
    // path that keeps the page); 0 when the scan failed.
    double DataPath(const Path &p)
    {
        Call(PIX_TAG_SET_DEFAULT, 0, 0);
        for (const auto &s : p.settings)
            Call(PIX_TAG_SET_LONG, s.first, s.second);
        driver_->m_caps.alignment3300 = p.alignment;
        driver_->m_caps.gray4BitStandard = p.gray4;
        ScriptWindow w;
        w.source = source_.data();
        w.sourceSize = kSourceSize;
        w.sourceChunk = p.chunk;
        w.sourceChunks = LONG(Total(p) / p.chunk);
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
        // The scan thread of this page and the filter stages to their core;
        // the time that takes is not the path's.
        const LARGE_INTEGER pinStart = now();
        cores_pin_others(cores_);
        start.QuadPart += now().QuadPart - pinStart.QuadPart;
        if (status == 0)
            status = Call(PIX_DRV_FORWARD, 0, 0);
        if (!p.keepsPage) {
            start_ = std::min(start_, seconds_since(start));
            start = now();
        }
        while (status == 0 || status > 0)
            status = Call(PIX_DRV_DATA, kRead, LONG(INT_PTR(buffer_.data())));
        double s = seconds_since(start);
        peak_ = std::max(peak_, driver_->m_qScan.Bytes().GetPeak());
        Call(PIX_DRV_ESTACK, 0, 0);
        if (status != LONG(DWORD(PIX_ERR_END_OF_ZONE) << 16) || g_received == 0) {
            printf("  %s: the scan ended with status 0x%08lx after %lld bytes\n", p.name, DWORD(status), g_received);
            return 0;
        }
        return double(Total(p)) / s;
    }

    // One run of the path's reference.
    double Reference(const Path &p)
    {
        if (p.keepsPage)
            return Memcpy(Total(p), p.chunk);
        RingSpec r;
        r.work = p.work;
        r.kernels = &SDKFixKernels();
        r.source = source_.data();
        r.sourceSize = kSourceSize;
        r.chunk = p.chunk;
        r.ringBytes = Limit() > 0 ? Limit() : kSourceSize;
        r.readSize = kRead;
        r.total = Total();
        r.line = p.line;
        r.pad = p.pad;
        r.producerCores = cores_.DeviceMask();
        return ring_run(r);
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
    BenchCores cores_;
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
        else if (!strcmp(argv[i], "--seconds") && i + 1 < argc)
            o.seconds = std::max(0.0, atof(argv[++i]));
        else if (!strcmp(argv[i], "--cores") && i + 1 < argc)
            o.cores = argv[++i];
        else if (!strcmp(argv[i], "--plain"))
            o.plain = true;
        else if (!strcmp(argv[i], "--vector"))
            o.vector = true;
        else if (!strcmp(argv[i], "--no-device"))
            o.device = false;
        else {
            fprintf(stderr, "usage: scan_bench [--mb N] [--runs N] [--seconds S] [--cores A,B] [--plain | --vector] [--no-device]\n");
            return false;
        }
    }
    return true;
}

// Runs `run` until it has `options.runs` runs and they took `options.seconds`.
Rates measure(const Options &options, const std::function<double()> &run)
{
    Rates rates;
    run(); // warms caches, pages and the loops' trials
    LARGE_INTEGER start = now();
    for (int n = 0; n < options.runs || seconds_since(start) < options.seconds; ++n)
        rates.Add(run());
    return rates;
}

// Runs a figure and its reference in pairs, after one pair unrecorded, until
// there are `options.runs` pairs and they took `options.seconds`; which of
// the two goes first alternates, so that neither always meets the other's
// leftovers. False when a run answers 0.
bool measure_pairs(const Options &options, const std::function<double()> &path, const std::function<double()> &ref,
                   Pairs &pairs)
{
    pairs = Pairs();
    if (path() <= 0 || ref() <= 0)
        return false;
    LARGE_INTEGER start = now();
    for (int n = 0; n < options.runs || seconds_since(start) < options.seconds; ++n) {
        double a, b;
        if (n % 2) {
            b = ref();
            a = path();
        } else {
            a = path();
            b = ref();
        }
        if (a <= 0 || b <= 0)
            return false;
        pairs.path.Add(a);
        pairs.ref.Add(b);
    }
    return true;
}

double mb(double bytes) { return bytes / (1 << 20); }

// "0.88 (0.85-0.91)": the shares' median and their middle half.
std::string share_text(const Rates &shares)
{
    char text[64];
    // Below a tenth, two places would round a share by more than its spread.
    const char *format = shares.Median() < 0.1 ? "%.3f (%.3f-%.3f)" : "%.2f (%.2f-%.2f)";
    snprintf(text, sizeof text, format, shares.Median(), shares.Quantile(0.25), shares.Quantile(0.75));
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parse(argc, argv, options))
        return 2;
    BenchCores cores;
    if (!cores_pick(options.cores, &cores) || !cores_hold(cores))
        return 1;
    if (options.plain || options.vector)
        SDKFixTestUseKernels(options.plain ? &SDKFixPlainKernels() : &SDKFixTestVectorKernels());
    PixTestSetInvertPlain(options.plain);
    Bench bench(options, cores);
    if (!bench.Start()) {
        fprintf(stderr, "scan_bench: the driver did not start\n");
        return 1;
    }
    printf("scan data path: %ld MB a run, read %u bytes at a time, each figure at least %d pairs of runs and %.1f s,\n"
           "the application on core %d, the device side on core %d; loops: %s\n"
           "MB/s as min / median of the runs; share: the median of the pairs' shares (their middle half);\n"
           "target and of memcpy: of the medians\n\n",
           options.megabytes, unsigned(kRead), options.runs, options.seconds, cores.app, cores.device,
           SDKFixKernels().name);
    const Rates memcpyRates = measure(options, [&] { return bench.Memcpy(); });
    const double copy = memcpyRates.Median();
    printf("  %-48s %7.0f / %-7.0f   (the outer bound)\n", "memcpy, 64 KB pieces", mb(memcpyRates.Min()), mb(copy));
    printf("\n  %-48s %-17s   %-41s %-20s  %s\n", "", "path", "reference", "share", "target  of memcpy");
    bool allOk = true;
    Rates perMessage;
    for (const Path &p : paths(options.megabytes)) {
        Pairs pairs;
        if (!measure_pairs(options, [&] { return bench.DataPath(p); }, [&] { return bench.Reference(p); }, pairs)) {
            allOk = false;
            continue;
        }
        const Rates &path = pairs.path, &ref = pairs.ref;
        const char *what = p.keepsPage                   ? "memcpy, same total"
                           : p.work == RingWork::kCopy   ? "ring"
                           : p.work == RingWork::kInvert ? "ring, run time's invert"
                                                         : "ring, best loop";
        char target[16] = "";
        if (p.target > 0)
            snprintf(target, sizeof target, "%.2f", p.target);
        printf("  %-48s %7.0f / %-7.0f   %-23s %7.0f / %-7.0f %-20s  %-6s  %5.2f\n", p.name, mb(path.Min()),
               mb(path.Median()), what, mb(ref.Min()), mb(ref.Median()), share_text(pairs.Shares()).c_str(),
               target, path.Median() / copy);
        if (p.chunk == 4096)
            perMessage = pairs.PerChunkUs(p.chunk);
    }
    printf("\n  %-30s %9.2f us   (%.2f to %.2f)\n", "per message over the ring, 4 KB", perMessage.Median(),
           perMessage.Quantile(0.25), perMessage.Quantile(0.75));
    printf("  %-30s %9.2f us\n", "tag get through PixMain", bench.TagGet());
    printf("  %-30s %9.2f ms\n", "start page to the first data", bench.StartSeconds() * 1000);
    printf("  %-30s %9.0f KB of %ld KB\n", "peak bytes queued", double(bench.Peak()) / 1024,
           bench.Limit() / 1024);
    bench.End();
    cores_release(cores); // the device path's threads run where the system puts them, as before the hold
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
