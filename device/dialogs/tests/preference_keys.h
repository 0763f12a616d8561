// The user-preference keys as the tests read and clean them, under the
// driver's list key in HKEY_CURRENT_USER.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "registry_access.h"

struct PreferenceValue {
    std::string name;
    DWORD type;
    std::string data;
};

// Deletes the named preferences with their subkeys; nothing without a list key.
inline void preference_remove(const std::string &listKey, std::initializer_list<const char *> names)
{
    if (listKey.empty())
        return;
    RegistryAccess list;
    if (list.open(HKEY_CURRENT_USER, KEY_WRITE, listKey.c_str(), false) == 0)
        for (const char *name : names)
            list.delete_tree(name);
}

// The values of a preference's device subkey, in the registry's order.
inline std::vector<PreferenceValue> preference_values(const std::string &listKey, const std::string &name,
                                                      const char *device)
{
    std::vector<PreferenceValue> out;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (listKey + "\\" + name + "\\" + device).c_str(), 0, KEY_READ, &key))
        return out;
    for (DWORD i = 0;; ++i) {
        char value[256] = {0};
        BYTE data[1024] = {0};
        DWORD valueSize = sizeof value, dataSize = sizeof data - 1, type = 0;
        if (RegEnumValueA(key, i, value, &valueSize, nullptr, &type, data, &dataSize))
            break;
        out.push_back({value, type, std::string(reinterpret_cast<char *>(data))});
    }
    RegCloseKey(key);
    return out;
}
