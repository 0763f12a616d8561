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

struct APPLICATION_INFO;
struct IPageSizeList;
struct IUnitDriver;
class CTagCtrl;

// DadTagDriverC: the driver as the tag classes reach it: the framework's
// driver base and the few answers of the device layer that the tags ask for.
// SDK_DRIVERC derives from it and answers them; the tag classes see nothing
// else of it.
class DadTagDriverC : public SDKDriverBaseC {
public:
    // ---- the driver's tags ----
    // The tag member of a roster row.
    virtual SDKTagBaseC &RowTag(int row) = 0;
    // The same as its member class.
    template <int Row> DadTagMemberC<DadTagLevelT<Row>, Row> &Tag()
    {
        return static_cast<DadTagMemberC<DadTagLevelT<Row>, Row> &>(RowTag(Row));
    }
    // The settings-coordination rules after a change of `changed` (null: all).
    virtual LONG update(SDKTagBaseC *changed) = 0;
    // The named user preference: applied, stored from the current settings of
    // both devices, or deleted; 0 or the failure: a Win32 error of the store,
    // or a device's own answer (any answer but 0), which a restore tells
    // apart through `byDevice` when given.
    virtual LONG RestorePreference(const char *name, bool *byDevice = nullptr) = 0;
    virtual LONG SavePreference(const char *name) = 0;
    virtual LONG DeletePreference(const char *name) = 0;
    // While a settings-file handler runs.
    virtual bool InSettingsFile() const = 0;

    // A new tag control of `owner` (roster row `row`) for a document place;
    // null when the tag has none for that place.
    virtual CTagCtrl *NewTagCtrl(SDKTagBaseC *owner, int row, LONG place) = 0;

    // ---- dialogs ----
    virtual bool IsAreaDialog() const = 0;
    // A settings dialog is open (modal or modeless).
    virtual bool IsDialogShown() = 0;
    // The scan area is set by hand (neither size nor direction detected).
    virtual bool IsManualArea() = 0;
    // The trackbars of the current dialog follow BrightnessUI and ContrastUI.
    virtual void AttachDialogTrackbars() = 0;

    // ---- the scanner-control library and the scanner ----
    // The library's unit for the scans (0 automatic, 1 feeder, 2 flatbed);
    // its result is not used.
    virtual void SelectUnit(LONG unit) = 0;
    // The library's feeder and flatbed units; null while none is held.
    virtual IUnitDriver *GetFeederUnit() = 0;
    virtual IUnitDriver *GetFlatbedUnit() = 0;
    // A profile integer of the driver's section through the callback
    // object; `fallback` while there is none.
    virtual LONG GetDriverProfileInt(const char *key, LONG fallback) = 0;
    // The scanner information's STI name with the flatbed; null without
    // the information.
    virtual const char *GetStiNameWithFlatbed() = 0;
    // The scanner information's model name into `buffer`; nothing without
    // the information.
    virtual void GetScannerModelName(char *buffer, size_t size) = 0;
    // The library's stored list of the feeder's pages (the caller releases
    // it); 0 or the failure.
    virtual LONG GetStoredPageList(IPageSizeList **list) = 0;
    // The host-application record; null while none is held.
    virtual const APPLICATION_INFO *GetApplicationInfo() const = 0;

    // ---- the largest scan area (m_caps.maxWidth, maxLength) ----
    // 8.5 x 14 in.
    virtual LONG SetFlatbedMaxArea() = 0;
    // The feeder's "Scanner's Maximum" page; on a failure the area keeps
    // its value and the status is answered.
    virtual LONG SetFeederMaxArea() = 0;
    // Each side the smaller of the flatbed's and the feeder's.
    virtual LONG SetAutoMaxArea() = 0;

    // A pass of the settle step is open (settle.cpp); application thread only.
    bool m_settling = false;
};

// The driver that holds a tag member.
DadTagDriverC &DadDriverOf(SDKTagBaseC *tag);
// The driver's update rules with `sender` as the changed tag; answers their status.
LONG DadUpdate(SDKTagBaseC *sender);
// The driver's scan-running flag.
bool DadScanRunning(SDKTagBaseC *tag);
// The feeder unit of the tag's driver (null while none is held).
IUnitDriver *DadFeederOf(SDKTagBaseC *tag);
// Element 0 of a feeder tag, `fallback` when the read fails (logged).
LONG DadFeederLong(IUnitDriver *feeder, WORD tag, LONG fallback);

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

// ---- building blocks ----

// The fixed LONG list of the row (kDadListRows); a row without one does not
// compile.
template <class Base> class DadListC : public Base {
public:
    void GetChoice(SDKChoiceHolderC &holder) override
    {
        static constexpr const DadListRowC *kList = DadFindList(Base::kRow);
        static_assert(kList != nullptr, "the row has a fixed list");
        holder.Attach(new SDKChoiceLongListC(kList->count, kList->values, kList->defaultValue));
    }
};

// The localised English text of the value at a choice index, from a table
// that ends with its SDK_ID_OTHER row; in a rotating text buffer.
const char *DadChoiceText(SDKTagBaseC *tag, const SDKIdNameC *table, LONG index);

template <class Base, const SDKIdNameC *Table> class DadTextsC : public Base {
public:
    const char *GetChoiceText(LONG index, LONG) override { return DadChoiceText(this, Table, index); }
};

// Keeps one value per Window side only (the framework's classes also index
// by SubWindow).
template <class Base> class DadWindowIndexedC : public Base {
public:
    SDKIndexTagRefC *GetIndexTags(LONG &count) override { return SDKStdIndexTags(SDK_INDEX_WINDOW, count); }
};

namespace driver_tags {

template <int Row> using UpdateOnChangeC = DadUpdateOnChangeLongC<DadRowLevelC<Row>>;

} // namespace driver_tags

#include "geometry_tags.h"
#include "option_tags.h"
#include "settings_tags.h"
