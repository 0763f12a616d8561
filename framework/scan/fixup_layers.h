// The data fix-up layers: one class chain, the driver's scan queue m_qScan,
// between what the device delivers and what an ISIS application expects.
// Each layer derives from the next inner one and overrides GetBuffer (1 to 4
// through SDKFixLayerT, the loop they share); the work is done while messages are taken out, on the consumer's thread, so
// the layers' state needs no lock. Producers reach the innermost queue only.
//
//   1 SDKPaletteQueueC      colour reduction to a palette   (m_qScan's class)
//   2 SDKGray4QueueC        8-bit to 4-bit grey
//   3 SDKLineQueueC         plane-line interleave, line padding
//   4 SDKPhotometricQueueC  inversion, RGB marking
//   5 SDKRGBOrderQueueC     order of colour-plane messages
//   6 SDKThreshQueueC       software thresholding
//   7 SDKWindowQueueC       holds a window's start until its first data
//   8 SDKScanAheadQueueC    byte and page limits
//
// A layer watches the window's tag messages for the image format, decides
// at the window's first data whether it has work, and then announces the
// changed format with tag messages of its own behind the ones that passed.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "fixup_kernels.h"
#include "isis_tags.h"
#include "scan_queues.h"
#include "thr.h"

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
    // Holds nothing: data passes unchanged.
    bool PassesData() const { return !m_holding && m_hold.NoneQueued(); }

private:
    SDKQueueC m_hold;
    bool m_holding = false;
    LONG m_discardedEnds = 0;
};

// The thresholding layer's view of its driver's thresholder binding: the
// library's context and the two calls that reopen it with another mode.
class SDKThrBindingC {
public:
    virtual bool IsLoaded() const = 0;
    virtual THRCONTEXT &Context() = 0;
    virtual LONG LayerClose() = 0;           // ThrClose (context)
    virtual LONG LayerOpen(DWORD mode) = 0;  // ThrOpen (mode, context)
    LONG m_layerType = -1;                   // the type the layer last opened; none yet

protected:
    ~SDKThrBindingC() = default;
};

class SDKThreshQueueC : public SDKWindowQueueC {
public:
    SDKThreshQueueC();
    ~SDKThreshQueueC() override;
    SDKMsgC *GetBuffer(LONG timeout, SDKYieldProcP yield, LONG category) override;
    // The put of every layer above the window hold: traces and queues.
    void PutBuffer(SDKMsgC *message) override;
    // The put for messages from outside the driver (the scanner-control
    // library's tags, the filter pipe): address-carrying tags are dropped.
    void PutFromOutside(SDKMsgC *message);
    void DiscardPending() override;
    // The driver's own binding: tag 30775 is honoured only with its address.
    void SetOwnBinding(SDKThrBindingC *binding) { m_own = binding; }
    // The application has taken a window's end. The end that closes a kept
    // scanned window is the layer's own: it finishes nothing, so that both
    // windows of one scanned window count once against the page limit.
    void FinishedWindow();
    // A data message goes past unchanged: no window's first data is awaited,
    // none is thresholded and nothing the layer made waits.
    bool PassesData() const { return !m_firstData && !m_thresholding && m_ready.NoneQueued(); }

private:
    SDKMsgC *Take(SDKMsgC *message); // the message, or null when the layer took it
    bool TakeTag(SDKMsgC *message);
    void BeginWindow(SDKMsgDataC *data);
    void Write(SDKMsgDataC *data, const char *which);
    void EndWindow(SDKMsgC *end);
    void Announce(WORD tag, LONG value);
    void Forget();
    void DropReady();
    bool TakeExtraEnd(); // one of the layer's own ends off the count, if any

    SDKQueueC m_ready;
    SDKThrBindingC *m_own = nullptr;
    SDKThrBindingC *m_binding = nullptr; // from tag 30775
    bool m_enabled = false;
    LONG m_type = 0;
    bool m_keep = false;
    LONG m_window = 9999;
    LONG m_photo = 0;
    LONG m_brightness = 50, m_contrast = 50;
    LONG m_width = 2544, m_length = 3300, m_resolution = 300, m_compression = 6;
    LONG m_orientation = 1; // the window's Orientation tag (1: not turned)
    // ---- the window ----
    bool m_firstData = false, m_thresholding = false, m_announce = false;
    std::unique_ptr<THRPARAMS> m_params; // while a window is thresholded
    std::atomic<LONG> m_extraEnds{0}; // the layer's own window ends not yet finished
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

protected:
    // Nothing ready or held, and not before a window's first data: data of
    // plane 0 or 4 passes unchanged.
    bool PassesData() const { return m_ready.NoneQueued() && !m_heldEnd && !m_noDataYet; }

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

// A rebuilding layer's ready queue (its announcements and finished output,
// in order, ahead of what comes from inside) and the output message it is
// filling. Inline: the transforms call it for every byte they write.
class SDKFixOutputC {
public:
    SDKFixOutputC() = default;
    ~SDKFixOutputC() { delete m_output; }
    SDKFixOutputC(const SDKFixOutputC &) = delete;
    SDKFixOutputC &operator=(const SDKFixOutputC &) = delete;

    // ---- the ready queue ----
    SDKMsgC *TakeReady() { return m_ready.TakeHead(); }
    bool NoneReady() const { return m_ready.NoneQueued(); }
    SDKQueueC &Ready() { return m_ready; }
    // A tag message that announces a changed format.
    void Announce(WORD tag, LONG value) { m_ready.PutBuffer(new SDKMsgTagLongC(tag, value)); }
    // Hands out the ready queue's head before `m`, so that the order stays;
    // `m` itself when nothing is ready.
    SDKMsgC *AfterReady(SDKMsgC *m)
    {
        if (m_ready.NoneQueued())
            return m;
        m_ready.PutBuffer(m);
        return m_ready.TakeHead();
    }

    // ---- the output message ----
    // The window's output messages: `capacity` bytes, zeroed when the
    // transform ORs bits in; one is finished when fewer than `unit` bytes
    // are left in it.
    void Shape(LONG capacity, bool zeroed, LONG unit = 1)
    {
        m_capacity = capacity;
        m_zeroed = zeroed;
        m_unit = unit;
    }
    // The next byte to write; begins a message when none is being filled.
    BYTE *Room()
    {
        if (!m_output) {
            m_output = m_zeroed ? SDKMsgDataC::NewZeroed(m_capacity) : SDKMsgDataC::New(m_capacity);
            m_pos = 0;
        }
        return m_output->GetData() + m_pos;
    }
    // Bytes left behind Room() in the message being filled.
    LONG Left() const { return m_output->Capacity() - m_pos; }
    // Counts `n` bytes written at Room(); a finished message goes to the ready queue.
    void Wrote(LONG n)
    {
        m_pos += n;
        if (m_output->Capacity() - m_pos < m_unit) {
            m_output->byteCount = m_pos;
            m_ready.PutBuffer(m_output);
            m_output = nullptr;
        }
    }
    void Put(BYTE value)
    {
        *Room() = value;
        Wrote(1);
    }
    // The message being filled to the ready queue when it holds bytes, else freed.
    void Flush();
    // Deletes the ready queue's messages and the message being filled.
    void Drop();

private:
    SDKQueueC m_ready;
    SDKMsgDataC *m_output = nullptr; // owned
    LONG m_pos = 0;
    LONG m_capacity = SDK_DATA_LARGE;
    LONG m_unit = 1;
    bool m_zeroed = false;
};

// The message loop of a layer that reworks a window's data, between the
// layer `Layer` and the next inner one `Inner`. It watches the format tags,
// takes the layer's control tag out of the stream, asks the layer at the
// window's first data whether it works on the window, hands it that
// window's data, finishes the output where the window's data ends and
// throws it away on a scan's end, an error or a drain. The layer is only
// its transform, in members that the loop calls once a message:
//   bool Decide()                  at the first data: works it on this window?
//                                  (announces the changed format, shapes the output)
//   SDKMsgC *Work(SDKMsgDataC *m)  a data message of such a window: what passes
//                                  on, or null when it took the message
//   void Finish()                  the data ends: completes a unit in progress
//   void Forget()                  a scan's end, an error or a drain: drops it
template <class Layer, class Inner> class SDKFixLayerT : public Inner {
public:
    SDKMsgC *GetBuffer(LONG timeout, SDKYieldProcP yield, LONG category) override;
    void DiscardPending() override;

protected:
    // `controlTag` (0: none) sets m_control, which starts as `control`.
    SDKFixLayerT(WORD controlTag, LONG control) : m_control(control), m_controlTag(controlTag) {}

    // Each layer has its own; a layer without its own Decide or Work does not build.
    bool Decide() = delete;
    SDKMsgC *Work(SDKMsgDataC *data) = delete;
    void Finish() {}
    void Forget() {}
    // Past the window's first data, not working on it, nothing ready: data
    // passes unchanged.
    bool PassesData() const { return !m_windowStart && !m_active && m_out.NoneReady(); }

    SDKFixOutputC m_out;
    SDKFixFormatC m_format;
    LONG m_control;

private:
    void EndData();

    const WORD m_controlTag;
    bool m_windowStart = false;
    bool m_active = false; // the layer works on the window
};

class SDKPhotometricQueueC : public SDKFixLayerT<SDKPhotometricQueueC, SDKRGBOrderQueueC> {
public:
    SDKPhotometricQueueC() : SDKFixLayerT(0, 0) {}

private:
    friend SDKFixLayerT;
    bool Decide();
    SDKMsgC *Work(SDKMsgDataC *data);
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

// Its control tag is the device's line alignment in bytes.
class SDKLineQueueC : public SDKFixLayerT<SDKLineQueueC, SDKPhotometricQueueC> {
public:
    SDKLineQueueC() : SDKFixLayerT(SDK_TAG_LINE_ALIGNMENT, 1) {}

private:
    friend SDKFixLayerT;
    enum Mode { kPass = 0, kInterleave = 1, kStrip = 2 };
    bool Decide();
    SDKMsgC *Work(SDKMsgDataC *data);
    void Finish();
    void Strip(SDKMsgDataC *data);
    void Interleave(SDKMsgDataC *data); // takes the message

    Mode m_mode = kPass;
    // ---- strip padding ----
    SDKFixStripC m_strip;
    // ---- interleave ----
    SDKBitRepacker m_repacker;
    LONG m_plane = 0;
    LONG m_chunkyLine = 0;
};

// Its control tag asks for the packing.
class SDKGray4QueueC : public SDKFixLayerT<SDKGray4QueueC, SDKLineQueueC> {
public:
    SDKGray4QueueC() : SDKFixLayerT(SDK_TAG_GRAY4_WANTED, 0) {}

private:
    friend SDKFixLayerT;
    bool Decide();
    SDKMsgC *Work(SDKMsgDataC *data); // takes the message
    void Finish();
    void Forget() { m_carried = false; }

    LONG m_pixels = 0, m_lineWidth = 1;
    bool m_carried = false;
    BYTE m_nibble = 0;
};

// Its control tag is the colour reduction method.
class SDKPaletteQueueC : public SDKFixLayerT<SDKPaletteQueueC, SDKGray4QueueC> {
public:
    SDKPaletteQueueC() : SDKFixLayerT(ISIS_TAG_COLOR_REDUCT_METHOD, 0) {}
    // The layers' loop, or the innermost queue's head straight when every
    // layer would pass it unchanged.
    SDKMsgC *GetBuffer(LONG timeout, SDKYieldProcP yield, LONG category) override;

private:
    friend SDKFixLayerT;
    bool PassesStraight() const;
    bool Decide();
    SDKMsgC *Work(SDKMsgDataC *data); // takes the message
    void Finish();
    void EmitNibble(BYTE index);
    void EndLine();
    void BuildPaletteLookup(LONG indexBits);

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

// The loops are built once, in the layers' files.
extern template class SDKFixLayerT<SDKPhotometricQueueC, SDKRGBOrderQueueC>;
extern template class SDKFixLayerT<SDKLineQueueC, SDKPhotometricQueueC>;
extern template class SDKFixLayerT<SDKGray4QueueC, SDKLineQueueC>;
extern template class SDKFixLayerT<SDKPaletteQueueC, SDKGray4QueueC>;
