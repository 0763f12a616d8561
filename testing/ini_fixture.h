// Files the tests read back, the folders they live in, and setscan.ini.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

// ---- folders ----
// The temporary folder, with its trailing backslash, and a file in it.
std::string temp_folder();
inline std::string temp_path(const char *name) { return temp_folder() + name; }
// The folder of the running program (the build's bin folder), and a file in it.
std::string program_folder();
inline std::string program_file(const std::string &name) { return program_folder() + "\\" + name; }
// The Windows system folder's file (where ./run installs the stand-ins).
std::string system_path(const char *file);
// The full path of a loaded module.
std::string module_path(HMODULE module);

// ---- files ----
std::string read_file(const std::string &path);
// The lines of a text file, without their CR.
std::vector<std::string> read_lines(const std::string &path);
// An INI file's entries, keyed "section/key".
std::map<std::string, std::string> ini_entries(const std::string &path);
inline bool file_exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// ---- setscan.ini ----
// A key of setscan.ini (null value: the key removed).
inline void ini_set(const char *section, const char *key, const char *value)
{
    WritePrivateProfileStringA(section, key, value, "SETSCAN.INI");
}

// A section of setscan.ini cleared when the guard ends (and, with `fresh`,
// when it begins), so that no test leaves a device selection behind.
class IniSectionGuard {
public:
    explicit IniSectionGuard(std::string section, bool fresh = true) : m_section(std::move(section))
    {
        if (fresh)
            clear();
    }
    ~IniSectionGuard() { clear(); }
    IniSectionGuard(const IniSectionGuard &) = delete;
    IniSectionGuard &operator=(const IniSectionGuard &) = delete;

    void set(const char *key, const char *value) const { ini_set(m_section.c_str(), key, value); }
    // A key's value ("" when absent).
    std::string get(const char *key) const
    {
        char value[256] = {0};
        GetPrivateProfileStringA(m_section.c_str(), key, "", value, sizeof value, "SETSCAN.INI");
        return value;
    }
    void clear() const { WritePrivateProfileStringA(m_section.c_str(), nullptr, nullptr, "SETSCAN.INI"); }
    const std::string &name() const { return m_section; }

private:
    std::string m_section;
};
