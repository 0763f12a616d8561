// A framework test driver made by this test program's driver factory.
#pragma once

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
    bool factoryFails = false;
    LONG answer = 0;          // status answered for every message
    bool endThrows = false;   // raise from the end-driver message
    int throwKind = 0;        // 1: std::bad_alloc, 2: another exception, from every other message
    std::vector<TestMessage> messages;
    int live = 0;             // drivers not yet destroyed
};

TestDriverScript &test_driver_script();

class TestDriver : public SDKDriverBaseC {
public:
    TestDriver();
    ~TestDriver() override;
    LONG HandleMessage(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2) override;
};
