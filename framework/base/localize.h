// Localisation of user-visible texts through the ISIS run time, and the guard
// that selects a driver's language context while its texts are looked up.
#pragma once

#include <windows.h>
#include <string>

// The localised form of an English text; the English text when the run time
// has no translation. Every text a user sees goes through here.
std::string SDKLocalize(const char *english);

// The same into a caller's buffer, cut to `size` and always terminated.
void SDKLocalize(const char *english, char *buffer, size_t size);

// A driver's language context: its module base name in upper case and the
// nesting of the guards that select it. The driver holds it; the interfaces
// through which lower layers see the driver share it as a virtual base.
class SDKLocContextC {
public:
    LONG m_locGuardCount = 0;
    char m_locContext[MAX_PATH] = {0}; // module base name in upper case
};

// Enters the driver's language context for its lifetime. Nested guards on one
// driver select the context once and reset it once; a null driver does nothing.
class SDKLocGuardC {
public:
    explicit SDKLocGuardC(SDKLocContextC *driver);
    ~SDKLocGuardC();
    SDKLocGuardC(const SDKLocGuardC &) = delete;
    SDKLocGuardC &operator=(const SDKLocGuardC &) = delete;

private:
    SDKLocContextC *m_driver;
};
