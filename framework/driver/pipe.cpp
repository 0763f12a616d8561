// The driver's place in the ISIS pipe: one next-element record per pipe
// level (0 outside a stack, 1 in a stack, 2 in a page, 3 in a zone), the
// starts of stacks, pages and zones, new data, and the texts of statuses.
// The PixMain message's thread (driver_life.h).

#include "driver_base.h"

#include "localize.h"
#include "raise.h"
#include "scope.h"
#include "trace.h"

#include <cstring>

namespace {

constexpr LONG kStringSize = 128;      // the caller's text buffer
constexpr LONG kRuntimeTextSize = 127; // the run time's text within it
constexpr DWORD kSelfOffset = 16;      // NSTACK + 16 = SSTACK: the start reaches the driver itself

} // namespace

PIXNEXTELEMENT &SDKDriverBaseC::CurrentNext()
{
    LONG level = m_pipeLevel;
    if (level < 0 || level >= SDK_PIPE_LEVELS)
        level = 0;
    return m_next[level];
}

// Null clears the entry and the handle of the current level.
void SDKDriverBaseC::SetNext(const PIXNEXTELEMENT *next)
{
    SDKPrintfCat(SDK_TRACE_ISIS_MSG, "SetNext\n");
    PIXNEXTELEMENT &record = CurrentNext();
    if (next) {
        record = *next;
    } else {
        record.entry = nullptr;
        record.handle = nullptr;
    }
}

void SDKDriverBaseC::GetNext(PIXNEXTELEMENT *next)
{
    SDKPrintf("GetNext\n");
    if (!next)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    *next = CurrentNext();
}

// The start of a stack, page or zone: first the driver itself (through its
// own element record in the handle block), then the next element, which
// fills the record of the next level. Four levels at most: a start beyond
// the zone answers -4433.
LONG SDKDriverBaseC::NStack(LPVOID, DWORD message, LONG lParam1, LONG lParam2)
{
    PIXNEXTELEMENT *record = reinterpret_cast<PIXNEXTELEMENT *>(lParam2);
    if (!record)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    if (m_pipeLevel < 0 || m_pipeLevel >= SDK_PIPE_LEVELS - 1) {
        SDKPrintfCat(SDK_TRACE_ISIS_MSG, "NStack refused: pipe level %ld is the deepest", m_pipeLevel);
        SDKRaise(PIX_ERR_SOFTWARE);
    }
    // The handle block stays locked while the starts run.
    HGLOBAL memory = m_handleBlock ? m_handleBlock->memory : nullptr;
    if (memory)
        GlobalLock(memory);
    SDKScopeGuardC unlock([memory] {
        if (memory)
            GlobalUnlock(memory);
    });
    if (m_handleBlock)
        memcpy(record, m_handleBlock, sizeof *record);
    else
        memset(record, 0, sizeof *record);
    LONG status = 0;
    if (record->entry)
        status = record->entry(record->handle, message + kSelfOffset, 0, 0);
    if (status < 0)
        return status;
    PIXNEXTELEMENT &next = m_next[m_pipeLevel];
    if (!next.handle)
        return status;
    status = next.entry ? next.entry(next.handle, message, lParam1, LONG(INT_PTR(&m_next[m_pipeLevel + 1]))) : 0;
    if (status >= 0)
        ++m_pipeLevel;
    return status;
}

LONG SDKDriverBaseC::NewData(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
{
    SDKPrintfCat(SDK_TRACE_ISIS_MSG, "NewData\n");
    PIXNEXTELEMENT next = CurrentNext();
    LONG status = next.entry ? next.entry(next.handle, message, lParam1, lParam2) : 0;
    if (status > 0)
        status = HandleMessage(handle, PIX_DRV_SDATA, lParam1, lParam2);
    return status;
}

// The text of a status into a 128-byte buffer: the element whose error id
// the status carries (when it is not this driver's), else the driver's own
// string resource of the code, else the run time's text. Answers 1.
LONG SDKDriverBaseC::GetString(LONG code, char *buffer)
{
    if (!buffer)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    DWORD word = DWORD(code);
    if ((word >> 16) == 0xFFFF)
        word <<= 16;
    WORD id = LOWORD(word);
    if (id != 0 && id != m_errorId) {
        PIXNEXTELEMENT next = CurrentNext();
        if (next.entry && next.handle &&
            next.entry(next.handle, PIX_DRV_GET_STRING, LONG(word), LONG(INT_PTR(buffer))) >= 0) {
            SDKPrintfCat(SDK_TRACE_ISIS_MSG, "GetString (0x%lx string=\"%s\")", word, buffer);
            return 1;
        }
        word <<= 16;
    }
    LONG resource = -LONG(SHORT(HIWORD(word)));
    char text[kStringSize] = {0};
    if (resource > 0 && LoadStringA(SDKModuleHandle(), UINT(resource), text, kStringSize) > 0) {
        SDKLocGuardC guard(this);
        SDKLocalize(text, buffer, kStringSize);
    } else {
        buffer[0] = 0;
        if (PixErrorText(0, m_handleBlock, LONG(word & 0xFFFF0000), buffer, kRuntimeTextSize) < 0)
            buffer[0] = 0;
        buffer[kRuntimeTextSize] = 0;
    }
    SDKPrintfCat(SDK_TRACE_ISIS_MSG, "GetString (0x%lx string=\"%s\")", word, buffer);
    return 1;
}
