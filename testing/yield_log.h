// The calls of a test's yield function, by tick, and the longest time
// without one: what a wait of the application's thread keeps short.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

// Written by the thread that runs the waiting message only.
inline std::vector<DWORD> &yield_ticks()
{
    static std::vector<DWORD> ticks;
    return ticks;
}

inline void yield_note() { yield_ticks().push_back(GetTickCount()); }

// The longest time from `from` to `to` without a call.
inline DWORD yield_longest_gap(DWORD from, DWORD to)
{
    DWORD last = from, longest = 0;
    for (DWORD tick : yield_ticks()) {
        if (LONG(tick - from) < 0 || LONG(tick - to) > 0)
            continue;
        longest = std::max(longest, tick - last);
        last = tick;
    }
    return std::max(longest, to - last);
}
