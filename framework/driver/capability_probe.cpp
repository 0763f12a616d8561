// The capability probe: what the selected model can do, read from the device
// layer's default-value table (the model's group) into the driver's
// capability results, which the standard tag classes offer as choices.
// The start-driver message's thread (any thread of the application).
#include "driver_base.h"

#include "default_values.h"
#include "text_forms.h"
#include "trace.h"

#include <string>

namespace {

constexpr LONG kScanTypeKey = 11100;
constexpr LONG kScanTypeDefault = 37;
constexpr LONG kNoByteLimit = 0x7FFFFFFF;
constexpr const char *kDefaultPageText = "Letter - 8.5 x 11 in,8 1/2 in,11 in";
constexpr const char *kScannerMaximum = "Scanner's Maximum";
const SDKRationalC kPageReference(200);

// Depth d sits in bit d - 1, so depth 8 is 0x80. A depth outside 1 to 32 gives 0, which matches no
// mask and keeps the shift within the 32 bits.
DWORD depth_bit(LONG depth) { return depth >= 1 && depth <= 32 ? DWORD(1) << (depth - 1) : 0; }
bool has_bit(DWORD bits, int n) { return (bits >> n) & 1; }

// Appends and tells whether the entry fitted.
template <class List> bool append(List &list, LONG value)
{
    // Append drops an entry silently when the list is full, so the count before and after is the
    // only sign of whether it went in.
    LONG before = list.Count();
    list.Append(value);
    return list.Count() > before;
}

// A step or an alignment of 0 would divide by zero in the geometry: it
// counts as 1.
LONG step_value(LONG value) { return value == 0 ? 1 : value; }

// "name,width,length" into a page item; missing fields read as 0 inches.
SDKChoiceAsciiItemC page_item(const char *text)
{
    std::string s(text ? text : "");
    size_t c1 = s.find(',');
    size_t c2 = c1 == std::string::npos ? std::string::npos : s.find(',', c1 + 1);
    std::string name = s.substr(0, c1);
    // With no second comma c2 is npos, and the length computed here is larger than the text;
    // substr cuts it at the end, so the width is everything after the first comma.
    std::string width = c1 == std::string::npos ? "" : s.substr(c1 + 1, c2 - c1 - 1);
    std::string length = c2 == std::string::npos ? "" : s.substr(c2 + 1);
    SDKRationalC w = SDKTextToInches(width.c_str(), SDK_UNIT_INCHES, kPageReference);
    SDKRationalC l = SDKTextToInches(length.c_str(), SDK_UNIT_INCHES, kPageReference);
    return SDKChoiceAsciiItemC(name.c_str(), SDKPackMeasure(w), SDKPackMeasure(l));
}

} // namespace

// ---- mode values and packed measures ----

bool SDKIsStandardFormat(LONG mode)
{
    LONG palette = (mode >> 16) & 0xFF, samples = (mode >> 8) & 0xFF, bits = mode & 0xFF;
    if (palette >= 2)
        return true;
    // The test works on the three low bytes only: 0x108 and 0x308 pass, 0x304 does not, and
    // 0x3030104 has already passed above because its third byte is 3.
    return (samples == 1 && (bits == 1 || bits == 4 || bits == 8)) || (samples == 3 && bits == 8);
}

LONG SDKPackMeasure(const SDKRationalC &inches)
{
    // The 64-bit copies let the sign change and the products below work for every 32-bit numerator
    // and denominator.
    long long n = inches.num, d = inches.den;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    // Zero still packs with denominator 1, giving 0x00010000, so a packed measure never has a zero
    // denominator.
    if (n <= 0 || d == 0)
        return LONG(DWORD(1) << 16); // 0/1
    if (n > 0xFFFF || d > 0xFFFF) {
        // The nearest value with both parts in 16 bits; past 65535 inches, 65535.
        long long denominator = d < 0xFFFF ? d : 0xFFFF;
        // Limits the denominator so that the scaled numerator fits too. For 850000/100000 it falls
        // from 65535 to 7710, and the numerator becomes 65535, which is still 8.5.
        if (denominator > 0xFFFF * d / n)
            denominator = 0xFFFF * d / n;
        // A value above 65535 brings the quotient to 0; with denominator 1 the numerator is then
        // cut to 65535 below.
        if (denominator < 1)
            denominator = 1;
        // Adding half of d rounds to the nearest: 100000/3 gets denominator 1 and becomes 33333/1.
        n = (n * denominator + d / 2) / d;
        d = denominator;
        if (n > 0xFFFF)
            n = 0xFFFF;
    }
    // 17/2 packs as 0x00020011.
    return LONG(DWORD(n) | (DWORD(d) << 16));
}

SDKRationalC SDKUnpackMeasure(LONG packed)
{
    // Both halves are taken unsigned; a denominator of 0x8000 or more would otherwise come back
    // negative.
    LONG n = LONG(DWORD(packed) & 0xFFFF), d = LONG(DWORD(packed) >> 16);
    return SDKRationalC(n, d ? d : 1);
}

// ---- the probe ----

void SDKDriverBaseC::ProbeCapabilities()
{
    SDKPrintf("capability probe for model %ld\n", m_modelIndex);
    const SDKDefaultValuesC v(GetDefaultValues(), m_modelIndex);
    auto number = [&](LONG key, LONG fallback) { return v.GetLong(key, fallback); };
    auto text = [&](LONG key, const char *fallback) { return v.GetString(key, fallback); };

    // The lists and vectors below are only appended to, so a second probe must start from a fresh
    // object or it would add to the previous model's entries.
    m_caps = SDKCapabilitiesC();
    SDKCapabilitiesC &c = m_caps;
    // These driver members lie outside m_caps and are only ever set or OR-ed into below, so they
    // need their own reset.
    m_modeMask = 0;
    m_colour3Bit = m_colour6Bit = false;
    c.scanTypeCapability = CapabilityBit(number(kScanTypeKey, kScanTypeDefault));

    // Bitonal (offered with gray as well).
    if (number(1000, 0) || number(1100, 0)) {
        c.sampleCounts.Append(1);
        c.modes.Append(0x101);
        c.grayDepths.Append(1);
        c.stdGrayDepths.Append(1);
        c.kindValues[SDK_KIND_BITONAL] = number(1003, 0);
        m_modeMask |= 1;
    }
    c.gray4BitStandard = number(13500, 0) != 0;

    // Gray depths, one mode each.
    if (number(1100, 0)) {
        DWORD bits = DWORD(number(1105, 0));
        for (LONG d = 1; d <= 32; ++d) {
            // Depth 4 is taken when its bit in key 1105 is set or when key 13500 is not 0, so that
            // key must be read before this loop.
            if (!(bits & depth_bit(d)) && !(d == 4 && c.gray4BitStandard))
                continue;
            c.grayDepths.Append(d);
            if (SDKIsStandardFormat(d | 0x100))
                c.stdGrayDepths.Append(d);
            c.modes.Append(d | 0x100);
            // Gray depth d takes bit d - 1 of the mode mask, and colour depth d the bit 16 higher:
            // 4-bit gray is 0x8, 8-bit colour 0x800000.
            m_modeMask |= depth_bit(d);
        }
    }
    c.kindValues[SDK_KIND_GRAY] = number(1103, 1);

    // Colour depths: 1 and 2/4 switch on the 3- and 6-bit palettes; 2 adds no mode.
    if (number(1200, 0)) {
        c.sampleCounts.Append(3);
        DWORD bits = DWORD(number(1205, 0));
        for (LONG d = 1; d <= 31; ++d) {
            if (!(bits & depth_bit(d)))
                continue;
            if (d == 1)
                m_colour3Bit = true;
            if (d == 2 || d == 4)
                m_colour6Bit = true;
            if (d != 2)
                c.colourDepths.Append(d);
            // Depth 2 gets no mode of its own; the flag is kept for the palette step at the end,
            // which adds 0x6030108 on its account.
            if (d == 2) {
                c.colour2Bit = true;
            } else {
                c.modes.Append(d | 0x300);
                // Deeper colour has no room in the upper half of the mask, so it appears in the
                // mode list only.
                if (d <= 16)
                    m_modeMask |= depth_bit(d) << 16;
            }
            if (SDKIsStandardFormat(d | 0x300))
                c.stdColourDepths.Append(d);
        }
    }
    if (m_colour6Bit)
        m_modeMask |= 0xC0000000;
    if (m_colour3Bit)
        m_modeMask |= 0x20000000;
    c.kindValues[SDK_KIND_COLOUR] = number(1203, 1);

    // Planar layouts.
    DWORD planar = DWORD(number(1206, 1));
    // Bit 0 or bit 1 lists the chunky layout, but only bit 0 sets the chunky flag: a value of 2
    // offers chunky and leaves the flag false.
    if (planar & 3)
        c.planar.Append(TIFF_PLANAR_CHUNKY);
    if (planar & 4)
        c.planar.Append(TIFF_PLANAR_SEPARATE);
    c.chunky = planar & 1;

    // Compressions per kind.
    for (LONG kind = 0; kind < SDK_KIND_COUNT; ++kind) {
        DWORD bits = DWORD(number(1004 + 100 * kind, 1));
        auto &list = c.compressions[kind];
        if (has_bit(bits, 0))
            list.Append(TIFF_COMPRESSION_NONE);
        // One- and two-dimensional Group 3 share a single list entry; the two flags tell them
        // apart and hold for the model as a whole, set as soon as one image kind has the bit.
        if (bits & 6)
            list.Append(TIFF_COMPRESSION_GROUP3);
        c.group3OneD |= has_bit(bits, 1);
        c.group3TwoD |= has_bit(bits, 2);
        if (has_bit(bits, 3)) {
            list.Append(TIFF_COMPRESSION_GROUP4);
            c.group4 = true;
        }
        if (has_bit(bits, 4))
            list.Append(TIFF_COMPRESSION_LZW);
        if (has_bit(bits, 5)) {
            list.Append(TIFF_COMPRESSION_JBIG);
            if (kind == SDK_KIND_GRAY)
                c.jbigGray = true;
            if (kind == SDK_KIND_BITONAL)
                c.jbigBitonal = true;
        }
        if (has_bit(bits, 6)) {
            list.Append(TIFF_COMPRESSION_JPEG);
            c.jpeg = true;
            if (kind == SDK_KIND_GRAY)
                c.jpegGray = true;
        }
    }
    c.fillOrder = number(3301, 1);

    // Dither names up to the first empty one.
    for (LONG i = 0;; ++i) {
        // Only the first key falls back to a name, so a model without dither keys still offers
        // "None". Names after a gap in the keys are not reached.
        const char *name = text(1050 + i, i == 0 ? "None" : "");
        if (!name || !*name)
            break;
        c.dithers.emplace_back(name, i + 1, 0);
    }

    // Runs before the palette modes are appended at the end of the probe, so stdModes holds none
    // of them although SDKIsStandardFormat would accept them.
    for (LONG i = 0; i < c.modes.Count(); ++i)
        if (SDKIsStandardFormat(c.modes[i]))
            c.stdModes.Append(c.modes[i]);

    GetPageSizeList();

    c.widthOffsetAlign = step_value(number(3200, 1));
    c.lengthOffsetAlign = step_value(number(3202, 1));
    c.widthStep = step_value(number(3201, 1));
    c.lengthStep = step_value(number(3203, 1));
    c.alignment3300 = number(3300, 1);

    // Brightness and contrast.
    static const LONG kBrightnessKeys[5][2] = {{4000, 255}, {4005, 0}, {4003, 115}, {4002, 128}, {4001, 150}};
    static const LONG kAutoContrastDefaults[SDK_KIND_COUNT] = {0, 1, 1};
    for (LONG kind = 0; kind < SDK_KIND_COUNT; ++kind) {
        c.brightnessAuto[kind] = number(1001 + 100 * kind, 1) != 0;
        c.contrastAuto[kind] = number(1002 + 100 * kind, kAutoContrastDefaults[kind]) != 0;
    }
    for (int i = 0; i < 5; ++i)
        c.brightnessValues[i] = number(kBrightnessKeys[i][0], kBrightnessKeys[i][1]);
    c.contrastValues[0] = number(4100, 255);
    c.contrastValues[1] = number(4101, 0);

    // Resolution sets: kind 0 {default, minimum, maximum, step}; kind 1
    // {default, values...}.
    for (LONG n = 0; n < SDK_RES_SETS; ++n) {
        // Each set has its own block of 1000 keys: 5000 for X bitonal up to 10000 for Y colour.
        // The kind is at offset 0, the range and default at 1 to 4, the list values from 10.
        LONG base = 5000 + 1000 * n;
        SDKResolutionSetC &set = c.resolutions[n];
        set.kind = number(base, 0);
        if (set.kind == 0) {
            // {key offset, default}: default, minimum, maximum, step.
            static const LONG kRange[4][2] = {{4, 200}, {1, 100}, {2, 1200}, {3, 100}};
            // The default has the last key offset but is stored first, so values[0] is the default
            // for both kinds. Without keys the set is 200, 100, 1200, 100.
            for (const auto &r : kRange)
                set.values.emplace_back(number(base + r[0], r[1]));
        } else if (set.kind == 1) {
            LONG count = 0;
            // The first 0 or absent value ends the list, so the count is found before the values
            // are stored.
            while (number(base + 10 + count, 0) != 0)
                ++count;
            set.values.emplace_back(number(base + 4, 200));
            for (LONG i = 0; i < count; ++i)
                set.values.emplace_back(number(base + 10 + i, i + 100));
        }
    }

    for (LONG kind = 0; kind < SDK_KIND_COUNT; ++kind) {
        c.previewResolution[kind] = SDKRationalC(number(1007 + 100 * kind, 0));
        c.previewMode[kind] = number(1008 + 100 * kind, 0);
    }

    // Scan-ahead limits: a byte limit of 0 (or one past 32 bits) is no limit.
    c.scanAheadPages = number(11000, 5);
    // Multiplied in 64 bits because 2097152 x 1024 is already one past the largest LONG; that
    // value ends up as no limit.
    long long bytes = (long long)number(11001, 2048) * 1024;
    c.scanAheadBytes = bytes == 0 || bytes > kNoByteLimit ? kNoByteLimit : LONG(bytes);

    // Scan types.
    DWORD s = DWORD(number(kScanTypeKey, kScanTypeDefault));
    // Clears bits 2 to 16 and keeps the rest, so the default 37 becomes 1 and offers scan types 0
    // and 2 instead of 0 alone.
    if (!c.scanTypeCapability && (s & 4))
        s &= 0xFFFE0003;
    c.maxPageCount = number(11101, 500);
    c.manualTimeoutMin = number(11102, 3);
    c.manualTimeoutMax = number(11103, 60);
    c.manualTimeoutDefault = number(11104, 30);
    c.scanTypes.Append(0);
    if (has_bit(s, 1))
        c.scanTypes.Append(1);
    // Bit 2 withholds type 2 and bit 0 withholds type 3, unless bit 3 is set, which brings both
    // back.
    if (!has_bit(s, 2) || has_bit(s, 3))
        c.scanTypes.Append(2);
    if (!has_bit(s, 0) || has_bit(s, 3))
        c.scanTypes.Append(3);
    // Bits 7, 8 and 9 give types 4, 5 and 6; with 0 to 3 they fill the list's seven places
    // exactly.
    for (int bit = 7; bit <= 9; ++bit)
        if (has_bit(s, bit))
            c.scanTypes.Append(bit - 3);
    // Bit 2 without bits 0 and 5 switches on bits 5 and 6. This has to come before the flags,
    // which test both: 4 becomes 0x64 and yields the flags 0x250001.
    if ((s & 0x25) == 4)
        s |= 0x60;
    c.scanTypeBits = s;

    DWORD f = 0;
    if (has_bit(s, 2))
        f |= 0x1;
    if (has_bit(s, 0))
        f |= 0x2;
    if (has_bit(s, 12))
        f |= 0x4;
    if (has_bit(s, 5) || has_bit(s, 6))
        f |= 0x10000;
    if (has_bit(s, 6))
        f |= 0x40000;
    if (has_bit(s, 4))
        f |= 0x80000;
    if (has_bit(s, 10))
        f |= 0x8000000;
    // Needs bit 2, and bit 11 as well once bit 10 is set. The unadjusted default 37 gives 0x210003
    // in all.
    if ((f & 0x1) && ((has_bit(s, 10) && has_bit(s, 11)) || !has_bit(s, 10)))
        f |= 0x200000;
    c.scanTypeFlags = f;

    // Orientation and processing switches.
    c.orientationSwitch = number(11105, 0) == 1;
    c.orientationSupport = number(13000, 1) != 0;
    c.axisMode = number(13001, 1);
    // The axis mode must be read first: at 1, its default, key 13002 is not consulted.
    c.windowMode = c.axisMode == 1 ? 0 : number(13002, 1);
    c.capabilityCode = number(13100, 0);
    c.softwareThresholding = number(13400, 0) != 0;

    // Palette modes after the scanned ones.
    m_paletteBits = DWORD(number(13300, 0));
    // Bit 0 governs all palette modes, so bit 1 alone adds nothing. They go in last and are
    // counted only if they fitted, which makes them the final paletteModeCount entries of the mode
    // list.
    if (m_paletteBits & 1) {
        if (m_colour3Bit && append(c.modes, 0x3030104))
            ++c.paletteModeCount;
        if (m_colour6Bit) {
            if (c.colour2Bit && append(c.modes, 0x6030108))
                ++c.paletteModeCount;
            // The count is taken before the loop so that the entry appended inside it is not
            // examined in turn.
            LONG scanned = c.modes.Count();
            for (LONG i = 0; i < scanned; ++i)
                if (c.modes[i] == 0x304 && append(c.modes, 0xC030108))
                    ++c.paletteModeCount;
        }
        if (m_colour6Bit && (m_paletteBits & 2) && append(c.modes, 0x20108))
            ++c.paletteModeCount;
    }
}

// The model's page sizes (keys 3001 up), the model's default page (3000)
// outside the list, the scanner's limits (3100 to 3109) and last the
// "Scanner's Maximum" item.
void SDKDriverBaseC::GetPageSizeList()
{
    const SDKDefaultValuesC v(GetDefaultValues(), m_modelIndex);
    m_pageListModel = m_modelIndex;
    SDKCapabilitiesC &c = m_caps;
    c.pageSizes.clear();
    LONG n = 0;
    // Counts names up to the first empty key. With none, n is raised to 1 and the read of key 3001
    // falls back to the Letter text, so the list has at least one page before the maximum.
    while (*v.GetString(3001 + n, ""))
        ++n;
    if (n < 1)
        n = 1;
    for (LONG i = 0; i < n; ++i)
        c.pageSizes.push_back(page_item(v.GetString(3001 + i, kDefaultPageText)));
    c.defaultPage = page_item(v.GetString(3000, kDefaultPageText));

    c.minWidthPixels = v.GetLong(3101, 0);
    c.minWidthPixelsAt = SDKRationalC(0);
    c.minWidth = SDKTextToInches(v.GetString(3100, "0"), SDK_UNIT_INCHES, SDKRationalC(0));
    c.maxWidthPixels = v.GetLong(3103, 0);
    c.maxWidth = SDKTextToInches(v.GetString(3102, "0"), SDK_UNIT_INCHES, SDKRationalC(0));
    c.minLengthPixels = v.GetLong(3105, 0);
    c.minLengthPixelsAt = SDKRationalC(0);
    c.minLength = SDKTextToInches(v.GetString(3104, "0"), SDK_UNIT_INCHES, SDKRationalC(0));
    c.maxLengthPixels = v.GetLong(3107, 0);
    c.maxLength = SDKTextToInches(v.GetString(3106, "0"), SDK_UNIT_INCHES, SDKRationalC(1));
    c.widthChoice = v.GetLong(3108, 0);
    c.lengthChoice = v.GetLong(3109, 0);

    // Must follow the reading of keys 3102 and 3106, whose sizes it packs; the clear at the top
    // keeps a repeated call from adding a second one.
    c.pageSizes.emplace_back(kScannerMaximum, SDKPackMeasure(c.maxWidth), SDKPackMeasure(c.maxLength));
}
