// CDadSDKDriverC: the object through which the scanner-control library (and
// the imaging-profile library) calls back into the driver: ISIS messages to
// the feeder, the flatbed or the driver's own tags, tag values into the scan
// queue, the scan flags, a counted device lock, the driver's log, profile,
// localisation and device information, and device arrival and removal.
//
// One object, three interfaces. AddRef and Release answer 1 and never
// delete: the driver owns the object (m_sdk) from NewDriver to EndDriver.
// No exception leaves a method; each answers a status instead.
// Threads: the library may call from its own threads; the lock count is
// guarded by the object's critical section.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>

#include "dov.h"
#include "lock.h"
#include "scan_messages.h"

class SDK_DRIVERC;

// The image of the current window as the library announces it through
// PutTags, and the bytes it delivered: data that ends short of the
// announced lines is a fault. The scan thread begins and counts; the
// announcements are atomics (the library may call from its own threads).
class CDadWindowImageC {
public:
    void Begin();
    void Announce(WORD tag, LONG value);
    void Delivered(LONG bytes) { m_delivered += bytes; }
    // Announced bytes not delivered; 0 when whole or not announced in full.
    LONG Missing() const;

private:
    std::atomic<LONG> m_width{0}, m_length{0}, m_samples{0}, m_bits{0};
    LONG m_delivered = 0;
};

class CDadSDKDriverC final : public IDadSDKDriverC, public IDadCommonInformation, public IDeviceEvents {
public:
    explicit CDadSDKDriverC(SDK_DRIVERC *driver);
    ~CDadSDKDriverC();
    CDadSDKDriverC(const CDadSDKDriverC &) = delete;
    CDadSDKDriverC &operator=(const CDadSDKDriverC &) = delete;

    // ---- IUnknown, shared by the three interfaces ----
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // ---- IDadSDKDriverC (also IDadSDKDriverC2) ----
    LONG STDMETHODCALLTYPE PutTags(WORD tag, WORD kind, LONG value) override;
    LONG STDMETHODCALLTYPE DrvSend(WORD message, LONG lParam1, LONG lParam2) override;
    LONG STDMETHODCALLTYPE FeederDrvSend(WORD message, LONG lParam1, LONG lParam2) override;
    LONG STDMETHODCALLTYPE FlatbedDrvSend(WORD message, LONG lParam1, LONG lParam2) override;
    BYTE STDMETHODCALLTYPE IsScanCancel() override;
    BYTE STDMETHODCALLTYPE IsScanStop() override;
    BYTE STDMETHODCALLTYPE IsScanning() override;
    LONG STDMETHODCALLTYPE LockDevice(DWORD timeoutMs, LONG *count) override;
    LONG STDMETHODCALLTYPE UnlockDevice() override;
    void STDMETHODCALLTYPE Destroy() override;

    // ---- IDadCommonInformation ----
    BOOL STDMETHODCALLTYPE IsSimulated() override;
    LONG STDMETHODCALLTYPE GetLogLevel() override;
    LONG STDMETHODCALLTYPE SetLogLevel(LONG level) override;
    LPCSTR STDMETHODCALLTYPE GetProfileName(LPSTR buffer, DWORD size) override;
    LONG STDMETHODCALLTYPE GetProfileInt(LPCSTR key, LONG defaultValue) override;
    DWORD STDMETHODCALLTYPE GetProfileString(LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size) override;
    BOOL STDMETHODCALLTYPE WriteProfileString(LPCSTR key, LPCSTR value) override;
    LPSTR STDMETHODCALLTYPE Localize(LPSTR text, LONG size) override;
    LPCVOID STDMETHODCALLTYPE GetInformation(LONG kind) override;
    LONG STDMETHODCALLTYPE IsPageScanForced(DWORD reserved) override;

    // ---- IDeviceEvents ----
    LONG STDMETHODCALLTYPE Arrival() override;
    LONG STDMETHODCALLTYPE Remove() override;

    // ---- for the driver ----
    IDadSDKDriverC *Main() { return this; }
    IDadCommonInformation *Services() { return this; }
    LONG GetLockCount();
    bool IsConnected() const { return m_connected; }
    CDadWindowImageC &WindowImage() { return m_windowImage; }

private:
    // A tag message answered from the driver's own tags through the
    // framework's tag table; a raised status is logged and answered.
    LONG LocalTagMessage(WORD message, LONG lParam1, LONG lParam2);

    SDK_DRIVERC *m_pDriver; // not owned
    BYTE m_deviceInfo[64] = {};
    BYTE m_deviceInfo2[64] = {};
    std::atomic<bool> m_connected{true}; // follows Arrival and Remove (cross-thread: the library's events)
    CDadWindowImageC m_windowImage;
    std::unique_ptr<SDKCriticalSectionC> m_lock;
    // ---- guarded by m_lock ----
    LONG m_lockCount = 1; // 1, not 0: the first unlock releases the framework's lock
};

// The scan-data sink of one read: SetData keeps the chunks of the read as
// one data message, in the order they came. Counted like a COM object; the scan
// step that makes it owns it and destroys it itself.
class CDadScanDataSinkC final : public IScanDataSink {
public:
    CDadScanDataSinkC() = default;
    ~CDadScanDataSinkC();
    CDadScanDataSinkC(const CDadScanDataSinkC &) = delete;
    CDadScanDataSinkC &operator=(const CDadScanDataSinkC &) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    LONG STDMETHODCALLTYPE SetData(const void *bytes, DWORD length) override;
    void STDMETHODCALLTYPE Destroy() override;

    // The held bytes, taken out (the sink then holds none).
    std::unique_ptr<SDKMsgDataC> Take() { return std::move(m_data); }

private:
    volatile LONG m_refs = 1;
    std::unique_ptr<SDKMsgDataC> m_data;
};
