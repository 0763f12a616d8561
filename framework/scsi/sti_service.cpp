/*
 * Wraps the Still Image service: it loads STI.DLL, lists the devices once at construction and
 * keeps at most one of them open. Select names a device, OpenDevice creates and locks it, Escape
 * passes commands to it, and CloseDevice unlocks and releases it. If the service can't be had,
 * m_sti stays null and OpenDevice answers NotOpened, so construction itself reports no failure.
 * m_device is set only once the lock is held, and m_locked then follows each lock and unlock.
 */
#include "sti_service.h"

#include "sti_scsi.h"
#include "trace.h"

#include <cstring>
#include <cwchar>

namespace {

constexpr DWORD kStiVersion = 2;
constexpr DWORD kCreateBoth = 3; // status and data
constexpr size_t kNameChars = 33;

typedef HRESULT(WINAPI *StiCreateInstanceWFn)(HINSTANCE, DWORD, IStillImageW **, LPUNKNOWN);

// Still Image is not used on Win32s, Windows 95 and Windows NT 4.0 or older.
bool platform_has_sti()
{
    OSVERSIONINFOA version = {};
    // GetVersionExA requires the structure's size to be filled in before the call.
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version))
        return false;
    if (version.dwPlatformId == VER_PLATFORM_WIN32s)
        return false;
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT)
        return version.dwMajorVersion > 4;
    // Windows 95 is 4.0 and is refused; Windows 98 is 4.10 and passes.
    return version.dwMajorVersion > 4 || (version.dwMajorVersion == 4 && version.dwMinorVersion > 0);
}

// `size` counts characters, the closing zero included, and must be at least 1. With a size of 4,
// "ABCDE" becomes "ABC"; a null source gives an empty string.
void copy_wide(WCHAR *to, size_t size, const WCHAR *from)
{
    size_t i = 0;
    for (; from && from[i] && i + 1 < size; ++i)
        to[i] = from[i];
    to[i] = 0;
}

std::string ansi(const WCHAR *text)
{
    // Converting into one byte less than the zeroed buffer keeps the last byte as terminator.
    char buffer[257] = {0};
    if (text)
        WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, sizeof buffer - 1, nullptr, nullptr);
    return buffer;
}

// The system's text of a failure code.
void trace_error_text(HRESULT hr)
{
    char text[256] = {0};
    // No arguments are passed for inserts, so any in the system's text must be ignored.
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(hr), 0, text,
                       sizeof text, nullptr) == 0)
        strcpy(text, "unknown");
    SDKPrintf("Error means: %s", text);
}

} // namespace

SDKStiC::SDKStiC(DWORD lockTimeout) : m_lockTimeout(lockTimeout)
{
    SDKPrintf("STI: Checking platform");
    if (!platform_has_sti())
        return;
    m_library = SDKLibraryC::LoadSystem("STI.DLL");
    auto create = m_library.Proc<StiCreateInstanceWFn>("StiCreateInstanceW");
    if (!create)
        return;
    IStillImageW *sti = nullptr;
    HRESULT hr = create(GetModuleHandleA(nullptr), kStiVersion, &sti, nullptr);
    if (FAILED(hr) || !sti) {
        SDKPrintf("STI: StiCreateInstance failed; hResult==0x%08x", unsigned(hr));
        return;
    }
    m_sti = sti;
    list_devices();
}

// The device goes before the service that created it. The list came from GetDeviceList, which
// leaves it to the caller to free with LocalFree. This body runs before the members are destroyed,
// so m_library still exists during the releases.
SDKStiC::~SDKStiC()
{
    CloseDevice();
    if (m_list)
        LocalFree(m_list);
    if (m_sti)
        m_sti->Release();
}

void SDKStiC::list_devices()
{
    SDKPrintf("STI: GetDeviceList");
    LPVOID buffer = nullptr;
    DWORD count = 0;
    HRESULT hr = m_sti->GetDeviceList(0, 0, &count, &buffer);
    // A count of 0 keeps the loops below away from a null list.
    if (FAILED(hr) || !buffer)
        count = 0;
    m_list = static_cast<STI_DEVICE_INFORMATIONW *>(buffer);
    m_listCount = count;
    SDKPrintf("STI: GetDeviceList says %d devices", int(count));

    WCHAR launched[STI_MAX_INTERNAL_NAME_LENGTH + 1] = {0};
    DWORD event = 0;
    WCHAR eventName[64] = {0};
    // When a device event started the program, the service names that device, and it alone is
    // offered.
    if (SUCCEEDED(m_sti->GetSTILaunchInformation(launched, &event, eventName)) && launched[0]) {
        for (DWORD i = 0; i < m_listCount; ++i)
            if (wcscmp(m_list[i].szDeviceInternalName, launched) == 0) {
                SDKPrintf("STI: found");
                m_launching = &m_list[i];
                break;
            }
    }
    if (m_launching) {
        SDKPrintf("STI: found by event!");
        // The early return skips GetSupportScanNames, so GetSTIDeviceNames then answers null and a
        // count of 0.
        offer(*m_launching, 0);
        return;
    }
    SDKPrintf("STI: before GetSupportScanNames");
    GetSupportScanNames();
    SDKPrintf("STI: after GetSupportScanNames (%d)", int(m_STIDeviceNames.size()));
    for (DWORD i = 0; i < m_listCount; ++i)
        offer(m_list[i], LONG(i));
}

// `index` is used for the trace only; Select counts by position in m_entries.
void SDKStiC::offer(const STI_DEVICE_INFORMATIONW &record, LONG index)
{
    SDKStiNameC entry = {};
    std::string name = ansi(record.pszDeviceDescription);
    // A 40-character description keeps its first 33, and the copy below adds the closing zero as
    // byte 34.
    if (name.size() > kNameChars)
        name.resize(kNameChars);
    memcpy(entry.name, name.c_str(), name.size() + 1);
    copy_wide(entry.internalName, sizeof entry.internalName / sizeof(WCHAR), record.szDeviceInternalName);
    m_entries.push_back(entry);
    SDKPrintf("STI: Device[%d]", int(index));
    SDKPrintf("STI:   Name         = %s", entry.name);
    SDKPrintf("STI:   InternalName = %s", ansi(entry.internalName).c_str());
}

void SDKStiC::GetSupportScanNames()
{
    SDKStiNameC entry = {};
    strcpy(entry.name, "Test Scanner");
    copy_wide(entry.internalName, sizeof entry.internalName / sizeof(WCHAR), L"Test Scanner");
    m_STIDeviceNames.assign(1, entry);
}

SDKStiNameC *SDKStiC::GetSTIDeviceNames(LONG *count)
{
    if (count)
        *count = LONG(m_STIDeviceNames.size());
    // The array stays owned by this object; callers must not free it or keep it longer.
    return m_STIDeviceNames.empty() ? nullptr : m_STIDeviceNames.data();
}

void SDKStiC::Select(LONG index)
{
    // An index out of range changes nothing: the earlier selection and its open device stay.
    if (index < 0 || index >= Count())
        return;
    const WCHAR *name = m_entries[size_t(index)].internalName;
    // Selecting the same device again keeps it open and locked.
    if (m_selected && wcscmp(m_selectedName, name) == 0)
        return;
    // Commands must not reach a device other than the one named.
    CloseDevice();
    copy_wide(m_selectedName, sizeof m_selectedName / sizeof(WCHAR), name);
    m_selected = true;
}

void SDKStiC::Deselect()
{
    CloseDevice();
    m_selectedName[0] = 0;
    m_selected = false;
}

SDKStiC::OpenResult SDKStiC::OpenDevice()
{
    // NotOpened also covers a device that is already open, so callers can't read it as a failure
    // by itself.
    if (!m_sti || m_device || !m_selected)
        return OpenResult::NotOpened;
    SDKPrintf("STI: calling CreateDevice in open");
    IStiDevice *device = nullptr;
    HRESULT hr = m_sti->CreateDevice(m_selectedName, kCreateBoth, &device, nullptr);
    // A success code without a device pointer is treated as a failure as well.
    if (FAILED(hr) || !device) {
        SDKPrintf("STI: CreateDevice() failed. hResult==0x%08x", unsigned(hr));
        trace_error_text(hr);
        return OpenResult::NotOpened;
    }
    SDKPrintf("STI: calling LockDevice in open");
    hr = device->LockDevice(m_lockTimeout);
    if (FAILED(hr)) {
        SDKPrintf("STI: LockDevice() failed.  hResult==0x%08x", unsigned(hr));
        STI_ERROR_INFO info = {};
        info.dwSize = sizeof info;
        // The error details have to be read while the device object still exists.
        if (SUCCEEDED(device->GetLastErrorInfo(&info)))
            SDKPrintf("STI: last error 0x%08lx, vendor error 0x%08lx", info.dwGenericError, info.dwVendorError);
        device->UnLockDevice();
        // m_device was not set yet, so CloseDevice would not release this object.
        device->Release();
        return OpenResult::LockFailed;
    }
    m_device = device;
    m_locked = true;
    SDKPrintf("STI: done with open");
    return OpenResult::Opened;
}

void SDKStiC::CloseDevice()
{
    if (!m_device)
        return;
    // Unlocking needs the device pointer, so it comes before the release. Clearing the pointer
    // afterwards makes a second close do nothing.
    UnlockDevice();
    m_device->Release();
    m_device = nullptr;
}

bool SDKStiC::LockDevice(DWORD timeout)
{
    // Locks are not counted: a repeated call answers true without locking again, and one
    // UnlockDevice ends them all.
    if (!m_device || m_locked)
        return true;
    HRESULT hr = m_device->LockDevice(timeout);
    if (FAILED(hr)) {
        SDKPrintf("STI: LockDevice(%lu) failed.  hResult==0x%08x", timeout, unsigned(hr));
        return false;
    }
    m_locked = true;
    return true;
}

void SDKStiC::UnlockDevice()
{
    if (!m_device || !m_locked)
        return;
    m_device->UnLockDevice();
    m_locked = false;
}

HRESULT SDKStiC::Escape(DWORD function, void *in, DWORD inSize, void *out, DWORD outSize, DWORD *actual)
{
    if (!m_device)
        return STIERR_NOT_INITIALIZED;
    // Receives the byte count when the caller passes null, so the driver is given a valid pointer
    // either way.
    DWORD ignored = 0;
    return m_device->Escape(function, in, inSize, out, outSize, actual ? actual : &ignored);
}

BYTE SDKStiC::Capability()
{
    if (!m_capabilityAsked) {
        BYTE answer = 0;
        DWORD actual = 0;
        // The answer is kept only if the escape succeeded and returned at least one byte.
        // Otherwise m_capabilityAsked stays false and the next call asks again.
        if (SUCCEEDED(Escape(STI_SCSI_ESCAPE_CAPABILITY, nullptr, 0, &answer, 1, &actual)) && actual >= 1) {
            m_capability = answer;
            m_capabilityAsked = true;
        }
    }
    return m_capability;
}
