#include "ini_file.h"

std::string SDKIniClean(const char *text)
{
    std::string clean;
    for (const char *p = text ? text : ""; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != 0x7F)
            clean += char(c);
    }
    return clean;
}

bool SDKIniWriteString(const char *section, const char *key, const char *value, const char *file)
{
    std::string s = SDKIniClean(section), k = SDKIniClean(key), v = SDKIniClean(value);
    return WritePrivateProfileStringA(s.c_str(), key ? k.c_str() : nullptr, value ? v.c_str() : nullptr,
                                      file ? file : SDK_SETSCAN_INI) != FALSE;
}

DWORD SDKIniReadString(const char *section, const char *key, const char *defaultText, char *buffer, DWORD size,
                       const char *file)
{
    if (!buffer || size == 0)
        return 0;
    return GetPrivateProfileStringA(section, key, defaultText ? defaultText : "", buffer, size,
                                    file ? file : SDK_SETSCAN_INI);
}
