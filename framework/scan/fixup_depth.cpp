// The outer fix-up layers: 8-bit grey packed into 4 bits, and colour
// reduced to a palette.

#include "fixup_private.h"

#include "raise.h"
#include "trace.h"

#include <algorithm>

namespace {

constexpr WORD kLevels4[] = {0, 21845, 43690, 65535};
constexpr WORD kLevels6[] = {0, 13107, 26214, 39321, 52428, 65535};
// A 4-bit sample's nearest of the six levels.
constexpr WORD kLevelOf4Bit[] = {0,     0,     13107, 13107, 13107, 26214, 26214, 26214,
                                 39321, 39321, 39321, 52428, 52428, 52428, 65535, 65535};

// A sample's sixth, 0 to 5.
constexpr LONG sixth(BYTE value) { return value * 6 / 256; }

// Index of a level in a level table (the table holds it).
LONG level_index(const WORD *levels, LONG count, WORD value)
{
    for (LONG i = 0; i < count; ++i)
        if (levels[i] == value)
            return i;
    return -1;
}

} // namespace

// ---- layer 2: grey packing ----

bool SDKGray4QueueC::Decide()
{
    if (m_format.samples != 1 || m_format.bits != 8 || m_format.compression != TIFF_COMPRESSION_NONE || m_control == 0)
        return false;
    m_out.Announce(ISIS_TAG_BITS_PER_SAMPLE, 4);
    m_out.Shape(SDK_DATA_LARGE, false);
    m_lineWidth = std::max<LONG>(m_format.width, 1);
    m_pixels = 0;
    m_carried = false;
    return true;
}

void SDKGray4QueueC::Finish()
{
    if (m_carried) {
        m_out.Put(m_nibble);
        m_carried = false;
    }
}

// Two pixels a byte, the first in the high nibble; a line ends its last
// byte; a pixel whose pair is in the next message waits as a nibble. The
// bytes go in runs that fit both the line and the output message.
SDKMsgC *SDKGray4QueueC::Work(SDKMsgDataC *data)
{
    const BYTE *p = data->GetData();
    LONG n = data->byteCount;
    while (n > 0) {
        BYTE *const start = m_out.Room();
        BYTE *o = start;
        const LONG fits = 2 * m_out.Left() - (m_carried ? 1 : 0);
        const LONG k = std::min(std::min(n, m_lineWidth - m_pixels), fits);
        LONG i = 0;
        if (m_carried) {
            *o++ = BYTE(m_nibble | (p[0] >> 4));
            m_carried = false;
            i = 1;
        }
        const LONG pairs = (k - i) / 2;
        SDKFixKernels().gray4(p + i, o, pairs);
        o += pairs;
        i += 2 * pairs;
        if (i < k) {
            m_nibble = BYTE(p[i] & 0xF0);
            m_carried = true;
        }
        m_pixels += k;
        p += k;
        n -= k;
        m_out.Wrote(LONG(o - start));
        if (m_pixels == m_lineWidth) {
            m_pixels = 0;
            Finish();
        }
    }
    delete data;
    return nullptr;
}

// ---- layer 1: palette ----

// The table from a pixel's bits to its palette index: 6 bits are three
// 2-bit samples on four levels, 12 bits three 4-bit samples on six levels.
// The palette holds every colour the table can ask for; one it lacks is a
// fault (-4433).
void SDKPaletteQueueC::BuildPaletteLookup(LONG indexBits)
{
    if (m_lookupBits == indexBits)
        return;
    WORD palette[256][3] = {};
    const bool six = indexBits == 6;
    const LONG levels = six ? 4 : 6;
    const WORD *level = six ? kLevels4 : kLevels6;
    for (LONG i = 0; i < levels * levels * levels; ++i) {
        palette[i][0] = level[i / (levels * levels)];
        palette[i][1] = level[(i / levels) % levels];
        palette[i][2] = level[i % levels];
    }
    const LONG fieldBits = indexBits / 3, fieldMask = (1 << fieldBits) - 1;
    std::vector<BYTE> table(size_t(1) << indexBits);
    for (LONG i = 0; i < LONG(table.size()); ++i) {
        WORD want[3];
        LONG index = 0;
        for (LONG c = 0; c < 3; ++c) {
            LONG field = (i >> (fieldBits * (2 - c))) & fieldMask;
            want[c] = six ? kLevels4[field] : kLevelOf4Bit[field];
            index = index * levels + level_index(level, levels, want[c]);
        }
        if (palette[index][0] != want[0] || palette[index][1] != want[1] || palette[index][2] != want[2])
            SDKRaise(PIX_ERR_SOFTWARE);
        table[size_t(i)] = BYTE(index);
    }
    m_lookup.swap(table);
    m_lookupBits = indexBits;
}

bool SDKPaletteQueueC::Decide()
{
    if (m_control <= 1 || m_format.samples != 3 ||
        !(m_format.bits == 1 || m_format.bits == 2 || m_format.bits == 4 || m_format.bits == 8))
        return false;
    m_out.Announce(ISIS_TAG_SAMPLES_PER_PIXEL, 1);
    m_out.Announce(ISIS_TAG_BITS_PER_SAMPLE, m_format.bits == 1 ? 4 : 8);
    m_out.Announce(ISIS_TAG_PHOTOMETRIC, 3);
    m_out.Announce(ISIS_TAG_COLOR_MAP, 0);
    m_out.Shape(SDK_DATA_PALETTE, m_format.bits != 8);
    m_carry = m_partial = m_pixels = 0;
    m_bitBuffer = 0;
    m_bitCount = 0;
    m_multiplier = 16;
    if (m_format.bits == 2) {
        m_sampleMask = 0x3F;
        BuildPaletteLookup(6);
    } else if (m_format.bits == 4) {
        m_sampleMask = 0xFFF;
        BuildPaletteLookup(12);
    }
    return true;
}

// Two 3-bit indexes a byte, the first in the high nibble.
void SDKPaletteQueueC::EmitNibble(BYTE index)
{
    if (m_multiplier == 16) {
        m_partial = index * 16;
        m_multiplier = 1;
    } else {
        m_out.Put(BYTE(m_partial + index));
        m_multiplier = 16;
    }
}

// A line ends its output byte and the rest of its last input byte.
void SDKPaletteQueueC::EndLine()
{
    m_pixels = 0;
    Finish();
    LONG rest = m_bitCount % 8;
    m_bitBuffer = rest >= 32 ? 0 : m_bitBuffer << rest;
    m_bitCount -= rest;
}

SDKMsgC *SDKPaletteQueueC::Work(SDKMsgDataC *data)
{
    const BYTE *p = data->GetData();
    const LONG n = data->byteCount;
    if (m_format.bits == 8) {
        LONG i = 0;
        while (i < n && m_carry != 0) { // a triple begun in the last message
            m_partial = m_partial * 6 + sixth(p[i++]);
            if (++m_carry == 3) {
                m_out.Put(BYTE(m_partial));
                m_partial = 0;
                m_carry = 0;
            }
        }
        while (n - i >= 3) { // whole triples, in runs that fit the output message
            BYTE *const o = m_out.Room();
            const LONG k = std::min((n - i) / 3, m_out.Left());
            SDKFixKernels().cube6(p + i, o, k);
            i += 3 * k;
            m_out.Wrote(k);
        }
        for (; i < n; ++i, ++m_carry) // the start of a triple that ends in the next message
            m_partial = m_partial * 6 + sixth(p[i]);
        delete data;
        return nullptr;
    }
    const LONG pixelBits = 3 * m_format.bits;
    const LONG width = std::max<LONG>(m_format.width, 1);
    for (LONG i = 0; i < n;) {
        while (m_bitCount < pixelBits && i < n) {
            m_bitBuffer |= DWORD(p[i++]) << (24 - m_bitCount);
            m_bitCount += 8;
        }
        while (m_bitCount >= pixelBits) {
            DWORD bits = m_bitBuffer >> (32 - pixelBits);
            m_bitBuffer <<= pixelBits;
            m_bitCount -= pixelBits;
            if (m_format.bits == 1)
                EmitNibble(BYTE(bits));
            else
                m_out.Put(m_lookup[bits & m_sampleMask]);
            if (++m_pixels == width)
                EndLine();
        }
    }
    delete data;
    return nullptr;
}

// A line or the window's data ends the output byte of 1-bit samples.
void SDKPaletteQueueC::Finish()
{
    if (m_format.bits == 1 && m_multiplier == 1) {
        m_out.Put(BYTE(m_partial));
        m_multiplier = 16;
    }
}

// ---- the way past the layers ----

// Every layer passes a data message of plane 0 or 4 unchanged while none of
// them works on the window or holds anything for the consumer; such a
// message is taken from the innermost queue without the eight calls of the
// layers' loops. Only the consumer takes messages out, so the head it looked
// at is the one it takes.
bool SDKPaletteQueueC::PassesStraight() const
{
    SDKMsgC *head = PeekHead();
    if (!head || head->GetType() != SDK_MSG_DATA)
        return false;
    const LONG plane = static_cast<SDKMsgDataC *>(head)->plane;
    return (plane == 0 || plane == 4) && SDKFixLayerT<SDKPaletteQueueC, SDKGray4QueueC>::PassesData() &&
           SDKFixLayerT<SDKGray4QueueC, SDKLineQueueC>::PassesData() &&
           SDKFixLayerT<SDKLineQueueC, SDKPhotometricQueueC>::PassesData() &&
           SDKFixLayerT<SDKPhotometricQueueC, SDKRGBOrderQueueC>::PassesData() && SDKRGBOrderQueueC::PassesData() &&
           SDKThreshQueueC::PassesData() && SDKWindowQueueC::PassesData();
}

SDKMsgC *SDKPaletteQueueC::GetBuffer(LONG timeout, SDKYieldProcP yield, LONG category)
{
    if (PassesStraight())
        return GetInnermost(timeout, yield, category);
    return SDKFixLayerT::GetBuffer(timeout, yield, category);
}

template class SDKFixLayerT<SDKGray4QueueC, SDKLineQueueC>;
template class SDKFixLayerT<SDKPaletteQueueC, SDKGray4QueueC>;
