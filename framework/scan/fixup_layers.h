// The data fix-up layers: one class chain, the driver's scan queue m_qScan,
// between what the device delivers and what an ISIS application expects.
// Each layer derives from the next inner one and overrides GetBuffer; the
// work is done while messages are taken out, on the consumer's thread, so
// the layers' state needs no lock. Producers reach the innermost queue only.
//
//   1 SDKPaletteQueueC      colour reduction to a palette   (m_qScan's class)
//   2 SDKGray4QueueC        8-bit to 4-bit grey
//   3 SDKLineQueueC         plane-line interleave, line padding
//   4 SDKPhotometricQueueC  inversion, RGB marking
//   5 SDKRGBOrderQueueC     order of colour-plane messages
//   6 SDKThreshQueueC       software thresholding (not built: control tags only)
//   7 SDKWindowQueueC       holds a window's start until its first data
//   8 SDKScanAheadQueueC    byte and page limits
//
// A layer watches the window's tag messages for the image format, decides
// at the window's first data whether it has work, and then announces the
// changed format with tag messages of its own behind the ones that passed.
#pragma once

#include <array>
#include <vector>

#include "isis_tags.h"
#include "scan_queues.h"

// Private control tags from the driver's ScanForwardTags to the layers.
enum : WORD {
    SDK_TAG_THRESHOLDER = 30775,    // the driver's thresholder binding
    SDK_TAG_THRESH_KEEP = 30776,    // thresholding: keep the scanned data too
    SDK_TAG_THRESH_WINDOW = 30777,  // thresholding: window value
    SDK_TAG_THRESH_PHOTO = 30778,   // thresholding: output PhotoMetric
    SDK_TAG_GRAY4_WANTED = 30779,   // pack 8-bit grey into 4 bits
    SDK_TAG_LINE_ALIGNMENT = 41055, // device line alignment in bytes
};
// Besides them the layers take ColorReductMethod (the palette layer) and
// the filter chain's interface pointer (ISIS_TAG_FILTER_CHAIN_OBJECT).

// True for a private tag number whose value is an address: honoured only
// when the driver itself puts it.
bool SDKIsAddressTag(WORD tag);

class SDKWindowQueueC : public SDKScanAheadQueueC {
public:
    SDKMsgC *GetBuffer(LONG timeout, SDKYieldProcP yield, LONG category) override;
    // Forgets what the layers hold for the consumer (a drain follows); a
    // window end among it counts as finished (FinishedWindow) and discarded.
    virtual void DiscardPending();
    // Window ends that DiscardPending threw away since the last call.
    LONG TakeDiscardedEnds()
    {
        LONG n = m_discardedEnds;
        m_discardedEnds = 0;
        return n;
    }
    // The next message of the innermost queue, past every layer.
    SDKMsgC *GetInnermost(LONG timeout, SDKYieldProcP yield, LONG category)
    {
        return SDKScanAheadQueueC::GetBuffer(timeout, yield, category);
    }

protected:
    void Discard(SDKQueueC &queue);
    void Discard(SDKMsgC *message);

private:
    SDKQueueC m_hold;
    bool m_holding = false;
    LONG m_discardedEnds = 0;
};

class SDKThreshQueueC : public SDKWindowQueueC {
public:
    SDKMsgC *GetBuffer(LONG timeout, SDKYieldProcP yield, LONG category) override;
    // The put of every layer above the window hold: traces and queues.
    void PutBuffer(SDKMsgC *message) override;
    // The put for messages from outside the driver (the scanner-control
    // library's tags, the filter pipe): address-carrying tags are dropped.
    void PutFromOutside(SDKMsgC *message);
};

// The format tags that a layer watches as they pass it (each layer keeps
// its own: a layer below may announce a changed format).
struct SDKFixFormatC {
    LONG samples = 1, bits = 1, compression = TIFF_COMPRESSION_NONE, planar = TIFF_PLANAR_CHUNKY, width = 1728,
         photometric = TIFF_PHOTOMETRIC_WHITE_IS_ZERO;
    // Takes the value of a long tag message of a watched tag.
    void Watch(SDKMsgC *m);
};

class SDKRGBOrderQueueC : public SDKThreshQueueC {
public:
    ~SDKRGBOrderQueueC() override;
    SDKMsgC *GetBuffer(LONG timeout, SDKYieldProcP yield, LONG category) override;
    void DiscardPending() override;

private:
    SDKMsgC *NextInput(LONG timeout, SDKYieldProcP yield, LONG category);
    void RingPut(SDKMsgDataC *data);
    void RingEmpty();

    SDKQueueC m_ready;
    SDKQueueC m_deferred;
    SDKMsgC *m_heldEnd = nullptr; // owned
    bool m_noDataYet = false;
    std::vector<std::array<SDKMsgDataC *, 3>> m_anRGBMsgs; // owned slots
    LONG m_head = 0;
    LONG m_pending[3] = {0, 0, 0};
};

class SDKPhotometricQueueC : public SDKRGBOrderQueueC {
public:
    SDKMsgC *GetBuffer(LONG timeout, SDKYieldProcP yield, LONG category) override;
    void DiscardPending() override;

private:
    void Decide();

    SDKQueueC m_ready;
    bool m_windowStart = false;
    bool m_invert = false;
    SDKFixFormatC m_format;
};

// Copies samples of `bits` bits, most significant bit first, from one bit
// layout of a line to another, one line at a time and able to stop where
// its input runs out.
class SDKBitRepacker {
public:
    void Reset();
    // Width in samples, bits per sample, input alignment and output rounding in bytes.
    void Setup(LONG width, LONG bits, LONG inAlign, LONG outRound);
    void SetInputLayout(LONG bitOffset, LONG gapBits);
    void SetOutputLayout(LONG bitOffset, LONG gapBits);
    LONG InputLineBytes() const { return m_inLine; }
    LONG OutputLineBytes() const { return m_outLine; }
    // Works on the current line, writing into `line` (the output line's
    // start): takes input from `in` up to `end` and moves `in` on. Answers 1
    // when the input ran out first, 0 when the line is done (its input
    // padding skipped).
    int Process(const BYTE *&in, const BYTE *end, BYTE *line);

private:
    static LONG LineBytes(LONG offset, LONG gap, LONG bits, LONG width, LONG round);

    LONG m_width = 0, m_bits = 1, m_inAlign = 1, m_outRound = 1;
    LONG m_inOffset = 0, m_inGap = 0, m_outOffset = 0, m_outGap = 0;
    LONG m_inLine = 0, m_outLine = 0;
    DWORD m_masks[32] = {};
    // ---- the line in progress ----
    bool m_inLineActive = false;
    LONG m_samplesLeft = 0;
    LONG m_inBytesLeft = 0; // of the input line, padding included
    DWORD m_bitBuffer = 0;
    LONG m_bitCount = 0;
    LONG m_outBit = 0;      // next output bit within the line
    LONG m_skipBits = 0;    // input bits still to skip before the next sample
};

class SDKLineQueueC : public SDKPhotometricQueueC {
public:
    ~SDKLineQueueC() override;
    SDKMsgC *GetBuffer(LONG timeout, SDKYieldProcP yield, LONG category) override;
    void DiscardPending() override;

private:
    enum Mode { kPass = 0, kInterleave = 1, kStrip = 2 };
    void Decide();
    void Strip(SDKMsgDataC *data);
    void Interleave(SDKMsgDataC *data); // takes the message
    void FlushOutput();

    SDKQueueC m_ready;
    bool m_windowStart = false;
    Mode m_mode = kPass;
    // ---- strip padding ----
    LONG m_lineBytes = 0, m_padBytes = 0, m_segmentLeft = 0;
    bool m_inPad = false;
    // ---- interleave ----
    SDKBitRepacker m_repacker;
    LONG m_plane = 0;
    LONG m_chunkyLine = 0;
    SDKMsgDataC *m_output = nullptr; // owned
    LONG m_outPos = 0;
    // ---- watched tags ----
    SDKFixFormatC m_format;
    LONG m_alignment = 1;
};

class SDKGray4QueueC : public SDKLineQueueC {
public:
    ~SDKGray4QueueC() override;
    SDKMsgC *GetBuffer(LONG timeout, SDKYieldProcP yield, LONG category) override;
    void DiscardPending() override;

private:
    void Pack(SDKMsgDataC *data); // takes the message
    void Emit(BYTE value);
    void FlushOutput();

    SDKQueueC m_ready;
    bool m_windowStart = false;
    bool m_packing = false;
    SDKMsgDataC *m_output = nullptr; // owned
    LONG m_outPos = 0;
    LONG m_pixels = 0, m_lineWidth = 1;
    bool m_carried = false;
    BYTE m_nibble = 0;
    SDKFixFormatC m_format;
    bool m_wanted = false;
};

class SDKPaletteQueueC : public SDKGray4QueueC {
public:
    ~SDKPaletteQueueC() override;
    SDKMsgC *GetBuffer(LONG timeout, SDKYieldProcP yield, LONG category) override;
    void DiscardPending() override;

private:
    void Decide();
    void Reduce(SDKMsgDataC *data); // takes the message
    void Emit(BYTE value);
    void EmitNibble(BYTE index);
    void EndLine();
    void FlushOutput();
    void BuildPaletteLookup(LONG indexBits);

    SDKQueueC m_ready;
    bool m_windowStart = false;
    bool m_active = false;
    SDKMsgDataC *m_output = nullptr; // owned
    LONG m_outPos = 0;
    SDKFixFormatC m_format;
    LONG m_reduct = 0;
    // ---- the pixel in progress ----
    LONG m_carry = 0;     // 8 bits: samples of a triple already scaled
    LONG m_partial = 0;   // 8 bits: their colour-cube value so far
    LONG m_multiplier = 16;
    DWORD m_bitBuffer = 0;
    LONG m_bitCount = 0;
    LONG m_pixels = 0;
    DWORD m_sampleMask = 0;
    std::vector<BYTE> m_lookup;
    LONG m_lookupBits = 0; // index width the table was built for
};
