// The framework's own profile callbacks: an INI file (the user value names
// it; "SETSCAN.INI" when null) in the current section of the plain save and
// restore messages. Their section argument is used only outside those.
#pragma once

#include "isis.h"

class SDKDriverBaseC;

LONG WINAPI SDKIniProfileWriter(LPCSTR section, LPCSTR key, LPCSTR value, LPVOID user); // 0 or -4512
LONG WINAPI SDKIniProfileReader(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, LONG size,
                                LPVOID user);

// The current section of the callbacks above on the calling thread, for the
// scope's length: `section`, or with null the section each call is given.
class SDKIniSectionScopeC {
public:
    explicit SDKIniSectionScopeC(const char *section);
    ~SDKIniSectionScopeC();
    SDKIniSectionScopeC(const SDKIniSectionScopeC &) = delete;
    SDKIniSectionScopeC &operator=(const SDKIniSectionScopeC &) = delete;

private:
    const char *m_outer;
};

// The busy rule of the settings, for every route of a settings file (the
// four file messages, either half of the combined driver's) and of a named
// preference (saved, picked or deleted): while a scan runs nothing is
// written, read or deleted, so that the settings the scan works with stay
// as they are and neither device's half goes alone. Raises
// PIX_ERR_DEVICE_BUSY then, with one trace line; any thread.
void SDKRefuseSettingsWhileScanning(const SDKDriverBaseC &driver);
