// Handlers of the tag and choice messages (0x310 to 0x415). The tag number is
// the low word of lParam1, the index (or a buffer length) its high word; the
// answer goes where lParam2 points.

#include "dispatch.h"
#include "profile_files.h"
#include "tag_messages.h"
#include "trace.h"

#include <cstring>

namespace {

using D = SDKDriverBaseC;

// The answer of F(tag) or F(tag, index), stored as the message's out word.
template <typename Out, auto F> LONG answer_of_tag(D &d, SDKMessageArgsC &a)
{
    *a.out<Out>() = (d.*F)(a.lo1());
    return 0;
}

template <typename Out, auto F> LONG answer_of_tag_index(D &d, SDKMessageArgsC &a)
{
    *a.out<Out>() = (d.*F)(a.lo1(), a.hi1());
    return 0;
}

// A rational answer as its two words.
template <auto F> LONG rational_of_tag_index(D &d, SDKMessageArgsC &a)
{
    LONG *out = a.out<LONG>();
    SDKRationalC r = (d.*F)(a.lo1(), a.hi1());
    out[0] = r.num;
    out[1] = r.den;
    return 0;
}

// Text into the caller's buffer; the high word is the buffer's length.
template <auto F> LONG text_of_tag(D &d, SDKMessageArgsC &a)
{
    (d.*F)(a.lo1(), a.hi1(), a.out<char>());
    return 0;
}

template <auto F> LONG step_on_tag(D &d, SDKMessageArgsC &a)
{
    (d.*F)(a.lo1());
    return 0;
}

// A profile file under the settings' busy rule.
template <typename First, typename Second, auto F> LONG file_step(D &d, SDKMessageArgsC &a)
{
    SDKRefuseSettingsWhileScanning(d);
    (d.*F)(reinterpret_cast<First>(a.lParam1), reinterpret_cast<Second>(a.lParam2));
    return 0;
}

// A set while a scan runs is stored as at rest: the scan thread reads the
// copy of the values that its run took, so no page of the run changes.
LONG on_tag_set_ascii(D &d, SDKMessageArgsC &a)
{
    d.TagSetAscii(a.lo1(), a.out<const char>());
    return 0;
}

LONG on_tag_set_long(D &d, SDKMessageArgsC &a)
{
    d.TagSetLong(a.lo1(), a.hi1(), a.lParam2);
    return 0;
}

LONG on_tag_set_rational(D &d, SDKMessageArgsC &a)
{
    const LONG *pair = a.out<const LONG>();
    d.TagSetRational(a.lo1(), a.hi1(), pair[0], pair[1]);
    return 0;
}

LONG on_tag_set_default(D &d, SDKMessageArgsC &a)
{
    d.TagSetDefault(a.lo1());
    return 0;
}

LONG on_tag_set_length(D &d, SDKMessageArgsC &a)
{
    d.TagSetLength(a.lo1(), a.lParam2);
    return 0;
}

// The affect table is the same for every driver.
LONG on_tag_get_affectcount(D &, SDKMessageArgsC &a)
{
    *a.out<WORD>() = D::TagGetAffectCount(a.lo1());
    return 0;
}

LONG on_tag_get_affect(D &, SDKMessageArgsC &a)
{
    *a.out<WORD>() = D::TagGetAffect(a.lo1(), a.hi1());
    return 0;
}

// The whole text: the protocol gives no buffer length for this message.
LONG on_choice_get_ascii(D &d, SDKMessageArgsC &a)
{
    char *buffer = a.out<char>();
    if (const char *text = d.GetChoiceAscii(a.lo1(), a.hi1()))
        strcpy(buffer, text);
    return 0;
}

} // namespace

const SDKMessageRowC kSDKTagMessageRows[] = {
    {PIX_TAG_GET_LONG, 0, answer_of_tag_index<LONG, &D::TagGetLong>},
    {PIX_TAG_GET_RATIONAL, 0, rational_of_tag_index<&D::TagGetRational>},
    {PIX_TAG_GET_ASCII, 0, text_of_tag<&D::TagGetAscii>},
    {PIX_TAG_GET_LENGTH, 0, answer_of_tag<LONG, &D::TagGetLength>},
    {PIX_TAG_GET_TWAININFO, 0, answer_of_tag<DWORD, &D::TagGetTwainInfo>},
    {PIX_TAG_SET_ASCII, SDK_ROW_NEXT_TOO, on_tag_set_ascii},
    {PIX_TAG_SET_LONG, SDK_ROW_NEXT_TOO, on_tag_set_long},
    {PIX_TAG_SET_RATIONAL, SDK_ROW_NEXT_TOO, on_tag_set_rational},
    {PIX_TAG_SET_LENGTH, SDK_ROW_NEXT_TOO, on_tag_set_length},
    {PIX_TAG_GET_LONG_DEF, 0, answer_of_tag_index<LONG, &D::TagGetLongDefault>},
    {PIX_TAG_GET_RATIONAL_DEF, 0, rational_of_tag_index<&D::TagGetRationalDefault>},
    {PIX_TAG_GET_ASCII_DEF, 0, text_of_tag<&D::TagGetAsciiDefault>},
    {PIX_TAG_GET_LENGTH_DEF, 0, answer_of_tag<LONG, &D::TagGetLengthDefault>},
    {PIX_TAG_SET_DEFAULT, 0, on_tag_set_default},
    {PIX_TAG_GET_TYPE, 0, answer_of_tag<WORD, &D::GetType>},
    {PIX_TAG_SAVE_VALUE, 0, step_on_tag<&D::TagSaveValue>},
    {PIX_TAG_FLUSH_VALUE, 0, step_on_tag<&D::TagFlushValue>},
    {PIX_TAG_RESTORE_VALUE, 0, step_on_tag<&D::TagRestoreValue>},
    {PIX_TAG_SAVE_FILE, 0, file_step<const char *, const char *, &D::TagSaveFile>},
    {PIX_TAG_RESTORE_FILE, 0, file_step<const char *, const char *, &D::TagRestoreFile>},
    {PIX_TAG_SAVE_FILEEX, 0, file_step<PIXPROFILEWRITER, LPVOID, &D::TagSaveFileEx>},
    {PIX_TAG_RESTORE_FILEEX, 0, file_step<PIXPROFILEREADER, LPVOID, &D::TagRestoreFileEx>},
    {PIX_TAG_GET_AFFECTCOUNT, 0, on_tag_get_affectcount},
    {PIX_TAG_GET_AFFECT, 0, on_tag_get_affect},
    {PIX_CHOICE_GET_COUNT, 0, answer_of_tag<WORD, &D::GetChoiceCount>},
    {PIX_CHOICE_GET_LONG, 0, answer_of_tag_index<LONG, &D::GetChoiceLong>},
    {PIX_CHOICE_GET_RATIONAL, 0, rational_of_tag_index<&D::GetChoiceRational>},
    {PIX_CHOICE_GET_ASCII, 0, on_choice_get_ascii},
    {PIX_CHOICE_GET_ASCII_LEN, 0, answer_of_tag_index<WORD, &D::GetChoiceAsciiLen>},
    {PIX_CHOICE_GET_FLAGS, 0, answer_of_tag<LONG, &D::GetChoiceFlags>},
    {0, 0, nullptr},
};

LONG SDKRunTagMessage(SDKDriverBaseC &driver, WORD message, LONG lParam1, LONG lParam2, LONG nullBuffer)
{
    for (const SDKMessageRowC *row = kSDKTagMessageRows; row->handler; ++row) {
        if (row->message != message)
            continue;
        SDKMessageArgsC args{nullptr, message, lParam1, lParam2};
        args.nullBuffer = nullBuffer;
        return row->handler(driver, args);
    }
    SDKRaise(PIX_ERR_SOFTWARE);
}
