// The update rules of the colour mode and of the feeder's image settings.
#include "image_rules.h"

#include "mode_controls.h"
#include "rule_support.h"
#include "scope.h"

using namespace dad_mode;
using namespace dad_rules;

namespace {

const char kSamplesFailed[] = "DadTagSetLong(pDriver->m_feeder.GetPointer(), TAG_SAMPLESPERPIXEL, 0, lValue); error %d";
const char kBitsFailed[] = "DadTagSetLong(pDriver->m_feeder.GetPointer(), TAG_BITSPERSAMPLE, 0, lValue); error %d";

bool TextEnhanceIIOn(DadTagDriverC &d) { return IsTextEnhanceIIOn(d.GetFeederUnit()); }

// The driver's own image format follows the feeder's: both units scan with
// the feeder's (the tags are shared), and the framework announces the
// driver's own ahead of the unit's at every page.
void AssignSamples(DadTagDriverC &d, LONG samples)
{
    DadTagLevelT<dad_row::SamplesPerPixel> &own = d.Tag<dad_row::SamplesPerPixel>();
    own = samples;
}

void AssignBits(DadTagDriverC &d, LONG bits)
{
    DadTagLevelT<dad_row::BitsPerSample> &own = d.Tag<dad_row::BitsPerSample>();
    own = bits;
}

// The dialog's trackbars follow a changed level.
void RefreshTrackbars(DadTagDriverC &d)
{
    if (d.IsDialogShown())
        d.AttachDialogTrackbars();
}

// ContrastUI's range: the text-enhancement levels or the feeder's own.
void SetContrastRange(DadTagDriverC &d, bool textEnhancement)
{
    auto &contrast = d.Tag<dad_row::ContrastUI>();
    contrast.m_minimum = 1;
    contrast.m_maximum = textEnhancement ? 255 : 7;
    contrast.m_defaultValue = textEnhancement ? 128 : 4;
}

// Brightness or contrast to the feeder: the text-enhancement level while
// kind 3 or 4 is on, else the feeder's own.
template <int Row> LONG LevelRule(DadTagDriverC &d, SDKTagBaseC *s, WORD textEnhancementTag, WORD ownTag)
{
    if (Is<Row>(d, s))
        FeederSet(d, TextEnhanceIIOn(d) ? textEnhancementTag : ownTag, Value<Row>(d));
    return 0;
}

} // namespace

bool PreferTextEnhanceKind3(IUnitDriver *feeder)
{
    WORD count = 0;
    if (DadUnit::GetChoiceCount(feeder, ISIS_TAG_TEXT_ENHANCE_KIND, &count))
        return true;
    for (WORD i = 0; i < count; ++i) {
        LONG kind = 0;
        if (LONG status = DadUnit::GetChoiceLong(feeder, ISIS_TAG_TEXT_ENHANCE_KIND, i, &kind)) {
            DAD_LOG_ERROR(status);
            return true;
        }
        if (kind == 3)
            return true;
        if (kind == 4)
            return false;
    }
    return true;
}

LONG DadSamplesPerPixelRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    if (Is<dad_row::ModeUI>(d, s)) {
        LONG mode = Value<dad_row::ModeUI>(d);
        LONG samples = mode == kColour || mode == kAutoColour ? 3 : 1;
        FeederSetLogged(d.GetFeederUnit(), ISIS_TAG_SAMPLES_PER_PIXEL, samples, kSamplesFailed);
        AssignSamples(d, samples);
    }
    return 0;
}

LONG DadBitsPerSampleRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    if (Is<dad_row::ModeUI>(d, s)) {
        LONG mode = Value<dad_row::ModeUI>(d);
        LONG bits = mode == kGrey || mode == kColour || mode == kAutoColour ? 8 : 1;
        FeederSetLogged(d.GetFeederUnit(), ISIS_TAG_BITS_PER_SAMPLE, bits, kBitsFailed);
        AssignBits(d, bits);
    }
    return 0;
}

// Sender null: colour detection on in the feeder makes the format 24-bit
// colour; otherwise the driver's own format takes the feeder's (a
// preference or the feeder's own dialog may have changed it).
LONG DadColourDetectionPullRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    if (s)
        return 0;
    LONG detect = 0;
    {
        CFeederImageTagsSaver saver(d.GetFeederUnit());
        FeederSet(d, ISIS_TAG_SAMPLES_PER_PIXEL, 3);
        FeederSet(d, ISIS_TAG_BITS_PER_SAMPLE, 8);
        detect = FeederGet(d, ISIS_TAG_DETECT_PAGE_TYPE, 0);
    }
    if (detect) {
        WriteDriverLog("Change spp and bps");
        FeederSet(d, ISIS_TAG_SAMPLES_PER_PIXEL, 3);
        FeederSet(d, ISIS_TAG_BITS_PER_SAMPLE, 8);
        AssignBits(d, 8);
        AssignSamples(d, 3);
        return 0;
    }
    AssignBits(d, FeederGet(d, ISIS_TAG_BITS_PER_SAMPLE, Value<dad_row::BitsPerSample>(d)));
    AssignSamples(d, FeederGet(d, ISIS_TAG_SAMPLES_PER_PIXEL, Value<dad_row::SamplesPerPixel>(d)));
    return 0;
}

LONG DadDitherRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    if (Is<dad_row::ModeUI>(d, s)) {
        const char *dither = Value<dad_row::ModeUI>(d) == kErrorDiffusion ? "Error Diffusion" : "None";
        if (LONG status = DadUnit::TagSetAscii(d.GetFeederUnit(), ISIS_TAG_DITHER, dither))
            DAD_LOG_ERROR(status);
    }
    return 0;
}

// ---- the turn ----
//
// Both units deliver the page turned by the quarter turns between
// ScanOrientation and DataOrientation, the feeder by its own tags (the
// flatbed scans with them too): the feeder holds both as the driver reads
// them, whatever changed what the driver offers.

namespace {

// The feeder's ScanOrientation where the driver offers it.
void PullScanOrientation(DadTagDriverC &d)
{
    auto &scan = d.Tag<dad_row::ScanOrientation>();
    const LONG own = scan.GetLong(0);
    const LONG v = FeederGet(d, ISIS_TAG_SCAN_ORIENTATION, own);
    if (v != own)
        scan.SetLongCheck(0, scan.BringLong(0, v));
}

// A page or place that no longer offers the stored ScanOrientation turns
// the page back: the driver keeps what it reads, with the area of that
// turn, and the feeder takes it.
void SameScanOrientation(DadTagDriverC &d)
{
    auto &scan = d.Tag<dad_row::ScanOrientation>();
    const LONG own = scan.GetLong(0);
    if (scan.SDKTagLongC::GetLong(0) != own) {
        Store<dad_row::ScanOrientation>(d, own);
        d.ResetAreaTags();
    }
    DadPushShared(d, dad_row::ScanOrientation, own);
}

// While AutoDirection is on DataOrientation reads 1 and the stored value
// stays, to read again when it ends: the feeder holds what the driver
// reads, so that its page has the orientation of the area.
void PushDataOrientation(DadTagDriverC &d)
{
    DadPushShared(d, dad_row::DataOrientation, Value<dad_row::DataOrientation>(d));
}

} // namespace

// Sender null: the feeder's orientations. A DataOrientation that the
// feeder's own side changed is stored (set while AutoDirection reads 0), and
// the feeder takes back the orientation read: 1 while AutoDirection is on.
// ScanOrientation first: the DataOrientation set runs the rules again with
// both in place.
LONG DadDataOrientationRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    auto &orientation = d.Tag<dad_row::DataOrientation>();
    if (Is<dad_row::DataOrientation>(d, s) || Is<dad_row::AutoDirection>(d, s)) {
        PushDataOrientation(d);
    } else if (!s) {
        PullScanOrientation(d);
        LONG v = FeederGet(d, ISIS_TAG_DATA_ORIENTATION, 1);
        if (v != orientation.GetLong(0)) {
            WriteDriverLog("set long!!!");
            {
                LONG kept = d.Tag<dad_row::AutoDirection>().SDKTagLongC::GetLong(0);
                SDKScopeGuardC back([&] { Store<dad_row::AutoDirection>(d, kept); });
                Store<dad_row::AutoDirection>(d, 0);
                orientation.SetLongCheck(0, v);
            }
            PushDataOrientation(d);
        }
    }
    if (!s || Is<dad_row::DataOrientation>(d, s) || Is<dad_row::PageSize>(d, s) || Is<dad_row::DocumentPlace>(d, s))
        SameScanOrientation(d);
    return 0;
}

LONG DadAutoDirectionRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    if (Is<dad_row::AutoDirection>(d, s)) {
        FeederSet(d, ISIS_TAG_AUTO_DIRECTION, Value<dad_row::AutoDirection>(d));
    } else if (!s) {
        LONG v = FeederGet(d, ISIS_TAG_AUTO_DIRECTION, 0);
        if (v != Value<dad_row::AutoDirection>(d))
            d.Tag<dad_row::AutoDirection>().SetLongCheck(0, v);
    }
    return 0;
}

// Colour detection on for ModeUI 7; off otherwise, set where the feeder
// offers it (24-bit colour) and its format put back.
LONG DadDetectPageTypeRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    if (!Is<dad_row::ModeUI>(d, s))
        return 0;
    if (Value<dad_row::ModeUI>(d) == kAutoColour) {
        FeederSet(d, ISIS_TAG_DETECT_PAGE_TYPE, 1);
        return 0;
    }
    CFeederImageTagsSaver saver(d.GetFeederUnit());
    FeederSet(d, ISIS_TAG_SAMPLES_PER_PIXEL, 3);
    FeederSet(d, ISIS_TAG_BITS_PER_SAMPLE, 8);
    FeederSet(d, ISIS_TAG_DETECT_PAGE_TYPE, 0);
    return 0;
}

LONG DadTextEnhanceRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    if (!Is<dad_row::ModeUI>(d, s))
        return 0;
    LONG mode = Value<dad_row::ModeUI>(d);
    LONG kind = mode == kTextEnhancement       ? 1
                : mode == kFastTextEnhancement ? 2
                : mode == kTextEnhancementII   ? (PreferTextEnhanceKind3(d.GetFeederUnit()) ? 3 : 4)
                                               : 0;
    FeederSet(d, ISIS_TAG_TEXT_ENHANCE, kind ? 1 : 0);
    if (kind) {
        WriteDriverLog(kind == 1 ? "ON table out" : kind == 2 ? "ON fast" : "ON");
        FeederSet(d, ISIS_TAG_TEXT_ENHANCE_KIND, kind);
    }
    return 0;
}

LONG DadBrightnessRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    return LevelRule<dad_row::BrightnessUI>(d, s, ISIS_TAG_TEXT_ENHANCE_BRIGHTNESS, ISIS_TAG_BRIGHTNESS);
}

LONG DadContrastRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    return LevelRule<dad_row::ContrastUI>(d, s, ISIS_TAG_TEXT_ENHANCE_CONTRAST, ISIS_TAG_CONTRAST);
}

// BrightnessUI follows the feeder's level in use; a failed read gives 128.
LONG DadBrightnessUIRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    if (Is<dad_row::ModeUI>(d, s)) {
        bool enhanced = Value<dad_row::ModeUI>(d) == kTextEnhancementII;
        Store<dad_row::BrightnessUI>(
            d, FeederGet(d, enhanced ? ISIS_TAG_TEXT_ENHANCE_BRIGHTNESS : ISIS_TAG_BRIGHTNESS, 128));
    } else if (!s) {
        LONG v = 128;
        if (TextEnhanceIIOn(d)) {
            WriteDriverLog("ate is ON");
            v = FeederGet(d, ISIS_TAG_TEXT_ENHANCE_BRIGHTNESS, 128);
        } else {
            WriteDriverLog("ate is OFF");
            v = FeederGet(d, ISIS_TAG_BRIGHTNESS, 128);
            if (v < 0)
                v = 128;
        }
        Store<dad_row::BrightnessUI>(d, v);
        RefreshTrackbars(d);
    }
    return 0;
}

// ContrastUI's range and value follow the kind of contrast the feeder uses.
LONG DadContrastUIRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    bool enhanced = false;
    LONG v = 4;
    if (Is<dad_row::ModeUI>(d, s)) {
        enhanced = Value<dad_row::ModeUI>(d) == kTextEnhancementII;
        v = enhanced ? FeederGet(d, ISIS_TAG_TEXT_ENHANCE_CONTRAST, 128) : FeederGet(d, ISIS_TAG_CONTRAST, 4);
    } else if (!s) {
        enhanced = TextEnhanceIIOn(d);
        v = FeederGet(d, enhanced ? ISIS_TAG_TEXT_ENHANCE_CONTRAST : ISIS_TAG_CONTRAST, 4);
        if (!enhanced && (v < 1 || v > 7))
            v = 4;
    } else {
        return 0;
    }
    SetContrastRange(d, enhanced);
    Store<dad_row::ContrastUI>(d, v);
    RefreshTrackbars(d);
    return 0;
}

LONG DadDeskewUIRule(DadTagDriverC &d, SDKTagBaseC *s)
{
    if (Is<dad_row::DadDeskewUI>(d, s)) {
        FeederSet(d, ISIS_TAG_DESKEW, Value<dad_row::DadDeskewUI>(d));
    } else if (!s) {
        bool on = FeederGet(d, ISIS_TAG_DESKEW, 0) != 0;
        WriteDriverLog(on ? "ON" : "OFF");
        Store<dad_row::DadDeskewUI>(d, on ? 1 : 0);
    }
    return 0;
}
