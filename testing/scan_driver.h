// The scan tests' driver: a framework driver with the tags a scan reads,
// whose device slots answer from a script that the test writes (windows of
// chunks, the tags a device adds, errors, no-page answers, cancel) and note
// every call in a journal. The scan thread reads the script under its lock.
#pragma once

#include "fixture_tag.h"
#include "driver_base.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

struct ScriptChunk {
    std::vector<BYTE> bytes;
    LONG plane = 0;
};

struct ScriptTag {
    WORD tag;
    LONG value;
    bool outside = true; // put as the scanner-control library does (PutFromOutside)
};

// One window: what its page start, forward tags and reads answer.
struct ScriptWindow {
    std::vector<ScriptChunk> chunks;        // one per read
    LONG endStatus = PIX_ERR_END_OF_ZONE;   // thrown by the read after the last chunk
    LONG endlessChunk = 0;                  // > 0: chunks of this size without an end
    const BYTE *source = nullptr;           // with sourceChunks: chunks copied from here, as a data sink does
    LONG sourceSize = 0;                    // bytes at `source`; the copies go round it
    LONG sourceChunk = 0;
    LONG sourceChunks = 0;
    bool cyclePlanes = false;               // source chunks as red, green, blue plane data in turn
    std::vector<ScriptTag> tags;            // added by ScanForwardTags after the framework's
    std::vector<ScriptTag> readTags;        // put during the first read
    LONG pageStart = 0;                     // thrown by ScanPageStart
    LONG forwardTags = 0;                   // thrown by ScanForwardTags after its tags
    int pageStartThrow = 0;                 // 1: std::bad_alloc, 2: another exception
    DWORD readSleepMs = 0;                  // each read takes this long (a device that hangs)
};

struct ScanScript {
    std::deque<LONG> batchStart;     // thrown by successive ScanBatchStart calls (0 when empty)
    int batchStartThrow = 0;         // 1: std::bad_alloc from ScanBatchStart
    std::deque<LONG> pageLoaded;     // 1 loaded, 0 not, negative thrown; loaded when empty
    std::deque<ScriptWindow> windows; // one per ScanPageStart
    ScriptWindow otherWindows;       // when `windows` is empty
    LONG cancelStatus = PIX_ERR_CANCEL;
    LONG initHook = 0;               // thrown by ScanInitHook
    std::vector<std::string> calls;  // the journal
    int reads = 0;
    int pageStarts = 0;
};

// The script and its lock, for the test and the scan thread.
ScanScript &scan_script();
std::mutex &scan_script_lock();
// A copy of the journal, and counters, under the lock.
std::vector<std::string> scan_calls();
int scan_reads();
int scan_page_starts();

enum : WORD {
    STAG_IMAGE_WIDTH = 256,
    STAG_IMAGE_LENGTH = 257,
    STAG_BITS = 258,
    STAG_COMPRESSION = 259,
    STAG_PHOTOMETRIC = 262,
    STAG_FILL_ORDER = 266,
    STAG_SAMPLES = 277,
    STAG_XRES = 282,
    STAG_YRES = 283,
    STAG_PLANAR = 284,
    STAG_BRIGHTNESS = 1282,
    STAG_FEEDER = 1283,
    STAG_SCAN_AHEAD = 1293,
    STAG_SCAN_TYPE = 1300,
    STAG_SCAN_AHEAD_MAX = 1404,
    STAG_DETECT_JOB_SEP = 1447,
    STAG_JOB_SEP_DETECTED = 1448,
    STAG_WINDOW = 1690,
    STAG_WINDOW_COUNT_BACK = 1707,
    STAG_WINDOW_COUNT_FRONT = 1708,
    STAG_COLOR_REDUCT = 4159,
    STAG_NOPAGE_TIMEOUT = 5361,
};

// Tags a test program adds to the driver it creates next (name, number,
// 'L' long, 'R' rational or 'A' ASCII, choice).
struct ScanExtraTag {
    const char *name;
    WORD id;
    char type;
    FixtureChoice choice;
};
std::vector<ScanExtraTag> &scan_extra_tags();

class ScanTestDriver : public SDKDriverBaseC {
public:
    ScanTestDriver();
    ~ScanTestDriver() override;
    void StartDriver() override;

    void ScanBatchStart(DWORD flags) override;
    void ScanBatchFinish(DWORD flags) override;
    bool ScanPageLoaded(DWORD flags) override;
    void ScanPageStart(DWORD flags) override;
    void ScanPageFinish(DWORD flags) override;
    void ScanReadData(SDKMsgDataC **data, DWORD flags) override;
    void ScanReadFirstData(SDKMsgDataC **data, DWORD flags) override;
    void ScanCancel(DWORD flags) override;
    void ScanForwardTags(DWORD flags) override;
    void ScanInitHook() override;

    SDKTagBaseC &Tag(const char *name) { return *FindTagByName(name); }
    FixtureTags tags{this};

private:
    void Note(const std::string &call);
    ScriptWindow m_window; // the window being scanned (scan thread)
    size_t m_chunk = 0;
    LONG m_sourceAt = 0;
};

extern std::atomic<int> g_scanDriversLive; // drivers alive (the last thread of one may delete it)
