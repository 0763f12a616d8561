#include "host_scan.h"

namespace {

constexpr LONG kScanTypeAutomatic = 0;
constexpr LONG kScanTypeFlatbed = 2;
constexpr LONG kScanTypeFeeder = 3;
constexpr LONG kScanTypeDuplex = 4;
constexpr LONG kPlaceFeeder = 2;
constexpr LONG kPlaceFlatbed = 1;
constexpr WORD kDataAsked = 0xFFFF; // PIX_DRV_DATA asks in 16 bits

LONG ptr(const void *p) { return LONG(reinterpret_cast<INT_PTR>(p)); }

LONG scan_type_of(const HostSettings &s)
{
    if (s.place == kPlaceFlatbed)
        return kScanTypeFlatbed;
    if (s.place == kPlaceFeeder)
        return s.duplex ? kScanTypeDuplex : kScanTypeFeeder;
    return kScanTypeAutomatic;
}

// Fails the scan step: the code of the status, the step named.
LONG failed(LONG status, const char *step, std::string *what)
{
    *what = step;
    return host_code(status);
}

} // namespace

LONG WINAPI HostPipe::Entry(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
{
    if (!handle)
        return PIX_ERR_BAD_PARAMETER;
    try {
        return static_cast<HostPipe *>(handle)->Receive(message, lParam1, lParam2);
    } catch (...) {
        return PIX_ERR_OUT_OF_MEMORY;
    }
}

void HostPipe::BeginWindow()
{
    page_ = HostPage();
    messages_.clear();
    byteCount = 0;
    firstData = lastData = 0;
}

LONG HostPipe::Receive(DWORD message, LONG lParam1, LONG lParam2)
{
    WORD tag = LOWORD(lParam1);
    switch (message) {
    case PIX_TAG_SET_LONG:
        page_.longs[tag] = lParam2;
        switch (tag) {
        case ISIS_TAG_IMAGE_WIDTH: page_.width = lParam2; break;
        case ISIS_TAG_IMAGE_LENGTH: page_.length = lParam2; break;
        case ISIS_TAG_SAMPLES_PER_PIXEL: page_.samples = lParam2; break;
        case ISIS_TAG_BITS_PER_SAMPLE: page_.bits = lParam2; break;
        case ISIS_TAG_PHOTOMETRIC: page_.photometric = lParam2; break;
        case ISIS_TAG_COMPRESSION: page_.compression = lParam2; break;
        case ISIS_TAG_PLANAR: page_.planar = lParam2; break;
        case HOST_TAG_WINDOW: lastWindow = lParam2; break;
        default: break;
        }
        return 0;
    case PIX_TAG_SET_RATIONAL: {
        const LONG *r = reinterpret_cast<const LONG *>(lParam2);
        if (!r)
            return PIX_ERR_BAD_PARAMETER;
        double value = r[1] ? double(r[0]) / r[1] : 0;
        if (tag == ISIS_TAG_XRESOLUTION)
            page_.xres = value;
        else if (tag == ISIS_TAG_YRESOLUTION)
            page_.yres = value;
        return 0;
    }
    case PIX_TAG_SET_ASCII:
        return 0;
    case PIX_DRV_DATA: {
        const BYTE *p = reinterpret_cast<const BYTE *>(lParam2);
        if (!p && LOWORD(lParam1))
            return PIX_ERR_BAD_PARAMETER;
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        if (!firstData)
            firstData = now.QuadPart;
        lastData = now.QuadPart;
        byteCount += LOWORD(lParam1);
        if (keepBytes)
            page_.bytes.insert(page_.bytes.end(), p, p + LOWORD(lParam1));
        return 0;
    }
    case PIX_DRV_NSTACK:
    case PIX_DRV_NPAGE:
    case PIX_DRV_NZONE:
        // The next level of the pipe is this element again.
        if (lParam2)
            *reinterpret_cast<PIXNEXTELEMENT *>(lParam2) = {Entry, 0, this, 0};
        messages_.push_back(message);
        return 0;
    default:
        messages_.push_back(message);
        return 0;
    }
}

LONG host_apply_settings(const HostDriver &driver, const HostSettings &s, std::string *what)
{
    struct Step {
        const char *name;
        std::function<LONG()> set;
    };
    const Step steps[] = {
        {"DocumentPlace", [&] { return driver.SetLong(HOST_TAG_DOCUMENT_PLACE, s.place); }},
        {"ScanType", [&] { return driver.SetLong(HOST_TAG_SCAN_TYPE, scan_type_of(s)); }},
        {"SamplesPerPixel", [&] { return driver.SetLong(ISIS_TAG_SAMPLES_PER_PIXEL, s.samples); }},
        {"BitsPerSample", [&] { return driver.SetLong(ISIS_TAG_BITS_PER_SAMPLE, s.bits); }},
        {"XResolution", [&] { return s.dpi > 0 ? driver.SetRational(ISIS_TAG_XRESOLUTION, s.dpi, 1) : 0; }},
        {"YResolution", [&] { return s.dpi > 0 ? driver.SetRational(ISIS_TAG_YRESOLUTION, s.dpi, 1) : 0; }},
        {"PageSize", [&] { return s.pageSize.empty() ? 0 : driver.SetAscii(HOST_TAG_PAGE_SIZE, s.pageSize.c_str()); }},
    };
    for (const Step &step : steps) {
        LONG status = step.set();
        if (status < 0)
            return failed(status, step.name, what);
    }
    return 0;
}

LONG host_scan(HostDriver &driver, const HostSettings &s, HostPipe &pipe, const HostPageDone &done,
               std::string *what)
{
    LONG status = driver.SetNext(HostPipe::Entry, &pipe);
    if (status < 0)
        return failed(status, "SETNEXT", what);
    // The driver forgets the element when the scan ends, however it ends.
    struct Unlink {
        const HostDriver &driver;
        ~Unlink() { driver.SetNext(nullptr, nullptr); }
    } unlink{driver};
    const LONG sides = s.place == kPlaceFeeder && s.duplex ? 2 : 1;
    const LONG windows = s.pages > 0 ? s.pages * sides : -1;
    std::vector<BYTE> buffer(kDataAsked);
    LONG result = 0;
    for (LONG w = 0; windows < 0 || w < windows; ++w) {
        pipe.BeginWindow();
        PIXNEXTELEMENT record = {};
        status = driver.Call(PIX_DRV_NSTACK, 0, ptr(&record));
        if (status < 0)
            return failed(status, "NSTACK", what);
        status = driver.Call(PIX_DRV_NPAGE, 0, ptr(&record));
        if (status < 0) {
            driver.Call(PIX_DRV_ESTACK, 0, 0);
            // No more paper ends a scan that has delivered pages.
            if (host_code(status) == PIX_ERR_NOPAGE && w > 0)
                break;
            return failed(status, "NPAGE", what);
        }
        for (;;) {
            status = driver.Call(PIX_DRV_DATA, kDataAsked, ptr(buffer.data()));
            if (status > 0)
                continue;
            if (host_code(status) == PIX_ERR_END_OF_ZONE)
                break;
            driver.Call(PIX_DRV_EPAGE, 0, 0);
            driver.Call(PIX_DRV_ESTACK, 0, 0);
            *what = "DATA";
            // No bytes for a request of some is no answer the flow knows.
            return status == 0 ? PIX_ERR_SOFTWARE : host_code(status);
        }
        status = driver.Call(PIX_DRV_EPAGE, 0, 0);
        if (status < 0)
            return failed(status, "EPAGE", what);
        status = driver.Call(PIX_DRV_ESTACK, 0, 0);
        if (status < 0)
            result = failed(status, "ESTACK", what);
        HostPage &page = pipe.Page();
        page.sheet = w / sides + 1;
        page.back = sides == 2 && w % 2 == 1;
        if (!done(page))
            break;
        if (result)
            return result;
    }
    return result;
}
