// Handlers of the tag and choice messages (0x310 to 0x415). The tag number is
// the low word of lParam1, the index (or a buffer length) its high word; the
// answer goes where lParam2 points.

#include "dispatch.h"


#include <cstring>

namespace {

LONG on_tag_get_long(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    LONG *out = a.out<LONG>();
    *out = d.TagGetLong(a.lo1(), a.hi1());
    return 0;
}

LONG on_tag_get_rational(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    LONG *out = a.out<LONG>();
    SDKRationalC r = d.TagGetRational(a.lo1(), a.hi1());
    out[0] = r.num;
    out[1] = r.den;
    return 0;
}

LONG on_tag_get_ascii(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    d.TagGetAscii(a.lo1(), a.hi1(), a.out<char>());
    return 0;
}

LONG on_tag_get_length(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    LONG *out = a.out<LONG>();
    *out = d.TagGetLength(a.lo1());
    return 0;
}

LONG on_tag_get_twaininfo(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    DWORD *out = a.out<DWORD>();
    *out = d.TagGetTwainInfo(a.lo1());
    return 0;
}

LONG on_tag_set_ascii(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    d.TagSetAscii(a.lo1(), a.out<const char>());
    return 0;
}

LONG on_tag_set_long(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    d.TagSetLong(a.lo1(), a.hi1(), a.lParam2);
    return 0;
}

LONG on_tag_set_rational(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    const LONG *pair = a.out<const LONG>();
    d.TagSetRational(a.lo1(), a.hi1(), pair[0], pair[1]);
    return 0;
}

LONG on_tag_set_length(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    d.TagSetLength(a.lo1(), a.lParam2);
    return 0;
}

LONG on_tag_get_long_def(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    LONG *out = a.out<LONG>();
    *out = d.TagGetLongDefault(a.lo1(), a.hi1());
    return 0;
}

LONG on_tag_get_rational_def(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    LONG *out = a.out<LONG>();
    SDKRationalC r = d.TagGetRationalDefault(a.lo1(), a.hi1());
    out[0] = r.num;
    out[1] = r.den;
    return 0;
}

LONG on_tag_get_ascii_def(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    d.TagGetAsciiDefault(a.lo1(), a.hi1(), a.out<char>());
    return 0;
}

LONG on_tag_get_length_def(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    LONG *out = a.out<LONG>();
    *out = d.TagGetLengthDefault(a.lo1());
    return 0;
}

LONG on_tag_set_default(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    d.TagSetDefault(a.lo1());
    return 0;
}

LONG on_tag_get_type(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    WORD *out = a.out<WORD>();
    *out = d.GetType(a.lo1());
    return 0;
}

LONG on_tag_save_value(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    d.TagSaveValue(a.lo1());
    return 0;
}

LONG on_tag_flush_value(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    d.TagFlushValue(a.lo1());
    return 0;
}

LONG on_tag_restore_value(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    d.TagRestoreValue(a.lo1());
    return 0;
}

// Profile files are left alone while a scan runs.
LONG on_tag_save_file(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    if (!d.m_scanRunning)
        d.TagSaveFile(reinterpret_cast<const char *>(a.lParam1), reinterpret_cast<const char *>(a.lParam2));
    return 0;
}

LONG on_tag_restore_file(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    if (!d.m_scanRunning)
        d.TagRestoreFile(reinterpret_cast<const char *>(a.lParam1), reinterpret_cast<const char *>(a.lParam2));
    return 0;
}

LONG on_tag_save_fileex(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    if (!d.m_scanRunning)
        d.TagSaveFileEx(reinterpret_cast<PIXPROFILEWRITER>(a.lParam1), reinterpret_cast<LPVOID>(a.lParam2));
    return 0;
}

LONG on_tag_restore_fileex(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    if (!d.m_scanRunning)
        d.TagRestoreFileEx(reinterpret_cast<PIXPROFILEREADER>(a.lParam1), reinterpret_cast<LPVOID>(a.lParam2));
    return 0;
}

LONG on_tag_get_affectcount(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    WORD *out = a.out<WORD>();
    *out = d.TagGetAffectCount(a.lo1());
    return 0;
}

LONG on_tag_get_affect(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    WORD *out = a.out<WORD>();
    *out = d.TagGetAffect(a.lo1(), a.hi1());
    return 0;
}

LONG on_choice_get_count(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    WORD *out = a.out<WORD>();
    *out = d.GetChoiceCount(a.lo1());
    return 0;
}

LONG on_choice_get_long(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    LONG *out = a.out<LONG>();
    *out = d.GetChoiceLong(a.lo1(), a.hi1());
    return 0;
}

LONG on_choice_get_rational(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    LONG *out = a.out<LONG>();
    SDKRationalC r = d.GetChoiceRational(a.lo1(), a.hi1());
    out[0] = r.num;
    out[1] = r.den;
    return 0;
}

// The whole text: the protocol gives no buffer length for this message.
LONG on_choice_get_ascii(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    char *out = a.out<char>();
    strcpy(out, d.GetChoiceAscii(a.lo1(), a.hi1()));
    return 0;
}

LONG on_choice_get_ascii_len(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    WORD *out = a.out<WORD>();
    *out = d.GetChoiceAsciiLen(a.lo1(), a.hi1());
    return 0;
}

LONG on_choice_get_flags(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    LONG *out = a.out<LONG>();
    *out = d.GetChoiceFlags(a.lo1());
    return 0;
}

} // namespace

const SDKMessageRowC kSDKTagMessageRows[] = {
    {PIX_TAG_GET_LONG, 0, on_tag_get_long},
    {PIX_TAG_GET_RATIONAL, 0, on_tag_get_rational},
    {PIX_TAG_GET_ASCII, 0, on_tag_get_ascii},
    {PIX_TAG_GET_LENGTH, 0, on_tag_get_length},
    {PIX_TAG_GET_TWAININFO, 0, on_tag_get_twaininfo},
    {PIX_TAG_SET_ASCII, SDK_ROW_NEXT_TOO, on_tag_set_ascii},
    {PIX_TAG_SET_LONG, SDK_ROW_NEXT_TOO, on_tag_set_long},
    {PIX_TAG_SET_RATIONAL, SDK_ROW_NEXT_TOO, on_tag_set_rational},
    {PIX_TAG_SET_LENGTH, SDK_ROW_NEXT_TOO, on_tag_set_length},
    {PIX_TAG_GET_LONG_DEF, 0, on_tag_get_long_def},
    {PIX_TAG_GET_RATIONAL_DEF, 0, on_tag_get_rational_def},
    {PIX_TAG_GET_ASCII_DEF, 0, on_tag_get_ascii_def},
    {PIX_TAG_GET_LENGTH_DEF, 0, on_tag_get_length_def},
    {PIX_TAG_SET_DEFAULT, 0, on_tag_set_default},
    {PIX_TAG_GET_TYPE, 0, on_tag_get_type},
    {PIX_TAG_SAVE_VALUE, 0, on_tag_save_value},
    {PIX_TAG_FLUSH_VALUE, 0, on_tag_flush_value},
    {PIX_TAG_RESTORE_VALUE, 0, on_tag_restore_value},
    {PIX_TAG_SAVE_FILE, 0, on_tag_save_file},
    {PIX_TAG_RESTORE_FILE, 0, on_tag_restore_file},
    {PIX_TAG_SAVE_FILEEX, 0, on_tag_save_fileex},
    {PIX_TAG_RESTORE_FILEEX, 0, on_tag_restore_fileex},
    {PIX_TAG_GET_AFFECTCOUNT, 0, on_tag_get_affectcount},
    {PIX_TAG_GET_AFFECT, 0, on_tag_get_affect},
    {PIX_CHOICE_GET_COUNT, 0, on_choice_get_count},
    {PIX_CHOICE_GET_LONG, 0, on_choice_get_long},
    {PIX_CHOICE_GET_RATIONAL, 0, on_choice_get_rational},
    {PIX_CHOICE_GET_ASCII, 0, on_choice_get_ascii},
    {PIX_CHOICE_GET_ASCII_LEN, 0, on_choice_get_ascii_len},
    {PIX_CHOICE_GET_FLAGS, 0, on_choice_get_flags},
    {0, 0, nullptr},
};
