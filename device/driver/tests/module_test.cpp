// The built module as an ISIS application loads it: from the folder it is
// installed in, with the simulator and the companion libraries installed.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "companions.h"
#include "dialog_harness.h"
#include "dialog_records.h"
#include "dov_hooks.h"
#include "ini_fixture.h"
#include "isis.h"
#include "isisrt_hooks.h"
#include "registry_guard.h"

namespace {

typedef LONG(WINAPI *MINIDRVPROC)(LPVOID handle, WORD message, LONG lParam1, LONG lParam2);

LONG ptr(const void *p) { return LONG(reinterpret_cast<INT_PTR>(p)); }

std::string installed_driver()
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

TEST(Module, ExportsItsEntriesByName)
{
    Module m;
    ASSERT_NE(m.handle, nullptr) << GetLastError();
    EXPECT_NE(GetProcAddress(m.handle, "PixMain"), nullptr);
    EXPECT_NE(GetProcAddress(m.handle, "SDKMiniDrv"), nullptr);
    EXPECT_EQ(GetProcAddress(m.handle, "_PixMain@16"), nullptr);
    EXPECT_EQ(GetProcAddress(m.handle, "PixMain@16"), nullptr);
    EXPECT_EQ(GetProcAddress(m.handle, "SDKMiniDrv@16"), nullptr);
    EXPECT_NE(GetProcAddress(m.handle, "SDKDialogFunc"), nullptr);
    EXPECT_EQ(GetProcAddress(m.handle, "SDKDialogFunc@16"), nullptr);
}

TEST(Module, CreatesAndEndsADriver)
{
    Module m;
    ASSERT_NE(m.handle, nullptr);
    auto pixMain = m.proc<PIXMAINPROC>("PixMain");
    ASSERT_NE(pixMain, nullptr);
    DWORD record[4] = {0, 0x22222222, 0, 0x44444444};
    ASSERT_EQ(pixMain(nullptr, PIX_DRV_NDRIVER, 0, ptr(record)), 0);
    auto *block = reinterpret_cast<PIXHANDLEBLOCK *>(record[2]);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->size, 540);
    EXPECT_NE(block->driver, nullptr);
    EXPECT_EQ(pixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
}

TEST_F(InstalledModule, MiniDriverAnswersTheInstanceAndPassesTheRest)
{
    Module m(installed_driver());
    ASSERT_NE(m.handle, nullptr) << installed_driver();
    auto mini = m.proc<MINIDRVPROC>("SDKMiniDrv");
    ASSERT_NE(mini, nullptr);
    HMODULE instance = nullptr;
    EXPECT_EQ(mini(reinterpret_cast<LPVOID>(0x55), PIX_DRV_GETINST, 0, ptr(&instance)), 0);
    EXPECT_EQ(instance, m.handle);
    EXPECT_EQ(mini(nullptr, PIX_DRV_GETINST, 0, 0), PIX_ERR_BAD_PARAMETER) << "no place for the answer";
    EXPECT_EQ(PixTestDefaultCalls(0, nullptr), 0) << "neither reached the default handler";

    PixTestSetDefaultStatus(-4501);
    EXPECT_EQ(mini(reinterpret_cast<LPVOID>(0x55), PIX_TAG_GET_LONG, 0x10500, 0x1234), -4501);
    ASSERT_EQ(PixTestDefaultCalls(0, nullptr), 1);
    PixTestDefaultCall c = {};
    PixTestDefaultCalls(0, &c);
    EXPECT_EQ(c.handle, reinterpret_cast<LPVOID>(0x55));
    EXPECT_EQ(c.message, DWORD(PIX_TAG_GET_LONG));
    EXPECT_EQ(c.lParam1, 0x10500);
    EXPECT_EQ(c.lParam2, 0x1234);
}

// The library may rewrite the default table once, for the first driver of
// the loaded module that asks.
TEST_F(InstalledModule, DefaultTableIsOfferedToTheLibraryOnce)
{
    Module m(installed_driver());
    ASSERT_NE(m.handle, nullptr);
    {
        Driver first(m);
        ASSERT_EQ(first.create(), 0);
        ASSERT_EQ(first.start(), 0);
    }
    auto asked = journal("GetSDKDef ");
    ASSERT_EQ(asked.size(), 141u);
    EXPECT_EQ(asked.front(), "GetSDKDef -1") << "the group row first";
    EXPECT_EQ(asked[1], "GetSDKDef 1000");
    EXPECT_EQ(asked.back(), "GetSDKDef 999");
    hooks.clearJournal();
    Driver second(m);
    ASSERT_EQ(second.create(), 0);
    ASSERT_EQ(second.start(), 0);
    EXPECT_TRUE(journal("GetSDKDef ").empty());
}

TEST_F(InstalledModule, StartFailsWithoutTheHostApplicationLibrary)
{
    Module m(installed_driver());
    ASSERT_NE(m.handle, nullptr);
    Driver d(m);
    ASSERT_EQ(d.create(), 0);
    {
        const char *windows = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
        RegistryValueGuard named(DAD_SHARED_FILES_KEY, "ZOVEDAVO.dll");
        RegistryValueGuard folder(DAD_SHARED_FILES_KEY, nullptr);
        RegistryValueGuard programs(windows, "ProgramFilesDir");
        RegistryValueGuard common(windows, "CommonFilesDir");
        named.set("C:\\nowhere\\ZOVEDAVO.dll");
        folder.set("C:\\nowhere");
        programs.set("C:\\nowhere");
        common.set("C:\\nowhere");
        EXPECT_EQ(d.start(), LONG(0xEEAF0000));
        d.end();
    }
}

} // namespace

// Each dialog message opens its template in the installed driver; the
// harness saves it and cancels it.
TEST_F(InstalledModule, DialogMessagesOpenTheirTemplates)
{
    Module m(installed_driver());
    ASSERT_NE(m.handle, nullptr);
    Driver d(m);
    ASSERT_EQ(d.create(), 0);
    ASSERT_EQ(d.start(), 0);
    const struct {
        DWORD message;
        const char *name;
    } rows[] = {
        {PIX_DRV_SET_DIALOG, "SETDIALOG"}, {PIX_DRV_ABOUT_DIALOG, "ABOUTDIALOG"},
        {PIX_DRV_CONFIGURE, "CONFIGUREDIALOG"}, {PIX_DRV_SET_MORE, "MOREDIALOG"},
        {PIX_DRV_AREA_DIALOG, "AREADIALOG"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        harness.opened.clear();
        harness.boxes.clear();
        d.pixMain(d.block, r.message, 0, 0);
        EXPECT_EQ(harness.opened, std::vector<std::string>{r.name});
        for (const HarnessBox &box : harness.boxes)
            ADD_FAILURE() << box.caption << ": " << box.text;
    }
    // The modeless dialog stays open until its Cancel.
    ExtendedDialogRecord record = {};
    harness.opened.clear();
    EXPECT_EQ(d.pixMain(d.block, PIX_DRV_EXTENDED_DIALOG, 0, ptr(&record)), 0);
    ASSERT_NE(record.window, nullptr);
    EXPECT_TRUE(IsWindowVisible(record.window));
    DialogHarness::Pump(500);
    EXPECT_EQ(harness.opened, std::vector<std::string>{"EXTENDEDDIALOG"});
    EXPECT_EQ(record.window, nullptr); // the harness pressed Cancel; the callback is missing (0)
}
