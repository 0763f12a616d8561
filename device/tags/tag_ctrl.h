// Tag controls: the per-place behaviour of the tags whose legal values
// change with the document place (AutoSize, DadManualFeed, PageSize,
// XResolution). The owning tag keeps one control per place and points at
// the current one; the settings layer makes the controls (NewTagCtrl).
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "choice.h"

class SDKTagBaseC;

// A list choice of the framework over its own copy of the values.
template <class List, class V> class DadOwnedListC : private std::vector<V>, public List {
public:
    DadOwnedListC(const std::vector<V> &values, const V &defaultValue)
        : std::vector<V>(values), List(LONG(this->size()), this->data(), defaultValue)
    {
    }
};
using DadOwnedLongListC = DadOwnedListC<SDKChoiceLongListC, LONG>;
using DadOwnedRationalListC = DadOwnedListC<SDKChoiceRationalListC, SDKRationalC>;
using DadOwnedAsciiListC = DadOwnedListC<SDKChoiceAsciiListC, SDKChoiceAsciiItemC>;

// The document places: DocumentPlace's values.
enum : LONG {
    kDadPlaceAuto = 0,
    kDadPlaceFlatbed = 1,
    kDadPlaceMainScanner = 2,
};
// Bits (1 << place) of every document place.
constexpr unsigned kDadEveryPlace = (1u << kDadPlaceAuto) | (1u << kDadPlaceFlatbed) | (1u << kDadPlaceMainScanner);

class CTagCtrl {
public:
    virtual ~CTagCtrl() = default;
    // A new choice over the list (the caller owns it); throws init's
    // failure. Null: the owner answers its standard choice.
    virtual SDKChoiceAnyC *make_choice() = 0;
    // After `sender` changed (null: the feeder's side changed).
    virtual LONG update(SDKTagBaseC *sender) = 0;
    // Builds the list when it is empty.
    virtual LONG init() = 0;
    // Empties the list so that the next init builds it again.
    virtual void uninit() = 0;
    // The remembered value back to the family's default.
    virtual void set_default() = 0;
};

// The controls of an owning tag: one per place and the current one.
class DadCtrlSetC {
public:
    std::unique_ptr<CTagCtrl> m_auto;
    std::unique_ptr<CTagCtrl> m_feeder;
    std::unique_ptr<CTagCtrl> m_flatbed;
    CTagCtrl *m_cur = nullptr;

    // set_default on every control that is not current.
    void SetCtrlDefaults();
    // Makes the owner's controls for the places in `places` (bit 1 << place),
    // each init run right after it is made: automatic, feeder, flatbed, or
    // the feeder's first. The first failure is answered; none is current.
    LONG InstallCtrls(SDKTagBaseC *owner, int row, unsigned places, bool feederFirst);
    // The control of a place: the Main Scanner's for place 2, the flatbed's
    // for place 1 when there is one, else the automatic one.
    CTagCtrl *CtrlOf(LONG place);
    // The owner's rule: a DocumentPlace sender makes the place's control
    // current, optionally uninit's it, then init and update with the place;
    // any other sender goes to the current control. Nothing before init.
    LONG Switch(SDKTagBaseC *owner, SDKTagBaseC *sender, bool uninitFirst);
    // The current control's choice into `holder`; false without a control
    // or when the control has no list.
    bool CurrentChoice(SDKChoiceHolderC &holder);
};
