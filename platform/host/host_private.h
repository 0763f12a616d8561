// What only the host's own files share.
#pragma once

#include <windows.h>

// A pointer as the LONG that PixMain's arguments carry.
inline LONG ptr(const void *p) { return LONG(reinterpret_cast<INT_PTR>(p)); }
