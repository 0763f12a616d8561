// The framework's own profile callbacks: an INI file (the user value names
// it; "SETSCAN.INI" when null) in the current section of the plain save and
// restore messages. Their section argument is used only outside those.
#pragma once

#include "isis.h"

LONG WINAPI SDKIniProfileWriter(LPCSTR section, LPCSTR key, LPCSTR value, LPVOID user); // 0 or -4512
LONG WINAPI SDKIniProfileReader(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, LONG size,
                                LPVOID user);
