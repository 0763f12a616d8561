// The driver factory of DE550.pxn: PixMain's create-driver message builds
// the combined driver.
#include "driver_factory.h"

#include <new>

#include "sdk_driver.h"

SDKDriverBaseC *SDKCreateDriver()
{
    SDKDriverBaseC *driver = new (std::nothrow) SDK_DRIVERC;
    if (!driver)
        throw LONG(PIX_ERR_OUT_OF_MEMORY);
    return driver;
}
