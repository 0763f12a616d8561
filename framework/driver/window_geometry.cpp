// Window geometry: the scan area in inches turned into aligned pixel offsets
// and extents, from the capability results of the probe and the cached
// orientation, resolution, page and area tags. Axis 1 is X, axis 0 is Y.
// The PixMain message's thread (driver_life.h), and the scan thread through
// the tags' scan copy.
//
// One frame for the turn: the page lies on the device as its size lists it
// (its width across), and the delivered image is the page turned by the
// quarter turns between ScanOrientation and DataOrientation. Which side of
// the page an axis spans, which of the device's limits hold for it and how
// the window is sent all follow from that one turn.
#include "driver_base.h"

#include "tag_base.h"

#include <utility>

namespace {

const SDKRationalC kTurnedSlack(105, 100); // a turned page may be 5% longer than the width

LONG long_of(SDKTagBaseC *tag, LONG absent) { return tag ? tag->GetLong(0) : absent; }
SDKRationalC rational_of(SDKTagBaseC *tag) { return tag ? tag->GetRational(0) : SDKRationalC(); }

LONG scan_orientation(SDKDriverBaseC &d) { return d.m_tagScanOrientation ? (long_of(d.m_tagScanOrientation, 1) & 0xFF) : 1; }
LONG data_orientation(SDKDriverBaseC &d) { return long_of(d.m_tagDataOrientation, 1); }

LONG ceil_of(const SDKRationalC &r)
{
    if (r.den <= 0)
        return r.ToLong();
    long long n = r.num, q = n / r.den;
    if (n % r.den > 0)
        ++q;
    return LONG(q);
}

LONG round_up(LONG value, LONG step) { return step > 0 ? ((value + step - 1) / step) * step : value; }
LONG round_down(LONG value, LONG step) { return step > 0 ? (value / step) * step : value; }

// Width and length of the selected page (its item in PageSize's choice);
// 0 by 0 without a PageSize tag or a listed page.
void selected_page(SDKDriverBaseC &d, SDKRationalC &width, SDKRationalC &length)
{
    width = length = SDKRationalC();
    if (!d.m_tagPageSize)
        return;
    SDKChoiceHolderC holder = d.m_tagPageSize->Choice();
    if (!holder.Get())
        return;
    LONG extra = 0;
    LONG value = holder.Get()->FindAscii(d.m_tagPageSize->GetAscii(), &extra);
    if (value == 0 && extra == 0)
        return;
    width = SDKUnpackMeasure(value);
    length = SDKUnpackMeasure(extra);
}

// The width rules (keys 3101, 3103, 3200, 3201) hold for X in axis mode 0
// and for the turned axis in axis mode 1; the length rules otherwise.
bool width_rules(SDKDriverBaseC &d, LONG axis)
{
    return (d.m_caps.axisMode == 0 && axis == 1) || (d.m_caps.axisMode == 1 && d.IsAxisTurned(axis));
}

} // namespace

SDKRationalC SDKMinInches(const SDKCapabilitiesC &c, bool width, const SDKRationalC &inForce)
{
    const SDKRationalC &at = width ? c.minWidthPixelsAt : c.minLengthPixelsAt;
    return SDKRationalC(width ? c.minWidthPixels : c.minLengthPixels) / (at > SDKRationalC() ? at : inForce);
}

LONG SDKMinPixelsAt(const SDKCapabilitiesC &c, bool width, const SDKRationalC &resolution)
{
    const SDKRationalC &at = width ? c.minWidthPixelsAt : c.minLengthPixelsAt;
    if (!(at > SDKRationalC()) || !(resolution > SDKRationalC()))
        return width ? c.minWidthPixels : c.minLengthPixels;
    return ceil_of(SDKMinInches(c, width, at) * resolution);
}

void SDKPageSizeOf(SDKTagBaseC *pageSize, SDKTagBaseC *orientation, SDKRationalC *width, SDKRationalC *length)
{
    LONG value = 0, extra = 0;
    if (pageSize) {
        SDKChoiceHolderC holder;
        pageSize->GetChoice(holder);
        if (holder.Ref().GetFlags() & SDK_CHOICE_LIST)
            value = holder.Ref().FindAscii(pageSize->GetAscii(), &extra);
    }
    if (orientation && orientation->GetLong(0) % 2 == 0)
        std::swap(value, extra);
    if (width)
        *width = SDKUnpackMeasure(value);
    if (length)
        *length = SDKUnpackMeasure(extra);
}

// ---- pixel format ----

LONG SDKDriverBaseC::GetBitsPerPixel()
{
    LONG b = long_of(m_tagBitsPerSample, 1);
    if (b < 5)
        return b == 3 ? 4 : b;
    return b <= 8 ? 8 : 16;
}

LONG SDKDriverBaseC::GetBytesPerLine() { return (GetBitsPerPixel() * long_of(m_tagImageWidth, 0) + 7) / 8; }

// ---- axes ----

bool SDKDriverBaseC::IsQuarterTurned() { return GetRelativeOrientation() % 2 == 0; }

bool SDKDriverBaseC::IsAxisTurned(LONG axis) { return IsQuarterTurned() != (axis == 1); }

// An alignment below 0 is in bytes.
void SDKDriverBaseC::GetAxisAlignment(LONG axis, LONG &alignment, LONG &step)
{
    const SDKCapabilitiesC &c = m_caps;
    bool width = width_rules(*this, axis);
    alignment = width ? c.widthOffsetAlign : c.lengthOffsetAlign;
    step = width ? c.widthStep : c.lengthStep;
    if (alignment < 0) {
        LONG bpp = GetBitsPerPixel();
        alignment = (-alignment * 8) / (bpp > 0 ? bpp : 1);
    }
    if (alignment < 1)
        alignment = 1;
    if (step < 1)
        step = 1;
}

bool SDKDriverBaseC::FitsTurned()
{
    if (!m_tagPageSize || !m_tagPageSize->IsEnabled())
        return false;
    SDKRationalC width, length;
    selected_page(*this, width, length);
    return length <= m_caps.maxWidth * kTurnedSlack;
}

void SDKDriverBaseC::DeliveredPage(SDKRationalC &width, SDKRationalC &length)
{
    selected_page(*this, width, length);
    if (IsQuarterTurned())
        std::swap(width, length);
}

// The axis spans the page's side that lies along the same direction of the
// device as the axis does, within the device's limits of that direction.
void SDKDriverBaseC::AxisLimits(LONG axis, SDKRationalC &minimum, SDKRationalC &maximum)
{
    const SDKCapabilitiesC &c = m_caps;
    bool across = IsAxisTurned(axis);
    minimum = across ? c.minWidth : c.minLength;
    SDKRationalC width, length;
    selected_page(*this, width, length);
    maximum = across ? width : length;
    const SDKRationalC &limit = across ? c.maxWidth : c.maxLength;
    if (limit > SDKRationalC() && maximum > limit)
        maximum = limit;
}

void SDKDriverBaseC::PixelLimits(LONG axis, LONG &minPixels, LONG &maxPixels, LONG &step, LONG &alignment)
{
    const SDKCapabilitiesC &c = m_caps;
    SDKRationalC minimum, maximum;
    AxisLimits(axis, minimum, maximum);
    SDKRationalC resolution = rational_of(axis == 1 ? m_tagXResolution : m_tagYResolution);
    minPixels = ceil_of(minimum * resolution);
    if (minPixels < 1)
        minPixels = 1;
    maxPixels = (maximum * resolution).ToLong();
    bool width = width_rules(*this, axis);
    LONG floor = SDKMinPixelsAt(c, width, resolution);
    LONG ceiling = width ? c.maxWidthPixels : c.maxLengthPixels;
    if (minPixels < floor)
        minPixels = floor;
    if (ceiling != 0 && maxPixels > ceiling)
        maxPixels = ceiling;
    GetAxisAlignment(axis, alignment, step);
    minPixels = round_up(minPixels, step);
    maxPixels = round_down(maxPixels, step);
}

// The window's offset rounded down to the alignment, or its extent: what
// the alignment took off the offset plus the size, at least the minimum,
// rounded up to the step and cut back to a whole number of steps where the
// window would pass the maximum.
LONG SDKDriverBaseC::WindowPixels(LONG axis, bool extent)
{
    SDKRationalC resolution = rational_of(axis == 1 ? m_tagXResolution : m_tagYResolution);
    LONG p = (rational_of(axis == 1 ? m_tagXPositionInch : m_tagYPositionInch) * resolution).ToLong();
    LONG e = (rational_of(axis == 1 ? m_tagImageWidthInch : m_tagImageLengthInch) * resolution).ToLong();
    LONG minPixels, maxPixels, step, alignment;
    PixelLimits(axis, minPixels, maxPixels, step, alignment);
    LONG offset = round_down(p, alignment);
    if (!extent)
        return offset;
    LONG size = (p % alignment) + e;
    if (size < minPixels)
        size = minPixels;
    size = round_up(size, step);
    if (offset + size > maxPixels)
        size = round_down(maxPixels - offset, step);
    return size;
}

// Window mode 1 takes the window as it stands; otherwise the turned axis,
// with the offset counted from the other end where the page is mirrored.
LONG SDKDriverBaseC::OrientedWindowPixels(LONG axis, bool extent)
{
    if (m_caps.windowMode == 1)
        return WindowPixels(axis, extent);
    LONG s = scan_orientation(*this), d = data_orientation(*this);
    // The window's axis that lies across the device (axis 1) is the one
    // that counts as turned: with both orientations equal that is axis 1.
    LONG used = IsAxisTurned(axis) ? 1 : 0;
    if (m_caps.orientationSwitch && d == (s % 2) + 1)
        s = ((s + 1) % 4) + 1;
    LONG diff = axis == 1 ? d - s : s - d;
    bool mirrored = diff == -2 || diff == -1 || diff == 2 || diff == 3;
    LONG size = WindowPixels(used, true);
    if (extent)
        return size;
    LONG offset = WindowPixels(used, false);
    if (!mirrored)
        return offset;
    LONG minPixels, maxPixels, step, alignment;
    PixelLimits(used, minPixels, maxPixels, step, alignment);
    return round_down(maxPixels - offset - size, step);
}
