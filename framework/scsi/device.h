// SDKDeviceC: how the driver selects, opens, identifies and talks to its
// scanner, whatever the transport. The driver class derives from it as a
// virtual base together with the transports; the base's own answers are the
// device that does nothing, the connection "None" (the simulated scanner).
#pragma once

#include <windows.h>

#include <string>

#include "localize.h"

// What a transport asks of the driver it serves: the language of the texts
// it shows and the window that owns its message boxes. The driver base
// answers it.
class SDKDeviceHostC : public virtual SDKLocContextC {
public:
    virtual HWND GetOwnerWindow() = 0;

protected:
    SDKDeviceHostC() = default;
    ~SDKDeviceHostC() = default;
    SDKDeviceHostC(const SDKDeviceHostC &) = delete;
    SDKDeviceHostC &operator=(const SDKDeviceHostC &) = delete;
};

class SDKDeviceC {
public:
    SDKDeviceC() = default;
    virtual ~SDKDeviceC() = default;
    SDKDeviceC(const SDKDeviceC &) = delete;
    SDKDeviceC &operator=(const SDKDeviceC &) = delete;

    // ---- connection ----
    virtual void Init(DWORD flags);                 // bit 0: enumerate logical units
    virtual void Uninit();
    virtual void Rescan();
    virtual void Open(const char *connection);
    virtual void Close();
    virtual DWORD SetTimeout(DWORD milliseconds);    // answers the time-out in force

    // ---- enumeration: IterateBegin, then IterateNext until it answers false ----
    virtual void IterateBegin();
    virtual bool IterateNext(std::string &name, std::string &description);

    // ---- identification ----
    virtual bool Match(const char *pattern, const char *mask, LONG length);
    virtual bool MatchSTI(const char *stiName);

    // ---- commands; failures are raised as ISIS statuses ----
    virtual LONG Read(void *buffer, LONG length);
    virtual void Send(const void *buffer, LONG length);
    virtual void CheckStatus(LONG error, BYTE *commandStatus);

    // ---- owner ----
    virtual void SetDriver(SDKDeviceHostC *driver);
    virtual SDKDeviceHostC *GetDriver();

    bool IsSimulated() const { return m_simulated; }
    // The kind of the device in use, as the transport or the device layer
    // sets it (0 until one does).
    DWORD GetDeviceType() const { return m_deviceType; }

protected:
    SDKDeviceHostC *m_driver = nullptr;
    bool m_simulated = false; // the open connection is "None"
    bool m_enumerated = false;
    DWORD m_deviceType = 0;
};
