// Standard classes of the scan area. The four inch tags hold the area of each
// window (and settings area); the four ISIS pixel tags are views of them at
// the current resolution. Axis 1 runs across (X), axis 0 along (Y).
#pragma once

#include "standard.h"

// The inch and pixel tags of one axis, the driver's cached tags.
struct SDKAreaAxisC {
    SDKTagBaseC *positionInch;
    SDKTagBaseC *sizeInch;
    SDKTagBaseC *position;
    SDKTagBaseC *size;
    SDKTagBaseC *resolution;
};
SDKAreaAxisC SDKAreaAxis(SDKDriverBaseC &driver, LONG axis);

// Orientation parity of an axis: 1 when it lies along the device's X
// direction (cap X, X resolution), 0 along its Y direction.
LONG SDKAreaParity(SDKDriverBaseC &driver, LONG axis);

// Element 0 of a resolution tag; a resolution of 0 (or no tag) counts as 1.
SDKRationalC SDKAreaResolution(SDKTagBaseC *resolution);

// An inch tag: its texts follow the unit tag "Units" (pixels: the pixel twin's text).
template <LONG R, LONG Axis, bool Size> class SDKStdInchTagC : public SDKStdRationalTagC<R> {
public:
    const char *GetValueText(LONG index, LONG mask) override;
    // Read as a measure in "Units" and stored in element 0; the mask is not used.
    void SetValueText(const char *text, LONG mask) override;
};

using SDKTagXPositionInchC = SDKStdInchTagC<SDK_STD_X_POSITION_INCH, 1, false>;
using SDKTagImageWidthInchC = SDKStdInchTagC<SDK_STD_IMAGE_WIDTH_INCH, 1, true>;
using SDKTagYPositionInchC = SDKStdInchTagC<SDK_STD_Y_POSITION_INCH, 0, false>;
using SDKTagImageLengthInchC = SDKStdInchTagC<SDK_STD_IMAGE_LENGTH_INCH, 0, true>;

// A pixel tag stores nothing: reads ask the driver's window geometry, writes
// turn pixels into inches, and defaults and the save stack act on its inch tag.
template <LONG R, LONG Axis, bool Size> class SDKStdPixelTagC : public SDKStdComposedC<SDKStdLongTagC<R>> {
public:
    LONG GetLong(LONG index) override;
    LONG DriverGetLong(LONG index) override;
    void SetLong(LONG index, LONG value) override;

protected:
    size_t GetParts(SDKTagBaseC *parts[SDKStdComposedC<SDKStdLongTagC<R>>::kMaxParts]) override;
};

using SDKTagXPositionC = SDKStdPixelTagC<SDK_STD_X_POSITION, 1, false>;
using SDKTagImageWidthC = SDKStdPixelTagC<SDK_STD_IMAGE_WIDTH, 1, true>;
using SDKTagYPositionC = SDKStdPixelTagC<SDK_STD_Y_POSITION, 0, false>;
using SDKTagImageLengthC = SDKStdPixelTagC<SDK_STD_IMAGE_LENGTH, 0, true>;

// ---- shared bodies of the templates ----
const char *SDKAreaInchValueText(SDKTagBaseC *tag, LONG axis, bool size, LONG index);
void SDKAreaInchSetText(SDKTagBaseC *tag, LONG axis, const char *text);
SDKTagBaseC &SDKAreaInchTag(SDKDriverBaseC &driver, LONG axis, bool size); // -4502 when absent
void SDKAreaPixelSet(SDKDriverBaseC &driver, LONG axis, bool size, LONG pixels);

template <LONG R, LONG Axis, bool Size> const char *SDKStdInchTagC<R, Axis, Size>::GetValueText(LONG index, LONG mask)
{
    return SDKAreaInchValueText(this, Axis, Size, index);
}

template <LONG R, LONG Axis, bool Size> void SDKStdInchTagC<R, Axis, Size>::SetValueText(const char *text, LONG)
{
    SDKAreaInchSetText(this, Axis, text);
}

template <LONG R, LONG Axis, bool Size> LONG SDKStdPixelTagC<R, Axis, Size>::GetLong(LONG)
{
    return this->Driver().WindowPixels(Axis, Size);
}

template <LONG R, LONG Axis, bool Size> LONG SDKStdPixelTagC<R, Axis, Size>::DriverGetLong(LONG)
{
    return this->Driver().OrientedWindowPixels(Axis, Size);
}

template <LONG R, LONG Axis, bool Size> void SDKStdPixelTagC<R, Axis, Size>::SetLong(LONG, LONG value)
{
    SDKAreaPixelSet(this->Driver(), Axis, Size, value);
}

template <LONG R, LONG Axis, bool Size>
size_t SDKStdPixelTagC<R, Axis, Size>::GetParts(SDKTagBaseC *parts[SDKStdComposedC<SDKStdLongTagC<R>>::kMaxParts])
{
    parts[0] = &SDKAreaInchTag(this->Driver(), Axis, Size);
    return 1;
}
