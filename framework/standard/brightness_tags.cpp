// Brightness and contrast tags: the choices their rows name, the enable rule
// of the automatic switches and the shared bodies of the joined tags.
#include "brightness_tags.h"

#include "standard_private.h"
#include "text_forms.h"

#include <cstring>

namespace {

// The brightness values of the capability data, in the probe's order.
enum { kMax = 0, kAuto = 1, kLevel0 = 2, kDefault = 3, kLevel2 = 4 };
// The contrast values.
enum { kContrastMax = 0, kContrastAuto = 1 };

// The pointer reaches into the driver's own capability data and is indexed with the enumerators
// above.
const LONG *brightness(SDKDriverBaseC &d) { return d.m_caps.brightnessValues; }
// Half the maximum, rounded up: a maximum of 255 gives 128 and a maximum of 7 gives 4.
LONG contrast_default(SDKDriverBaseC &d) { return (d.m_caps.contrastValues[kContrastMax] + 1) / 2; }

// Whether the automatic switch is open for the kind of image the settings
// make: the bitonal, gray or colour flag of the capability data.
bool kind_rule(SDKDriverBaseC &d, const bool flags[SDK_KIND_COUNT])
{
    // Samples go above the low byte and bits into it, so one 8-bit sample is 0x108 and three are
    // 0x308; 1 is the fallback for either.
    LONG key = SDKStdValue(d.m_tagSamplesPerPixel, 1) * 256 + SDKStdValue(d.m_tagBitsPerSample, 1);
    if (key == 0x101)
        return flags[SDK_KIND_BITONAL];
    // Fewer than three samples means gray, unless the image is a palette (photometric 3) on a
    // driver with one of the two colour flags; such a palette follows the colour flag.
    if (key < 0x300) {
        bool palette = (d.m_colour3Bit || d.m_colour6Bit) && SDKStdValue(d.m_tagPhotoMetric, 0) == 3;
        return flags[palette ? SDK_KIND_COLOUR : SDK_KIND_GRAY];
    }
    return flags[SDK_KIND_COLOUR];
}

SDKTagBaseC &auto_tag(SDKDriverBaseC &d, const SDKJoinedTraitsC &t)
{
    return SDKStdRequired(t.brightness ? d.m_tagBrightnessAuto : d.m_tagContrastAuto);
}

SDKTagBaseC &manual_tag(SDKDriverBaseC &d, const SDKJoinedTraitsC &t)
{
    return SDKStdRequired(t.brightness ? d.m_tagBrightnessManual : d.m_tagContrastManual);
}

// Automatic alone when the switch cannot be off; otherwise a range to the
// maximum that starts at the automatic value when the switch can be on.
void joined_choice(SDKDriverBaseC &d, const SDKJoinedTraitsC &t, SDKChoiceHolderC &holder)
{
    // Both choices are built anew on each call, so the joined choice follows the present state of
    // its two parts.
    SDKChoiceHolderC manual, automatic;
    manual_tag(d, t).GetChoice(manual);
    auto_tag(d, t).GetChoice(automatic);
    // A first value other than 0 means the switch has no off position, so no manual level is
    // offered.
    if (automatic.Ref().GetLong(SDK_CHOICE_FIRST) != 0)
        return SDKStdAttachValue(holder, t.autoValue);
    // With a contrast maximum of 7, a switch of 0 to 1 that defaults to 1 gives the range 0 to 7
    // with default 0. A switch that offers only 0 gives 1 to 7 with the manual default, 4.
    LONG def = automatic.Ref().GetLongDefault(0) == 1 ? t.autoValue : manual.Ref().GetLongDefault(0);
    LONG minimum = automatic.Ref().GetLong(SDK_CHOICE_LAST) == 1 ? t.autoValue : t.manualMinimum;
    LONG maximum = t.brightness ? brightness(d)[kMax] : d.m_caps.contrastValues[kContrastMax];
    SDKStdAttachRange(holder, minimum, maximum, 1, def);
}

} // namespace

// The automatic value lies directly below the manual minimum, so that one unbroken range can hold
// both. Brightness starts its manual part at -2 because the manual tag's SetLong takes 0, -1 and
// -2 as codes for levels. The header's extern declarations give these constants the external
// linkage that its template arguments need.
const SDKJoinedTraitsC kSDKBrightnessTraits = {-3, -2, "Auto", true, true};
const SDKJoinedTraitsC kSDKContrastTraits = {0, 1, "auto", false, false};

namespace sdkstd {

bool IsBrightnessAutoOpen(SDKDriverBaseC &d) { return kind_rule(d, d.m_caps.brightnessAuto); }
bool IsContrastAutoOpen(SDKDriverBaseC &d) { return kind_rule(d, d.m_caps.contrastAuto); }
// Any switch value but 1 counts as manual, and so does the fallback of 0.
bool IsBrightnessManual(SDKDriverBaseC &d) { return SDKStdValue(d.m_tagBrightnessAuto, 0) != 1; }
bool IsContrastManual(SDKDriverBaseC &d) { return SDKStdValue(d.m_tagContrastAuto, 0) != 1; }

void ChoiceBrightnessAuto(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &h)
{
    // The capability value is both maximum and default: 0 leaves only off, while 1 offers both and
    // prefers on. The joined choice reads these same ends and this default to find its own range.
    SDKStdAttachRange(h, 0, brightness(d)[kAuto], 1, brightness(d)[kAuto]);
}

void ChoiceBrightnessManual(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &h)
{
    // Levels start at 1, since 0 and the two values below it are codes that SetLong turns into
    // levels.
    SDKStdAttachRange(h, 1, brightness(d)[kMax], 1, brightness(d)[kDefault]);
}

void ChoiceContrastAuto(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &h)
{
    LONG a = d.m_caps.contrastValues[kContrastAuto];
    SDKStdAttachRange(h, 0, a, 1, a);
}

void ChoiceContrastManual(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &h)
{
    SDKStdAttachRange(h, 1, d.m_caps.contrastValues[kContrastMax], 1, contrast_default(d));
}

void ChoiceBrightness(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &h) { joined_choice(d, kSDKBrightnessTraits, h); }
void ChoiceContrast(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &h) { joined_choice(d, kSDKContrastTraits, h); }

} // namespace sdkstd

void SDKTagBrightnessManualC::SetLong(LONG index, LONG value)
{
    const LONG *b = brightness(Driver());
    // The codes are replaced before the store, so that a later read returns a real level: with a
    // default of 128, setting -1 stores 128. Other values pass unchanged.
    switch (value) {
    case 0:
        value = b[kLevel0];
        break;
    case -1:
        value = b[kDefault];
        break;
    case -2:
        value = b[kLevel2];
        break;
    default:
        break;
    }
    SDKTagLongC::SetLong(index, value);
}

// Both disabled values equal the default that the matching manual choice offers.
void SDKTagBrightnessManualC::GetDisabledValue(SDKLongC &out) { out.Set(brightness(Driver())[kDefault]); }
void SDKTagContrastManualC::GetDisabledValue(SDKLongC &out) { out.Set(contrast_default(Driver())); }

LONG SDKJoinedGetLong(SDKTagBaseC *tag, const SDKJoinedTraitsC &t, LONG index)
{
    SDKDriverBaseC &d = SDKStdDriver(tag);
    // The switch decides first; while it reads 1 the manual level is not consulted, even if one is
    // stored.
    if (auto_tag(d, t).GetLong(index) == 1)
        return t.autoValue;
    return manual_tag(d, t).GetLong(index);
}

void SDKJoinedSetLong(SDKTagBaseC *tag, const SDKJoinedTraitsC &t, LONG index, LONG value)
{
    SDKDriverBaseC &d = SDKStdDriver(tag);
    // Choosing automatic writes only the switch and leaves the manual level to its own tag.
    if (value == t.autoValue) {
        auto_tag(d, t).SetLong(index, 1);
        return;
    }
    // The switch goes off first, so the manual enable rules, which read it, already hold when the
    // level is written. A brightness code such as -1 is translated by the manual tag.
    auto_tag(d, t).SetLong(index, 0);
    manual_tag(d, t).SetLong(index, value);
}

const char *SDKJoinedChoiceText(SDKTagBaseC *tag, const SDKJoinedTraitsC &t, LONG index)
{
    if (!t.autoChoiceText)
        return nullptr;
    // The index counts positions in the choice, so the value must be looked up there before it is
    // compared.
    SDKChoiceHolderC holder;
    tag->GetChoice(holder);
    return holder.Ref().GetLong(index) == t.autoValue ? SDKTagLocalText(tag, "Auto") : nullptr;
}

const char *SDKJoinedValueText(SDKTagBaseC *tag, const SDKJoinedTraitsC &t, LONG index)
{
    return tag->GetLong(index) == t.autoValue ? SDKTagLocalText(tag, "Auto") : nullptr;
}

bool SDKJoinedIsAutoText(SDKTagBaseC *tag, const SDKJoinedTraitsC &t, const char *text)
{
    // A null text must not reach strcmp; it answers false, which sends the caller to the typed
    // setter.
    return text && strcmp(text, SDKTagLocalText(tag, t.autoText)) == 0;
}
