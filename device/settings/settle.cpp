// The settle step (settle.h): the rules' pass, then the derived tags.
#include "settle.h"

#include "rule_support.h"
#include "update_rules.h"

namespace {

using namespace dad_rules;

// ScanType values.
constexpr LONG kScanTypeAuto = 0, kScanTypeFlatbed = 2;
// ScanningSide: the feeder scans one side or both.
constexpr LONG kOneSide = 3, kBothSides = 4;
// ScanSideUI values.
constexpr LONG kSideDuplex = 1, kSideSkipBlank = 2, kSideFolio = 3;
// TwainScanModeUI values.
constexpr LONG kModeScanAhead = 1, kModeSinglePage = 2;

bool OnFlatbed(DadTagDriverC &d) { return Value<dad_row::DocumentPlace>(d) == kDadPlaceFlatbed; }
bool SkipsBlankPages(DadTagDriverC &d) { return FeederGet(d, ISIS_TAG_SKIP_BLANK_PAGE) != 0; }
bool BothSides(DadTagDriverC &d) { return Value<dad_row::ScanningSide>(d) == kBothSides; }

// The Flatbed place scans from the glass, manual feed or not: its area and
// resolution are the driver's own, which the feeder never sees. Elsewhere
// manual feed scans one side of the feeder; the feeder's place scans the
// side chosen, Auto chooses the unit itself.
void DeriveScanType(DadTagDriverC &d)
{
    LONG place = Value<dad_row::DocumentPlace>(d);
    LONG side = Value<dad_row::ScanningSide>(d);
    LONG type = place == kDadPlaceFlatbed               ? kScanTypeFlatbed
                : Value<dad_row::DadManualFeed>(d) != 0 ? kOneSide
                : place == kDadPlaceMainScanner && (side == kOneSide || side == kBothSides) ? side
                                                                                           : kScanTypeAuto;
    Store<dad_row::ScanType>(d, type);
}

// The side the feeder scans: skip-blank pages, both sides, or one.
void DeriveFeederAutomaticOption(DadTagDriverC &d)
{
    Store<dad_row::FeederAutomaticOption>(d, SkipsBlankPages(d) ? 2 : BothSides(d) ? 1 : 0);
}

// The dialog's side: none on the glass; else skip-blank, folio, duplex or
// simplex as the feeder scans.
void DeriveScanSideUI(DadTagDriverC &d)
{
    LONG v = OnFlatbed(d)                              ? 0
             : SkipsBlankPages(d)                      ? kSideSkipBlank
             : FeederGet(d, ISIS_TAG_FOLIO) != 0       ? kSideFolio
             : BothSides(d)                            ? kSideDuplex
                                                       : 0;
    Store<dad_row::ScanSideUI>(d, v);
}

// The dialog's scan mode: standard on the glass; else single page, scan
// ahead or standard.
void DeriveTwainScanModeUI(DadTagDriverC &d)
{
    LONG mode = Value<dad_row::TwainScanMode>(d);
    LONG v = OnFlatbed(d)  ? 0
             : mode == 1   ? kModeSinglePage
             : mode == 0 && Value<dad_row::ScanAhead>(d) == 1 ? kModeScanAhead
                                                              : 0;
    Store<dad_row::TwainScanModeUI>(d, v);
}

void DeriveAutoSizeUI(DadTagDriverC &d) { Store<dad_row::AutoSizeUI>(d, Value<dad_row::AutoSize>(d)); }

void DerivePageSizeUI(DadTagDriverC &d) { d.Tag<dad_row::PageSizeUI>().Derive(); }

struct DerivedRowC {
    const char *name;
    void (*derive)(DadTagDriverC &d);
};

// Each a function of the reads alone, in this order: the scan type and the
// option first, as the dialog's tags read the side they make.
const DerivedRowC kDerived[] = {
    {"ScanType", DeriveScanType},
    {"FeederAutomaticOption", DeriveFeederAutomaticOption},
    {"ScanSideUI", DeriveScanSideUI},
    {"TwainScanModeUI", DeriveTwainScanModeUI},
    {"AutoSizeUI", DeriveAutoSizeUI},
    {"PageSizeUI", DerivePageSizeUI},
};

} // namespace

void DadSettle(DadTagDriverC &driver, SDKTagBaseC *sender)
{
    // A rule's set may settle again inside this pass; the tags are derived
    // once, when the outermost pass ends, so that no inner pass turns a
    // user's set into what the values read before it.
    if (driver.m_settling) {
        DadRunUpdateRules(driver, sender);
        return;
    }
    struct OutermostC {
        bool &open;
        explicit OutermostC(bool &flag) : open(flag) { open = true; }
        ~OutermostC() { open = false; }
        OutermostC(const OutermostC &) = delete;
        OutermostC &operator=(const OutermostC &) = delete;
    } outermost(driver.m_settling);
    DadRunUpdateRules(driver, sender);
    for (const DerivedRowC &row : kDerived) {
        try {
            row.derive(driver);
        } catch (LONG status) {
            WriteDriverLog("derive %s error %d", row.name, int(status));
        } catch (...) {
            WriteDriverLog("derive %s error %d", row.name, int(PIX_ERR_SOFTWARE));
        }
    }
}
