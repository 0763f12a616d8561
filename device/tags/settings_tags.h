// The tags that own one tag control per document place: AutoSize,
// DadManualFeed, PageSize and XResolution, and PageSizeUI's name list.
// Included by driver_tags.h.
#pragma once

#include "driver_tags.h"
#include "tag_ctrl.h"

#include <vector>

namespace driver_tags {

// The fixed choice {0, 1}; the controls keep each place's value and push
// every change to the feeder.
class AutoSizeC : public DadUpdateOnChangeLongC<DadListC<DadRowLevelC<dad_row::AutoSize>>>, public DadCtrlSetC {
public:
    using DadCtrlSetC::SetCtrlDefaults;
    LONG init();
    void uninit() {}
    LONG update(SDKTagBaseC *sender) { return Switch(this, sender, true); }
};

// {0, 2} off the feeder's place, the feeder's own choices on it; {0}
// before init.
class DadManualFeedC : public DadUpdateOnChangeLongC<DadRowLevelC<dad_row::DadManualFeed>>, public DadCtrlSetC {
public:
    using DadCtrlSetC::SetCtrlDefaults;
    void GetChoice(SDKChoiceHolderC &holder) override;
    LONG init();
    void uninit() {}
    LONG update(SDKTagBaseC *sender) { return Switch(this, sender, true); }
};

// Disabled by bit 1 of DisableTags; choice texts "%d dpi".
class XResolutionC : public DadWindowIndexedC<DadRowLevelC<dad_row::XResolution>>, public DadCtrlSetC {
public:
    using DadCtrlSetC::SetCtrlDefaults;
    using Base = DadWindowIndexedC<DadRowLevelC<dad_row::XResolution>>;

    bool IsEnabled() override;
    // The current control's default; without one the value as it stands.
    void GetDisabledValue(SDKRationalC &out) override;
    void GetChoice(SDKChoiceHolderC &holder) override;
    // The choice's value at `index` in whole dots per inch, in one
    // process-wide buffer that the next call overwrites.
    const char *GetChoiceText(LONG index, LONG mask) override;
    // A resolution that the place lacks becomes its default, as a validating
    // set brings a value into its choice: the dialog then shows what the
    // application reads and the place scans.
    void SetRational(LONG index, const SDKRationalC &value) override;
    LONG init();
    void uninit() {}
    // The place switch; a value the new place lacks re-applies the page size.
    LONG update(SDKTagBaseC *sender);
    void StandardChoice(SDKChoiceHolderC &holder) { Base::GetChoice(holder); }
};

// Every set runs the update rules, also when the name stays.
class PageSizeC : public DadUpdateAlwaysAsciiC<DadRowLevelC<dad_row::PageSize>>, public DadCtrlSetC {
public:
    using DadCtrlSetC::SetCtrlDefaults;
    using Base = DadRowLevelC<dad_row::PageSize>;

    // The current control's pages; its standard choice while the control
    // has none.
    void GetChoice(SDKChoiceHolderC &holder) override;
    // A name that the place's pages lack (as given or localised) becomes
    // their default, as a validating set brings a value into its choice:
    // the place scans no page it does not offer.
    void SetAscii(const char *text) override;
    // Run again, the control of DocumentPlace becomes current.
    LONG init();
    void uninit();
    LONG update(SDKTagBaseC *sender);
    void StandardChoice(SDKChoiceHolderC &holder) { Base::GetChoice(holder); }
    // The standard set: stores the name and resets the scan area, no rules.
    void StandardSet(const char *text) { Base::SetAscii(text); }
};

// "Auto-detection" (when the feeder offers AutoSize choices) and PageSize's names.
class PageSizeUIC : public DadUpdateAlwaysAsciiC<DadRowLevelC<dad_row::PageSizeUI>> {
public:
    void GetChoice(SDKChoiceHolderC &holder) override;
    LONG init();
    void uninit() { m_names.clear(); }
    // A new place rebuilds the list.
    LONG update(SDKTagBaseC *sender);
    // Stores the entry of the page PageSize reads, or "Auto-detection"
    // while AutoSize reads 1.
    void Derive();

    std::vector<SDKChoiceAsciiItemC> m_names; // width and length 0
};

} // namespace driver_tags

DAD_TAG_LEVEL(AutoSize, driver_tags::AutoSizeC);
DAD_TAG_LEVEL(DadManualFeed, driver_tags::DadManualFeedC);
DAD_TAG_LEVEL(XResolution, driver_tags::XResolutionC);
DAD_TAG_LEVEL(PageSize, driver_tags::PageSizeC);
DAD_TAG_LEVEL(PageSizeUI, driver_tags::PageSizeUIC);
