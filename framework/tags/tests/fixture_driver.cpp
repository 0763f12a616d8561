/*
 * Makes the driver factory answer a new, bare FixtureDriver.
 */
#include "fixture_driver.h"

#include "driver_factory.h"

SDKDriverBaseC *SDKCreateDriver() { return new FixtureDriver; }
