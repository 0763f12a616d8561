#include "scan_gate.h"

#include "raise.h"
#include "thread_slot.h"
#include "trace.h"

namespace {

// The gate of the message the calling thread runs (null in a drain and on
// the driver's own threads).
SDKThreadSlotC<SDKScanGateC> g_inside;

// How long a message's entry waits for a drain of another thread: a
// message that comes while the end drains finds the gate closed instead.
constexpr DWORD kEntryWaitMs = 0;

} // namespace

SDKScanGateC::SDKScanGateC() : m_left(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

void SDKScanGateC::Close()
{
    if (!m_closed.exchange(true))
        SDKPrintfCat(SDK_TRACE_SCAN_APP, "the run's gate is closed: the end takes the run over");
}

bool SDKScanGateC::Acquire(DWORD ms)
{
    const DWORD self = GetCurrentThreadId();
    if (m_owner.load() == self) {
        ++m_depth;
        return true;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD none = 0;
        if (m_owner.compare_exchange_strong(none, self)) {
            m_depth = 1;
            return true;
        }
        const DWORD passed = GetTickCount() - start;
        if (passed >= ms)
            return false;
        // The owner sets the event as it leaves; a bounded pass covers a
        // leave between the look and the wait.
        ++m_waiters;
        WaitForSingleObject(m_left.Get(), ms - passed < 50 ? ms - passed : 50);
        --m_waiters;
    }
}

void SDKScanGateC::Release()
{
    if (--m_depth > 0)
        return;
    m_owner = 0;
    // No event call on the data path: a message's leave wakes only a thread
    // that waits (a drain); one that comes to wait just after is covered by
    // its bounded pass.
    if (m_waiters.load() > 0)
        SetEvent(m_left.Get());
}

SDKScanUseC::SDKScanUseC(SDKScanGateC &gate) : m_gate(gate), m_outer(g_inside.Get())
{
    // Entered first, then the close read: an end that closes meanwhile
    // either finds the gate taken (and waits) or is seen here.
    if (!m_gate.Acquire(kEntryWaitMs)) {
        SDKPrintfCat(SDK_TRACE_SCAN_APP, "a scan message while the end drains the run; answering PIX_ERR_CANCEL");
        SDKRaise(PIX_ERR_CANCEL);
    }
    if (m_gate.Closed()) {
        m_gate.Release();
        SDKPrintfCat(SDK_TRACE_SCAN_APP, "a scan message after the end began; answering PIX_ERR_CANCEL");
        SDKRaise(PIX_ERR_CANCEL);
    }
    g_inside.Set(&m_gate);
}

SDKScanUseC::~SDKScanUseC()
{
    g_inside.Set(m_outer);
    m_gate.Release();
}

SDKScanTakeC::SDKScanTakeC(SDKScanGateC &gate, DWORD ms)
    : m_gate(gate), m_outer(g_inside.Get()), m_taken(gate.Acquire(ms))
{
    g_inside.Set(nullptr);
}

SDKScanTakeC::~SDKScanTakeC()
{
    g_inside.Set(m_outer);
    if (m_taken)
        m_gate.Release();
}

void SDKScanWaitCheck(LONG category, const char *who)
{
    const SDKScanGateC *gate = g_inside.Get();
    if (!gate || !gate->Closed())
        return;
    SDKPrintfCat(category, "%s: the driver's end has begun; throwing PIX_ERR_CANCEL", who);
    SDKRaise(PIX_ERR_CANCEL);
}
