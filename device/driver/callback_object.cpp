// The callback object CDadSDKDriverC and the scan-data sink.
#include "callback_object.h"

#include <cstring>

#include "dad_private.h"
#include "id_name.h"
#include "isis_tags.h"
#include "library_binding.h"
#include "localize.h"
#include "msgbox.h"
#include "raise.h"
#include "scan_messages.h"
#include "sdk_driver.h"
#include "tag_messages.h"
#include "unit_messages.h"

namespace {

constexpr DWORD kDeviceInfoEscape = 0x8003;
constexpr DWORD kConnectionSize = 256;

const SDKIdNameC kKindNames[] = {
    {DOV_PUT_LONG, "long"},
    {DOV_PUT_RATIONAL, "rag"},
    {DOV_PUT_ASCII, "ascii"},
    {DOV_PUT_BARDATAREADY, "bar data ready"},
    {SDK_ID_OTHER, nullptr},
};

// Only feeds the log line of PutTags; a kind that has no row in the table is logged as "unknown"
// and is not refused here.
const char *kind_name(WORD kind) { return SDKIdName(kKindNames, kind, "unknown"); }

// True for a 32-bit process on 64-bit Windows.
bool is_wow64()
{
    typedef BOOL(WINAPI * IsWow64ProcessProc)(HANDLE, PBOOL);
    HMODULE kernel = GetModuleHandleA("kernel32");
    auto proc = kernel ? reinterpret_cast<IsWow64ProcessProc>(
                             reinterpret_cast<void *>(GetProcAddress(kernel, "IsWow64Process")))
                       : nullptr;
    BOOL wow = FALSE;
    return proc && proc(GetCurrentProcess(), &wow) && wow;
}

template <class I> bool answer(void **out, I *itf)
{
    *out = itf;
    itf->AddRef();
    return true;
}

} // namespace

bool DadIsLocalTagMessage(WORD message)
{
    switch (message) {
    case PIX_TAG_GET_LONG:
    case PIX_TAG_GET_RATIONAL:
    case PIX_TAG_GET_ASCII:
    case PIX_TAG_GET_LENGTH:
    case PIX_TAG_SET_ASCII:
    case PIX_TAG_SET_LONG:
    case PIX_TAG_SET_RATIONAL:
    case PIX_TAG_SET_LENGTH:
        return true;
    default:
        return message >= PIX_CHOICE_GET_COUNT && message <= PIX_CHOICE_GET_FLAGS;
    }
}

// ---- construction ----

CDadSDKDriverC::CDadSDKDriverC(SDK_DRIVERC *driver) : m_pDriver(driver)
{
    try {
        m_lock.reset(new SDKCriticalSectionC);
    } catch (const std::bad_alloc &) {
        DAD_LOG_AT("memory error");
    }
}

CDadSDKDriverC::~CDadSDKDriverC() = default;

void CDadSDKDriverC::Destroy() { delete this; }

// ---- IUnknown ----

HRESULT CDadSDKDriverC::QueryInterface(REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IDadSDKDriverC) ||
        IsEqualGUID(iid, IID_IDadSDKDriverC2))
        return answer(out, static_cast<IDadSDKDriverC *>(this)), S_OK;
    if (IsEqualGUID(iid, IID_IDadCommonInformation))
        return answer(out, static_cast<IDadCommonInformation *>(this)), S_OK;
    if (IsEqualGUID(iid, IID_IDeviceEvents))
        return answer(out, static_cast<IDeviceEvents *>(this)), S_OK;
    return E_NOINTERFACE;
}

ULONG CDadSDKDriverC::AddRef() { return 1; }
ULONG CDadSDKDriverC::Release() { return 1; }

// ---- tag values into the scan queue ----

LONG CDadSDKDriverC::PutTags(WORD tag, WORD kind, LONG value)
{
    return SDKGuard([&]() -> LONG {
        DadLogScopeC log("CDadSDKDriverC::PutTags()", "CDadSDKDriverC::PutTags(0x%x, %s, 0x%lx) start", tag,
                         kind_name(kind), static_cast<unsigned long>(value));
        if ((kind == DOV_PUT_RATIONAL || kind == DOV_PUT_ASCII) && !value)
            return PIX_ERR_SOFTWARE;
        std::unique_ptr<SDKMsgC> message;
        try {
            switch (kind) {
            case DOV_PUT_LONG:
                message.reset(new SDKMsgTagLongC(tag, value));
                m_windowImage.Announce(tag, value);
                break;
            case DOV_PUT_RATIONAL: {
                const LONG *pair = DadPointer<const LONG>(value);
                SDKRationalC r(pair[0], pair[1]);
                message.reset(new SDKMsgTagRatC(tag, r.num, r.den));
                break;
            }
            case DOV_PUT_ASCII:
                message.reset(new SDKMsgTagAsciiC(tag, DadPointer<const char>(value)));
                break;
            case DOV_PUT_BARDATAREADY:
                message.reset(new SDKMsgBarDataReadyC);
                break;
            default:
                break;
            }
        } catch (const std::bad_alloc &) {
            message.reset();
        }
        if (!message) {
            WriteDriverLog("pMsg is NULL");
            return PIX_ERR_OUT_OF_MEMORY;
        }
        DadLogScopeC put("m_pDriver->m_qScan.PutBuffer()");
        m_pDriver->m_qScan.PutFromOutside(message.release());
        put.End();
        log.End();
        return 0;
    });
}

// ---- messages ----

LONG CDadSDKDriverC::DrvSend(WORD message, LONG lParam1, LONG lParam2)
{
    return SDKGuard([&]() -> LONG {
        DadLogScopeC log("CDadSDKDriverC::DrvSend()", "CDadSDKDriverC::DrvSend(0x%x, 0x%lx, 0x%lx) start", message,
                         static_cast<unsigned long>(lParam1), static_cast<unsigned long>(lParam2));
        m_pDriver->ChangeParameter(message, lParam1, lParam2); // its refusal does not apply here
        LONG status;
        const WORD tag = DadTagOf(lParam1);
        if (DadIsLocalTagMessage(message) &&
            (SDK_DRIVERC::IsOwnChoice(message, tag) || m_pDriver->IsFlatbedOnly(tag))) {
            WriteDriverLog("flatbed");
            status = LocalTagMessage(message, lParam1, lParam2);
        } else {
            WriteDriverLog(DadIsLocalTagMessage(message) ? "feeder 1" : "feeder 2");
            IUnitDriver *feeder = m_pDriver->m_feeder.Get();
            status = feeder ? feeder->DrvSend(message, lParam1, lParam2) : 0;
        }
        log.End("CDadSDKDriverC::DrvSend() end %ld", long(status));
        return status;
    });
}

LONG CDadSDKDriverC::FeederDrvSend(WORD message, LONG lParam1, LONG lParam2)
{
    return SDKGuard([&]() -> LONG {
        IUnitDriver *feeder = m_pDriver->m_feeder.Get();
        if (!feeder) {
            WriteDriverLog("m_pDriver->m_feeder is NULL in CDadSDKDriverC::FeederDrvSend");
            return 0;
        }
        return feeder->DrvSend(message, lParam1, lParam2);
    });
}

// What the flatbed unit refuses is tried on the driver's own tags.
LONG CDadSDKDriverC::FlatbedDrvSend(WORD message, LONG lParam1, LONG lParam2)
{
    return SDKGuard([&]() -> LONG {
        IUnitDriver *flatbed = m_pDriver->m_flatbed.Get();
        if (!flatbed) {
            WriteDriverLog("m_pDriver->m_flatbed is NULL in CDadSDKDriverC::FlatbedDrvSend");
            return 0;
        }
        LONG status = flatbed->DrvSend(message, lParam1, lParam2);
        if (status == 0)
            return 0;
        m_pDriver->ChangeParameter(message, lParam1, lParam2);
        return DadIsLocalTagMessage(message) ? LocalTagMessage(message, lParam1, lParam2) : status;
    });
}

// The framework's tag table answers; a null answer buffer is -4433 here.
LONG CDadSDKDriverC::LocalTagMessage(WORD message, LONG lParam1, LONG lParam2)
{
    if (!DadIsLocalTagMessage(message)) {
        WriteDriverLog("Unknow iMessage");
        return PIX_ERR_SOFTWARE;
    }
    const WORD tag = DadTagOf(lParam1);
    if (message == PIX_TAG_SET_LONG && DadIsCallbackAddressTag(tag)) {
        WriteDriverLog("tag 0x%x is the application's to set", tag);
        return PIX_ERR_BAD_PARAMETER;
    }
    try {
        return SDKRunTagMessage(*m_pDriver, message, lParam1, lParam2, PIX_ERR_SOFTWARE);
    } catch (LONG status) {
        DAD_LOG_ERROR(status);
        return status;
    }
}

// ---- scan flags ----

BYTE CDadSDKDriverC::IsScanCancel() { return m_pDriver->m_bScanCancel ? 1 : 0; }
BYTE CDadSDKDriverC::IsScanStop() { return m_pDriver->m_bScanStop ? 1 : 0; }
BYTE CDadSDKDriverC::IsScanning() { return m_pDriver->m_scanRunning ? 1 : 0; }

// ---- device lock ----

LONG CDadSDKDriverC::LockDevice(DWORD timeoutMs, LONG *count)
{
    return SDKGuard([&]() -> LONG {
        DadLogScopeC log("CDadSDKDriverC::LockDevice()", "CDadSDKDriverC::LockDevice(%lu [ms]) start",
                         static_cast<unsigned long>(timeoutMs));
        SDKLockGuardC lock(m_lock.get());
        if (m_lockCount == 0 && !m_pDriver->SDKScsiStiC::LockDevice(timeoutMs)) {
            WriteDriverLog("CDadSDKDriverC::LockDevice() error");
            return DAD_ERR_LOCK;
        }
        ++m_lockCount;
        if (count)
            *count = m_lockCount;
        log.End();
        return 0;
    });
}

LONG CDadSDKDriverC::UnlockDevice()
{
    return SDKGuard([&]() -> LONG {
        DadLogScopeC log("CDadSDKDriverC::UnlockDevice()");
        SDKLockGuardC lock(m_lock.get());
        if (m_lockCount == 0)
            return 0;
        if (--m_lockCount > 0) {
            log.End("CDadSDKDriverC::UnlockDevice() end(2)");
            return m_lockCount;
        }
        DadLogScopeC unlock("m_pDriver->UnlockDevice()");
        m_pDriver->SDKScsiStiC::UnlockDevice();
        unlock.End();
        log.End("CDadSDKDriverC::UnlockDevice() end(1)");
        return 0;
    });
}

LONG CDadSDKDriverC::GetLockCount()
{
    SDKLockGuardC lock(m_lock.get());
    return m_lockCount;
}

// ---- services ----

BOOL CDadSDKDriverC::IsSimulated() { return m_pDriver->SDKDeviceC::IsSimulated() ? TRUE : FALSE; }

LONG CDadSDKDriverC::GetLogLevel() { return GetDriverLogLevel(); }
LONG CDadSDKDriverC::SetLogLevel(LONG level) { return SetDriverLogLevel(level); }

LPCSTR CDadSDKDriverC::GetProfileName(LPSTR buffer, DWORD size)
{
    return g_PixProfileLib.GetPixProfileName(buffer, size);
}

LONG CDadSDKDriverC::GetProfileInt(LPCSTR key, LONG defaultValue)
{
    char section[MAX_PATH];
    return g_PixProfileLib.GetPixProfileInt(m_pDriver->GetDriverSection(section), key, defaultValue);
}

DWORD CDadSDKDriverC::GetProfileString(LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size)
{
    char section[MAX_PATH];
    return g_PixProfileLib.GetPixProfileString(m_pDriver->GetDriverSection(section), key, defaultValue, buffer,
                                               size);
}

BOOL CDadSDKDriverC::WriteProfileString(LPCSTR key, LPCSTR value)
{
    char section[MAX_PATH];
    return g_PixProfileLib.WritePixProfileString(m_pDriver->GetDriverSection(section), key, value);
}

// The caller's text is replaced by its translation, at most `size` bytes.
LPSTR CDadSDKDriverC::Localize(LPSTR text, LONG size)
{
    static char empty[1] = "";
    if (!text || size <= 0)
        return text ? text : empty;
    try {
        std::string english(text, strnlen(text, size_t(size)));
        SDKLocGuardC guard(m_pDriver);
        SDKLocalize(english.c_str(), text, size_t(size));
        return text;
    } catch (...) {
        empty[0] = 0;
        return empty;
    }
}

LPCVOID CDadSDKDriverC::GetInformation(LONG kind)
{
    try {
        switch (kind) {
        case DOV_INFO_DEVICE_BLOCK:
            if (m_pDriver->IsStiOpen()) {
                // The escape's result is not examined: a failure leaves the block.
                if (is_wow64())
                    m_pDriver->Escape(nullptr, 0, kDeviceInfoEscape, m_deviceInfo, sizeof m_deviceInfo);
                else
                    m_pDriver->Escape(m_deviceInfo, sizeof m_deviceInfo, kDeviceInfoEscape, nullptr, 0);
            }
            return m_deviceInfo;
        case DOV_INFO_FEEDER_NAME_2:
            return m_pDriver->m_scanner_info ? m_pDriver->m_scanner_info->feeder_scanner_name_2() : "";
        case DOV_INFO_FEEDER_NAME:
            return m_pDriver->m_scanner_info ? m_pDriver->m_scanner_info->feeder_scanner_name() : "";
        default:
            return nullptr;
        }
    } catch (...) {
        return nullptr;
    }
}

LONG CDadSDKDriverC::IsPageScanForced(DWORD) { return 0; }

// ---- device events ----
// The connected flag changes only once the device was opened or closed, so
// that an arrival or removal that failed is tried again by the next event.

LONG CDadSDKDriverC::Arrival()
{
    return SDKGuard([&]() -> LONG {
        DadLogScopeC log("CDadSDKDriverC::Arrival()");
        if (m_connected) {
            log.End("CDadSDKDriverC::Arrival() end(1)");
            return 0;
        }
        if (m_pDriver->m_scanRunning)
            return DAD_ERR_BUSY;
        try {
            char connection[kConnectionSize] = {0};
            GetProfileString("Connection", "", connection, sizeof connection);
            connection[sizeof connection - 1] = 0;
            m_pDriver->Init(0);
            m_pDriver->Open(connection);
            m_connected = true;
            m_pDriver->OnDeviceArrival();
        } catch (LONG status) {
            WriteDriverLog("error %ld (1)", long(status));
            return status;
        }
        log.End();
        return 0;
    });
}

LONG CDadSDKDriverC::Remove()
{
    return SDKGuard([&]() -> LONG {
        DadLogScopeC log("CDadSDKDriverC::Remove()");
        if (!m_connected) {
            log.End("CDadSDKDriverC::Remove() end(1)");
            return 0;
        }
        if (m_pDriver->m_scanRunning)
            return DAD_ERR_BUSY;
        try {
            m_pDriver->Uninit();
            m_pDriver->Close();
            m_connected = false;
        } catch (LONG status) {
            WriteDriverLog("error %ld", long(status));
            SDKMessageBox(nullptr, "scanner disconnect error", "error", MB_OK);
        }
        log.End();
        return 0;
    });
}

// ---- scan-data sink ----

CDadScanDataSinkC::~CDadScanDataSinkC() = default;

HRESULT CDadScanDataSinkC::QueryInterface(REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IScanDataSink))
        return E_NOINTERFACE;
    answer(out, static_cast<IScanDataSink *>(this));
    return S_OK;
}

ULONG CDadScanDataSinkC::AddRef() { return ULONG(InterlockedIncrement(&m_refs)); }

ULONG CDadScanDataSinkC::Release()
{
    LONG n = InterlockedDecrement(&m_refs);
    if (n == 0)
        delete this;
    return ULONG(n);
}

void CDadScanDataSinkC::Destroy() { delete this; }

// A later chunk of the same read goes behind the earlier ones. On failure
// the chunks held so far stay.
LONG CDadScanDataSinkC::SetData(const void *bytes, DWORD length)
{
    if (!bytes)
        return PIX_ERR_SOFTWARE;
    const DWORD held = m_data ? DWORD(m_data->byteCount) : 0;
    if (length > DWORD(MAXLONG) - held)
        return PIX_ERR_BAD_PARAMETER;
    std::unique_ptr<SDKMsgDataC> data;
    try {
        data.reset(SDKMsgDataC::New(LONG(held + length)));
    } catch (LONG status) {
        return status;
    }
    if (held)
        memcpy(data->GetData(), m_data->GetData(), held);
    memcpy(data->GetData() + held, bytes, length);
    m_data = std::move(data);
    return 0;
}

// ---- the window's image ----

void CDadWindowImageC::Begin()
{
    m_width = m_length = m_samples = m_bits = 0;
    m_delivered = 0;
}

void CDadWindowImageC::Announce(WORD tag, LONG value)
{
    switch (tag) {
    case ISIS_TAG_IMAGE_WIDTH:
        m_width = value;
        break;
    case ISIS_TAG_IMAGE_LENGTH:
        m_length = value;
        break;
    case ISIS_TAG_SAMPLES_PER_PIXEL:
        m_samples = value;
        break;
    case ISIS_TAG_BITS_PER_SAMPLE:
        m_bits = value;
        break;
    default:
        break;
    }
}

LONG CDadWindowImageC::Missing() const
{
    const LONG width = m_width, length = m_length, samples = m_samples, bits = m_bits;
    if (width <= 0 || length <= 0 || samples <= 0 || bits <= 0)
        return 0;
    const LONGLONG row = (LONGLONG(width) * samples * bits + 7) / 8;
    const LONGLONG missing = row * length - m_delivered;
    return missing <= 0 ? 0 : missing > MAXLONG ? MAXLONG : LONG(missing);
}
