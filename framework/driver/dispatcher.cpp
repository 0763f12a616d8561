// The message dispatcher: the driver base's message slot. It maps each ISIS
// message to one driver operation through the family tables, turns every
// raised error into the returned status and passes what it does not handle
// to the next element of the ISIS pipe.

#include "dispatch.h"

#include "error_text.h"
#include "isis_runtime.h"
#include "trace.h"

#include <new>

namespace {

constexpr DWORD kRoleDefaultFirst = 0; // the start message first goes to the default handler
constexpr DWORD kRoleShortList = 2;    // only the short list below is accepted
constexpr DWORD kNextMessageMask = 0x0FFF;
constexpr WORD kFirstPrivateTag = 0x700; // sets of 0x700..0x76A stay with the driver
constexpr WORD kLastPrivateTag = 0x76A;

// The closing 0 ends the search in in_short_list, so a new entry must go before it.
const WORD kShortList[] = {PIX_DRV_GET_STRING,  PIX_DRV_GETINST,   PIX_DRV_EXTRADRIVER, PIX_DRV_EXTRASTACK,
                           PIX_DRV_EXTRAPAGE, PIX_DRV_EXTRAZONE, PIX_DRV_EDRIVER,     0};

bool in_short_list(WORD message)
{
    for (const WORD *m = kShortList; *m; ++m)
        if (*m == message)
            return true;
    return false;
}

// The tag table is searched before the driver table, so a message listed in both is answered by
// its tag row. Each table ends at the first row with a null handler. A null result means that
// neither table has the message.
const SDKMessageRowC *find_row(WORD message)
{
    for (const SDKMessageRowC *table : {kSDKTagMessageRows, kSDKDriverMessageRows})
        for (const SDKMessageRowC *row = table; row->handler; ++row)
            if (row->message == message)
                return row;
    return nullptr;
}

LONG dispatch(SDKDriverBaseC &driver, SDKMessageArgsC &args)
{
    const PIXHANDLEBLOCK *block = static_cast<const PIXHANDLEBLOCK *>(args.handle);
    // The result of this call is ignored, and the start message still goes on to the row lookup
    // below. A null handle skips both role checks.
    if (args.message == PIX_DRV_SDRIVER && block && block->role == kRoleDefaultFirst)
        PixDefaultMessage(args.handle, PIX_DRV_SCANAHEADCLEAR, 0, 0);
    if (block && block->role == kRoleShortList) {
        if (!in_short_list(args.message))
            SDKRaise(PIX_ERR_ROLE);
        // Of the short list, only these two messages reach the driver's own rows; the others go
        // straight to the next element.
        if (args.message != PIX_DRV_GET_STRING && args.message != PIX_DRV_EDRIVER)
            return SDKDefaultPath(driver, args);
    }
    const SDKMessageRowC *row = find_row(args.message);
    if (!row)
        return SDKDefaultPath(driver, args);
    LONG status = row->handler(driver, args);
    // A handler that raises leaves by exception and never gets here, so the time stays unchanged;
    // one that returns a negative status still updates it.
    if (row->flags & SDK_ROW_SCAN_TIME)
        driver.m_lastScanTime = GetTickCount();
    if (row->flags & SDK_ROW_NEXT_TOO) {
        // The handler has already run. For 0x700 the answer is 0 and its status is dropped; 0x76B
        // is passed on, and the next element's status replaces the handler's.
        if (args.lo1() >= kFirstPrivateTag && args.lo1() <= kLastPrivateTag)
            return 0;
        args.toDefault = true;
    }
    return args.toDefault ? SDKDefaultPath(driver, args) : status;
}

} // namespace

LONG SDKDefaultPath(SDKDriverBaseC &driver, const SDKMessageArgsC &args)
{
    SDKPrintfCat(SDK_TRACE_ISIS_MSG, "HandleMessage(iMessage=0x%04x lParam1=0x%08lx lParam2=0x%08lx)\n", args.message,
                 DWORD(args.lParam1), DWORD(args.lParam2));
    PIXNEXTELEMENT next = driver.CurrentNext();
    // Without a next element, an unhandled message counts as success.
    if (!next.handle || !next.entry)
        return 0;
    // Only the low 12 bits are passed on: 0x1234 arrives as 0x0234.
    return next.entry(next.handle, args.message & kNextMessageMask, args.lParam1, args.lParam2);
}

LONG SDKDriverBaseC::HandleMessage(LPVOID handle, DWORD message, LONG lParam1, LONG lParam2)
{
    m_messageTime = GetTickCount();
    SDKMessageArgsC args{handle, WORD(message), lParam1, lParam2};
    SDKPrintf("in handlemessage %08lx, %04x, %08lx, %08lx", DWORD(INT_PTR(handle)), args.message, DWORD(lParam1),
              DWORD(lParam2));
    // Whatever dispatch raises, a refused role included, becomes a status here that carries
    // m_errorId.
    LONG status = SDKGuard([&] { return dispatch(*this, args); },
                           [&](LONG raised) { return SDKStatusForm(raised, m_errorId); });
    if (status < 0) {
        char text[SDK_ERROR_TEXT_SIZE] = {0};
        LONG code = SDKErrorText(this, status, text, sizeof text);
        SDKPrintfCat(SDK_TRACE_ISIS_MSG, "Returning Error 0x%lx (%ld): \"%s\"\n", DWORD(status), code, text);
    } else {
        SDKPrintfCat(SDK_TRACE_ISIS_MSG, "Returning SUCCESS\n");
    }
    SDKPrintf("out of handlemessage %08lx, %04x, %08lx, %08lx", DWORD(INT_PTR(handle)), args.message, DWORD(lParam1),
              DWORD(lParam2));
    return status;
}
