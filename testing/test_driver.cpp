/*
 * Builds a driver from tables of tags and lets a test steer it through one shared script. The
 * constructor turns the table rows into tags, picking optional tables and choices by the script's
 * flags, so the script must be filled in before the driver is created. The device slots stand in
 * for hardware: they search the script's list of devices, mostly note their calls in its journal,
 * and keep the device last opened or listed for Match to answer from. Messages are recorded too,
 * then go to the framework or get a scripted answer or exception.
 */
#include "test_driver.h"

#include "driver_factory.h"
#include "ini_file.h"
#include "raise.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

// Selects which FixtureTags call add_rows uses for a row.
enum Type { kLong, kRational, kAscii };

// One tag of the test driver per row.
struct TestTagRow {
    const char *name;
    WORD id;
    Type type;
    // A function rather than a value, so that the choice is made when a driver is created and can
    // follow the script's flags at that moment.
    FixtureChoice (*choice)();
    // True gives the tag a separate value for each Window.
    bool perWindow;
    int saved; // -1: saved exactly when numbered
};

// For tags without a list or range of their own.
FixtureChoice current() { return FixtureChoice(); }
// With the window counts: three front and two back windows.
FixtureChoice window_range()
{
    // The limits -2 and 3 agree with back_counts (up to 2) and front_counts (up to 3); change them
    // together.
    return test_driver_script().windowCountTags ? FixtureChoice::MakeRange(-2, 3, 1, 1)
                                                : FixtureChoice::MakeRange(-1, 1, 1, 1);
}
// With sub-windows: 1 and 2 inside every window.
FixtureChoice sub_window_range()
{
    // Without the flag the SubWindow tag still exists, since its row is in kRows, but has an empty
    // choice.
    return test_driver_script().subWindowTags ? FixtureChoice::MakeRange(0, 2, 1, 0) : FixtureChoice();
}
FixtureChoice resolution_range() { return FixtureChoice::MakeRange(50, 600, 50, 200); }
FixtureChoice modes() { return FixtureChoice::MakeList({1, 2, 4}, 2); }
FixtureChoice byte_range() { return FixtureChoice::MakeRange(0, 255, 1, 128); }
FixtureChoice page_sizes() { return FixtureChoice::MakeTexts({"Letter", "A4", "Legal"}, "Letter"); }
FixtureChoice switch_on() { return FixtureChoice::MakeList({0, 1}, 1); }
FixtureChoice switch_off() { return FixtureChoice::MakeList({0, 1}, 0); }
FixtureChoice bit_depths() { return FixtureChoice::MakeList({1, 8}, 1); }
FixtureChoice scan_bits() { return FixtureChoice::MakeList({0, 6, 12}, 0); }
FixtureChoice small_range() { return FixtureChoice::MakeRange(0, 10, 1, 5); }

// The rows every driver gets, unless omitTag names one. The row with a null name ends the table:
// add_rows stops there, so each table needs one.
const TestTagRow kRows[] = {
    {"Window", TEST_TAG_WINDOW, kLong, window_range, false, 0},
    {"XResolution", TEST_TAG_XRESOLUTION, kRational, resolution_range, true, -1},
    {"Mode", TEST_TAG_MODE, kLong, modes, false, -1},
    {"Brightness", TEST_TAG_BRIGHTNESS, kLong, byte_range, true, -1},
    {"PageSize", TEST_TAG_PAGE_SIZE, kAscii, page_sizes, false, -1},
    {"Comment", TEST_TAG_COMMENT, kAscii, current, false, -1},
    {"UseOldAffects", TEST_TAG_USE_OLD_AFFECTS, kLong, switch_on, false, 0},
    {"BitsPerSample", TEST_TAG_BITS_PER_SAMPLE, kLong, bit_depths, false, 0},
    {"ScanBitsPerPixel", TEST_TAG_SCAN_BITS_PER_PIXEL, kLong, scan_bits, false, 0},
    {"ColorMap", TEST_TAG_COLOR_MAP, kLong, current, false, 0},
    {"JobSepDetected", TEST_TAG_JOB_SEP_DETECTED, kLong, switch_off, false, 0},
    {"Gamma", TEST_TAG_GAMMA, kLong, byte_range, false, -1},
    {"Hidden", 0, kLong, current, false, -1},
    {"Locked", TEST_TAG_LOCKED, kLong, small_range, false, 0},
    // What the driver start caches and requires.
    {"SubWindow", 0, kLong, sub_window_range, false, 0},
    {"Units", 0, kLong, current, false, 0},
    {"XPositionInch", 0, kRational, current, true, 0},
    {"YPositionInch", 0, kRational, current, true, 0},
    {"ImageWidthInch", 0, kRational, current, true, 0},
    {"ImageLengthInch", 0, kRational, current, true, 0},
    {"BrightnessAuto", 0, kLong, current, false, 0},
    {"BrightnessManual", 0, kLong, current, false, 0},
    {"ContrastAuto", 0, kLong, current, false, 0},
    {"ContrastManual", 0, kLong, current, false, 0},
    {"SamplesPerPixel", 277, kLong, current, false, 0},
    {"Compression", 259, kLong, current, false, 0},
    {"PhotoMetric", 262, kLong, current, false, 0},
    {"YResolution", 283, kRational, resolution_range, true, 0},
    {"XPosition", 286, kLong, current, true, 0},
    {"YPosition", 287, kLong, current, true, 0},
    {"ImageWidth", 256, kLong, current, true, 0},
    {"ImageLength", 257, kLong, current, true, 0},
    {"Contrast", 1281, kLong, byte_range, true, 0},
    {nullptr, 0, kLong, nullptr, false, 0},
};

// Tags a test asks for with the script.
const TestTagRow kCounterRows[] = {
    {"CounterMode", 5777, kLong, current, false, 0},
    {"Counter", 1412, kLong, current, false, 0},
    {"Counter2", 1770, kLong, current, false, 0},
    {"Counter3", 1771, kLong, current, false, 0},
    {"Counter4", 1772, kLong, current, false, 0},
    {nullptr, 0, kLong, nullptr, false, 0},
};

// Added only when the script sets filterChainTags.
const TestTagRow kFilterChainRows[] = {
    {"FilterChain", 5408, kAscii, current, false, 0},
    {"FilterChainEnabled", 5409, kLong, current, false, 0},
    {nullptr, 0, kLong, nullptr, false, 0},
};

const TestTagRow kPreviewRows[] = {
    {"PreviewCallback", 1681, kLong, current, false, 0},
    {nullptr, 0, kLong, nullptr, false, 0},
};

// The window counts and grid of the area preview.
FixtureChoice front_counts() { return FixtureChoice::MakeRange(0, 3, 1, 1); }
FixtureChoice back_counts() { return FixtureChoice::MakeRange(0, 2, 1, 0); }
// Added under windowCountTags, the same flag that widens the Window tag's range.
const TestTagRow kWindowCountRows[] = {
    {"WindowCountFront", 1708, kLong, front_counts, false, 0},
    {"WindowCountBack", 1707, kLong, back_counts, false, 0},
    {"SnapCoords", 0, kLong, switch_off, false, 0},
    {nullptr, 0, kLong, nullptr, false, 0},
};

// The sub-window count of each window (the window itself counts).
FixtureChoice sub_counts() { return FixtureChoice::MakeRange(0, 3, 1, 0); }
// Indexed by window, so each window keeps its own count of sub-windows.
const TestTagRow kSubWindowRows[] = {
    {"SubWindowCount", 0, kLong, sub_counts, true, 0},
    {nullptr, 0, kLong, nullptr, false, 0},
};
// The area tags that get a value per sub-window as well as per window when subWindowTags is set.
const char *const kSubWindowAreas[] = {"XPositionInch", "YPositionInch", "ImageWidthInch", "ImageLengthInch"};

// Three models: their match patterns, and the time-outs in model 150's group.
const SDKDefaultValueRowC kDefaults[] = {
    SDKDefaultGroup(150),
    SDKDefaultText(12001, "PAT-150"),
    SDKDefaultNumber(12003, 1500),
    SDKDefaultNumber(12004, 20000),
    SDKDefaultGroup(151),
    SDKDefaultText(12001, "PAT-151"),
    SDKDefaultGroup(152),
    SDKDefaultText(12001, "PAT-152"),
    SDKDefaultEnd(),
};

// A template because long, rational and ASCII tags are different types; it needs only their saved
// member and IndexBy.
template <class Tag> void configure(Tag &tag, const TestTagRow &row)
{
    tag.saved = row.saved;
    bool perSub = test_driver_script().subWindowTags &&
                  std::find_if(std::begin(kSubWindowAreas), std::end(kSubWindowAreas), [&](const char *name) {
                      // Compared as strings, since comparing two char pointers would compare
                      // addresses and not names.
                      return std::string(name) == row.name;
                  }) != std::end(kSubWindowAreas);
    // Tested before perWindow because the area rows have that set too. With subWindowTags,
    // XPositionInch is indexed by Window and SubWindow, while XResolution is indexed by Window
    // alone.
    if (perSub)
        tag.IndexBy({"Window", "SubWindow"});
    else if (row.perWindow)
        tag.IndexBy({"Window"});
}

void add_rows(FixtureTags &tags, const TestTagRow *rows)
{
    for (const TestTagRow *row = rows; row->name; ++row) {
        // Lets a test create a driver that lacks one tag, for example one the driver start
        // requires.
        if (test_driver_script().omitTag == row->name)
            continue;
        // Each case calls the row's choice function now, so later changes to the script don't
        // alter the choice passed here.
        switch (row->type) {
        case kLong:
            configure(tags.Long(row->name, row->id, row->choice()), *row);
            break;
        case kRational:
            configure(tags.Rational(row->name, row->id, row->choice()), *row);
            break;
        case kAscii:
            configure(tags.Ascii(row->name, row->id, row->choice()), *row);
            break;
        }
    }
}

std::string journal_entry(const char *call, const std::string &arguments)
{
    // Gives entries such as "Open(None)", the form that tests compare with.
    return std::string(call) + "(" + arguments + ")";
}

} // namespace

TestDriverScript &test_driver_script()
{
    // One script for the whole program. The fixture resets it by assigning a new value, so
    // references to the script itself stay valid.
    static TestDriverScript s;
    return s;
}

std::string test_section()
{
    char name[MAX_PATH] = {0};
    // The section is named after the module, so it differs from one test program to the next.
    SDKModuleBaseName(SDKModuleHandle(), name, sizeof name);
    return name;
}

void set_selection(const char *model, const char *connection)
{
    std::string section = test_section();
    // A null text makes Windows delete the key, which is how the fixture clears the selection
    // before and after each test.
    WritePrivateProfileStringA(section.c_str(), "Model", model, SDK_SETSCAN_INI);
    WritePrivateProfileStringA(section.c_str(), "Connection", connection, SDK_SETSCAN_INI);
}

TestDriver::TestDriver()
{
    TestDriverScript &s = test_driver_script();
    // Counted here and taken back in the destructor; the fixture expects 0 at its end, which shows
    // up a driver that was never deleted.
    ++s.live;
    add_rows(tags, kRows);
    if (s.counterTags)
        add_rows(tags, kCounterRows);
    if (s.filterChainTags)
        add_rows(tags, kFilterChainRows);
    if (s.previewTags)
        add_rows(tags, kPreviewRows);
    if (s.windowCountTags)
        add_rows(tags, kWindowCountRows);
    if (s.subWindowTags)
        add_rows(tags, kSubWindowRows);
    // Gives tests a tag that exists and has a range but is disabled.
    TagAs<FixtureLongTag>("Locked").enabled = false;
    m_deviceType = s.deviceType;
}

TestDriver::~TestDriver() { --test_driver_script().live; }

const SDKDefaultValueRowC *TestDriver::GetDefaultValues()
{
    // The script's own table replaces the built-in one entirely; the two are not merged. It is
    // passed on as a pointer, so it must outlive its use by the driver.
    const SDKDefaultValueRowC *table = test_driver_script().defaults;
    return table ? table : kDefaults;
}

bool TestDriver::AcceptDevice(const char *pattern)
{
    TestDriverScript &s = test_driver_script();
    // Noted before the throw, so the journal shows the attempt even when acceptThrows is set. A
    // null pattern is noted as empty.
    s.deviceCalls.push_back(journal_entry("AcceptDevice", pattern ? pattern : ""));
    if (s.acceptThrows)
        SDKRaise(PIX_ERR_CMD_FAILED);
    // Accepts every pattern that is not listed word for word; an empty list refuses none.
    return std::find(s.refusedPatterns.begin(), s.refusedPatterns.end(), pattern ? pattern : "") ==
           s.refusedPatterns.end();
}

void TestDriver::PrepareScan()
{
    TestDriverScript &s = test_driver_script();
    ++s.prepareScans;
    // The count and the thread are recorded first, so a test can check them even when the next
    // step raises.
    s.prepareOnScanThread = IsScanThread();
    // The script's number is itself the status raised; 0 means no error.
    if (s.prepareThrows)
        SDKRaise(s.prepareThrows);
}

// ---- the fake device layer ----

void TestDriver::Init(DWORD flags) { test_driver_script().deviceCalls.push_back(journal_entry("Init", std::to_string(flags))); }
void TestDriver::Uninit() { test_driver_script().deviceCalls.push_back("Uninit()"); }
void TestDriver::Rescan() { test_driver_script().deviceCalls.push_back("Rescan()"); }

void TestDriver::Open(const char *connection)
{
    TestDriverScript &s = test_driver_script();
    std::string name = connection ? connection : "";
    s.deviceCalls.push_back(journal_entry("Open", name));
    // Forgets the previous device first, so after a failed open Match finds none and answers
    // false.
    m_currentDevice = nullptr;
    m_simulated = false;
    // A device marked openFails is passed over as if absent. There is no early exit, so of two
    // devices with the same connection the last one is opened. The pointer refers into the
    // script's list, which must not be changed while it is in use.
    for (const FakeDevice &device : s.devices)
        if (device.connection == name && !device.openFails)
            m_currentDevice = &device;
    // "None" gets no exception: it too must be in the script's list, or opening it raises this
    // error.
    if (!m_currentDevice)
        SDKRaise(PIX_ERR_CMD_NO_DEVICE);
    // Reached only after a successful open, so a failed one leaves the flag false.
    m_simulated = name == "None";
}

// The device stays the one Match answers for, as a transport's enumeration
// keeps the listed device's identity.
void TestDriver::Close() { test_driver_script().deviceCalls.push_back("Close()"); }

DWORD TestDriver::SetTimeout(DWORD milliseconds)
{
    test_driver_script().deviceCalls.push_back(journal_entry("SetTimeout", std::to_string(milliseconds)));
    // Hands back the value it was given; no earlier time-out is kept.
    return milliseconds;
}

void TestDriver::IterateBegin()
{
    test_driver_script().deviceCalls.push_back("IterateBegin()");
    // Starts the listing over, so IterateNext returns the first device again.
    m_nextDevice = 0;
    m_simulated = true;
}

bool TestDriver::IterateNext(std::string &name, std::string &description)
{
    const std::vector<FakeDevice> &devices = test_driver_script().devices;
    // At the end the names are left untouched, and the last device listed stays current for Match.
    if (m_nextDevice >= devices.size())
        return false;
    // Makes the device current as it is listed, so Match can be asked about each one between two
    // steps. Devices marked openFails are listed too.
    m_currentDevice = &devices[m_nextDevice++];
    name = m_currentDevice->connection;
    description = "fake";
    // Follows the device just listed: with "None" and then "USB1" in the script it is true after
    // the first step and false after the second.
    m_simulated = name == "None";
    return true;
}

bool TestDriver::Match(const char *pattern, const char *mask, LONG length)
{
    TestDriverScript &s = test_driver_script();
    std::string p = pattern ? pattern : "";
    // Mask and length are only noted in the journal and have no part in the answer. The entry is
    // made before the device check, so a call without a device shows up too.
    s.deviceCalls.push_back(journal_entry("Match", p + "," + (mask ? mask : "") + "," + std::to_string(length)));
    if (!m_currentDevice)
        return false;
    // The star is a wildcard on the device's side only; otherwise the pattern must be equal to one
    // of the device's own.
    for (const std::string &known : m_currentDevice->patterns)
        if (known == "*" || known == p)
            return true;
    return false;
}

LONG TestDriver::HandleMessage(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
{
    auto &s = test_driver_script();
    // Recorded before anything can throw, so every message that arrives here is in the list,
    // whatever its outcome.
    s.messages.push_back({handle, message, lParam1, lParam2});
    // Without scripted set, the framework handles the message as it would for any driver.
    if (!s.scripted)
        return SDKDriverBaseC::HandleMessage(handle, message, lParam1, lParam2);
    // Ending the driver has its own switch. throwKind is ignored for this message, so a test that
    // makes other messages throw can still end its driver.
    if (message == PIX_DRV_EDRIVER && s.endThrows)
        SDKRaise(PIX_ERR_SOFTWARE);
    // Kind 1 is an out-of-memory exception and kind 2 a standard exception of another type;
    // neither goes through SDKRaise.
    if (message != PIX_DRV_EDRIVER && s.throwKind == 1)
        throw std::bad_alloc();
    if (message != PIX_DRV_EDRIVER && s.throwKind == 2)
        throw std::runtime_error("test");
    return s.answer;
}

SDKDriverBaseC *SDKCreateDriver()
{
    // Raised before a driver is constructed, so the live count stays unchanged.
    if (test_driver_script().factoryFails)
        SDKRaise(PIX_ERR_OUT_OF_MEMORY);
    // The new driver passes to the caller, who has to delete it; the destructor lowers the live
    // count.
    return new TestDriver;
}
