#include "test_driver.h"

#include "driver_factory.h"
#include "raise.h"

#include <new>
#include <stdexcept>

TestDriverScript &test_driver_script()
{
    static TestDriverScript s;
    return s;
}

TestDriver::TestDriver() { ++test_driver_script().live; }
TestDriver::~TestDriver() { --test_driver_script().live; }

LONG TestDriver::HandleMessage(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
{
    auto &s = test_driver_script();
    s.messages.push_back({handle, message, lParam1, lParam2});
    if (message == PIX_DRV_EDRIVER && s.endThrows)
        SDKRaise(PIX_ERR_SOFTWARE);
    if (message != PIX_DRV_EDRIVER && s.throwKind == 1)
        throw std::bad_alloc();
    if (message != PIX_DRV_EDRIVER && s.throwKind == 2)
        throw std::runtime_error("test");
    return s.answer;
}

SDKDriverBaseC *SDKCreateDriver()
{
    if (test_driver_script().factoryFails)
        SDKRaise(PIX_ERR_OUT_OF_MEMORY);
    return new TestDriver;
}
