// The status a piece of code raised, for tests of the classes that raise.
#pragma once

#include <windows.h>

#include <functional>

// The status that `f` raised, or 0.
inline LONG raised(const std::function<void()> &f)
{
    try {
        f();
    } catch (LONG status) {
        return status;
    }
    return 0;
}
