// The driver-level classes of the tags whose rules go beyond their roster
// row. Each names itself as its row's driver level (DadTagLevel), so that
// SDK_DRIVERC::<Name>C is the class below; every other row's driver level is
// DadRowTagC alone.
//
// Set-then-update: a setter that stores a changed value runs the driver's
// update rules (SDK_DRIVERC::update) with the tag as the sender; the
// setter's callers do not see update's result.
#pragma once

#include "tag_level.h"

class SDK_DRIVERC;

// The driver that holds a tag member.
SDK_DRIVERC &DadDriverOf(SDKTagBaseC *tag);
// SDK_DRIVERC::update with `sender` as the changed tag; answers its status.
LONG DadUpdate(SDKTagBaseC *sender);
// The driver's scan-running flag.
bool DadScanRunning(SDKTagBaseC *tag);

// ---- set-then-update ----

// LONG: update when the element's value changed.
template <class Base> class DadUpdateOnChangeLongC : public Base {
public:
    void SetLong(LONG index, LONG value) override
    {
        LONG old = Base::GetLong(index);
        Base::SetLong(index, value);
        if (value != old)
            DadUpdate(this);
    }
};

// ASCII: update when the stored text differs from the one before.
template <class Base> class DadUpdateOnChangeAsciiC : public Base {
public:
    void SetAscii(const char *text) override
    {
        SDKStringC old(Base::GetAscii());
        Base::SetAscii(text);
        if (old != Base::GetAscii())
            DadUpdate(this);
    }
};

// ASCII: update after every store.
template <class Base> class DadUpdateAlwaysAsciiC : public Base {
public:
    void SetAscii(const char *text) override
    {
        Base::SetAscii(text);
        DadUpdate(this);
    }
};

namespace driver_tags {

template <int Row> using UpdateOnChangeC = DadUpdateOnChangeLongC<DadRowLevelC<Row>>;

// ---- device and configuration ----

// The device text of the combination (its STI name) when nothing else is chosen.
class Config_1C : public DadRowLevelC<dad_row::Config_1> {
public:
    using Base = DadRowLevelC<dad_row::Config_1>;

    // While only the current text is offered: that text, as it stands at
    // the call; otherwise the framework's list of devices.
    void GetChoice(SDKChoiceHolderC &holder) override;
    // The tag's own text, unless the device is simulated.
    const char *GetChoiceText(LONG index, LONG mask) override;

private:
    // An empty text becomes the scanner information's STI name.
    void FillEmpty();
};

class ScannerIDC : public DadRowLevelC<dad_row::ScannerID> {
public:
    using Base = DadRowLevelC<dad_row::ScannerID>;

    // The model name of the driver's scanner information (at most 128 characters).
    LONG init();
};

// ---- document place and scan flow ----

// Every store runs the update rules.
class DocumentPlaceC : public DadRowLevelC<dad_row::DocumentPlace> {
public:
    using Base = DadRowLevelC<dad_row::DocumentPlace>;

    void SetLong(LONG index, LONG value) override;
    // Pops the saved value; a change runs the update rules.
    void RestoreValue() override;
};

// No update while a scan runs (the scan reports its own scan type).
class ScanTypeC : public DadRowLevelC<dad_row::ScanType> {
public:
    using Base = DadRowLevelC<dad_row::ScanType>;

    void SetLong(LONG index, LONG value) override;
};

// Without a tag control the only value is 0.
class DadManualFeedC : public UpdateOnChangeC<dad_row::DadManualFeed> {
public:
    void GetChoice(SDKChoiceHolderC &holder) override;
};

// ---- windows ----

// The Window range: `high` and `low` (never positive) from the driver's
// settings, narrowed to the feeder's range by init.
class WindowC : public DadRowLevelC<dad_row::Window> {
public:
    using Base = DadRowLevelC<dad_row::Window>;

    static constexpr LONG kRangeDefault = 2;
    static constexpr LONG kRangeLimit = 16; // a setting beyond it is taken as the default

    void GetChoice(SDKChoiceHolderC &holder) override; // low to high, step 1, default 0
    const char *GetChoiceText(LONG index, LONG mask) override; // " " for every value
    // `high` as given, `low` negated when positive; a magnitude beyond
    // kRangeLimit counts as kRangeDefault.
    void SetRange(LONG high, LONG low);
    // The feeder's own Window maximum and minimum narrow the range.
    LONG init();

    LONG high = kRangeDefault;
    LONG low = -kRangeDefault;
};

// WindowCountFront (feeder tag 1708) and WindowCountBack (1707): the value
// lives in the feeder; the range comes from the feeder's at init.
template <int Row, WORD FeederTag> class WindowCountC : public DadRowLevelC<Row> {
public:
    void GetChoice(SDKChoiceHolderC &holder) override;
    LONG GetLong(LONG index) override;
    void SetLong(LONG index, LONG value) override;
    LONG init();

    LONG maximum = 1;
    LONG minimum = 1;
};

using WindowCountFrontC = WindowCountC<dad_row::WindowCountFront, 1708>;
using WindowCountBackC = WindowCountC<dad_row::WindowCountBack, 1707>;
extern template class WindowCountC<dad_row::WindowCountFront, 1708>;
extern template class WindowCountC<dad_row::WindowCountBack, 1707>;

// ---- page size and resolution ----

class PageSizeC : public DadUpdateOnChangeAsciiC<DadRowLevelC<dad_row::PageSize>> {};
class PageSizeUIC : public DadUpdateAlwaysAsciiC<DadRowLevelC<dad_row::PageSizeUI>> {};

class XResolutionC : public DadRowLevelC<dad_row::XResolution> {
public:
    using Base = DadRowLevelC<dad_row::XResolution>;

    void SetRational(LONG index, const SDKRationalC &value) override;
};

} // namespace driver_tags

#define DAD_TAG_LEVEL(name, cls)                                                                               \
    template <> struct DadTagLevel<dad_row::name> {                                                           \
        using type = cls;                                                                                      \
    }

DAD_TAG_LEVEL(Config_1, driver_tags::Config_1C);
DAD_TAG_LEVEL(ScannerID, driver_tags::ScannerIDC);
DAD_TAG_LEVEL(DocumentPlace, driver_tags::DocumentPlaceC);
DAD_TAG_LEVEL(ScanType, driver_tags::ScanTypeC);
DAD_TAG_LEVEL(TwainScanMode, driver_tags::UpdateOnChangeC<dad_row::TwainScanMode>);
DAD_TAG_LEVEL(DadManualFeed, driver_tags::DadManualFeedC);
DAD_TAG_LEVEL(ScanAhead, driver_tags::UpdateOnChangeC<dad_row::ScanAhead>);
DAD_TAG_LEVEL(Window, driver_tags::WindowC);
DAD_TAG_LEVEL(WindowCountFront, driver_tags::WindowCountFrontC);
DAD_TAG_LEVEL(WindowCountBack, driver_tags::WindowCountBackC);
DAD_TAG_LEVEL(PageSize, driver_tags::PageSizeC);
DAD_TAG_LEVEL(XResolution, driver_tags::XResolutionC);
DAD_TAG_LEVEL(DataOrientation, driver_tags::UpdateOnChangeC<dad_row::DataOrientation>);
DAD_TAG_LEVEL(XPosition, driver_tags::UpdateOnChangeC<dad_row::XPosition>);
DAD_TAG_LEVEL(YPosition, driver_tags::UpdateOnChangeC<dad_row::YPosition>);
DAD_TAG_LEVEL(ImageWidth, driver_tags::UpdateOnChangeC<dad_row::ImageWidth>);
DAD_TAG_LEVEL(ImageLength, driver_tags::UpdateOnChangeC<dad_row::ImageLength>);
DAD_TAG_LEVEL(PageSizeUI, driver_tags::PageSizeUIC);

#undef DAD_TAG_LEVEL

#include "option_tags.h"
