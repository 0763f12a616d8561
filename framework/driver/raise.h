// Errors inside the driver travel as thrown ISIS statuses (LONG). Every entry
// from outside catches them and turns them into its return value.
#pragma once

#include <windows.h>

[[noreturn]] inline void SDKRaise(LONG status) { throw LONG(status); }
