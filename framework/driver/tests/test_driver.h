// The framework test driver, made by this test program's driver factory: a
// driver with real tags (one row each in test_driver.cpp) whose start does
// what a device layer's start does for them. A scripted mode answers every
// message from the script instead, for the tests of PixMain itself.
#pragma once

#include "../../tags/tests/fixture_tag.h"
#include "driver_base.h"

#include <vector>

struct TestMessage {
    LPVOID handle;
    DWORD message;
    LONG lParam1;
    LONG lParam2;
};

// What the next driver made by the factory does, and what drivers saw.
struct TestDriverScript {
    bool scripted = false;    // answer from the script, not the framework
    bool factoryFails = false;
    LONG answer = 0;          // status answered for every message (scripted)
    bool endThrows = false;   // raise from the end-driver message (scripted)
    int throwKind = 0;        // 1: std::bad_alloc, 2: another exception, from every other message (scripted)
    std::vector<TestMessage> messages;
    int live = 0;             // drivers not yet destroyed
};

TestDriverScript &test_driver_script();

// Tag numbers of the test driver.
enum : WORD {
    TEST_TAG_SCANNER_ID = 1290,
    TEST_TAG_WINDOW = 1690,
    TEST_TAG_XRESOLUTION = 282,
    TEST_TAG_MODE = 0x700,       // inside the driver-private range 0x700..0x76A
    TEST_TAG_BRIGHTNESS = 1282,
    TEST_TAG_PAGE_SIZE = 1294,
    TEST_TAG_COMMENT = 0x76B,    // just past that range
    TEST_TAG_USE_OLD_AFFECTS = 5374,
    TEST_TAG_BITS_PER_SAMPLE = 258,
    TEST_TAG_SCAN_BITS_PER_PIXEL = 5412,
    TEST_TAG_COLOR_MAP = 320,
    TEST_TAG_JOB_SEP_DETECTED = 1448,
    TEST_TAG_GAMMA = 0x701,
    TEST_TAG_LOCKED = 0x702,     // disabled
};

constexpr const char *TEST_MODEL = "Test Scanner 550";

class TestDriver : public SDKDriverBaseC {
public:
    TestDriver();
    ~TestDriver() override;
    LONG HandleMessage(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2) override;
    // Initialises, caches and defaults every tag and sets the model text.
    void StartDriver() override;

    // The tag of a name (one of the rows).
    SDKTagBaseC &Tag(const char *name) { return *FindTagByName(name); }
    template <class T> T &TagAs(const char *name) { return static_cast<T &>(Tag(name)); }

    FixtureTags tags{this};
};
