// The photometric layer and the line layer with its bit repacker.

#include "fixup_private.h"

#include "isis_runtime.h"
#include "raise.h"
#include "trace.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD kInvertPiece = 16384; // the run time's invert takes at most this much
constexpr LONGLONG kLineMax = 0x1000000; // longer lines are not a format the layers rework

// Complements the message's bytes in place through the run time.
void invert(SDKMsgDataC *data)
{
    BYTE *p = data->GetData();
    for (LONG done = 0; done < data->byteCount;) {
        DWORD n = DWORD(std::min<LONG>(data->byteCount - done, LONG(kInvertPiece)));
        if (PixInvertBytes(p + done, p + done, n) != 0) {
            SDKPrintfCat(SDK_TRACE_SCAN_APP, "PixInvertBytes failed on %lu bytes", n);
            SDKRaise(PIX_ERR_SOFTWARE);
        }
        done += LONG(n);
    }
}

LONGLONG bytes_of_bits(LONGLONG bits) { return (bits + 7) / 8; }

} // namespace

// ---- layer 4: photometric ----

// Uncompressed RGB is announced as PhotoMetric 2 (complemented when it came
// as 0); one sample with black as zero is complemented to white as zero.
// The layer works on the windows it complements.
bool SDKPhotometricQueueC::Decide()
{
    if (m_format.compression != TIFF_COMPRESSION_NONE)
        return false;
    if (m_format.samples == 3) {
        m_out.Announce(ISIS_TAG_PHOTOMETRIC, 2);
        return m_format.photometric == 0;
    }
    if (m_format.samples == 1 && m_format.photometric == 1) {
        m_out.Announce(ISIS_TAG_PHOTOMETRIC, 0);
        return true;
    }
    return false;
}

SDKMsgC *SDKPhotometricQueueC::Work(SDKMsgDataC *data)
{
    invert(data);
    return data;
}

void SDKFixFormatC::Watch(SDKMsgC *m)
{
    switch (fix_long_tag(m)) {
    case ISIS_TAG_SAMPLES_PER_PIXEL:
        samples = fix_long_value(m);
        break;
    case ISIS_TAG_BITS_PER_SAMPLE:
        bits = fix_long_value(m);
        break;
    case ISIS_TAG_COMPRESSION:
        compression = fix_long_value(m);
        break;
    case ISIS_TAG_PLANAR:
        planar = fix_long_value(m);
        break;
    case ISIS_TAG_IMAGE_WIDTH:
        width = fix_long_value(m);
        break;
    case ISIS_TAG_PHOTOMETRIC:
        photometric = fix_long_value(m);
        break;
    default:
        break;
    }
}

// ---- the bit repacker ----

LONG SDKBitRepacker::LineBytes(LONG offset, LONG gap, LONG bits, LONG width, LONG round)
{
    LONGLONG n = bytes_of_bits(LONGLONG(offset) + LONGLONG(bits + gap) * width - gap);
    if (round > 1)
        n = (n + round - 1) / round * round;
    return LONG(n);
}

void SDKBitRepacker::Reset()
{
    m_inOffset = m_inGap = m_outOffset = m_outGap = 0;
    m_inLineActive = false;
    m_inLine = m_outLine = 0;
}

void SDKBitRepacker::Setup(LONG width, LONG bits, LONG inAlign, LONG outRound)
{
    m_width = width;
    m_bits = bits;
    m_inAlign = inAlign > 0 ? inAlign : 1;
    m_outRound = outRound > 0 ? outRound : 1;
    const DWORD ones = bits >= 32 ? 0xFFFFFFFFu : (DWORD(1) << bits) - 1;
    for (LONG i = 0; i < 32; ++i) {
        LONG shift = 32 - bits - i;
        m_masks[i] = shift >= 0 ? ones << shift : ones >> -shift;
    }
    SetInputLayout(m_inOffset, m_inGap);
    SetOutputLayout(m_outOffset, m_outGap);
}

void SDKBitRepacker::SetInputLayout(LONG bitOffset, LONG gapBits)
{
    m_inOffset = bitOffset;
    m_inGap = gapBits;
    m_inLine = LineBytes(bitOffset, gapBits, m_bits, m_width, m_inAlign);
}

void SDKBitRepacker::SetOutputLayout(LONG bitOffset, LONG gapBits)
{
    m_outOffset = bitOffset;
    m_outGap = gapBits;
    m_outLine = LineBytes(bitOffset, gapBits, m_bits, m_width, m_outRound);
}

int SDKBitRepacker::Process(const BYTE *&in, const BYTE *end, BYTE *line)
{
    if (!m_inLineActive) {
        m_inLineActive = true;
        m_samplesLeft = m_width;
        m_inBytesLeft = m_inLine;
        m_bitBuffer = 0;
        m_bitCount = 0;
        m_outBit = m_outOffset;
        m_skipBits = m_inOffset;
    }
    if (m_bits == 8 && m_outGap == 16 && m_inGap == 0 && m_inOffset == 0) {
        // Every input byte to every third output byte.
        LONG n = std::min<LONG>(m_samplesLeft, LONG(end - in));
        SDKFixKernels().spread3(in, line + m_outBit / 8, n);
        in += n;
        m_inBytesLeft -= n;
        m_samplesLeft -= n;
        m_outBit += 24 * n;
        if (m_samplesLeft > 0)
            return 1;
        LONG first = (m_outBit - 24) / 8 + 1; // behind the last sample written
        if (m_width > 0 && first < m_outLine)
            memset(line + first, 0, size_t(m_outLine - first));
    } else {
        while (m_samplesLeft > 0) {
            while (m_bitCount <= 24 && m_inBytesLeft > 0 && in < end) {
                m_bitBuffer |= DWORD(*in++) << (24 - m_bitCount);
                m_bitCount += 8;
                --m_inBytesLeft;
            }
            if (m_skipBits > 0) {
                LONG skip = std::min(m_skipBits, m_bitCount);
                m_bitBuffer = skip >= 32 ? 0 : m_bitBuffer << skip;
                m_bitCount -= skip;
                m_skipBits -= skip;
                if (m_skipBits > 0) {
                    if (in == end)
                        return 1;
                    if (m_inBytesLeft == 0)
                        break; // the line's bytes end before its samples
                }
                continue;
            }
            if (m_bitCount < m_bits) {
                if (m_inBytesLeft == 0)
                    break;
                return 1;
            }
            DWORD sample = (m_bitBuffer & m_masks[0]) >> (32 - m_bits);
            m_bitBuffer <<= m_bits;
            m_bitCount -= m_bits;
            m_skipBits = m_inGap;
            // OR the sample's bits in at the output bit position.
            LONG bit = m_outBit & 7;
            DWORD word = sample << (32 - m_bits - bit);
            BYTE *o = line + m_outBit / 8;
            for (LONG used = 0; used < bit + m_bits; used += 8, word <<= 8)
                *o++ |= BYTE(word >> 24);
            m_outBit += m_bits + m_outGap;
            --m_samplesLeft;
        }
    }
    // The rest of the input line is its alignment padding.
    LONG skip = std::min<LONG>(m_inBytesLeft, LONG(end - in));
    in += skip;
    m_inBytesLeft -= skip;
    if (m_inBytesLeft > 0)
        return 1;
    m_inLineActive = false;
    return 0;
}

// ---- layer 3: lines ----

// The line alignment is the layer's control value.
bool SDKLineQueueC::Decide()
{
    m_mode = kPass;
    const LONG alignment = m_control;
    if (m_format.width < 1 || m_format.bits < 1 || m_format.samples < 1)
        return false;
    if (m_format.samples == 3 && m_format.compression == TIFF_COMPRESSION_NONE && m_format.planar == TIFF_PLANAR_LINES) {
        LONGLONG chunky = bytes_of_bits(LONGLONG(m_format.width) * 3 * m_format.bits);
        if (m_format.bits > 16 || chunky > kLineMax)
            return false;
        m_out.Announce(ISIS_TAG_PLANAR, 1);
        m_mode = kInterleave;
        m_chunkyLine = LONG(chunky);
        m_out.Shape(std::max(SDK_DATA_LARGE, m_chunkyLine), m_format.bits != 8, m_chunkyLine);
        m_repacker.Reset();
        m_repacker.Setup(m_format.width, m_format.bits, alignment, m_chunkyLine);
        m_repacker.SetInputLayout(0, 0);
        m_repacker.SetOutputLayout(0, 2 * m_format.bits);
        m_plane = 0;
        return true;
    }
    LONGLONG line = bytes_of_bits(LONGLONG(m_format.width) * m_format.bits * (m_format.planar == TIFF_PLANAR_LINES ? 1 : m_format.samples));
    if (m_format.compression != TIFF_COMPRESSION_NONE || alignment <= 1 || line > kLineMax)
        return false;
    LONG pad = alignment - LONG(line % alignment);
    if (pad == alignment)
        return false;
    m_mode = kStrip;
    m_strip.Start(LONG(line), pad);
    return true;
}

SDKMsgC *SDKLineQueueC::Work(SDKMsgDataC *data)
{
    if (m_mode == kInterleave) {
        Interleave(data);
        return nullptr;
    }
    Strip(data);
    return data;
}

// Keeps the line bytes, drops the pad bytes, in place; the place within a
// line carries over to the next message.
void SDKLineQueueC::Strip(SDKMsgDataC *data) { data->byteCount = m_strip.Compact(data->GetData(), data->byteCount); }

// Plane lines in, chunky lines out: the three planes of a line write into
// the same output line, each at its own bit offset.
void SDKLineQueueC::Interleave(SDKMsgDataC *data)
{
    const BYTE *in = data->GetData();
    const BYTE *end = in + std::max<LONG>(data->byteCount, 0);
    while (in < end) {
        if (m_repacker.Process(in, end, m_out.Room()) != 0)
            break;
        if (++m_plane == 3) {
            m_plane = 0;
            m_out.Wrote(m_chunkyLine);
        }
        m_repacker.SetOutputLayout(m_plane * m_format.bits, 2 * m_format.bits);
    }
    delete data;
}

// Only complete chunky lines count; a line still missing planes is dropped.
void SDKLineQueueC::Finish()
{
    if (m_mode != kInterleave)
        return;
    m_plane = 0;
    m_repacker.Reset();
    m_repacker.Setup(m_format.width, m_format.bits, m_control, m_chunkyLine);
    m_repacker.SetOutputLayout(0, 2 * m_format.bits);
}

template class SDKFixLayerT<SDKPhotometricQueueC, SDKRGBOrderQueueC>;
template class SDKFixLayerT<SDKLineQueueC, SDKPhotometricQueueC>;
