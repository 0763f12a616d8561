// Scan-area tags: the choices of the inch and pixel tags and the shared
// bodies of their class templates. The geometry itself (axis limits, pixel
// limits, window pixels) is the driver's.
#include "area_tags.h"

#include "standard_private.h"
#include "text_forms.h"

namespace {

// Rounding to multiples of k; a k of 0 counts as 1.
LONG round_up(LONG v, LONG k)
{
    long long step = k > 0 ? k : 1;
    return LONG((v + step - 1) / step * step);
}

LONG round_down(LONG v, LONG k)
{
    long long step = k > 0 ? k : 1;
    return LONG(v / step * step);
}

// The device's pixel cap of the axis's direction (0: none).
LONG pixel_cap(SDKDriverBaseC &d, LONG axis)
{
    return SDKAreaParity(d, axis) ? d.m_caps.widthChoice : d.m_caps.lengthChoice;
}

// The resolution tag of the axis's direction.
SDKTagBaseC *cap_resolution(SDKDriverBaseC &d, LONG axis)
{
    return SDKAreaParity(d, axis) ? d.m_tagXResolution : d.m_tagYResolution;
}

// Position: 0 to extent - minimum size, continuous. Size: the minimum size
// to the room after the position, cut to the pixel cap; default the room.
void inch_choice(SDKDriverBaseC &d, LONG axis, bool size, SDKChoiceHolderC &holder)
{
    const SDKRationalC continuous(0);
    SDKRationalC minimum, extent;
    d.AxisLimits(axis, minimum, extent);
    if (!size) {
        holder.Attach(new SDKChoiceRangeC(SDKRationalC(0), extent - minimum, continuous, SDKRationalC(0)));
        return;
    }
    SDKRationalC room = extent - SDKStdRequired(SDKAreaAxis(d, axis).positionInch).GetRational(0);
    SDKRationalC maximum = room;
    if (LONG cap = pixel_cap(d, axis)) {
        LONG whole = SDKAreaResolution(cap_resolution(d, axis)).ToLong();
        SDKRationalC limit(cap, whole ? whole : 1);
        if (room > limit)
            maximum = limit;
    }
    holder.Attach(new SDKChoiceRangeC(minimum, maximum, continuous, room));
}

// Position: 0 to (maximum - minimum) up to the offset alignment, in its
// steps. Size: the minimum to the room after the position, cut to the cap.
void pixel_choice(SDKDriverBaseC &d, LONG axis, bool size, SDKChoiceHolderC &holder)
{
    LONG minimum = 0, maximum = 0, step = 1, alignment = 1;
    d.PixelLimits(axis, minimum, maximum, step, alignment);
    if (!size) {
        SDKStdAttachRange(holder, 0, round_up(maximum - minimum, alignment), alignment > 0 ? alignment : 1, 0);
        return;
    }
    LONG position = SDKStdRequired(SDKAreaAxis(d, axis).position).GetLong(0);
    LONG room = round_up(maximum - position, step);
    if (LONG cap = pixel_cap(d, axis)) {
        LONG limit = round_down(cap, step);
        if (limit < room)
            room = limit;
    }
    SDKStdAttachRange(holder, minimum, room, step > 0 ? step : 1, room);
}

} // namespace

SDKAreaAxisC SDKAreaAxis(SDKDriverBaseC &d, LONG axis)
{
    if (axis == 1)
        return {d.m_tagXPositionInch, d.m_tagImageWidthInch, d.m_tagXPosition, d.m_tagImageWidth, d.m_tagXResolution};
    return {d.m_tagYPositionInch, d.m_tagImageLengthInch, d.m_tagYPosition, d.m_tagImageLength, d.m_tagYResolution};
}

LONG SDKAreaParity(SDKDriverBaseC &d, LONG axis) { return d.IsAxisTurned(axis) ? 1 : 0; }

SDKRationalC SDKAreaResolution(SDKTagBaseC *resolution)
{
    SDKRationalC r = resolution ? resolution->GetRational(0) : SDKRationalC(1);
    return r.num == 0 ? SDKRationalC(1) : r;
}

SDKTagBaseC &SDKAreaInchTag(SDKDriverBaseC &d, LONG axis, bool size)
{
    SDKAreaAxisC a = SDKAreaAxis(d, axis);
    return SDKStdRequired(size ? a.sizeInch : a.positionInch);
}

const char *SDKAreaInchValueText(SDKTagBaseC *tag, LONG axis, bool size, LONG index)
{
    SDKDriverBaseC &d = SDKStdDriver(tag);
    LONG unit = SDKStdValue(d.m_tagUnits, SDK_UNIT_INCHES);
    if (unit != SDK_UNIT_PIXELS)
        return SDKInchesToText(tag->GetRational(index), unit);
    SDKAreaAxisC a = SDKAreaAxis(d, axis);
    return SDKStdRequired(size ? a.size : a.position).GetValueText(index, 0);
}

void SDKAreaInchSetText(SDKTagBaseC *tag, LONG axis, const char *text)
{
    SDKDriverBaseC &d = SDKStdDriver(tag);
    LONG unit = SDKStdValue(d.m_tagUnits, SDK_UNIT_INCHES);
    SDKRationalC resolution = SDKAreaResolution(SDKAreaAxis(d, axis).resolution);
    tag->SetRational(0, SDKTextToInches(text, unit, resolution));
}

namespace {

// A count outside the pixel tag's range stands at the range's nearer end,
// as a read of the tag brings it.
LONG within_range(SDKTagBaseC &pixel, LONG pixels)
{
    SDKChoiceHolderC holder = pixel.Choice();
    SDKChoiceAnyC *c = holder.Get();
    if (!c || c->GetFlags() != SDK_CHOICE_RANGE)
        return pixels;
    const LONG minimum = c->GetLong(SDK_CHOICE_FIRST), maximum = c->GetLong(SDK_CHOICE_LAST);
    return pixels < minimum ? minimum : pixels > maximum ? maximum : pixels;
}

} // namespace

// Pixels are the measure at the resolution in force, within the pixel
// tag's range: a measure that the tag already reads as these pixels stays
// as it is, so that writing back what was read changes nothing (the page's
// own measure is kept, at every resolution).
void SDKAreaPixelSet(SDKDriverBaseC &d, LONG axis, bool size, LONG pixels)
{
    SDKAreaAxisC a = SDKAreaAxis(d, axis);
    SDKTagBaseC &pixel = SDKStdRequired(size ? a.size : a.position);
    pixels = within_range(pixel, pixels);
    if (pixel.BringLong(0, d.WindowPixels(axis, size)) == pixels)
        return;
    SDKAreaInchTag(d, axis, size).SetRational(0, SDKRationalC(pixels) / SDKAreaResolution(a.resolution));
}

namespace sdkstd {

void ChoiceXPositionInch(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &h) { inch_choice(d, 1, false, h); }
void ChoiceImageWidthInch(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &h) { inch_choice(d, 1, true, h); }
void ChoiceYPositionInch(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &h) { inch_choice(d, 0, false, h); }
void ChoiceImageLengthInch(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &h) { inch_choice(d, 0, true, h); }
void ChoiceXPosition(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &h) { pixel_choice(d, 1, false, h); }
void ChoiceImageWidth(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &h) { pixel_choice(d, 1, true, h); }
void ChoiceYPosition(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &h) { pixel_choice(d, 0, false, h); }
void ChoiceImageLength(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &h) { pixel_choice(d, 0, true, h); }

} // namespace sdkstd
