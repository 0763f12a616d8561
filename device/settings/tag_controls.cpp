// The AutoSize, DadManualFeed and XResolution controls, and the making of
// every family's controls.
#include "tag_controls.h"

#include <cstring>
#include <type_traits>

#include "driver_log.h"
#include "driver_tags.h"
#include "mode_controls.h"
#include "page_size_controls.h"
#include "raise.h"
#include "unit_messages.h"

// Makes the controls that stand behind a tag on each document place and moves values between the
// tag and the feeder. DadNewTagCtrl picks the variant by roster row and place; make_choice runs
// init first, because the choice or its default is built on what init lists. update compares the
// sender's address with the driver's tags: a set of the control's own tag goes out to the feeder,
// and a null sender makes AutoSize and XResolution take the feeder's value back. These two also
// keep m_remembered, the place's last value, for a place change made in the dialog.
void DadCtrlInitOrThrow(CTagCtrl &ctrl)
{
    if (LONG status = ctrl.init()) {
        DAD_LOG_AT("init failed error and throw %d", int(status));
        SDKRaise(status);
    }
}

namespace {

// The two overloads let ReadFeederList pick the feeder's call by the type of the list it fills.
LONG ChoiceValue(IUnitDriver *feeder, WORD tag, WORD index, LONG &value)
{
    return DadUnit::GetChoiceLong(feeder, tag, index, &value);
}

LONG ChoiceValue(IUnitDriver *feeder, WORD tag, WORD index, SDKRationalC &value)
{
    SDKRationalC r(0, 0);
    LONG status = DadUnit::GetChoiceRational(feeder, tag, index, &r);
    // A zero denominator becomes 1, so 300/0 is listed as 300/1. The value is written even on a
    // failure, and the status tells the caller to drop it.
    value = SDKRationalC(r.num, r.den ? r.den : 1);
    return status;
}

// The feeder's choices of `tag` into an empty list. A failed count answers
// the feeder's status, no choices -4500 (no room); a failed read ends the
// list with its status, the values read before it kept.
template <class V> LONG ReadFeederList(IUnitDriver *feeder, WORD tag, std::vector<V> &list)
{
    // A filled list is kept, so an init before every make_choice costs no further feeder reads;
    // only a cleared list is read again.
    if (!list.empty())
        return 0;
    WORD count = 0;
    if (LONG status = DadUnit::GetChoiceCount(feeder, tag, &count)) {
        DAD_LOG_ERROR(status);
        return status;
    }
    // No choices must count as a failure: CManualFeedTagCtrlBase::make_choice takes the front of
    // the list right after init.
    if (count == 0)
        return PIX_ERR_OUT_OF_MEMORY;
    for (WORD i = 0; i < count; ++i) {
        V v{};
        if (LONG status = ChoiceValue(feeder, tag, i, v)) {
            DAD_LOG_ERROR(status);
            return status;
        }
        list.push_back(v);
    }
    return 0;
}

// One family's variant of a place; Flatbed void: none for the flatbed.
template <class Auto, class Feeder, class Flatbed> CTagCtrl *MakeFor(SDKTagBaseC *owner, LONG place)
{
    if (place == kDadPlaceAuto)
        return new Auto(owner);
    if (place == kDadPlaceMainScanner)
        return new Feeder(owner);
    // The branch has to go at compile time, as `new void` would not compile. A family with void
    // falls through to null for the flatbed.
    if constexpr (!std::is_void_v<Flatbed>)
        if (place == kDadPlaceFlatbed)
            return new Flatbed(owner);
    return nullptr;
}

} // namespace

// A row without a control family and a place that its family lacks both give null, so the result
// needs a test before use. Each call makes a new control and keeps no hold on it.
CTagCtrl *DadNewTagCtrl(SDKTagBaseC *owner, int row, LONG place)
{
    switch (row) {
    case dad_row::AutoSize:
        return MakeFor<CAutoSizeTagCtrlAuto, CAutoSizeTagCtrlFeeder, CAutoSizeTagCtrlFlatbed>(owner, place);
    case dad_row::DadManualFeed:
        return MakeFor<CManualFeedTagCtrlAuto, CManualFeedTagCtrlFeeder, void>(owner, place);
    case dad_row::XResolution:
        return MakeFor<CXResolutionTagCtrlAuto, CXResolutionTagCtrlFeeder, CXResolutionTagCtrlFlatbed>(owner, place);
    case dad_row::PageSize:
        return MakeFor<CPageSizeTagCtrlAuto, CPageSizeTagCtrlFeeder, CPageSizeTagCtrlFlatbed>(owner, place);
    case dad_row::ModeUI:
        return MakeFor<CModeUITagCtrlAuto, CModeUITagCtrlFeeder, CModeUITagCtrlFlatbed>(owner, place);
    }
    return nullptr;
}

// ---- AutoSize ----

LONG CAutoSizeTagCtrlBase::init()
{
    if (m_list.empty())
        m_list = {0, 1};
    return 0;
}

SDKChoiceAnyC *CAutoSizeTagCtrlBase::make_choice()
{
    DadCtrlInitOrThrow(*this);
    return new DadOwnedLongListC(std::vector<LONG>{0}, 0);
}

LONG CAutoSizeTagCtrlBase::update(SDKTagBaseC *sender)
{
    DadTagDriverC &d = DadDriverOf(m_tag);
    IUnitDriver *feeder = d.GetFeederUnit();
    if (sender == &d.Tag<dad_row::DocumentPlace>()) {
        WriteDriverLog("CAutoSizeTagCtrlBase::update() DocumentPlace is changed. start");
        // In the dialog each place gets back its own last value. Outside it the tag's present
        // value is kept, stored again as its check read now gives it.
        if (d.IsDialogShown()) {
            WriteDriverLog("overwrite by current data.");
            m_tag->SetLongCheck(0, m_remembered);
        } else {
            WriteDriverLog("restore by backup data");
            m_tag->SetLongCheck(0, m_tag->GetLongCheck(0, false));
        }
    } else if (sender == m_tag) {
        // What the tag reads: a value outside its list never reaches the feeder.
        m_remembered = m_tag->GetLongCheck(0, false);
        if (LONG status = DadUnit::TagSetLong(feeder, ISIS_TAG_AUTO_SIZE, 0, m_remembered))
            DAD_LOG_ERROR(status);
    } else if (sender == &d.Tag<dad_row::PageSizeUI>()) {
        // The comparison is exact and minds case: any page size text other than this one turns
        // AutoSize off.
        m_tag->SetLongCheck(0, strcmp(d.Tag<dad_row::PageSizeUI>().GetAscii(), "Auto-detection") == 0 ? 1 : 0);
    } else if (sender == &d.Tag<dad_row::AutoSizeUI>()) {
        // Any nonzero value counts as on, so 2 is set as 1.
        m_tag->SetLongCheck(0, d.Tag<dad_row::AutoSizeUI>().GetLong(0) != 0 ? 1 : 0);
    } else if (!sender) {
        LONG v = 0;
        if (LONG status = DadUnit::TagGetLong(feeder, ISIS_TAG_AUTO_SIZE, 0, &v))
            DAD_LOG_ERROR(status);
        m_tag->SetLongCheck(0, v);
    }
    // Feeder failures end in the log, so the caller sees success from each branch.
    return 0;
}

// ---- DadManualFeed ----

LONG CManualFeedTagCtrlBase::init()
{
    if (m_list.empty())
        m_list = {0, 2};
    return 0;
}

SDKChoiceAnyC *CManualFeedTagCtrlBase::make_choice()
{
    DadCtrlInitOrThrow(*this);
    // The default is 0 wherever it stands in the list: {2, 0} gives 0, while {2, 3} gives 2.
    LONG defaultValue = m_list.front();
    for (LONG v : m_list)
        if (v == 0)
            defaultValue = 0;
    return new DadOwnedLongListC(m_list, defaultValue);
}

LONG CManualFeedTagCtrlBase::update(SDKTagBaseC *sender)
{
    // The virtual call decides what the feeder gets: 0 from the base, the tag's own value from the
    // feeder's variant.
    LONG status = _update(sender);
    if (status && sender != &DadDriverOf(m_tag).Tag<dad_row::DocumentPlace>())
        DAD_LOG_AT("m_cur->update error %d", int(status));
    return status;
}

LONG CManualFeedTagCtrlBase::_update(SDKTagBaseC *sender)
{
    DadTagDriverC &d = DadDriverOf(m_tag);
    // Other senders, null among them, leave the feeder's manual feed alone; this family never
    // pulls from the feeder.
    if (sender == &d.Tag<dad_row::DocumentPlace>() || sender == m_tag) {
        if (LONG status = DadUnit::TagSetLong(d.GetFeederUnit(), ISIS_TAG_MANUAL_FEED, 0, 0))
            DAD_LOG_ERROR(status);
    }
    return 0;
}

LONG CManualFeedTagCtrlFeeder::init() { return ReadFeederList(DadFeederOf(m_tag), ISIS_TAG_MANUAL_FEED, m_list); }

LONG CManualFeedTagCtrlFeeder::_update(SDKTagBaseC *sender)
{
    DadTagDriverC &d = DadDriverOf(m_tag);
    if (sender == &d.Tag<dad_row::DocumentPlace>() || sender == m_tag) {
        if (LONG status = DadUnit::TagSetLong(d.GetFeederUnit(), ISIS_TAG_MANUAL_FEED, 0, m_tag->GetLongCheck(0, false)))
            DAD_LOG_ERROR(status);
    }
    return 0;
}

// ---- XResolution ----

SDKRationalC CXResolutionTagCtrlBase::Default()
{
    for (const SDKRationalC &r : m_list)
        if (r == SDKRationalC(300, 1))
            return r;
    // {200, 400} gives 200 and {200, 300} gives 300. The empty case lets Default be called before
    // init has filled the list.
    return m_list.empty() ? SDKRationalC(300, 1) : m_list.front();
}

SDKChoiceAnyC *CXResolutionTagCtrlBase::make_choice()
{
    DadCtrlInitOrThrow(*this);
    return new DadOwnedRationalListC(m_list, Default());
}

LONG CXResolutionTagCtrlBase::update(SDKTagBaseC *sender)
{
    DadTagDriverC &d = DadDriverOf(m_tag);
    if (sender == &d.Tag<dad_row::DocumentPlace>()) {
        WriteDriverLog("CXResolutionTagCtrlBase::update() DocumentPlace is changed. start");
        // The remembered resolution belongs to this place's control, so changing places back and
        // forth in the dialog does not mix their values.
        if (d.IsDialogShown()) {
            WriteDriverLog("restore by backup data");
            m_tag->SetRationalCheck(0, m_remembered);
        } else {
            WriteDriverLog("overwrite by current data.");
            WriteDriverLog("resolution is %d", int(m_tag->GetRational(0).ToLong()));
            // A place that scans at the feeder's resolution reads it: the
            // tag takes it where the feeder kept its own (it refused the
            // flatbed's), so that both halves hold what the page is.
            if (LONG status = _update())
                DAD_LOG_ERROR(status);
        }
        WriteDriverLog("CXResolutionTagCtrlBase::update() end");
    } else if (sender == m_tag) {
        WriteDriverLog("CXResolutionTagCtrlBase::update() XResolution is changed. start");
        // What the tag reads: a value outside its list never reaches the feeder.
        SDKRationalC v = m_tag->GetRationalCheck(0, false);
        if (LONG status = DadUnit::TagSetRational(d.GetFeederUnit(), ISIS_TAG_XRESOLUTION, 0, v))
            DAD_LOG_ERROR(status);
        // The X set has set the Y resolution too: the feeder's follows, so
        // that a place that reads the feeder's scans at what was asked.
        SDKRationalC y = d.Tag<dad_row::YResolution>().GetRationalCheck(0, false);
        if (LONG status = DadUnit::TagSetRational(d.GetFeederUnit(), ISIS_TAG_YRESOLUTION, 0, y))
            DAD_LOG_ERROR(status);
        // Remembered even when the feeder refused it, since it is what the tag reads on this
        // place.
        m_remembered = v;
    } else if (!sender) {
        WriteDriverLog("CXResolutionTagCtrlBase::update() NULL changed. start");
        if (LONG status = _update())
            DAD_LOG_ERROR(status);
    }
    return 0;
}

// The tag is set only when the feeder's resolution differs, so a pass over two halves that agree
// sets nothing. A failed read leaves the tag as it was, and its status goes back to update.
LONG CXResolutionTagCtrlBase::_update()
{
    WriteDriverLog("CXResolutionTagCtrlBase::update() NULL changed. start");
    SDKRationalC cur = m_tag->GetRational(0);
    SDKRationalC f(300, 1);
    LONG status = DadUnit::TagGetRational(DadFeederOf(m_tag), ISIS_TAG_XRESOLUTION, 0, &f);
    if (status)
        DAD_LOG_ERROR(status);
    else if (SDKRationalC(f.num, f.den ? f.den : 1) != cur)
        m_tag->SetRationalCheck(0, SDKRationalC(f.num, f.den ? f.den : 1));
    WriteDriverLog("CXResolutionTagCtrlBase::update() end");
    return status;
}

LONG CXResolutionTagCtrlAuto::init() { return ReadFeederList(DadFeederOf(m_tag), ISIS_TAG_XRESOLUTION, m_list); }

LONG CXResolutionTagCtrlFlatbed::init()
{
    // uninit keeps this list, unlike the feeder's variants, so it is read once in the control's
    // life.
    if (!m_list.empty())
        return 0;
    SDKChoiceHolderC holder;
    // The cast holds only for an owner that is the XResolution tag; DadNewTagCtrl does not check
    // that its owner fits the row.
    static_cast<driver_tags::XResolutionC *>(m_tag)->StandardChoice(holder);
    SDKChoiceAnyC &choice = holder.Ref();
    LONG count = choice.GetCount();
    if (count <= 0)
        return PIX_ERR_OUT_OF_MEMORY;
    for (LONG i = 0; i < count; ++i)
        m_list.push_back(choice.GetRational(i));
    return 0;
}

// Leaves the tag as it stands on a place change outside the dialog and on a null sender, where the
// base would pull. A set of the tag itself still reaches the feeder through the base's update.
LONG CXResolutionTagCtrlFlatbed::_update()
{
    WriteDriverLog("CXResolutionTagCtrlFlatbed::update() NULL changed. start");
    SDKRationalC v = m_tag->GetRational(0);
    WriteDriverLog("resolution is %d/%d", int(v.num), int(v.den));
    WriteDriverLog("CXResolutionTagCtrlFlatbed::update() end");
    return 0;
}
