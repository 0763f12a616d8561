// Tests change machine-wide registry values of the private Wine prefix; a
// guard puts each value back as it was when the test ends.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class RegistryValueGuard {
public:
    // `value` null is the key's default value.
    RegistryValueGuard(const char *key, const char *value) : key_(key), name_(value ? value : ""), hasName_(value)
    {
        HKEY h = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
            return;
        DWORD size = 0;
        if (RegQueryValueExA(h, name(), nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
            data_.resize(size);
            existed_ = RegQueryValueExA(h, name(), nullptr, &type_, data_.data(), &size) == ERROR_SUCCESS;
        }
        RegCloseKey(h);
    }
    ~RegistryValueGuard()
    {
        HKEY h = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr))
            return;
        if (existed_)
            RegSetValueExA(h, name(), 0, type_, data_.data(), DWORD(data_.size()));
        else
            RegDeleteValueA(h, name());
        RegCloseKey(h);
    }
    RegistryValueGuard(const RegistryValueGuard &) = delete;
    RegistryValueGuard &operator=(const RegistryValueGuard &) = delete;

    void set(const std::string &text, DWORD type = REG_SZ) const
    {
        HKEY h = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr))
            return;
        RegSetValueExA(h, name(), 0, type, reinterpret_cast<const BYTE *>(text.c_str()), DWORD(text.size() + 1));
        RegCloseKey(h);
    }
    void remove() const
    {
        HKEY h = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_.c_str(), 0, KEY_WRITE, &h))
            return;
        RegDeleteValueA(h, name());
        RegCloseKey(h);
    }

private:
    const char *name() const { return hasName_ ? name_.c_str() : nullptr; }
    std::string key_;
    std::string name_;
    bool hasName_;
    bool existed_ = false;
    DWORD type_ = REG_SZ;
    std::vector<BYTE> data_;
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
