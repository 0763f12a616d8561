// Standard classes of brightness and contrast. Each is kept in an automatic
// switch and a manual level; the ISIS tag joins the two (brightness -3, and
// contrast 0, for automatic) and holds no value of its own.
#pragma once

#include "standard.h"

// 0, -1 and -2 store the levels of the description values 4003, 4002, 4001.
class SDKTagBrightnessManualC : public SDKStdLongTagC<SDK_STD_BRIGHTNESS_MANUAL> {
public:
    void SetLong(LONG index, LONG value) override;
    void GetDisabledValue(SDKLongC &out) override;
};

class SDKTagContrastManualC : public SDKStdLongTagC<SDK_STD_CONTRAST_MANUAL> {
public:
    void GetDisabledValue(SDKLongC &out) override;
};

using SDKTagBrightnessAutoC = SDKStdLongTagC<SDK_STD_BRIGHTNESS_AUTO>;
using SDKTagContrastAutoC = SDKStdLongTagC<SDK_STD_CONTRAST_AUTO>;

// What tells the two joined tags apart.
struct SDKJoinedTraitsC {
    LONG autoValue;       // the joined value of automatic
    LONG manualMinimum;   // the range's minimum while automatic cannot be chosen
    const char *autoText; // the English text that SetAutoValueText compares with
    bool autoChoiceText;  // the choice text of the automatic value is the localised "Auto"
    bool brightness;      // the brightness tags and maximum, else the contrast ones
};

// The joined tag over the driver's automatic switch and manual level.
template <LONG R, const SDKJoinedTraitsC &T> class SDKStdJoinedC : public SDKStdLongTagC<R> {
public:
    LONG GetLong(LONG index) override;
    void SetLong(LONG index, LONG value) override;
    const char *GetChoiceText(LONG index, LONG mask) override;
    const char *GetValueText(LONG index, LONG mask) override;
    // The automatic value when the text equals the localised automatic text
    // exactly; otherwise the typed text setter.
    virtual void SetAutoValueText(LONG index, const char *text, LONG mask);
};

extern const SDKJoinedTraitsC kSDKBrightnessTraits;
extern const SDKJoinedTraitsC kSDKContrastTraits;

using SDKTagBrightnessC = SDKStdJoinedC<SDK_STD_BRIGHTNESS, kSDKBrightnessTraits>;
using SDKTagContrastC = SDKStdJoinedC<SDK_STD_CONTRAST, kSDKContrastTraits>;

// ---- shared bodies of the joined template ----
LONG SDKJoinedGetLong(SDKTagBaseC *tag, const SDKJoinedTraitsC &traits, LONG index);
void SDKJoinedSetLong(SDKTagBaseC *tag, const SDKJoinedTraitsC &traits, LONG index, LONG value);
// Null when the typed text holds.
const char *SDKJoinedChoiceText(SDKTagBaseC *tag, const SDKJoinedTraitsC &traits, LONG index);
const char *SDKJoinedValueText(SDKTagBaseC *tag, const SDKJoinedTraitsC &traits, LONG index);
bool SDKJoinedIsAutoText(SDKTagBaseC *tag, const SDKJoinedTraitsC &traits, const char *text);

template <LONG R, const SDKJoinedTraitsC &T> LONG SDKStdJoinedC<R, T>::GetLong(LONG index)
{
    return SDKJoinedGetLong(this, T, index);
}

template <LONG R, const SDKJoinedTraitsC &T> void SDKStdJoinedC<R, T>::SetLong(LONG index, LONG value)
{
    SDKJoinedSetLong(this, T, index, value);
}

template <LONG R, const SDKJoinedTraitsC &T> const char *SDKStdJoinedC<R, T>::GetChoiceText(LONG index, LONG mask)
{
    const char *text = SDKJoinedChoiceText(this, T, index);
    return text ? text : SDKTagLongC::GetChoiceText(index, mask);
}

template <LONG R, const SDKJoinedTraitsC &T> const char *SDKStdJoinedC<R, T>::GetValueText(LONG index, LONG)
{
    const char *text = SDKJoinedValueText(this, T, index);
    return text ? text : SDKTagLongC::GetValueText(index, 0);
}

template <LONG R, const SDKJoinedTraitsC &T>
void SDKStdJoinedC<R, T>::SetAutoValueText(LONG index, const char *text, LONG mask)
{
    if (SDKJoinedIsAutoText(this, T, text))
        this->SetLong(index, T.autoValue);
    else
        SDKTagLongC::SetValueTextAt(index, text, mask);
}
