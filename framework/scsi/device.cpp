/*
 * Answers the device calls without any hardware: sends do nothing, reads give zeros and Match
 * accepts. An enumeration yields the single entry "None", because IterateNext sets the flag that
 * IterateBegin clears. CheckStatus is the one call here that raises.
 */
#include "device.h"

#include "raise.h"

#include <cstring>

void SDKDeviceC::Init(DWORD) {}
void SDKDeviceC::Uninit() {}
void SDKDeviceC::Rescan() {}
void SDKDeviceC::Open(const char *) {}
void SDKDeviceC::Close() {}
DWORD SDKDeviceC::SetTimeout(DWORD milliseconds) { return milliseconds; }

void SDKDeviceC::IterateBegin() { m_enumerated = false; }

bool SDKDeviceC::IterateNext(std::string &name, std::string &description)
{
    if (m_enumerated)
        return false;
    name = "None";
    description = "n/a";
    m_enumerated = true;
    return true;
}

bool SDKDeviceC::Match(const char *, const char *, LONG) { return true; }
bool SDKDeviceC::MatchSTI(const char *) { return false; }

LONG SDKDeviceC::Read(void *buffer, LONG length)
{
    if (buffer && length > 0)
        memset(buffer, 0, size_t(length));
    return 0;
}

void SDKDeviceC::Send(const void *, LONG) {}

void SDKDeviceC::CheckStatus(LONG error, BYTE *)
{
    // Zero and positive values pass as success; only a negative status is raised.
    if (error < 0)
        SDKRaise(error);
}

void SDKDeviceC::SetDriver(SDKDeviceHostC *driver) { m_driver = driver; }
SDKDeviceHostC *SDKDeviceC::GetDriver() { return nullptr; }
