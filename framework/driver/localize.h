// Localisation of user-visible texts through the ISIS run time, and the guard
// that selects a driver's language context while its texts are looked up.
#pragma once

#include <windows.h>
#include <string>

class SDKDriverBaseC;

// The localised form of an English text; the English text when the run time
// has no translation. Every text a user sees goes through here.
std::string SDKLocalize(const char *english);

// The same into a caller's buffer, cut to `size` and always terminated.
void SDKLocalize(const char *english, char *buffer, size_t size);

// Enters the driver's language context for its lifetime. Nested guards on one
// driver select the context once and reset it once; a null driver does nothing.
class SDKLocGuardC {
public:
    explicit SDKLocGuardC(SDKDriverBaseC *driver);
    ~SDKLocGuardC();
    SDKLocGuardC(const SDKLocGuardC &) = delete;
    SDKLocGuardC &operator=(const SDKLocGuardC &) = delete;

private:
    SDKDriverBaseC *driver_;
};
