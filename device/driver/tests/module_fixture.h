// The built module as an ISIS application loads it: from the folder it is
// installed in, with the simulator and the companion libraries installed.
#pragma once

#include "dialog_harness.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "dov_hooks.h"
#include "ini_fixture.h"
#include "isis.h"
#include "isisrt_hooks.h"
#include "loaded_module.h"
#include "pix_args.h"
#include "test_hooks.h"

// The module's test seams (test_hooks.h) on one of its drivers: its driver
// object, only to hand back to the module's exported functions, and its own
// tags by name. A failing seam is a test failure naming the tag.
class TestHooks {
public:
    TestHooks(const LoadedModule &m, const ModuleDriver &d)
        : m_driver(d), m_object(m.proc<DE550TESTHOOKDRIVERPROC>("DE550TestHookDriver")),
          m_text(m.proc<DE550TESTHOOKTAGTEXTPROC>("DE550TestHookTagText")),
          m_ascii(m.proc<DE550TESTHOOKTAGTEXTPROC>("DE550TestHookTagAscii")),
          m_setAscii(m.proc<DE550TESTHOOKSETTAGASCIIPROC>("DE550TestHookSetTagAscii")),
          m_long(m.proc<DE550TESTHOOKTAGLONGPROC>("DE550TestHookTagLong"))
    {
    }
    bool ok() const { return m_object && m_text && m_ascii && m_setAscii && m_long; }
    SDKDriverBaseC *driver() const { return m_object ? m_object(m_driver.block) : nullptr; }
    std::string text(const char *name) const { return read(m_text, name); }
    std::string ascii(const char *name) const { return read(m_ascii, name); }
    LONG get_long(const char *name) const
    {
        LONG value = -12345;
        EXPECT_EQ(m_long ? m_long(m_driver.block, name, &value) : -1, 0) << name;
        return value;
    }
    void set_ascii(const char *name, const char *text) const
    {
        EXPECT_EQ(m_setAscii ? m_setAscii(m_driver.block, name, text) : -1, 0) << name << " := " << text;
    }

private:
    std::string read(DE550TESTHOOKTAGTEXTPROC proc, const char *name) const
    {
        char text[512] = {0};
        EXPECT_EQ(proc ? proc(m_driver.block, name, text, sizeof text) : -1, 0) << name;
        return text;
    }
    const ModuleDriver &m_driver;
    DE550TESTHOOKDRIVERPROC m_object;
    DE550TESTHOOKTAGTEXTPROC m_text, m_ascii;
    DE550TESTHOOKSETTAGASCIIPROC m_setAscii;
    DE550TESTHOOKTAGLONGPROC m_long;
};

class InstalledModule : public ::testing::Test {
protected:
    // Dialogs of the installed driver are cancelled unless a test scripts them.
    DialogHarness harness{[](HWND dialog, const std::string &) { PressButton(dialog, IDCANCEL); }};

    void SetUp() override
    {
        ASSERT_TRUE(hooks.ok()) << "DOV.dll not installed at " << DovInstalledPath();
        hooks.reset();
        PixTestReset();
        selection.set("Model", "Dezode QJ w/flatbed");
        selection.set("Connection", "None");
    }
    void TearDown() override
    {
        if (hooks.ok()) {
            EXPECT_EQ(hooks.liveObjects(), 0);
        }
    }
    std::vector<std::string> journal(const std::string &prefix) const
    {
        std::vector<std::string> out;
        for (LONG i = 0, n = hooks.entries(); i < n; ++i) {
            std::string e = hooks.entry(i);
            if (e.compare(0, prefix.size(), prefix) == 0)
                out.push_back(e);
        }
        return out;
    }
    DovHooks hooks;
    // The device selection of the installed module, cleared after the test.
    IniSectionGuard selection{"DE550", false};
};
