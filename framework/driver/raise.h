// Errors inside the driver travel as thrown ISIS statuses (LONG). Every entry
// from outside catches them and turns them into its return value.
#pragma once

#include <windows.h>

#include "isis.h"

[[noreturn]] inline void SDKRaise(LONG status) { throw LONG(status); }

// A path that is not built: traces "<what>: not supported" and raises the
// software-error status. It never pretends to succeed.
[[noreturn]] void SDKNotSupported(const char *what);
