// RegistryAccess: one open registry key or none, with HRESULT-style answers
// (0, 0x80070000 | Win32 error, E_HANDLE without a key, E_FAIL), as the
// user-preference store uses it. The thread of the PixMain message or the
// dialog that uses the store.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class RegistryAccess {
public:
    // One value of the held key as it is stored.
    struct Value {
        std::string name;
        DWORD type;
        std::string data;
    };

    RegistryAccess() = default;
    ~RegistryAccess() { close(); }
    RegistryAccess(const RegistryAccess &) = delete;
    RegistryAccess &operator=(const RegistryAccess &) = delete;

    // The HRESULT form of a Win32 error (0 stays 0).
    static HRESULT code(LONG error);

    // Closes the held key first. With `create` or KEY_WRITE the key is created
    // when missing (`created` tells whether it was); KEY_READ alone only
    // opens it; any other access without `create` opens nothing and answers 0.
    HRESULT open(HKEY root, REGSAM access, const char *path, bool create, bool *created = nullptr);
    void close();
    bool is_open() const { return m_key != nullptr; }

    // REG_SZ with its zero, or REG_BINARY of the same bytes when `raw`.
    HRESULT setstring(const char *name, const char *text, bool raw = false);
    HRESULT setbinary(const char *name, const void *bytes, DWORD size);
    HRESULT setdword(const char *name, DWORD value);
    // A REG_SZ or REG_EXPAND_SZ value into `buffer` (`size` bytes, always
    // terminated); the default is copied on any failure. A text longer than
    // the buffer is cut to size - 1 characters and answers ERROR_MORE_DATA's
    // code, so that the caller may ask again with a larger buffer.
    HRESULT getstring(const char *name, char *buffer, DWORD size, const char *fallback);
    // `fallback` and found false when the value is missing or not a DWORD.
    HRESULT getdword(const char *name, DWORD *value, DWORD fallback, bool *found);
    bool hasdword(const char *name);
    HRESULT flush();

    // Every value of the held key (the key needs read access), and all of
    // them replaced by `values` (write access): what a failed save puts back.
    HRESULT values(std::vector<Value> *out);
    HRESULT replace_values(const std::vector<Value> &values);

    DWORD subkey_count();
    // The name of subkey `index` (`size` bytes, terminated).
    HRESULT enum_key(DWORD index, char *buffer, DWORD size);
    // The named subkey with all of its subkeys; an empty name deletes nothing
    // (it would name the held key itself) and answers E_INVALIDARG.
    HRESULT delete_tree(const char *name);

private:
    HKEY m_key = nullptr;
};
