// Tests change registry values of the private Wine prefix; a guard puts its
// value back as it was (or removes it) when the test ends.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class RegistryValueGuard {
public:
    // `value` null is the key's default value.
    RegistryValueGuard(HKEY root, const char *key, const char *value);
    RegistryValueGuard(const char *key, const char *value) : RegistryValueGuard(HKEY_LOCAL_MACHINE, key, value) {}
    ~RegistryValueGuard();
    RegistryValueGuard(const RegistryValueGuard &) = delete;
    RegistryValueGuard &operator=(const RegistryValueGuard &) = delete;

    void set(const std::string &text, DWORD type = REG_SZ) const;
    void set_dword(DWORD value) const;
    void remove() const;

private:
    const char *name() const { return m_hasName ? m_name.c_str() : nullptr; }
    void write(DWORD type, const BYTE *data, DWORD size) const;
    HKEY m_root;
    std::string m_key;
    std::string m_name;
    bool m_hasName;
    bool m_existed = false;
    DWORD m_type = REG_SZ;
    std::vector<BYTE> m_data;
};
