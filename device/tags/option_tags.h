// The driver-level classes of the option tags: scan results and unit
// states, scan options, the settings-dialog tags, user preferences and the
// size-detection area, DisableTags and CheckTwainUIOKCancel. Each class
// adds only what its roster row and its framework class do not say; the
// tags whose rows say everything (brightness and contrast, preview and
// housekeeping) have no class here.
//
// Threads: the PixMain message's thread (driver_life.h); reads on the scan
// thread go to the typed layers' scan copy.
#pragma once

#include <vector>

#include "driver_tags.h"
#include "standard.h"
#include "tag_ctrl.h"

inline constexpr SDKIdNameC kDadSideTexts[] = {
    {0, "Simplex"}, {1, "Duplex"}, {2, "Skip blank page"}, {SDK_ID_OTHER, "unknown"}};
inline constexpr SDKIdNameC kDadScanSideTexts[] = {
    {0, "Simplex"}, {1, "Duplex"}, {2, "Skip blank page"}, {3, "Folio"}, {SDK_ID_OTHER, "unknown"}};
inline constexpr SDKIdNameC kDadModeTexts[] = {{0, "Black and White"},
                                                {1, "256-level Gray"},
                                                {2, "24-bit Color"},
                                                {3, "Error Diffusion"},
                                                {4, "Advanced Text Enhancement"},
                                                {5, "Hi-Speed Text Enhancement"},
                                                {6, "Advanced Text Enhancement II"},
                                                {7, "Auto Color Detection"},
                                                {SDK_ID_OTHER, "unknown"}};
inline constexpr SDKIdNameC kDadTwainScanModeTexts[] = {
    {0, "Standard"}, {1, "Scan Ahead"}, {2, "Scan Single Page"}, {SDK_ID_OTHER, "unknown"}};

// The tags whose value is the address of an application function
// (YieldProc, PreviewCallback): only the application's own set messages
// store them, never the library or the scan side.
inline bool DadIsCallbackAddressTag(WORD number)
{
    return number != 0 &&
           (number == kDadTagRows[dad_row::YieldProc].number || number == kDadTagRows[dad_row::PreviewCallback].number);
}

// The dialog flag of a dialog without preference buttons.
constexpr DWORD kDadDialogNoPreference = 0x1000;

// The feeder's text enhancement is on with kind 3 or 4 (failed reads, logged,
// count as off).
bool IsTextEnhanceIIOn(IUnitDriver *feeder);

namespace driver_tags {

template <int Row> using ListC = DadListC<DadRowLevelC<Row>>;
template <int Row> using ListOnChangeC = DadUpdateOnChangeLongC<ListC<Row>>;
template <int Row, const SDKIdNameC *Table>
using TextListOnChangeC = DadUpdateOnChangeLongC<DadTextsC<ListC<Row>, Table>>;

// ---- image format ----

// Assigning a value gives every element of the current version that value.
template <int Row> class DadAssignedLongC : public DadRowLevelC<Row> {
public:
    DadAssignedLongC &operator=(LONG value)
    {
        this->SetLongAll(value);
        return *this;
    }
};
using SamplesPerPixelC = DadAssignedLongC<dad_row::SamplesPerPixel>;
using BitsPerSampleC = DadAssignedLongC<dad_row::BitsPerSample>;

// ---- scan results and unit states ----

// The flatbed's button, asked at every read; 0 without a flatbed.
class ScannerButtonC : public ListC<dad_row::ScannerButton> {
public:
    LONG GetLong(LONG index) override;
};

// The platen's 14 inches at the current YResolution, whole pixels.
class PlatenLengthC : public DadRowLevelC<dad_row::PlatenLength> {
public:
    void GetChoice(SDKChoiceHolderC &holder) override;
};

// The current text; the empty text is the default.
class LastPageEndorserC : public DadRowLevelC<dad_row::LastPageEndorser> {
public:
    void GetChoice(SDKChoiceHolderC &holder) override;
};

// ---- scan options ----

// Enabled with AutoSize on, or for a page no longer than A4 (with 1/100
// inch to spare).
class CoverOpenedScanC : public ListOnChangeC<dad_row::CoverOpenedScan> {
public:
    bool IsEnabled() override;
};

// ---- settings dialog ----

// The colour modes of the document place, from its tag control (the
// current value alone before the controls exist); disabled by bit 0 of
// DisableTags, when it offers and reads the mode as it stands.
class ModeUIC : public DadUpdateOnChangeLongC<DadTextsC<DadRowLevelC<dad_row::ModeUI>, kDadModeTexts>>,
                public DadCtrlSetC {
public:
    using Base = DadUpdateOnChangeLongC<DadTextsC<DadRowLevelC<dad_row::ModeUI>, kDadModeTexts>>;
    using DadCtrlSetC::SetCtrlDefaults;

    bool IsEnabled() override;
    void GetChoice(SDKChoiceHolderC &holder) override;
    // While disabled it reads the mode in force, which the image tags scan.
    void GetDisabledValue(SDKLongC &out) override;
    // Run again, the control of DocumentPlace becomes current.
    LONG init();
    void uninit() {}
    // The place switch (the controls keep their lists).
    LONG update(SDKTagBaseC *sender) { return Switch(this, sender, false); }
};

// The feeder's own brightness or contrast (its FeederTag) decides whether
// the dialog may change it: not while the feeder's gamma tag fixes the
// level, always under text enhancement, and otherwise when the feeder
// offers more than one level and reads a level of its own.
template <int Row, WORD FeederTag, LONG FeederStart, LONG CountStart>
class FeederLevelUIC : public DadUpdateOnChangeLongC<DadRowLevelC<Row>> {
public:
    bool IsEnabled() override;
};

class BrightnessUIC : public FeederLevelUIC<dad_row::BrightnessUI, DadUnitTag(dad_row::Brightness), 128, 256> {
public:
    void GetChoice(SDKChoiceHolderC &holder) override; // 1 to 255, default 128
};

class ContrastUIC : public FeederLevelUIC<dad_row::ContrastUI, DadUnitTag(dad_row::Contrast), 4, 7> {
public:
    void GetChoice(SDKChoiceHolderC &holder) override; // minimum to maximum, step 1

    LONG m_minimum = 1;
    LONG m_maximum = 7;
    LONG m_defaultValue = 4;
};

// The scan sides that its tag control collected; only 0 before that and
// while the flatbed is the document place.
class ScanSideUIC
    : public DadUpdateOnChangeLongC<DadTextsC<DadRowLevelC<dad_row::ScanSideUI>, kDadScanSideTexts>> {
public:
    void GetChoice(SDKChoiceHolderC &holder) override;
    bool IsEnabled() override; // not while TwainScanMode reads 1
    // Once: 0, then 1, 2 and 3 where the feeder offers duplex, skip blank
    // and folio (folio only when the host allows it); -4500 without room.
    LONG init();
    void uninit() {}

    CIntArray m_values;
};

// Enabled while the feeder's folio tag reads 0; disabled, it reads 1 when
// the feeder's deskew tag is on.
class DadDeskewUIC : public ListC<dad_row::DadDeskewUI> {
public:
    using Base = ListC<dad_row::DadDeskewUI>;

    bool IsEnabled() override;
    void GetDisabledValue(SDKLongC &out) override;
    // Updates on a change and keeps the value.
    void SetLong(LONG index, LONG value) override;

    LONG m_kept = 0;
};

// Only the standard mode while the flatbed is the document place.
class TwainScanModeUIC
    : public DadUpdateOnChangeLongC<DadTextsC<DadRowLevelC<dad_row::TwainScanModeUI>, kDadTwainScanModeTexts>> {
public:
    void GetChoice(SDKChoiceHolderC &holder) override;
};

// ---- user preferences and the size-detection area ----

// The named user preferences kept in the registry under the driver's model
// section; the first name is the blank " ", which stands for none. The
// dialogs above the driver define the list (device/dialogs/preference_list.cpp).
class UserPreferenceC : public DadRowLevelC<dad_row::UserPreference> {
public:
    using Base = DadRowLevelC<dad_row::UserPreference>;

    static constexpr LONG kDefaultLimit = 100;

    // Reads the limit and the names; -4433 when the list key cannot be
    // opened, -4500 without memory.
    LONG init();
    void uninit() { m_names.clear(); }

    bool IsEnabled() override; // not in a dialog without preference buttons
    void GetChoice(SDKChoiceHolderC &holder) override;
    const char *GetDisabledValue() override { return kBlank; }
    // Applies a held name (the blank applies nothing) and then stores it;
    // a name that is not held, or one with a backslash, is refused with -4501.
    void SetAscii(const char *text) override;

    // Shows the list's first entry, the blank, without applying anything.
    void SelectFirstEntry() { SDKTagAsciiC::SetAscii(m_names.empty() ? kBlank : m_names[0].text.Get()); }

    // The held names, the blank included.
    LONG NameCount() const { return LONG(m_names.size()); }
    bool Holds(const char *name) const;

    // Saves (deletes) the named preference through the driver, then loads
    // the list again and picks the name, or the blank when it is not listed
    // in that spelling. Answers 0 or the driver's Win32 error; a name already
    // gone counts as deleted.
    LONG AddPreference(const char *name);
    LONG RemovePreference(const char *name);
    // The settings' busy rule (SDKRefuseSettingsWhileScanning) as an
    // answer: 0, or -4437 while a scan runs, which, with `tell`, a dialog
    // that shows the settings tells the user in the driver's box.
    static LONG Busy(DadTagDriverC &driver, bool tell);
    // The list key's path under HKEY_CURRENT_USER for the driver's model section.
    static void ListKeyPath(DadTagDriverC &driver, char *buffer, size_t size);

    static constexpr const char *kBlank = " ";
    std::vector<SDKChoiceAsciiItemC> m_names;
    LONG m_limit = kDefaultLimit;

private:
    void Reselect(const char *name);
};

class AddUserPreferenceButtonC : public ListC<dad_row::AddUserPreferenceButton> {
public:
    bool IsEnabled() override; // room for one more name
};

class DeleteUserPreferenceButtonC : public ListC<dad_row::DeleteUserPreferenceButton> {
public:
    bool IsEnabled() override; // a name is selected
};

class AutoSizeAreaSettingsButtonC : public ListC<dad_row::AutoSizeAreaSettingsButton> {
public:
    bool IsEnabled() override; // AutoSize on, and the document place is not the feeder
};

// ---- dialog coordination ----

// A mask of settings the dialogs disable; each store goes to the feeder first.
class DisableTagsC : public DadRowLevelC<dad_row::DisableTags> {
public:
    using Base = DadRowLevelC<dad_row::DisableTags>;

    void GetChoice(SDKChoiceHolderC &holder) override; // the current value, default 0
    void SetLong(LONG index, LONG value) override;
};

// Defaults never touch it: only the extended dialog's callbacks do.
class CheckTwainUIOKCancelC : public ListC<dad_row::CheckTwainUIOKCancel> {
public:
    void SetDefaultOne() override {}
    void SetDefault() override {}
};

} // namespace driver_tags

DAD_TAG_LEVEL(SamplesPerPixel, driver_tags::SamplesPerPixelC);
DAD_TAG_LEVEL(BitsPerSample, driver_tags::BitsPerSampleC);

DAD_TAG_LEVEL(JobSepDetected, driver_tags::ListC<dad_row::JobSepDetected>);
DAD_TAG_LEVEL(ScannerButton, driver_tags::ScannerButtonC);
DAD_TAG_LEVEL(ScannerConnected, driver_tags::ListC<dad_row::ScannerConnected>);
DAD_TAG_LEVEL(PlatenLength, driver_tags::PlatenLengthC);
DAD_TAG_LEVEL(LastPageSide, driver_tags::ListC<dad_row::LastPageSide>);
DAD_TAG_LEVEL(LastPageEndorser, driver_tags::LastPageEndorserC);

DAD_TAG_LEVEL(CoverOpenedScan, driver_tags::CoverOpenedScanC);
DAD_TAG_LEVEL(AutoDirection, driver_tags::ListOnChangeC<dad_row::AutoDirection>);
DAD_TAG_LEVEL(FeederAutomaticOption,
                 driver_tags::TextListOnChangeC<dad_row::FeederAutomaticOption, kDadSideTexts>);
DAD_TAG_LEVEL(ScanningSide, driver_tags::ListOnChangeC<dad_row::ScanningSide>);

DAD_TAG_LEVEL(ModeUI, driver_tags::ModeUIC);
DAD_TAG_LEVEL(BrightnessUI, driver_tags::BrightnessUIC);
DAD_TAG_LEVEL(ContrastUI, driver_tags::ContrastUIC);
DAD_TAG_LEVEL(ScanSideUI, driver_tags::ScanSideUIC);
DAD_TAG_LEVEL(DadDeskewUI, driver_tags::DadDeskewUIC);
DAD_TAG_LEVEL(TwainScanModeUI, driver_tags::TwainScanModeUIC);
DAD_TAG_LEVEL(AutoSizeUI, driver_tags::ListOnChangeC<dad_row::AutoSizeUI>);

DAD_TAG_LEVEL(UserPreference, driver_tags::UserPreferenceC);
DAD_TAG_LEVEL(AddUserPreferenceButton, driver_tags::AddUserPreferenceButtonC);
DAD_TAG_LEVEL(DeleteUserPreferenceButton, driver_tags::DeleteUserPreferenceButtonC);
DAD_TAG_LEVEL(AutoSizeAreaSettingsButton, driver_tags::AutoSizeAreaSettingsButtonC);

DAD_TAG_LEVEL(DisableTags, driver_tags::DisableTagsC);
DAD_TAG_LEVEL(CheckTwainUIOKCancel, driver_tags::CheckTwainUIOKCancelC);

