// Errors inside the driver travel as thrown ISIS statuses (LONG). Every entry
// from outside catches them and turns them into its return value.
#pragma once

#include <windows.h>

#include <new>

#include "isis.h"

[[noreturn]] inline void SDKRaise(LONG status) { throw LONG(status); }

// A path that is not built: traces "<what>: not supported" and raises the
// software-error status. It never pretends to succeed.
[[noreturn]] void SDKNotSupported(const char *what);

// The status that an entry answers for a raised value: a small negative ISIS
// code goes into the high word and the driver's error id into the low word;
// any other raised value is answered as it is.
LONG SDKStatusForm(LONG raised, WORD errorId);

// Whether a value is a failure in the ISIS form: a small negative code.
inline bool SDKIsIsisError(LONG value) { return value < 0 && (DWORD(value) >> 16) == 0xFFFF; }

// Runs the body of an entry from outside: a raised status, -4500 for memory
// that ran out and -4433 for any other exception are answered through
// `onRaised`; nothing unwinds past it.
template <class Body, class OnRaised> LONG SDKGuard(Body body, OnRaised onRaised) noexcept
{
    try {
        return body();
    } catch (LONG status) {
        return onRaised(status);
    } catch (const std::bad_alloc &) {
        return onRaised(PIX_ERR_OUT_OF_MEMORY);
    } catch (...) {
        return onRaised(PIX_ERR_SOFTWARE);
    }
}

// The same with the raised value answered as it is.
template <class Body> LONG SDKGuard(Body body) noexcept
{
    return SDKGuard(body, [](LONG status) { return status; });
}
