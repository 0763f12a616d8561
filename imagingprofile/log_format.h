// The formatting step of the library's log writer: a buffer that grows by
// 1024 bytes until the message fits.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <memory>
#include <new>

// A vsnprintf-like function. A text that does not fit answers either -1
// (msvcrt's _vsnprintf) or the length it needs (C99's vsnprintf); the loop
// below works with both.
typedef int (*IpPrintfProc)(char *buffer, size_t size, const char *format, va_list args);

constexpr size_t kIpLogStep = 1024;
constexpr size_t kIpLogLimit = 1024 * 1024; // an entry that needs more is dropped

// The formatted text, or null when no buffer can be had or the text would
// pass the limit. `args` is left as it came (each try formats a copy).
inline std::unique_ptr<char[]> ip_log_format(IpPrintfProc print, const char *format, va_list args)
{
    for (size_t size = kIpLogStep; size <= kIpLogLimit; size += kIpLogStep) {
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
        if (!buffer)
            return nullptr;
        va_list copy;
        va_copy(copy, args);
        int n = print(buffer.get(), size, format, copy);
        va_end(copy);
        if (n >= 0 && size_t(n) < size)
            return buffer;
    }
    return nullptr;
}
