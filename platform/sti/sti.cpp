// Stand-in for sti.dll, the Still Image service: a scripted device table whose
// devices are emulated SCSI scanners reached through the SCSI escapes of
// sti_scsi.h, devices whose creation or lock fails, a launching device, and a
// journal of the escapes received, all set and read through the test hooks.

#include <initguid.h>

#include <sti.h>

#include "aspi.h"
#include "sti_hooks.h"
#include "sti_scsi.h"
#include "capped_journal.h"
#include "lock.h"
#include "module_runtime.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A device's script, as the test set it, beside the record of what happened to it. Its position in
// the table is its identity for device objects, journal and hooks.
struct DeviceRecord {
    StiTestDevice script;
    StiTestDeviceState state;
};

// Process-wide state; `lock` guards every field.
struct State {
    SDKCriticalSectionC lock;
    std::vector<DeviceRecord> devices;
    std::string launch;
    CappedJournalT<StiTestEscape> journal;
    // Counts creations and isn't lowered by a release; only StiTestReset sets it back.
    LONG instances = 0;
};

// Built on first use, so it is ready whichever export is called first.
State &state()
{
    static State s;
    return s;
}

// Counts Device and StillImage objects together. It is atomic because constructors and destructors
// change it without the lock, and StiTestReset leaves it alone, so objects still held stay
// visible.
std::atomic<LONG> g_live{0};

// Each byte becomes one character of the same value. The step through unsigned char keeps 0xE9 at
// 0x00E9, where a signed char would give 0xFFE9.
std::wstring wide(const char *text)
{
    std::wstring w;
    for (const char *p = text; *p; ++p)
        w.push_back(WCHAR(static_cast<unsigned char>(*p)));
    return w;
}

// Index of the device with that internal name; -1 when none. Lock held.
LONG find_device(const State &s, LPCWSTR name)
{
    if (!name)
        return -1;
    // The comparison is exact, case included, and the first of several equal names wins.
    for (size_t i = 0; i < s.devices.size(); ++i)
        if (wide(s.devices[i].script.internalName) == name)
            return LONG(i);
    return -1;
}

// Bounds a copy by the length the command asks for, the caller's buffer and the size of the
// source.
DWORD min3(DWORD a, DWORD b, DWORD c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); }

// Runs one command of the request block on the emulated scanner; answers its status.
BYTE run_command(const StiTestDevice &d, const STI_SCSI_REQUEST &r)
{
    BYTE opcode = r.cdb[0];
    // Tested before anything else, so a scripted failure leaves the data buffer untouched. No
    // opcode equals -1, but a zeroed script matches opcode 0, so a test that wants no failure must
    // set -1.
    if (d.failOpcode == LONG(opcode))
        return d.failStatus;
    BYTE *data = static_cast<BYTE *>(r.data);
    // A null buffer counts as length 0, so nothing is copied into it.
    DWORD length = data ? r.dataLength : 0;
    switch (opcode) {
    case 0x12: // INQUIRY
        // Asked for 96 bytes with a 64-byte buffer, it copies the 36 there are and leaves the rest
        // of the buffer as it was.
        memcpy(data, d.inquiry, min3(r.cdb[4], length, sizeof d.inquiry));
        return SS_COMP;
    case 0x03: // REQUEST SENSE
        // A scripted status replaces the answer, and no sense bytes are copied.
        if (d.senseStatus)
            return d.senseStatus;
        memcpy(data, d.sense, min3(r.cdb[4], length, sizeof d.sense));
        return SS_COMP;
    case 0x08: { // READ (6)
        // The wanted length is a 24-bit number, high byte first: 00 01 00 asks for 256 bytes. The
        // pattern starts again at 0 after 255.
        DWORD wanted = (DWORD(r.cdb[2]) << 16) | (DWORD(r.cdb[3]) << 8) | r.cdb[4];
        DWORD n = wanted < length ? wanted : length;
        for (DWORD i = 0; i < n; ++i)
            data[i] = BYTE(i);
        return SS_COMP;
    }
    default:
        return SS_COMP;
    }
}

// Holds an index and not a pointer, because the table can grow or be cleared while the object
// lives. Each use checks the index against the table's size under the lock.
class Device : public IStiDevice {
public:
    explicit Device(LONG index) : index_(index) { ++g_live; }
    virtual ~Device()
    {
        // Undoes what CreateDevice counted. The table may have been cleared in the meantime, in
        // which case only the total in g_live is corrected.
        --g_live;
        SDKLockGuardC g(state().lock);
        if (size_t(index_) < state().devices.size()) {
            --state().devices[size_t(index_)].state.live;
            // Only an object that holds a lock clears the flag; releasing another object of the
            // same device leaves it set.
            if (locked_)
                state().devices[size_t(index_)].state.locked = FALSE;
        }
    }

    STDMETHODIMP QueryInterface(REFIID riid, LPVOID *out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (riid != IID_IUnknown && riid != IID_IStiDevice)
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs_); }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is kept in a local because the member is gone after the delete.
        LONG n = --refs_;
        if (n == 0)
            delete this;
        return ULONG(n);
    }

    STDMETHODIMP Initialize(HINSTANCE, LPCWSTR, DWORD, DWORD) override { return S_OK; }
    STDMETHODIMP GetCapabilities(PSTI_DEV_CAPS caps) override
    {
        if (caps)
            caps->dwGeneric = 0;
        return S_OK;
    }
    STDMETHODIMP GetStatus(PSTI_DEVICE_STATUS) override { return E_NOTIMPL; }
    STDMETHODIMP DeviceReset() override { return S_OK; }
    STDMETHODIMP Diagnostic(LPSTI_DIAG) override { return E_NOTIMPL; }

    // Runs a SCSI command or answers the capability byte, and journals the escape either way. The
    // lock is held throughout, so the script can't change midway and journal order is the order of
    // execution.
    STDMETHODIMP Escape(STI_RAW_CONTROL_CODE function, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                        LPDWORD actual) override
    {
        SDKLockGuardC g(state().lock);
        State &s = state();
        // Returns before the journal is written, so an escape to a device no longer in the table
        // leaves no entry.
        if (size_t(index_) >= s.devices.size())
            return STIERR_DEVICE_NOTREADY;
        const StiTestDevice &d = s.devices[size_t(index_)].script;
        // Zeroed, so the command fields read 0 for other escapes and for refused requests.
        StiTestEscape j = {};
        j.device = index_;
        j.function = function;
        j.inSize = inSize;
        HRESULT hr = S_OK;
        if (function == STI_SCSI_ESCAPE_COMMAND) {
            // A missing or short request block is refused but still journalled, with the size that
            // was given.
            if (!in || inSize < sizeof(STI_SCSI_REQUEST)) {
                hr = E_INVALIDARG;
            } else {
                const STI_SCSI_REQUEST &r = *static_cast<const STI_SCSI_REQUEST *>(in);
                j.direction = r.direction;
                // Copies the journal's full ten bytes whatever cdbLength says; that length is
                // recorded beside them.
                memcpy(j.cdb, r.cdb, sizeof j.cdb);
                j.cdbLength = r.cdbLength;
                j.dataLength = r.dataLength;
                j.timeout = r.timeout;
                // A failing command shows only in this status byte: the escape itself still
                // returns S_OK, as the transport worked.
                j.status = run_command(d, r);
                if (r.status)
                    *r.status = j.status;
            }
        } else if (function == STI_SCSI_ESCAPE_CAPABILITY) {
            if (!out || outSize < 1) {
                hr = E_INVALIDARG;
            } else {
                *static_cast<BYTE *>(out) = d.capability;
                if (actual)
                    *actual = 1;
            }
        } else {
            hr = E_NOTIMPL;
        }
        // Reached for unknown function codes too, so a test can see that one was tried.
        s.journal.push_back(j);
        return hr;
    }

    // Only a failed LockDevice sets this value, and a later success doesn't clear it.
    STDMETHODIMP GetLastError(LPDWORD error) override
    {
        if (error)
            *error = lastError_;
        return S_OK;
    }
    STDMETHODIMP LockDevice(DWORD) override
    {
        SDKLockGuardC g(state().lock);
        if (size_t(index_) >= state().devices.size())
            return STIERR_DEVICE_NOTREADY;
        DeviceRecord &r = state().devices[size_t(index_)];
        // Counted before the script is consulted, so failed attempts are included.
        ++r.state.lockCalls;
        // Only a failure code takes effect; a scripted success code other than 0 still comes back
        // as S_OK. An existing lock isn't looked at, so a second one succeeds as well.
        if (FAILED(r.script.lockResult)) {
            lastError_ = DWORD(r.script.lockResult);
            return r.script.lockResult;
        }
        r.state.locked = TRUE;
        locked_ = true;
        return S_OK;
    }
    STDMETHODIMP UnLockDevice() override
    {
        SDKLockGuardC g(state().lock);
        if (size_t(index_) >= state().devices.size())
            return STIERR_DEVICE_NOTREADY;
        DeviceRecord &r = state().devices[size_t(index_)];
        ++r.state.unlockCalls;
        // Cleared without asking whether this object set it.
        r.state.locked = FALSE;
        locked_ = false;
        return S_OK;
    }
    STDMETHODIMP RawReadData(LPVOID, LPDWORD, LPOVERLAPPED) override { return E_NOTIMPL; }
    STDMETHODIMP RawWriteData(LPVOID, DWORD, LPOVERLAPPED) override { return E_NOTIMPL; }
    STDMETHODIMP RawReadCommand(LPVOID, LPDWORD, LPOVERLAPPED) override { return E_NOTIMPL; }
    STDMETHODIMP RawWriteCommand(LPVOID, DWORD, LPOVERLAPPED) override { return E_NOTIMPL; }
    STDMETHODIMP Subscribe(LPSTISUBSCRIBE) override { return E_NOTIMPL; }
    STDMETHODIMP GetLastNotificationData(LPSTINOTIFY) override { return STIERR_NOEVENTS; }
    STDMETHODIMP UnSubscribe() override { return S_OK; }
    STDMETHODIMP GetLastErrorInfo(STI_ERROR_INFO *info) override
    {
        if (!info)
            return E_POINTER;
        memset(info, 0, sizeof *info);
        info->dwSize = sizeof *info;
        info->dwGenericError = lastError_;
        return S_OK;
    }

private:
    LONG index_;
    // Starts at 1, the reference that CreateDevice hands to its caller.
    std::atomic<LONG> refs_{1};
    DWORD lastError_ = 0;
    // Whether this object took the lock, as opposed to the table's flag for the device; the
    // destructor needs the difference.
    bool locked_ = false;
};

// Keeps nothing but its reference count. Devices and launch name are in the shared state, so all
// instances see the same table.
class StillImage : public IStillImageW {
public:
    StillImage() { ++g_live; }
    virtual ~StillImage() { --g_live; }

    STDMETHODIMP QueryInterface(REFIID riid, LPVOID *out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (riid != IID_IUnknown && riid != IID_IStillImageW)
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs_); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG n = --refs_;
        if (n == 0)
            delete this;
        return ULONG(n);
    }

    STDMETHODIMP Initialize(HINSTANCE, DWORD) override { return S_OK; }

    // One LocalAlloc block: the records, then their texts.
    STDMETHODIMP GetDeviceList(DWORD, DWORD, DWORD *count, LPVOID *buffer) override
    {
        if (!count || !buffer)
            return E_POINTER;
        // Held across both passes: the block is measured from the table first and filled from it
        // afterwards, and the two must agree.
        SDKLockGuardC g(state().lock);
        const State &s = state();
        size_t n = s.devices.size();
        std::vector<std::wstring> texts;
        size_t textChars = 0;
        for (const DeviceRecord &d : s.devices) {
            texts.push_back(wide(d.script.description));
            texts.push_back(L"Dezode Electronics Inc.");
            texts.push_back(L"SCSI");
            // Adds the three texts just pushed, each with its terminator: "SCSI" takes 5
            // characters.
            for (size_t k = texts.size() - 3; k < texts.size(); ++k)
                textChars += texts[k].size() + 1;
        }
        size_t bytes = n * sizeof(STI_DEVICE_INFORMATIONW) + textChars * sizeof(WCHAR);
        // An empty table still gets a block of one byte, so success comes with a non-null buffer
        // and a count of 0. LPTR zeroes the memory, which the name copy below relies on.
        BYTE *block = static_cast<BYTE *>(LocalAlloc(LPTR, bytes ? bytes : 1));
        if (!block)
            return E_OUTOFMEMORY;
        STI_DEVICE_INFORMATIONW *records = reinterpret_cast<STI_DEVICE_INFORMATIONW *>(block);
        WCHAR *text = reinterpret_cast<WCHAR *>(block + n * sizeof(STI_DEVICE_INFORMATIONW));
        // Copies a text with its terminator, moves the write position past it and returns where it
        // began. It checks no bounds: the same texts were counted above, so they fill the block
        // exactly.
        auto put = [&text](const std::wstring &t) {
            WCHAR *start = text;
            memcpy(text, t.c_str(), (t.size() + 1) * sizeof(WCHAR));
            text += t.size() + 1;
            return start;
        };
        for (size_t i = 0; i < n; ++i) {
            STI_DEVICE_INFORMATIONW &r = records[i];
            r.dwSize = sizeof r;
            r.DeviceType = MAKELONG(0, StiDeviceTypeScanner);
            std::wstring internal = wide(s.devices[i].script.internalName);
            // The last character is never written and stays 0 from the allocation, so the name is
            // terminated at any length.
            wcsncpy(r.szDeviceInternalName, internal.c_str(), STI_MAX_INTERNAL_NAME_LENGTH - 1);
            r.dwHardwareConfiguration = STI_HW_CONFIG_SCSI;
            // Each device has three texts in a row, so device 2 uses entries 6, 7 and 8.
            r.pszDeviceDescription = put(texts[3 * i]);
            r.pszVendorDescription = put(texts[3 * i + 1]);
            r.pszPortName = put(texts[3 * i + 2]);
        }
        *count = DWORD(n);
        *buffer = block;
        return S_OK;
    }

    STDMETHODIMP GetDeviceInfo(LPWSTR, LPVOID *) override { return E_NOTIMPL; }

    // Refusals come in a fixed order: null output, aggregation, unknown name, scripted failure.
    // None of them changes the device's counts.
    STDMETHODIMP CreateDevice(LPWSTR name, DWORD, PSTIDEVICE *device, LPUNKNOWN outer) override
    {
        if (!device)
            return E_POINTER;
        *device = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        SDKLockGuardC g(state().lock);
        LONG index = find_device(state(), name);
        if (index < 0)
            return STIERR_INVALID_DEVICE_NAME;
        DeviceRecord &r = state().devices[size_t(index)];
        if (FAILED(r.script.createResult))
            return r.script.createResult;
        // Device's destructor takes `live` down again, while `creates` only grows. The constructor
        // doesn't take the lock, so it can run while the lock is held here.
        ++r.state.creates;
        ++r.state.live;
        *device = new Device(index);
        return S_OK;
    }

    STDMETHODIMP GetDeviceValue(LPWSTR, LPWSTR, LPDWORD, LPBYTE, LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetDeviceValue(LPWSTR, LPWSTR, DWORD, LPBYTE, DWORD) override { return E_NOTIMPL; }

    // The launch name isn't used up by being read: each call gives the same answer until a hook
    // changes it. Without one the outputs are left untouched.
    STDMETHODIMP GetSTILaunchInformation(LPWSTR name, DWORD *eventCode, LPWSTR eventName) override
    {
        SDKLockGuardC g(state().lock);
        if (state().launch.empty())
            return STIERR_NOEVENTS;
        if (name) {
            std::wstring w = wide(state().launch.c_str());
            // The caller's buffer must hold STI_MAX_INTERNAL_NAME_LENGTH characters even for a
            // short name, because wcsncpy pads with zeros. A long name would fill it without a
            // terminator, hence the next line.
            wcsncpy(name, w.c_str(), STI_MAX_INTERNAL_NAME_LENGTH - 1);
            name[STI_MAX_INTERNAL_NAME_LENGTH - 1] = 0;
        }
        if (eventCode)
            *eventCode = 0;
        if (eventName)
            eventName[0] = 0;
        return S_OK;
    }

    STDMETHODIMP RegisterLaunchApplication(LPWSTR, LPWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP UnregisterLaunchApplication(LPWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP EnableHwNotifications(LPCWSTR, WINBOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetHwNotificationState(LPCWSTR, WINBOOL *) override { return E_NOTIMPL; }
    STDMETHODIMP RefreshDeviceBus(LPCWSTR) override { return S_OK; }
    STDMETHODIMP LaunchApplicationForDevice(LPWSTR, LPWSTR, LPSTINOTIFY) override { return E_NOTIMPL; }
    STDMETHODIMP SetupDeviceParameters(PSTI_DEVICE_INFORMATIONW) override { return E_NOTIMPL; }
    STDMETHODIMP WriteToErrorLog(DWORD, LPCWSTR) override { return S_OK; }

private:
    std::atomic<LONG> refs_{1};
};

} // namespace

extern "C" {

HRESULT WINAPI StiCreateInstanceW(HINSTANCE, DWORD, IStillImageW **out, LPUNKNOWN outer)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    *out = new StillImage();
    // Taken only now, since the refusals above touch no shared state and aren't counted.
    SDKLockGuardC g(state().lock);
    ++state().instances;
    return S_OK;
}

// ---- test hooks ----

void WINAPI StiTestReset(void)
{
    // Objects still held by a caller survive this. Their calls then find the index outside the
    // emptied table and answer that the device isn't ready.
    SDKLockGuardC g(state().lock);
    state().devices.clear();
    state().launch.clear();
    state().journal.clear();
    state().instances = 0;
}

// Returns the new device's index, which the state hook takes and the journal reports; -1 for a
// null script.
LONG WINAPI StiTestAddDevice(const StiTestDevice *device)
{
    if (!device)
        return -1;
    SDKLockGuardC g(state().lock);
    DeviceRecord r = {};
    r.script = *device;
    // Both texts are cut to fit their arrays, because wide() reads up to a terminator.
    r.script.internalName[sizeof r.script.internalName - 1] = 0;
    r.script.description[sizeof r.script.description - 1] = 0;
    state().devices.push_back(r);
    return LONG(state().devices.size() - 1);
}

// The name isn't checked against the table, so a launch by an unlisted device can be scripted too.
void WINAPI StiTestSetLaunchDevice(LPCSTR internalName)
{
    SDKLockGuardC g(state().lock);
    state().launch = internalName ? internalName : "";
}

// With a null `escape` it only counts. An index out of range leaves *escape unchanged and still
// returns the count.
LONG WINAPI StiTestJournal(LONG index, StiTestEscape *escape)
{
    SDKLockGuardC g(state().lock);
    if (escape && index >= 0 && size_t(index) < state().journal.size())
        *escape = state().journal[size_t(index)];
    return LONG(state().journal.size());
}

// Also usable after a device's objects are released, since the record stays in the table until the
// reset.
BOOL WINAPI StiTestGetDeviceState(LONG index, StiTestDeviceState *out)
{
    SDKLockGuardC g(state().lock);
    if (!out || index < 0 || size_t(index) >= state().devices.size())
        return FALSE;
    *out = state().devices[size_t(index)].state;
    return TRUE;
}

LONG WINAPI StiTestLiveObjects(void) { return g_live.load(); }

LONG WINAPI StiTestInstances(void)
{
    SDKLockGuardC g(state().lock);
    return state().instances;
}

} // extern "C"

// What the run time keeps for the module goes with each unload.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    // `reserved` is non-null when the process is ending and null when the library is being
    // unloaded; the release is told which of the two it is.
    if (reason == DLL_PROCESS_DETACH)
        ModuleRuntimeRelease(reserved != nullptr);
    return TRUE;
}
