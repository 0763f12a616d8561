// The module's two pipe elements. Both keep a page (from PIX_DRV_SPAGE to
// PIX_DRV_EPAGE) and then send on PIX_DRV_NZONE, the page's tags, its bytes
// turned clockwise and PIX_DRV_EPAGE. "PIXROT" turns by the page's
// Orientation tag (274: 1 to 4 give 0 to 3 quarter turns), "PIXIP" by the
// rotation filters of the chain that tag 5135 hands it. A turned page has
// its sizes and resolutions exchanged for a quarter turn and no Orientation
// tag; a page that cannot be turned (compressed, planar, the low bit first,
// no width, another pixel size) goes on as it came. Between pages, messages go on unchanged.
// Everything is sent through the run time's default handler, which passes it
// to the next element. Called on the thread that drives the pipe.
#include "pixip_private.h"
#include "rotate.h"

#include "isis.h"
#include "isis_runtime.h"

#include <new>
#include <vector>

namespace {

// Runs both elements on one state machine. PixMain and PixRotMain differ only in the ElementE they
// pass to element_entry, which finds or creates the PageKeeperC whose pointer lives in the
// element's private block, and hands it the message. Handle then collects tags and bytes while
// keeping_ is set, and Flush, at the page's end, derives the format from the tags, decides whether
// and how far to turn, and sends the result. The keeper lives from the element's first message to
// PIX_DRV_EDRIVER.
constexpr WORD kTagChain = 5135; // the filter chain's interface pointer

enum class ElementE { Pixip, Pixrot };

const char *element_name(ElementE e) { return e == ElementE::Pixrot ? "PIXROT" : "PIXIP"; }

// One tag held back until the page ends. For a LONG tag, value is the number itself; for the other
// two kinds it is the pointer as received, used later only to tell null from not null, since the
// data is copied into text or rational.
struct KeptTagS {
    DWORD message; // PIX_TAG_SET_ASCII, _LONG or _RATIONAL
    WORD tag;
    LONG value;
    LONG rational[2];
    std::string text;
};

// The format of a kept page, from its tags.
struct PageFormatS {
    LONG width = 0;
    LONG bitsPerSample = 1;
    LONG samplesPerPixel = 1;
    LONG compression = 1;
    LONG planar = 1;
    LONG fillOrder = 1;
    LONG orientation = 1;
    // These point into entries of tags_, so they hold only while that vector is unchanged; null
    // means the page had no such tag.
    const LONG *xResolution = nullptr;
    const LONG *yResolution = nullptr;
};

class PageKeeperC {
public:
    explicit PageKeeperC(ElementE element) : element_(element) {}

    LONG Handle(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
    {
        switch (message & 0xFFFF) {
        case PIX_DRV_SPAGE:
            Start();
            return PixDefaultMessage(handle, message, lParam1, lParam2);
        case PIX_TAG_SET_ASCII:
        case PIX_TAG_SET_LONG:
        case PIX_TAG_SET_RATIONAL:
            return Tag(handle, message, lParam1, lParam2);
        case PIX_DRV_NZONE: // a kept page gets its own at the end
            if (!keeping_)
                break;
            return 0;
        case PIX_DRV_DATA:
            if (!keeping_)
                break;
            // The low 16 bits of lParam1 count the bytes. The pieces are simply joined, so a row
            // may be split between two messages.
            if (lParam2 && (lParam1 & 0xFFFF)) {
                const BYTE *p = reinterpret_cast<const BYTE *>(INT_PTR(lParam2));
                data_.insert(data_.end(), p, p + (lParam1 & 0xFFFF));
            }
            return 0;
        case PIX_DRV_EPAGE:
            if (!keeping_)
                break;
            return Flush(handle, lParam1, lParam2);
        default:
            break;
        }
        return PixDefaultMessage(handle, message, lParam1, lParam2);
    }

private:
    void Start()
    {
        keeping_ = true;
        tags_.clear();
        data_.clear();
    }

    LONG Tag(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
    {
        WORD tag = WORD(lParam1 & 0xFFFF);
        DWORD kind = message & 0xFFFF;
        // Taken at any time, also between pages, and not sent on. The turns are read once, here,
        // so a later change to the chain counts only when the tag comes again. Start does not
        // reset them, so they serve the pages that follow too.
        if (element_ == ElementE::Pixip && kind == PIX_TAG_SET_LONG && tag == kTagChain) {
            chainTurns_ = pixip_chain_turns(reinterpret_cast<IPixFilterChain *>(INT_PTR(lParam2)));
            pixip_journal("PIXIP turns " + std::to_string(chainTurns_));
            return 0;
        }
        if (!keeping_)
            return PixDefaultMessage(handle, message, lParam1, lParam2);
        // The text or pair is copied now because the tag goes out only in Flush, after the
        // sender's call has returned.
        KeptTagS kept = {kind, tag, lParam2, {0, 0}, ""};
        if (kind == PIX_TAG_SET_ASCII && lParam2)
            kept.text = reinterpret_cast<const char *>(INT_PTR(lParam2));
        if (kind == PIX_TAG_SET_RATIONAL && lParam2)
            memcpy(kept.rational, reinterpret_cast<const void *>(INT_PTR(lParam2)), sizeof kept.rational);
        tags_.push_back(kept);
        return 0;
    }

    PageFormatS Format() const
    {
        // Tags are read in order of arrival, so the last of a repeated tag counts. A tag that
        // never came leaves its default, and the default width of 0 is what makes Turnable refuse
        // a page without a width.
        PageFormatS f;
        for (const KeptTagS &t : tags_) {
            if (t.message == PIX_TAG_SET_RATIONAL) {
                if (t.tag == ISIS_TAG_XRESOLUTION)
                    f.xResolution = t.rational;
                if (t.tag == ISIS_TAG_YRESOLUTION)
                    f.yResolution = t.rational;
            }
            if (t.message != PIX_TAG_SET_LONG)
                continue;
            switch (t.tag) {
            case ISIS_TAG_IMAGE_WIDTH: f.width = t.value; break;
            case ISIS_TAG_BITS_PER_SAMPLE: f.bitsPerSample = t.value; break;
            case ISIS_TAG_SAMPLES_PER_PIXEL: f.samplesPerPixel = t.value; break;
            case ISIS_TAG_COMPRESSION: f.compression = t.value; break;
            case ISIS_TAG_PLANAR: f.planar = t.value; break;
            case ISIS_TAG_FILL_ORDER: f.fillOrder = t.value; break;
            case ISIS_TAG_ORIENTATION: f.orientation = t.value; break;
            default: break;
            }
        }
        return f;
    }

    LONG Turns(const PageFormatS &f) const
    {
        if (element_ == ElementE::Pixip)
            return chainTurns_;
        // Orientation 3 gives 2 quarter turns; a value outside 1 to 4, such as 6, gives none.
        return f.orientation >= 1 && f.orientation <= 4 ? f.orientation - 1 : 0;
    }

    static bool Turnable(const PageFormatS &f)
    {
        LONG bits = f.bitsPerSample * f.samplesPerPixel;
        // With one sample per pixel there is a single plane, so the planar tag does not matter
        // then.
        bool layout = f.compression == 1 && (f.planar == 1 || f.samplesPerPixel == 1) && f.fillOrder == 1;
        bool sizes = f.width > 0 && f.width <= 0xFFFFFF && f.bitsPerSample > 0 && f.bitsPerSample <= 64 &&
                     f.samplesPerPixel > 0 && f.samplesPerPixel <= 8;
        return layout && sizes && pixip_rotation_supported(bits);
    }

    // Sends the kept page on; answers the first negative status of the sends.
    LONG Flush(LPVOID handle, LONG lParam1, LONG lParam2)
    {
        // Cleared first, so that if something below throws, later messages pass straight through
        // until the next page starts.
        keeping_ = false;
        PageFormatS f = Format();
        bool turn = Turnable(f);
        LONG turns = Turns(f);
        std::vector<BYTE> out;
        LONG width = f.width, rows = 0;
        LONG bits = f.bitsPerSample * f.samplesPerPixel;
        if (turn) {
            size_t rowBytes = pixip_row_bytes(f.width, bits);
            // The row count comes from the bytes received, not from the length tag. It is rounded
            // up and the last row filled with zeros: 10 bytes at 4 per row give (10 + 3) / 4 = 3
            // rows, and the data grows to 12 bytes.
            LONG inRows = LONG((data_.size() + rowBytes - 1) / rowBytes);
            data_.resize(size_t(inRows) * rowBytes, 0);
            pixip_rotate(data_.data(), f.width, inRows, bits, turns, out, width, rows);
            pixip_journal(std::string(element_name(element_)) + " page " + std::to_string(f.width) + "x" +
                          std::to_string(inRows) + "x" + std::to_string(bits) + " turns " + std::to_string(turns));
        } else {
            out.swap(data_);
            pixip_journal(std::string(element_name(element_)) + " page passed");
        }
        // Only an odd number of quarter turns exchanges the axes: 1 and 3 do, 0 and 2 do not.
        bool swap = turn && turns % 2 == 1;
        LONG status = 0;
        // A failed send does not stop the ones after it, so the next element is still sent the end
        // of the page.
        auto send = [&](DWORD message, LONG p1, LONG p2) {
            LONG s = PixDefaultMessage(handle, message, p1, p2);
            if (s < 0 && status >= 0)
                status = s;
        };
        send(PIX_DRV_NZONE, 0, 0);
        for (const KeptTagS &t : tags_) {
            LONG value = t.value;
            if (t.message == PIX_TAG_SET_ASCII && t.value)
                value = LONG(INT_PTR(t.text.c_str()));
            if (turn && t.message == PIX_TAG_SET_LONG) {
                // Left out because the turn is already in the pixels; an element further on that
                // obeyed the tag would turn the page again.
                if (t.tag == ISIS_TAG_ORIENTATION)
                    continue;
                if (t.tag == ISIS_TAG_IMAGE_WIDTH)
                    value = width;
                if (t.tag == ISIS_TAG_IMAGE_LENGTH)
                    value = rows;
            }
            const LONG *rational = t.rational;
            // Needs both resolutions, as one alone has nothing to be exchanged with and goes on as
            // it came. A page of 300 by 200 leaves as 200 by 300.
            if (swap && t.message == PIX_TAG_SET_RATIONAL && f.xResolution && f.yResolution) {
                if (t.tag == ISIS_TAG_XRESOLUTION)
                    rational = f.yResolution;
                if (t.tag == ISIS_TAG_YRESOLUTION)
                    rational = f.xResolution;
            }
            // A fresh copy for each send, so a receiver that writes through the pointer cannot
            // alter the kept pair, which the other resolution tag may still need.
            LONG pair[2] = {rational[0], rational[1]};
            if (t.message == PIX_TAG_SET_RATIONAL)
                value = t.value ? LONG(INT_PTR(pair)) : 0;
            send(t.message, t.tag, value);
        }
        if (!out.empty())
            send(PIX_DRV_DATA, LONG(out.size()), LONG(INT_PTR(out.data())));
        send(PIX_DRV_EPAGE, lParam1, lParam2);
        tags_.clear();
        data_.clear();
        return status;
    }

    ElementE element_;
    bool keeping_ = false;
    LONG chainTurns_ = 0;
    std::vector<KeptTagS> tags_;
    std::vector<BYTE> data_;
};

// Answers where the keeper's pointer is stored, at privateOffset bytes from the start of the
// block, or null when there is no block or its private part is too small for a pointer.
PageKeeperC **keeper_slot(LPVOID handle)
{
    auto *block = static_cast<PIXELEMENTBLOCK *>(handle);
    if (!block || block->privateSize < sizeof(PageKeeperC *))
        return nullptr;
    return reinterpret_cast<PageKeeperC **>(reinterpret_cast<BYTE *>(block) + block->privateOffset);
}

LONG element_entry(ElementE element, LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
{
    // Exceptions are turned into status codes here, so none reaches the run time through the
    // extern "C" entries.
    try {
        PageKeeperC **slot = keeper_slot(handle);
        if (!slot)
            return PIX_ERR_BAD_PARAMETER;
        LONG injected = 0;
        // PIX_DRV_EDRIVER is exempt from injected failures, since it is the message that deletes
        // the keeper.
        if ((message & 0xFFFF) != PIX_DRV_EDRIVER && pixip_element_fault(message, &injected))
            return injected;
        if ((message & 0xFFFF) == PIX_DRV_EDRIVER) {
            delete *slot;
            *slot = nullptr;
            return PixDefaultMessage(handle, message, lParam1, lParam2);
        }
        // Made on the first message, whichever it is, so the slot must be null when the element
        // starts. PIX_DRV_EDRIVER sets it back to null, and a second one then deletes nothing.
        if (!*slot)
            *slot = new PageKeeperC(element);
        return (*slot)->Handle(handle, message, lParam1, lParam2);
    } catch (const std::bad_alloc &) {
        return PIX_ERR_OUT_OF_MEMORY;
    } catch (...) {
        return PIX_ERR_SOFTWARE;
    }
}

} // namespace

// The "PIXIP" element.
extern "C" LONG WINAPI PixMain(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
{
    return element_entry(ElementE::Pixip, handle, message, lParam1, lParam2);
}

// The "PIXROT" element.
extern "C" LONG WINAPI PixRotMain(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
{
    return element_entry(ElementE::Pixrot, handle, message, lParam1, lParam2);
}
