#include "ini_file.h"

namespace {

// The text without control characters (below 0x20, and 0x7F), tabs kept
// when asked.
std::string cleaned(const char *text, bool keepTabs)
{
    std::string clean;
    for (const char *p = text ? text : ""; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= 0x20 && c != 0x7F) || (keepTabs && c == '\t'))
            clean += char(c);
    }
    return clean;
}

bool edge_character(char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; }

// A cleaned value, in quotes when its first or last character would be
// lost: the profile functions trim blanks and tabs at its ends and take one
// pair of surrounding quotes off.
std::string value_text(const char *value)
{
    std::string clean = cleaned(value, true);
    if (!clean.empty() && (edge_character(clean.front()) || edge_character(clean.back())))
        return '"' + clean + '"';
    return clean;
}

} // namespace

std::string SDKIniClean(const char *text) { return cleaned(text, false); }

bool SDKIniWriteString(const char *section, const char *key, const char *value, const char *file)
{
    std::string s = SDKIniClean(section), k = SDKIniClean(key), v = value_text(value);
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
