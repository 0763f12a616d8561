// The option tags' own rules (option_tags.h).
#include "option_tags.h"

#include <cstring>

#include "capabilities.h"
#include "companions.h"
#include "driver_log.h"
#include "raise.h"
#include "text_forms.h"
#include "unit_messages.h"

namespace {

// Holds the rules that decide which scan options and dialog buttons are enabled and what they
// offer. A rule typically reads other tags of the driver or asks the feeder, and an unanswered
// feeder read is replaced by a preset value, so the dialog still gets an answer. DocumentPlace,
// AutoSize and DisableTags are the driver tags that steer several of these options. The init
// methods must run before the choices that rest on them: ScanSideUIC offers just one side until
// its list is built. Sets that affect other tags store the value first and then call DadUpdate.
constexpr WORD kFlatbedButtonTag = DadUnitTag(dad_row::ScannerButton);
constexpr WORD kFeederDisableTagsTag = DadUnitTag(dad_row::DisableTags);
constexpr WORD kFeederLevelFixedTag = ISIS_TAG_GAMMA;
constexpr WORD kFeederTextEnhancementTag = ISIS_TAG_TEXT_ENHANCE;
constexpr WORD kFeederEnhancementModeTag = ISIS_TAG_TEXT_ENHANCE_KIND;
constexpr WORD kFeederFolioTag = ISIS_TAG_FOLIO;
constexpr WORD kFeederDeskewTag = ISIS_TAG_DESKEW;

const SDKRationalC kPlatenLength(4200, 300); // 14 inches
const SDKRationalC kLongestCoverOpenedPage = SDKRationalC(3507, 300) + SDKRationalC(1, 100); // A4 and a margin

// Element 0 of a feeder tag of the tag's driver, or `start`.
LONG feeder_long(SDKTagBaseC *tag, WORD feederTag, LONG start)
{
    return DadFeederLong(DadFeederOf(tag), feederTag, start);
}

// One fixed value, offered as a single-value choice.
class FixedSingleLongC final : public SDKChoiceSingleLongC {
public:
    FixedSingleLongC(SDKTagBaseC *tag, LONG value) : SDKChoiceSingleLongC(tag, value, 1) {}
    // The value given at construction is returned whatever the tag itself holds, both as the
    // current value and as the default.
    LONG GetLong(LONG) override { return m_value; }
    LONG GetLongDefault(LONG) override { return m_value; }
};

} // namespace

// Needs the enhancement switch to be nonzero and its kind to be 3 or 4. An unanswered read counts
// as 0, so the result is then false.
bool IsTextEnhanceIIOn(IUnitDriver *feeder)
{
    if (DadFeederLong(feeder, kFeederTextEnhancementTag, 0) == 0)
        return false;
    LONG kind = DadFeederLong(feeder, kFeederEnhancementModeTag, 0);
    return kind == 3 || kind == 4;
}

namespace driver_tags {

// ---- scan results and unit states ----

LONG ScannerButtonC::GetLong(LONG)
{
    LONG value = 0;
    if (LONG status = DadUnit::TagGetLong(DadDriverOf(this).GetFlatbedUnit(), kFlatbedButtonTag, 0, &value)) {
        DAD_LOG_ERROR(status);
        // The result is 0 after an error, whatever the failed call left in value.
        value = 0;
    }
    return value;
}

void PlatenLengthC::GetChoice(SDKChoiceHolderC &holder)
{
    SDKRationalC y = DadDriverOf(this).Tag<dad_row::YResolution>().GetRational(0);
    // The products of two 32-bit numbers are formed in 64 bits, and the division comes last so
    // that no fraction is lost early. 14 inches at 300 per inch give 4200; a zero denominator
    // gives 0.
    LONGLONG den = LONGLONG(kPlatenLength.den) * y.den;
    LONG pixels = den ? LONG(LONGLONG(kPlatenLength.num) * y.num / den) : 0;
    holder.Attach(new FixedSingleLongC(this, pixels));
}

void LastPageEndorserC::GetChoice(SDKChoiceHolderC &holder) { holder.Attach(new SDKChoiceCurrentAsciiC(this, "", 1)); }

// ---- scan options ----

bool CoverOpenedScanC::IsEnabled()
{
    DadTagDriverC &d = DadDriverOf(this);
    // With AutoSize on, the chosen page size does not matter and is not looked up.
    if (d.Tag<dad_row::AutoSize>().GetLong(0) != 0)
        return true;
    SDKChoiceHolderC holder = d.Tag<dad_row::PageSize>().Choice();
    // The length stays 0 when PageSize offers no list, and 0 passes the test below, so the option
    // is then enabled.
    LONG length = 0;
    if (holder.Ref().GetFlags() & SDK_CHOICE_LIST)
        holder.Ref().FindAscii(d.Tag<dad_row::PageSize>().GetAscii(), &length);
    // The limit is 11.69 + 0.01 = 11.70 inches: an 11 inch page is allowed, a 14 inch page is not.
    return kLongestCoverOpenedPage >= SDKUnpackMeasure(length);
}

// ---- settings dialog ----

bool ModeUIC::IsEnabled() { return (DadDriverOf(this).Tag<dad_row::DisableTags>().GetLong(0) & 1) == 0; }

// A disabled tag goes on showing its stored value; the qualified call reads it past any override.
void ModeUIC::GetDisabledValue(SDKLongC &out) { out.Set(SDKTagLongC::GetLong(0)); }

void ModeUIC::GetChoice(SDKChoiceHolderC &holder)
{
    // The current control's choice has priority; the base serves only when CurrentChoice reports
    // that it gave none.
    if (!CurrentChoice(holder))
        Base::GetChoice(holder);
}

LONG ModeUIC::init()
{
    DadLogScopeC log("SDK_DRIVERC::ModeUIC::init()");
    if (LONG status = InstallCtrls(this, kRow, kDadEveryPlace, false))
        return status;
    // The controls must be installed before the one for the present document place can be
    // selected. After a failed installation m_cur is left as it was.
    m_cur = CtrlOf(DadDriverOf(this).Tag<dad_row::DocumentPlace>().GetLong(0));
    log.End();
    return 0;
}

template <int Row, WORD FeederTag, LONG FeederStart, LONG CountStart>
bool FeederLevelUIC<Row, FeederTag, FeederStart, CountStart>::IsEnabled()
{
    // The order of the tests matters: a nonzero level-fixed tag disables the control in every
    // case, and the text enhancement then enables it without a look at the feeder's value or
    // choices.
    if (feeder_long(this, kFeederLevelFixedTag, 0) != 0)
        return false;
    if (IsTextEnhanceIIOn(DadFeederOf(this)))
        return true;
    // Both presets used for FeederStart, 128 and 4, are positive, so an unanswered read does not
    // disable the control here.
    if (feeder_long(this, FeederTag, FeederStart) < 0)
        return false;
    WORD count = WORD(CountStart);
    if (LONG status = DadUnit::GetChoiceCount(DadFeederOf(this), FeederTag, &count)) {
        DAD_LOG_ERROR(status);
        // The preset count is 256 or 7, so a feeder that cannot tell its number of choices leaves
        // the control enabled.
        count = WORD(CountStart);
    }
    return count > 1;
}

template class FeederLevelUIC<dad_row::BrightnessUI, DadUnitTag(dad_row::Brightness), 128, 256>;
template class FeederLevelUIC<dad_row::ContrastUI, DadUnitTag(dad_row::Contrast), 4, 7>;

void BrightnessUIC::GetChoice(SDKChoiceHolderC &holder) { SDKStdAttachRange(holder, 1, 255, 1, 128); }

// Unlike the brightness, whose range is fixed, the bounds and the default come from members of the
// tag.
void ContrastUIC::GetChoice(SDKChoiceHolderC &holder) { SDKStdAttachRange(holder, m_minimum, m_maximum, 1, m_defaultValue); }

void ScanSideUIC::GetChoice(SDKChoiceHolderC &holder)
{
    // An empty list, as before init, is handled here too, so m_values[0] below has an element to
    // read.
    if (m_values.GetCount() == 0 || DadDriverOf(this).Tag<dad_row::DocumentPlace>().GetLong(0) == kDadPlaceFlatbed) {
        holder.Attach(new FixedSingleLongC(this, 0));
        return;
    }
    // init adds 0 first, so the default is 0.
    holder.Attach(new SDKChoiceLongListC(m_values.GetCount(), m_values.begin, m_values[0]));
}

namespace {

// The feeder's scan sides beyond one side; a failed read answers no (logged).
class CFeederScanSideCaps {
public:
    // The feeder is only borrowed and must outlive this object.
    explicit CFeederScanSideCaps(IUnitDriver *feeder) : m_feeder(feeder) {}

    // ScanType offers a duplex scan type (4 or 5).
    bool Duplex()
    {
        WORD count = 0;
        if (!Count(ISIS_TAG_SCAN_TYPE, count))
            return false;
        for (WORD i = 0; i < count; ++i) {
            LONG v = 0;
            if (LONG status = DadUnit::GetChoiceLong(m_feeder, ISIS_TAG_SCAN_TYPE, i, &v)) {
                DAD_LOG_ERROR(status);
                // One unreadable entry ends the search with no, even if a later entry would be 4
                // or 5.
                return false;
            }
            if (v == 4 || v == 5)
                return true;
        }
        return false;
    }
    bool SkipBlank() { return Several(ISIS_TAG_SKIP_BLANK_PAGE); }
    bool Folio() { return Several(ISIS_TAG_FOLIO); }

private:
    bool Count(WORD tag, WORD &count)
    {
        if (LONG status = DadUnit::GetChoiceCount(m_feeder, tag, &count)) {
            DAD_LOG_ERROR(status);
            return false;
        }
        return true;
    }
    bool Several(WORD tag)
    {
        WORD count = 0;
        // A single choice leaves nothing to switch, so at least two are needed.
        return Count(tag, count) && count > 1;
    }

    IUnitDriver *m_feeder;
};

} // namespace

LONG ScanSideUIC::init()
{
    // A list that is already filled is kept, so repeated calls do not ask the feeder again.
    if (m_values.GetCount() != 0)
        return 0;
    m_values.Allocate(4);
    // Allocate's outcome is seen from the capacity. The four places cover the most values that can
    // be added below.
    if (m_values.GetCapacity() < 4)
        return PIX_ERR_OUT_OF_MEMORY;
    DadTagDriverC &d = DadDriverOf(this);
    CFeederScanSideCaps caps(d.GetFeederUnit());
    // One side is there for every feeder; the others follow in rising order. A feeder with duplex
    // and folio but no blank page skipping gives 0, 1, 3.
    m_values.Add(0);
    if (caps.Duplex())
        m_values.Add(1);
    if (caps.SkipBlank())
        m_values.Add(2);
    if (caps.Folio()) {
        const APPLICATION_INFO *host = d.GetApplicationInfo();
        if (!host)
            DAD_LOG_AT("programing miss");
        // Folio needs both the feeder's support and application information that does not disable
        // it; without that information it is left out.
        if (!host || host->folio_disabled == 0)
            m_values.Add(3);
    }
    return 0;
}

bool ScanSideUIC::IsEnabled() { return DadDriverOf(this).Tag<dad_row::TwainScanMode>().GetLong(0) != 1; }

// Folio and deskew exclude each other here; an unanswered folio read leaves deskew enabled.
bool DadDeskewUIC::IsEnabled() { return feeder_long(this, kFeederFolioTag, 0) == 0; }

// Shows what the feeder really does while the control is disabled, with any nonzero setting
// reduced to 1.
void DadDeskewUIC::GetDisabledValue(SDKLongC &out) { out.Set(feeder_long(this, kFeederDeskewTag, 0) != 0 ? 1 : 0); }

void DadDeskewUIC::SetLong(LONG index, LONG value)
{
    LONG old = Base::GetLong(index);
    Base::SetLong(index, value);
    // Each set is kept, including one that repeats the old value; the update rules run only for a
    // change.
    m_kept = value;
    if (value != old)
        DadUpdate(this);
}

void TwainScanModeUIC::GetChoice(SDKChoiceHolderC &holder)
{
    // Static arrays, so that the pointer handed to the choice stays valid after this method
    // returns.
    static const LONG kFlatbed[] = {0};
    static const LONG kAll[] = {0, 1, 2};
    if (DadDriverOf(this).Tag<dad_row::DocumentPlace>().GetLong(0) == kDadPlaceFlatbed)
        holder.Attach(new SDKChoiceLongListC(1, kFlatbed, 0));
    else
        holder.Attach(new SDKChoiceLongListC(3, kAll, 0));
}

// ---- user preference buttons ----

bool AddUserPreferenceButtonC::IsEnabled()
{
    DadTagDriverC &d = DadDriverOf(this);
    if (d.m_dialogFlags & kDadDialogNoPreference)
        return false;
    LONG held = d.Tag<dad_row::UserPreference>().NameCount();
    // An empty list counts as one name, so a limit of 0 disables the button even then.
    return (held > 0 ? held : 1) <= d.Tag<dad_row::UserPreference>().m_limit;
}

bool DeleteUserPreferenceButtonC::IsEnabled()
{
    DadTagDriverC &d = DadDriverOf(this);
    if (d.m_dialogFlags & kDadDialogNoPreference)
        return false;
    const char *current = d.Tag<dad_row::UserPreference>().GetAscii();
    // At least one name remains after a deletion, and the blank entry cannot be deleted. The null
    // and empty tests come before strcmp, which needs a valid text.
    return d.Tag<dad_row::UserPreference>().NameCount() > 1 && current && *current &&
           strcmp(current, UserPreferenceC::kBlank) != 0;
}

bool AutoSizeAreaSettingsButtonC::IsEnabled()
{
    DadTagDriverC &d = DadDriverOf(this);
    // Leaves the automatic and the flatbed place, each with a nonzero AutoSize.
    return d.Tag<dad_row::DocumentPlace>().GetLong(0) != kDadPlaceMainScanner &&
           d.Tag<dad_row::AutoSize>().GetLong(0) != 0;
}

// ---- dialog coordination ----

void DisableTagsC::GetChoice(SDKChoiceHolderC &holder) { holder.Attach(new SDKChoiceCurrentLongC(this, 0, 1)); }

// A mask that fixes the resolution at its default, or frees it again,
// changes what the resolution reads: the feeder and the rules follow it as
// they follow a set of the resolution, so that both devices scan at it.
void DisableTagsC::SetLong(LONG index, LONG value)
{
    SDKTagBaseC &resolution = DadDriverOf(this).Tag<dad_row::XResolution>();
    // Must be read before the mask changes, because the resolution's answer depends on the mask.
    const SDKRationalC before = resolution.GetRational(0);
    if (LONG status = DadUnit::TagSetLong(DadFeederOf(this), kFeederDisableTagsTag, 0, value))
        DAD_LOG_ERROR(status);
    // The mask is stored even if the feeder refused it, and before the resolution is read again;
    // otherwise the comparison would miss the change.
    Base::SetLong(index, value);
    if (resolution.GetRational(0) != before)
        DadUpdate(&resolution);
}

} // namespace driver_tags
