// SDKStiC: the Windows Still Image service as the SCSI-over-STI transport
// uses it. It loads STI.DLL from the system folder, lists the still-image
// devices, offers them for selection, and creates, locks and talks to the
// selected device. Without the service (old systems, no library) it stays
// empty and every operation does nothing. The message thread only
// (framework/driver/driver_life.h).
#pragma once

#include <windows.h>

#include <sti.h>

#include <stddef.h>

#include "win_handles.h"

#include <vector>

// One offered device, or one supported scanner name.
struct SDKStiNameC {
    char name[128];          // ANSI, from the device description (at most 33 characters)
    WCHAR internalName[129]; // the device's internal name
};
static_assert(offsetof(SDKStiNameC, internalName) == 128, "the wide name follows the 128-byte ANSI name");

class SDKStiC {
public:
    // Builds the device list; `lockTimeout` is used for the device lock.
    explicit SDKStiC(DWORD lockTimeout = 5000);
    ~SDKStiC();
    SDKStiC(const SDKStiC &) = delete;
    SDKStiC &operator=(const SDKStiC &) = delete;

    bool Available() const { return m_sti != nullptr; }

    // ---- offered devices ----
    LONG Count() const { return LONG(m_entries.size()); }
    const SDKStiNameC &Entry(LONG index) const { return m_entries[index]; }

    // ---- scanner names the framework supports ----
    void GetSupportScanNames();
    SDKStiNameC *GetSTIDeviceNames(LONG *count);

    // ---- selection; choosing another device releases the open one ----
    void Select(LONG index);
    void Deselect();
    bool IsSelected() const { return m_selected; }

    // ---- the selected device ----
    enum class OpenResult { Opened, NotOpened, LockFailed };
    // Creates and locks the selected device. Nothing happens without the
    // service, without a selection or when it is already open.
    OpenResult OpenDevice();
    void CloseDevice(); // unlocks and releases the device
    bool IsOpen() const { return m_device != nullptr; }
    bool IsLocked() const { return m_locked; }
    bool LockDevice(DWORD timeout);
    void UnlockDevice();
    // IStiDevice::Escape on the open device; STIERR_NOT_INITIALIZED when none is open.
    HRESULT Escape(DWORD function, void *in, DWORD inSize, void *out, DWORD outSize, DWORD *actual);
    // The capability escape's answer, asked once per object; 0 when it fails.
    BYTE Capability();

private:
    void list_devices();
    void offer(const STI_DEVICE_INFORMATIONW &record, LONG index);

    SDKLibraryC m_library;
    IStillImageW *m_sti = nullptr;

    // The device list as the service returned it (LocalFree'd).
    DWORD m_listCount = 0;
    STI_DEVICE_INFORMATIONW *m_list = nullptr;
    const STI_DEVICE_INFORMATIONW *m_launching = nullptr;

    std::vector<SDKStiNameC> m_entries;
    std::vector<SDKStiNameC> m_STIDeviceNames;

    WCHAR m_selectedName[129] = {0};
    bool m_selected = false;

    IStiDevice *m_device = nullptr;
    bool m_locked = false;
    DWORD m_lockTimeout;

    bool m_capabilityAsked = false;
    BYTE m_capability = 0;
};
