// The roster's answers and the driver-level classes of driver_tags.h.
#include "driver_tags.h"

#include <cstring>

#include "driver_log.h"
#include "raise.h"
#include "trace.h"
#include "sdk_driver.h"
#include "unit_messages.h"

namespace {

constexpr WORD kFeederWindowTag = 1690;
constexpr size_t kScannerIdSize = 128;

// The rows are in position order: row i is position i + 1.
constexpr bool rows_in_order()
{
    for (int i = 0; i < kDadTagCount; ++i)
        if (kDadTagRows[i].position != i + 1)
            return false;
    return true;
}
static_assert(rows_in_order(), "the roster's positions follow its order");

IUnitDriver *feeder_of(SDKTagBaseC *tag) { return DadDriverOf(tag).m_feeder.Get(); }

} // namespace

// ---- the roster ----

const DadTagRowC *DadFindTagRow(const char *name)
{
    if (!name)
        return nullptr;
    for (const DadTagRowC &row : kDadTagRows)
        if (strcmp(row.name, name) == 0)
            return &row;
    return nullptr;
}

const char *DadRowName(const DadTagRowC &row, SDKDriverBaseC *driver)
{
    return driver && static_cast<SDK_DRIVERC *>(driver)->InSettingsFile() ? row.flatbedName : row.name;
}

SDK_DRIVERC &DadDriverOf(SDKTagBaseC *tag)
{
    SDKDriverBaseC *driver = tag ? tag->GetDriver() : nullptr;
    if (!driver)
        SDKRaise(PIX_ERR_SOFTWARE);
    return *static_cast<SDK_DRIVERC *>(driver);
}

LONG DadUpdate(SDKTagBaseC *sender) { return DadDriverOf(sender).update(sender); }

bool DadScanRunning(SDKTagBaseC *tag) { return DadDriverOf(tag).m_scanRunning; }

namespace driver_tags {

// ---- device and configuration ----

void Config_1C::FillEmpty()
{
    SDK_DRIVERC &d = DadDriverOf(this);
    if (!*Base::GetAscii() && d.m_scanner_info)
        Base::SetAscii(d.m_scanner_info->sti_name_with_flatbed());
}

void Config_1C::GetChoice(SDKChoiceHolderC &holder)
{
    FillEmpty();
    SDKPrintf("SDK_DRIVERC::Config_1C::GetChoice() %d %d\n", int(m_bListBuilt), int(m_bCurrentOnly));
    const char *text = Base::GetAscii();
    if (m_bCurrentOnly && *text)
        holder.Attach(new SDKChoiceCurrentAsciiC(this, text, 1));
    else
        Base::GetChoice(holder);
}

const char *Config_1C::GetChoiceText(LONG index, LONG mask)
{
    if (DadDriverOf(this).SDKDeviceC::IsSimulated())
        return Base::GetChoiceText(index, mask);
    FillEmpty();
    return Base::GetAscii();
}

LONG ScannerIDC::init()
{
    SDK_DRIVERC &d = DadDriverOf(this);
    char name[kScannerIdSize + 1] = {0};
    if (d.m_scanner_info)
        d.m_scanner_info->GetModelName(name, kScannerIdSize);
    SetAscii(name);
    return 0;
}

// ---- document place and scan flow ----

void DocumentPlaceC::SetLong(LONG index, LONG value)
{
    Base::SetLong(index, value);
    DadUpdate(this);
}

void DocumentPlaceC::RestoreValue()
{
    LONG old = GetLongCheck(0, false);
    Base::RestoreValue();
    if (GetLongCheck(0, false) != old)
        DadUpdate(this);
}

void ScanTypeC::SetLong(LONG index, LONG value)
{
    LONG old = Base::GetLong(index);
    Base::SetLong(index, value);
    if (DadScanRunning(this))
        return;
    if (value != old)
        DadUpdate(this);
}

void DadManualFeedC::GetChoice(SDKChoiceHolderC &holder)
{
    static const LONG kOff[] = {0};
    holder.Attach(new SDKChoiceLongListC(1, kOff, 0));
}

// ---- windows ----

void WindowC::GetChoice(SDKChoiceHolderC &holder)
{
    holder.Attach(new SDKChoiceRangeC(SDKRationalC(low), SDKRationalC(high), SDKRationalC(1), SDKRationalC(0), 1));
}

const char *WindowC::GetChoiceText(LONG, LONG) { return " "; }

void WindowC::SetRange(LONG newHigh, LONG newLow)
{
    auto sane = [](LONG v) { return v >= -kRangeLimit && v <= kRangeLimit ? v : kRangeDefault; };
    newHigh = sane(newHigh);
    newLow = sane(newLow);
    if (newHigh < 0)
        newHigh = kRangeDefault;
    high = newHigh;
    low = newLow > 0 ? -newLow : newLow;
}

LONG WindowC::init()
{
    IUnitDriver *feeder = feeder_of(this);
    LONG maximum = 0, minimum = 0;
    LONG status = DadUnit::GetChoiceLong(feeder, kFeederWindowTag, WORD(SDK_CHOICE_LAST), &maximum);
    if (status == 0 && maximum > 0 && maximum < high)
        high = maximum;
    if (status == 0)
        status = DadUnit::GetChoiceLong(feeder, kFeederWindowTag, WORD(SDK_CHOICE_FIRST), &minimum);
    if (status != 0) {
        WriteDriverLog("WindowC::init() error %ld", long(status));
        return status;
    }
    if (minimum < 0 && minimum > low)
        low = minimum;
    return 0;
}

// ---- window counts ----

namespace {

constexpr WORD kFeederDetectPageType = 5792;

template <int Row> const char *count_name() { return Row == dad_row::WindowCountFront ? "WindowCountFrontC" : "WindowCountBackC"; }

} // namespace

// Only 1 while the feeder detects the page type.
template <int Row, WORD FeederTag> void WindowCountC<Row, FeederTag>::GetChoice(SDKChoiceHolderC &holder)
{
    LONG detect = 0;
    bool single = DadUnit::TagGetLong(feeder_of(this), kFeederDetectPageType, 0, &detect) == 0 && detect != 0;
    holder.Attach(new SDKChoiceRangeC(SDKRationalC(minimum), SDKRationalC(single ? 1 : maximum), SDKRationalC(1),
                                      SDKRationalC(minimum), 1));
}

// The feeder's value; 1 when it cannot be read. The stored value only goes
// to the log.
template <int Row, WORD FeederTag> LONG WindowCountC<Row, FeederTag>::GetLong(LONG index)
{
    const char *name = count_name<Row>();
    WriteDriverLog("%s::GetLong(%ld) start", name, long(index));
    LONG value = 1;
    if (LONG status = DadUnit::TagGetLong(feeder_of(this), FeederTag, 0, &value)) {
        WriteDriverLog("%s::GetLong() error %ld", name, long(status));
        value = 1;
    }
    WriteDriverLog("SDKBaseClassC::GetLong(%ld) is %ld", long(index), long(DadRowLevelC<Row>::GetLong(index)));
    WriteDriverLog("%s::GetLong() end %ld", name, long(value));
    return value;
}

template <int Row, WORD FeederTag> void WindowCountC<Row, FeederTag>::SetLong(LONG index, LONG value)
{
    const char *name = count_name<Row>();
    WriteDriverLog("%s::SetLong(%ld, %ld) start", name, long(index), long(value));
    if (LONG status = DadUnit::TagSetLong(feeder_of(this), FeederTag, WORD(index), value))
        WriteDriverLog("%s::SetLong() error %ld", name, long(status));
    DadRowLevelC<Row>::SetLong(index, value);
    WriteDriverLog("%s::SetLong() end", name);
}

template <int Row, WORD FeederTag> LONG WindowCountC<Row, FeederTag>::init()
{
    IUnitDriver *feeder = feeder_of(this);
    LONG high = 0, lowest = 0;
    LONG status = DadUnit::GetChoiceLong(feeder, FeederTag, WORD(SDK_CHOICE_LAST), &high);
    if (status == 0)
        status = DadUnit::GetChoiceLong(feeder, FeederTag, WORD(SDK_CHOICE_FIRST), &lowest);
    if (status != 0) {
        WriteDriverLog("%s::init() error %ld", count_name<Row>(), long(status));
        return status;
    }
    maximum = high;
    minimum = lowest;
    return 0;
}

template class WindowCountC<dad_row::WindowCountFront, 1708>;
template class WindowCountC<dad_row::WindowCountBack, 1707>;

// ---- resolution ----

void XResolutionC::SetRational(LONG index, const SDKRationalC &value)
{
    WriteDriverLog("XResolutionC::SetRational(%ld, %ld / %ld) start", long(index), long(value.num), long(value.den));
    SDKRationalC old = Base::GetRational(index);
    WriteDriverLog("oldvalue is %ld / %ld", long(old.num), long(old.den));
    WriteDriverLog("SDKBaseClassC::SetRational() start");
    Base::SetRational(index, value);
    WriteDriverLog("SDKBaseClassC::SetRational() end");
    if (Base::GetRational(index) != old)
        DadUpdate(this);
    WriteDriverLog("XResolutionC::SetRational() end");
}

} // namespace driver_tags
