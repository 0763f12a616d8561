// Layer 6: software thresholding. A window's data goes into the driver's
// thresholder (THR.DLL) while it arrives; at the window's end the one-bit
// image is read out in pieces and passed on, instead of the scanned data or,
// with keep-scanned, as a second window after it. Runs on the thread that
// takes messages out of m_qScan; a failing thresholder call raises -4433.

#include "fixup_private.h"

#include "raise.h"
#include "trace.h"


namespace {

constexpr LONG kCat = SDK_TRACE_SCAN_APP;
constexpr LONG kReadSize = 8192;              // one read of the thresholded image
constexpr LONG kJpegWord = 0x4745504A;        // "JPEG" read as a little-endian word
constexpr DWORD kModeType5 = 0x2000000;
constexpr DWORD kModeOther = 0x3000000;

// A thresholder call that answers non-zero: traced, raised as a software error.
void thr_check(LONG status, const char *format)
{
    if (status != 0) {
        SDKPrintfCat(kCat, format, status);
        SDKRaise(PIX_ERR_SOFTWARE);
    }
}

bool thr_disables(LONG type) { return type == 0 || type == -1; }

} // namespace

SDKThreshQueueC::SDKThreshQueueC() = default;

SDKThreshQueueC::~SDKThreshQueueC() = default;

bool SDKThreshQueueC::TakeExtraEnd()
{
    for (LONG extra = m_extraEnds.load(); extra > 0;)
        if (m_extraEnds.compare_exchange_weak(extra, extra - 1))
            return true;
    return false;
}

void SDKThreshQueueC::FinishedWindow()
{
    if (!TakeExtraEnd())
        SDKScanAheadQueueC::FinishedWindow();
}

void SDKThreshQueueC::Forget()
{
    m_thresholding = false;
    m_params.reset();
}

// The layer's own ends come before the scanned window's: one that never
// left the layer is taken off the count and finishes nothing; a scanned
// window's end is finished as it goes. The layer's ends already handed out
// stay counted until their reader finishes them (through the filter thread
// that is often after the run's end has passed the layer).
void SDKThreshQueueC::DropReady()
{
    while (SDKMsgC *m = m_ready.TakeHead()) {
        if (m->GetType() == SDK_MSG_WINDOW_DONE && TakeExtraEnd()) {
            delete m;
            continue;
        }
        Discard(m);
    }
}

void SDKThreshQueueC::DiscardPending()
{
    DropReady();
    m_firstData = false;
    Forget();
    SDKWindowQueueC::DiscardPending();
}

void SDKThreshQueueC::Announce(WORD tag, LONG value) { m_ready.PutBuffer(new SDKMsgTagLongC(tag, value)); }

// The layer's control tags and the format it watches; true when it took
// the message (deleted).
bool SDKThreshQueueC::TakeTag(SDKMsgC *m)
{
    if (m->GetType() == SDK_MSG_TAG_RAT) {
        auto *r = static_cast<SDKMsgTagRatC *>(m);
        if (r->wTag == ISIS_TAG_XRESOLUTION)
            m_resolution = r->den ? r->num / r->den : r->num;
        return false;
    }
    const WORD tag = fix_long_tag(m);
    if (!tag)
        return false;
    const LONG value = fix_long_value(m);
    switch (tag) {
    case SDK_TAG_THRESHOLDER:
        // Only the driver's own binding, and only an address it put itself.
        m_binding = value != 0 && reinterpret_cast<SDKThrBindingC *>(INT_PTR(value)) == m_own ? m_own : nullptr;
        break;
    case SDK_TAG_THRESH_KEEP:
        m_keep = value != 0;
        break;
    case SDK_TAG_THRESH_WINDOW:
        m_window = value;
        break;
    case SDK_TAG_THRESH_PHOTO:
        m_photo = value;
        break;
    case ISIS_TAG_CONTRAST:
    case ISIS_TAG_BRIGHTNESS:
        // The thresholder's settings, whether or not a library is loaded.
        (tag == ISIS_TAG_CONTRAST ? m_contrast : m_brightness) = value;
        break;
    case ISIS_TAG_THRESHOLD_METHOD:
        if (m_binding && !m_binding->IsLoaded())
            return false; // not the layer's: it passes
        m_enabled = !thr_disables(value);
        if (m_enabled)
            m_type = value;
        break;
    default:
        if (tag == ISIS_TAG_IMAGE_WIDTH)
            m_width = value;
        else if (tag == ISIS_TAG_IMAGE_LENGTH) {
            m_length = value;
            if (m_thresholding && m_params)
                m_params->sourceLength = value;
        } else if (tag == ISIS_TAG_COMPRESSION) {
            m_compression = value;
        } else if (tag == ISIS_TAG_ORIENTATION) {
            m_orientation = value;
        }
        return false;
    }
    delete m;
    return true;
}

// The first data of a window with thresholding enabled: the thresholder
// (re)opened for the type, its settings, the parameter block, the first write.
void SDKThreshQueueC::BeginWindow(SDKMsgDataC *data)
{
    m_thresholding = true;
    m_announce = true;
    m_params.reset(new THRPARAMS());
    SDKThrBindingC &b = *m_binding;
    if (m_type != b.m_layerType) {
        SDKPrintfCat(kCat, "Thresh: closing current thresholder, old=%08lx, new=%08lx", DWORD(b.m_layerType),
                     DWORD(m_type));
        b.LayerClose();
        if (b.LayerOpen(m_type == 5 ? kModeType5 : kModeOther) != 0) {
            b.m_layerType = -1;
            SDKPrintfCat(kCat, "Thresh: failed to open new library");
            SDKRaise(PIX_ERR_SOFTWARE);
        }
        b.m_layerType = m_type;
    }
    THRCONTEXT &context = b.Context();
    if (!context.setGeneric || !context.write || !context.read) {
        SDKPrintfCat(kCat, "Thresh: failed to open new library");
        SDKRaise(PIX_ERR_SOFTWARE);
    }
    LONG settings[8] = {m_brightness, m_contrast, 2, 0, 0, 0, 0, 0};
    SDKPrintfCat(kCat, "Thresh: set generic()");
    SDKTraceDump(kCat, "SetGeneric", settings, sizeof settings);
    thr_check(context.setGeneric(&context, settings), "Thresh: returned %ld on ThrSetGeneric call");
    const bool jpeg = m_compression == TIFF_COMPRESSION_JPEG;
    m_params->source = data->GetData();
    m_params->sourceBytes = data->byteCount;
    if (jpeg) {
        m_params->sourceCompression = kJpegWord;
    } else {
        m_params->sourceWidth = m_width;
        m_params->sourceLength = m_length;
        m_params->bitsPerSample = 8;
        m_params->samplesPerPixel = 3;
        m_params->word32 = 2;
        m_params->resolution2 = m_resolution;
        m_params->resolution = m_resolution;
    }
    SDKPrintfCat(kCat, "Thresh: SrcWidth: %ld  SrcLength: %ld   %s", m_width, m_length, jpeg ? "JPeg" : "None");
    m_params->first = 24;
    thr_check(context.write(&context, m_params.get()), "Thresh: returned %ld on first ThrWrite call");
}

void SDKThreshQueueC::Write(SDKMsgDataC *data, const char *failure)
{
    THRCONTEXT &context = m_binding->Context();
    m_params->source = data->GetData();
    m_params->sourceBytes = data->byteCount;
    thr_check(context.write(&context, m_params.get()), failure);
}

// The window end of a thresholded window (taken only when nothing raised): with keep-scanned the scanned
// window is closed first; then the one-bit image in reads of 8192 bytes,
// announced by its format on the first read, and the window end.
void SDKThreshQueueC::EndWindow(SDKMsgC *end)
{
    if (m_keep) {
        m_ready.PutBuffer(new SDKMsgWindowDoneC);
        ++m_extraEnds;
        if (m_window == 1 || m_window == 0)
            Announce(ISIS_TAG_WINDOW, 2);
        else if (m_window == -1)
            Announce(ISIS_TAG_WINDOW, -2);
        m_ready.PutBuffer(new SDKMsgNextPageC);
    }
    THRCONTEXT &context = m_binding->Context();
    do {
        std::unique_ptr<SDKMsgDataC> out(SDKMsgDataC::New(kReadSize));
        m_params->output = out->GetData();
        m_params->outputSize = kReadSize;
        m_params->outputWritten = 0;
        SDKPrintfCat(kCat, "Thresh: entering ThrRead()");
        LONG status = context.read(&context, m_params.get());
        SDKPrintfCat(kCat, "Thresh: out of ThrRead()");
        if (status != 0) {
            m_thresholding = false;
            thr_check(status, "Thresholder returned %ld on ThrRead call");
        }
        if (m_announce) {
            m_announce = false;
            if (m_keep)
                m_ready.PutBuffer(new SDKMsgWindowStartC(1));
            Announce(ISIS_TAG_SAMPLES_PER_PIXEL, 1);
            Announce(ISIS_TAG_BITS_PER_SAMPLE, 1);
            Announce(ISIS_TAG_PHOTOMETRIC, m_photo);
            m_ready.PutBuffer(new SDKMsgTagRatC(ISIS_TAG_XRESOLUTION, m_params->outputXResolution, 1));
            m_ready.PutBuffer(new SDKMsgTagRatC(ISIS_TAG_YRESOLUTION, m_params->outputYResolution, 1));
            Announce(ISIS_TAG_IMAGE_WIDTH, m_params->outputWidth);
            Announce(ISIS_TAG_IMAGE_LENGTH, m_params->outputLength);
            Announce(ISIS_TAG_COMPRESSION, TIFF_COMPRESSION_NONE);
            Announce(SDK_TAG_LINE_ALIGNMENT, 1);
            Announce(ISIS_TAG_PLANAR, TIFF_PLANAR_CHUNKY);
            // A window of its own is a page of its own: it is turned as the
            // scanned one was.
            if (m_keep && m_orientation != 1)
                Announce(ISIS_TAG_ORIENTATION, m_orientation);
        }
        SDKPrintfCat(kCat, "Thresh: DstWidth: %ld  DstLength: %ld ", m_params->outputWidth, m_params->outputLength);
        const LONG written = m_params->outputWritten;
        if (written > 0 && written <= kReadSize) {
            out->byteCount = written;
            m_ready.PutBuffer(out.release());
        }
        if (written > kReadSize) {
            m_thresholding = false;
            thr_check(PIX_ERR_SOFTWARE, "Thresholder returned %ld bytes past its buffer");
        }
    } while (m_params->outputWritten >= kReadSize);
    Forget();
    m_ready.PutBuffer(end);
}

// What one message from the window hold becomes: itself, or null when the
// layer took it (deleted, or turned into messages of the ready queue).
SDKMsgC *SDKThreshQueueC::Take(SDKMsgC *m)
{
    switch (m->GetType()) {
    case SDK_MSG_WINDOW_START:
        m_firstData = true;
        m_orientation = 1;
        Forget();
        return m;
    case SDK_MSG_DATA: {
        auto *data = static_cast<SDKMsgDataC *>(m);
        if (m_firstData) {
            m_firstData = false;
            if (!m_enabled || !m_binding || !m_binding->IsLoaded())
                return m;
            BeginWindow(data);
        } else if (m_thresholding) {
            Write(data, "Thresh: returned %ld on subsequent ThrWrite call");
        } else {
            return m;
        }
        if (m_keep)
            return m;
        delete m;
        return nullptr;
    }
    case SDK_MSG_WINDOW_DONE:
        if (!m_thresholding)
            return m;
        EndWindow(m);
        return nullptr;
    case SDK_MSG_ERROR:
    case SDK_MSG_SCAN_DONE:
        m_firstData = false;
        Forget();
        if (fix_aborts(m))
            DropReady();
        return m;
    default:
        return TakeTag(m) ? nullptr : m;
    }
}

SDKMsgC *SDKThreshQueueC::GetBuffer(LONG timeout, SDKYieldProcP yield, LONG category)
{
    for (;;) {
        if (SDKMsgC *ready = m_ready.TakeHead())
            return ready;
        SDKMsgC *m = SDKWindowQueueC::GetBuffer(timeout, yield, category);
        if (!m)
            return nullptr;
        SDKMsgC *out;
        try {
            out = Take(m);
        } catch (...) {
            // The failing message goes with what the window had made; its end
            // still finishes the window, or the scan would wait for it.
            Discard(m);
            DropReady();
            Forget();
            throw;
        }
        if (!out)
            continue;
        if (m_ready.IsEmpty())
            return out;
        m_ready.PutBuffer(out); // behind what the layer made before it
    }
}
