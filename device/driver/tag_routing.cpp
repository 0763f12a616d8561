// The tag handlers of the driver's message map: each tag request goes to the
// feeder's driver, to the driver's own (flatbed) tags through the framework,
// or to both, as the scanner-control library's routing answers say; a
// changed shared value runs the update rules. Application thread only.
#include "dad_routing.h"

#include <cstring>

#include "raise.h"
#include "scope.h"
#include "unit_messages.h"

namespace {

constexpr WORD kTagScanType = 1300;
constexpr WORD kFeederWindowCountFront = 1708;
constexpr WORD kFeederWindowCountBack = 1707;
constexpr WORD kAsciiSize = 512;

// ---- the context of ForFlatbedOnly ----

// Built on the stack for one question; its counts are fixed at 1.
class QueueState final : public IQueueState {
public:
    explicit QueueState(SDK_DRIVERC &driver) : driver_(driver) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **) override { return E_NOTIMPL; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    BOOL STDMETHODCALLTYPE IsEmpty() override
    {
        try {
            return driver_.m_qScan.IsEmpty() ? TRUE : FALSE;
        } catch (...) {
            return TRUE;
        }
    }

private:
    SDK_DRIVERC &driver_;
};

LONG send(IUnitDriver *unit, WORD message, LONG lParam1, LONG lParam2)
{
    return DadUnit::Send(unit, message, lParam1, lParam2);
}

// The framework's answer to the message for this driver.
LONG framework(SDK_DRIVERC &d, LPVOID handle, WORD message, LONG lParam1, LONG lParam2)
{
    return d.FrameworkMessage(handle, message, lParam1, lParam2);
}

// The common start of the three sets: the library and the feeder are needed.
bool set_prerequisites(SDK_DRIVERC &d, LONG &status)
{
    if (!d.m_QJUtilDll) {
        DAD_LOG_AT("error");
        status = PIX_ERR_SOFTWARE;
        return false;
    }
    if (!d.m_feeder) {
        WriteDriverLog("m_feeder is NULL");
        status = PIX_ERR_SOFTWARE;
        return false;
    }
    return true;
}

// The shape of the three sets once the flatbed-only case is out (the flag
// is cleared): `read` reads the feeder's value into `old`, `changed` tells
// whether the new value differs from it. `feederOnlyFailure` is what the
// feeder-only path answers for a failed read or send.
template <class Read, class Changed>
LONG set_value(SDK_DRIVERC &d, LPVOID handle, WORD message, LONG lParam1, LONG lParam2, Read read,
               Changed changed)
{
    const WORD tag = DadTagOf(lParam1);
    IUnitDriver *feeder = d.m_feeder.Get();
    const bool feederOnly = d.IsFeederOnly(tag);
    const bool noUpdate = d.IsIgnoreUpdate(tag);
    if (feederOnly && noUpdate)
        return DAD_LOG_FAILED(send(feeder, message, lParam1, lParam2));
    if (feederOnly) {
        // The feeder's refusal is the answer: the value was not set.
        LONG status = DAD_LOG_FAILED(read());
        if (status == 0)
            status = DAD_LOG_FAILED(send(feeder, message, lParam1, lParam2));
        if (status != 0)
            return status;
        return changed() ? DAD_LOG_FAILED(d.update(nullptr)) : 0;
    }
    if (noUpdate) {
        DAD_LOG_FAILED(send(feeder, message, lParam1, lParam2));
        return DAD_LOG_FAILED(framework(d, handle, message, lParam1, lParam2));
    }
    bool sent = DAD_LOG_FAILED(read()) == 0 && DAD_LOG_FAILED(send(feeder, message, lParam1, lParam2)) == 0;
    LONG status = framework(d, handle, message, lParam1, lParam2);
    if (sent && changed())
        status = DAD_LOG_FAILED(d.update(nullptr));
    return status;
}

// ---- the merged tag list ----

// A raised status of the framework's tag API as a value.
template <class F> LONG caught(F body)
{
    try {
        body();
        return 0;
    } catch (LONG status) {
        return status;
    }
}

WORD external_number(WORD tag)
{
    for (const DadChangeTagRowC *row = kDadChangeTagTable; row->internal; ++row) {
        if (row->internal == tag) {
            WriteDriverLog("%d is internal tag", int(tag));
            return row->external;
        }
    }
    return tag;
}

bool holds(const CIntArray &list, LONG value)
{
    for (LONG i = 0; i < list.GetCount(); ++i)
        if (list[i] == value)
            return true;
    return false;
}

} // namespace

// ---- routing questions ----

bool SDK_DRIVERC::IsFlatbedOnly(WORD tag)
{
    if (!m_QJUtilDll)
        return false;
    QueueState queue(*this);
    DOV_TAG_CONTEXT context = {&queue, m_sdk ? m_sdk->Main() : nullptr};
    return m_QJUtilDll->ForFlatbedOnly(tag, &context);
}

bool SDK_DRIVERC::IsFeederOnly(WORD tag) { return m_QJUtilDll && m_QJUtilDll->ForFeederOnly(tag); }
bool SDK_DRIVERC::IsIgnoreUpdate(WORD tag) { return m_QJUtilDll && m_QJUtilDll->IgnoreUpdate(tag); }

// The driver's own numbered tags first (0x085C shown as 0x1061), then the
// feeder's tags that the driver lacks. Built once; a failure is the status.
LONG SDK_DRIVERC::BuildTagList()
{
    m_allTags.Free();
    IUnitDriver *feeder = m_feeder.Get();
    LONG count = 0;
    if (LONG status = DadUnit::TagGetLength(feeder, 0, &count))
        return status;
    CIntArray feederTags;
    feederTags.Allocate(count);
    if (feederTags.GetCapacity() == 0)
        return PIX_ERR_OUT_OF_MEMORY;
    for (LONG i = 0; i < count; ++i) {
        LONG tag = 0;
        if (LONG status = DadUnit::TagGetLong(feeder, 0, WORD(i), &tag))
            return status;
        WriteDriverLog("feeder_tag is 0x%lx", static_cast<unsigned long>(tag));
        feederTags.Add(tag);
    }

    LONG ownCount = 0;
    if (LONG status = caught([&] { ownCount = TagGetLength(0); }))
        return status;
    CIntArray ownTags;
    ownTags.Allocate(ownCount);
    if (ownTags.GetCapacity() == 0)
        return PIX_ERR_OUT_OF_MEMORY;
    for (LONG i = 0; i < ownCount; ++i) {
        LONG tag = 0;
        if (LONG status = caught([&] { tag = TagGetLong(0, WORD(i)); }))
            return status;
        WriteDriverLog("flatbed_tag is 0x%lx", static_cast<unsigned long>(tag));
        ownTags.Add(external_number(WORD(tag)));
    }

    m_allTags.Allocate(feederTags.GetCount() + ownTags.GetCount());
    if (m_allTags.GetCapacity() == 0)
        return PIX_ERR_OUT_OF_MEMORY;
    for (LONG i = 0; i < ownTags.GetCount(); ++i)
        m_allTags.Add(ownTags[i]);
    for (LONG i = 0; i < feederTags.GetCount(); ++i)
        if (!holds(m_allTags, feederTags[i]))
            m_allTags.Add(feederTags[i]);
    return 0;
}

// ---- handlers ----

LONG DadRouteTag(SDK_DRIVERC &d, LPVOID, WORD message, LONG lParam1, LONG lParam2, BYTE &proceed)
{
    if (d.IsFlatbedOnly(DadTagOf(lParam1)))
        return 0;
    if (!d.m_feeder)
        return 0;
    proceed = 0;
    return send(d.m_feeder.Get(), message, lParam1, lParam2);
}

LONG DadRouteFeederOnly(SDK_DRIVERC &d, LPVOID, WORD message, LONG lParam1, LONG lParam2, BYTE &proceed)
{
    if (!d.m_feeder)
        return 0;
    proceed = 0;
    return send(d.m_feeder.Get(), message, lParam1, lParam2);
}

LONG DadRouteTagList(SDK_DRIVERC &d, LPVOID handle, WORD message, LONG lParam1, LONG lParam2, BYTE &proceed)
{
    if (DadTagOf(lParam1) != 0)
        return DadRouteTag(d, handle, message, lParam1, lParam2, proceed);
    proceed = 0;
    if (d.m_allTags.GetCount() == 0) {
        if (LONG status = d.BuildTagList())
            return status;
    }
    LONG *out = DadPointer<LONG>(lParam2);
    if (!out)
        return PIX_ERR_BAD_PARAMETER;
    if (message == PIX_TAG_GET_LENGTH) {
        *out = d.m_allTags.GetCount();
    } else {
        LONG index = DadIndexOf(lParam1);
        LONG last = d.m_allTags.GetCount() - 1;
        *out = d.m_allTags[index < last ? index : last];
    }
    return 0;
}

LONG DadRouteSetLong(SDK_DRIVERC &d, LPVOID handle, WORD message, LONG lParam1, LONG lParam2, BYTE &proceed)
{
    LONG status = 0;
    if (!set_prerequisites(d, status))
        return status;
    const WORD tag = DadTagOf(lParam1);
    const WORD index = DadIndexOf(lParam1);
    if (d.IsFlatbedOnly(tag)) {
        if (tag == kTagScanType && d.m_ScanType.GetLong(index) == lParam2) {
            WriteDriverLog("ScanType value from APP is ignored.(1)");
            proceed = 0;
        }
        return 0;
    }
    proceed = 0;
    LONG old = 0;
    return set_value(
        d, handle, message, lParam1, lParam2,
        [&] { return DadUnit::TagGetLong(d.m_feeder.Get(), tag, index, &old); }, [&] { return old != lParam2; });
}

LONG DadRouteSetRational(SDK_DRIVERC &d, LPVOID handle, WORD message, LONG lParam1, LONG lParam2, BYTE &proceed)
{
    LONG status = 0;
    if (!set_prerequisites(d, status))
        return status;
    const LONG *pair = DadPointer<const LONG>(lParam2);
    const WORD tag = DadTagOf(lParam1);
    if (!pair || d.IsFlatbedOnly(tag))
        return 0; // the framework answers (a missing value as a bad parameter)
    proceed = 0;
    SDKRationalC old;
    return set_value(
        d, handle, message, lParam1, lParam2,
        [&] { return DadUnit::TagGetRational(d.m_feeder.Get(), tag, DadIndexOf(lParam1), &old); },
        [&] { return SDKRationalC(old.num, old.den) != SDKRationalC(pair[0], pair[1]); });
}

LONG DadRouteSetAscii(SDK_DRIVERC &d, LPVOID handle, WORD message, LONG lParam1, LONG lParam2, BYTE &proceed)
{
    LONG status = 0;
    if (!set_prerequisites(d, status))
        return status;
    const char *text = DadPointer<const char>(lParam2);
    const WORD tag = DadTagOf(lParam1);
    if (!text || d.IsFlatbedOnly(tag))
        return 0; // the framework answers (a missing text as a bad parameter)
    proceed = 0;
    char old[kAsciiSize] = {0};
    return set_value(
        d, handle, message, lParam1, lParam2,
        [&] {
            LONG s = DadUnit::TagGetAscii(d.m_feeder.Get(), tag, kAsciiSize, old);
            old[kAsciiSize - 1] = 0;
            return s;
        },
        [&] { return SDKStringC(old) != text; });
}

LONG DadRouteSetDefault(SDK_DRIVERC &d, LPVOID handle, WORD message, LONG lParam1, LONG lParam2, BYTE &proceed)
{
    DadLogScopeC log("SDK_DRIVERC::OnTagSetDefault()",
                     "SDK_DRIVERC::OnTagSetDefault(hDriver, 0x%x, 0x%lx, 0x%lx) start", message,
                     static_cast<unsigned long>(lParam1), static_cast<unsigned long>(lParam2));
    proceed = 0;
    if (IUnitDriver *feeder = d.m_feeder.Get()) {
        LONG status = DadUnit::TagSetDefault(feeder, DadTagOf(lParam1));
        if (status != 0) {
            WriteDriverLog("m_feeder->TagSetDefault(LOWORD(lParam1)); error %ld", long(status));
            return status;
        }
    } else {
        WriteDriverLog("do not execute m_feeder->TagSetDefault()");
    }
    LONG status = framework(d, handle, message, lParam1, lParam2);
    if (status != 0) {
        WriteDriverLog("SDKBaseClassC::HandleMessage(hDriver, iMessage, lParam1, lParam2); in %s %d; error %ld",
                       DAD_SOURCE, long(status));
        return status;
    }
    {
        DadLogScopeC defaults("pDriver->default_tags()");
        d.default_tags();
        defaults.End();
    }
    status = d.update(nullptr);
    if (status != 0)
        WriteDriverLog("pDriver->update(NULL) error %ld", long(status));
    log.End("SDK_DRIVERC::OnTagSetDefault() end %ld", long(status));
    return status;
}

namespace {

// The start of the saved-value handlers: the start line, the flag cleared,
// -4804 without a feeder.
bool saved_value_start(SDK_DRIVERC &d, const char *name, WORD message, LONG lParam1, LONG lParam2, BYTE &proceed)
{
    WriteDriverLog("SDK_DRIVERC::%s(hDriver, 0x%x, 0x%lx, 0x%lx) start", name, message,
                   static_cast<unsigned long>(lParam1), static_cast<unsigned long>(lParam2));
    proceed = 0;
    return bool(d.m_feeder);
}

} // namespace

// Both sides save; only when both fail is the feeder's status the answer.
LONG DadRouteSaveValue(SDK_DRIVERC &d, LPVOID handle, WORD message, LONG lParam1, LONG lParam2, BYTE &proceed)
{
    if (!saved_value_start(d, "OnTagSaveValue", message, lParam1, lParam2, proceed))
        return DAD_ERR_FEEDER_NOT_CONNECTED;
    LONG feeder = send(d.m_feeder.Get(), message, lParam1, lParam2);
    LONG own = framework(d, handle, message, lParam1, lParam2);
    if (feeder != 0 && own != 0) {
        DAD_LOG_AT("error %ld %ld", long(feeder), long(own));
        return feeder;
    }
    WriteDriverLog("SDK_DRIVERC::OnTagSaveValue() end");
    return 0;
}

LONG DadRouteFlushValue(SDK_DRIVERC &d, LPVOID handle, WORD message, LONG lParam1, LONG lParam2, BYTE &proceed)
{
    if (!saved_value_start(d, "OnTagFlushValue", message, lParam1, lParam2, proceed))
        return DAD_ERR_FEEDER_NOT_CONNECTED;
    LONG feeder = send(d.m_feeder.Get(), message, lParam1, lParam2);
    LONG own = framework(d, handle, message, lParam1, lParam2);
    if (feeder != 0 && own != 0)
        return feeder;
    WriteDriverLog("SDK_DRIVERC::OnTagFlushValue() end");
    return 0;
}

LONG DadRouteRestoreValue(SDK_DRIVERC &d, LPVOID handle, WORD message, LONG lParam1, LONG lParam2, BYTE &proceed)
{
    if (!saved_value_start(d, "OnTagRestoreValue", message, lParam1, lParam2, proceed))
        return DAD_ERR_FEEDER_NOT_CONNECTED;
    DAD_LOG_FAILED(framework(d, handle, message, lParam1, lParam2));
    DAD_LOG_FAILED(send(d.m_feeder.Get(), message, lParam1, lParam2));
    WriteDriverLog("SDK_DRIVERC::OnTagRestoreValue() end");
    return 0;
}

LONG DadRouteSaveFile(SDK_DRIVERC &d, LPVOID handle, WORD message, LONG lParam1, LONG lParam2, BYTE &proceed)
{
    SDKFlagScopeC settingsFile(d.m_settingsFile, true); // the driver's tags answer their flatbed names
    proceed = 0;
    if (!d.m_feeder)
        return DAD_ERR_FEEDER_NOT_CONNECTED;
    if (LONG status = DAD_LOG_FAILED(send(d.m_feeder.Get(), message, lParam1, lParam2)))
        return status;
    if (LONG status = DAD_LOG_FAILED(framework(d, handle, message, lParam1, lParam2)))
        return status;
    return 0;
}

// The framework first (its restore runs the driver's TagRestoreFileEx),
// then the feeder; the feeder's window counts follow the restored ones.
LONG DadRouteRestoreFile(SDK_DRIVERC &d, LPVOID handle, WORD message, LONG lParam1, LONG lParam2, BYTE &proceed)
{
    SDKFlagScopeC settingsFile(d.m_settingsFile, true); // the driver's tags answer their flatbed names
    proceed = 0;
    if (!d.m_feeder)
        return DAD_ERR_FEEDER_NOT_CONNECTED;
    if (LONG status = DAD_LOG_FAILED(framework(d, handle, message, lParam1, lParam2)))
        return status;
    d.AfterRestoreFileEx();
    IUnitDriver *feeder = d.m_feeder.Get();
    if (LONG status = DAD_LOG_FAILED(send(feeder, message, lParam1, lParam2)))
        return status;
    LONG front = 0, back = 0;
    caught([&] { front = d.m_WindowCountFront.SDKTagLongC::GetLong(0); });
    caught([&] { back = d.m_WindowCountBack.SDKTagLongC::GetLong(0); });
    DadUnit::TagSetLong(feeder, kFeederWindowCountFront, 0, front);
    DadUnit::TagSetLong(feeder, kFeederWindowCountBack, 0, back);
    d.update(nullptr);
    return 0;
}
