/*
 * Wraps the run time's lookup and copy calls in strings that fall back to the English text, and
 * switches the language context by a nesting count kept in the driver.
 */
#include "localize.h"

#include "isis_runtime.h"

#include <cstring>

std::string SDKLocalize(const char *english)
{
    if (!english)
        return std::string();
    LONG length = 0;
    LPVOID ref = PixLocLookup(english, &length);
    if (length <= 0)
        return english;
    if (!ref) // no entry: the English text up to the length the run time reports
        return std::string(english, strnlen(english, size_t(length - 1)));
    // The string is sized for the full reported length, then cut at the first zero so that size()
    // matches the visible text.
    std::string text(size_t(length), '\0');
    PixLocCopy(&text[0], ref, length);
    text.resize(strnlen(text.c_str(), text.size()));
    return text;
}

void SDKLocalize(const char *english, char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    std::string text = SDKLocalize(english);
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

SDKLocGuardC::SDKLocGuardC(SDKLocContextC *driver) : m_driver(driver)
{
    // Only the outermost guard, which finds the count at 0, sets the context.
    if (m_driver && m_driver->m_locGuardCount++ == 0)
        PixLocSetContext(m_driver->m_locContext);
}

SDKLocGuardC::~SDKLocGuardC()
{
    if (m_driver && --m_driver->m_locGuardCount == 0)
        PixLocSetContext(nullptr);
}
