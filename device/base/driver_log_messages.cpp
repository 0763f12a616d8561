// The message trace of the driver log: the message-name table and the detail
// lines written for some messages on entry and on exit.
#include "driver_log.h"

#include "id_name.h"
#include "isis.h"

#include <cstdio>
#include <cstring>

namespace {

// Traces a message by writing one entry with its name and raw parameters and, for some messages, a
// second entry with the values behind them. Entry and exit take the same route: they stop if the
// level is 0, look up the name, write the main line, then look up a detail function and hand it a
// Detail record. A message without a name gets an "unknown message" line and no detail. The main
// line and the detail line are separate log entries, so lines of other threads can come between
// them.
constexpr size_t kTextMax = 512; // characters of a tag text written to the log

// Only detail_tag_ascii tells the phases apart. The other detail functions read the same place
// both times, so for a get the entry line shows what was there before the message was handled and
// the exit line shows the result.
enum class Phase { In, Out };

// Everything a detail line may print about the current message.
struct Detail {
    DWORD message;
    LONG lParam1;
    LONG lParam2;
    Phase phase;
    // Meaningful in the Out phase only; the In trace fills it with 0, so test the phase before
    // relying on it.
    LONG status;

    // lParam1 packs two numbers: 0x00020101 is tag 0x101 with index 2.
    WORD tag() const { return LOWORD(DWORD(lParam1)); }
    // The high word is taken as unsigned, so the index runs from 0 to 65535 and is never negative.
    // For an ASCII get it carries the caller's buffer length instead of a position.
    int index() const { return int(HIWORD(DWORD(lParam1))); }
    // Reads lParam2 as the address of a T. A zero lParam2 gives null, so each detail function
    // tests the pointer before it reads through it.
    template <class T> const T *pointer2() const { return reinterpret_cast<const T *>(INT_PTR(lParam2)); }
};

typedef void (*DetailLogger)(const Detail &d);

// The number is 16 bits wide, which is why detail_of cuts the message to a WORD before comparing.
struct DetailRow {
    WORD message;
    DetailLogger detail; // null ends the table
};

// A text of at most `limit` bytes, never read past the limit.
int bounded_length(const char *text, size_t limit)
{
    // The limit is tested before the character is read, so the text needs no terminator within the
    // limit. The count is an int because "%.*s" takes its precision as one.
    size_t n = 0;
    while (n < limit && text[n])
        ++n;
    return int(n);
}

void detail_choice_count(const Detail &d)
{
    // The fallback in the output is reached only with a null pointer, where lParam2 is 0, so the
    // line then says Count=0.
    const LONG *count = d.pointer2<LONG>();
    WriteDriverLog("[Handle Message] tag is 0x%x, index is %d, Count=%ld", d.tag(), d.index(),
                   count ? long(*count) : long(d.lParam2));
}

void detail_tag_long(const Detail &d)
{
    const LONG *value = d.pointer2<LONG>();
    WriteDriverLog("[Handle Message] tag is 0x%x, index is %d value is %ld", d.tag(), d.index(),
                   value ? long(*value) : long(d.lParam2));
}

void detail_tag_length(const Detail &d)
{
    // Follows the same steps as detail_tag_long but prints in hexadecimal: a length of 64 appears
    // as 0x40.
    const LONG *value = d.pointer2<LONG>();
    WriteDriverLog("[Handle Message] tag is 0x%x, index is %d value is 0x%lx", d.tag(), d.index(),
                   value ? static_cast<unsigned long>(*value) : static_cast<unsigned long>(d.lParam2));
}

void detail_tag_twaininfo(const Detail &d)
{
    const LONG *value = d.pointer2<LONG>();
    WriteDriverLog("[Handle Message] tag is 0x%x, index is %d value is %ld", d.tag(), d.index(),
                   value ? long(*value) : long(d.lParam2));
}

// A set's text is the caller's input; a get's buffer holds a text only after
// a successful get, and only within the buffer length the caller gave.
void detail_tag_ascii(const Detail &d)
{
    const char *text = d.pointer2<char>();
    if (!text) {
        WriteDriverLog("[Handle Message] tag is 0x%x, index is %d value is 0x%lx", d.tag(), d.index(),
                       static_cast<unsigned long>(d.lParam2));
        return;
    }
    // Stays 0 for a get on entry and for a failed get. "%.*s" with precision 0 prints nothing and
    // reads nothing from the buffer, whose contents are not a known text at that point.
    int length = 0;
    if (d.message == PIX_TAG_SET_ASCII)
        length = bounded_length(text, kTextMax);
    else if (d.phase == Phase::Out && d.status == 0) {
        // The smaller of the caller's buffer length and kTextMax wins: an index of 32 reads at
        // most 32 characters, an index of 1000 at most 512.
        size_t limit = size_t(d.index()) < kTextMax ? size_t(d.index()) : kTextMax;
        length = bounded_length(text, limit);
    }
    WriteDriverLog("[Handle Message] tag is 0x%x, index is %d value is %.*s", d.tag(), d.index(), length, text);
}

void detail_stack(const Detail &d)
{
    const LONG *value = d.pointer2<LONG>();
    WriteDriverLog("[Handle Message] Result is %ld", value ? long(*value) : long(d.lParam2));
}

// Reads four consecutive DWORDs and does not test the pointer, so callers must rule out null
// first.
void write_record(const DWORD *r)
{
    WriteDriverLog("[Handle Message] lpCode is 0x%lx, hModule is 0x%lx, hData is 0x%lx, hHelp is 0x%lx",
                   static_cast<unsigned long>(r[0]), static_cast<unsigned long>(r[1]),
                   static_cast<unsigned long>(r[2]), static_cast<unsigned long>(r[3]));
}

void detail_record_lparam2(const Detail &d)
{
    const DWORD *r = d.pointer2<DWORD>();
    if (r)
        write_record(r);
    else
        WriteDriverLog("[Handle Message] lPram1 is 0x%lx, lParam2 is 0x%lx", static_cast<unsigned long>(d.lParam1),
                       static_cast<unsigned long>(d.lParam2));
}

void detail_setnext(const Detail &d)
{
    // This message carries its record in lParam1, unlike those served by detail_record_lparam2, so
    // pointer2 cannot be used here.
    const DWORD *r = reinterpret_cast<const DWORD *>(INT_PTR(d.lParam1));
    if (r)
        write_record(r);
    else
        WriteDriverLog("[Handle Message] lPram1 is 0x%lx, lParam2 is 0x%lx", static_cast<unsigned long>(d.lParam1),
                       static_cast<unsigned long>(d.lParam2));
}

// The row order sets the order of the names in the log line. New flags go before the SDK_ID_OTHER
// row, where the loop in dialog_flags_text stops.
const SDKIdNameC kDialogFlags[] = {
    {PIX_DRV_SET_DIALOG_BIN, "PIX_DRV_SET_DIALOG_BIN"},
    {PIX_DRV_SET_DIALOG_AREA, "PIX_DRV_SET_DIALOG_AREA"},
    {PIX_DRV_SET_DIALOG_RETURN, "PIX_DRV_SET_DIALOG_RETURN"},
    {PIX_DRV_SET_DIALOG_AREAPREVIEW, "PIX_DRV_SET_DIALOG_AREAPREVIEW"},
    {PIX_DRV_SET_DIALOG_STDFMTS, "PIX_DRV_SET_DIALOG_STDFMTS"},
    {PIX_DRV_SET_DIALOG_NOSAVE, "PIX_DRV_SET_DIALOG_NOSAVE"},
    {PIX_DRV_SET_DIALOG_PALETTE, "PIX_DRV_SET_DIALOG_PALETTE"},
    {SDK_ID_OTHER, nullptr},
};

// " NAME | NAME | " for the set bits, in table order.
void dialog_flags_text(DWORD flags, char *buffer, size_t size)
{
    // The leading space also makes the buffer a valid string for the strlen below. With no known
    // flag set, this single space is the whole text.
    snprintf(buffer, size, " ");
    for (const SDKIdNameC *f = kDialogFlags; f->id != SDK_ID_OTHER; ++f) {
        // A row counts as set when it shares at least one bit with flags. Bits that no row covers
        // leave no trace in the text.
        if (!(flags & DWORD(f->id)))
            continue;
        // The end is measured again for each name, not summed from snprintf's answers, which would
        // run past the buffer after a truncated write. As it is, used stays below size and size -
        // used cannot wrap. The seven names take at most 33 characters each with their separator,
        // well within the callers' 512 bytes.
        size_t used = strlen(buffer);
        snprintf(buffer + used, size - used, "%s | ", f->name);
    }
}

void detail_set_dialog(const Detail &d)
{
    char text[512];
    // Here lParam2 is the flag word itself and not an address.
    dialog_flags_text(DWORD(d.lParam2), text, sizeof text);
    WriteDriverLog("[Handle Message] %s", text);
}

// The extended-dialog record: {hWndDlg, bSettingsOnly, flags, OK, Cancel}.
void detail_extended_dialog(const Detail &d)
{
    const DWORD *r = d.pointer2<DWORD>();
    if (!r) {
        WriteDriverLog("[Handle Message] lPram1 is 0x%lx, lParam2 is 0x%lx", static_cast<unsigned long>(d.lParam1),
                       static_cast<unsigned long>(d.lParam2));
        return;
    }
    char text[512];
    // The flags are the third DWORD of the record. The function reads r[0] to r[4], so a non-null
    // lParam2 must point to at least five DWORDs.
    dialog_flags_text(r[2], text, sizeof text);
    WriteDriverLog("[Handle Message] %s, hWndDlg is 0x%lx, bSettingsOnly is %s, lpfnExtDlgOK is 0x%lx, "
                   "lpfnExtDlgCancel is 0x%lx",
                   text, static_cast<unsigned long>(r[0]), r[1] ? "TRUE" : "FALSE", static_cast<unsigned long>(r[3]),
                   static_cast<unsigned long>(r[4]));
}

// Looked up by first match: later rows with the same number never match.
const SDKIdNameC kMessageNames[] = {
    {0x322, "PIX_TAG_SET_RATIONAL"},
    {0x360, "PIX_TAG_SET_AFFECTCOUNT"},
    {0x361, "PIX_TAG_SET_AFFECT"},
    {0x362, "PIX_TAG_GET_AFFECTCOUNT"},
    {0x363, "PIX_TAG_GET_AFFECT"},
    {0x342, "PIX_TAG_GET_TYPE"},
    {0x122, "PIX_DRV_CONFIGURE"},
    {0x410, "PIX_CHOICE_GET_COUNT"},
    {0x101, "PIX_DRV_HELPNAME"},
    {0x102, "PIX_DRV_HELPFUNC"},
    {0x103, "PIX_DRV_LOADED"},
    {0x104, "PIX_DRV_PERMS"},
    {0x200, "PIX_DRV_SET_ERROR"},
    {0x210, "PIX_DRV_SET_HERROR"},
    {0x220, "PIX_DRV_GET_STRING"},
    {0x221, "PIX_DRV_GETINST"},
    {0x222, "PIX_DRV_SETINST"},
    {0x223, "PIX_DRV_SETHINST"},
    {0x224, "PIX_DRV_TOOLS"},
    {0x499, "PIX_DRV_EXTRADRIVER"},
    {0x500, "PIX_DRV_EXTRASTACK"},
    {0x501, "PIX_DRV_EXTRAPAGE"},
    {0x502, "PIX_DRV_EXTRAZONE"},
    {0x522, "PIX_DRV_SPAGE"},
    {0x523, "PIX_DRV_SZONE"},
    {0x601, "PIX_DRV_SDATA"},
    {0x531, "PIX_DRV_ESTACK"},
    {0x532, "PIX_DRV_EPAGE"},
    {0x533, "PIX_DRV_EZONE"},
    {0x600, "PIX_DRV_NDATA"},
    {0x602, "PIX_DRV_DATA"},
    {0x603, "PIX_DRV_FORWARD"},
    {0x605, "PIX_DRV_STRIP"},
    {0x606, "PIX_DRV_SCANAHEADCLEAR"},
    {0x607, "PIX_DRV_SENDGAMMA"},
    {0x608, "PIX_DRV_SENDDITHER"},
    {0x609, "PIX_DRV_READGAMMAFILE"},
    {0x60a, "PIX_DRV_READDITHERFILE"},
    {0x60b, "PIX_DRV_GETREGIONS"},
    {0x60c, "PIX_DRV_SENDPARAMS"},
    {0x1000, "PIX_DRV_SENDPERMANENT"},
    {0x60d, "PIX_DRV_READPARAMS"},
    {0x530, "PIX_DRV_EDRIVER"},
    {0x531, "PIX_DRV_ESTACK"},
    {0x532, "PIX_DRV_EPAGE"},
    {0x533, "PIX_DRV_EZONE"},
    {0x534, "PIX_DRV_SPAGE"},
    {0x522, "PIX_DRV_SPAGE"},
    {0x523, "PIX_DRV_SZONE"},
    {0x510, "PIX_DRV_NDRIVER"},
    {0x520, "PIX_DRV_SDRIVER"},
    {0x521, "PIX_DRV_SSTACK"},
    {0x513, "PIX_DRV_NZONE"},
    {0x648, "PIX_DRV_GETCARTRIDGE"},
    {0x104, "PIX_DRV_PERMS"},
    {0x609, "PIX_DRV_READGAMMAFILE"},
    {0x60d, "PIX_DRV_READPARAMS"},
    {0x645, "PIX_DRV_REWIND"},
    {0x606, "PIX_DRV_SCANAHEADCLEAR"},
    {0x607, "PIX_DRV_SENDGAMMA"},
    {0x60c, "PIX_DRV_SENDPARAMS"},
    {0x649, "PIX_DRV_SETCARTRIDGE"},
    {0x110, "PIX_DRV_SETNEXT"},
    {0x604, "PIX_DRV_STACK"},
    {0x511, "PIX_DRV_NSTACK"},
    {0x512, "PIX_DRV_NPAGE"},
    {0x533, "PIX_DRV_EZONE"},
    {0x531, "PIX_DRV_ESTACK"},
    {0x220, "PIX_DRV_GET_STRING"},
    {0x120, "PIX_DRV_SET_DIALOG"},
    {0x123, "PIX_DRV_SET_MORE"},
    {0x125, "PIX_DRV_EXTENDED_DIALOG"},
    {0x310, "PIX_TAG_GET_LONG"},
    {0x311, "PIX_TAG_GET_RATIONAL"},
    {0x312, "PIX_TAG_GET_ASCII"},
    {0x314, "PIX_TAG_GET_LENGTH"},
    {0x315, "PIX_TAG_GET_TWAININFO"},
    {0x343, "PIX_TAG_SAVE_VALUE"},
    {0x345, "PIX_TAG_RESTORE_VALUE"},
    {0x320, "PIX_TAG_SET_ASCII"},
    {0x321, "PIX_TAG_SET_LONG"},
    {0x340, "PIX_TAG_SET_DEFAULT"},
    {0x330, "PIX_TAG_GET_LONG_DEF"},
    {0x346, "PIX_TAG_SAVE_FILE"},
    {0x347, "PIX_TAG_RESTORE_FILE"},
    {0x348, "PIX_TAG_SAVE_FILEEX"},
    {0x349, "PIX_TAG_RESTORE_FILEEX"},
    {0x411, "PIX_CHOICE_GET_LONG"},
    {0x413, "PIX_CHOICE_GET_ASCII"},
    {0x414, "PIX_CHOICE_GET_ASCII_LEN"},
    {0x415, "PIX_CHOICE_GET_FLAGS"},
    {0x607, "PIX_DRV_SENDGAMMA"},
    {0x608, "PIX_DRV_SENDDITHER"},
    {0x609, "PIX_DRV_READGAMMAFILE"},
    {0x60a, "PIX_DRV_READDITHERFILE"},
    {SDK_ID_OTHER, nullptr},
};

// The detail lines of the messages that have one.
const DetailRow kDetails[] = {
    {PIX_CHOICE_GET_COUNT, detail_choice_count},
    {PIX_DRV_NZONE, detail_record_lparam2},
    {PIX_DRV_SETNEXT, detail_setnext},
    {PIX_DRV_STACK, detail_stack},
    {PIX_DRV_NSTACK, detail_record_lparam2},
    {PIX_DRV_NPAGE, detail_record_lparam2},
    {PIX_DRV_SET_DIALOG, detail_set_dialog},
    {PIX_DRV_EXTENDED_DIALOG, detail_extended_dialog},
    {PIX_TAG_GET_LONG, detail_tag_long},
    {PIX_TAG_GET_ASCII, detail_tag_ascii},
    {PIX_TAG_GET_LENGTH, detail_tag_length},
    {PIX_TAG_GET_TWAININFO, detail_tag_twaininfo},
    {PIX_TAG_SET_ASCII, detail_tag_ascii},
    {0, nullptr},
};


// Only the low 16 bits are looked up, so 0x10310 gets the same name as 0x310. The callers below
// take a null name as an unknown message.
const char *message_name(DWORD message) { return SDKIdName(kMessageNames, WORD(message), nullptr); }

DetailLogger detail_of(DWORD message)
{
    // The walk ends at the row with a null function, not at message number 0. The message is cut
    // to 16 bits as in message_name, so both lookups agree on which message it is.
    for (const DetailRow *r = kDetails; r->detail; ++r)
        if (r->message == WORD(message))
            return r->detail;
    return nullptr;
}

} // namespace

const char *DriverLogMessageName(DWORD message) { return message_name(message); }

void DriverLogMessageIn(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
{
    // Spares the lookups while the log is off. The level is read again for each entry, so
    // switching it during a message can leave an "in" line without its "out" line, or the reverse.
    if (GetDriverLogLevel() == 0)
        return;
    const char *name = message_name(message);
    if (!name) {
        WriteDriverLog("[Handle Message] in unknown message(0x%lx), 0x%lx, 0x%lx", static_cast<unsigned long>(message),
                       static_cast<unsigned long>(lParam1), static_cast<unsigned long>(lParam2));
        return;
    }
    WriteDriverLog("[Handle Message] in %s 0x%lx 0x%lx pix handle is 0x%lx", name,
                   static_cast<unsigned long>(lParam1), static_cast<unsigned long>(lParam2),
                   static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(handle)));
    // The braces fill Detail in declaration order, so its fields must not be reordered without
    // changing both calls. A detail needs a row in kMessageNames too, because unnamed messages
    // have already returned.
    if (DetailLogger detail = detail_of(message))
        detail({message, lParam1, lParam2, Phase::In, 0});
}

void DriverLogMessageOut(DWORD message, LONG lParam1, LONG lParam2, LONG status)
{
    if (GetDriverLogLevel() == 0)
        return;
    // The status is shown as two signed halves: 0 prints as "0 0", 0x0001FFFE as "1 -2" and -3 as
    // "-1 -3".
    int high = SHORT(HIWORD(DWORD(status)));
    int low = SHORT(LOWORD(DWORD(status)));
    const char *name = message_name(message);
    if (!name) {
        WriteDriverLog("[Handle Message] out unknown message(0x%lx), 0x%lx, 0x%lx return %d %d",
                       static_cast<unsigned long>(message), static_cast<unsigned long>(lParam1),
                       static_cast<unsigned long>(lParam2), high, low);
        return;
    }
    WriteDriverLog("[Handle Message] out %s 0x%lx 0x%lx return %d %d", name, static_cast<unsigned long>(lParam1),
                   static_cast<unsigned long>(lParam2), high, low);
    // The detail function follows the caller's pointer again after the message was handled, so the
    // memory behind the parameters must still be valid when this trace is called.
    if (DetailLogger detail = detail_of(message))
        detail({message, lParam1, lParam2, Phase::Out, status});
}
