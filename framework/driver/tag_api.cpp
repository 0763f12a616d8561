// The tag API: the driver operations behind the ISIS tag and choice messages,
// addressed by tag number, and the tag messages of the scan side. Gets,
// choices and defaults of an absent number raise -4502; sets of an absent
// number trace and succeed without effect.

#include "driver_base.h"

#include "choice.h"
#include "raise.h"
#include "scan_messages.h"
#include "scope.h"
#include "tag_base.h"
#include "trace.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr LONG kCat = SDK_TRACE_ISIS_MSG;
// Sent by send_palette with the tag number and entry count packed into one parameter and the
// palette pointer in the other.
constexpr DWORD kPaletteMessage = 0x371;

// XPosition, YPosition, Window and SubWindow are saved and restored with
// every dialog; their lines would drown the trace.
bool quiet_save_line(WORD number)
{
    // Only the closing trace line of a save, restore or flush is held back; the opening line with
    // the number is written for these four tags too.
    return number == ISIS_TAG_XPOSITION || number == ISIS_TAG_YPOSITION || number == ISIS_TAG_WINDOW ||
           number == ISIS_TAG_SUB_WINDOW;
}

// The fixed affect table: which tags a change of a tag affects, by index.
struct AffectRow {
    WORD tag;
    // The answer of TagGetAffectCount. It does not limit byIndex, whose three slots are filled in
    // each row whatever the count.
    WORD count;
    WORD byIndex[3]; // the affected tag for index 0, 1 and 2
    WORD other;      // for every other index
};

// The row with tag 0 ends the table, so new rows go before it and 0 cannot be a key.
const AffectRow kAffects[] = {
    // BitsPerSample: PhotoMetric at index 1, else Compression
    {ISIS_TAG_BITS_PER_SAMPLE, 2, {ISIS_TAG_COMPRESSION, ISIS_TAG_PHOTOMETRIC, ISIS_TAG_COMPRESSION},
     ISIS_TAG_COMPRESSION},
    // Compression: PhotoMetric
    {ISIS_TAG_COMPRESSION, 1, {ISIS_TAG_PHOTOMETRIC, ISIS_TAG_PHOTOMETRIC, ISIS_TAG_PHOTOMETRIC},
     ISIS_TAG_PHOTOMETRIC},
    // SamplesPerPixel: PhotoMetric, Compression, BitsPerSample
    {ISIS_TAG_SAMPLES_PER_PIXEL, 3, {ISIS_TAG_BITS_PER_SAMPLE, ISIS_TAG_COMPRESSION, ISIS_TAG_PHOTOMETRIC},
     ISIS_TAG_BITS_PER_SAMPLE},
    {0, 0, {0, 0, 0}, 0},
};

const AffectRow *find_affect(WORD number)
{
    // The loop stops at the zero row without comparing it, so number 0 and numbers without a row
    // give null, which both callers turn into 0.
    for (const AffectRow *row = kAffects; row->tag; ++row)
        if (row->tag == number)
            return row;
    return nullptr;
}

// The back-side rule of the sets: with Window at 1 and a tag that keeps a
// back-side version, the value is stored again with Window at -1. Window is
// 1 again afterwards, also when the second store raises. A tag keeps a
// back-side version when Window, one of its index tags, reaches -1 for it.
bool keeps_back_side(SDKTagBaseC *window, SDKTagBaseC *tag)
{
    // Both conditions must hold for the same index tag: an entry for Window whose minimum is 0 or
    // 1 does not count.
    for (LONG k = 0; k < tag->m_iIndexCount; ++k)
        if (tag->m_pIndexTags[k].tag == window && tag->m_pIndexTags[k].minimum <= -1)
            return true;
    return false;
}

// Runs after the caller has made its first store. `store` must repeat that store unchanged, since
// only the Window index is to differ between the two. It is called before this function returns,
// so the lambda may refer to the caller's locals.
template <class Store> void store_back_side(SDKDriverBaseC &driver, SDKTagBaseC *tag, Store store)
{
    SDKTagBaseC *window = driver.m_tagWindow;
    // At a Window value other than 1 the first store stays the only one, so a caller that has
    // already moved Window to -1 changes just that side.
    if (!window || window->GetLong(0) != 1 || !keeps_back_side(window, tag))
        return;
    // The guard is armed before the switch, so Window is also put back when SDKSetIndexValue
    // itself raises.
    SDKScopeGuardC front([window] { SDKSetWindowBack(window, 1); });
    SDKSetIndexValue(window, -1);
    store();
}

// An absent tag reads as 0; for BitsPerSample this leads send_palette to the 16-entry planes.
LONG tag_value(SDKTagBaseC *tag) { return tag ? tag->GetLong(0) : 0; }

// The palette of a ColorMap tag message: three planes of 16-bit entries,
// sent to the next pipe element (length first, then the entries).
void send_palette(SDKDriverBaseC &driver)
{
    // Even steps over the 16-bit range: 65535 / 3 is 0x5555 for four levels, 65535 / 5 is 0x3333
    // for six.
    static const WORD kLevels4[] = {0x0000, 0x5555, 0xAAAA, 0xFFFF};
    static const WORD kLevels6[] = {0x0000, 0x3333, 0x6666, 0x9999, 0xCCCC, 0xFFFF};
    PIXNEXTELEMENT next = driver.CurrentNext();
    if (!next.entry)
        return;
    LONG bits = tag_value(driver.m_tagBitsPerSample);
    LONG scanBits = tag_value(driver.m_tagScanBitsPerPixel);
    // At 8 bits a plane has 256 entries, so 768 words or 1536 bytes in all; otherwise 16 entries,
    // 48 words and 96 bytes.
    LONG plane = bits == 8 ? 256 : 16;
    LONG count = 3 * plane;
    DWORD bytes = DWORD(count) * sizeof(WORD);
    WORD *palette = static_cast<WORD *>(PixPaletteAlloc(bytes, 1));
    if (!palette)
        return;
    // The loops below fill at most 216 of 256 or 8 of 16 entries in a plane; clearing first leaves
    // the rest black instead of undefined.
    memset(palette, 0, bytes);
    // The planes lie one after another, not as interleaved triples: with 256 entries green starts
    // at word 256 and blue at word 512.
    WORD *red = palette, *green = palette + plane, *blue = palette + 2 * plane;
    if (bits == 8 && scanBits == 6) {
        // Two bits for each colour, red highest. Index 27 gives red 27 / 16 = 1 (0x5555), green 11
        // / 4 = 2 (0xAAAA) and blue 27 % 4 = 3 (0xFFFF).
        for (LONG i = 0; i < 64; ++i) {
            red[i] = kLevels4[i / 16];
            green[i] = kLevels4[(i % 16) / 4];
            blue[i] = kLevels4[i % 4];
        }
    } else if (bits == 8 && scanBits == 12) {
        // A cube of six levels for each colour, with the index in base 6. Index 100 gives red 2
        // (0x6666), green 28 / 6 = 4 (0xCCCC) and blue 4 (0xCCCC).
        for (LONG i = 0; i < 216; ++i) {
            red[i] = kLevels6[i / 36];
            green[i] = kLevels6[(i % 36) / 6];
            blue[i] = kLevels6[i % 6];
        }
    } else if (bits == 8) {
        // The same 216-entry cube, computed instead of looked up: level 2 is 2 * 65535 / 5 =
        // 26214, or 0x6666. It serves every 8-bit case whose scan depth is neither 6 nor 12.
        for (LONG r = 0; r < 6; ++r)
            for (LONG g = 0; g < 6; ++g)
                for (LONG b = 0; b < 6; ++b) {
                    LONG i = r * 36 + g * 6 + b;
                    red[i] = WORD(r * 65535 / 5);
                    green[i] = WORD(g * 65535 / 5);
                    blue[i] = WORD(b * 65535 / 5);
                }
    } else {
        // One bit for each colour: index 5 (binary 101) is full red and blue without green.
        // Entries 8 to 15 stay black.
        for (LONG i = 0; i < 8; ++i) {
            red[i] = (i & 4) ? 0xFFFF : 0;
            green[i] = (i & 2) ? 0xFFFF : 0;
            blue[i] = (i & 1) ? 0xFFFF : 0;
        }
    }
    next.entry(next.handle, PIX_TAG_SET_LENGTH, ISIS_TAG_COLOR_MAP, count);
    // The tag is in the low word and the entry count in the high word; a count of 768 makes the
    // high word 0x0300.
    next.entry(next.handle, kPaletteMessage, LONG(ISIS_TAG_COLOR_MAP | (DWORD(count) << 16)),
               LONG(reinterpret_cast<INT_PTR>(palette)));
    // The block lives only until both calls have returned, so the receiver must be finished with
    // the pointer by then.
    PixPaletteFree(palette);
}

// The scan side's tag message goes on to the next element when asked; the
// answer is raised after the message was applied and deleted.
LONG pass_on(SDKDriverBaseC &driver, bool sendOn, DWORD message, LONG lParam1, LONG lParam2)
{
    // Answers 0, the same as success, when nothing is to be sent or the current level has no
    // entry. The callers keep a nonzero answer and raise it as their last step.
    PIXNEXTELEMENT next = driver.CurrentNext();
    if (!sendOn || !next.entry)
        return 0;
    return next.entry(next.handle, message, lParam1, lParam2);
}

} // namespace

// ---- LONG ----

LONG SDKDriverBaseC::TagGetLong(WORD number, WORD index)
{
    SDKPrintfCat(kCat, "TagGetLong(wTagID=%d, wIndex=%d)\n", number, index);
    if (number == 0) {
        // Enumeration: the number of the index-th numbered tag.
        LONG n = index;
        // Only entries with a nonzero number use up the index, because n is decremented after that
        // test. With entries numbered 0, 256 and 257, index 1 skips the first, counts 256 and
        // answers 257. An index past the last numbered tag falls out of the loop and raises.
        for (const SDKTagEntryC &e : m_tags) {
            if (e.number != 0 && n-- == 0) {
                SDKPrintfCat(kCat, "TagGetLong(   %s Return=%ld (0x%08lx)\n", e.tag->GetName(), LONG(e.number),
                             DWORD(e.number));
                return e.number;
            }
        }
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    }
    SDKTagBaseC *tag = FindTag(number);
    LONG value = tag->GetLong(index);
    SDKPrintfCat(kCat, "TagGetLong(   %s Return=%ld (0x%08lx)\n", tag->GetName(), value, DWORD(value));
    return value;
}

// The fallback stands in for an absent tag only; when the tag exists its own GetLong decides what
// the index yields.
LONG SDKDriverBaseC::TagGetLongNE(WORD number, WORD index, LONG fallback)
{
    SDKTagBaseC *tag = FindTagNE(number);
    if (!tag) {
        SDKPrintfCat(kCat, "TagGetLongNE(Can't find tag wTagID=0x%0x)\n", number);
        return fallback;
    }
    LONG value = tag->GetLong(index);
    SDKPrintfCat(kCat, "TagGetLongNE(%s wTagID=0x%0x, wIndex=%d, Return=%ld (0x%08lx))\n", tag->GetName(), number,
                 index, value, DWORD(value));
    return value;
}

void SDKDriverBaseC::TagSetLong(WORD number, WORD index, LONG value)
{
    SDKTagBaseC *tag = FindTagNE(number);
    if (!tag) {
        SDKPrintfCat(kCat, "TagSetLong(Can't find tag wTagID=0x%0x)\n", number);
        return;
    }
    SDKPrintfCat(kCat, "TagSetLong(%s wTagID=0x%0x, wIndex=%d, lValue=%ld (0x%lx))\n", tag->GetName(), number, index,
                 value, DWORD(value));
    // This store goes to the side that Window selects at the moment; the next line adds the back
    // side when Window is 1.
    tag->SetLong(index, value);
    store_back_side(*this, tag, [&] { tag->SetLong(index, value); });
    // Remembers what the application chose, for SDKApplicationWindowScopeC to bring back during a
    // run. Calls on the scan thread do not count as the application's choice. The value is read
    // back so that it is what the tag holds, and this comes after store_back_side, which has moved
    // Window to its front value again.
    if (tag == m_tagWindow && !IsScanThread())
        m_applicationWindow = tag->GetLong(0);
}

// ---- RATIONAL ----

SDKRationalC SDKDriverBaseC::TagGetRational(WORD number, WORD index)
{
    SDKPrintfCat(kCat, "TagGetRational(wTagID=0x%0x, wIndex=%d)\n", number, index);
    SDKTagBaseC *tag = FindTag(number);
    SDKRationalC value = tag->GetRational(index);
    SDKPrintfCat(kCat, "TagGetRational(   %s Return=%ld/%ld)\n", tag->GetName(), value.num, value.den);
    return value;
}

void SDKDriverBaseC::TagSetRational(WORD number, WORD index, LONG numerator, LONG denominator)
{
    SDKPrintfCat(kCat, "TagSetRational(wTagID=0x%0x, wIndex=%d, Value=%ld/%ld)\n", number, index, numerator,
                 denominator);
    SDKTagBaseC *tag = FindTagNE(number);
    if (!tag) {
        SDKPrintfCat(kCat, "TagSetRational(Can't find tag wTagID=0x%0x)\n", number);
        return;
    }
    // Built once, so that the front store and a possible back-side store take the same fraction.
    SDKRationalC value(numerator, denominator);
    tag->SetRational(index, value);
    store_back_side(*this, tag, [&] { tag->SetRational(index, value); });
}

// ---- ASCII ----

void SDKDriverBaseC::TagGetAscii(WORD number, WORD length, char *buffer)
{
    SDKPrintfCat(kCat, "TagGetAscii(wTagID=0x%0x, wLength=%d)\n", number, length);
    SDKTagBaseC *tag = FindTag(number);
    // Text is read with index 0, and `length` is the bound handed to the copy, so the caller must
    // give the real size of its buffer.
    SDKSafeStrCpy(buffer, tag->GetValueText(0, 0), length);
    SDKPrintfCat(kCat, "TagGetAscii(   %s Return=\"%s\")\n", tag->GetName(), length ? buffer : "");
}

void SDKDriverBaseC::TagSetAscii(WORD number, const char *text)
{
    SDKTagBaseC *tag = FindTagNE(number);
    if (!tag) {
        SDKPrintfCat(kCat, "TagSetAscii(Can't find tag wTagID=0x%0x)\n", number);
        return;
    }
    // The copy keeps the text the same for the trace and both stores, even if the first store
    // changes the memory the caller's pointer refers to. Null becomes an empty text.
    const std::string value(text ? text : "");
    SDKPrintfCat(kCat, "TagSetAscii(%s wTagID=0x%0x, lpszValue=\"%s\")\n", tag->GetName(), number, value.c_str());
    tag->SetValueText(value.c_str(), 0);
    store_back_side(*this, tag, [&] { tag->SetValueText(value.c_str(), 0); });
}

// ---- length, defaults, type ----

LONG SDKDriverBaseC::TagGetLength(WORD number)
{
    SDKPrintfCat(kCat, "TagGetLength (wTagID=0x%x)\n", number);
    if (number == 0)
        return m_numberedTags;
    SDKTagBaseC *tag = FindTag(number);
    // Text is measured as it stands now and includes the terminator: "abc" answers 4 and an empty
    // text 1. Other types answer their own length.
    LONG length = tag->GetType() == TIFF_ASCII ? LONG(strlen(tag->GetValueText(0, 0))) + 1 : tag->GetLength();
    SDKPrintfCat(kCat, "TagGetLength (   %s Return=%ld)\n", tag->GetName(), length);
    return length;
}

void SDKDriverBaseC::TagSetLength(WORD number, LONG count)
{
    SDKTagBaseC *tag = FindTagNE(number);
    if (!tag) {
        SDKPrintfCat(kCat, "TagSetLength (Can't find tag wTagID=0x%x)\n", number);
        return;
    }
    // Made once, at the current Window; only the value sets go through store_back_side.
    tag->SetLength(count);
    SDKPrintfCat(kCat, "TagSetLength (%s wTagID=0x%x leng=%ld)\n", tag->GetName(), number, count);
}

void SDKDriverBaseC::TagSetDefault(WORD number)
{
    if (number == 0) {
        SDKPrintfCat(kCat, "TagSetDefault (wTagID=0)\n");
        // Number 0 reaches every entry of the list, also those numbered 0 that the enumeration of
        // TagGetLong skips. They are reset in list order, and a raise on the way leaves the later
        // ones untouched.
        for (const SDKTagEntryC &e : m_tags)
            e.tag->SetDefault();
        return;
    }
    SDKTagBaseC *tag = FindTagNE(number);
    if (!tag) {
        SDKPrintfCat(kCat, "TagSetDefault (Can't find tag wTagID=0x%x)\n", number);
        return;
    }
    tag->SetDefault();
    SDKPrintfCat(kCat, "TagSetDefault (%s wTagID=0x%x)\n", tag->GetName(), number);
}

LONG SDKDriverBaseC::TagGetLongDefault(WORD number, WORD index)
{
    SDKPrintfCat(kCat, "TagGetLongDefault (wTagID=0x%x)\n", number);
    SDKTagBaseC *tag = FindTag(number);
    LONG value = tag->GetLongDefault(index);
    SDKPrintfCat(kCat, "TagGetLongDefault (   %s Return=%ld (0x%lx))\n", tag->GetName(), value, DWORD(value));
    return value;
}

SDKRationalC SDKDriverBaseC::TagGetRationalDefault(WORD number, WORD index)
{
    SDKPrintfCat(kCat, "TagGetRationalDefault (wTagID=0x%x)\n", number);
    SDKTagBaseC *tag = FindTag(number);
    SDKRationalC value = tag->GetRationalDefault(index);
    SDKPrintfCat(kCat, "TagGetRationalDefault (   %s Return=%ld/%ld)\n", tag->GetName(), value.num, value.den);
    return value;
}

// A default that is an entry of a list is shown in the tag's display form.
void SDKDriverBaseC::TagGetAsciiDefault(WORD number, WORD length, char *buffer)
{
    SDKPrintfCat(kCat, "TagGetAsciiDefault (wTagID=0x%x)\n", number);
    SDKTagBaseC *tag = FindTag(number);
    // The holder must outlive the reference `c`, which is used down to the end of the method.
    SDKChoiceHolderC holder;
    tag->GetChoice(holder);
    SDKChoiceAnyC &c = holder.Ref();
    const std::string d = c.GetAsciiDefault();
    // Points into `d` or, after a match, to the text the tag returned, so it has to be copied out
    // before the method ends. Without a list or a matching entry the raw default is the answer.
    const char *answer = d.c_str();
    if (c.GetFlags() & SDK_CHOICE_LIST) {
        for (LONG i = 0; i < c.GetCount(); ++i) {
            if (d == c.GetAscii(i)) {
                answer = tag->GetChoiceText(i, 0);
                break;
            }
        }
    }
    SDKSafeStrCpy(buffer, answer, length);
    SDKPrintfCat(kCat, "TagGetAsciiDefault (   %s Return=\"%s\")\n", tag->GetName(), length ? buffer : "");
}

LONG SDKDriverBaseC::TagGetLengthDefault(WORD number)
{
    SDKPrintfCat(kCat, "TagGetLengthDefault (wTagID=0x%x)\n", number);
    SDKTagBaseC *tag = FindTag(number);
    LONG length;
    if (tag->GetType() == TIFF_ASCII) {
        SDKChoiceHolderC holder;
        tag->GetChoice(holder);
        SDKChoiceAnyC &c = holder.Ref();
        // For text the length is that of the default plus the terminator, so an empty default
        // gives 1. If the default is a list entry, the loop below replaces this with the length of
        // the entry's display text.
        const std::string d = c.GetAsciiDefault();
        length = LONG(d.size()) + 1;
        if (c.GetFlags() & SDK_CHOICE_LIST) {
            for (LONG i = 0; i < c.GetCount(); ++i) {
                if (_stricmp(d.c_str(), c.GetAscii(i)) == 0) {
                    length = LONG(strlen(tag->GetChoiceText(i, 0))) + 1;
                    break;
                }
            }
        }
    } else {
        // Types other than text leave the answer to the tag, without fetching its choices.
        length = tag->GetLengthDefault();
    }
    SDKPrintfCat(kCat, "TagGetLengthDefault (   %s Return=%ld)\n", tag->GetName(), length);
    return length;
}

WORD SDKDriverBaseC::GetType(WORD number)
{
    SDKPrintfCat(kCat, "GetType (wTagID=0x%x)\n", number);
    SDKTagBaseC *tag = FindTag(number);
    WORD type = tag->GetType();
    SDKPrintfCat(kCat, "GetType (   %s Return Type=%d)\n", tag->GetName(), type);
    return type;
}

DWORD SDKDriverBaseC::TagGetTwainInfo(WORD number)
{
    SDKPrintfCat(kCat, "TagGetTwainInfo(wTagID=0x%0x)\n", number);
    SDKTagBaseC *tag = FindTag(number);
    DWORD info = tag->GetTwainInfo();
    SDKPrintfCat(kCat, "TagGetTwainInfo(   %s Return=%ld (0x%08lx)\n", tag->GetName(), LONG(info), info);
    return info;
}

// ---- choices ----

WORD SDKDriverBaseC::GetChoiceCount(WORD number)
{
    SDKPrintfCat(kCat, "GetChoiceCount (wTagID=0x%x)\n", number);
    SDKTagBaseC *tag = FindTag(number);
    SDKPrintfCat(kCat, "GetChoiceCount (found tag)");
    SDKChoiceHolderC holder;
    // The choices are fetched anew on each call and nothing is kept here between calls. An index
    // taken from this count therefore fits only as long as the tag's choices do not change before
    // the next message.
    tag->GetChoice(holder);
    LONG count = holder.Ref().GetCount();
    SDKPrintfCat(kCat, "got count");
    SDKPrintfCat(kCat, "GetChoiceCount (   %s Return=%ld)\n", tag->GetName(), count);
    return WORD(count);
}

LONG SDKDriverBaseC::GetChoiceFlags(WORD number)
{
    SDKPrintfCat(kCat, "GetChoiceFlags (wTagID=0x%x)\n", number);
    SDKTagBaseC *tag = FindTag(number);
    SDKChoiceHolderC holder;
    tag->GetChoice(holder);
    LONG flags = holder.Ref().GetFlags();
    SDKPrintfCat(kCat, "GetChoiceFlags (   %s Return Flags=0x%08lx)\n", tag->GetName(), DWORD(flags));
    return flags;
}

LONG SDKDriverBaseC::GetChoiceLong(WORD number, WORD index)
{
    SDKPrintfCat(kCat, "GetChoiceLong (wTagID=0x%x) wIndex=%d)\n", number, index);
    SDKTagBaseC *tag = FindTag(number);
    SDKChoiceHolderC holder;
    tag->GetChoice(holder);
    // The index goes to the choice object unchecked by this method; the object decides what an
    // index outside its entries gives.
    LONG value = holder.Ref().GetLong(index);
    SDKPrintfCat(kCat, "GetChoiceLong (   %s Return=%ld (0x%lx))\n", tag->GetName(), value, DWORD(value));
    return value;
}

SDKRationalC SDKDriverBaseC::GetChoiceRational(WORD number, WORD index)
{
    SDKPrintfCat(kCat, "GetChoiceRational (wTagID=0x%x wIndex=%d)\n", number, index);
    SDKTagBaseC *tag = FindTag(number);
    SDKChoiceHolderC holder;
    tag->GetChoice(holder);
    SDKRationalC value = holder.Ref().GetRational(index);
    SDKPrintfCat(kCat, "GetChoiceRational (   %s Return=%ld/%ld)\n", tag->GetName(), value.num, value.den);
    return value;
}

const char *SDKDriverBaseC::GetChoiceAscii(WORD number, WORD index)
{
    SDKPrintfCat(kCat, "GetChoiceAscii (wTagID=0x%x wIndex=%d)\n", number, index);
    SDKTagBaseC *tag = FindTag(number);
    // This is the display text from the tag, not the raw entry of the choice object. The pointer
    // is handed on without a copy, so its lifetime is the tag's matter.
    const char *text = tag->GetChoiceText(index, 0);
    SDKPrintfCat(kCat, "GetChoiceAscii (   %s Return=\"%s\")\n", tag->GetName(), text);
    return text;
}

WORD SDKDriverBaseC::GetChoiceAsciiLen(WORD number, WORD index)
{
    SDKPrintfCat(kCat, "GetChoiceAsciiLen (wTagID=0x%x) wIndex=%d)\n", number, index);
    SDKTagBaseC *tag = FindTag(number);
    // Uses the same text as GetChoiceAscii and counts the terminator, so a choice shown as "200"
    // needs 4 bytes.
    WORD length = WORD(strlen(tag->GetChoiceText(index, 0)) + 1);
    SDKPrintfCat(kCat, "GetChoiceAsciiLen (   %s Return Length=%d)\n", tag->GetName(), length);
    return length;
}

// ---- affects ----

WORD SDKDriverBaseC::TagGetAffectCount(WORD number)
{
    SDKPrintfCat(kCat, "TagGetAffectCount (wTagID=0x%x)\n", number);
    // Looks in the fixed table only and not for the tag itself, so a number the driver lacks
    // answers 0 here instead of raising.
    const AffectRow *row = find_affect(number);
    return row ? row->count : 0;
}

WORD SDKDriverBaseC::TagGetAffect(WORD number, WORD index)
{
    SDKPrintfCat(kCat, "TagGetAffect (wTagID=0x%x  wIndex=%d)\n", number, index);
    const AffectRow *row = find_affect(number);
    if (!row)
        return 0;
    // An index past the count still gets an answer: BitsPerSample has count 2, with Compression at
    // 0 and PhotoMetric at 1, yet indexes 2 and 7 both give Compression.
    return index < 3 ? row->byIndex[index] : row->other;
}

// ---- save, restore, flush ----

void SDKDriverBaseC::TagSaveValue(WORD number)
{
    SDKPrintfCat(kCat, "TagSaveValue (wTagID=0x%x)\n", number);
    if (number == 0) {
        SDKPrintfCat(kCat, "TagSaveValue (ALL)\n");
        // Goes through the entries directly, so tags numbered 0 are saved too although no single
        // call can address them.
        for (const SDKTagEntryC &e : m_tags)
            e.tag->SaveValue();
        return;
    }
    SDKTagBaseC *tag = FindTag(number);
    tag->SaveValue();
    if (!quiet_save_line(number))
        SDKPrintfCat(kCat, "TagSaveValue (   %s)\n", tag->GetName());
}

void SDKDriverBaseC::TagRestoreValue(WORD number)
{
    SDKPrintfCat(kCat, "TagRestoreValue (wTagID=0x%x)\n", number);
    if (number == 0) {
        SDKPrintfCat(kCat, "TagRestoreValue (ALL)\n");
        // Restores in list order, the same order in which the save of all tags went through them.
        for (const SDKTagEntryC &e : m_tags)
            e.tag->RestoreValue();
        return;
    }
    SDKTagBaseC *tag = FindTag(number);
    tag->RestoreValue();
    if (!quiet_save_line(number))
        SDKPrintfCat(kCat, "TagRestoreValue (   %s)\n", tag->GetName());
}

void SDKDriverBaseC::TagFlushValue(WORD number)
{
    SDKPrintfCat(kCat, "TagFlushValue (wTagID=0x%x)\n", number);
    if (number == 0) {
        SDKPrintfCat(kCat, "TagFlushValue (ALL)\n");
        for (const SDKTagEntryC &e : m_tags)
            e.tag->FlushValue();
        return;
    }
    // As in save and restore, a single number must exist: FindTag raises for an absent one, while
    // number 0 means all tags and looks up none.
    SDKTagBaseC *tag = FindTag(number);
    tag->FlushValue();
    if (!quiet_save_line(number))
        SDKPrintfCat(kCat, "TagFlushValue (   %s)\n", tag->GetName());
}

// ---- the application's window during a run ----

SDKApplicationWindowScopeC::SDKApplicationWindowScopeC(SDKDriverBaseC &driver, WORD number)
{
    // The early returns below leave m_window unset, which tells the destructor to do nothing. That
    // covers messages for Window itself, calls outside a run and calls on the scan thread, which
    // must see Window as it stands.
    SDKTagBaseC *window = driver.m_tagWindow;
    if (!window || number == ISIS_TAG_WINDOW || !driver.m_runLives || driver.IsScanThread())
        return;
    // Suppose Window stands at -1 while the application last chose 1: -1 is kept here, Window goes
    // to 1 for the scope's length, and the destructor puts -1 back.
    const LONG announced = window->GetLong(0);
    if (announced == driver.m_applicationWindow)
        return;
    SDKSetIndexValue(window, driver.m_applicationWindow);
    // Recorded only after the switch, so m_window marks a scope that really has something to put
    // back.
    m_window = window;
    m_announced = announced;
}

SDKApplicationWindowScopeC::~SDKApplicationWindowScopeC()
{
    // Window returns to the value found at the start, whatever it was set to within the scope.
    if (m_window)
        SDKSetWindowBack(m_window, m_announced);
}

// ---- tag messages of the scan side ----

void SDKDriverBaseC::OnMsgTagLong(SDKMsgTagLongC *message, bool sendOn)
{
    // Takes ownership at once, so the message is deleted on each way out, including the palette
    // return and a raise from the tag.
    std::unique_ptr<SDKMsgTagLongC> owned(message);
    if (!message)
        return;
    // Copied out of the message because both are used throughout; the counters below are stored
    // whether or not the driver has a tag of that number.
    const WORD number = message->wTag;
    const LONG value = message->lValue;
    SDKPrintfCat(SDK_TRACE_SCAN_APP, "Got SDK_MSG_TAG_LONG (wTag=%d, lValue=%ld)", number, value);
    switch (number) {
    case ISIS_TAG_COUNTER_1_REPORTED:
        m_scanCounters[0] = value;
        break;
    case ISIS_TAG_COUNTER_2:
    case ISIS_TAG_COUNTER_3:
    case ISIS_TAG_COUNTER_4:
        // Relies on the numbers of counters 2, 3 and 4 being consecutive: COUNTER_4 gives 1 + 4 -
        // 2 = 3, the last slot, after slot 0 for COUNTER_1_REPORTED.
        m_scanCounters[1 + number - ISIS_TAG_COUNTER_2] = value;
        break;
    case ISIS_TAG_COLOR_MAP:
        // The palette goes out in place of the long value, so the method ends here without
        // touching a tag.
        send_palette(*this);
        return;
    default:
        break;
    }
    // The next element hears the value before the driver's own tag takes it. A nonzero answer is
    // only kept for now, so that it does not stop the tag from being updated.
    LONG status = pass_on(*this, sendOn, PIX_TAG_SET_LONG, number, value);
    if (SDKTagBaseC *tag = FindTagNE(number)) {
        SDKPrintfCat(SDK_TRACE_SCAN_APP, "In SDK_MSG_TAG_LONG (wTag=%d, Name=%s, Sticky=%d, lValue=%ld)", number,
                     tag->GetName(), int(tag->IsSticky()), value);
        // A tag that is not sticky keeps its old value; the message is then only passed on. The
        // store goes straight to the tag, without the back-side store and the m_applicationWindow
        // update of TagSetLong.
        if (tag->IsSticky())
            tag->SetLong(0, value);
    } else {
        SDKPrintfCat(SDK_TRACE_SCAN_APP,
                     "In SDK_MSG_TAG_LONG (wTag=%d, lValue=%ld).  tag forwards only, not created in driver", number,
                     value);
    }
    owned.reset();
    if (status != 0)
        SDKRaise(status);
}

void SDKDriverBaseC::OnMsgTagRat(SDKMsgTagRatC *message, bool sendOn)
{
    std::unique_ptr<SDKMsgTagRatC> owned(message);
    if (!message)
        return;
    SDKPrintfCat(SDK_TRACE_SCAN_APP, "Got SDK_MSG_TAG_RAT with wTag=%d, ratValue=%ld/%ld", message->wTag, message->num,
                 message->den);
    // The fraction travels as a pointer to numerator and denominator. The array is a local, so the
    // receiver may read it only during the call.
    LONG pair[2] = {message->num, message->den};
    LONG status = pass_on(*this, sendOn, PIX_TAG_SET_RATIONAL, message->wTag, LONG(reinterpret_cast<INT_PTR>(pair)));
    SDKTagBaseC *tag = FindTagNE(message->wTag);
    // Absent and non-sticky tags are skipped silently, but the message has been passed on by then.
    if (tag && tag->IsSticky())
        tag->SetRational(0, SDKRationalC(message->num, message->den));
    owned.reset();
    if (status != 0)
        SDKRaise(status);
}

void SDKDriverBaseC::OnMsgTagAscii(SDKMsgTagAsciiC *message, bool sendOn)
{
    std::unique_ptr<SDKMsgTagAsciiC> owned(message);
    if (!message)
        return;
    // Points into the message's own text, so each use must come before the reset of `owned` below.
    const char *text = message->lpcValue.Get();
    SDKPrintfCat(SDK_TRACE_SCAN_APP, "Got SDK_MSG_TAG_ASCII (wTag=%d, lpszValue=\"%s\")", message->wTag, text);
    LONG status = pass_on(*this, sendOn, PIX_TAG_SET_ASCII, message->wTag, LONG(reinterpret_cast<INT_PTR>(text)));
    SDKTagBaseC *tag = FindTagNE(message->wTag);
    if (tag && tag->IsSticky())
        tag->SetAscii(text);
    // The text is gone from here on; only `status`, a plain number, is still needed.
    owned.reset();
    if (status != 0)
        SDKRaise(status);
}
