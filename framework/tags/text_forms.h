// Text forms of measures and rationals. The value and choice texts of tags
// are operations of SDKTagBaseC (GetValueText, GetChoiceText, SetValueText).
#pragma once

#include "values.h"

class SDKTagBaseC;

// Units of the measure conversions.
enum : LONG {
    SDK_UNIT_PIXELS = 0,
    SDK_UNIT_INCHES = 1,
    SDK_UNIT_CENTIMETRES = 2,
    SDK_UNIT_POINTS = 3,
};

// Inches as text: in inches with the inch mark ("8 1/2\""), in centimetres
// ("21.59cm") or in points ("612pt"); another unit raises -4501. The answer
// lives in a buffer of the calling thread until that thread's next call.
const char *SDKInchesToText(const SDKRationalC &inches, LONG unit);

// A length written in inches, centimetres, points or pixels, as inches:
// "8.5", "8 1/2 in", "21.59 cm", "612pt", "1700 pi" (pixels at `resolution`).
// A text without a unit is in `defaultUnit`. Raises -4501 for a second number
// without a slash ("3 4").
SDKRationalC SDKTextToInches(const char *text, LONG defaultUnit, const SDKRationalC &resolution);

// A rational from its text: the number at the start (after blanks, with an
// optional sign) over 1, or over the number after a "/" that directly
// follows it, a sign included ("3/4" is 3/4, "12" is 12/1, "-3/4" is -3/4,
// "-15/-2" is -15/-2); normalised.
SDKRationalC SDKTextToRational(const char *text);

// The numbers a stored value text holds, as the profile reader takes them:
// the decimal number at the start (after blanks, with an optional sign),
// whatever follows it. False when no digit is read or the number does not
// fit a LONG; a rational's "/" right after that number must be followed by
// a denominator other than 0, which may have a sign. Nothing is stored on false.
bool SDKTextToLong(const char *text, LONG *value);
bool SDKTextHoldsRational(const char *text, SDKRationalC *value);

// The number form of a rational: "%ld" when whole, else "%ld/%ld".
void SDKRationalToText(const SDKRationalC &r, char *buffer, size_t size);

// The localised form of an English text, looked up inside a localisation
// scope of the tag's driver, in the next of the calling thread's four
// rotating text buffers.
const char *SDKTagLocalText(SDKTagBaseC *tag, const char *english);
