// The device, document-place, window, page, resolution, orientation, unit and
// scan-area tags of geometry_tags.h. The PixMain message's thread
// (driver_life.h), except reads of the scan thread, which the typed layers
// serve from the scan copy.
#include "geometry_tags.h"

#include <cstdio>
#include <cstring>

#include "driver_log.h"
#include "isis_runtime.h"
#include "raise.h"
#include "text_forms.h"
#include "trace.h"
#include "unit_messages.h"

namespace {

// Implements the tags that say where, how large and in which units an image is scanned. Several of
// them have a counterpart in the feeder unit: values and ranges are read from it through DadUnit,
// window counts and units are written back to it, and a value that cannot be read is replaced by a
// stored or preset one. The driver object reached through DadDriverOf ties the tags together,
// because one tag's choice depends on what others read there. The init methods prepare the ranges
// and the page list that later choices use. Changes that concern other tags go to DadUpdate after
// the store.
constexpr WORD kFeederWindowTag = DadUnitTag(dad_row::Window);
constexpr WORD kFeederFeederTag = DadUnitTag(dad_row::Feeder);
constexpr LONG kFeederFlatbedPresent = 0x2; // Feeder bits
constexpr DWORD kFeederFirst = 0x40000;
constexpr WORD kFeederDetectPageType = ISIS_TAG_DETECT_PAGE_TYPE;
// Characters asked of the scanner information; the buffer that receives them is one byte longer.
constexpr size_t kScannerIdSize = 128;
constexpr LONG kAutoSizeOn = 1;

// Language ids whose default page is Letter (US and Canadian English).
constexpr LONG kLanguageEnglishUS = 1033;
constexpr LONG kLanguageEnglishCanada = 4105;
constexpr const char *kLetterPage = "Letter - 8.5 x 11 in";
constexpr const char *kA4Page = "A4 - 210 x 297 mm";

// A fitted inch value fits a signed 16-bit number.
constexpr LONG kFitLow = -32768;
constexpr LONG kFitHigh = 32767;

// Both ends are included, so 32767 passes and 32768 does not.
bool fits16(LONG v) { return v >= kFitLow && v <= kFitHigh; }

} // namespace

namespace driver_tags {

// ---- device and configuration ----

void Config_1C::FillEmpty()
{
    // A text that is already set is kept. When the driver has no name to give, the text stays
    // empty and the next call tries again.
    if (!*Base::GetAscii())
        if (const char *name = DadDriverOf(this).GetStiNameWithFlatbed())
            Base::SetAscii(name);
}

// The text is filled before it is tested, so a name found by FillEmpty is enough for the one-entry
// form. While the text is still empty, the framework's list is offered even with m_bCurrentOnly
// set.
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
    // The qualified call asks the SDKDeviceC level directly, past any override. A simulated device
    // keeps the framework's text for each index; otherwise index and mask play no part in the
    // answer.
    if (DadDriverOf(this).SDKDeviceC::IsSimulated())
        return Base::GetChoiceText(index, mask);
    FillEmpty();
    return Base::GetAscii();
}

LONG ScannerIDC::init()
{
    // The extra zeroed byte keeps the text terminated when the name takes all 128 characters.
    char name[kScannerIdSize + 1] = {0};
    DadDriverOf(this).GetScannerModelName(name, kScannerIdSize);
    SetAscii(name);
    return 0;
}

void DefaultPageSizeC::GetChoice(SDKChoiceHolderC &holder)
{
    // Without records there is no front element to fall back on, so this test has to come before
    // the selection below.
    if (m_pages.empty()) {
        Base::GetChoice(holder);
        return;
    }
    const SDKChoiceAsciiItemC *selected = &m_pages.front();
    for (const SDKChoiceAsciiItemC &page : m_pages)
        if (strcmp(page.text.Get(), m_defaultName.Get()) == 0) {
            // Names are compared exactly, including case. A remembered name that is not in the
            // list leaves the first record selected.
            selected = &page;
            break;
        }
    holder.Attach(new SDKChoiceAsciiListC(LONG(m_pages.size()), m_pages.data(), *selected));
}

void DefaultPageSizeC::SetAscii(const char *text)
{
    Base::SetAscii(text);
    // Clearing the text does not clear the remembered name, so the choice keeps its default after
    // an empty set.
    if (text && *text)
        m_defaultName.Set(text);
}

LONG DefaultPageSizeC::init()
{
    SDKChoiceHolderC holder = DadDriverOf(this).Tag<dad_row::PageSize>().Choice();
    SDKChoiceAnyC &choice = holder.Ref();
    // The records are collected in a local vector and swapped in at the end, so m_pages keeps its
    // former content until the new list is complete.
    std::vector<SDKChoiceAsciiItemC> pages;
    if (choice.GetFlags() & SDK_CHOICE_LIST) {
        for (LONG i = 0, n = choice.GetCount(); i < n; ++i) {
            LONG extra = 0;
            const char *name = choice.GetAscii(i);
            // The lookup by name gives both measures of the page: the width as its result and the
            // length through extra.
            LONG width = choice.FindAscii(name, &extra);
            pages.emplace_back(name, width, extra);
        }
    }
    m_pages.swap(pages);
    // A PageSize choice that is not a list, or is an empty one, ends here with an empty m_pages
    // and the tag's own text untouched.
    if (m_pages.empty())
        return 0;

    LONG language = PixLocLanguageId();
    // Language 1033 or 4105 selects Letter; another id, such as 2057, selects A4.
    const char *english = language == kLanguageEnglishUS || language == kLanguageEnglishCanada ? kLetterPage : kA4Page;
    const char *localised = SDKTagLocalText(this, english);
    const char *chosen = m_pages.front().text.Get();
    // The list may hold the English or the translated name, so both are tried on each record and
    // the first match wins. The name is taken from the record itself, which keeps the stored text
    // equal to an entry of the list.
    for (const SDKChoiceAsciiItemC &page : m_pages)
        if (strcmp(page.text.Get(), english) == 0 || strcmp(page.text.Get(), localised) == 0) {
            chosen = page.text.Get();
            break;
        }
    // Storing through Base leaves m_defaultName alone, so only a later set through SetAscii is
    // remembered as the default.
    Base::SetAscii(chosen);
    return 0;
}

// ---- document place and scan flow ----

void DocumentPlaceC::SetLong(LONG index, LONG value)
{
    // The value is stored first so that the update rules already read the new place. They run even
    // when the value is the same as before.
    Base::SetLong(index, value);
    DadUpdate(this);
}

void DocumentPlaceC::RestoreValue()
{
    // The value is read before the pop, because afterwards there would be nothing left to compare
    // it with. A restore that changes nothing causes no update.
    LONG old = GetLongCheck(0, false);
    Base::RestoreValue();
    if (GetLongCheck(0, false) != old)
        DadUpdate(this);
}

LONG FeederC::GetLong(LONG index)
{
    LONG value = 0;
    if (LONG status = DadUnit::TagGetLong(DadFeederOf(this), kFeederFeederTag, WORD(index), &value)) {
        WriteDriverLog("SDK_DRIVERC::FeederC::GetLong error %ld", long(status));
        // The stored value is returned as it is; the two extra bits are added only to a value that
        // the feeder has answered.
        return Base::GetLong(index);
    }
    // Example: a feeder value of 1 becomes 3, and 0x40003 when the scan types also carry the
    // 0x40000 bit. Other scan type bits are masked out.
    return value | kFeederFlatbedPresent | LONG(DadDriverOf(this).m_caps.scanTypeFlags & kFeederFirst);
}

void FeederC::GetChoice(SDKChoiceHolderC &holder)
{
    // The feeder is asked anew for each choice, and the choice then keeps that one value.
    holder.Attach(new SDKChoiceDisabledLongC(FeederC::GetLong(0)));
}

void FeederC::BeginScanSnapshot()
{
    // The feeder's value must be stored before the base takes its snapshot; otherwise the scan
    // would read an older stored value. If the feeder does not answer, GetLong gives the stored
    // value and this store changes nothing.
    LONG value = FeederC::GetLong(0);
    Base::SetLong(0, value);
    Base::BeginScanSnapshot();
}

void ScanTypeC::SetLong(LONG index, LONG value)
{
    // Read before the store, to tell a real change from a repeated set.
    LONG old = Base::GetLong(index);
    Base::SetLong(index, value);
    // The value is already stored at this point, so a running scan can report its type without
    // starting the update rules.
    if (DadScanRunning(this))
        return;
    if (value != old)
        DadUpdate(this);
}

// ---- windows ----

void WindowC::GetChoice(SDKChoiceHolderC &holder)
{
    // The default of 0 lies inside the range, because SetRange and init keep low at or below 0 and
    // high at or above it.
    holder.Attach(new SDKChoiceRangeC(SDKRationalC(low), SDKRationalC(high), SDKRationalC(1), SDKRationalC(0), 1));
}

const char *WindowC::GetChoiceText(LONG, LONG) { return " "; }

void WindowC::SetRange(LONG newHigh, LONG newLow)
{
    // A setting outside -16 to 16 becomes 2 instead of being cut to the nearest limit.
    // SetRange(20, 3) therefore gives high 2 and low -3.
    auto sane = [](LONG v) { return v >= -kRangeLimit && v <= kRangeLimit ? v : kRangeDefault; };
    newHigh = sane(newHigh);
    newLow = sane(newLow);
    // A negative maximum would exclude the default 0, so it is replaced as well: -5 becomes 2.
    if (newHigh < 0)
        newHigh = kRangeDefault;
    high = newHigh;
    low = newLow > 0 ? -newLow : newLow;
}

LONG WindowC::init()
{
    IUnitDriver *feeder = DadFeederOf(this);
    LONG maximum = 0, minimum = 0;
    LONG status = DadUnit::GetChoiceLong(feeder, kFeederWindowTag, WORD(SDK_CHOICE_LAST), &maximum);
    // The feeder can only narrow the range. With high at 2, a feeder maximum of 1 gives 1, while 5
    // or 0 leaves 2.
    if (status == 0 && maximum > 0 && maximum < high)
        high = maximum;
    // The minimum is asked only after the maximum was answered. If this second read fails, init
    // returns its status but a high narrowed above stays narrowed.
    if (status == 0)
        status = DadUnit::GetChoiceLong(feeder, kFeederWindowTag, WORD(SDK_CHOICE_FIRST), &minimum);
    if (status != 0) {
        WriteDriverLog("WindowC::init() error %ld", long(status));
        return status;
    }
    // Both numbers are negative here, so the greater one is the tighter bound: -1 replaces -2, and
    // -4 does not.
    if (minimum < 0 && minimum > low)
        low = minimum;
    return 0;
}

// ---- window counts ----

namespace {

template <int Row> const char *count_name() { return Row == dad_row::WindowCountFront ? "WindowCountFrontC" : "WindowCountBackC"; }

constexpr size_t kCallSize = 64; // "WindowCountFrontC::GetLong()"

} // namespace

// Only 1 while the feeder detects the page type.
template <int Row, WORD FeederTag> void WindowCountC<Row, FeederTag>::GetChoice(SDKChoiceHolderC &holder)
{
    LONG detect = 0;
    // A failed read counts as no detection, so the full range from init stays on offer.
    bool single = DadUnit::TagGetLong(DadFeederOf(this), kFeederDetectPageType, 0, &detect) == 0 && detect != 0;
    holder.Attach(new SDKChoiceRangeC(SDKRationalC(m_minimum), SDKRationalC(single ? 1 : m_maximum), SDKRationalC(1),
                                      SDKRationalC(m_minimum), 1));
}

// The feeder's value; 1 when it cannot be read. The stored value only goes
// to the log.
template <int Row, WORD FeederTag> LONG WindowCountC<Row, FeederTag>::GetLong(LONG index)
{
    const char *name = count_name<Row>();
    char call[kCallSize];
    snprintf(call, sizeof call, "%s::GetLong()", name);
    DadLogScopeC log(call, "%s::GetLong(%ld) start", name, long(index));
    LONG value = 1;
    if (LONG status = DadUnit::TagGetLong(DadFeederOf(this), FeederTag, 0, &value)) {
        WriteDriverLog("%s::GetLong() error %ld", name, long(status));
        // Set again, so that the answer is 1 whatever the failed call left in value.
        value = 1;
    }
    // The qualified call reads the stored value; a plain GetLong here would call this method
    // again.
    WriteDriverLog("SDKBaseClassC::GetLong(%ld) is %ld", long(index), long(DadRowLevelC<Row>::GetLong(index)));
    log.End("%s::GetLong() end %ld", name, long(value));
    return value;
}

template <int Row, WORD FeederTag> void WindowCountC<Row, FeederTag>::SetLong(LONG index, LONG value)
{
    const char *name = count_name<Row>();
    char call[kCallSize];
    snprintf(call, sizeof call, "%s::SetLong()", name);
    DadLogScopeC log(call, "%s::SetLong(%ld, %ld) start", name, long(index), long(value));
    if (LONG status = DadUnit::TagSetLong(DadFeederOf(this), FeederTag, WORD(index), value))
        WriteDriverLog("%s::SetLong() error %ld", name, long(status));
    // The value is stored even when the feeder refused it. Later reads still answer the feeder's
    // count, and the stored one serves SaveValue when the feeder cannot be read.
    DadRowLevelC<Row>::SetLong(index, value);
    log.End();
}

template <int Row, WORD FeederTag> void WindowCountC<Row, FeederTag>::SaveValue()
{
    LONG value = 0;
    // The feeder's count goes into the stored value before the base saves it. When it cannot be
    // read, the last stored count is saved.
    if (DadUnit::TagGetLong(DadFeederOf(this), FeederTag, 0, &value) == 0)
        DadRowLevelC<Row>::SetLong(0, value);
    DadRowLevelC<Row>::SaveValue();
}

template <int Row, WORD FeederTag> void WindowCountC<Row, FeederTag>::RestoreValue()
{
    DadRowLevelC<Row>::RestoreValue();
    LONG restored = DadRowLevelC<Row>::GetLong(0), feeder = 0;
    IUnitDriver *unit = DadFeederOf(this);
    // Nothing is sent when the feeder already holds the restored count. A feeder that cannot be
    // read is sent the count anyway. Example: saved 1, changed to 2 in a dialog, so 1 is sent
    // back.
    if (DadUnit::TagGetLong(unit, FeederTag, 0, &feeder) == 0 && feeder == restored)
        return;
    if (LONG status = DadUnit::TagSetLong(unit, FeederTag, 0, restored))
        WriteDriverLog("%s::RestoreValue() error %ld", count_name<Row>(), long(status));
}

template <int Row, WORD FeederTag> LONG WindowCountC<Row, FeederTag>::init()
{
    IUnitDriver *feeder = DadFeederOf(this);
    LONG high = 0, lowest = 0;
    LONG status = DadUnit::GetChoiceLong(feeder, FeederTag, WORD(SDK_CHOICE_LAST), &high);
    if (status == 0)
        status = DadUnit::GetChoiceLong(feeder, FeederTag, WORD(SDK_CHOICE_FIRST), &lowest);
    if (status != 0) {
        WriteDriverLog("%s::init() error %ld", count_name<Row>(), long(status));
        return status;
    }
    // The members are set only after both reads succeeded, so a failure leaves the former range,
    // initially 1 to 1, and never half of a new one.
    m_maximum = high;
    m_minimum = lowest;
    return 0;
}

// The method bodies are in this source file and the header declares these instances extern, so a
// further row needs a line in both places.
template class WindowCountC<dad_row::WindowCountFront, DadUnitTag(dad_row::WindowCountFront)>;
template class WindowCountC<dad_row::WindowCountBack, DadUnitTag(dad_row::WindowCountBack)>;

// ---- resolution and orientation ----

bool DataOrientationC::IsEnabled() { return DadDriverOf(this).Tag<dad_row::AutoDirection>().GetLong(0) == 0; }

// ---- units and scan area ----

namespace {

constexpr WORD kFeederUnitsTag = DadUnitTag(dad_row::Units);

} // namespace

LONG UnitsC::GetLong(LONG index)
{
    LONG value = 0;
    IUnitDriver *feeder = DadFeederOf(this);
    // Both a missing feeder and a failed read lead to the own value. The feeder is always asked
    // for element 0; index matters only for the own value.
    if (!feeder || DadUnit::TagGetLong(feeder, kFeederUnitsTag, 0, &value) != 0)
        return Base::GetLong(index);
    return value;
}

// Before the feeder is bound (the framework's defaults at the start) only
// the own value is stored.
void UnitsC::SetLong(LONG index, LONG value)
{
    if (IUnitDriver *feeder = DadFeederOf(this))
        if (LONG status = DadUnit::TagSetLong(feeder, kFeederUnitsTag, 0, value))
            DAD_LOG_ERROR(status);
    // The own value follows even when the feeder refused the set, so it is ready for the time when
    // the feeder cannot be asked.
    Base::SetLong(index, value);
}

void UnitsC::SaveValue()
{
    LONG value = 0;
    IUnitDriver *feeder = DadFeederOf(this);
    // Takes over the feeder's unit first, since that is what GetLong has been answering; without
    // it an outdated own value would be saved.
    if (feeder && DadUnit::TagGetLong(feeder, kFeederUnitsTag, 0, &value) == 0)
        Base::SetLong(0, value);
    Base::SaveValue();
}

void UnitsC::RestoreValue()
{
    Base::RestoreValue();
    // Base::GetLong is needed here: the tag's own GetLong would read the feeder's present unit,
    // the very value that the restored one is to replace.
    if (IUnitDriver *feeder = DadFeederOf(this))
        if (LONG status = DadUnit::TagSetLong(feeder, kFeederUnitsTag, 0, Base::GetLong(0)))
            DAD_LOG_ERROR(status);
}

SDKRationalC DadFitInches(const SDKRationalC &value)
{
    LONG n = value.num, d = value.den;
    if (d == 0)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    // Zero needs no halving and keeps its denominator.
    if (n != 0) {
        // Halving both parts keeps the ratio nearly unchanged: 85000/10000 becomes 42500/5000 and
        // then 21250/2500, still 8.5. A tiny value can end as 0, as 1/100000 does.
        while (!fits16(n) || !fits16(d)) {
            n /= 2;
            d /= 2;
        }
        // Example: 100000/1 becomes 50000/0 and then 25000/0, which has no value as a measure.
        if (d == 0)
            SDKRaise(PIX_ERR_BAD_PARAMETER); // too large for a 16-bit numerator
    }
    return SDKRationalC(n, d);
}

namespace {

constexpr bool is_size(int row) { return row == dad_row::ImageWidthInch || row == dad_row::ImageLengthInch; }

// Feeder tag of a pixel tag: the same ISIS number.
constexpr WORD feeder_tag(int row) { return DadUnitTag(row); }

} // namespace

template <int Row> bool InchTagC<Row>::IsEnabled()
{
    DadTagDriverC &d = DadDriverOf(this);
    // Outside the area dialog the tag stays enabled for an automatic area too.
    return !(d.IsAreaDialog() && !d.IsManualArea());
}

// The smallest size of the axis is the feeder's smallest area as a measure,
// the same at every resolution; the largest is the document place's (the
// max-area rules).
template <int Row> void InchTagC<Row>::GetChoice(SDKChoiceHolderC &holder)
{
    if (is_size(Row)) {
        // The minimum is written into the driver's shared m_caps before the base builds the range,
        // so asking for this choice also refreshes the limit there. Width goes with the horizontal
        // resolution, length with the vertical one.
        DadTagDriverC &d = DadDriverOf(this);
        if (Row == dad_row::ImageWidthInch)
            d.m_caps.minWidth = SDKMinInches(d.m_caps, true, d.Tag<dad_row::XResolution>().GetRational(0));
        else
            d.m_caps.minLength = SDKMinInches(d.m_caps, false, d.Tag<dad_row::YResolution>().GetRational(0));
    }
    Base::GetChoice(holder);
}

// Positions 0; sizes the default of their own choice.
template <int Row> void InchTagC<Row>::GetDisabledValue(SDKRationalC &out)
{
    if (!is_size(Row)) {
        out = SDKRationalC(0, 1);
        return;
    }
    SDKChoiceHolderC holder;
    // Goes through this class's own GetChoice, so the default comes from a range with the
    // refreshed minimum.
    InchTagC<Row>::GetChoice(holder);
    out = holder.Ref().GetRationalDefault(0);
}

template <int Row> const char *InchTagC<Row>::GetValueText(LONG index, LONG mask)
{
    DadTagDriverC &d = DadDriverOf(this);
    // Only the value 1 shows the word; with another AutoSize value the number is shown.
    if (d.Tag<dad_row::AutoSize>().GetLong(0) == kAutoSizeOn)
        return SDKTagLocalText(this, "Auto");
    return Base::GetValueText(index, mask);
}

template class InchTagC<dad_row::XPositionInch>;
template class InchTagC<dad_row::YPositionInch>;
template class InchTagC<dad_row::ImageWidthInch>;
template class InchTagC<dad_row::ImageLengthInch>;

namespace {

// The feeder's own range of a pixel tag, each bound preset where the
// feeder cannot answer (logged); the step at least 1.
struct FeederRange {
    LONG minimum = 64, maximum = 64, step = 1;
};

FeederRange feeder_range(IUnitDriver *feeder, WORD tag)
{
    FeederRange r;
    if (LONG status = DadUnit::GetChoiceLong(feeder, tag, WORD(SDK_CHOICE_FIRST), &r.minimum))
        DAD_LOG_ERROR(status);
    if (LONG status = DadUnit::GetChoiceLong(feeder, tag, WORD(SDK_CHOICE_LAST), &r.maximum))
        DAD_LOG_ERROR(status);
    if (LONG status = DadUnit::GetChoiceLong(feeder, tag, WORD(SDK_CHOICE_STEP), &r.step))
        DAD_LOG_ERROR(status);
    // A step of 0 or less would not lead from the minimum to the maximum.
    if (r.step < 1)
        r.step = 1;
    return r;
}

SDKChoiceAnyC *range_of(LONG minimum, LONG maximum, LONG step, LONG byDefault)
{
    return new SDKChoiceRangeC(SDKRationalC(minimum), SDKRationalC(maximum), SDKRationalC(step),
                               SDKRationalC(byDefault), 1);
}

} // namespace

// A manual area offers what the driver delivers on every place: the
// framework's range, the room after the offset within the page and the
// place's largest area, on the main scanner's place also within the
// feeder's own range. An automatic one offers the feeder's range on the
// main scanner's place while the feeder sizes the page itself (AutoSize,
// deskew); under AutoDirection, and on the other places, it offers only
// what the driver takes: position 0 and the size of its inch tag at the
// current resolution.
template <int Row> void PixelTagC<Row>::GetChoice(SDKChoiceHolderC &holder)
{
    DadTagDriverC &d = DadDriverOf(this);
    const bool mainScanner = d.Tag<dad_row::DocumentPlace>().GetLong(0) == kDadPlaceMainScanner;
    if (d.IsManualArea()) {
        Base::GetChoice(holder);
        if (!mainScanner)
            return;
        SDKChoiceAnyC &own = holder.Ref();
        const FeederRange f = feeder_range(d.GetFeederUnit(), feeder_tag(Row));
        // All values are copied out of the framework's choice before the Attach below replaces the
        // object that own refers to.
        LONG minimum = own.GetLong(SDK_CHOICE_FIRST), maximum = own.GetLong(SDK_CHOICE_LAST);
        LONG step = own.GetLong(SDK_CHOICE_STEP), byDefault = own.GetLongDefault(0);
        // The two ranges are intersected: 0 to 2550 with a feeder range of 64 to 2400 gives 64 to
        // 2400, and a default of 2550 moves to 2400. The step stays the framework's.
        minimum = minimum > f.minimum ? minimum : f.minimum;
        maximum = maximum < f.maximum ? maximum : f.maximum;
        // Ranges that do not meet shrink to one value: 0 to 50 against 64 to 2400 offers just 64.
        if (maximum < minimum)
            maximum = minimum;
        byDefault = byDefault < minimum ? minimum : byDefault > maximum ? maximum : byDefault;
        holder.Attach(range_of(minimum, maximum, step, byDefault));
        return;
    }
    // AutoDirection sends the main scanner's place to the branches below as well.
    if (mainScanner && d.Tag<dad_row::AutoDirection>().GetLong(0) == 0) {
        const FeederRange f = feeder_range(d.GetFeederUnit(), feeder_tag(Row));
        holder.Attach(range_of(f.minimum, f.maximum, f.step, f.minimum));
    } else if (Row == dad_row::XPosition || Row == dad_row::YPosition) {
        holder.Attach(range_of(0, 0, 1, 0));
    } else {
        bool width = Row == dad_row::ImageWidth;
        SDKRationalC resolution = width ? d.Tag<dad_row::XResolution>().GetRational(0)
                                        : d.Tag<dad_row::YResolution>().GetRational(0);
        SDKRationalC inches = width ? d.Tag<dad_row::ImageWidthInch>().GetRational(0)
                                    : d.Tag<dad_row::ImageLengthInch>().GetRational(0);
        // Pixels are resolution times inches, so 300 per inch and 17/2 inches offer the single
        // value 2550.
        holder.Attach(new SDKChoiceDisabledLongC((resolution * inches).ToLong()));
    }
}

template class PixelTagC<dad_row::XPosition>;
template class PixelTagC<dad_row::YPosition>;
template class PixelTagC<dad_row::ImageWidth>;
template class PixelTagC<dad_row::ImageLength>;

} // namespace driver_tags
