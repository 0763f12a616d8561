// The driver-level classes of the device, document-place, window, page,
// resolution, orientation, unit and scan-area tags (roster rows 1 to 43)
// whose rules go beyond their roster row. Rows of this group that are not
// named here (Configurations, Rescan, SubWindow, the orientation views, the
// image-format components ...) are their framework class under the row.
// PageSize, XResolution and DadManualFeed are in settings_tags.h.
#pragma once

#include "driver_tags.h"
#include "text_forms.h"

#include <vector>

namespace driver_tags {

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

// The page sizes that PageSize offered when init ran, and the name that the
// last non-empty set left as the default.
class DefaultPageSizeC : public DadRowLevelC<dad_row::DefaultPageSize> {
public:
    using Base = DadRowLevelC<dad_row::DefaultPageSize>;

    // A list of the records with the remembered name (else the first) as
    // default; the framework's choice while there are none.
    void GetChoice(SDKChoiceHolderC &holder) override;
    void SetAscii(const char *text) override;
    // Copies PageSize's current choice and selects the language's default
    // page (Letter or A4, English or translated), else the first record.
    LONG init();

    // {name, packed width, packed length} of each page size.
    std::vector<SDKChoiceAsciiItemC> m_pages;
    SDKStringC m_defaultName;
};

// ---- document place and scan flow ----

inline constexpr SDKIdNameC kDadDocumentPlaceTexts[] = {
    {0, "Auto"}, {1, "Flatbed"}, {2, "Main Scanner"}, {SDK_ID_OTHER, "unknown"}};

// 0 automatic, 1 the flatbed, 2 the main scanner's feeder (kDadPlace*,
// tag_ctrl.h). Every store runs the update rules.
class DocumentPlaceC
    : public DadTextsC<DadListC<DadRowLevelC<dad_row::DocumentPlace>>, kDadDocumentPlaceTexts> {
public:
    using Base = DadTextsC<DadListC<DadRowLevelC<dad_row::DocumentPlace>>, kDadDocumentPlaceTexts>;

    void SetLong(LONG index, LONG value) override;
    // Pops the saved value; a change runs the update rules.
    void RestoreValue() override;
};

// The feeder's own Feeder value with bit 1 set (the flatbed is there), and
// the driver's own "try the feeder first" bit (0x40000) when its scan types
// ask for it; the stored value when the feeder cannot be asked. The choice
// is that one value, so that a check read answers it, and a scan reads it
// as it stood when the scan started.
class FeederC : public DadRowLevelC<dad_row::Feeder> {
public:
    using Base = DadRowLevelC<dad_row::Feeder>;

    LONG GetLong(LONG index) override;
    void GetChoice(SDKChoiceHolderC &holder) override;
    void BeginScanSnapshot() override;
};

// Offers 0, 2, 3, 4. No update while a scan runs (the scan reports its own
// scan type).
class ScanTypeC : public DadListC<DadRowLevelC<dad_row::ScanType>> {
public:
    using Base = DadListC<DadRowLevelC<dad_row::ScanType>>;

    void SetLong(LONG index, LONG value) override;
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

// WindowCountFront and WindowCountBack: the value lives in the feeder's tag
// of the same number; the range comes from the feeder's at init.
template <int Row, WORD FeederTag> class WindowCountC : public DadRowLevelC<Row> {
public:
    void GetChoice(SDKChoiceHolderC &holder) override;
    LONG GetLong(LONG index) override;
    void SetLong(LONG index, LONG value) override;
    // A save takes the feeder's count; a restore sends a count that differs
    // from the feeder's back to it, so that a cancelled dialog leaves the
    // counts as they were.
    void SaveValue() override;
    void RestoreValue() override;
    LONG init();

    LONG m_maximum = 1;
    LONG m_minimum = 1;
};

using WindowCountFrontC = WindowCountC<dad_row::WindowCountFront, DadUnitTag(dad_row::WindowCountFront)>;
using WindowCountBackC = WindowCountC<dad_row::WindowCountBack, DadUnitTag(dad_row::WindowCountBack)>;
extern template class WindowCountC<dad_row::WindowCountFront, DadUnitTag(dad_row::WindowCountFront)>;
extern template class WindowCountC<dad_row::WindowCountBack, DadUnitTag(dad_row::WindowCountBack)>;

// ---- page size, resolution and orientation ----

using YResolutionC = DadWindowIndexedC<DadRowLevelC<dad_row::YResolution>>;

// Fixed while AutoDirection turns the image.
class DataOrientationC : public DadListC<UpdateOnChangeC<dad_row::DataOrientation>> {
public:
    bool IsEnabled() override; // AutoDirection reads 0
    void GetDisabledValue(SDKLongC &out) override { out.Set(1); }
};

// ---- units and scan area ----

// Pixels, inches or centimetres (points are not offered).
inline constexpr SDKIdNameC kDadUnitTexts[] = {{SDK_UNIT_PIXELS, "Pixels"},
                                                {SDK_UNIT_INCHES, "Inches"},
                                                {SDK_UNIT_CENTIMETRES, "Centimeters"},
                                                {SDK_UNIT_POINTS, "Points"},
                                                {SDK_ID_OTHER, "unknown"}};
// The value lives in the feeder's Units (296), which the application reads
// (the tag is shared) and the feeder's own dialog shows: read from it every
// time, and every set (defaults too) and restore written to it, so that the
// area dialog shows what the application reads. The own value only serves
// while the feeder cannot be asked.
class UnitsC : public DadTextsC<DadListC<DadRowLevelC<dad_row::Units>>, kDadUnitTexts> {
public:
    using Base = DadTextsC<DadListC<DadRowLevelC<dad_row::Units>>, kDadUnitTexts>;

    LONG GetLong(LONG index) override;
    void SetLong(LONG index, LONG value) override;
    // A save takes the feeder's value; a restore sends the restored one back.
    void SaveValue() override;
    void RestoreValue() override;
};

// The 16-bit form of an inch value: numerator and denominator halved
// (toward zero) until both fit in a signed 16-bit number, then reduced.
// Raises -4501 for a zero denominator, given or reached by the halving.
SDKRationalC DadFitInches(const SDKRationalC &value);

// XPositionInch, YPositionInch, ImageWidthInch, ImageLengthInch. Disabled
// while the area dialog is open on an automatic area; "Auto" as the value
// text while AutoSize is on. The sizes' ranges start at the feeder's
// smallest image at the current resolution.
template <int Row> class InchTagC : public DadWindowIndexedC<DadRowLevelC<Row>> {
public:
    using Base = DadWindowIndexedC<DadRowLevelC<Row>>;

    bool IsEnabled() override;
    void GetDisabledValue(SDKRationalC &out) override;
    void GetChoice(SDKChoiceHolderC &holder) override;
    const char *GetValueText(LONG index, LONG mask) override;
    void SetRational(LONG index, const SDKRationalC &value) override { Base::SetRational(index, DadFitInches(value)); }
};

using XPositionInchC = InchTagC<dad_row::XPositionInch>;
using YPositionInchC = InchTagC<dad_row::YPositionInch>;
using ImageWidthInchC = InchTagC<dad_row::ImageWidthInch>;
using ImageLengthInchC = InchTagC<dad_row::ImageLengthInch>;
extern template class InchTagC<dad_row::XPositionInch>;
extern template class InchTagC<dad_row::YPositionInch>;
extern template class InchTagC<dad_row::ImageWidthInch>;
extern template class InchTagC<dad_row::ImageLengthInch>;

// XPosition, YPosition, ImageWidth, ImageLength: a manual area offers what
// the driver delivers (the room after the offset within the page and the
// place's limits; on the main scanner's place also within the feeder's own
// range of the same tag); an automatic one the feeder's range on the main
// scanner's place, elsewhere only what its inch tags say. The application
// asks these choices of the driver on every place.
template <int Row> class PixelTagC : public DadWindowIndexedC<UpdateOnChangeC<Row>> {
public:
    using Base = DadWindowIndexedC<UpdateOnChangeC<Row>>;

    void GetChoice(SDKChoiceHolderC &holder) override;
};

using XPositionC = PixelTagC<dad_row::XPosition>;
using YPositionC = PixelTagC<dad_row::YPosition>;
using ImageWidthC = PixelTagC<dad_row::ImageWidth>;
using ImageLengthC = PixelTagC<dad_row::ImageLength>;
extern template class PixelTagC<dad_row::XPosition>;
extern template class PixelTagC<dad_row::YPosition>;
extern template class PixelTagC<dad_row::ImageWidth>;
extern template class PixelTagC<dad_row::ImageLength>;

} // namespace driver_tags

DAD_TAG_LEVEL(Config_1, driver_tags::Config_1C);
DAD_TAG_LEVEL(ScannerID, driver_tags::ScannerIDC);
DAD_TAG_LEVEL(DocumentPlace, driver_tags::DocumentPlaceC);
DAD_TAG_LEVEL(DefaultPageSize, driver_tags::DefaultPageSizeC);
DAD_TAG_LEVEL(Feeder, driver_tags::FeederC);
DAD_TAG_LEVEL(ScanType, driver_tags::ScanTypeC);
DAD_TAG_LEVEL(TwainScanMode, driver_tags::UpdateOnChangeC<dad_row::TwainScanMode>);
DAD_TAG_LEVEL(ScanAhead, driver_tags::UpdateOnChangeC<dad_row::ScanAhead>);
DAD_TAG_LEVEL(Window, driver_tags::WindowC);
DAD_TAG_LEVEL(WindowCountFront, driver_tags::WindowCountFrontC);
DAD_TAG_LEVEL(WindowCountBack, driver_tags::WindowCountBackC);
DAD_TAG_LEVEL(YResolution, driver_tags::YResolutionC);
DAD_TAG_LEVEL(DataOrientation, driver_tags::DataOrientationC);
DAD_TAG_LEVEL(Units, driver_tags::UnitsC);
DAD_TAG_LEVEL(XPositionInch, driver_tags::XPositionInchC);
DAD_TAG_LEVEL(YPositionInch, driver_tags::YPositionInchC);
DAD_TAG_LEVEL(ImageWidthInch, driver_tags::ImageWidthInchC);
DAD_TAG_LEVEL(ImageLengthInch, driver_tags::ImageLengthInchC);
DAD_TAG_LEVEL(XPosition, driver_tags::XPositionC);
DAD_TAG_LEVEL(YPosition, driver_tags::YPositionC);
DAD_TAG_LEVEL(ImageWidth, driver_tags::ImageWidthC);
DAD_TAG_LEVEL(ImageLength, driver_tags::ImageLengthC);

