// The product DLLs loaded and freed again and again in one process, as a
// host that opens and closes its scanner does: what stays behind per cycle
// (handles, heap blocks, private memory) is counted. A program of its own,
// so that no other test's state is measured.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "companion_hooks.h"
#include "dov_hooks.h"
#include "holdings.h"
#include "host_driver.h"
#include "host_scan.h"
#include "host_settings.h"
#include "ini_fixture.h"
#include "isis_tags.h"
#include "loaded_module.h"
#include "twain.h"

namespace {

constexpr int kWarmUp = 10; // the first loads fill caches of the loader
constexpr int kCycles = 200;
constexpr int kStandInCycles = 60; // one handle or TLS index per load shows well before

// Loads and frees `path` `cycles` times; false when a load fails.
bool cycle(const std::string &path, int cycles)
{
    for (int i = 0; i < cycles; ++i) {
        HMODULE module = LoadLibraryA(path.c_str());
        if (!module)
            return false;
        FreeLibrary(module);
    }
    return true;
}

std::string system_file(const char *name)
{
    char folder[MAX_PATH] = {0};
    GetSystemDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\" + name;
}

std::string windows_file(const char *name)
{
    char folder[MAX_PATH] = {0};
    GetWindowsDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\" + name;
}

// The lowest free TLS index: an index that a load takes for good moves it.
DWORD free_tls_index()
{
    const DWORD index = TlsAlloc();
    TlsFree(index);
    return index;
}

// The stand-ins load and unload as often as the driver that uses them,
// each with the module run time of the product DLLs: no handle, TLS index
// or memory stays behind per load. Also DE550.pxn without the ISIS run time
// held, so that each load loads and frees the run time's two stand-ins
// too. First in the program, before a suite holds the run time.
TEST(StandInCycle, LoadsAndUnloadsLeaveNothingBehind)
{
    const std::string maker = DovInstalledPath().substr(0, DovInstalledPath().rfind('\\') + 1);
    const std::string rows[] = {
        system_file("PIXDFLTN.dll"),
        system_file("PIXLOCN.dll"),
        system_file("THR.dll"),
        system_file("sti.dll"),
        system_file("wnaspi32.dll"),
        windows_file("ISIS\\PIXIP.PXN"),
        DovInstalledPath(),
        maker + "DE550.ds.org",
        CompanionInstalledPath("razozaru.dll"),
        CompanionInstalledPath("ZOVEDAVO.dll"),
        CompanionInstalledPath("nekhelp.dll"),
        CompanionInstalledPath("LX1.dll"),
        installed_file("DE550.pxn"),
    };
    for (const char *held : {"PIXDFLTN.dll", "PIXLOCN.dll"})
        ASSERT_EQ(GetModuleHandleA(held), nullptr) << held << " is held: the cycle would not unload it";
    for (const std::string &path : rows) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(cycle(path, kWarmUp)) << "cannot load " << path << ": error " << GetLastError();
        const Holdings before = holdings();
        const DWORD tls = free_tls_index();
        ASSERT_TRUE(cycle(path, kStandInCycles));
        const Holdings after = holdings();
        EXPECT_EQ(free_tls_index(), tls) << "a TLS index stays behind per load";
        EXPECT_LT(after.handles - before.handles, 4) << "handles";
        EXPECT_LT(after.heapBytes - before.heapBytes, 16 * 1024) << "heap bytes";
        EXPECT_LT(after.privateBytes - before.privateBytes, 128 * 1024) << "private bytes";
    }
}

// One cycle of a host that opens its scanner for one page: the module
// loaded, a driver created and started, a flatbed page scanned turned on
// the filter thread (rotation by filter on: value 13001 at 1), the driver
// ended and the module freed. The simulator is held here only until the
// driver holds it.
void driver_cycle()
{
    HostDriver driver;
    {
        DovHooks hooks;
        ASSERT_TRUE(hooks.ok() && hooks.setSDKDef) << "DOV.dll not installed at " << DovInstalledPath();
        hooks.setSDKDef(13001, 1);
        std::string error;
        ASSERT_TRUE(driver.Load(host_installed_driver(), &error)) << error;
        ASSERT_EQ(driver.Create(), 0);
    }
    ASSERT_EQ(driver.Start(), 0);
    HostSettings s;
    s.samples = 1;
    s.dpi = 100;
    s.pageSize = "A6R - 148 x 105 mm";
    std::string refusal;
    ASSERT_TRUE(host_set_settings(driver, s, &refusal)) << refusal;
    ASSERT_EQ(driver.SetLong(ISIS_TAG_SCAN_ORIENTATION, 1), 0);
    ASSERT_EQ(driver.SetLong(ISIS_TAG_DATA_ORIENTATION, 2), 0);
    HostPipe pipe;
    pipe.keepBytes = false;
    HostScanFailure failure;
    LONGLONG bytes = 0;
    ASSERT_EQ(host_scan(driver, s, pipe, [&](const HostPage &) {
        bytes = pipe.byteCount;
        return true;
    }, &failure), 0) << host_message_name(failure.message);
    EXPECT_GT(bytes, 0);
    EXPECT_EQ(driver.End(), 0);
}

// Driver cycles with a page each through the filter thread, nothing held
// between them: the run time, the image-processing module and the
// simulator load and unload with the driver, and no lock of a module's C++
// run time (a semaphore) stays behind per load.
TEST(DriverCycle, ScansWithRotationLeaveNoHandleBehind)
{
    constexpr int kDriverWarmUp = 3, kDriverCycles = 15;
    IniSectionGuard selection{"DE550", false};
    selection.set("Model", "Dezode QJ w/flatbed");
    selection.set("Connection", "None");
    for (int i = 0; i < kDriverWarmUp; ++i)
        ASSERT_NO_FATAL_FAILURE(driver_cycle());
    const Holdings before = holdings();
    for (int i = 0; i < kDriverCycles; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NO_FATAL_FAILURE(driver_cycle());
    }
    const Holdings after = holdings();
    EXPECT_LT(after.handles - before.handles, 4) << "handles";
    EXPECT_LT(after.privateBytes - before.privateBytes, 256 * 1024) << "private bytes";
}

// An ISIS application holds the ISIS run time that DE550.pxn imports.
class ModuleCycle : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char *name : {"PIXDFLTN.dll", "PIXLOCN.dll"})
            LoadLibraryA(name);
    }
};

TEST_F(ModuleCycle, LoadsAndUnloadsLeaveNothingBehind)
{
    struct Row {
        const char *name;
        LONG modules; // loaded with it: DE550.ds loads DE550.ds.org
    } rows[] = {{"DE550.pxn", 1}, {"DE550.ds", 2}, {"ImagingProfile.dll", 1}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = installed_file(r.name);
        ASSERT_TRUE(cycle(path, kWarmUp)) << "cannot load " << path << ": error " << GetLastError();
        const Holdings before = holdings();
        ASSERT_TRUE(cycle(path, kCycles));
        const Holdings after = holdings();
        // A leak of one heap block per cycle shows here: the old pool of the
        // C++ run time alone was 19 KB per cycle.
        EXPECT_LT(after.heapBytes - before.heapBytes, 16 * 1024) << "heap bytes";
        EXPECT_LT(after.privateBytes - before.privateBytes, 128 * 1024) << "private bytes";
        // Neither a lock per load (libgcc's mutexes and emulated
        // thread-local storage) nor winpthreads' records of the loading
        // thread (two handles per load) stay behind.
        EXPECT_LT(after.handles - before.handles, 4) << "handles";
    }
}

// However often its identity is asked, the proxy holds the scanner-control
// library once, and lets it go when it is freed itself.
TEST_F(ModuleCycle, ProxyHoldsTheScannerLibraryOnce)
{
    const std::string dov = DovInstalledPath();
    ASSERT_EQ(GetModuleHandleA(dov.c_str()), nullptr) << "nothing else holds DOV.dll here";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        HMODULE proxy = LoadLibraryA(installed_file("DE550.ds").c_str());
        ASSERT_NE(proxy, nullptr);
        auto entry = reinterpret_cast<DSENTRYPROC>(GetProcAddress(proxy, "DS_Entry"));
        ASSERT_NE(entry, nullptr);
        for (int query = 0; query < 5; ++query) {
            TW_IDENTITY app = {}, id = {};
            EXPECT_EQ(entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
        }
        EXPECT_NE(GetModuleHandleA(dov.c_str()), nullptr) << "the identity came from DOV.dll";
        FreeLibrary(proxy);
        EXPECT_EQ(GetModuleHandleA(dov.c_str()), nullptr) << "DOV.dll was held more than once";
    }
}

} // namespace
