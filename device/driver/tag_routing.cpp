// The tag handlers of the driver's message map: each tag request goes to the
// feeder's driver, to the driver's own (flatbed) tags through the framework,
// or to both, as the scanner-control library's routing answers say; a
// changed shared value runs the update rules. The message thread only
// (framework/driver/driver_life.h).
#include "dad_routing.h"

#include <cstring>
#include <string>

#include "profile_files.h"
#include "raise.h"
#include "scope.h"
#include "unit_messages.h"

namespace {

constexpr WORD kTagScanType = ISIS_TAG_SCAN_TYPE;
constexpr WORD kFeederWindowCountFront = DadUnitTag(dad_row::WindowCountFront);
constexpr WORD kFeederWindowCountBack = DadUnitTag(dad_row::WindowCountBack);
constexpr WORD kAsciiSize = 512;

// ---- the context of ForFlatbedOnly ----

// Built on the stack for one question; its counts are fixed at 1.
class QueueState final : public IQueueState {
public:
    explicit QueueState(SDK_DRIVERC &driver) : m_driver(driver) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **) override { return E_NOTIMPL; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    BOOL STDMETHODCALLTYPE IsEmpty() override
    {
        try {
            return m_driver.m_qScan.IsEmpty() ? TRUE : FALSE;
        } catch (...) {
            return TRUE;
        }
    }

private:
    SDK_DRIVERC &m_driver;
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

// ---- the three sets ----

// What route_set needs of a long, a rational or a text value: whether the
// request carries it, the feeder's value read into `old`, and whether the
// new one differs.
struct LongSet {
    explicit LongSet(LONG lParam2) : wanted(lParam2) {}
    bool Given() const { return true; }
    // A flatbed-only ScanType set to the value it has goes no further.
    bool Swallowed(SDK_DRIVERC &d, WORD tag, WORD index) const
    {
        if (tag != kTagScanType || d.m_ScanType.GetLong(index) != wanted)
            return false;
        WriteDriverLog("ScanType value from APP is ignored.(1)");
        return true;
    }
    LONG Read(IUnitDriver *feeder, WORD tag, WORD index) { return DadUnit::TagGetLong(feeder, tag, index, &old); }
    bool Changed() const { return old != wanted; }
    // The value as the driver's tag will read it; the lParam2 that carries it.
    LONG Bring(SDKTagBaseC &own, WORD index)
    {
        wanted = own.BringLong(index, wanted);
        return wanted;
    }

    LONG wanted;
    LONG old = 0;
};

struct RationalSet {
    explicit RationalSet(LONG lParam2) : pair(DadPointer<const LONG>(lParam2)) {}
    bool Given() const { return pair != nullptr; }
    bool Swallowed(SDK_DRIVERC &, WORD, WORD) const { return false; }
    LONG Read(IUnitDriver *feeder, WORD tag, WORD index)
    {
        return DadUnit::TagGetRational(feeder, tag, index, &old);
    }
    bool Changed() const { return SDKRationalC(old.num, old.den) != SDKRationalC(pair[0], pair[1]); }
    // A value the choice keeps goes on as the application gave it.
    LONG Bring(SDKTagBaseC &own, WORD index)
    {
        const SDKRationalC given(pair[0], pair[1]), brought = own.BringRational(index, given);
        if (brought != given) {
            kept[0] = brought.num;
            kept[1] = brought.den;
            pair = kept;
        }
        return LONG(reinterpret_cast<INT_PTR>(pair));
    }

    const LONG *pair;
    LONG kept[2] = {0, 1};
    SDKRationalC old;
};

struct AsciiSet {
    explicit AsciiSet(LONG lParam2) : text(DadPointer<const char>(lParam2)) {}
    bool Given() const { return text != nullptr; }
    bool Swallowed(SDK_DRIVERC &, WORD, WORD) const { return false; }
    LONG Read(IUnitDriver *feeder, WORD tag, WORD)
    {
        LONG status = DadUnit::TagGetAscii(feeder, tag, kAsciiSize, old);
        old[kAsciiSize - 1] = 0;
        return status;
    }
    bool Changed() const { return SDKStringC(old) != text; }
    // A text the choice keeps goes on as the application gave it.
    LONG Bring(SDKTagBaseC &own, WORD)
    {
        std::string brought = own.BringAscii(text);
        if (brought != text) {
            kept = std::move(brought);
            text = kept.c_str();
        }
        return LONG(reinterpret_cast<INT_PTR>(text));
    }

    const char *text;
    std::string kept;
    char old[kAsciiSize] = {0};
};

// The three sets: the library and the feeder are needed. A request without
// its value, or for a flatbed-only tag, goes on to the framework (which
// answers a missing value as a bad parameter). Else the set goes to the
// feeder, to the framework as well unless the tag is the feeder's only,
// and a changed value runs the update rules unless the tag ignores them;
// the feeder's value is read first to tell whether it changed. A shared
// tag's value goes to both devices as the driver's choice brings it, so
// that the feeder never holds what the driver reads otherwise; a shared tag
// that the driver has disabled goes to neither. A value that the feeder
// refuses as a bad parameter (one outside its choice, or a form it cannot
// read the tag in) is the answer on a shared tag too: the driver's half
// does not take it, so both halves keep the value they share. Other
// failures of the feeder are logged and the framework still sets. While a
// scan runs, a set is made as at rest: the scan thread reads the driver's
// scan copy, and the feeder scans its batch on a copy of its own.
inline bool refused(LONG status)
{
    return status == PIX_ERR_BAD_PARAMETER;
}

// A set of the driver's own number: the framework stores it as the tag's
// check read brings it, so that a value outside the place's choice reads
// and stays as it read when the choice changes. A disabled tag takes it as
// given (the framework stores none).
template <class Value>
LONG flatbed_only_set(SDK_DRIVERC &d, Value &value, LPVOID handle, WORD message, LONG lParam1, LONG lParam2,
                      BYTE &proceed)
{
    SDKTagBaseC *own = d.FindTagNE(DadTagOf(lParam1));
    if (!own || !own->IsEnabled())
        return 0;
    proceed = 0;
    if (LONG status = caught([&] { lParam2 = value.Bring(*own, DadIndexOf(lParam1)); }))
        return status;
    return framework(d, handle, message, lParam1, lParam2);
}

template <class Value>
LONG route_set(SDK_DRIVERC &d, LPVOID handle, WORD message, LONG lParam1, LONG lParam2, BYTE &proceed)
{
    if (!d.m_QJUtilDll) {
        DAD_LOG_AT("error");
        return PIX_ERR_SOFTWARE;
    }
    if (!d.m_feeder) {
        WriteDriverLog("m_feeder is NULL");
        return PIX_ERR_SOFTWARE;
    }
    const WORD tag = DadTagOf(lParam1);
    const WORD index = DadIndexOf(lParam1);
    Value value(lParam2);
    if (!value.Given())
        return 0;
    if (d.IsFlatbedOnly(tag)) {
        if (value.Swallowed(d, tag, index)) {
            proceed = 0;
            return 0;
        }
        return flatbed_only_set(d, value, handle, message, lParam1, lParam2, proceed);
    }
    proceed = 0;
    IUnitDriver *feeder = d.m_feeder.Get();
    const bool feederOnly = d.IsFeederOnly(tag);
    const bool noUpdate = d.IsIgnoreUpdate(tag);
    if (feederOnly && noUpdate)
        return DAD_LOG_FAILED(send(feeder, message, lParam1, lParam2));
    if (feederOnly) {
        // The feeder's refusal is the answer: the value was not set.
        LONG status = DAD_LOG_FAILED(value.Read(feeder, tag, index));
        if (status == 0)
            status = DAD_LOG_FAILED(send(feeder, message, lParam1, lParam2));
        if (status != 0)
            return status;
        return value.Changed() ? DAD_LOG_FAILED(d.update(nullptr)) : 0;
    }
    if (SDKTagBaseC *own = d.FindTagNE(tag)) {
        // The driver takes no value of a tag it has disabled, and the
        // feeder gets none either, so that both read on as they did.
        if (!own->IsEnabled())
            return framework(d, handle, message, lParam1, lParam2);
        if (LONG status = caught([&] { lParam2 = value.Bring(*own, index); }))
            return status;
    }
    if (noUpdate) {
        LONG status = DAD_LOG_FAILED(send(feeder, message, lParam1, lParam2));
        if (refused(status))
            return status;
        return DAD_LOG_FAILED(framework(d, handle, message, lParam1, lParam2));
    }
    LONG sent = DAD_LOG_FAILED(value.Read(feeder, tag, index));
    if (sent == 0)
        sent = DAD_LOG_FAILED(send(feeder, message, lParam1, lParam2));
    if (refused(sent))
        return sent;
    LONG status = framework(d, handle, message, lParam1, lParam2);
    if (sent == 0 && value.Changed())
        status = DAD_LOG_FAILED(d.update(nullptr));
    return status;
}

// ---- the merged tag list ----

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

bool SDK_DRIVERC::IsOwnChoice(WORD message, WORD tag)
{
    static const WORD kOwnChoices[] = {ISIS_TAG_XPOSITION, ISIS_TAG_YPOSITION, ISIS_TAG_IMAGE_WIDTH,
                                       ISIS_TAG_IMAGE_LENGTH, ISIS_TAG_SCAN_ORIENTATION};
    if (message < PIX_CHOICE_GET_COUNT || message > PIX_CHOICE_GET_FLAGS)
        return false;
    for (WORD own : kOwnChoices)
        if (tag == own)
            return true;
    return false;
}

bool SDK_DRIVERC::IsFeederOnly(WORD tag) { return m_QJUtilDll && m_QJUtilDll->ForFeederOnly(tag); }
bool SDK_DRIVERC::IsIgnoreUpdate(WORD tag) { return m_QJUtilDll && m_QJUtilDll->IgnoreUpdate(tag); }

// The driver's own numbered tags first (DadManualFeed shown as ManualFeed), then the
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

// The TWAIN capability number says how the driver offers the tag, so the
// driver's own tag answers it where it has a number of its own, shared or
// not; the others are routed as every tag request is.
LONG DadRouteTwainInfo(SDK_DRIVERC &d, LPVOID handle, WORD message, LONG lParam1, LONG lParam2, BYTE &proceed)
{
    if (SDKTagBaseC *own = d.FindTagNE(DadTagOf(lParam1)))
        if (own->GetTwainInfo() != 0)
            return 0;
    return DadRouteTag(d, handle, message, lParam1, lParam2, proceed);
}

// The framework answers the choices that are the driver's own, and those
// of a tag the driver has disabled (AutoDirection, DisableTags): it offers
// what the tag reads. Every other choice is routed as every tag request is.
LONG DadRouteChoice(SDK_DRIVERC &d, LPVOID handle, WORD message, LONG lParam1, LONG lParam2, BYTE &proceed)
{
    if (SDK_DRIVERC::IsOwnChoice(message, DadTagOf(lParam1)))
        return 0;
    if (SDKTagBaseC *own = d.FindTagNE(DadTagOf(lParam1)))
        if (!own->IsEnabled())
            return 0;
    return DadRouteTag(d, handle, message, lParam1, lParam2, proceed);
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
    SDKApplicationWindowScopeC window(d, DadTagOf(lParam1));
    return route_set<LongSet>(d, handle, message, lParam1, lParam2, proceed);
}

LONG DadRouteSetRational(SDK_DRIVERC &d, LPVOID handle, WORD message, LONG lParam1, LONG lParam2, BYTE &proceed)
{
    SDKApplicationWindowScopeC window(d, DadTagOf(lParam1));
    return route_set<RationalSet>(d, handle, message, lParam1, lParam2, proceed);
}

LONG DadRouteSetAscii(SDK_DRIVERC &d, LPVOID handle, WORD message, LONG lParam1, LONG lParam2, BYTE &proceed)
{
    SDKApplicationWindowScopeC window(d, DadTagOf(lParam1));
    return route_set<AsciiSet>(d, handle, message, lParam1, lParam2, proceed);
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

namespace {

// The feeder's half of a settings file. The INI form goes to the feeder as
// the callback form with the framework's own INI callbacks, in the section
// given (else the one the feeder names) and the file given, so that both
// halves are written and read alike: a text keeps its blanks and quotes.
LONG feeder_file(SDK_DRIVERC &d, WORD message, LONG lParam1, LONG lParam2)
{
    IUnitDriver *feeder = d.m_feeder.Get();
    if (message != PIX_TAG_SAVE_FILE && message != PIX_TAG_RESTORE_FILE)
        return send(feeder, message, lParam1, lParam2);
    SDKIniSectionScopeC section(DadPointer<const char>(lParam1));
    if (message == PIX_TAG_SAVE_FILE)
        return send(feeder, PIX_TAG_SAVE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&SDKIniProfileWriter)), lParam2);
    return send(feeder, PIX_TAG_RESTORE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&SDKIniProfileReader)), lParam2);
}

} // namespace

LONG DadRouteSaveFile(SDK_DRIVERC &d, LPVOID handle, WORD message, LONG lParam1, LONG lParam2, BYTE &proceed)
{
    SDKFlagScopeC settingsFile(d.m_settingsFile, true); // the driver's tags answer their flatbed names
    proceed = 0;
    if (!d.m_feeder)
        return DAD_ERR_FEEDER_NOT_CONNECTED;
    SDKRefuseSettingsWhileScanning(d); // both halves or neither
    // An empty section: the framework refuses it before it writes a key, the
    // feeder would write its keys ahead of the file's first section.
    if (message == PIX_TAG_SAVE_FILE && lParam1 && !*reinterpret_cast<const char *>(INT_PTR(lParam1)))
        return DAD_LOG_FAILED(framework(d, handle, message, lParam1, lParam2));
    if (LONG status = DAD_LOG_FAILED(feeder_file(d, message, lParam1, lParam2)))
        return status;
    if (LONG status = DAD_LOG_FAILED(framework(d, handle, message, lParam1, lParam2)))
        return status;
    return 0;
}

// The framework first (its restore runs the driver's TagRestoreFileEx),
// then the feeder; the feeder's window counts and scan type follow the
// restored ones, so that the rules run after it read back what was saved.
LONG DadRouteRestoreFile(SDK_DRIVERC &d, LPVOID handle, WORD message, LONG lParam1, LONG lParam2, BYTE &proceed)
{
    SDKFlagScopeC settingsFile(d.m_settingsFile, true); // the driver's tags answer their flatbed names
    proceed = 0;
    if (!d.m_feeder)
        return DAD_ERR_FEEDER_NOT_CONNECTED;
    SDKRefuseSettingsWhileScanning(d); // both halves or neither
    if (LONG status = DAD_LOG_FAILED(framework(d, handle, message, lParam1, lParam2)))
        return status;
    d.AfterRestoreFileEx();
    IUnitDriver *feeder = d.m_feeder.Get();
    if (LONG status = DAD_LOG_FAILED(feeder_file(d, message, lParam1, lParam2)))
        return status;
    LONG front = 0, back = 0;
    caught([&] { front = d.m_WindowCountFront.SDKTagLongC::GetLong(0); });
    caught([&] { back = d.m_WindowCountBack.SDKTagLongC::GetLong(0); });
    DadUnit::TagSetLong(feeder, kFeederWindowCountFront, 0, front);
    DadUnit::TagSetLong(feeder, kFeederWindowCountBack, 0, back);
    LONG side = 0;
    if (caught([&] { side = d.m_ScanningSide.SDKTagLongC::GetLong(0); }) == 0)
        DAD_LOG_FAILED(DadUnit::TagSetLong(feeder, ISIS_TAG_SCAN_TYPE, 0, side));
    d.update(nullptr);
    return 0;
}
