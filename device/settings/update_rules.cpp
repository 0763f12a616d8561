// The settings-coordination rules, one table in their fixed order. Every
// rule sees the same sender.
#include "update_rules.h"

#include "driver_log.h"
#include "driver_tags.h"

namespace {

typedef LONG (*DadRuleP)(DadTagDriverC &driver, SDKTagBaseC *sender);

struct DadRuleRowC {
    const char *name;
    DadRuleP run; // null: the rule does nothing in this driver yet
};

const DadRuleRowC kDadRules[] = {
    {"DocumentPlaceC::update", nullptr},
    {"SDKDef_update", nullptr},
    {"ScanningSideC::update", nullptr},
    {"SamplesPerPixel_update", nullptr},
    {"BitsPerSample_update", nullptr},
    {"SamplesPerPixelAndBitsPerPixelForDetectPageType_update", nullptr},
    {"Dither_update", nullptr},
    {"DataOrientationC::update", nullptr},
    {"AutoDirectionC::update", nullptr},
    {"PageSizeC::update", [](DadTagDriverC &d, SDKTagBaseC *s) { return d.Tag<dad_row::PageSize>().update(s); }},
    {"XResolutionC::update", [](DadTagDriverC &d, SDKTagBaseC *s) { return d.Tag<dad_row::XResolution>().update(s); }},
    {"XPositionC::update", nullptr},
    {"YPositionC::update", nullptr},
    {"ImageWidthC::update", nullptr},
    {"ImageLengthC::update", nullptr},
    {"ScanTypeC::update", nullptr},
    {"FeederAutomaticOptionC::update", nullptr},
    {"DetectPageType_update", nullptr},
    {"SkipBlankPage_update", nullptr},
    {"Folio_update", nullptr},
    {"AutoSizeC::update", [](DadTagDriverC &d, SDKTagBaseC *s) { return d.Tag<dad_row::AutoSize>().update(s); }},
    {"AutoSizeAreaLengthInchC::update", nullptr},
    {"TextEnhance_update", nullptr},
    {"DadManualFeedC::update", [](DadTagDriverC &d, SDKTagBaseC *s) { return d.Tag<dad_row::DadManualFeed>().update(s); }},
    {"ScanAheadC::update", nullptr},
    {"TwainScanModeC::update", nullptr},
    {"Brightness_update", nullptr},
    {"Contrast_update", nullptr},
    {"BrightnessUIC::update", nullptr},
    {"ContrastUIC::update", nullptr},
    {"PageSizeUIC::update", [](DadTagDriverC &d, SDKTagBaseC *s) { return d.Tag<dad_row::PageSizeUI>().update(s); }},
    {"ModeUIC::update", nullptr},
    {"DadDeskewUIC::update", nullptr},
    {"TwainScanModeUIC::update", nullptr},
    {"ScanSideUIC::update", nullptr},
    {"AutoSizeUIC::update", nullptr},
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
