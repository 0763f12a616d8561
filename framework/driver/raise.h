// Errors inside the driver travel as thrown ISIS statuses (LONG). Every entry
// from outside catches them and turns them into its return value.
#pragma once

#include <windows.h>

#include "isis.h"

[[noreturn]] inline void SDKRaise(LONG status) { throw LONG(status); }

// A path that is not built: traces "<what>: not supported" and raises the
// software-error status. It never pretends to succeed.
[[noreturn]] void SDKNotSupported(const char *what);

// The status that an entry answers for a raised value: a small negative ISIS
// code goes into the high word and the driver's error id into the low word;
// any other raised value is answered as it is.
LONG SDKStatusForm(LONG raised, WORD errorId);
