// INI files of the framework. Every INI write of the framework goes through
// SDKIniWriteString: it strips CR, LF and every other control character from
// the section, the key and the value (a value keeps its tabs), so that no
// text from outside can add keys or sections; and it writes a value whose
// ends the profile functions would take off (blanks, tabs, quotes) inside
// quotes of its own, which GetPrivateProfileString takes off again, so
// that the value reads back as written. What the caller holds is left as given.
#pragma once

#include <windows.h>

#include <string>

constexpr const char *SDK_SETSCAN_INI = "SETSCAN.INI";

// The text without control characters (below 0x20, and 0x7F); null gives "".
std::string SDKIniClean(const char *text);

// WritePrivateProfileString with every text cleaned; a null key or value
// keeps its meaning (delete the section or the key). False when the write failed.
bool SDKIniWriteString(const char *section, const char *key, const char *value, const char *file);

// GetPrivateProfileString: the number of characters put into the buffer.
DWORD SDKIniReadString(const char *section, const char *key, const char *defaultText, char *buffer, DWORD size,
                       const char *file);
