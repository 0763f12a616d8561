/*
 * Scans by sending page messages to the driver while HostPipe, which the driver calls back through
 * Entry, gathers the tags and bytes of one window in a HostPage. BeginWindow empties that page
 * before each window, the driver's calls fill it, and host_scan adds the sheet and side and hands
 * it to the callback. The page is reused, so the callback must take what it needs before it
 * returns, and the pipe must outlive the scan.
 */
#include "host_scan.h"
#include "host_private.h"

namespace {

constexpr WORD kDataAsked = 0xFFFF; // PIX_DRV_DATA asks in 16 bits

struct MessageName {
    DWORD message;
    const char *name;
};

const MessageName kMessageNames[] = {
    {PIX_DRV_NDRIVER, "PIX_DRV_NDRIVER"}, {PIX_DRV_SDRIVER, "PIX_DRV_SDRIVER"}, {PIX_DRV_EDRIVER, "PIX_DRV_EDRIVER"},
    {PIX_DRV_SETNEXT, "PIX_DRV_SETNEXT"}, {PIX_DRV_NSTACK, "PIX_DRV_NSTACK"},   {PIX_DRV_NPAGE, "PIX_DRV_NPAGE"},
    {PIX_DRV_DATA, "PIX_DRV_DATA"},       {PIX_DRV_EPAGE, "PIX_DRV_EPAGE"},     {PIX_DRV_ESTACK, "PIX_DRV_ESTACK"},
    {0, nullptr},
};

// Fails the scan: the message and its status, the window under way.
LONG failed(HostScanFailure *failure, DWORD message, LONG status, LONG sheet = 0, bool back = false)
{
    // No bytes for a request of some is no answer the flow knows.
    if (status >= 0)
        status = LONG(DWORD(PIX_ERR_SOFTWARE) << 16);
    *failure = {message, status, sheet, back};
    // A negative status has its top bit set, so its high word read as a SHORT is negative too. The
    // answer is therefore never 0, which callers take for success.
    return host_code(status);
}

} // namespace

const char *host_message_name(DWORD message)
{
    // The entry with the null name ends the table; a message not listed still gets a printable
    // name.
    for (const MessageName *m = kMessageNames; m->name; ++m)
        if (m->message == message)
            return m->name;
    return "a driver message";
}

LONG WINAPI HostPipe::Entry(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
{
    if (!handle)
        return PIX_ERR_BAD_PARAMETER;
    // No exception may pass into the driver that called. Growing the page's map and vectors can
    // throw when memory runs out, which the driver sees as an error code.
    try {
        return static_cast<HostPipe *>(handle)->Receive(message, lParam1, lParam2);
    } catch (...) {
        return PIX_ERR_OUT_OF_MEMORY;
    }
}

// Restores the defaults, so that no tag of the last window shows in the next one. lastWindow and
// keepBytes carry over from window to window.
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
        // The value is a numerator and a denominator: {600, 2} gives 300. A zero denominator gives
        // 0, which reads as not set.
        double value = r[1] ? double(r[0]) / r[1] : 0;
        if (tag == ISIS_TAG_XRESOLUTION)
            page_.xres = value;
        else if (tag == ISIS_TAG_YRESOLUTION)
            page_.yres = value;
        return 0;
    }
    case PIX_TAG_SET_ASCII:
        return 0;
    case PIX_DRV_GET_STRING:
        // The element has no texts: the driver gives its own.
        return PIX_ERR_BAD_PARAMETER;
    case PIX_DRV_DATA: {
        const BYTE *p = reinterpret_cast<const BYTE *>(lParam2);
        // A null pointer is accepted only with a count of 0, where there is nothing to copy.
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

LONG host_scan(HostDriver &driver, const HostSettings &s, HostPipe &pipe, const HostPageDone &done,
               HostScanFailure *failure)
{
    *failure = HostScanFailure();
    LONG status = driver.SetNext(HostPipe::Entry, &pipe);
    if (status < 0)
        return failed(failure, PIX_DRV_SETNEXT, status);
    // The driver forgets the element when the scan ends, however it ends.
    struct Unlink {
        const HostDriver &driver;
        ~Unlink() { driver.SetNext(nullptr, nullptr); }
    } unlink{driver};
    const LONG sides = s.place == HOST_PLACE_FEEDER && s.duplex ? 2 : 1;
    // Three duplex sheets make 6 windows; pages 0 gives -1, which lets the loop run until the
    // driver reports no paper.
    const LONG windows = s.pages > 0 ? s.pages * sides : -1;
    std::vector<BYTE> buffer(kDataAsked);
    LONG result = 0;
    for (LONG w = 0; windows < 0 || w < windows; ++w) {
        // Windows count from 0 and sheets from 1: with two sides, w = 3 is sheet 3 / 2 + 1 = 2,
        // and being odd it is the back.
        const LONG sheet = w / sides + 1;
        const bool back = sides == 2 && w % 2 == 1;
        // Has to come before PIX_DRV_NSTACK, or tags sent while the stack or page starts would be
        // wiped.
        pipe.BeginWindow();
        PIXNEXTELEMENT record = {};
        status = driver.Call(PIX_DRV_NSTACK, 0, ptr(&record));
        if (status < 0)
            return failed(failure, PIX_DRV_NSTACK, status, sheet, back);
        status = driver.Call(PIX_DRV_NPAGE, 0, ptr(&record));
        if (status < 0) {
            // The stack was opened, so it is closed before leaving; its status is dropped so that
            // the one from PIX_DRV_NPAGE is reported.
            driver.Call(PIX_DRV_ESTACK, 0, 0);
            // No more paper ends a scan until the feeder is empty once it
            // has delivered a sheet; fewer sheets than asked, or a sheet
            // without its back, is a failure.
            if (host_code(status) == PIX_ERR_NOPAGE && windows < 0 && w > 0 && !back)
                break;
            // With pages 0 and duplex, no paper at w = 2 has ended the scan normally above, while
            // at w = 0 (empty feeder) or w = 1 (sheet without its back) it arrives here.
            return failed(failure, PIX_DRV_NPAGE, status, sheet, back);
        }
        for (;;) {
            // A positive status means more data, so the host asks again; the end of the zone comes
            // as an error code and is the normal way out. Only the status is used here: the
            // window's bytes are those that reached HostPipe::Receive.
            status = driver.Call(PIX_DRV_DATA, kDataAsked, ptr(buffer.data()));
            if (status > 0)
                continue;
            if (host_code(status) == PIX_ERR_END_OF_ZONE)
                break;
            driver.Call(PIX_DRV_EPAGE, 0, 0);
            driver.Call(PIX_DRV_ESTACK, 0, 0);
            return failed(failure, PIX_DRV_DATA, status, sheet, back);
        }
        status = driver.Call(PIX_DRV_EPAGE, 0, 0);
        if (status < 0)
            return failed(failure, PIX_DRV_EPAGE, status, sheet, back);
        status = driver.Call(PIX_DRV_ESTACK, 0, 0);
        // The window's data is complete by now, so the page still goes to the callback before the
        // scan stops with this error.
        if (status < 0)
            result = failed(failure, PIX_DRV_ESTACK, status, sheet, back);
        HostPage &page = pipe.Page();
        page.sheet = sheet;
        page.back = back;
        // A callback that answers false ends the scan without setting result, so the caller has to
        // remember its own reason for stopping.
        if (!done(page) || result)
            break;
    }
    return result;
}
