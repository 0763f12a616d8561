// The arguments of PixMain and of a unit's DrvSend as the tests build them:
// a pointer as the LONG it travels in, a tag number with its index or
// buffer length in the high word, and the status answered for a raised code.
#pragma once

#include <windows.h>

inline LONG ptr(const void *p) { return LONG(reinterpret_cast<INT_PTR>(p)); }
inline LONG tag_arg(WORD tag, WORD high = 0) { return LONG(MAKELONG(tag, high)); }
// The status PixMain answers for a raised ISIS code with the driver's error id.
inline LONG status_of(LONG code, WORD errorId = 0) { return LONG((DWORD(code) << 16) | errorId); }
