// The owners of the tag controls (AutoSize, DadManualFeed, XResolution,
// PageSize) and PageSizeUI's name list. The controls themselves are the
// settings layer's; the owners reach them through CTagCtrl.
#include "settings_tags.h"

#include <cstring>
#include <string>

#include "driver_log.h"
#include "localize.h"
#include "text_forms.h"
#include "unit_messages.h"

namespace {

constexpr LONG kDisableResolution = 2; // DisableTags bit: the resolution is fixed
constexpr size_t kDpiTextSize = 64;
// A place's bit is 1 shifted left by its number, the same shift that InstallCtrls tests, so these
// masks say which places get a control of their own.
constexpr unsigned kAllPlaces = kDadEveryPlace;
constexpr unsigned kNoFlatbed = (1u << kDadPlaceAuto) | (1u << kDadPlaceMainScanner);
const char kAutoDetection[] = "Auto-detection";

bool NameIs(const SDKChoiceAsciiItemC &item, const char *name) { return strcmp(item.text.Get(), name) == 0; }

// A null name is looked up as the empty text. The guard for the tag's driver is a named object, so
// it lasts until the result has been built as a string of its own.
std::string Localised(SDKTagBaseC *tag, const char *name)
{
    SDKLocGuardC guard(tag->GetDriver());
    return SDKLocalize(name ? name : "");
}

} // namespace

// ---- the control set ----

void DadCtrlSetC::SetCtrlDefaults()
{
    // The current control is left out, so only the places not in use go back to their defaults.
    // While no control is current, every installed one is reset.
    for (std::unique_ptr<CTagCtrl> *slot : {&m_auto, &m_feeder, &m_flatbed})
        if (*slot && slot->get() != m_cur)
            (*slot)->set_default();
}

// Builds and initialises one control for each place in the mask, in the chosen order, and stops at
// the first failure. It leaves no control current: the caller picks one after success, and after a
// failure Switch does nothing and CurrentChoice answers false.
LONG DadCtrlSetC::InstallCtrls(SDKTagBaseC *owner, int row, unsigned places, bool feederFirst)
{
    // Cleared before the slots are refilled, because a second run destroys the old controls and
    // this pointer may lead to one of them.
    m_cur = nullptr;
    DadTagDriverC &d = DadDriverOf(owner);
    struct Slot {
        LONG place;
        std::unique_ptr<CTagCtrl> *slot;
    };
    const Slot autoFirst[] = {{kDadPlaceAuto, &m_auto}, {kDadPlaceMainScanner, &m_feeder}, {kDadPlaceFlatbed, &m_flatbed}};
    const Slot feederAhead[] = {
        {kDadPlaceMainScanner, &m_feeder}, {kDadPlaceAuto, &m_auto}, {kDadPlaceFlatbed, &m_flatbed}};
    for (const Slot &o : feederFirst ? feederAhead : autoFirst) {
        if (!(places & (1u << o.place)))
            continue;
        o.slot->reset(d.NewTagCtrl(owner, row, o.place));
        if (!*o.slot)
            return PIX_ERR_OUT_OF_MEMORY;
        if (LONG status = (*o.slot)->init())
            return status;
    }
    return 0;
}

// A place without a control of its own falls back to the automatic one. DadManualFeed installs
// none for the flatbed, so there the flatbed answers with m_auto. The result is null when that is
// missing too.
CTagCtrl *DadCtrlSetC::CtrlOf(LONG place)
{
    if (place == kDadPlaceMainScanner && m_feeder)
        return m_feeder.get();
    if (place == kDadPlaceFlatbed && m_flatbed)
        return m_flatbed.get();
    return m_auto.get();
}

// Passes a change to the current control. Only when DocumentPlace is the sender does another
// control become current first; a null sender counts as an ordinary change.
LONG DadCtrlSetC::Switch(SDKTagBaseC *owner, SDKTagBaseC *sender, bool uninitFirst)
{
    if (!m_cur)
        return 0;
    SDKTagBaseC &place = DadDriverOf(owner).Tag<dad_row::DocumentPlace>();
    if (sender != &place) {
        LONG status = m_cur->update(sender);
        if (status)
            DAD_LOG_AT("m_cur->update error %d", int(status));
        return status;
    }
    CTagCtrl *next = CtrlOf(place.GetLong(0));
    if (!next)
        return 0;
    // From here on the new control is current, even if its init fails. The uninit below therefore
    // acts on the control being entered, not on the one being left.
    m_cur = next;
    if (uninitFirst)
        m_cur->uninit();
    if (LONG status = m_cur->init())
        return status;
    return m_cur->update(sender);
}

// On false the holder is untouched, so callers can go on to fill it with their own fallback. On
// true the holder has taken over the choice that the control made.
bool DadCtrlSetC::CurrentChoice(SDKChoiceHolderC &holder)
{
    SDKChoiceAnyC *choice = m_cur ? m_cur->make_choice() : nullptr;
    if (!choice)
        return false;
    holder.Attach(choice);
    return true;
}

namespace driver_tags {

// ---- AutoSize ----

LONG AutoSizeC::init()
{
    if (LONG status = InstallCtrls(this, kRow, kAllPlaces, false))
        return status;
    // Starts on the automatic control whatever DocumentPlace reads; a later update sent by
    // DocumentPlace moves it.
    m_cur = m_auto.get();
    return 0;
}

// ---- DadManualFeed ----

void DadManualFeedC::GetChoice(SDKChoiceHolderC &holder)
{
    static const LONG kOff[] = {0};
    if (!CurrentChoice(holder))
        holder.Attach(new SDKChoiceLongListC(1, kOff, 0));
}

LONG DadManualFeedC::init()
{
    DadLogScopeC log("SDK_DRIVERC::DadManualFeedC::init()");
    if (LONG status = InstallCtrls(this, kRow, kNoFlatbed, false))
        return status;
    m_cur = m_auto.get();
    log.End();
    return 0;
}

// ---- XResolution ----

bool XResolutionC::IsEnabled()
{
    // Only this bit counts: a mask of 3 disables the resolution, a mask of 1 or 4 does not.
    return (DadDriverOf(this).Tag<dad_row::DisableTags>().GetLong(0) & kDisableResolution) == 0;
}

// A control whose list cannot be built leaves the value as it stands.
void XResolutionC::GetDisabledValue(SDKRationalC &out)
{
    try {
        SDKChoiceHolderC holder;
        if (CurrentChoice(holder)) {
            out = holder.Ref().GetRationalDefault(0);
            return;
        }
    } catch (LONG status) {
        DAD_LOG_ERROR(status);
    }
    out = ReadBothWindows([&] { return Base::GetRational(0); });
}

void XResolutionC::GetChoice(SDKChoiceHolderC &holder)
{
    if (!CurrentChoice(holder))
        Base::GetChoice(holder);
}

const char *XResolutionC::GetChoiceText(LONG index, LONG)
{
    // Each thread has its own buffer. The next call on the same thread overwrites the text, so a
    // caller that needs two texts at once must copy the first.
    thread_local char text[kDpiTextSize];
    SDKChoiceHolderC holder = Choice();
    SDKStdFormatText(this, text, sizeof text, "%d dpi", int(holder.Ref().GetRational(index).ToLong()));
    return text;
}

void XResolutionC::SetRational(LONG index, const SDKRationalC &given)
{
    DadLogScopeC log("XResolutionC::SetRational()", "XResolutionC::SetRational(%ld, %ld / %ld) start", long(index),
                     long(given.num), long(given.den));
    SDKRationalC value = given;
    SDKChoiceHolderC holder;
    GetChoice(holder);
    // Only a list is enforced; a value under any other kind of choice passes unchanged. With a
    // list of 100, 200 and 300 and the default 200, a request for 250 becomes 200.
    if (SDKChoiceAnyC *choice = holder.Get())
        if ((choice->GetFlags() & SDK_CHOICE_LIST) && !SDKChoiceOffersRational(*choice, value))
            value = choice->GetRationalDefault(index);
    // Read before the store, so that the test below compares what was really stored. If 200 was in
    // force and 250 was replaced by 200, nothing changed and the rules run only when the area was
    // reset.
    SDKRationalC old = Base::GetRational(index);
    WriteDriverLog("oldvalue is %ld / %ld", long(old.num), long(old.den));
    {
        DadLogScopeC base("SDKBaseClassC::SetRational()");
        Base::SetRational(index, value);
        base.End();
    }
    // The framework's set through the Y resolution comes back here and
    // stores nothing. A set that put the area to the page runs the rules
    // as a change does, so that the feeder's area follows.
    if (!m_bSetting && (Base::GetRational(index) != old || SDKResolutionResetsArea(DadDriverOf(this))))
        DadUpdate(this);
    log.End();
}

LONG XResolutionC::init()
{
    if (LONG status = InstallCtrls(this, kRow, kAllPlaces, false))
        return status;
    m_cur = m_auto.get();
    return 0;
}

LONG XResolutionC::update(SDKTagBaseC *sender)
{
    DadTagDriverC &d = DadDriverOf(this);
    if (sender != &d.Tag<dad_row::DocumentPlace>())
        return Switch(this, sender, true);
    // Must be read before the switch, which initialises the new place's control and may thereby
    // change what this tag reads.
    SDKRationalC before = GetRational(0);
    if (LONG status = Switch(this, sender, true))
        return status;
    SDKChoiceHolderC holder = Choice();
    SDKChoiceAnyC &choice = holder.Ref();
    bool listed = false;
    for (LONG i = 0; i < choice.GetCount() && !listed; ++i)
        listed = choice.GetRational(i) == before;
    // For example, 600 carried to a place that lists only up to 300 is not found. PageSize is then
    // set to its own name again, which is enough to run its rules, since they run on every set.
    if (!listed) {
        SDKTagBaseC &pageSize = d.Tag<dad_row::PageSize>();
        // Copied first, because the set writes the very tag that the text was read from.
        std::string page = pageSize.GetAscii();
        pageSize.SetAsciiCheck(page.c_str());
    }
    WriteDriverLog("XResolutionC::update() end");
    return 0;
}

// ---- PageSize ----

void PageSizeC::GetChoice(SDKChoiceHolderC &holder)
{
    if (!CurrentChoice(holder))
        Base::GetChoice(holder);
}

void PageSizeC::SetAscii(const char *text)
{
    std::string name = text ? text : "";
    SDKChoiceHolderC holder;
    GetChoice(holder);
    SDKChoiceAnyC &choice = holder.Ref();
    if (choice.GetFlags() & SDK_CHOICE_LIST) {
        std::string localised = Localised(this, name.c_str());
        bool listed = false;
        // A match through the localised form still stores the name as it was given, not its
        // translation.
        for (LONG i = 0, n = choice.GetCount(); i < n && !listed; ++i)
            listed = name == choice.GetAscii(i) || localised == choice.GetAscii(i);
        if (!listed)
            name = choice.GetAsciiDefault();
    }
    // Calls the updating layer by name; Base lies below it and would store the name without
    // running the rules.
    DadUpdateAlwaysAsciiC<DadRowLevelC<dad_row::PageSize>>::SetAscii(name.c_str());
}

LONG PageSizeC::init()
{
    DadLogScopeC log("PageSizeC::init()");
    if (LONG status = InstallCtrls(this, kRow, kAllPlaces, true))
        return status;
    // The control is chosen by the place in force, so that a repeated init does not fall back to
    // the automatic one.
    m_cur = CtrlOf(DadDriverOf(this).Tag<dad_row::DocumentPlace>().GetLong(0));
    // Storing the same name again through the standard set resets the scan area to that page
    // without running the rules.
    std::string text = Base::GetAscii();
    Base::SetAscii(text.c_str());
    log.End();
    return 0;
}

void PageSizeC::uninit()
{
    // The controls stay installed and m_cur stays valid; each is only told to uninitialise.
    for (auto *slot : {&m_feeder, &m_auto, &m_flatbed})
        if (*slot)
            (*slot)->uninit();
}

LONG PageSizeC::update(SDKTagBaseC *sender)
{
    if (!m_cur)
        return 0;
    DadTagDriverC &d = DadDriverOf(this);
    // The feeder gets the page first, and this tag stores it again only if the feeder accepted it.
    // A refusal is logged and does not fail the update.
    auto reapply = [&] {
        std::string text = Base::GetAscii();
        if (LONG status = DadUnit::TagSetAscii(d.GetFeederUnit(), ISIS_TAG_PAGE_SIZE, text.c_str()))
            DAD_LOG_AT("error but ignore %d", int(status));
        else
            Base::SetAscii(text.c_str());
    };
    if (sender == &d.Tag<dad_row::DataOrientation>())
        return 0;
    if (sender == &d.Tag<dad_row::DadDeskewUI>()) {
        if (d.Tag<dad_row::DadDeskewUI>().GetLong(0) != 0)
            reapply();
        return 0;
    }
    // Side 3 is "Folio" in kDadScanSideTexts; a change to another side leaves the page alone.
    if (sender == &d.Tag<dad_row::ScanSideUI>()) {
        if (d.Tag<dad_row::ScanSideUI>().GetLong(0) == 3)
            reapply();
        return 0;
    }
    // An update without a sender applies the page again unless the area is manual, and then still
    // reaches the current control through Switch.
    if (!sender && !d.IsManualArea())
        reapply();
    return Switch(this, sender, false);
}

// ---- PageSizeUI ----

void PageSizeUIC::GetChoice(SDKChoiceHolderC &holder)
{
    SDKChoiceHolderC pages = DadDriverOf(this).Tag<dad_row::PageSize>().Choice();
    // Without names of its own, before init or when PageSize offers no list, the tag hands on
    // PageSize's choice as it is.
    if (m_names.empty()) {
        holder = std::move(pages);
        return;
    }
    std::string wanted = pages.Ref().GetAsciiDefault();
    std::string localised = Localised(this, wanted.c_str());
    // The first entry serves as the default when PageSize's default matches no name, either as it
    // stands or localised.
    const SDKChoiceAsciiItemC *chosen = &m_names.front();
    for (const SDKChoiceAsciiItemC &name : m_names)
        if (NameIs(name, wanted.c_str()) || NameIs(name, localised.c_str())) {
            chosen = &name;
            break;
        }
    holder.Attach(new DadOwnedAsciiListC(m_names, *chosen));
}

LONG PageSizeUIC::init()
{
    // A filled list is kept, so a rebuild has to call uninit first, as update does.
    if (!m_names.empty())
        return 0;
    DadTagDriverC &d = DadDriverOf(this);
    SDKChoiceHolderC pages = d.Tag<dad_row::PageSize>().Choice();
    SDKChoiceAnyC &choice = pages.Ref();
    WORD count = 0;
    // A failed read counts as no AutoSize choices: the list then lacks "Auto-detection", but init
    // still succeeds.
    if (LONG status = DadUnit::GetChoiceCount(d.GetFeederUnit(), ISIS_TAG_AUTO_SIZE, &count)) {
        DAD_LOG_ERROR(status);
        count = 0;
    }
    if (count > 0)
        m_names.emplace_back(kAutoDetection, 0, 0);
    if (choice.GetFlags() & SDK_CHOICE_LIST)
        for (LONG i = 0, n = choice.GetCount(); i < n; ++i)
            m_names.emplace_back(choice.GetAscii(i), 0, 0);
    return 0;
}

LONG PageSizeUIC::update(SDKTagBaseC *sender)
{
    DadTagDriverC &d = DadDriverOf(this);
    if (sender != &d.Tag<dad_row::DocumentPlace>())
        return 0;
    // The names come from PageSize's current control, so PageSize must have switched to the new
    // place before this runs, or the old place's pages are listed again.
    uninit();
    if (LONG status = init()) {
        WriteDriverLog("init() error %d", int(status));
        return status;
    }
    return 0;
}

// An empty list leaves the tag alone.
void PageSizeUIC::Derive()
{
    DadTagDriverC &d = DadDriverOf(this);
    bool autoSize = d.Tag<dad_row::AutoSize>().GetLongCheck(0, false) == 1;
    WriteDriverLog(autoSize ? "auto size ON" : "auto size OFF");
    if (m_names.empty())
        return;
    std::string wanted = autoSize ? kAutoDetection : d.Tag<dad_row::PageSize>().GetAsciiCheck(false);
    const SDKChoiceAsciiItemC *chosen = nullptr;
    // The first match wins. Here each entry is localised and compared with the wanted text, so a
    // page name that PageSize holds in localised form still finds its entry.
    for (const SDKChoiceAsciiItemC &name : m_names)
        if (!chosen && (NameIs(name, wanted.c_str()) || Localised(this, name.text.Get()) == wanted))
            chosen = &name;
    if (!chosen)
        chosen = &m_names.front();
    std::string text = chosen->text.Get();
    // Stored below the updating layer, so that showing the derived entry does not run the update
    // rules.
    SDKTagAsciiC::SetAscii(text.c_str());
}

} // namespace driver_tags
