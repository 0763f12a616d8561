// What the process holds, for tests and programs that look for growth over
// many cycles: open handles (every handle value probed), GDI objects,
// windows, bytes in use in all its heaps, and committed private memory.
#pragma once

#include <windows.h>

struct Holdings {
    LONG handles = 0;
    LONG gdiObjects = 0;
    LONG windows = 0;
    LONGLONG heapBytes = 0;
    LONGLONG privateBytes = 0;
};

namespace holdings_detail {

// GetGuiResources where it counts; Wine answers 0 there, and takes a GDI
// handle's table index alone (a high word of 0) for the object, so every
// index is probed.
inline LONG gdi_objects()
{
    LONG n = LONG(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
    if (n > 0)
        return n;
    for (ULONG_PTR index = 1; index < 0x10000; ++index)
        n += GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0;
    return n;
}

struct WindowCount {
    DWORD process;
    LONG count;
};

inline BOOL CALLBACK count_window(HWND window, LPARAM context)
{
    auto *c = reinterpret_cast<WindowCount *>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == c->process)
        ++c->count;
    return TRUE;
}

inline BOOL CALLBACK count_top_window(HWND window, LPARAM context)
{
    auto *c = reinterpret_cast<WindowCount *>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == c->process) {
        ++c->count;
        EnumChildWindows(window, count_window, context);
    }
    return TRUE;
}

// The process's windows: top-level ones with their children, and the
// message-only ones.
inline LONG windows()
{
    WindowCount c = {GetCurrentProcessId(), 0};
    EnumWindows(count_top_window, LPARAM(&c));
    for (HWND w = FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr); w;
         w = FindWindowExA(HWND_MESSAGE, w, nullptr, nullptr))
        count_top_window(w, LPARAM(&c));
    return c.count;
}

} // namespace holdings_detail

inline Holdings holdings()
{
    Holdings h;
    // The window and GDI probes first: their first use opens handles and
    // takes heap of its own, which the counts below then see every time.
    h.gdiObjects = holdings_detail::gdi_objects();
    h.windows = holdings_detail::windows();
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
