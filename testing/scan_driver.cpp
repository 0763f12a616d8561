/*
 * Plays a scanner from a script: a driver is filled with tags from a table and a list of extras,
 * its device calls are written to a journal, and the scripted statuses, tags and data come back as
 * answers. ScanPageStart copies the next window's script into m_window, from which the forwarding
 * and reading calls then work, so it has to run before them. StartDriver has to run before the
 * hooks that read cached tags. The script is shared, and its journal, queues and counters are used
 * under one lock, while the current window's state belongs to the driver.
 */
#include "scan_driver.h"

#include "driver_factory.h"
#include "raise.h"

#include <cstring>
#include <stdexcept>

// Goes up in the constructor and down in the destructor, so a test can tell whether a driver was
// left alive.
std::atomic<int> g_scanDriversLive{0};

namespace {

enum Type { kLong, kRational };

// The choice is given as a function, so each driver gets a freshly built one.
struct ScanTagRow {
    const char *name;
    WORD id;
    Type type;
    FixtureChoice (*choice)();
};

FixtureChoice any() { return FixtureChoice(); }
FixtureChoice window_range() { return FixtureChoice::MakeRange(-2, 2, 1, 0); }
FixtureChoice window_count() { return FixtureChoice::MakeRange(1, 4, 1, 1); }
// The list leaves out 1, which a range could not do.
FixtureChoice scan_types() { return FixtureChoice::MakeList({0, 2, 3, 4, 5, 6}, 2); }
FixtureChoice switch_off() { return FixtureChoice::MakeList({0, 1}, 0); }
FixtureChoice page_count() { return FixtureChoice::MakeRange(0, 100, 1, 0); }
FixtureChoice timeout() { return FixtureChoice::MakeRange(0, 100000, 1, 250); }
FixtureChoice job_sep() { return FixtureChoice::MakeRange(0, 6, 1, 0); }
FixtureChoice samples() { return FixtureChoice::MakeList({1, 3}, 1); }
FixtureChoice bits() { return FixtureChoice::MakeList({1, 2, 4, 8}, 8); }
FixtureChoice compression() { return FixtureChoice::MakeRange(1, 10, 1, 1); }
FixtureChoice photometric() { return FixtureChoice::MakeRange(0, 5, 1, 0); }
FixtureChoice planar() { return FixtureChoice::MakeList({1, 2, 5000}, 1); }
FixtureChoice fill_order() { return FixtureChoice::MakeList({1, 2}, 1); }
FixtureChoice reduct() { return FixtureChoice::MakeRange(0, 5, 1, 3); }
// With the other defaults (length 4, 8 bits, one sample) an uncompressed page is 8 bytes a row and
// 32 bytes in all.
FixtureChoice width() { return FixtureChoice::MakeRange(1, 100000, 1, 8); }
FixtureChoice length() { return FixtureChoice::MakeRange(1, 100000, 1, 4); }
// Serves the two rational tags although written in whole numbers, since MakeRange stores
// rationals.
FixtureChoice resolution() { return FixtureChoice::MakeRange(50, 1200, 1, 300); }
FixtureChoice brightness() { return FixtureChoice::MakeRange(0, 255, 1, 128); }

// The row with the null name ends the table; the constructor stops there.
const ScanTagRow kRows[] = {
    {"Window", STAG_WINDOW, kLong, window_range},
    {"WindowCountFront", STAG_WINDOW_COUNT_FRONT, kLong, window_count},
    {"WindowCountBack", STAG_WINDOW_COUNT_BACK, kLong, window_count},
    {"ScanType", STAG_SCAN_TYPE, kLong, scan_types},
    {"Feeder", STAG_FEEDER, kLong, any},
    {"ScanAhead", STAG_SCAN_AHEAD, kLong, switch_off},
    {"ScanAheadMaxPages", STAG_SCAN_AHEAD_MAX, kLong, page_count},
    {"NopageTimeout", STAG_NOPAGE_TIMEOUT, kLong, timeout},
    {"DetectJobSep", STAG_DETECT_JOB_SEP, kLong, job_sep},
    {"JobSepDetected", STAG_JOB_SEP_DETECTED, kLong, switch_off},
    {"SamplesPerPixel", STAG_SAMPLES, kLong, samples},
    {"BitsPerSample", STAG_BITS, kLong, bits},
    {"Compression", STAG_COMPRESSION, kLong, compression},
    {"PhotoMetric", STAG_PHOTOMETRIC, kLong, photometric},
    {"PlanarConfiguration", STAG_PLANAR, kLong, planar},
    {"FillOrder", STAG_FILL_ORDER, kLong, fill_order},
    {"ColorReductMethod", STAG_COLOR_REDUCT, kLong, reduct},
    {"ImageWidth", STAG_IMAGE_WIDTH, kLong, width},
    {"ImageLength", STAG_IMAGE_LENGTH, kLong, length},
    {"XResolution", STAG_XRES, kRational, resolution},
    {"YResolution", STAG_YRES, kRational, resolution},
    {"Brightness", STAG_BRIGHTNESS, kLong, brightness},
    {nullptr, 0, kLong, nullptr},
};

// A status of the script, raised; 0 raises nothing.
void answer(LONG status)
{
    if (status != 0)
        SDKRaise(status);
}

} // namespace

// The reference is handed out without the lock, so code that uses it while a scan runs takes
// scan_script_lock() first.
ScanScript &scan_script()
{
    static ScanScript s;
    return s;
}

// The mutex is not recursive: a thread that holds it must not call Note, scan_calls, scan_reads or
// scan_page_starts, which take it themselves.
std::mutex &scan_script_lock()
{
    static std::mutex m;
    return m;
}

// Returns a copy made under the lock, so the caller can go through it while a scan still adds
// calls.
std::vector<std::string> scan_calls()
{
    std::lock_guard<std::mutex> g(scan_script_lock());
    return scan_script().calls;
}

// Counts every entry into ScanReadData, including reads that end in a raised status.
int scan_reads()
{
    std::lock_guard<std::mutex> g(scan_script_lock());
    return scan_script().reads;
}

int scan_page_starts()
{
    std::lock_guard<std::mutex> g(scan_script_lock());
    return scan_script().pageStarts;
}

ScanTestDriver::ScanTestDriver()
{
    ++g_scanDriversLive;
    for (const ScanTagRow *row = kRows; row->name; ++row) {
        if (row->type == kLong)
            tags.Long(row->name, row->id, row->choice());
        else
            tags.Rational(row->name, row->id, row->choice());
    }
    // The extra tags are read only here, so a test lists them before the driver is made. Their
    // choices are copied, which leaves the list usable for the next driver.
    for (const ScanExtraTag &t : scan_extra_tags()) {
        if (t.type == 'A')
            tags.Ascii(t.name, t.id, t.choice);
        else if (t.type == 'R')
            tags.Rational(t.name, t.id, t.choice);
        else
            tags.Long(t.name, t.id, t.choice);
    }
}

ScanTestDriver::~ScanTestDriver() { --g_scanDriversLive; }

// The list outlives each driver, so its entries apply to later drivers too until a test clears it.
std::vector<ScanExtraTag> &scan_extra_tags()
{
    static std::vector<ScanExtraTag> extra;
    return extra;
}

// What a device layer's start does for these tags: defaults, cached
// pointers, the two-sided flag and the last empty-feeder time.
// The scan pipeline's tests select no device: the fixture's tags are
// numbered and defaulted here, and the cached tags set by hand.
void ScanTestDriver::StartDriver()
{
    // Defaults and numbers the tags and caches Window, which ScanPageStart reads.
    tags.Start();
    m_tagWindowCountFront = FindTagByNameNE("WindowCountFront");
    m_tagWindowCountBack = FindTagByNameNE("WindowCountBack");
    m_tagScanType = FindTagNE(STAG_SCAN_TYPE);
    m_tagSamplesPerPixel = FindTagNE(STAG_SAMPLES);
    m_tagBitsPerSample = FindTagNE(STAG_BITS);
    m_tagCompression = FindTagNE(STAG_COMPRESSION);
    m_tagPhotoMetric = FindTagNE(STAG_PHOTOMETRIC);
    m_tagColorReductMethod = FindTagNE(STAG_COLOR_REDUCT);
    m_tagImageWidth = FindTagNE(STAG_IMAGE_WIDTH);
    m_tagImageLength = FindTagNE(STAG_IMAGE_LENGTH);
    m_tagXResolution = FindTagNE(STAG_XRES);
    m_tagYResolution = FindTagNE(STAG_YRES);
    m_tagNopageTimeout = FindTagNE(STAG_NOPAGE_TIMEOUT);
    m_tagDetectJobSep = FindTagNE(STAG_DETECT_JOB_SEP);
    m_tagJobSepDetected = FindTagNE(STAG_JOB_SEP_DETECTED);
    // These four tags are not in kRows; a test that needs them adds them through
    // scan_extra_tags().
    m_tagScanOrientation = FindTagNE(ISIS_TAG_SCAN_ORIENTATION);
    m_tagDataOrientation = FindTagNE(ISIS_TAG_DATA_ORIENTATION);
    m_tagFilterChain = FindTagNE(ISIS_TAG_FILTER_CHAIN);
    m_tagFilterChainEnabled = FindTagNE(ISIS_TAG_FILTER_CHAIN_ENABLED);
    m_twoSided = true;
    // An hour ago, in milliseconds. If the system has been up for less, the unsigned subtraction
    // wraps, and a later unsigned difference still comes out right.
    m_lastEmptyFeederTime = GetTickCount() - 3600000;
}

void ScanTestDriver::Note(const std::string &call)
{
    std::lock_guard<std::mutex> g(scan_script_lock());
    scan_script().calls.push_back(call);
}

void ScanTestDriver::ScanBatchStart(DWORD)
{
    // Note takes the lock itself, so it has to come before the guard below.
    Note("BatchStart type=" + std::to_string(m_tagScanType->GetLong(0)));
    std::lock_guard<std::mutex> g(scan_script_lock());
    ScanScript &s = scan_script();
    // Comes before the queue, so this exception uses up no scripted status and repeats until the
    // script is changed.
    if (s.batchStartThrow == 1)
        throw std::bad_alloc();
    if (s.batchStart.empty())
        return;
    LONG status = s.batchStart.front();
    // Taken off the queue before it is raised, so a retry meets the next entry: a failing status
    // followed by 0 fails the first start and lets the second pass. An empty queue means success.
    s.batchStart.pop_front();
    answer(status);
}

// Not in the journal: the scan tests' journals list the device's calls.
void ScanTestDriver::ScanInitHook()
{
    LONG status = 0;
    {
        std::lock_guard<std::mutex> g(scan_script_lock());
        status = scan_script().initHook;
    }
    answer(status);
}

void ScanTestDriver::ScanBatchFinish(DWORD) { Note("BatchFinish"); }
void ScanTestDriver::ScanPageFinish(DWORD) { Note("PageFinish"); }

bool ScanTestDriver::ScanPageLoaded(DWORD flags)
{
    Note("PageLoaded flags=" + std::to_string(flags));
    std::lock_guard<std::mutex> g(scan_script_lock());
    ScanScript &s = scan_script();
    if (s.pageLoaded.empty())
        return true;
    LONG a = s.pageLoaded.front();
    s.pageLoaded.pop_front();
    // A negative entry is raised, 1 means a page is loaded, and other values mean none. The queue
    // {0, 1} answers false, then true, and true again once it is empty.
    answer(a < 0 ? a : 0);
    return a == 1;
}

void ScanTestDriver::ScanPageStart(DWORD)
{
    Note("PageStart w=" + std::to_string(m_tagWindow.load()->GetLong(0)) +
         " type=" + std::to_string(m_tagScanType->GetLong(0)));
    {
        std::lock_guard<std::mutex> g(scan_script_lock());
        ScanScript &s = scan_script();
        ++s.pageStarts;
        // Once the listed windows are used up, every further page start gets otherWindows.
        if (s.windows.empty()) {
            m_window = s.otherWindows;
        } else {
            // Copied before the pop destroys it. The later calls can then read m_window without
            // the lock.
            m_window = s.windows.front();
            s.windows.pop_front();
        }
    }
    m_chunk = 0;
    m_sourceAt = 0;
    // The failures come after the window was taken and counted, so a failed start still uses up
    // its window and the next start gets the following one.
    if (m_window.pageStartThrow == 1)
        throw std::bad_alloc();
    if (m_window.pageStartThrow == 2)
        throw std::runtime_error("device");
    answer(m_window.pageStart);
}

void ScanTestDriver::ScanForwardTags(DWORD flags)
{
    Note("ForwardTags");
    // The base class forwards first, so the script's tags are put after anything it puts.
    SDKDriverBaseC::ScanForwardTags(flags);
    for (const ScriptTag &t : m_window.tags) {
        if (t.outside)
            m_qScan.PutFromOutside(new SDKMsgTagLongC(t.tag, t.value));
        else
            m_qScan.PutBuffer(new SDKMsgTagLongC(t.tag, t.value));
    }
    // Raised last, so a failing call has already put its tags.
    answer(m_window.forwardTags);
}

void ScanTestDriver::ScanReadFirstData(SDKMsgDataC **data, DWORD flags)
{
    // Put before the first block is read, so they are there even when that read raises.
    for (const ScriptTag &t : m_window.readTags)
        m_qScan.PutFromOutside(new SDKMsgTagLongC(t.tag, t.value));
    ScanReadData(data, flags);
}

// Tries the window's data in a fixed order: the repeating source, the endless filler, the listed
// chunks, and then the end status. The output is null until a block exists, so a raised status
// leaves null behind.
void ScanTestDriver::ScanReadData(SDKMsgDataC **data, DWORD)
{
    *data = nullptr;
    {
        std::lock_guard<std::mutex> g(scan_script_lock());
        ++scan_script().reads;
    }
    // Sleeps without the lock, so other threads can read the script and counters meanwhile.
    if (m_window.readSleepMs)
        Sleep(m_window.readSleepMs);
    if (m_window.source && LONG(m_chunk) < m_window.sourceChunks) {
        // Counted before the plane is worked out: with cyclePlanes the first blocks get planes 1,
        // 2 and 3, and the fourth gets 1 again.
        ++m_chunk;
        const LONG n = m_window.sourceChunk;
        // A block is never split over the end of the source. With 10 bytes and blocks of 4 the
        // offsets run 0, 4, 0, and the last 2 bytes are not sent. The block must not be larger
        // than the source.
        if (m_sourceAt + n > m_window.sourceSize)
            m_sourceAt = 0;
        *data = SDKMsgDataC::New(n, m_window.cyclePlanes ? LONG(1 + (m_chunk - 1) % 3) : 0);
        memcpy((*data)->GetData(), m_window.source + m_sourceAt, size_t(n));
        m_sourceAt += n;
        return;
    }
    // Does not advance m_chunk, so such a window never ends by itself and its chunks and endStatus
    // are not reached.
    if (m_window.endlessChunk > 0) {
        *data = SDKMsgDataC::New(m_window.endlessChunk);
        memset((*data)->GetData(), 0x5A, size_t(m_window.endlessChunk));
        return;
    }
    if (m_chunk < m_window.chunks.size()) {
        const ScriptChunk &c = m_window.chunks[m_chunk++];
        *data = SDKMsgDataC::New(LONG(c.bytes.size()), c.plane);
        // An empty chunk still yields a message, of length 0, with nothing to copy.
        if (!c.bytes.empty())
            memcpy((*data)->GetData(), c.bytes.data(), c.bytes.size());
        return;
    }
    // An endStatus of 0 stands for the normal end of the zone. Further reads raise the same status
    // again.
    SDKRaise(m_window.endStatus ? m_window.endStatus : PIX_ERR_END_OF_ZONE);
}

void ScanTestDriver::ScanCancel(DWORD)
{
    // Noted first, so the journal shows the cancel even when its status is raised.
    Note("Cancel");
    LONG status;
    {
        std::lock_guard<std::mutex> g(scan_script_lock());
        status = scan_script().cancelStatus;
    }
    answer(status);
}

// Each call makes a new driver, which the caller then owns.
SDKDriverBaseC *SDKCreateDriver() { return new ScanTestDriver; }
