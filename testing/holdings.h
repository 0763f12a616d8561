// What the process holds, for tests and programs that look for growth over
// many cycles: open handles (every handle value probed), bytes in use in
// all its heaps, and committed private memory.
#pragma once

#include <windows.h>

struct Holdings {
    LONG handles = 0;
    LONGLONG heapBytes = 0;
    LONGLONG privateBytes = 0;
};

inline Holdings holdings()
{
    Holdings h;
    DWORD flags;
    for (ULONG_PTR value = 4; value < 0x10000; value += 4)
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            ++h.handles;
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    for (DWORD i = 0; i < count && i < 256; ++i) {
        PROCESS_HEAP_ENTRY entry = {};
        HeapLock(heaps[i]);
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                h.heapBytes += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    MEMORY_BASIC_INFORMATION region;
    for (const char *p = nullptr; VirtualQuery(p, &region, sizeof region) == sizeof region;) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            h.privateBytes += LONGLONG(region.RegionSize);
        const char *next = static_cast<const char *>(region.BaseAddress) + region.RegionSize;
        if (next <= p)
            break;
        p = next;
    }
    return h;
}
