/*
 * Keeps one recorder for the whole process and a pipe entry that logs each message there before
 * answering.
 */
#include "pix_fixture.h"

NextElement &next_element()
{
    static NextElement n;
    return n;
}

LONG WINAPI next_element_entry(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
{
    NextElement &n = next_element();
    n.messages.push_back({handle, message, lParam1, lParam2});
    if (message == 0x371) {
        const WORD *entries = reinterpret_cast<const WORD *>(lParam2);
        // The high word of lParam1 counts the entries: 0x01000000 copies 256.
        n.palette.assign(entries, entries + HIWORD(lParam1));
    }
    return n.answer;
}
