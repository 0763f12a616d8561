// The thresholding of the THR.DLL stand-in: the calls that ThrOpen puts into
// the context. ThrWrite takes 8-bit data of 1 or 3 samples a pixel in rows
// split anywhere; ThrRead hands out packed 1-bit rows (first pixel in the
// high bit, rows padded to whole bytes, a set bit dark) in pieces of at most
// the output buffer. JPEG data answers 4. A pixel is dark when its
// luminance (0.30 R + 0.59 G + 0.11 B; a grey sample itself) is below the
// threshold 128 + 2 * (50 - brightness) + (contrast - 50), taken within 0
// to 256: the defaults 50 and 50 cut at 128, brightness lightens and
// contrast darkens. A partial last row is dropped.
#include "thr_private.h"
#include "lock.h"

#include <new>
#include <set>
#include <vector>

namespace {

constexpr LONG kFirstWrite = 24;
constexpr LONG kJpeg = 0x4745504A;
// Answers of the calls.
constexpr LONG kNotOpen = 1;
constexpr LONG kBadRecord = 2;
constexpr LONG kBadFormat = 3;
constexpr LONG kNoJpeg = 4;

struct Image {
    LONG threshold = 128;
    // ---- the window ----
    bool started = false;
    LONG width = 0;
    LONG samples = 3;
    LONG xResolution = 0;
    LONG yResolution = 0;
    std::vector<BYTE> partial; // bytes of a row not yet complete
    std::vector<BYTE> out;     // packed rows
    LONG rows = 0;
    size_t readAt = 0;
};

struct Images {
    SDKCriticalSectionC lock;
    std::set<Image *> live;
};

Images &images()
{
    static Images i;
    return i;
}

Image *&slot(THRCONTEXT *context) { return *reinterpret_cast<Image **>(context->reserved2); }

Image *image_of(THRCONTEXT *context)
{
    if (!context)
        return nullptr;
    SDKLockGuardC g(images().lock);
    Image *image = slot(context);
    return images().live.count(image) ? image : nullptr;
}

LONG clamp(LONG v, LONG low, LONG high) { return v < low ? low : (v > high ? high : v); }

void threshold_row(Image &im, const BYTE *row)
{
    size_t at = im.out.size();
    im.out.resize(at + (size_t(im.width) + 7) / 8, 0);
    BYTE *bits = im.out.data() + at;
    for (LONG x = 0; x < im.width; ++x) {
        const BYTE *p = row + size_t(x) * size_t(im.samples);
        LONG y = im.samples == 3 ? (77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8 : p[0];
        if (y < im.threshold)
            bits[x / 8] = BYTE(bits[x / 8] | (0x80 >> (x % 8)));
    }
    ++im.rows;
}

void take(Image &im, const BYTE *data, size_t count)
{
    size_t rowBytes = size_t(im.width) * size_t(im.samples);
    if (!im.partial.empty()) {
        size_t need = rowBytes - im.partial.size();
        size_t n = count < need ? count : need;
        im.partial.insert(im.partial.end(), data, data + n);
        data += n;
        count -= n;
        if (im.partial.size() < rowBytes)
            return;
        threshold_row(im, im.partial.data());
        im.partial.clear();
    }
    for (; count >= rowBytes; data += rowBytes, count -= rowBytes)
        threshold_row(im, data);
    im.partial.assign(data, data + count);
}

LONG WINAPI thr_set_generic(THRCONTEXT *context, const void *settings)
{
    const LONG *words = static_cast<const LONG *>(settings);
    try {
        if (LONG status = thr_called("ThrSetGeneric", words ? std::to_string(words[0]) + "," + std::to_string(words[1])
                                                           : "null"))
            return status;
        Image *im = image_of(context);
        if (!im)
            return kNotOpen;
        if (!words)
            return kBadRecord;
        im->threshold = clamp(128 + 2 * (50 - words[0]) + (words[1] - 50), 0, 256);
        return 0;
    } catch (...) {
        return kBadRecord;
    }
}

// The first word 24 starts a window; it is cleared, so that the later
// writes of the window (which leave it as it is) add to it.
LONG WINAPI thr_write(THRCONTEXT *context, void *record)
{
    auto *p = static_cast<THRPARAMS *>(record);
    try {
        if (LONG status = thr_called("ThrWrite", p ? std::to_string(p->sourceBytes) : "null"))
            return status;
        Image *im = image_of(context);
        if (!im)
            return kNotOpen;
        if (!p || p->sourceBytes < 0 || (p->sourceBytes && !p->source))
            return kBadRecord;
        if (p->first == kFirstWrite) {
            if (p->sourceCompression == kJpeg)
                return kNoJpeg;
            if (p->bitsPerSample != 8 || (p->samplesPerPixel != 1 && p->samplesPerPixel != 3) ||
                p->sourceWidth <= 0 || p->sourceWidth > 0x100000)
                return kBadFormat;
            LONG threshold = im->threshold;
            *im = Image();
            im->threshold = threshold;
            im->started = true;
            im->width = p->sourceWidth;
            im->samples = p->samplesPerPixel;
            im->xResolution = p->resolution;
            im->yResolution = p->resolution2;
            p->first = 0;
        } else if (!im->started) {
            return kBadRecord;
        }
        take(*im, static_cast<const BYTE *>(p->source), size_t(p->sourceBytes));
        return 0;
    } catch (...) {
        return kBadRecord;
    }
}

LONG WINAPI thr_read(THRCONTEXT *context, void *record)
{
    auto *p = static_cast<THRPARAMS *>(record);
    try {
        if (LONG status = thr_called("ThrRead", p ? std::to_string(p->outputSize) : "null"))
            return status;
        Image *im = image_of(context);
        if (!im)
            return kNotOpen;
        if (!p || !p->output || p->outputSize <= 0)
            return kBadRecord;
        size_t left = im->out.size() - im->readAt;
        size_t n = left < size_t(p->outputSize) ? left : size_t(p->outputSize);
        memcpy(p->output, im->out.data() + im->readAt, n);
        im->readAt += n;
        p->outputWritten = LONG(n);
        p->outputWidth = im->width;
        p->outputLength = im->rows;
        p->outputXResolution = im->xResolution;
        p->outputYResolution = im->yResolution;
        return 0;
    } catch (...) {
        return kBadRecord;
    }
}

} // namespace

bool thr_image_open(THRCONTEXT *context)
{
    thr_image_close(context);
    Image *im = new (std::nothrow) Image;
    if (!im)
        return false;
    {
        SDKLockGuardC g(images().lock);
        images().live.insert(im);
    }
    slot(context) = im;
    context->setGeneric = thr_set_generic;
    context->write = thr_write;
    context->read = thr_read;
    return true;
}

void thr_image_close(THRCONTEXT *context)
{
    Image *im = image_of(context);
    if (!im)
        return;
    {
        SDKLockGuardC g(images().lock);
        images().live.erase(im);
    }
    slot(context) = nullptr;
    delete im;
}
