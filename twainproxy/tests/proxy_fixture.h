// Helpers for driving DE550.ds as a TWAIN source manager does: load the
// installed module, call DS_Entry, and set up the registry, setscan.ini and
// the maker's folder around it.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dsorg_hooks.h"
#include "dov_hooks.h"
#include "ini_fixture.h"
#include "loaded_module.h"
#include "sequence.h"
#include "twain.h"

typedef LONG(WINAPI *GETCURRENTSTATEPROC)(void);

// Where a TWAIN source manager finds the proxy.
inline std::string ProxyInstalledPath() { return installed_file("DE550.ds"); }

// One load of the proxy, unloaded by the destructor. error() is the load's
// Windows error when it failed.
class Proxy {
public:
    Proxy() : m_module(LoadLibraryA(ProxyInstalledPath().c_str())), m_error(m_module ? 0 : GetLastError())
    {
        if (m_module) {
            entry = reinterpret_cast<DSENTRYPROC>(GetProcAddress(m_module, "DS_Entry"));
            state = reinterpret_cast<GETCURRENTSTATEPROC>(GetProcAddress(m_module, "GetCurrentState"));
        }
    }
    ~Proxy() { unload(); }
    Proxy(const Proxy &) = delete;
    Proxy &operator=(const Proxy &) = delete;

    bool ok() const { return m_module && entry && state; }
    HMODULE module() const { return m_module; }
    DWORD error() const { return m_error; }
    void unload()
    {
        if (m_module)
            FreeLibrary(m_module);
        m_module = nullptr;
        entry = nullptr;
        state = nullptr;
    }

    DSENTRYPROC entry = nullptr;
    GETCURRENTSTATEPROC state = nullptr;

private:
    HMODULE m_module;
    DWORD m_error;
};

// A registry value set for the lifetime of the object and put back after:
// its old type and data, or no value when there was none.
class RegistryValue {
public:
    RegistryValue(HKEY root, const char *key, const char *name) : m_name(name)
    {
        RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
        DWORD size = sizeof m_old;
        m_had = m_key && RegQueryValueExA(m_key, name, nullptr, &m_oldType, m_old, &size) == ERROR_SUCCESS;
        m_oldSize = size;
    }
    ~RegistryValue()
    {
        if (!m_key)
            return;
        if (m_had)
            RegSetValueExA(m_key, m_name.c_str(), 0, m_oldType, m_old, m_oldSize);
        else
            RegDeleteValueA(m_key, m_name.c_str());
        RegCloseKey(m_key);
    }
    RegistryValue(const RegistryValue &) = delete;
    RegistryValue &operator=(const RegistryValue &) = delete;

    void set(DWORD type, const void *data, DWORD size)
    {
        RegSetValueExA(m_key, m_name.c_str(), 0, type, static_cast<const BYTE *>(data), size);
    }
    void set_text(const std::string &text, DWORD type = REG_SZ) { set(type, text.c_str(), DWORD(text.size() + 1)); }
    void set_dword(DWORD value) { set(REG_DWORD, &value, sizeof value); }
    void remove() { RegDeleteValueA(m_key, m_name.c_str()); }

private:
    HKEY m_key = nullptr;
    std::string m_name;
    bool m_had = false;
    DWORD m_oldType = 0;
    BYTE m_old[1024] = {0};
    DWORD m_oldSize = 0;
};

constexpr const char *kWindowsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char *kTitleSwapKey = "Software\\Dezode Electronics Inc.\\TitleSwap";

inline std::string installed_folder()
{
    std::string dov = DovInstalledPath();
    return dov.substr(0, dov.rfind('\\') + 1);
}

// A program files folder of its own in the temporary folder, with the
// maker's subfolder holding copies of the chosen installed files (each
// under its own name or another), made the "ProgramFilesDir" while the
// object lives. Every tree of a process is a new folder ("<name>.<n>"), as
// a library loaded from an earlier one may still be loaded.
class MakerTree {
public:
    struct File {
        std::string installed; // name in the installed folder
        std::string as;        // name in the tree
    };
    static constexpr size_t kSuffixLength = 5; // ".nnnn" after the name

    MakerTree(const std::string &name, const std::vector<File> &files)
        : m_root(temp_path("twainproxy_") + name + suffix()), m_dir(m_root + "\\Dezode Electronics\\DE550\\"),
          m_programFiles(HKEY_LOCAL_MACHINE, kWindowsKey, "ProgramFilesDir")
    {
        CreateDirectoryA(m_root.c_str(), nullptr);
        CreateDirectoryA((m_root + "\\Dezode Electronics").c_str(), nullptr);
        CreateDirectoryA(m_dir.c_str(), nullptr);
        for (const File &f : files) {
            std::string from = installed_folder() + f.installed;
            EXPECT_TRUE(CopyFileA(from.c_str(), (m_dir + f.as).c_str(), FALSE)) << from;
        }
        for (const File &f : files)
            m_names.push_back(f.as);
        m_programFiles.set_text(m_root);
    }
    // The files go; a library still loaded from the tree may keep its own.
    ~MakerTree()
    {
        for (const std::string &name : m_names)
            DeleteFileA((m_dir + name).c_str());
        RemoveDirectoryA(m_dir.c_str());
        RemoveDirectoryA((m_root + "\\Dezode Electronics").c_str());
        RemoveDirectoryA(m_root.c_str());
    }
    const std::string &root() const { return m_root; }
    const std::string &dir() const { return m_dir; }

private:
    static std::string suffix()
    {
        static unsigned count = 0;
        char text[8];
        snprintf(text, sizeof text, ".%04x", ++count & 0xFFFF);
        return text;
    }

    std::string m_root;
    std::string m_dir;
    std::vector<std::string> m_names;
    RegistryValue m_programFiles;
};

// ---- TitleSwap.log ---------------------------------------------------------

inline std::string log_path() { return temp_path("TitleSwap.log"); }

// The texts of the log's entries, without their time and process prefix.
inline std::vector<std::string> log_texts()
{
    std::vector<std::string> texts;
    for (const std::string &line : read_lines(log_path())) {
        size_t tab = line.find('\t');
        texts.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
    }
    return texts;
}

inline std::string hex_pointer(const void *p, bool upper)
{
    char text[16];
    snprintf(text, sizeof text, upper ? "%08X" : "%08x", unsigned(reinterpret_cast<UINT_PTR>(p)));
    return text;
}

// The proxy's trace line of one DS_Entry call.
inline std::string entry_line(const void *origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, const void *data)
{
    char text[160];
    snprintf(text, sizeof text, "DS_Entry [pOrigin = %s] [DG = %d] [DAT = %d] [MSG = %d] [pData = %s]",
             hex_pointer(origin, false).c_str(), int(dg), dat, msg, hex_pointer(data, true).c_str());
    return text;
}

// ---- identity ---------------------------------------------------------------

inline TW_IDENTITY blank_identity()
{
    TW_IDENTITY id;
    memset(&id, 0, sizeof id);
    return id;
}

// An identity with every field distinct, for the stand-in source to report.
inline TW_IDENTITY sample_identity()
{
    TW_IDENTITY id = blank_identity();
    id.Id = 0x1234;
    id.Version.MajorNum = 3;
    id.Version.MinorNum = 7;
    id.Version.Language = TWLG_ENGLISH_USA;
    id.Version.Country = TWCY_USA;
    strcpy(id.Version.Info, "3.7 build 42");
    id.ProtocolMajor = 2;
    id.ProtocolMinor = 4;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE | 0x40000000;
    strcpy(id.Manufacturer, "Dezode Electronics Inc.");
    strcpy(id.ProductFamily, "QJ Series");
    strcpy(id.ProductName, "Source Name");
    return id;
}

// Fixture: the installed stand-ins reset, setscan.ini and the log switch
// cleared, and one load of the proxy.
class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dov.ok()) << "DOV.dll not installed at " << DovInstalledPath();
        ASSERT_TRUE(source.ok()) << "DE550.ds.org not installed at " << DsOrgInstalledPath();
        dov.reset();
        source.reset();
        ini_set("DE550", "Dov_Simulation", nullptr);
        writelog.remove();
    }
    void TearDown() override { ini_set("DE550", "Dov_Simulation", nullptr); }

    // Loads the proxy; the stand-ins' journals then start with this load.
    void load()
    {
        proxy.reset(new Proxy);
        ASSERT_TRUE(proxy->ok()) << "DE550.ds not loaded from " << ProxyInstalledPath() << ": error "
                                 << proxy->error();
        source.clearJournal();
        dov.clearJournal();
    }

    std::vector<std::string> source_journal() const
    {
        std::vector<std::string> lines;
        for (LONG i = 0; i < source.entries(); ++i)
            lines.push_back(source.entry(i));
        return lines;
    }

    DovHooks dov;
    DsOrgHooks source;
    RegistryValue writelog{HKEY_CURRENT_USER, kTitleSwapKey, "writelog"};
    std::unique_ptr<Proxy> proxy;
};
