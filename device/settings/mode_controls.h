// The ModeUI controls: the colour modes that the feeder's own driver can
// scan, per document place, and the feeder's image settings read back into
// a mode.
#pragma once

#include "tag_ctrl.h"

#include <utility>
#include <vector>

struct IUnitDriver;

// ModeUI's values.
namespace dad_mode {
constexpr LONG kBlackAndWhite = 0, kGrey = 1, kColour = 2, kErrorDiffusion = 3, kTextEnhancement = 4,
               kFastTextEnhancement = 5, kTextEnhancementII = 6, kAutoColour = 7;
} // namespace dad_mode

// Saves the feeder's BitsPerSample, then SamplesPerPixel, on the feeder's
// save stacks; puts SamplesPerPixel, then BitsPerSample, back when it ends,
// on every path. Only what was saved is restored, so the stacks stay
// balanced.
class CFeederImageTagsSaver {
public:
    explicit CFeederImageTagsSaver(IUnitDriver *feeder);
    ~CFeederImageTagsSaver();
    CFeederImageTagsSaver(const CFeederImageTagsSaver &) = delete;
    CFeederImageTagsSaver &operator=(const CFeederImageTagsSaver &) = delete;

private:
    IUnitDriver *m_feeder;
    bool m_bitsSaved = false;
    bool m_samplesSaved = false;
};

// What the feeder can scan: its SamplesPerPixel and BitsPerSample pairs
// (at most 8), its text-enhancement kinds and whether it dithers.
class CFeederColorCaps {
public:
    explicit CFeederColorCaps(IUnitDriver *feeder) : m_pfeeder(feeder) {}

    // Probes the feeder; its image format is as it was afterwards. 0, -4500
    // without room, or the feeder's failure.
    LONG Probe();
    bool HasPair(LONG samples, LONG bits) const;
    // The feeder offers automatic colour detection at 24-bit colour.
    bool HasAutoColor();

    IUnitDriver *m_pfeeder;
    std::vector<std::pair<LONG, LONG>> m_pairs;
    bool m_kind1 = false;
    bool m_kind2 = false;
    bool m_kind3or4 = false;
    bool m_dither = false; // more than one Dither choice
};

// The Auto and Flatbed controls: modes 0, 3, 6, 1, 2, 7 as the feeder and
// its ModeLimit allow, and the standard formats 0, 1, 2 among them.
class CModeUITagCtrlBase : public CTagCtrl {
public:
    explicit CModeUITagCtrlBase(SDKTagBaseC *tag) : m_tag(tag) {}
    // Never empty: a dialog's flags pick the first mode or the standard
    // formats; without modes the current value alone.
    SDKChoiceAnyC *make_choice() override;
    LONG update(SDKTagBaseC *sender) override; // always 0
    LONG init() override; // -4433 when no mode is left (the feeder's place allows none)
    void uninit() override
    {
        m_modes.clear();
        m_standard.clear();
    }
    void set_default() override { m_remembered = 0; }
    // Sender null: the feeder's image settings become the tag's value.
    virtual LONG _update(SDKTagBaseC *sender);

protected:
    // The modes offered, in order, and the standard formats among them.
    struct ModeListC {
        std::vector<LONG> modes;
        std::vector<LONG> standard;
        void Add(bool offered, LONG mode, bool isStandard = false);
    };
    // The modes that the feeder's capabilities and its ModeLimit leave.
    virtual void ListModes(LONG limit, CFeederColorCaps &caps, ModeListC &list);
    virtual bool AllowsNoMode() const { return false; }
    // ModeLimit and the probe; 0 or the failure.
    LONG ProbeFeeder(LONG &limit, CFeederColorCaps &caps);
    // Sender null: the mode the feeder's image settings stand for becomes
    // the remembered value and the tag's; `ownKinds`: every text-enhancement
    // kind counts (the feeder control's reading).
    LONG Pull(SDKTagBaseC *sender, bool ownKinds);
    LONG FeederMode(bool ownKinds);

    SDKTagBaseC *m_tag;
    std::vector<LONG> m_modes;
    std::vector<LONG> m_standard;
    LONG m_remembered = 0;
};

class CModeUITagCtrlAuto final : public CModeUITagCtrlBase {
public:
    using CModeUITagCtrlBase::CModeUITagCtrlBase;
};
class CModeUITagCtrlFlatbed final : public CModeUITagCtrlBase {
public:
    using CModeUITagCtrlBase::CModeUITagCtrlBase;
};
// The feeder's place: also the text-enhancement modes 4 and 5; grey and
// colour whatever ModeLimit says; no standard formats. An empty list is
// allowed.
class CModeUITagCtrlFeeder final : public CModeUITagCtrlBase {
public:
    using CModeUITagCtrlBase::CModeUITagCtrlBase;
    LONG _update(SDKTagBaseC *sender) override;

protected:
    void ListModes(LONG limit, CFeederColorCaps &caps, ModeListC &list) override;
    bool AllowsNoMode() const override { return true; }
};
