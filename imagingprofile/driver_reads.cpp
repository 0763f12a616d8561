// Reads through the driver's callback object: every tag request of the
// library is one ISIS message through DrvSend (routed by the driver to its
// own tags or to the feeder), or through FeederDrvSend or FlatbedDrvSend for
// the Window tag of one side. A failed read is logged and its fallback used.
#include "profile_private.h"

#include <climits>
#include <cstring>

namespace {

constexpr WORD kChoiceMaximum = 0xFFFE;
constexpr LONG kFallbackDpi = 300;

// The tag goes in the low word and the index or buffer size in the high word: tag 0x0100 with
// index 2 gives 0x00020100.
LONG tag_word(WORD tag, WORD high) { return LONG(MAKELONG(tag, high)); }
LONG address(void *p) { return LONG(reinterpret_cast<INT_PTR>(p)); }

// A null driver counts as a failed message, so the reads below need no null check of their own.
LONG send(IDadSDKDriverC *driver, WORD message, LONG lParam1, LONG lParam2)
{
    return driver ? driver->DrvSend(message, lParam1, lParam2) : PIX_ERR_SOFTWARE;
}

LONG side_send(IDadSDKDriverC *driver2, IpSide side, WORD message, LONG lParam1, LONG lParam2)
{
    if (!driver2)
        return PIX_ERR_SOFTWARE;
    return side == IpSide::feeder ? driver2->FeederDrvSend(message, lParam1, lParam2)
                                  : driver2->FlatbedDrvSend(message, lParam1, lParam2);
}

} // namespace

// The optional ok flag lets a caller tell a value that was read from a fallback that happens to
// equal it. On failure the fallback is returned even if the driver wrote to value.
LONG ip_read_long(IDadSDKDriverC *driver, WORD tag, LONG fallback, WORD index, bool *ok)
{
    LONG value = fallback;
    LONG status = send(driver, PIX_TAG_GET_LONG, tag_word(tag, index), address(&value));
    if (ok)
        *ok = status == 0;
    if (status != 0) {
        write_log("TagGetLong error %d", int(status));
        return fallback;
    }
    return value;
}

IpRational ip_read_rational(IDadSDKDriverC *driver, WORD tag, IpRational fallback)
{
    LONG pair[2] = {fallback.num, fallback.den};
    LONG status = send(driver, PIX_TAG_GET_RATIONAL, tag, address(pair));
    if (status != 0) {
        write_log("TagGetRational error %d", int(status));
        return fallback;
    }
    // The pair is passed on as the driver left it; its denominator is not checked here.
    return {pair[0], pair[1]};
}

LONG ip_read_length(IDadSDKDriverC *driver, WORD tag)
{
    LONG count = 0;
    LONG status = send(driver, PIX_TAG_GET_LENGTH, tag, address(&count));
    if (status != 0) {
        write_log("TagGetLength error %d", int(status));
        // A caller cannot tell this from a real length of 0.
        return 0;
    }
    return count;
}

// size must be at least 1, because the last byte is written unconditionally. A failed read leaves
// an empty text.
void ip_read_ascii(IDadSDKDriverC *driver, WORD tag, char *buffer, WORD size)
{
    memset(buffer, 0, size);
    LONG status = send(driver, PIX_TAG_GET_ASCII, tag_word(tag, size), address(buffer));
    // Ends the text even if the driver filled the whole buffer.
    buffer[size - 1] = 0;
    if (status != 0) {
        write_log("TagGetAscii error %d", int(status));
        buffer[0] = 0;
    }
}

// Unlike the other reads, a failure is not logged; it is reported by the result alone, and *max
// keeps its old value.
bool ip_read_choice_max(IDadSDKDriverC *driver, WORD tag, LONG *max)
{
    LONG value = 0;
    if (send(driver, PIX_CHOICE_GET_LONG, tag_word(tag, kChoiceMaximum), address(&value)) != 0)
        return false;
    *max = value;
    return true;
}

LONG ip_side_get_window(IDadSDKDriverC *driver2, IpSide side, LONG fallback)
{
    LONG value = fallback;
    LONG status = side_send(driver2, side, PIX_TAG_GET_LONG, ISIS_TAG_WINDOW, address(&value));
    if (status != 0) {
        write_log("TagGetLong error %d", int(status));
        return fallback;
    }
    return value;
}

// The status goes back unlogged, so the caller has to handle it, as the guard's destructor does.
LONG ip_side_set_window(IDadSDKDriverC *driver2, IpSide side, LONG window)
{
    return side_send(driver2, side, PIX_TAG_SET_LONG, ISIS_TAG_WINDOW, window);
}

// ---- TagWindowGuard ----

TagWindowGuard::TagWindowGuard(IDadSDKDriverC *driver2, IpSide side)
    : TagWindowGuard(driver2, side, ip_side_get_window(driver2, side, 0))
{
}

// The two-argument constructor reads the current window first and passes it as saved; if that read
// fails, saved is 0.
TagWindowGuard::TagWindowGuard(IDadSDKDriverC *driver2, IpSide side, LONG saved)
    : m_saved(saved), m_side(side), m_driver2(driver2)
{
}

// Puts the saved window back however the scope is left; a failure can only be logged here.
TagWindowGuard::~TagWindowGuard()
{
    LONG status = ip_side_set_window(m_driver2, m_side, m_saved);
    if (status != 0)
        write_log("error %d %s %d", int(status), ".\\functions", __LINE__);
}

// ---- units ----

LONG ip_resolution_divisor(LONG resolution) { return resolution > 0 ? resolution : kFallbackDpi; }

// Cuts instead of wrapping: 3000000000 becomes 2147483647.
LONG ip_saturate(LONGLONG value)
{
    if (value > LONGLONG(LONG_MAX))
        return LONG_MAX;
    if (value < LONGLONG(LONG_MIN))
        return LONG_MIN;
    return LONG(value);
}

LONG ip_to_mud(LONG value, LONG resolution)
{
    // Multiplying in 64 bits before dividing keeps the precision: 600 at resolution 300 gives
    // exactly two inches' worth of units. The remainder is cut toward zero.
    return ip_saturate(LONGLONG(value) * IMAGING_PROFILE_MUD_PER_INCH / ip_resolution_divisor(resolution));
}

LONG ip_from_mud(LONG mud, LONG resolution)
{
    // The resolution is only a factor here, so it needs no replacement divisor, and 0 gives 0.
    // Truncation in both directions means a value converted there and back can come out one
    // smaller.
    return ip_saturate(LONGLONG(mud) * resolution / IMAGING_PROFILE_MUD_PER_INCH);
}
