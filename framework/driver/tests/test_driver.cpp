/*
 * Builds the driver that the tests load: a table of tags, one per row, is turned into fixture tags
 * when the driver is constructed, and starting the driver then looks up the tags its base class
 * refers to. Each message is recorded in a script shared by all drivers of the process and then
 * goes either to the real base handler or, when the script says so, to a canned answer or
 * exception. Tests set that script before the calls it is to steer; the factory at the end reads
 * it too.
 */
#include "test_driver.h"

#include "driver_factory.h"
#include "raise.h"

#include <new>
#include <stdexcept>

namespace {

enum Type { kLong, kRational, kAscii };

// One tag of the test driver per row.
struct TestTagRow {
    const char *name;
    WORD id;
    Type type;
    // A function and not a finished value, so each driver constructed gets a fresh choice.
    FixtureChoice (*choice)();
    bool perWindow;
    int saved; // -1: saved exactly when numbered
};

FixtureChoice current() { return FixtureChoice(); }
FixtureChoice window_range() { return FixtureChoice::MakeRange(-1, 1, 1, 1); }
// The arguments are lowest, highest, step and default: 50 to 600 by 50, starting at 200.
FixtureChoice resolution_range() { return FixtureChoice::MakeRange(50, 600, 50, 200); }
FixtureChoice modes() { return FixtureChoice::MakeList({1, 2, 4}, 2); }
FixtureChoice byte_range() { return FixtureChoice::MakeRange(0, 255, 1, 128); }
// The second argument is the default and is one of the listed texts.
FixtureChoice page_sizes() { return FixtureChoice::MakeTexts({"Letter", "A4", "Legal"}, "Letter"); }
FixtureChoice switch_on() { return FixtureChoice::MakeList({0, 1}, 1); }
FixtureChoice switch_off() { return FixtureChoice::MakeList({0, 1}, 0); }
FixtureChoice bit_depths() { return FixtureChoice::MakeList({1, 8}, 1); }
FixtureChoice scan_bits() { return FixtureChoice::MakeList({0, 6, 12}, 0); }
FixtureChoice small_range() { return FixtureChoice::MakeRange(0, 10, 1, 5); }

// The order matters: the enumeration test expects the numbered tags in this order with ScannerID
// first. Hidden has number 0 and so is neither enumerated nor, with its -1, saved. The row without
// a name ends the constructor's loop and must stay last.
const TestTagRow kRows[] = {
    {"ScannerID", TEST_TAG_SCANNER_ID, kAscii, current, false, 0},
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
    {nullptr, 0, kLong, nullptr, false, 0},
};

// A template because long, rational and text tags are different types with the same two settings.
template <class Tag> void configure(Tag &tag, const TestTagRow &row)
{
    tag.saved = row.saved;
    if (row.perWindow)
        tag.IndexBy({"Window"});
}

} // namespace

TestDriverScript &test_driver_script()
{
    // Created on first use and kept until the process ends, so what one test sets is still there
    // for the next unless it is reset.
    static TestDriverScript s;
    return s;
}

TestDriver::TestDriver()
{
    // Paired with the destructor, so the script tells how many test drivers exist.
    ++test_driver_script().live;
    for (const TestTagRow *row = kRows; row->name; ++row) {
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
    // The table has no column for this. The tag API test relies on it to see application sets
    // refused.
    TagAs<FixtureLongTag>("Locked").enabled = false;
}

TestDriver::~TestDriver() { --test_driver_script().live; }

void TestDriver::StartDriver()
{
    // The base starts first, then the tags; the lookups and the first value of ScannerID come
    // after both.
    SDKDriverBaseC::StartDriver();
    tags.Start();
    m_tagUseOldAffects = FindTagByNameNE("UseOldAffects");
    m_tagJobSepDetected = FindTagByNameNE("JobSepDetected");
    m_tagBitsPerSample = FindTagByNameNE("BitsPerSample");
    m_tagScanBitsPerPixel = FindTagByNameNE("ScanBitsPerPixel");
    Tag("ScannerID").SetAscii(TEST_MODEL);
}

LONG TestDriver::HandleMessage(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
{
    auto &s = test_driver_script();
    // Recorded before anything below can throw, so failing messages are in the list too.
    s.messages.push_back({handle, message, lParam1, lParam2});
    if (!s.scripted)
        return SDKDriverBaseC::HandleMessage(handle, message, lParam1, lParam2);
    // The end message has its own switch and is spared by throwKind, so a test can make ordinary
    // messages throw and still end the driver normally.
    if (message == PIX_DRV_EDRIVER && s.endThrows)
        SDKRaise(PIX_ERR_SOFTWARE);
    if (message != PIX_DRV_EDRIVER && s.throwKind == 1)
        throw std::bad_alloc();
    if (message != PIX_DRV_EDRIVER && s.throwKind == 2)
        throw std::runtime_error("test");
    // Scripted messages never reach the base class; the caller sees only this answer.
    return s.answer;
}

SDKDriverBaseC *SDKCreateDriver()
{
    // Raises before a driver is constructed, so the count of live drivers does not change.
    if (test_driver_script().factoryFails)
        SDKRaise(PIX_ERR_OUT_OF_MEMORY);
    return new TestDriver;
}
