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

inline LONG ptr(const void *p) { return LONG(reinterpret_cast<INT_PTR>(p)); }

inline std::string installed_driver()
{
    char folder[MAX_PATH] = {0};
    GetWindowsDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\twain_32\\DE550\\DE550.pxn";
}

// A fresh load of the module: its process-wide state starts anew.
struct Module {
    explicit Module(const std::string &path = "DE550.pxn") : handle(LoadLibraryA(path.c_str())) {}
    ~Module()
    {
        if (handle)
            FreeLibrary(handle);
    }
    template <class F> F proc(const char *name) const
    {
        return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(handle, name)));
    }
    HMODULE handle;
};

// A started driver of a module (section "DE550" of setscan.ini).
struct Driver {
    explicit Driver(const Module &m) : pixMain(m.proc<PIXMAINPROC>("PixMain")) {}
    ~Driver() { end(); }
    LONG create()
    {
        DWORD record[4] = {0, 0, 0, 0};
        LONG status = pixMain(nullptr, PIX_DRV_NDRIVER, 0, ptr(record));
        block = status == 0 ? reinterpret_cast<LPVOID>(record[2]) : nullptr;
        return status;
    }
    LONG start() { return pixMain(block, PIX_DRV_SDRIVER, 0, 0); }
    void end()
    {
        if (block)
            pixMain(block, PIX_DRV_EDRIVER, 0, 0);
        block = nullptr;
    }
    PIXMAINPROC pixMain;
    LPVOID block = nullptr;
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
        ini_set("DE550", "Model", "Dezode QJ w/flatbed");
        ini_set("DE550", "Connection", "None");
    }
    void TearDown() override
    {
        if (hooks.ok()) {
            EXPECT_EQ(hooks.liveObjects(), 0);
        }
        WritePrivateProfileStringA("DE550", nullptr, nullptr, "SETSCAN.INI");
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
};
