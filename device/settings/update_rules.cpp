// The settings-coordination rules, one table in their fixed order. Every
// rule sees the same sender.
#include "update_rules.h"

#include "image_rules.h"
#include "rule_support.h"

namespace {

using namespace dad_rules;

// Units of SelectUnit.
constexpr LONG kUnitAuto = 0, kUnitFeeder = 1, kUnitFlatbed = 2;
// ScanType values.
constexpr LONG kScanTypeAuto = 0, kScanTypeFlatbed = 2;
constexpr LONG kBothSides = 4; // ScanningSide: the feeder scans both sides
// ScanSideUI values.
constexpr LONG kSideDuplex = 1, kSideSkipBlank = 2, kSideFolio = 3;
// TwainScanModeUI values.
constexpr LONG kModeScanAhead = 1, kModeSinglePage = 2;

// Rule 1: DocumentPlace picks the unit; a ScanType change picks the place.
LONG DocumentPlaceRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    if (Is<dad_row::DocumentPlace>(d, s)) {
        LONG place = Value<dad_row::DocumentPlace>(d);
        d.SelectUnit(place == kDadPlaceFlatbed ? kUnitFlatbed : place == kDadPlaceMainScanner ? kUnitFeeder : kUnitAuto);
    } else if (Is<dad_row::ScanType>(d, s)) {
        LONG type = Value<dad_row::ScanType>(d);
        LONG unit = type == kScanTypeAuto ? kUnitAuto : type == kScanTypeFlatbed ? kUnitFlatbed : kUnitFeeder;
        d.SelectUnit(unit);
        Store<dad_row::DocumentPlace>(d, unit == kUnitAuto      ? kDadPlaceAuto
                                         : unit == kUnitFlatbed ? kDadPlaceFlatbed
                                                                : kDadPlaceMainScanner);
    }
    return 0;
}

// Rule 17.
LONG FeederAutomaticOptionRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    if (Is<dad_row::ScanSideUI>(d, s)) {
        LONG side = Value<dad_row::ScanSideUI>(d);
        Store<dad_row::FeederAutomaticOption>(d, side == kSideDuplex ? 1 : side == kSideSkipBlank ? 2 : 0);
    } else if (!s) {
        LONG v = FeederGet(d, ISIS_TAG_SKIP_BLANK_PAGE) != 0 ? 2 : Value<dad_row::ScanningSide>(d) == kBothSides ? 1 : 0;
        Store<dad_row::FeederAutomaticOption>(d, v);
    }
    return 0;
}

// Rule 19.
LONG SkipBlankPageRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    if (Is<dad_row::ScanSideUI>(d, s))
        FeederSet(d, ISIS_TAG_SKIP_BLANK_PAGE, Value<dad_row::ScanSideUI>(d) == kSideSkipBlank ? 1 : 0);
    else if (Is<dad_row::FeederAutomaticOption>(d, s))
        FeederSet(d, ISIS_TAG_SKIP_BLANK_PAGE, Value<dad_row::FeederAutomaticOption>(d) == 2 ? 1 : 0);
    return 0;
}

// Rule 20.
LONG FolioRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    if (Is<dad_row::ScanSideUI>(d, s))
        FeederSet(d, ISIS_TAG_FOLIO, Value<dad_row::ScanSideUI>(d) == kSideFolio ? 1 : 0);
    return 0;
}

// Rule 25: ScanAhead's standard set keeps the framework's values in step.
LONG ScanAheadRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    auto standard = [&](LONG v) { d.Tag<dad_row::ScanAhead>().DadFrameworkClassT<dad_row::ScanAhead>::SetLong(0, v); };
    if (Is<dad_row::TwainScanModeUI>(d, s)) {
        LONG v = Value<dad_row::TwainScanModeUI>(d) == kModeScanAhead ? 1 : 0;
        standard(v);
        FeederSet(d, ISIS_TAG_SCAN_AHEAD, v);
    } else if (Is<dad_row::ScanAhead>(d, s)) {
        FeederSet(d, ISIS_TAG_SCAN_AHEAD, Value<dad_row::ScanAhead>(d));
    } else if (!s) {
        standard(FeederGet(d, ISIS_TAG_SCAN_AHEAD));
    }
    return 0;
}

// Rule 26.
LONG TwainScanModeRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    if (Is<dad_row::TwainScanModeUI>(d, s)) {
        LONG v = Value<dad_row::TwainScanModeUI>(d) == kModeSinglePage ? 1 : 0;
        Store<dad_row::TwainScanMode>(d, v);
        FeederSet(d, ISIS_TAG_TWAIN_SCAN_MODE, v);
    } else if (Is<dad_row::TwainScanMode>(d, s)) {
        FeederSet(d, ISIS_TAG_TWAIN_SCAN_MODE, Value<dad_row::TwainScanMode>(d));
    } else if (!s) {
        Store<dad_row::TwainScanMode>(d, FeederGet(d, ISIS_TAG_TWAIN_SCAN_MODE));
    }
    return 0;
}

// Rule 34; on DocumentPlace off the flatbed it runs itself with NULL.
LONG TwainScanModeUIRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    if (Is<dad_row::DocumentPlace>(d, s)) {
        if (Value<dad_row::DocumentPlace>(d) == kDadPlaceFlatbed) {
            Store<dad_row::TwainScanModeUI>(d, 0);
            return 0;
        }
        s = nullptr;
    }
    if (!s) {
        LONG mode = Value<dad_row::TwainScanMode>(d);
        Store<dad_row::TwainScanModeUI>(
            d, mode == 1 ? kModeSinglePage : mode == 0 && Value<dad_row::ScanAhead>(d) == 1 ? kModeScanAhead : 0);
    }
    return 0;
}

// Rule 35; on DocumentPlace off the flatbed it runs itself with NULL.
LONG ScanSideUIRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    if (Is<dad_row::DocumentPlace>(d, s)) {
        if (Value<dad_row::DocumentPlace>(d) == kDadPlaceFlatbed) {
            Store<dad_row::ScanSideUI>(d, 0);
            return 0;
        }
        s = nullptr;
    }
    if (!s) {
        LONG v = FeederGet(d, ISIS_TAG_SKIP_BLANK_PAGE) != 0 ? kSideSkipBlank
                 : FeederGet(d, ISIS_TAG_FOLIO) != 0         ? kSideFolio
                 : Value<dad_row::ScanningSide>(d) == kBothSides ? kSideDuplex
                                                                 : 0;
        Store<dad_row::ScanSideUI>(d, v);
    } else if (Is<dad_row::TwainScanModeUI>(d, s) && Value<dad_row::TwainScanModeUI>(d) == kModeSinglePage) {
        Store<dad_row::ScanSideUI>(d, 0);
    }
    return 0;
}

// Rule 36.
LONG AutoSizeUIRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    if (!s)
        Store<dad_row::AutoSizeUI>(d, Value<dad_row::AutoSize>(d));
    return 0;
}

typedef LONG (*DadRuleP)(DadTagDriverC &driver, SDKTagBaseC *sender);

struct DadRuleRowC {
    const char *name;
    DadRuleP run; // null: the rule does nothing in this driver yet
};

const DadRuleRowC kDadRules[] = {
    {"DocumentPlaceC::update", DocumentPlaceRule},
    {"SDKDef_update", nullptr},
    {"ScanningSideC::update", nullptr},
    {"SamplesPerPixel_update", DadSamplesPerPixelRule},
    {"BitsPerSample_update", DadBitsPerSampleRule},
    {"SamplesPerPixelAndBitsPerPixelForDetectPageType_update", DadColourDetectionPullRule},
    {"Dither_update", DadDitherRule},
    {"DataOrientationC::update", DadDataOrientationRule},
    {"AutoDirectionC::update", DadAutoDirectionRule},
    {"PageSizeC::update", [](DadTagDriverC &d, SDKTagBaseC *s) { return d.Tag<dad_row::PageSize>().update(s); }},
    {"XResolutionC::update", [](DadTagDriverC &d, SDKTagBaseC *s) { return d.Tag<dad_row::XResolution>().update(s); }},
    {"XPositionC::update", nullptr},
    {"YPositionC::update", nullptr},
    {"ImageWidthC::update", nullptr},
    {"ImageLengthC::update", nullptr},
    {"ScanTypeC::update", nullptr},
    {"FeederAutomaticOptionC::update", FeederAutomaticOptionRule},
    {"DetectPageType_update", DadDetectPageTypeRule},
    {"SkipBlankPage_update", SkipBlankPageRule},
    {"Folio_update", FolioRule},
    {"AutoSizeC::update", [](DadTagDriverC &d, SDKTagBaseC *s) { return d.Tag<dad_row::AutoSize>().update(s); }},
    {"AutoSizeAreaLengthInchC::update", nullptr},
    {"TextEnhance_update", DadTextEnhanceRule},
    {"DadManualFeedC::update", [](DadTagDriverC &d, SDKTagBaseC *s) { return d.Tag<dad_row::DadManualFeed>().update(s); }},
    {"ScanAheadC::update", ScanAheadRule},
    {"TwainScanModeC::update", TwainScanModeRule},
    {"Brightness_update", DadBrightnessRule},
    {"Contrast_update", DadContrastRule},
    {"BrightnessUIC::update", DadBrightnessUIRule},
    {"ContrastUIC::update", DadContrastUIRule},
    {"PageSizeUIC::update", [](DadTagDriverC &d, SDKTagBaseC *s) { return d.Tag<dad_row::PageSizeUI>().update(s); }},
    {"ModeUIC::update", [](DadTagDriverC &d, SDKTagBaseC *s) { return d.Tag<dad_row::ModeUI>().update(s); }},
    {"DadDeskewUIC::update", DadDeskewUIRule},
    {"TwainScanModeUIC::update", TwainScanModeUIRule},
    {"ScanSideUIC::update", ScanSideUIRule},
    {"AutoSizeUIC::update", AutoSizeUIRule},
    {"UserPreferenceC::update", nullptr},
};
static_assert(sizeof(kDadRules) / sizeof(kDadRules[0]) == 37, "the update chain has 37 rules");

} // namespace

void DadRunUpdateRules(DadTagDriverC &driver, SDKTagBaseC *sender)
{
    for (const DadRuleRowC &rule : kDadRules) {
        if (!rule.run)
            continue;
        LONG status = 0;
        try {
            status = rule.run(driver, sender);
        } catch (LONG thrown) {
            status = thrown;
        } catch (...) {
            status = PIX_ERR_SOFTWARE;
        }
        if (status)
            WriteDriverLog("%s error %d", rule.name, int(status));
    }
}
