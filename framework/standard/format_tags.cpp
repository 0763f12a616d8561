// Image format tags: the choices their rows name and the operations of their
// classes. Other format tags are reached through the driver's cached tags.
#include "format_tags.h"

#include "standard_private.h"
#include "text_forms.h"

namespace {

constexpr size_t kWithoutCapacity = 20; // a list "without v" is made in 20 values

// Mode-mask bits.
constexpr DWORD kMaskOneSample = 0x0000FFFF;
// Bit d - 1 stands for one sample of d bits and bit d + 15 for three samples of d bits each. Gray
// of 8 bits is therefore 0x00000080, and colour of 3 x 8 bits is 0x00800000.
constexpr DWORD kMaskThreeSamples = 0x0FFF0000;
constexpr DWORD kMaskPalettes = 0xF0000000;
constexpr DWORD kMaskPalette4 = 0x20000000;  // 4-bit palette reduced from colour
constexpr DWORD kMaskPalette8 = 0x40000000;  // 8-bit palette reduced from colour
constexpr DWORD kMaskOptimized = 0x80000000; // 8-bit optimized palette

constexpr size_t kScanBitsCapacity = 7;

// The fallbacks of these readers together describe a plain image: one sample of one bit, white as
// zero, uncompressed.
LONG samples(SDKDriverBaseC &d, LONG index = 0) { return SDKStdValue(d.m_tagSamplesPerPixel, 1, index); }
LONG bits(SDKDriverBaseC &d, LONG index = 0) { return SDKStdValue(d.m_tagBitsPerSample, 1, index); }
LONG photometric(SDKDriverBaseC &d)
{
    return SDKStdValue(d.m_tagPhotoMetric, TIFF_PHOTOMETRIC_WHITE_IS_ZERO);
}
LONG compression(SDKDriverBaseC &d) { return SDKStdValue(d.m_tagCompression, TIFF_COMPRESSION_NONE); }
bool switch_on(SDKTagBaseC *tag) { return tag && tag->GetLong(0) != 0; }

// The own values of the other format tags, as a value sent to the device
// reads them: their driver values read this tag's (a read on the scan
// thread is a driver read), and PhotoMetric's is a kind, not the user's value.
LONG own_value(SDKTagBaseC *tag, LONG absent) { return tag ? tag->UserGetLong(0) : absent; }
LONG own_samples(SDKDriverBaseC &d) { return own_value(d.m_tagSamplesPerPixel, 1); }
LONG own_bits(SDKDriverBaseC &d) { return own_value(d.m_tagBitsPerSample, 1); }
LONG own_photometric(SDKDriverBaseC &d) { return own_value(d.m_tagPhotoMetric, TIFF_PHOTOMETRIC_WHITE_IS_ZERO); }

// A palette of 4 or 8 bits made from scanned colour, where the driver makes
// palettes: the device is sent the colour kind, three samples and
// ScanBitsPerPixel's bits over them. The three decide it alike, from the
// own values.
bool palette_from_colour(SDKDriverBaseC &d)
{
    const LONG b = own_bits(d);
    return d.IsPaletteOutputPossible() && own_photometric(d) == TIFF_PHOTOMETRIC_PALETTE && own_samples(d) == 1 &&
           (b == 4 || b == 8);
}

// The filter-chain, patch-code or bar-code switch is on: no compression.
bool code_filters_on(SDKDriverBaseC &d)
{
    return switch_on(d.m_tagFilterChainEnabled) || switch_on(d.m_tagPatchcodeEnabled) ||
           switch_on(d.m_tagBarcodeEnabled);
}

// The modes offered: the mask without the bits the ModeLimit tag withholds.
DWORD effective_modes(SDKDriverBaseC &d) { return d.m_modeMask & ~DWORD(SDKStdValue(d.m_tagModeLimit, 0)); }
// A limit that names only modes the driver lacks changes nothing, and the choices then keep using
// the capability lists. A mask of 0x81 with a limit of 0x100 is not limited; with a limit of 0x80
// it is, and 0x01 remains.
bool mode_limited(SDKDriverBaseC &d) { return d.m_tagModeLimit && effective_modes(d) != d.m_modeMask; }

// The range test keeps the shift defined; a depth of 0 asks for bit -1 and gets false.
bool has_bit(DWORD mask, LONG bit) { return bit >= 0 && bit < 32 && (mask >> bit) & 1; }

// A copy of a capability list that leaves out every entry v.
template <class List> void attach_without(SDKChoiceHolderC &holder, const List &list, LONG v)
{
    SDKStdOwnedListC &out = SDKStdAttachList(holder, kWithoutCapacity);
    for (LONG i = 0; i < list.Count(); ++i)
        if (list[i] != v)
            out.Add(list[i]);
}

// Whether the effective modes allow a mode value of the mode list.
bool mode_allowed(DWORD modes, LONG v)
{
    // A mode value holds bits per sample in its lowest byte, samples in the second, the palette
    // method in the third and the scan bits in the top one. SDKTagModeC packs and unpacks the same
    // layout.
    LONG depth = v & 0xFF;
    if (v < 0x300)
        return has_bit(modes, depth - 1);
    // The two middle bytes equal 3 only for three samples without a palette method: 0x308 tests
    // bit 23.
    if (((v >> 8) & 0xFFFF) == 3)
        return has_bit(modes, depth + 15);
    // The top byte is masked off, so a palette matches whatever depth it is scanned from:
    // 0x0C030108, an 8-bit palette from 12 scan bits, is compared as 0x30108.
    switch (v & 0xFFFFFF) {
    case 0x20108:
        return (modes & kMaskOptimized) != 0;
    case 0x30108:
        return (modes & kMaskPalette8) != 0;
    case 0x30104:
        return (modes & kMaskPalette4) != 0;
    default:
        return false;
    }
}

// Shifting by 31 would overflow a 32-bit signed value, so depths outside 0 to 30 give 0.
LONG power_of_two(LONG n) { return n >= 0 && n < 31 ? LONG(1) << n : 0; }

} // namespace

namespace sdkstd {

bool IsCompressionGroup3(SDKDriverBaseC &d) { return compression(d) == TIFF_COMPRESSION_GROUP3; }
bool IsThreeSamples(SDKDriverBaseC &d) { return samples(d) == 3; }
bool IsBilevel(SDKDriverBaseC &d) { return d.IsImageKind(0); }
bool HasGroup3(SDKDriverBaseC &d) { return d.m_caps.group3OneD || d.m_caps.group3TwoD; }
bool IsPaletteReduction(SDKDriverBaseC &d)
{
    return (d.m_paletteBits & 1) && photometric(d) == TIFF_PHOTOMETRIC_PALETTE;
}

void ChoiceSamplesPerPixel(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    // These dialog tests come before the mode limit, so the limit has no say where one sample is
    // forced.
    if ((d.m_caps.colourDepths.Count() == 0 && d.IsDialogStdFmts()) || d.IsDialogBin())
        return SDKStdAttachValue(holder, 1);
    if (mode_limited(d)) {
        DWORD modes = effective_modes(d);
        SDKStdOwnedListC &list = SDKStdAttachList(holder, 2);
        // Palette modes count as one sample, because each pixel of a palette image is a single
        // index.
        if (modes & (kMaskOneSample | kMaskPalettes))
            list.Add(1);
        if (modes & kMaskThreeSamples)
            list.Add(3);
        // A limit that withholds everything still leaves one value to choose; the other limited
        // choices fall back in the same way.
        if (list.Empty())
            list.Add(1);
        return;
    }
    SDKStdAttachCapsList(holder, d.m_caps.sampleCounts);
}

void ChoiceBitsPerSample(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    // The choice depends on the present sample count, so samples must be set before bits.
    bool colour = samples(d) != 1;
    if (d.IsDialogBin())
        return SDKStdAttachValue(holder, 1);
    if (d.IsDialogStdFmts())
        return colour ? SDKStdAttachCapsList(holder, d.m_caps.stdColourDepths)
                      : SDKStdAttachCapsList(holder, d.m_caps.stdGrayDepths);
    if (mode_limited(d)) {
        DWORD modes = effective_modes(d);
        // Moving the colour bits down by 16 lets both kinds use bit n - 1 for n bits: 0x00800000
        // becomes 0x80, which is depth 8.
        DWORD depths = colour ? (modes & kMaskThreeSamples) >> 16 : modes & kMaskOneSample;
        // Palettes have one sample, so their depths join the gray ones: 0x80 is the bit of depth
        // 8, and 0x08 below is that of depth 4. Merging bits rather than list entries keeps a
        // depth that is both gray and palette from appearing twice.
        if (!colour && (modes & (kMaskPalette8 | kMaskOptimized)))
            depths |= 0x80;
        if (!colour && (modes & kMaskPalette4))
            depths |= 0x08;
        SDKStdOwnedListC &list = SDKStdAttachList(holder, 16);
        for (LONG n = 1; n <= 16; ++n)
            if (has_bit(depths, n - 1))
                list.Add(n);
        if (list.Empty())
            list.Add(1);
        return;
    }
    colour ? SDKStdAttachCapsList(holder, d.m_caps.colourDepths) : SDKStdAttachCapsList(holder, d.m_caps.grayDepths);
}

void ChoiceMode(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    const auto &modes = d.m_caps.modes;
    if (d.IsDialogBin()) {
        // Only the first mode is offered. The count also guards the read of modes[0], which an
        // empty list does not have.
        LONG n = modes.Count() > 0 ? 1 : 0;
        holder.Attach(new SDKChoiceLongListC(n, modes.Data(), n ? modes[0] : 0));
        return;
    }
    if (d.IsDialogStdFmts())
        return SDKStdAttachCapsList(holder, d.m_caps.stdModes);
    if (d.IsDialogPalette())
        return SDKStdAttachCapsList(holder, modes);
    if (mode_limited(d)) {
        // In the layout of the mode value this is 0x302, three samples of 2 bits; it is left out
        // even where the mask has its bit.
        constexpr LONG kNeverTaken = 770;
        DWORD allowed = effective_modes(d);
        SDKStdOwnedListC &list = SDKStdAttachList(holder, modes.Capacity());
        for (LONG i = 0; i < modes.Count(); ++i)
            if (modes[i] != kNeverTaken && mode_allowed(allowed, modes[i]))
                list.Add(modes[i]);
        if (list.Empty())
            list.Add(SDK_MODE_BLACK_WHITE);
        return;
    }
    // Palette modes are dropped by shortening the count, so they must stand at the end of the
    // list: nine modes of which four are palettes offer the first five. A palette count above the
    // total gives an empty choice.
    LONG n = modes.Count() - d.m_caps.paletteModeCount;
    if (n < 0)
        n = 0;
    holder.Attach(new SDKChoiceLongListC(n, modes.Data(), n ? modes[0] : 0));
}

void ChoiceCompression(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    const SDKCapabilitiesC &c = d.m_caps;
    // The code filters are tested first, so they rule out compression for rotated images too.
    if (code_filters_on(d))
        return SDKStdAttachValue(holder, TIFF_COMPRESSION_NONE);
    if (d.GetRelativeOrientation() != 1) {
        static const LONG rotated[] = {TIFF_COMPRESSION_NONE, TIFF_COMPRESSION_GROUP4};
        // The count selects how much of the array is offered: Group 4 is added only if the device
        // has it and the image is of kind 0. DriverGetLong of the compression tag later looks for
        // it in the choice.
        LONG n = c.group4 && d.IsImageKind(0) ? 2 : 1;
        holder.Attach(new SDKChoiceLongListC(n, rotated, TIFF_COMPRESSION_NONE));
        return;
    }
    // The tests below run from special to general and each one returns, so a later test sees only
    // what the earlier ones let pass.
    LONG s = samples(d), b = bits(d);
    const auto &bitonal = c.compressions[SDK_KIND_BITONAL];
    const auto &gray = c.compressions[SDK_KIND_GRAY];
    const auto &colour = c.compressions[SDK_KIND_COLOUR];
    // Gray of 8 bits is settled here and keeps JPEG if its list has it; only JBIG is taken out.
    if (s == 1 && b == 8)
        return attach_without(holder, gray, TIFF_COMPRESSION_JBIG);
    // Depth 8 has already returned, so on a JPEG device this takes JPEG from each other one-sample
    // depth, bitonal included.
    if (c.jpeg && s == 1)
        return attach_without(holder, b == 1 ? bitonal : gray, TIFF_COMPRESSION_JPEG);
    // Reached for one sample only when the device has no JPEG. Depths above 4 lose JBIG, while 2
    // and 3 bits are offered nothing else by the next test.
    if (c.jbigGray && s == 1 && b > 4)
        return attach_without(holder, gray, TIFF_COMPRESSION_JBIG);
    if (c.jbigGray && s == 1 && (b == 2 || b == 3))
        return SDKStdAttachValue(holder, TIFF_COMPRESSION_JBIG);
    // Three samples of 8 bits fall through to the next test and get the whole colour list, JPEG
    // included.
    if (c.jpeg && s == 3 && b != 8)
        return attach_without(holder, colour, TIFF_COMPRESSION_JPEG);
    if (s == 3)
        return SDKStdAttachCapsList(holder, colour);
    SDKStdAttachCapsList(holder, b != 1 ? gray : bitonal);
}

void ChoiceGroup3Options(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    static const LONG both[] = {0, 1};
    // With neither form available the answer is 0, the same as for one-dimensional coding alone.
    if (d.m_caps.group3OneD && d.m_caps.group3TwoD)
        holder.Attach(new SDKChoiceLongListC(2, both, 0));
    else
        SDKStdAttachValue(holder, d.m_caps.group3TwoD ? 1 : 0);
}

void ChoicePhotoMetric(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    const SDKCapabilitiesC &c = d.m_caps;
    LONG s = samples(d), b = bits(d);
    // The sample count outranks everything else here, so no compression or palette test is made
    // for colour.
    if (s == 3)
        return SDKStdAttachValue(holder, TIFF_PHOTOMETRIC_RGB);
    if (b == 1) {
        // JBIG turns the polarity of a bitonal image to black as zero if the device has bitonal
        // JBIG; otherwise white is zero.
        bool jbig = c.jbigBitonal && compression(d) == TIFF_COMPRESSION_JBIG;
        return SDKStdAttachValue(holder, jbig ? TIFF_PHOTOMETRIC_BLACK_IS_ZERO : TIFF_PHOTOMETRIC_WHITE_IS_ZERO);
    }
    if (s == 1 && c.jpegGray && compression(d) == TIFF_COMPRESSION_JPEG)
        return SDKStdAttachValue(holder, TIFF_PHOTOMETRIC_BLACK_IS_ZERO);
    if (compression(d) == TIFF_COMPRESSION_JBIG)
        return SDKStdAttachValue(holder, TIFF_PHOTOMETRIC_BLACK_IS_ZERO);
    // A palette of 4 bits needs the 3-bit colour flag and one of 8 bits the 6-bit flag. As the
    // compression tests come first, a palette is not offered while JBIG is the compression.
    if ((d.m_paletteBits & 1) && d.IsDialogPalette() && ((b == 4 && d.m_colour3Bit) || (b == 8 && d.m_colour6Bit))) {
        static const LONG palette[] = {TIFF_PHOTOMETRIC_WHITE_IS_ZERO, TIFF_PHOTOMETRIC_PALETTE};
        holder.Attach(new SDKChoiceLongListC(2, palette, TIFF_PHOTOMETRIC_WHITE_IS_ZERO));
        return;
    }
    // This returns before the mode limit is looked at, so 4-bit gray on such a device has one
    // value whatever the limit says.
    if (s == 1 && b == 4 && c.jbigGray)
        return SDKStdAttachValue(holder, TIFF_PHOTOMETRIC_WHITE_IS_ZERO);
    if (mode_limited(d)) {
        DWORD modes = effective_modes(d);
        SDKStdOwnedListC &list = SDKStdAttachList(holder, 3);
        // Any one-sample mode brings in white as zero; 8 bits on a device with gray JPEG also get
        // black as zero, so that the value JPEG demands is in the list beforehand.
        if (modes & kMaskOneSample) {
            list.Add(TIFF_PHOTOMETRIC_WHITE_IS_ZERO);
            if (b == 8 && c.jpegGray)
                list.Add(TIFF_PHOTOMETRIC_BLACK_IS_ZERO);
        }
        if (modes & kMaskPalettes)
            list.Add(TIFF_PHOTOMETRIC_PALETTE);
        if (list.Empty())
            list.Add(TIFF_PHOTOMETRIC_WHITE_IS_ZERO);
        return;
    }
    SDKStdAttachValue(holder, TIFF_PHOTOMETRIC_WHITE_IS_ZERO);
}

void ChoicePlanarConfiguration(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    SDKStdAttachCapsList(holder, d.m_caps.planar);
}

void ChoiceColorReductMethod(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    // Bit 1 opens method 2, which the mode value reports as an optimized palette. The default is 3
    // either way.
    if (d.m_paletteBits & 2)
        SDKStdAttachRange(holder, 2, 3, 1, 3);
    else
        SDKStdAttachValue(holder, 3);
}

void ChoiceDither(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    const auto &items = d.m_caps.dithers;
    LONG n = LONG(items.size());
    // An empty list has no first item, so a default-made one stands in as the default.
    holder.Attach(new SDKChoiceAsciiListC(n, items.data(), n ? items[0] : SDKChoiceAsciiItemC()));
}

// Three colour planes of 16 or 256 entries.
void ChoiceColorMap(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    // Three planes of 16 make 48 elements and three of 256 make 768; a depth other than 4 gets the
    // larger count.
    SDKStdAttachRange(holder, 0, 65535, 1, 0, bits(d) == 4 ? 48 : 768);
}

void ChoiceScanBitsPerPixel(SDKTagBaseC &, SDKDriverBaseC &d, SDKChoiceHolderC &holder)
{
    LONG s = samples(d), b = bits(d);
    bool palette = photometric(d) == TIFF_PHOTOMETRIC_PALETTE;
    if (s == 1 && b == 8 && palette) {
        // The values are totals over three samples: 6 is 3 x 2 bits and 12 is 3 x 4 bits. As 12 is
        // added after 6, taking the last entry as default prefers the deeper scan.
        SDKStdOwnedListC &list = SDKStdAttachList(holder, kScanBitsCapacity);
        if (d.m_caps.colour2Bit)
            list.Add(6);
        for (LONG i = 0; i < d.m_caps.colourDepths.Count(); ++i)
            if (d.m_caps.colourDepths[i] == 4)
                list.Add(12);
        list.SetDefault(list.Last());
        return;
    }
    // A 4-bit palette is scanned with one bit for each of three samples, hence 3. Otherwise the
    // total is plain multiplication: 8 bits by 3 samples gives 24.
    SDKStdAttachValue(holder, s == 1 && b == 4 && palette ? 3 : b * s);
}

} // namespace sdkstd

// ---- values sent to the device ----

LONG SDKTagSamplesPerPixelC::DriverGetLong(LONG index)
{
    return ReadBothWindows([&] {
        LONG own = SDKTagLongC::DriverGetLong(index);
        // For an 8-bit palette from 12 scan bits, the user's values stay at one sample of 8 bits.
        // The device is sent 3 samples here, 12 / 3 = 4 bits by the next tag and the colour kind
        // by PhotoMetric.
        return palette_from_colour(Driver()) ? LONG(3) : own;
    });
}

LONG SDKTagBitsPerSampleC::DriverGetLong(LONG index)
{
    return ReadBothWindows([&] {
        SDKDriverBaseC &d = Driver();
        LONG own = SDKTagLongC::DriverGetLong(index);
        if (palette_from_colour(d)) {
            // Its own value too: its check read rules on this tag's value.
            if (d.m_tagScanBitsPerPixel)
                return own_value(d.m_tagScanBitsPerPixel, 0) / 3;
            // Without a ScanBitsPerPixel tag, a 4-bit palette is sent as one bit per sample, which
            // agrees with the 3 scan bits of its choice; 8 bits stay 8.
            return own == 4 ? LONG(1) : own;
        }
        if (own_samples(d) != 1)
            return own;
        // Where the capability flag is set, 4-bit gray is sent to the device as 8 bits; colour has
        // already returned with its own depth.
        return own == 4 && d.m_caps.gray4BitStandard ? LONG(8) : own;
    });
}

LONG SDKTagCompressionC::DriverGetLong(LONG index)
{
    return ReadBothWindows([&] {
        SDKDriverBaseC &d = Driver();
        LONG own = SDKTagLongC::DriverGetLong(index);
        // The stored value holds only without code filters and rotation. Either of them may have
        // come on after the compression was set, so the value is worked out again below.
        if (!code_filters_on(d) && d.GetRelativeOrientation() == 1)
            return own;
        SDKChoiceHolderC holder;
        GetChoice(holder);
        SDKChoiceAnyC &choice = holder.Ref();
        bool group4 = false;
        // The choice is asked rather than the capability data, so what is sent agrees with what is
        // offered. A choice that is not a list leaves Group 4 out.
        if (choice.GetFlags() & SDK_CHOICE_LIST)
            for (LONG i = 0; i < choice.GetCount(); ++i)
                group4 = group4 || choice.GetLong(i) == TIFF_COMPRESSION_GROUP4;
        return group4 && d.IsImageKind(0) ? TIFF_COMPRESSION_GROUP4 : TIFF_COMPRESSION_NONE;
    });
}

// The kind value of the image: bitonal, gray, or colour (also a palette
// made from scanned colour).
LONG SDKTagPhotoMetricC::DriverGetLong(LONG)
{
    return ReadBothWindows([&] {
        SDKDriverBaseC &d = Driver();
        // Gray is what remains for one sample of 2 bits or more that is not a palette made from
        // colour.
        LONG kind = SDK_KIND_GRAY;
        if (own_samples(d) == 3)
            kind = SDK_KIND_COLOUR;
        else if (own_bits(d) < 2)
            kind = SDK_KIND_BITONAL;
        else if (palette_from_colour(d))
            kind = SDK_KIND_COLOUR;
        // The result is the capability data's own code for the kind and not a TIFF photometric
        // value, so it must not be compared with one.
        return d.m_caps.kindValues[kind];
    });
}

// The fill order comes from the device alone; a value set by the user does not change it.
LONG SDKTagFillOrderC::DriverGetLong(LONG) { return Driver().m_caps.fillOrder; }

LONG SDKTagPlanarConfigurationC::DriverGetLong(LONG index)
{
    LONG own = SDKTagLongC::DriverGetLong(index);
    if (own != TIFF_PLANAR_CHUNKY)
        return own;
    // The fix-up layers interleave the lines of a device without chunky data.
    return Driver().m_caps.chunky ? TIFF_PLANAR_CHUNKY : TIFF_PLANAR_LINES;
}

// ---- mode ----

LONG SDKTagModeC::GetLong(LONG index)
{
    SDKDriverBaseC &d = Driver();
    // Each part is cut to its byte so that it cannot spill into the next: three samples of 8 bits
    // give 0x308.
    LONG v = (bits(d, index) & 0xFF) | (samples(d, index) & 0xFF) << 8;
    if (photometric(d) != TIFF_PHOTOMETRIC_PALETTE)
        return v;
    // Method 2 returns without scan bits, so an optimized 8-bit palette reads as exactly 0x20108.
    if (d.m_tagColorReductMethod && d.m_tagColorReductMethod->GetLong(0) == 2)
        return v | 0x20000;
    v |= 0x30000;
    // The shift is done unsigned, because a value of 128 or more would reach the sign bit. With 12
    // scan bits an 8-bit palette reads 0x0C030108.
    if (d.m_tagScanBitsPerPixel)
        v |= LONG(DWORD(d.m_tagScanBitsPerPixel->GetLong(0)) << 24);
    return v;
}

// Plain sets of the tags the mode is made of.
void SDKTagModeC::SetLong(LONG index, LONG value)
{
    SDKDriverBaseC &d = Driver();
    LONG sampleCount = (value >> 8) & 0xFF;
    LONG palette = (value >> 16) & 0xFF;
    // The order follows the choices: the choice of bits reads the samples, that of PhotoMetric
    // reads both, and that of ScanBitsPerPixel reads all three. Setting a later tag first would
    // have it judged by the old format.
    if (d.m_tagSamplesPerPixel)
        d.m_tagSamplesPerPixel->UserSetLong(index, sampleCount);
    if (d.m_tagBitsPerSample)
        d.m_tagBitsPerSample->UserSetLong(index, value & 0xFF);
    // Three samples win over the palette byte, so a palette is set only for other sample counts.
    LONG photo = sampleCount == 3 ? TIFF_PHOTOMETRIC_RGB
                 : palette != 0   ? TIFF_PHOTOMETRIC_PALETTE
                                  : TIFF_PHOTOMETRIC_WHITE_IS_ZERO;
    if (d.m_tagPhotoMetric)
        d.m_tagPhotoMetric->UserSetLong(0, photo);
    // The top byte means scan bits only for a palette; other modes leave that tag untouched.
    if (photo == TIFF_PHOTOMETRIC_PALETTE && d.m_tagScanBitsPerPixel)
        d.m_tagScanBitsPerPixel->UserSetLong(0, (value >> 24) & 0xFF);
    if (d.m_tagColorReductMethod)
        d.m_tagColorReductMethod->UserSetLong(0, palette);
}

size_t SDKTagModeC::GetParts(SDKTagBaseC *parts[kMaxParts])
{
    SDKDriverBaseC &d = Driver();
    // Entries are null for tags the driver lacks, yet the count stays 4, so a caller has to test
    // each one.
    parts[0] = d.m_tagSamplesPerPixel;
    parts[1] = d.m_tagBitsPerSample;
    parts[2] = d.m_tagPhotoMetric;
    parts[3] = d.m_tagColorReductMethod;
    return 4;
}

const char *SDKTagModeC::GetChoiceText(LONG index, LONG)
{
    // One buffer per thread serves all mode tags: the returned text lasts until the next call on
    // the same thread, and a caller that needs it longer must copy it.
    thread_local char text[SDK_TEMP_BUFFER_SIZE];
    SDKChoiceHolderC holder;
    GetChoice(holder);
    LONG v = holder.Ref().GetLong(index);
    LONG depth = v & 0xFF;
    // The palette byte picks the wording: 0x108 reads "256-level Gray", 0x308 "24-bit Color",
    // 0x20108 "256-Color Optimized Palette" and 0x0C030108 "12-Bit Color -> 8-Bit Palette".
    switch ((v >> 16) & 0xFF) {
    case 0:
    case 1:
        if (v == SDK_MODE_BLACK_WHITE)
            SDKStdFormatText(this, text, sizeof text, "Black and White");
        else if (v < 0x300)
            SDKStdFormatText(this, text, sizeof text, "%d-level Gray", int(power_of_two(depth)));
        else
            SDKStdFormatText(this, text, sizeof text, "%d-bit Color", int(depth * 3));
        break;
    case 2:
        SDKStdFormatText(this, text, sizeof text, "%d-Color Optimized Palette", int(power_of_two(depth)));
        break;
    default:
        SDKStdFormatText(this, text, sizeof text, "%d-Bit Color -> %d-Bit Palette", int((v >> 24) & 0xFF),
                         int(depth));
        break;
    }
    return text;
}

// ---- dither and colour map ----

const char *SDKTagDitherC::GetDisabledValue() { return SDKTagLocalText(this, "None"); }

// A 6 x 6 x 6 colour cube for 8 bits; the eight corners of the colour cube
// in entries 0 to 7 of each plane otherwise.
LONG SDKTagColorMapC::GetLong(LONG index)
{
    // The remainder of a negative index would be negative too, so such an index is answered with
    // 0.
    if (index < 0)
        return 0;
    // The planes of 256 follow each other as red, green and blue, and entry i is 36 x red + 6 x
    // green + blue with steps of 0 to 5. Entry 43 is 36 + 6 + 1, so its elements 43, 299 and 555
    // each give step 1, which is 51.
    if (bits(Driver()) == 8) {
        if (index >= 512)
            return ((index - 512) % 6) * 255 / 5;
        if (index >= 256)
            return (((index - 256) / 6) % 6) * 255 / 5;
        return (index / 36) * 255 / 5;
    }
    // The planes are 16 long here, and the upper half of each is black.
    if (index % 16 >= 8)
        return 0;
    // Planes are tested from the last to the first, so each test needs only a lower bound. The
    // three bits of an entry are red, green and blue from the top: entry 5 is 101 in binary, with
    // red and blue full and green 0.
    if (index >= 32)
        return ((index - 32) % 2) * 65535;
    if (index >= 16)
        return (((index - 16) / 2) % 2) * 65535;
    return index / 4 ? 65535 : 0;
}
