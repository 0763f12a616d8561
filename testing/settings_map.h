// A settings file kept in memory as key and text, as the application's
// writer callback of the tag file messages sees it.
#pragma once

#include <windows.h>

#include <map>
#include <string>

using SettingsMap = std::map<std::string, std::string>;

// The writer callback: `user` is the SettingsMap.
inline LONG WINAPI settings_map_writer(LPCSTR, LPCSTR key, LPCSTR value, LPVOID user)
{
    (*static_cast<SettingsMap *>(user))[key ? key : ""] = value ? value : "";
    return 0;
}

// The reader callback: the entry of that key, else the fallback.
inline LONG WINAPI settings_map_reader(LPCSTR, LPCSTR key, LPCSTR fallback, LPSTR buffer, LONG size, LPVOID user)
{
    const SettingsMap &entries = *static_cast<const SettingsMap *>(user);
    auto it = entries.find(key ? key : "");
    lstrcpynA(buffer, it != entries.end() ? it->second.c_str() : fallback ? fallback : "", int(size));
    return LONG(strlen(buffer));
}

// The entries whose texts differ, "key: a | b", one a line ("" when none).
inline std::string settings_differences(const SettingsMap &a, const SettingsMap &b)
{
    std::string out;
    SettingsMap keys = a;
    keys.insert(b.begin(), b.end());
    for (const auto &k : keys) {
        auto x = a.find(k.first), y = b.find(k.first);
        const std::string left = x == a.end() ? "(none)" : x->second, right = y == b.end() ? "(none)" : y->second;
        if (left != right)
            out += k.first + ": " + left.substr(0, 20) + " | " + right.substr(0, 20) + "\n";
    }
    return out;
}
