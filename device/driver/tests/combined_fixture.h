// The combined driver reached through PixMain, linked into the test program
// with the installed simulator DOV.dll (the very module the driver loads)
// and its hooks; the driver log is on and read back.
#pragma once

#include "dialog_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dov_hooks.h"
#include "driver_base.h"
#include "driver_log.h"
#include "ini_fixture.h"
#include "isisrt_hooks.h"
#include "log_lines.h"
#include "pix_args.h"
#include "pixmain.h"
#include "sdk_driver.h"
#include "sequence.h"
#include "unit_messages.h"

constexpr const char *kModel = "Dezode QJ w/flatbed";

class CombinedTest : public ::testing::Test {
protected:
    // Every dialog that opens is cancelled; boxes are recorded.
    DialogHarness harness{[](HWND dialog, const std::string &) { PressButton(dialog, IDCANCEL); }};

    void SetUp() override
    {
        if (!hooks.ok()) {
            HMODULE again = LoadLibraryA(DovInstalledPath().c_str());
            DWORD error = GetLastError();
            FAIL() << "DOV.dll not loadable from " << DovInstalledPath() << " (error " << error << ", again "
                   << (again != nullptr) << ")";
        }
        hooks.reset();
        PixTestReset();
        PixLocTestReset();
        char name[MAX_PATH] = {0};
        SDKModuleBaseName(SDKModuleHandle(), name, sizeof name);
        section = name;
        WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, "SETSCAN.INI");
        ini_set(section.c_str(), "Model", kModel);
        ini_set(section.c_str(), "Connection", "None");
        ini_set(section.c_str(), "WriteLog", "1");
        logPath = DriverLogPath();
        DeleteFileA(logPath.c_str());
    }

    void TearDown() override
    {
        end();
        if (!hooks.ok())
            return;
        EXPECT_EQ(hooks.liveObjects(), 0) << "the driver holds no object of the library";
        SetDriverLogLevel(0);
        WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, "SETSCAN.INI");
        hooks.reset();
    }

    // ---- lifecycle through PixMain ----
    LONG create()
    {
        DWORD record[4] = {0, 0, 0, 0};
        LONG status = PixMain(nullptr, PIX_DRV_NDRIVER, 0, ptr(record));
        block = reinterpret_cast<PIXHANDLEBLOCK *>(record[2]);
        if (status != 0)
            block = nullptr; // PixMain keeps nothing of a failed creation
        return status;
    }
    LONG start() { return call(PIX_DRV_SDRIVER, 0, 0); }
    void started()
    {
        ASSERT_EQ(create(), 0);
        ASSERT_EQ(start(), 0);
    }
    void end()
    {
        if (block) {
            EXPECT_EQ(PixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
        }
        block = nullptr;
    }
    LONG call(DWORD message, LONG lParam1, LONG lParam2) { return PixMain(block, message, lParam1, lParam2); }
    SDK_DRIVERC &driver() { return *static_cast<SDK_DRIVERC *>(static_cast<SDKDriverBaseC *>(block->driver)); }

    // ---- the driver's tags by name, and its feeder unit ----
    SDKTagBaseC &tag(const char *name) { return *driver().FindTagByName(name); }
    IUnitDriver *feeder() { return driver().m_feeder.Get(); }
    LONG feeder_long(WORD number)
    {
        LONG v = -1;
        EXPECT_EQ(DadUnit::TagGetLong(feeder(), number, 0, &v), 0) << "feeder tag " << number;
        return v;
    }
    void set_feeder(WORD number, LONG value)
    {
        ASSERT_EQ(DadUnit::TagSetLong(feeder(), number, 0, value), 0) << "feeder tag " << number;
    }

    // ---- tag requests ----
    LONG get_long(WORD tag, WORD index = 0, LONG expected = 0)
    {
        LONG value = -12345;
        EXPECT_EQ(call(PIX_TAG_GET_LONG, tag_arg(tag, index), ptr(&value)), expected) << "tag 0x" << std::hex << tag;
        return value;
    }
    std::string get_ascii(WORD tag)
    {
        char text[256] = {0};
        EXPECT_EQ(call(PIX_TAG_GET_ASCII, tag_arg(tag, sizeof text), ptr(text)), 0) << "tag 0x" << std::hex << tag;
        return text;
    }

    // ---- the simulator's journal ----
    std::vector<std::string> journal(const std::vector<std::string> &prefixes = {}) const
    {
        std::vector<std::string> out;
        for (LONG i = 0, n = hooks.entries(); i < n; ++i) {
            std::string e = hooks.entry(i);
            bool keep = prefixes.empty();
            for (const std::string &p : prefixes)
                keep = keep || e.compare(0, p.size(), p) == 0;
            if (keep)
                out.push_back(e);
        }
        return out;
    }

    // ---- the driver log: the entries' texts without their prefix ----
    std::vector<std::string> log() const { return DriverLogLines(logPath); }
    bool logged(const std::string &text) const
    {
        for (const std::string &e : log())
            if (e == text)
                return true;
        return false;
    }
    // Index of the first entry equal to `text` at or after `from`, or -1.
    int log_index(const std::string &text, int from = 0) const
    {
        auto entries = log();
        for (int i = from; i < int(entries.size()); ++i)
            if (entries[size_t(i)] == text)
                return i;
        return -1;
    }
    void clear_log() const { DeleteFileA(logPath.c_str()); }

    DovHooks hooks;
    PIXHANDLEBLOCK *block = nullptr;
    std::string section;
    std::string logPath;
};
