// ImagingProfile.dll as its outside creator uses it: a started DE550.pxn
// (loaded from where it is installed, on the simulated scanner), the
// driver's callback object taken from the simulator, and the library loaded
// by its full path beside the driver.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dov_hooks.h"
#include "imaging_profile.h"
#include "ini_fixture.h"
#include "isis.h"
#include "loaded_module.h"
#include "log_lines.h"
#include "pix_args.h"
#include "registry_guard.h"
#include "sequence.h"

inline std::string installed_folder() { return installed_file(""); }

inline std::string library_log_path() { return temp_folder() + IMAGING_PROFILE_LOG_NAME; }
// The library's log entries without their headers.
inline std::vector<std::string> log_entries(const std::string &path) { return DriverLogLines(path); }

// The library itself: loaded by full path from the driver's folder.
class ProfileLibrary : public LoadedModule {
public:
    ProfileLibrary() : LoadedModule(installed_file(IMAGING_PROFILE_MODULE_NAME))
    {
        createProfile = proc<CREATEIMAGINGPROFILEPROC>("CreateImagingProfile");
        createStore = proc<CREATEINFORMATIONSTOREPROC>("CreateInformationStore");
    }
    bool ok() const { return createProfile && createStore; }
    CREATEIMAGINGPROFILEPROC createProfile = nullptr;
    CREATEINFORMATIONSTOREPROC createStore = nullptr;
};

// A value the simulator's feeder starts with.
struct Preset {
    WORD tag;
    LONG value;
};

// A started driver of the installed DE550.pxn on the simulator, with its
// callback object, and a snapshot object of the library. Simulator presets
// go before start(); the driver's own tags are set through PixMain after.
class ProfileTest : public ::testing::Test {
protected:
    static constexpr const char *kSection = "DE550";

    void SetUp() override
    {
        ASSERT_TRUE(hooks.ok()) << "DOV.dll not installed at " << DovInstalledPath();
        ASSERT_NE(hooks.initDriver, nullptr);
        alwaysPageScan.remove();
        writeLog.remove();
        hooks.reset();
        selection.clear();
        ini("Model", "Dezode QJ w/flatbed");
        ini("Connection", "None");
        DeleteFileA(library_log_path().c_str());
    }

    void TearDown() override
    {
        stop();
        if (hooks.ok()) {
            EXPECT_EQ(hooks.liveObjects(), 0) << "every object of the simulator released";
            hooks.reset();
        }
        selection.clear();
        DeleteFileA(library_log_path().c_str());
        DeleteFileA((temp_folder() + "DE550_Driver.log").c_str());
    }

    void ini(const char *key, const char *value) const { selection.set(key, value); }

    // The driver started, its callback object taken and a snapshot object
    // made. The driver's module and the library are loaded by the first
    // start and stay loaded until stop(). Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE: after a failed start there is no snapshot
    // object and no callback object to use.
    void start()
    {
        ASSERT_EQ(start_driver(), 0);
        ASSERT_EQ(hooks.initDriver(&driver), 0) << "the driver gave the library its callback object";
        if (library)
            create_profile();
        else
            load_library();
    }

    // The driver made and started through PixMain; the status of the start.
    LONG start_driver()
    {
        if (!module) {
            module.reset(new LoadedModule(installed_driver()));
            pixMain = module->proc<PIXMAINPROC>("PixMain");
        }
        EXPECT_NE(pixMain, nullptr) << "DE550.pxn not installed in " << installed_folder();
        DWORD record[4] = {0, 0, 0, 0};
        if (!pixMain || pixMain(nullptr, PIX_DRV_NDRIVER, 0, ptr(record)) != 0)
            return PIX_ERR_SOFTWARE;
        block = reinterpret_cast<LPVOID>(record[2]);
        return pixMain(block, PIX_DRV_SDRIVER, 0, 0);
    }

    // A freshly loaded library (its load-time set-up runs again) and a
    // snapshot object of it.
    void load_library()
    {
        release_profile();
        library.reset(new ProfileLibrary);
        ASSERT_TRUE(library->ok()) << "ImagingProfile.dll not installed in " << installed_folder();
        create_profile();
    }

    void create_profile()
    {
        release_profile();
        ASSERT_EQ(library->createProfile(&profile), S_OK);
        ASSERT_NE(profile, nullptr);
    }

    void release_profile()
    {
        if (profile) {
            EXPECT_EQ(profile->Release(), 0u);
        }
        profile = nullptr;
    }

    // The snapshot object released and the driver ended; the simulator is
    // reset for the next start.
    void end_driver()
    {
        release_profile();
        if (driver)
            driver->Release();
        driver = nullptr;
        if (block && pixMain) {
            EXPECT_EQ(pixMain(block, PIX_DRV_EDRIVER, 0, 0), 0);
        }
        block = nullptr;
        if (hooks.ok())
            hooks.reset();
    }

    void stop()
    {
        end_driver();
        library.reset();
        module.reset();
        pixMain = nullptr;
    }

    // The feeder starts with these values, then the driver starts.
    void start_with(const std::vector<Preset> &presets)
    {
        for (const Preset &p : presets)
            hooks.setFeederLong(p.tag, p.value);
        start();
    }

    LONG init() { return profile->Init(driver); }

    // ---- tags through PixMain ----
    LONG call(DWORD message, LONG lParam1, LONG lParam2) { return pixMain(block, message, lParam1, lParam2); }
    void set_long(WORD tag, LONG value, WORD index = 0)
    {
        EXPECT_EQ(call(PIX_TAG_SET_LONG, tag_arg(tag, index), value), 0) << "tag " << tag << " := " << value;
    }
    void set_rational(WORD tag, LONG num, LONG den)
    {
        LONG pair[2] = {num, den};
        EXPECT_EQ(call(PIX_TAG_SET_RATIONAL, tag, ptr(pair)), 0) << "tag " << tag;
    }
    void set_ascii(WORD tag, const char *text) { EXPECT_EQ(call(PIX_TAG_SET_ASCII, tag, ptr(text)), 0) << "tag " << tag; }
    LONG get_long(WORD tag, WORD index = 0)
    {
        LONG value = -12345;
        EXPECT_EQ(call(PIX_TAG_GET_LONG, tag_arg(tag, index), ptr(&value)), 0) << "tag " << tag;
        return value;
    }
    LONG choice_max(WORD tag)
    {
        LONG value = -12345;
        EXPECT_EQ(call(PIX_CHOICE_GET_LONG, tag_arg(tag, 0xFFFE), ptr(&value)), 0) << "tag " << tag;
        return value;
    }

    // ---- the Window tag of each side, through the callback object ----
    LONG feeder_window()
    {
        LONG value = -12345;
        EXPECT_EQ(driver->FeederDrvSend(PIX_TAG_GET_LONG, 1690, ptr(&value)), 0);
        return value;
    }
    LONG flatbed_window(LONG *status = nullptr)
    {
        LONG value = -12345;
        LONG s = driver->FlatbedDrvSend(PIX_TAG_GET_LONG, 1690, ptr(&value));
        if (status)
            *status = s;
        return value;
    }

    // The driver's section of setscan.ini, cleared before and after the test.
    IniSectionGuard selection{kSection, false};
    // Registry values of the library that a test may set: none at the start,
    // each as it was when the test ends.
    RegistryValueGuard alwaysPageScan{HKEY_CURRENT_USER, IMAGING_PROFILE_KEY, IMAGING_PROFILE_PAGE_SCAN_VALUE};
    RegistryValueGuard writeLog{HKEY_CURRENT_USER, IMAGING_PROFILE_KEY, IMAGING_PROFILE_LOG_VALUE};
    DovHooks hooks;
    std::unique_ptr<LoadedModule> module;
    PIXMAINPROC pixMain = nullptr;
    LPVOID block = nullptr;
    IDadSDKDriverC *driver = nullptr;
    std::unique_ptr<ProfileLibrary> library;
    IDadImagingProfile *profile = nullptr;
};
