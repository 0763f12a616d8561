// The host as the driver's next pipe element, and the scan of a stack of
// pages through PixMain:
//
//   for each window:  NSTACK  NPAGE (the driver starts the page)
//                     DATA ... until the end of the zone   EPAGE  ESTACK
//
// The element keeps the tags and the bytes that the driver sends down the
// pipe for the window under way.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host_driver.h"
#include "host_settings.h"

// One window as it came down the pipe.
struct HostPage {
    LONG sheet = 0;         // 1 for the first sheet of the scan
    bool back = false;
    // The format as the tags set it; the TIFF defaults for tags not set
    // (longs and xres, yres tell which were).
    LONG width = 0, length = 0;
    LONG samples = 1, bits = 1, photometric = 0, compression = 1, planar = 1;
    double xres = 0, yres = 0;   // 0 until set
    std::map<WORD, LONG> longs;  // every long tag set, last value
    std::vector<BYTE> bytes;
    // Bytes of one row as the tags describe it.
    LONG RowBytes() const { return LONG((LONGLONG(width) * samples * bits + 7) / 8); }
};

// The pipe element: receives the tag, data and pipe messages of the driver.
class HostPipe {
public:
    static LONG WINAPI Entry(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2);

    void BeginWindow();
    HostPage &Page() { return page_; }
    // Messages other than tags and data, in arrival order (for tests).
    const std::vector<DWORD> &Messages() const { return messages_; }
    LONG lastWindow = 0;    // the last Window value set down the pipe
    bool keepBytes = true;  // false: only count the data (Page().bytes stays empty)
    LONGLONG byteCount = 0; // data bytes received since BeginWindow
    // Performance counter at the first and the last data of the window.
    LONGLONG firstData = 0, lastData = 0;

private:
    LONG Receive(DWORD message, LONG lParam1, LONG lParam2);
    HostPage page_;
    std::vector<DWORD> messages_;
};

// Where a scan stopped: the message that failed, the status it answered
// and the window under way (sheet 0 before the first window).
struct HostScanFailure {
    DWORD message = 0;
    LONG status = 0;
    LONG sheet = 0;
    bool back = false;
};

// The name of a driver message the host sends ("PIX_DRV_DATA").
const char *host_message_name(DWORD message);

// Scans as the settings say, with `pipe` as the driver's next element;
// `done` receives each finished window and may answer false to stop.
// Answers 0 when the scan ended normally (the sheets asked for, or with
// pages 0 no more paper after at least one whole sheet), else the ISIS code
// of the failure, which `failure` describes.
using HostPageDone = std::function<bool(const HostPage &)>;
LONG host_scan(HostDriver &driver, const HostSettings &s, HostPipe &pipe, const HostPageDone &done,
               HostScanFailure *failure);
