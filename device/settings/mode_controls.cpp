// The ModeUI controls and the probe of the feeder's colour capabilities.
#include "mode_controls.h"

#include <cstring>
#include <new>
#include <string>

#include "driver_log.h"
#include "driver_tags.h"
#include "localize.h"
#include "rule_support.h"
#include "tag_controls.h"

using namespace dad_mode;

namespace {

// Both the reserved capacity and the cap on stored pairs: Probe drops further combinations.
constexpr size_t kMaxPairs = 8;
// The longest list, the one CModeUITagCtrlFeeder builds, has eight entries (three black-and-white
// kinds of text enhancement, plain, dithered, grey, colour, auto colour), so push_back stays
// within the reserved memory.
constexpr size_t kMaxModes = 8;
constexpr size_t kMaxStandard = 3;
constexpr size_t kDitherTextSize = 256;
// ModeLimit: the modes the feeder refuses.
constexpr LONG kNoBlackAndWhite = 0x1, kNoGrey = 0x80, kNoColour = 0x800000;

// A driver dialog is open and its flags hold `flag`; the flags stay set
// after the dialog, so they count only while one is shown.
bool InDialogWith(DadTagDriverC &d, DWORD flag) { return d.IsDialogShown() && (d.m_dialogFlags & flag) != 0; }

// The probes' format: one sample of one bit, or 24-bit colour.
void SetFeederFormat(IUnitDriver *feeder, LONG samples, LONG bits)
{
    // No status comes back from here, so a probe goes on with whatever format the feeder then
    // holds.
    dad_rules::FeederSetLogged(feeder, ISIS_TAG_SAMPLES_PER_PIXEL, samples,
                               "TagGetLong(m_pfeeder, TAG_SAMPLESPERPIXEL, 0, lValue); error %d");
    dad_rules::FeederSetLogged(feeder, ISIS_TAG_BITS_PER_SAMPLE, bits,
                               "TagGetLong(m_pfeeder, TAG_BITSPERSAMPLE, 0, lValue); error %d");
}

} // namespace

// ---- the feeder's image format, saved ----

CFeederImageTagsSaver::CFeederImageTagsSaver(IUnitDriver *feeder) : m_feeder(feeder)
{
    // Each flag records whether its own save worked; the destructor restores only what was saved,
    // so one failed save does not stop the other value from coming back.
    m_bitsSaved = DAD_LOG_FAILED(DadUnit::TagSaveValue(m_feeder, ISIS_TAG_BITS_PER_SAMPLE)) == 0;
    m_samplesSaved = DAD_LOG_FAILED(DadUnit::TagSaveValue(m_feeder, ISIS_TAG_SAMPLES_PER_PIXEL)) == 0;
}

CFeederImageTagsSaver::~CFeederImageTagsSaver()
{
    // Destructors are noexcept by default, so an exception leaving this one would end the process;
    // it is logged instead.
    try {
        if (m_samplesSaved)
            DAD_LOG_FAILED(DadUnit::TagRestoreValue(m_feeder, ISIS_TAG_SAMPLES_PER_PIXEL));
        if (m_bitsSaved)
            DAD_LOG_FAILED(DadUnit::TagRestoreValue(m_feeder, ISIS_TAG_BITS_PER_SAMPLE));
    } catch (...) {
        DAD_LOG_ERROR(PIX_ERR_SOFTWARE);
    }
}

// ---- the probe ----

LONG CFeederColorCaps::Probe()
{
    // Taken before the format changes, so that every return below, the error ones included, puts
    // the feeder's format back.
    CFeederImageTagsSaver saver(m_pfeeder);
    SetFeederFormat(m_pfeeder, 1, 1);
    // Results of an earlier probe go first; after an error return the members hold only what was
    // read up to then.
    m_pairs.clear();
    m_kind1 = m_kind2 = m_kind3or4 = m_dither = false;
    try {
        m_pairs.reserve(kMaxPairs);
    } catch (const std::bad_alloc &) {
        DAD_LOG_AT("error no memory error ");
        return PIX_ERR_OUT_OF_MEMORY;
    }
    WORD samplesCount = 0, bitsCount = 0;
    for (auto [tag, count] :
         {std::pair{ISIS_TAG_SAMPLES_PER_PIXEL, &samplesCount}, {ISIS_TAG_BITS_PER_SAMPLE, &bitsCount}})
        if (LONG status = DadUnit::GetChoiceCount(m_pfeeder, tag, count)) {
            DAD_LOG_ERROR(status);
            return status;
        }
    // Every offered sample count is combined with every offered bit depth: samples 1 and 3 with
    // bits 1 and 8 give (1,1), (1,8), (3,1) and (3,8). The lists are read once, under the one-bit
    // format, and no combination is tried on the feeder.
    for (WORD i = 0; i < samplesCount; ++i)
        for (WORD j = 0; j < bitsCount; ++j) {
            LONG samples = 0, bits = 0;
            if (LONG status = DadUnit::GetChoiceLong(m_pfeeder, ISIS_TAG_SAMPLES_PER_PIXEL, i, &samples))
                return status;
            if (LONG status = DadUnit::GetChoiceLong(m_pfeeder, ISIS_TAG_BITS_PER_SAMPLE, j, &bits))
                return status;
            if (m_pairs.size() < kMaxPairs)
                m_pairs.emplace_back(samples, bits);
        }
    // A kind that cannot be read ends the kinds, not the probe.
    WORD kinds = 0;
    // A failed count leaves the three kind flags false and the probe goes on, unlike the format
    // and dither counts, which end it with their status.
    if (DadUnit::GetChoiceCount(m_pfeeder, ISIS_TAG_TEXT_ENHANCE_KIND, &kinds) == 0)
        for (WORD k = 0; k < kinds; ++k) {
            LONG kind = 0;
            if (LONG status = DadUnit::GetChoiceLong(m_pfeeder, ISIS_TAG_TEXT_ENHANCE_KIND, k, &kind)) {
                DAD_LOG_ERROR(status);
                break;
            }
            m_kind1 = m_kind1 || kind == 1;
            m_kind2 = m_kind2 || kind == 2;
            m_kind3or4 = m_kind3or4 || kind == 3 || kind == 4;
        }
    WORD dithers = 0;
    if (LONG status = DadUnit::GetChoiceCount(m_pfeeder, ISIS_TAG_DITHER, &dithers)) {
        DAD_LOG_ERROR(status);
        return status;
    }
    // A single entry leaves nothing to choose, so dithering counts as offered from two entries on.
    m_dither = dithers > 1;
    return 0;
}

bool CFeederColorCaps::HasPair(LONG samples, LONG bits) const
{
    for (const auto &pair : m_pairs)
        if (pair.first == samples && pair.second == bits)
            return true;
    return false;
}

bool CFeederColorCaps::HasAutoColor()
{
    CFeederImageTagsSaver saver(m_pfeeder);
    // The choices of page type detection are asked for under 24-bit colour, the format in which
    // the feeder offers it; the saver puts the former format back on return.
    SetFeederFormat(m_pfeeder, 3, 8);
    WORD count = 0;
    if (LONG status = DadUnit::GetChoiceCount(m_pfeeder, ISIS_TAG_DETECT_PAGE_TYPE, &count)) {
        DAD_LOG_ERROR(status);
        // A failed read answers false: auto colour is then simply not listed.
        count = 0;
    }
    return count > 1;
}

// ---- the controls ----

LONG CModeUITagCtrlBase::ProbeFeeder(LONG &limit, CFeederColorCaps &caps)
{
    limit = 0;
    if (LONG status = DadUnit::TagGetLong(caps.m_pfeeder, ISIS_TAG_MODE_LIMIT, 0, &limit)) {
        DAD_LOG_ERROR(status);
        return status;
    }
    return caps.Probe();
}

void CModeUITagCtrlBase::ModeListC::Add(bool offered, LONG mode, bool isStandard)
{
    if (!offered)
        return;
    modes.push_back(mode);
    if (isStandard)
        standard.push_back(mode);
}

LONG CModeUITagCtrlBase::init()
{
    // A filled list is kept, so the feeder is probed once; a list left empty, where AllowsNoMode
    // permits it, is probed again on the next call.
    if (!m_modes.empty())
        return 0;
    LONG limit = 0;
    CFeederColorCaps caps(DadFeederOf(m_tag));
    if (LONG status = ProbeFeeder(limit, caps))
        return status;
    // Built apart from the members, so a failure on the way leaves m_modes and m_standard as they
    // were.
    ModeListC list;
    try {
        list.modes.reserve(kMaxModes);
        list.standard.reserve(kMaxStandard);
        ListModes(limit, caps, list);
    } catch (const std::bad_alloc &) {
        return PIX_ERR_OUT_OF_MEMORY;
    }
    if (list.modes.empty() && !AllowsNoMode())
        return PIX_ERR_SOFTWARE;
    m_modes = std::move(list.modes);
    m_standard = std::move(list.standard);
    return 0;
}

void CModeUITagCtrlBase::ListModes(LONG limit, CFeederColorCaps &caps, ModeListC &list)
{
    // The order counts: make_choice falls back on the first entry as default. A limit of 0x800080
    // refuses grey and colour and leaves only the black-and-white group. HasAutoColor switches the
    // feeder's format, which is spared when colour is refused.
    if (!(limit & kNoBlackAndWhite)) {
        list.Add(caps.HasPair(1, 1), kBlackAndWhite, true);
        list.Add(caps.m_dither, kErrorDiffusion);
        list.Add(caps.m_kind3or4, kTextEnhancementII);
    }
    if (!(limit & kNoGrey))
        list.Add(caps.HasPair(1, 8), kGrey, true);
    if (!(limit & kNoColour)) {
        list.Add(caps.HasPair(3, 8), kColour, true);
        list.Add(caps.HasAutoColor(), kAutoColour);
    }
}

void CModeUITagCtrlFeeder::ListModes(LONG limit, CFeederColorCaps &caps, ModeListC &list)
{
    if (!(limit & kNoBlackAndWhite)) {
        list.Add(caps.HasPair(1, 1), kBlackAndWhite);
        list.Add(caps.m_dither, kErrorDiffusion);
        list.Add(caps.m_kind1, kTextEnhancement);
        list.Add(caps.m_kind3or4, kTextEnhancementII);
        list.Add(caps.m_kind2, kFastTextEnhancement);
    }
    // Grey and colour depend on the probed pairs alone here; the limit's colour bit decides only
    // about auto colour.
    list.Add(caps.HasPair(1, 8), kGrey);
    list.Add(caps.HasPair(3, 8), kColour);
    if (!(limit & kNoColour))
        list.Add(caps.HasAutoColor(), kAutoColour);
}

SDKChoiceAnyC *CModeUITagCtrlBase::make_choice()
{
    DadCtrlInitOrThrow(*this);
    DadTagDriverC &d = DadDriverOf(m_tag);
    // The bin dialog gets one mode only, the first of the list; this test comes first, so it wins
    // when both dialog flags are set.
    if (InDialogWith(d, PIX_DRV_SET_DIALOG_BIN) && !m_modes.empty())
        return new DadOwnedLongListC(std::vector<LONG>{m_modes.front()}, m_modes.front());
    if (InDialogWith(d, PIX_DRV_SET_DIALOG_STDFMTS) && !m_standard.empty())
        return new DadOwnedLongListC(m_standard, m_standard.front());
    // With no modes known the stored value is the sole choice, so the list is never empty. The
    // qualified call reads SDKTagLongC's own value.
    if (m_modes.empty()) {
        LONG current = d.Tag<dad_row::ModeUI>().SDKTagLongC::GetLong(0);
        return new DadOwnedLongListC(std::vector<LONG>{current}, current);
    }
    // Black and white is the default wherever it is listed, else the first mode: a list of grey
    // and colour defaults to grey.
    LONG defaultValue = m_modes.front();
    for (LONG mode : m_modes)
        if (mode == kBlackAndWhite)
            defaultValue = kBlackAndWhite;
    return new DadOwnedLongListC(m_modes, defaultValue);
}

LONG CModeUITagCtrlBase::update(SDKTagBaseC *sender)
{
    DadTagDriverC &d = DadDriverOf(m_tag);
    if (sender == &d.Tag<dad_row::DocumentPlace>()) {
        WriteDriverLog("CModeUITagCtrlBase::update() DocumentPlace is changed. start");
        if (d.IsDialogShown()) {
            WriteDriverLog("overwrite by current data.");
            // Puts back the mode last set or pulled, which m_remembered holds, after the change of
            // place.
            m_tag->SetLongCheck(0, m_remembered);
        } else {
            WriteDriverLog("restore by backup data"); // the tag keeps its value
        }
    } else if (sender == m_tag) {
        m_remembered = m_tag->GetLongCheck(0, false);
    } else if (LONG status = _update(sender)) {
        // A failed pull is only logged; update answers 0 in every case.
        DAD_LOG_ERROR(status);
    }
    return 0;
}

LONG CModeUITagCtrlBase::_update(SDKTagBaseC *sender) { return Pull(sender, false); }

LONG CModeUITagCtrlFeeder::_update(SDKTagBaseC *sender) { return Pull(sender, true); }

// Stored directly: no validation, no rules.
LONG CModeUITagCtrlBase::Pull(SDKTagBaseC *sender, bool ownKinds)
{
    // Only a null sender, the call to take over the feeder's state, pulls the mode; changes of
    // other tags leave it alone.
    if (sender)
        return 0;
    // The direct store below does not pass through update with this tag as sender, so the
    // remembered mode is set here.
    m_remembered = FeederMode(ownKinds);
    DadDriverOf(m_tag).Tag<dad_row::ModeUI>().SDKTagLongC::SetLong(0, m_remembered);
    return 0;
}

// Turns the feeder's separate settings into one mode, the first match winning: text enhancement,
// auto colour, colour, grey, then dithered or plain black and white.
LONG CModeUITagCtrlBase::FeederMode(bool ownKinds)
{
    IUnitDriver *feeder = DadFeederOf(m_tag);
    LONG kind = 0;
    // The kind is asked for only while text enhancement is on; otherwise it stays 0 and matches no
    // mode.
    if (DadFeederLong(feeder, ISIS_TAG_TEXT_ENHANCE, 0) != 0)
        kind = DadFeederLong(feeder, ISIS_TAG_TEXT_ENHANCE_KIND, 0);
    // -1 means that no enhancement mode applies. Without ownKinds, kinds 1 and 2 end here too and
    // the mode comes from the format: kind 2 with one sample of 8 bits reads as grey.
    LONG candidate = kind == 3 || kind == 4 ? kTextEnhancementII : LONG(-1);
    if (ownKinds && kind == 1)
        candidate = kTextEnhancement;
    if (ownKinds && kind == 2)
        candidate = kFastTextEnhancement;
    LONG autoColour = DadFeederLong(feeder, ISIS_TAG_DETECT_PAGE_TYPE, 0);
    WriteDriverLog("auto color is %s", autoColour ? "on" : "off");
    if (candidate >= 0) {
        WriteDriverLog(ownKinds ? "ATE ON" : "ATE3 ON");
        return candidate;
    }
    if (autoColour) {
        WriteDriverLog("AUTO ON");
        return kAutoColour;
    }
    WriteDriverLog(ownKinds ? "AUTO OFF and ATE OFF" : "AUTO OFF and ATE3 OFF");
    LONG bits = DadFeederLong(feeder, ISIS_TAG_BITS_PER_SAMPLE, 8);
    LONG samples = DadFeederLong(feeder, ISIS_TAG_SAMPLES_PER_PIXEL, 3);
    if (samples == 3)
        return kColour;
    if (bits != 1)
        return kGrey;
    // The text as the feeder has it, whole or cut, always terminated.
    char dither[kDitherTextSize] = {0};
    if (LONG status = DadUnit::TagGetAscii(feeder, ISIS_TAG_DITHER, WORD(sizeof dither), dither)) {
        DAD_LOG_ERROR(status);
        dither[0] = 0;
    }
    dither[sizeof dither - 1] = 0;
    WriteDriverLog("dither is %s", dither);
    // A copy that outlives the guard, whose scope covers just the lookup.
    std::string none;
    {
        SDKLocGuardC guard(m_tag->GetDriver());
        none = SDKLocalize("None");
    }
    // DadDitherRule writes the English "None", while the feeder may answer in the driver's
    // language, so both spellings count; any other text means error diffusion.
    return strcmp(dither, "None") == 0 || strcmp(dither, none.c_str()) == 0 ? kBlackAndWhite : kErrorDiffusion;
}
