// One ISIS message to a unit object of the scanner-control library (the
// feeder's driver or the flatbed): each wrapper sends its message to the
// unit's DrvSend and answers the unit's status; a null unit answers -4433.
// A tag and an index travel as lParam1 with the index in the high 16 bits.
// Application or scan thread, as the caller runs.
#pragma once

#include <windows.h>

#include "dov.h"
#include "isis.h"
#include "values.h"

namespace DadUnit {

inline LONG TagIndex(WORD tag, WORD index) { return LONG((DWORD(index) << 16) | tag); }

// Sends one message; -4433 for a null unit.
LONG Send(IUnitDriver *unit, WORD message, LONG lParam1, LONG lParam2);

LONG TagGetLong(IUnitDriver *unit, WORD tag, WORD index, LONG *value);
LONG TagGetRational(IUnitDriver *unit, WORD tag, WORD index, SDKRationalC *value);
LONG TagGetAscii(IUnitDriver *unit, WORD tag, WORD length, char *buffer);
LONG TagGetLength(IUnitDriver *unit, WORD tag, LONG *count);
LONG TagSetAscii(IUnitDriver *unit, WORD tag, const char *text);
LONG TagSetLong(IUnitDriver *unit, WORD tag, WORD index, LONG value);
LONG TagSetRational(IUnitDriver *unit, WORD tag, WORD index, const SDKRationalC &value);
LONG TagSetDefault(IUnitDriver *unit, WORD tag);   // 0: every tag
LONG TagSaveValue(IUnitDriver *unit, WORD tag);    // 0: every tag
LONG TagFlushValue(IUnitDriver *unit, WORD tag);   // 0: every tag
LONG TagRestoreValue(IUnitDriver *unit, WORD tag); // 0: every tag
LONG TagSaveFileEx(IUnitDriver *unit, PIXPROFILEWRITER writer, LPVOID user);
LONG TagRestoreFileEx(IUnitDriver *unit, PIXPROFILEREADER reader, LPVOID user);
LONG GetChoiceCount(IUnitDriver *unit, WORD tag, WORD *count);
LONG GetChoiceFlags(IUnitDriver *unit, WORD tag, LONG *flags);
LONG GetChoiceLong(IUnitDriver *unit, WORD tag, WORD index, LONG *value);
LONG GetChoiceRational(IUnitDriver *unit, WORD tag, WORD index, SDKRationalC *value);
LONG GetChoiceAscii(IUnitDriver *unit, WORD tag, WORD index, char *buffer);
LONG GetChoiceAsciiLen(IUnitDriver *unit, WORD tag, WORD index, WORD *length);
LONG DrvStack(IUnitDriver *unit, LONG lParam1, LONG lParam2);

} // namespace DadUnit
