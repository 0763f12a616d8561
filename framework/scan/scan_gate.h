// The run's application side, one thread at a time: AppQueue, the scan
// state and the message PutData takes bytes from belong to the thread that
// has entered the gate (a scan message of PixMain, or a drain). The end of
// the driver closes it from any thread: a wait of a message inside it ends
// at once (-4526), and the end's drain takes the run over once that message
// is out, so that one thread alone reads the run to its end.
#pragma once

#include <windows.h>

#include <atomic>

#include "win_handles.h"

class SDKScanGateC {
public:
    SDKScanGateC();
    SDKScanGateC(const SDKScanGateC &) = delete;
    SDKScanGateC &operator=(const SDKScanGateC &) = delete;

    // Any thread: no message enters from now on, and the waits of the one
    // inside end. Stays closed.
    void Close();
    bool Closed() const { return m_closed.load(); }

private:
    friend class SDKScanUseC;
    friend class SDKScanTakeC;
    // The calling thread has the gate (again, when it has it already);
    // false when another thread keeps it beyond `ms`.
    bool Acquire(DWORD ms);
    void Release();

    std::atomic<DWORD> m_owner{0}; // the thread inside, 0 for none
    LONG m_depth = 0;              // the owner's entries (written by the owner only)
    std::atomic<bool> m_closed{false};
    std::atomic<LONG> m_waiters{0}; // threads in Acquire's wait: the leave sets m_left only for them
    SDKHandleC m_left; // set when the owner leaves (auto-reset)
};

// A scan message's entry, on the application's thread, for its whole run:
// raises -4526 when the end has closed the gate or keeps it. Its waits
// (SDKWaitYielding) end with -4526 once the gate closes.
class SDKScanUseC {
public:
    explicit SDKScanUseC(SDKScanGateC &gate);
    ~SDKScanUseC();
    SDKScanUseC(const SDKScanUseC &) = delete;
    SDKScanUseC &operator=(const SDKScanUseC &) = delete;

private:
    SDKScanGateC &m_gate;
    SDKScanGateC *m_outer; // the gate whose close ended this thread's waits before
};

// A drain's entry, on any thread: waits at most `ms` for a message inside
// to leave (it leaves within a pass of its wait once the gate is closed).
// Its own waits do not end with the close: the drain is the end's. Taken()
// says whether it has the gate.
class SDKScanTakeC {
public:
    SDKScanTakeC(SDKScanGateC &gate, DWORD ms);
    ~SDKScanTakeC();
    SDKScanTakeC(const SDKScanTakeC &) = delete;
    SDKScanTakeC &operator=(const SDKScanTakeC &) = delete;

    bool Taken() const { return m_taken; }

private:
    SDKScanGateC &m_gate;
    SDKScanGateC *m_outer;
    bool m_taken;
};

// A pass of a wait of the calling thread: raises -4526 (traced with `who`
// in `category`) when the thread waits inside a message whose gate the end
// has closed.
void SDKScanWaitCheck(LONG category, const char *who);
