// The driver factory of DE550.pxn.
#include "driver_base.h"
#include "driver_factory.h"

#include <new>

namespace {
// The combined driver replaces this bare framework driver.
class SDK_DRIVERC : public SDKDriverBaseC {};
} // namespace

SDKDriverBaseC *SDKCreateDriver()
{
    SDKDriverBaseC *driver = new (std::nothrow) SDK_DRIVERC;
    if (!driver)
        throw LONG(PIX_ERR_OUT_OF_MEMORY);
    return driver;
}
