// RegistryAccess (registry_access.h).
#include "registry_access.h"

#include <cstring>
#include <string>

namespace {

// Holds at most one open registry key, which open() acquires and the value, enumeration and
// deletion methods then work on. Without a key they answer E_HANDLE, except that getstring answers
// E_FAIL, hasdword false and subkey_count 0. Win32 errors pass through code() on their way out as
// HRESULTs. Of the two helpers, copy_text fills getstring's buffer with the value or the default,
// cut to size and terminated, and delete_subtree does the recursion behind delete_tree.
void copy_text(char *buffer, DWORD size, const char *text)
{
    if (!buffer || size == 0)
        return;
    lstrcpynA(buffer, text ? text : "", int(size));
}

// Deletes `name` under `parent` depth first.
LONG delete_subtree(HKEY parent, const char *name)
{
    HKEY key = nullptr;
    LONG error = RegOpenKeyExA(parent, name, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &key);
    if (error)
        return error;
    // Index 0 is read on each pass because deleting a child moves the next one down to it; a
    // rising index would skip subkeys. The loop ends when no child is left or at the first error.
    for (;;) {
        char child[MAX_PATH] = {0};
        DWORD length = sizeof child;
        error = RegEnumKeyExA(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr);
        if (error == ERROR_NO_MORE_ITEMS)
            break;
        if (!error)
            error = delete_subtree(key, child);
        if (error) {
            RegCloseKey(key);
            return error;
        }
    }
    // The handle is closed before the deletion, since a key deleted while a handle is open is only
    // marked and goes when the last handle closes. RegDeleteKeyA refuses a key that still has
    // subkeys, hence the loop before it.
    RegCloseKey(key);
    return RegDeleteKeyA(parent, name);
}

} // namespace

// Error 5 becomes 0x80070005. Zero and negative numbers pass unchanged, so a failure HRESULT given
// here is not wrapped a second time.
HRESULT RegistryAccess::code(LONG error)
{
    return error > 0 ? HRESULT(0x80070000u | (DWORD(error) & 0xFFFF)) : HRESULT(error);
}

HRESULT RegistryAccess::open(HKEY root, REGSAM access, const char *path, bool create, bool *created)
{
    // Closing first means that a null path, or an access that opens nothing, leaves no key held
    // instead of the previous one.
    close();
    if (created)
        *created = false;
    if (!path)
        return E_INVALIDARG;
    // The access is compared whole, not by bits: KEY_READ | KEY_WRITE without `create` matches
    // neither branch and reaches the last return, so an answer of 0 alone does not prove that a
    // key is open.
    if (create || access == KEY_WRITE) {
        DWORD disposition = 0;
        HRESULT hr = code(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &m_key,
                                          &disposition));
        // RegCreateKeyExA also succeeds on an existing key; only the disposition tells the two
        // cases apart.
        if (created)
            *created = hr == 0 && disposition == REG_CREATED_NEW_KEY;
        return hr;
    }
    if (access == KEY_READ)
        return code(RegOpenKeyExA(root, path, 0, access, &m_key));
    return 0;
}

void RegistryAccess::close()
{
    if (m_key)
        RegCloseKey(m_key);
    m_key = nullptr;
}

HRESULT RegistryAccess::setstring(const char *name, const char *text, bool raw)
{
    if (!m_key)
        return E_HANDLE;
    if (!text)
        text = "";
    // The terminating zero is stored too: "abc" takes 4 bytes, a null or empty text 1.
    return code(RegSetValueExA(m_key, name, 0, raw ? REG_BINARY : REG_SZ, reinterpret_cast<const BYTE *>(text),
                               DWORD(strlen(text) + 1)));
}

HRESULT RegistryAccess::setbinary(const char *name, const void *bytes, DWORD size)
{
    if (!m_key)
        return E_HANDLE;
    return code(RegSetValueExA(m_key, name, 0, REG_BINARY, static_cast<const BYTE *>(bytes), size));
}

HRESULT RegistryAccess::setdword(const char *name, DWORD value)
{
    if (!m_key)
        return E_HANDLE;
    return code(RegSetValueExA(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value));
}

HRESULT RegistryAccess::getstring(const char *name, char *buffer, DWORD size, const char *fallback)
{
    if (!buffer || size == 0)
        return E_INVALIDARG;
    if (!m_key) {
        copy_text(buffer, size, fallback);
        return E_FAIL;
    }
    DWORD type = 0, length = 0;
    // This query passes no buffer and so yields only the type and the byte count, from which the
    // string below is sized.
    if (LONG error = RegQueryValueExA(m_key, name, nullptr, &type, nullptr, &length)) {
        copy_text(buffer, size, fallback);
        return code(error);
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        copy_text(buffer, size, fallback);
        return E_FAIL;
    }
    // The whole value, then what fits: the stored bytes need not end in a zero.
    std::string value(size_t(length) + 1, '\0');
    // One byte less than the string holds is offered, so its last zero survives. If the value has
    // grown since the first query, this one fails with ERROR_MORE_DATA and the buffer gets the
    // default, not a cut text.
    DWORD got = length;
    if (LONG error = RegQueryValueExA(m_key, name, nullptr, &type, reinterpret_cast<BYTE *>(&value[0]), &got)) {
        copy_text(buffer, size, fallback);
        return code(error);
    }
    value.resize(strnlen(value.c_str(), got));
    copy_text(buffer, size, value.c_str());
    // With size 4, "abc" fits and answers 0, while "abcd" is copied as "abc" and answers
    // 0x800700EA.
    return value.size() >= size ? code(ERROR_MORE_DATA) : 0;
}

HRESULT RegistryAccess::getdword(const char *name, DWORD *value, DWORD fallback, bool *found)
{
    // Both outputs are set before anything can fail, so the early returns below need not touch
    // them.
    if (found)
        *found = false;
    if (value)
        *value = fallback;
    if (!m_key)
        return E_HANDLE;
    DWORD type = 0, data = 0, length = sizeof data;
    if (LONG error = RegQueryValueExA(m_key, name, nullptr, &type, reinterpret_cast<BYTE *>(&data), &length))
        return code(error);
    // The data went into a local first, so a value of another type or a shorter one never reaches
    // the caller.
    if (type != REG_DWORD || length != sizeof data)
        return E_FAIL;
    if (value)
        *value = data;
    if (found)
        *found = true;
    return 0;
}

bool RegistryAccess::hasdword(const char *name)
{
    bool found = false;
    DWORD value = 0;
    getdword(name, &value, 0, &found);
    return found;
}

HRESULT RegistryAccess::flush() { return m_key ? code(RegFlushKey(m_key)) : E_HANDLE; }

HRESULT RegistryAccess::values(std::vector<Value> *out)
{
    if (!m_key)
        return E_HANDLE;
    if (!out)
        return E_INVALIDARG;
    out->clear();
    DWORD count = 0, longestName = 0, longestData = 0;
    if (LONG error = RegQueryInfoKeyA(m_key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                                      &longestName, &longestData, nullptr, nullptr))
        return code(error);
    for (DWORD i = 0; i < count; ++i) {
        // The longest name is reported without its zero, so one byte is added; the data size is
        // already complete. Each string is then cut to the size that RegEnumValueA returned, which
        // keeps zeros inside the data.
        std::string name(size_t(longestName) + 1, '\0');
        std::string data(size_t(longestData), '\0');
        DWORD nameSize = longestName + 1, dataSize = longestData, type = 0;
        if (LONG error = RegEnumValueA(m_key, i, &name[0], &nameSize, nullptr, &type,
                                       reinterpret_cast<BYTE *>(data.empty() ? nullptr : &data[0]), &dataSize))
            return code(error);
        name.resize(nameSize);
        data.resize(dataSize);
        out->push_back({name, type, data});
    }
    return 0;
}

HRESULT RegistryAccess::replace_values(const std::vector<Value> &values)
{
    if (!m_key)
        return E_HANDLE;
    // The present values are listed before the first deletion, because deleting during an
    // enumeration would shift the indexes. This makes read access necessary besides write access.
    std::vector<Value> now;
    if (HRESULT hr = this->values(&now))
        return hr;
    for (const Value &v : now)
        if (LONG error = RegDeleteValueA(m_key, v.name.c_str()))
            return code(error);
    for (const Value &v : values)
        if (LONG error = RegSetValueExA(m_key, v.name.c_str(), 0, v.type, reinterpret_cast<const BYTE *>(v.data.data()),
                                        DWORD(v.data.size())))
            return code(error);
    return 0;
}

DWORD RegistryAccess::subkey_count()
{
    DWORD count = 0;
    // A failed query and a missing key both look like a key without subkeys.
    if (!m_key || RegQueryInfoKeyA(m_key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return 0;
    return count;
}

HRESULT RegistryAccess::enum_key(DWORD index, char *buffer, DWORD size)
{
    if (!m_key)
        return E_HANDLE;
    if (!buffer || size == 0)
        return E_INVALIDARG;
    DWORD length = size;
    LONG error = RegEnumKeyExA(m_key, index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
    // The buffer is terminated whatever the call did, and emptied on an error. An index past the
    // last subkey answers 0x80070103, which can end a caller's loop.
    buffer[size - 1] = 0;
    if (error)
        buffer[0] = 0;
    return code(error);
}

HRESULT RegistryAccess::delete_tree(const char *name)
{
    if (!m_key)
        return E_HANDLE;
    if (!name || !*name)
        return E_INVALIDARG;
    return code(delete_subtree(m_key, name));
}
