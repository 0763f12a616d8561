// The unit message wrappers.
#include "unit_messages.h"

namespace DadUnit {

namespace {

// Turns typed calls into the one untyped form a unit understands: a message number and two LONG
// parameters. Each wrapper packs its tag, with an index or length where there is one, into lParam1
// and puts a value or the address of the caller's variable into lParam2; Send then passes both to
// DrvSend and hands back the status. The address loses its type on the way, so the wrapper
// signatures are what fixes the width of the variable the unit gets.
LONG address(const void *p) { return LONG(reinterpret_cast<INT_PTR>(p)); }

} // namespace

// A unit's DrvSend never lets an exception out (the library catches its
// own); the driver's side of the call holds nothing that needs unwinding.
LONG Send(IUnitDriver *unit, WORD message, LONG lParam1, LONG lParam2)
{
    return unit ? unit->DrvSend(message, lParam1, lParam2) : PIX_ERR_SOFTWARE;
}

LONG TagGetLong(IUnitDriver *unit, WORD tag, WORD index, LONG *value)
{
    return Send(unit, PIX_TAG_GET_LONG, TagIndex(tag, index), address(value));
}

LONG TagGetRational(IUnitDriver *unit, WORD tag, WORD index, SDKRationalC *value)
{
    // The unit gets the address that GetAddress() supplies, not that of the wrapper object. A null
    // `value` is passed on as null, because calling a member through it would be undefined.
    return Send(unit, PIX_TAG_GET_RATIONAL, TagIndex(tag, index), address(value ? value->GetAddress() : nullptr));
}

LONG TagGetAscii(IUnitDriver *unit, WORD tag, WORD length, char *buffer)
{
    // The high 16 bits carry the buffer length here, not an index: tag 0x0101 with length 256
    // travels as 0x01000101.
    return Send(unit, PIX_TAG_GET_ASCII, TagIndex(tag, length), address(buffer));
}

LONG TagGetLength(IUnitDriver *unit, WORD tag, LONG *count)
{
    // A bare tag as lParam1 equals TagIndex(tag, 0), since the high 16 bits stay zero.
    return Send(unit, PIX_TAG_GET_LENGTH, tag, address(count));
}

LONG TagSetAscii(IUnitDriver *unit, WORD tag, const char *text)
{
    return Send(unit, PIX_TAG_SET_ASCII, tag, address(text));
}

LONG TagSetLong(IUnitDriver *unit, WORD tag, WORD index, LONG value)
{
    // The number itself travels in lParam2; the rational and text setters pass an address instead.
    return Send(unit, PIX_TAG_SET_LONG, TagIndex(tag, index), value);
}

LONG TagSetRational(IUnitDriver *unit, WORD tag, WORD index, const SDKRationalC &value)
{
    return Send(unit, PIX_TAG_SET_RATIONAL, TagIndex(tag, index), address(value.GetAddress()));
}

LONG TagSetDefault(IUnitDriver *unit, WORD tag) { return Send(unit, PIX_TAG_SET_DEFAULT, tag, 0); }
LONG TagSaveValue(IUnitDriver *unit, WORD tag) { return Send(unit, PIX_TAG_SAVE_VALUE, tag, 0); }
LONG TagFlushValue(IUnitDriver *unit, WORD tag) { return Send(unit, PIX_TAG_FLUSH_VALUE, tag, 0); }
LONG TagRestoreValue(IUnitDriver *unit, WORD tag) { return Send(unit, PIX_TAG_RESTORE_VALUE, tag, 0); }

LONG TagSaveFileEx(IUnitDriver *unit, PIXPROFILEWRITER writer, LPVOID user)
{
    // The function pointer is cast first because address() takes an object pointer, to which it
    // does not convert implicitly. `user` goes along as lParam2.
    return Send(unit, PIX_TAG_SAVE_FILEEX, address(reinterpret_cast<const void *>(writer)), address(user));
}

LONG TagRestoreFileEx(IUnitDriver *unit, PIXPROFILEREADER reader, LPVOID user)
{
    return Send(unit, PIX_TAG_RESTORE_FILEEX, address(reinterpret_cast<const void *>(reader)), address(user));
}

LONG GetChoiceCount(IUnitDriver *unit, WORD tag, WORD *count)
{
    return Send(unit, PIX_CHOICE_GET_COUNT, tag, address(count));
}

LONG GetChoiceFlags(IUnitDriver *unit, WORD tag, LONG *flags)
{
    return Send(unit, PIX_CHOICE_GET_FLAGS, tag, address(flags));
}

LONG GetChoiceLong(IUnitDriver *unit, WORD tag, WORD index, LONG *value)
{
    return Send(unit, PIX_CHOICE_GET_LONG, TagIndex(tag, index), address(value));
}

LONG GetChoiceRational(IUnitDriver *unit, WORD tag, WORD index, SDKRationalC *value)
{
    return Send(unit, PIX_CHOICE_GET_RATIONAL, TagIndex(tag, index), address(value ? value->GetAddress() : nullptr));
}

LONG GetChoiceAscii(IUnitDriver *unit, WORD tag, WORD index, char *buffer)
{
    // Unlike TagGetAscii, this message carries no buffer size, so the caller must provide room for
    // the whole choice; GetChoiceAsciiLen asks for its length.
    return Send(unit, PIX_CHOICE_GET_ASCII, TagIndex(tag, index), address(buffer));
}

LONG GetChoiceAsciiLen(IUnitDriver *unit, WORD tag, WORD index, WORD *length)
{
    return Send(unit, PIX_CHOICE_GET_ASCII_LEN, TagIndex(tag, index), address(length));
}

LONG DrvStack(IUnitDriver *unit, LONG lParam1, LONG lParam2) { return Send(unit, PIX_DRV_STACK, lParam1, lParam2); }

} // namespace DadUnit
