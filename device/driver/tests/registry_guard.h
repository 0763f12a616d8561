// Tests change machine-wide registry values of the private Wine prefix; a
// guard puts each value back as it was when the test ends.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class RegistryValueGuard {
public:
    // `value` null is the key's default value.
    RegistryValueGuard(const char *key, const char *value) : m_key(key), m_name(value ? value : ""), m_hasName(value)
    {
        HKEY h = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
            return;
        DWORD size = 0;
        if (RegQueryValueExA(h, name(), nullptr, &m_type, nullptr, &size) == ERROR_SUCCESS) {
            m_data.resize(size);
            m_existed = RegQueryValueExA(h, name(), nullptr, &m_type, m_data.data(), &size) == ERROR_SUCCESS;
        }
        RegCloseKey(h);
    }
    ~RegistryValueGuard()
    {
        HKEY h = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, m_key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr))
            return;
        if (m_existed)
            RegSetValueExA(h, name(), 0, m_type, m_data.data(), DWORD(m_data.size()));
        else
            RegDeleteValueA(h, name());
        RegCloseKey(h);
    }
    RegistryValueGuard(const RegistryValueGuard &) = delete;
    RegistryValueGuard &operator=(const RegistryValueGuard &) = delete;

    void set(const std::string &text, DWORD type = REG_SZ) const
    {
        HKEY h = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, m_key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr))
            return;
        RegSetValueExA(h, name(), 0, type, reinterpret_cast<const BYTE *>(text.c_str()), DWORD(text.size() + 1));
        RegCloseKey(h);
    }
    void remove() const
    {
        HKEY h = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_key.c_str(), 0, KEY_WRITE, &h))
            return;
        RegDeleteValueA(h, name());
        RegCloseKey(h);
    }

private:
    const char *name() const { return m_hasName ? m_name.c_str() : nullptr; }
    std::string m_key;
    std::string m_name;
    bool m_hasName;
    bool m_existed = false;
    DWORD m_type = REG_SZ;
    std::vector<BYTE> m_data;
};

// Folder of the running test program, with a trailing backslash.
inline std::string program_folder()
{
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    return s.substr(0, s.find_last_of('\\') + 1);
}

// File name of a loaded module's path.
inline std::string module_path(HMODULE module)
{
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(module, path, MAX_PATH);
    return path;
}
