/*
 * Copies text cut to its buffer: "hello" with size 4 gives "hel" and a terminator.
 */
#include "safe_str.h"

#include <cstring>

void SDKSafeStrCpy(char *buffer, const char *text, size_t size)
{
    if (!buffer || size == 0)
        return;
    if (!text || size < 2) {
        buffer[0] = 0;
        return;
    }
    size_t n = strlen(text);
    if (n > size - 1)
        n = size - 1;
    memcpy(buffer, text, n);
    buffer[n] = 0;
}
