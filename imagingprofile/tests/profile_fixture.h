// ImagingProfile.dll as its outside creator uses it: a started DE550.pxn
// (loaded from where it is installed, on the simulated scanner), the
// driver's callback object taken from the simulator, and the library loaded
// by its full path beside the driver.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dov_hooks.h"
#include "imaging_profile.h"
#include "isis.h"

inline LONG ptr(const void *p) { return LONG(reinterpret_cast<INT_PTR>(p)); }
inline LONG tag_arg(WORD tag, WORD high = 0) { return LONG(MAKELONG(tag, high)); }

inline std::string installed_folder()
{
    char folder[MAX_PATH] = {0};
    GetWindowsDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\twain_32\\DE550\\";
}

inline std::string temp_folder()
{
    char dir[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, dir);
    return dir;
}

inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool file_exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The entries of a log whose entries each begin with CRLF and a header of
// date, time and thread id: their texts without the header.
inline std::vector<std::string> log_entries(const std::string &path)
{
    static const std::regex header(
        R"(^\d{4}/[ \d]\d/[ \d]\d [ \d]\d:\d\d:\d\d\.\d\d\d   Thread ID\([ 0-9A-F]{8}\) : )");
    std::vector<std::string> out;
    std::string content = read_file(path);
    size_t pos = 0;
    while ((pos = content.find("\r\n", pos)) != std::string::npos) {
        size_t next = content.find("\r\n", pos + 2);
        std::string entry = content.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
        out.push_back(std::regex_replace(entry, header, ""));
        pos += 2;
    }
    return out;
}

inline std::string library_log_path() { return temp_folder() + IMAGING_PROFILE_LOG_NAME; }

// A REG_DWORD of HKEY_CURRENT_USER IMAGING_PROFILE_KEY, removed (or put back
// as it was) when the object ends.
class ProfileRegistryValue {
public:
    explicit ProfileRegistryValue(const char *name) : m_name(name)
    {
        RegCreateKeyExA(HKEY_CURRENT_USER, IMAGING_PROFILE_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                        nullptr);
        DWORD size = sizeof m_old;
        m_had = m_key && RegQueryValueExA(m_key, m_name, nullptr, &m_oldType, m_old, &size) == ERROR_SUCCESS;
        m_oldSize = size;
        remove();
    }
    ~ProfileRegistryValue()
    {
        if (!m_key)
            return;
        if (m_had)
            RegSetValueExA(m_key, m_name, 0, m_oldType, m_old, m_oldSize);
        else
            RegDeleteValueA(m_key, m_name);
        RegCloseKey(m_key);
    }
    ProfileRegistryValue(const ProfileRegistryValue &) = delete;
    ProfileRegistryValue &operator=(const ProfileRegistryValue &) = delete;

    void set(DWORD value) { RegSetValueExA(m_key, m_name, 0, REG_DWORD, reinterpret_cast<BYTE *>(&value), sizeof value); }
    void set_text(const char *text)
    {
        RegSetValueExA(m_key, m_name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text), DWORD(strlen(text) + 1));
    }
    void remove() { RegDeleteValueA(m_key, m_name); }

private:
    const char *m_name;
    HKEY m_key = nullptr;
    bool m_had = false;
    DWORD m_oldType = 0;
    BYTE m_old[256] = {0};
    DWORD m_oldSize = 0;
};

// A loaded module, unloaded when the object ends.
class LoadedModule {
public:
    explicit LoadedModule(const std::string &path) : m_handle(LoadLibraryA(path.c_str())) {}
    ~LoadedModule() { unload(); }
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;
    HMODULE handle() const { return m_handle; }
    void unload()
    {
        if (m_handle)
            FreeLibrary(m_handle);
        m_handle = nullptr;
    }
    template <class F> F proc(const char *name) const
    {
        return m_handle ? reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(m_handle, name))) : nullptr;
    }

private:
    HMODULE m_handle;
};

// The library itself: loaded by full path from the driver's folder.
class ProfileLibrary : public LoadedModule {
public:
    ProfileLibrary() : LoadedModule(installed_folder() + IMAGING_PROFILE_MODULE_NAME)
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
        hooks.reset();
        WritePrivateProfileStringA(kSection, nullptr, nullptr, "SETSCAN.INI");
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
        WritePrivateProfileStringA(kSection, nullptr, nullptr, "SETSCAN.INI");
        DeleteFileA(library_log_path().c_str());
        DeleteFileA((temp_folder() + "DE550_Driver.log").c_str());
    }

    static void ini(const char *key, const char *value)
    {
        WritePrivateProfileStringA(kSection, key, value, "SETSCAN.INI");
    }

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
            module.reset(new LoadedModule(installed_folder() + "DE550.pxn"));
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

    // Registry values that a test may set; each goes back when the test ends.
    ProfileRegistryValue alwaysPageScan{IMAGING_PROFILE_PAGE_SCAN_VALUE};
    ProfileRegistryValue writeLog{IMAGING_PROFILE_LOG_VALUE};
    DovHooks hooks;
    std::unique_ptr<LoadedModule> module;
    PIXMAINPROC pixMain = nullptr;
    LPVOID block = nullptr;
    IDadSDKDriverC *driver = nullptr;
    std::unique_ptr<ProfileLibrary> library;
    IDadImagingProfile *profile = nullptr;
};

// Prints both sides of a sequence on a mismatch.
inline std::string joined(const std::vector<std::string> &v)
{
    std::string s;
    for (const std::string &e : v)
        s += "  " + e + "\n";
    return s;
}
