// The settings-coordination rules, one table in their fixed order. Every
// rule sees the same sender.
#include "update_rules.h"

#include "image_rules.h"
#include "page_size_controls.h"
#include "raise.h"
#include "rule_support.h"

namespace {

using namespace dad_rules;

// Units of SelectUnit.
constexpr LONG kUnitAuto = 0, kUnitFeeder = 1, kUnitFlatbed = 2;
// ScanType values.
constexpr LONG kScanTypeAuto = 0, kScanTypeFlatbed = 2;
// ScanningSide: the feeder scans one side or both.
constexpr LONG kOneSide = 3, kBothSides = 4;
// ScanSideUI values.
constexpr LONG kSideDuplex = 1, kSideSkipBlank = 2, kSideFolio = 3;
// TwainScanModeUI values.
constexpr LONG kModeScanAhead = 1, kModeSinglePage = 2;

// Rule 1: DocumentPlace picks the unit; a ScanType change picks the place.
// A place that changes so is set as an application sets it, so that the
// place's page sizes, resolutions and largest area come with it; the scan
// type that the application set stays.
LONG DocumentPlaceRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    if (Is<dad_row::DocumentPlace>(d, s)) {
        LONG place = Value<dad_row::DocumentPlace>(d);
        d.SelectUnit(place == kDadPlaceFlatbed ? kUnitFlatbed : place == kDadPlaceMainScanner ? kUnitFeeder : kUnitAuto);
    } else if (Is<dad_row::ScanType>(d, s)) {
        LONG type = Value<dad_row::ScanType>(d);
        LONG unit = type == kScanTypeAuto ? kUnitAuto : type == kScanTypeFlatbed ? kUnitFlatbed : kUnitFeeder;
        LONG place = unit == kUnitAuto ? kDadPlaceAuto : unit == kUnitFlatbed ? kDadPlaceFlatbed : kDadPlaceMainScanner;
        if (place == Value<dad_row::DocumentPlace>(d)) {
            d.SelectUnit(unit);
            return 0;
        }
        // The place's own run selects the unit.
        d.Tag<dad_row::DocumentPlace>().SetLongCheck(0, place);
        Store<dad_row::ScanType>(d, type);
    }
    return 0;
}

// Rule 2: the largest scan area of the place, for a new place or
// orientation read (AutoDirection changes what DataOrientation reads).
LONG MaxAreaRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    if (!Is<dad_row::DocumentPlace>(d, s) && !Is<dad_row::DataOrientation>(d, s) &&
        !Is<dad_row::AutoDirection>(d, s))
        return 0;
    LONG place = Value<dad_row::DocumentPlace>(d);
    LONG status = place == kDadPlaceFlatbed       ? d.SetFlatbedMaxArea()
                  : place == kDadPlaceMainScanner ? d.SetFeederMaxArea()
                                                  : d.SetAutoMaxArea();
    if (status)
        DAD_LOG_ERROR(status);
    return status;
}

// Rule 3: feeder 1300 and ScanningSide follow the side chosen. Skip-blank
// and folio scan one side, so a set that chooses both sides puts them off:
// the full pass would otherwise take the scan back to one side.
LONG ScanningSideRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    auto oneSidedModesOff = [&] {
        FeederSet(d, ISIS_TAG_SKIP_BLANK_PAGE, 0);
        FeederSet(d, ISIS_TAG_FOLIO, 0);
    };
    auto setSide = [&](LONG side) {
        if (side == kBothSides)
            oneSidedModesOff();
        FeederSet(d, ISIS_TAG_SCAN_TYPE, side);
        Store<dad_row::ScanningSide>(d, side);
    };
    if (Is<dad_row::ScanSideUI>(d, s)) {
        setSide(Value<dad_row::ScanSideUI>(d) == kSideDuplex ? kBothSides : kOneSide);
    } else if (Is<dad_row::FeederAutomaticOption>(d, s)) {
        setSide(Value<dad_row::FeederAutomaticOption>(d) == 1 ? kBothSides : kOneSide);
    } else if (Is<dad_row::ScanType>(d, s)) {
        LONG type = Value<dad_row::ScanType>(d);
        if (type == kScanTypeAuto)
            setSide(Value<dad_row::FeederAutomaticOption>(d) == 1 ? kBothSides : kOneSide);
        else if (type != kScanTypeFlatbed)
            setSide(type == kBothSides ? kBothSides : kOneSide);
    } else if (!s) {
        if (FeederGet(d, ISIS_TAG_SKIP_BLANK_PAGE) != 0 || FeederGet(d, ISIS_TAG_FOLIO) != 0) {
            WriteDriverLog("ScanningSideC::update() Change simplex");
            setSide(kOneSide);
            return 0;
        }
        LONG v = FeederGet(d, ISIS_TAG_SCAN_TYPE, kOneSide);
        if (v == kOneSide || v == kBothSides)
            Store<dad_row::ScanningSide>(d, v);
        else
            FeederSet(d, ISIS_TAG_SCAN_TYPE, Value<dad_row::ScanningSide>(d));
    } else if (Is<dad_row::ScanningSide>(d, s)) {
        if (Value<dad_row::ScanningSide>(d) == kBothSides)
            oneSidedModesOff();
        FeederSet(d, ISIS_TAG_SCAN_TYPE, Value<dad_row::ScanningSide>(d));
    } else if (Is<dad_row::TwainScanModeUI>(d, s)) {
        if (Value<dad_row::TwainScanModeUI>(d) == kModeSinglePage)
            setSide(kOneSide);
    } else if (Is<dad_row::TwainScanMode>(d, s)) {
        if (Value<dad_row::TwainScanMode>(d) == 1)
            setSide(kOneSide);
    }
    return 0;
}

// The area's pixels are at the driver's resolution. On the Flatbed place,
// whose resolutions the feeder may not offer (1200 dpi), the feeder takes
// them only at the resolution it holds itself; otherwise it keeps its own
// area, in its own pixels, so that a settings file writes what its restore
// gives back.
bool FeederTakesTheArea(DadTagDriverC &d, bool x)
{
    if (Value<dad_row::DocumentPlace>(d) != kDadPlaceFlatbed)
        return true;
    SDKRationalC feeder(0, 1);
    if (LONG status = DadUnit::TagGetRational(d.GetFeederUnit(), x ? ISIS_TAG_XRESOLUTION : ISIS_TAG_YRESOLUTION, 0,
                                              &feeder)) {
        DAD_LOG_ERROR(status);
        return false;
    }
    const SDKRationalC own =
        x ? d.Tag<dad_row::XResolution>().GetRational(0) : d.Tag<dad_row::YResolution>().GetRational(0);
    return feeder.den != 0 && feeder == own;
}

// When the feeder takes a shared tag's read.
enum DadFeederTakesE {
    kTakesWhenDiffers, // whenever it holds another value
    kTakesAreaX,       // always, but on the Flatbed place at its own X resolution
    kTakesAreaY,       // likewise at its own Y resolution
};

// The shared tags that the pushes carry, in the order the feeder takes
// them: orientation, then the area. A held row goes in with the feeder's
// 5316 (overscan) at 0, put back as it was once the row is set.
struct DadSharedTagRowC {
    int row;
    WORD feederTag;
    DadFeederTakesE takes;
    bool held;
};

const DadSharedTagRowC kDadSharedTags[] = {
    {dad_row::ScanOrientation, ISIS_TAG_SCAN_ORIENTATION, kTakesWhenDiffers, false},
    {dad_row::DataOrientation, ISIS_TAG_DATA_ORIENTATION, kTakesWhenDiffers, false},
    {dad_row::XPosition, DadUnitTag(dad_row::XPosition), kTakesAreaX, false},
    {dad_row::YPosition, DadUnitTag(dad_row::YPosition), kTakesAreaY, false},
    {dad_row::ImageWidth, DadUnitTag(dad_row::ImageWidth), kTakesAreaX, true},
    {dad_row::ImageLength, DadUnitTag(dad_row::ImageLength), kTakesAreaY, true},
};

const DadSharedTagRowC &SharedTag(int row)
{
    for (const DadSharedTagRowC &shared : kDadSharedTags)
        if (shared.row == row)
            return shared;
    SDKRaise(PIX_ERR_SOFTWARE);
}

// Runs `request` as the feeder takes the row: inside the 5316 hold if held.
template <class F> auto InHold(DadTagDriverC &d, const DadSharedTagRowC &shared, F request)
{
    if (!shared.held)
        return request();
    CFeederTag5316Saver hold(d.GetFeederUnit());
    FeederSet(d, ISIS_TAG_OVERSCAN, 0);
    return request();
}

bool FeederTakes(DadTagDriverC &d, const DadSharedTagRowC &shared, LONG read)
{
    switch (shared.takes) {
    case kTakesWhenDiffers:
        return FeederGet(d, shared.feederTag, read) != read;
    case kTakesAreaX:
        return FeederTakesTheArea(d, true);
    case kTakesAreaY:
        return FeederTakesTheArea(d, false);
    }
    return false;
}

} // namespace

void DadPushShared(DadTagDriverC &d, int row, LONG read)
{
    const DadSharedTagRowC &shared = SharedTag(row);
    if (FeederTakes(d, shared, read))
        InHold(d, shared, [&] { FeederSet(d, shared.feederTag, read); });
}

namespace {

// Rules 12 to 15: a position or size goes to the feeder's tag of the same
// number; the sizes with the feeder's 5316 held at 0. A resolution set goes
// on to the feeder in a dialog, and wherever it put the area to the page
// (UseOldAffects). A new orientation or direction puts a position to 0 and
// a size to its largest. The feeder's value read back is what the driver
// delivers: where the driver cuts it to its choice, the cut value goes back.
template <int Row> LONG PositionSizeRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    constexpr bool kSize = Row == dad_row::ImageWidth || Row == dad_row::ImageLength;
    const DadSharedTagRowC &shared = SharedTag(Row);
    auto &tag = d.Tag<Row>();
    auto inHold = [&](auto request) { return InHold(d, shared, request); };
    auto push = [&] { DadPushShared(d, Row, Value<Row>(d)); };
    if (s == &tag) {
        push();
    } else if (Is<dad_row::XResolution>(d, s)) {
        if (d.IsDialogShown() || SDKResolutionResetsArea(d)) {
            WriteDriverLog("update() XResolution is changed. setlong");
            push();
        }
    } else if (Is<dad_row::DataOrientation>(d, s) || Is<dad_row::AutoDirection>(d, s)) {
        LONG v = 0;
        if (kSize) {
            SDKChoiceHolderC holder;
            tag.GetChoice(holder);
            v = holder.Ref().GetLong(SDK_CHOICE_LAST);
        }
        tag.SetLongCheck(0, v);
    } else if (!s) {
        if (Value<dad_row::DocumentPlace>(d) == kDadPlaceFlatbed) {
            WriteDriverLog("update() More UI is changed. flatbed");
            return 0;
        }
        LONG old = Value<Row>(d);
        LONG v = inHold([&] { return FeederGet(d, shared.feederTag, old); });
        if (v != old)
            tag.DadFrameworkClassT<Row>::SetLong(0, v);
        LONG delivered = Value<Row>(d);
        if (delivered != v)
            inHold([&] { FeederSet(d, shared.feederTag, delivered); });
    }
    return 0;
}

// Rule 24. Manual feed reads as the current place's control offers it, and
// that control changes here.
LONG ManualFeedRule(DadTagDriverC &d, SDKTagBaseC *s) { return d.Tag<dad_row::DadManualFeed>().update(s); }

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

// Rule 22: an open cover limits the automatic size area's length.
LONG AutoSizeAreaLengthInchRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    static const SDKRationalC kCoverOpenedLength(3507, 300);
    if (Is<dad_row::CoverOpenedScan>(d, s) && Value<dad_row::CoverOpenedScan>(d) != 0) {
        SDKTagBaseC &length = d.Tag<dad_row::AutoSizeAreaLengthInch>();
        if (length.GetRationalCheck(0, false) > kCoverOpenedLength)
            length.SetRationalCheck(0, kCoverOpenedLength);
    }
    return 0;
}

// Rule 37: any change but the windows' shows the blank preference.
LONG UserPreferenceRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    if (Is<dad_row::Window>(d, s) || Is<dad_row::WindowCountFront>(d, s) || Is<dad_row::WindowCountBack>(d, s)) {
        WriteDriverLog("UserPreferenceC::update(). not show blank.");
        return 0;
    }
    WriteDriverLog("UserPreferenceC::update(). start");
    d.Tag<dad_row::UserPreference>().SelectFirstEntry();
    return 0;
}

typedef LONG (*DadRuleP)(DadTagDriverC &driver, SDKTagBaseC *sender);

// What a rule does for the model (settle.h).
enum DadRuleKind {
    kIntent, // turns the user's set into the base values it stands for
    kDerive, // derives a value from the reads
    kPush,   // carries a shared value to the feeder; with no sender takes back the feeder's
};

struct DadRuleRowC {
    const char *name;
    DadRuleKind kind;
    DadRuleP run; // null: derived at the end of the pass (settle.cpp)
};

const DadRuleRowC kDadRules[] = {
    {"DocumentPlaceC::update", kIntent, DocumentPlaceRule},
    {"SDKDef_update", kDerive, MaxAreaRule},
    {"ScanningSideC::update", kIntent, ScanningSideRule},
    {"SamplesPerPixel_update", kIntent, DadSamplesPerPixelRule},
    {"BitsPerSample_update", kIntent, DadBitsPerSampleRule},
    {"SamplesPerPixelAndBitsPerPixelForDetectPageType_update", kPush, DadColourDetectionPullRule},
    {"Dither_update", kIntent, DadDitherRule},
    {"DataOrientationC::update", kPush, DadDataOrientationRule},
    {"AutoDirectionC::update", kPush, DadAutoDirectionRule},
    {"PageSizeC::update", kIntent, [](DadTagDriverC &d, SDKTagBaseC *s) { return d.Tag<dad_row::PageSize>().update(s); }},
    {"XResolutionC::update", kIntent, [](DadTagDriverC &d, SDKTagBaseC *s) { return d.Tag<dad_row::XResolution>().update(s); }},
    {"XPositionC::update", kPush, PositionSizeRule<dad_row::XPosition>},
    {"YPositionC::update", kPush, PositionSizeRule<dad_row::YPosition>},
    {"ImageWidthC::update", kPush, PositionSizeRule<dad_row::ImageWidth>},
    {"ImageLengthC::update", kPush, PositionSizeRule<dad_row::ImageLength>},
    {"ScanTypeC::update", kDerive, nullptr},
    {"FeederAutomaticOptionC::update", kDerive, nullptr},
    {"DetectPageType_update", kIntent, DadDetectPageTypeRule},
    {"SkipBlankPage_update", kIntent, SkipBlankPageRule},
    {"Folio_update", kIntent, FolioRule},
    {"AutoSizeC::update", kIntent, [](DadTagDriverC &d, SDKTagBaseC *s) { return d.Tag<dad_row::AutoSize>().update(s); }},
    {"AutoSizeAreaLengthInchC::update", kIntent, AutoSizeAreaLengthInchRule},
    {"TextEnhance_update", kIntent, DadTextEnhanceRule},
    {"DadManualFeedC::update", kIntent, ManualFeedRule},
    {"ScanAheadC::update", kPush, ScanAheadRule},
    {"TwainScanModeC::update", kIntent, TwainScanModeRule},
    {"Brightness_update", kPush, DadBrightnessRule},
    {"Contrast_update", kPush, DadContrastRule},
    {"BrightnessUIC::update", kDerive, DadBrightnessUIRule},
    {"ContrastUIC::update", kDerive, DadContrastUIRule},
    // A new place rebuilds the names offered; the tag is derived (settle.cpp).
    {"PageSizeUIC::update", kDerive, [](DadTagDriverC &d, SDKTagBaseC *s) { return d.Tag<dad_row::PageSizeUI>().update(s); }},
    {"ModeUIC::update", kIntent, [](DadTagDriverC &d, SDKTagBaseC *s) { return d.Tag<dad_row::ModeUI>().update(s); }},
    {"DadDeskewUIC::update", kPush, DadDeskewUIRule},
    {"TwainScanModeUIC::update", kDerive, nullptr},
    {"ScanSideUIC::update", kDerive, nullptr},
    {"AutoSizeUIC::update", kDerive, nullptr},
    {"UserPreferenceC::update", kDerive, UserPreferenceRule},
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
