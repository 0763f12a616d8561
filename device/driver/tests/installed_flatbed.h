// Tests of the installed DE550.pxn over the simulated DOV.dll, loaded as an
// ISIS application loads it, with the setscan.ini section of a flatbed
// model without a connection stored for the test and cleared after it.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "dov_hooks.h"
#include "host_driver.h"
#include "host_scan.h"
#include "ini_fixture.h"
#include "pix_args.h"

// Dark pixels (below 64) of a grey page at dpi in a box given in inches.
inline LONG dark_in(const HostPage &p, LONG dpi, double x0, double y0, double x1, double y1)
{
    LONG n = 0;
    for (LONG y = LONG(y0 * dpi); y < LONG(y1 * dpi) && y < p.length; ++y)
        for (LONG x = LONG(x0 * dpi); x < LONG(x1 * dpi) && x < p.width; ++x)
            n += p.bytes[size_t(y) * size_t(p.width) + size_t(x)] < 64;
    return n;
}

class InstalledFlatbedTest : public ::testing::Test {
protected:
    static constexpr const char *kSection = "DE550";

    void SetUp() override
    {
        ASSERT_TRUE(hooks.ok()) << "DOV.dll not installed at " << DovInstalledPath();
        hooks.reset();
        selection.set("Model", "Dezode QJ w/flatbed");
        selection.set("Connection", "None");
        std::string error;
        ASSERT_TRUE(driver.Load(host_installed_driver(), &error)) << error;
    }
    void TearDown() override
    {
        driver.End();
        hooks.clearFailures();
        EXPECT_EQ(hooks.liveObjects(), 0);
    }

    // Cleared when the test ends.
    IniSectionGuard selection{kSection, false};
    DovHooks hooks;
    HostDriver driver;
    HostPipe pipe;
};

// The same, with the driver turning its pages on the filter thread (its
// default-table row 13001 = 1, read once, at the process's first start of
// the driver).
class RotatedFlatbedTest : public InstalledFlatbedTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hooks.setSDKDef) << "DOV.dll without DovTestSetSDKDef";
        InstalledFlatbedTest::SetUp();
        hooks.setSDKDef(13001, 1);
    }
};
