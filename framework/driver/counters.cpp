// Page counters as comma-separated text: the counter-mode tag (5777), the
// first counter (1412) and three further counters (1770 to 1772) that travel
// together. The PixMain message's thread (driver_life.h); a running scan is
// waited for, never locked.
#include "driver_base.h"

#include "raise.h"
#include "trace.h"
#include "tag_base.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kScanWaits = 10;        // at most ten waits for a running scan
constexpr DWORD kScanWaitMs = 500;
constexpr size_t kCounterTextMax = 1023;

LONG value_of(SDKTagBaseC *tag) { return tag ? tag->GetLong(0) : 0; }

// Gives a running scan up to ten waits of half a second, calling the
// application's yield function meanwhile as every wait of its thread does
// (a negative answer does not shorten the wait); answers whether it still
// runs.
bool wait_for_scan_end(SDKDriverBaseC &d)
{
    SDKWaitYielding(kScanWaits * kScanWaitMs, d.YieldHere(false), SDK_TRACE_ISIS_MSG, "GetCounterTags",
                    [&](DWORD ms) {
                        if (!d.m_scanRunning)
                            return true;
                        if (ms)
                            Sleep(ms);
                        return !d.m_scanRunning;
                    });
    return d.m_scanRunning;
}

void append_value(std::string &text, LONG value)
{
    char number[16];
    snprintf(number, sizeof number, "%ld,", value);
    text += number;
}

// The number at the front of the text (as atol reads it), then the text
// after the next comma (the end when there is none).
LONG take_number(const char *&p)
{
    LONG value = atol(p);
    const char *comma = strchr(p, ',');
    p = comma ? comma + 1 : p + strlen(p);
    return value;
}

} // namespace

// Counter mode 1: the values the scan side reported (the first counter and
// 1770 count from 0 there, so they are told one higher); otherwise the
// tags' own values once a running scan has ended (or five seconds passed).
void SDKDriverBaseC::GetCounterTags(LONG length, char *buffer)
{
    if (!m_tagCounterEnable)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    std::string text;
    if (m_tagCounterEnable->GetLong(0) == 1) {
        if (m_tagCounter1412)
            append_value(text, m_scanCounters[0] + 1);
        if (m_tagCounter1770) {
            append_value(text, m_scanCounters[1] + 1);
            append_value(text, m_scanCounters[2]);
            append_value(text, m_scanCounters[3]);
        }
    } else {
        wait_for_scan_end(*this);
        if (m_tagCounter1412)
            append_value(text, value_of(m_tagCounter1412));
        if (m_tagCounter1770) {
            append_value(text, value_of(m_tagCounter1770));
            append_value(text, value_of(m_tagCounter1771));
            append_value(text, value_of(m_tagCounter1772));
        }
    }
    if (!text.empty())
        text.pop_back();
    if (text.size() > kCounterTextMax)
        text.resize(kCounterTextMax);
    if (buffer && length > 0)
        SDKSafeStrCpy(buffer, text.c_str(), size_t(length));
}

// Sets the counters from the text left to right; an empty field reads as 0
// and a counter after the end of the text keeps its value. -4501 without the
// counter-mode tag or while a scan still runs after the wait.
void SDKDriverBaseC::SetCounterTags(const char *text)
{
    if (!m_tagCounterEnable)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    if (wait_for_scan_end(*this))
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    if (m_tagCounterEnable->GetLong(0) == 0)
        return;
    const char *p = text ? text : "";
    if (m_tagCounter1412 && *p)
        m_tagCounter1412->SetLong(0, take_number(p));
    if (!m_tagCounter1770)
        return;
    for (SDKTagBaseC *tag : {m_tagCounter1770, m_tagCounter1771, m_tagCounter1772}) {
        if (!*p)
            break;
        LONG value = take_number(p);
        if (tag)
            tag->SetLong(0, value);
    }
}
