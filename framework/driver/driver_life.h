// The driver's life: who holds the driver and the module, and who runs the
// driver's end. This is the driver's thread rule; the other files point here.
//
// Messages. PixMain's messages of one driver come one at a time, from the
// application's thread or from another of its threads. The end-driver
// message may come from any thread at any time: also while another message
// of the driver runs (a dialog from PixMain), from inside one (an
// application's callback, a window procedure of the application inside a
// dialog's loop), and while a scan thread or a dialog of the driver runs.
// After it no message may be sent on the handle.
//
// Holds. The driver is held only by a SDKDriverHoldC: the handle block's
// (from the create-driver message to the end of the end-driver message),
// each PixMain message while it runs, each thread of the driver (scan and
// filter threads), each handler of its dialogs while it is on a stack (the
// window and dialog procedures, and the modal dialogs they run), and a
// modeless dialog cut loose by the end. The module is held past the
// application's FreeLibrary only by a SDKModuleHoldC: a thread that the
// module made holds it for its whole life and lets it go as its very last
// step; an end left to the holders holds it until the last of them is out.
//
// The end. The end-driver message (Alive->Ending) drains the scan, ends the
// modeless dialog on the thread that made it (or cuts it loose when that
// thread does not answer in time) and then, when no one else holds the
// driver, runs EndDriver at once on its own thread (Ending->Ended). Else the
// end is left to the holders (Ending->Left) with a hold on the module, taken
// while the application's own reference still keeps it; the last holder runs
// EndDriver and the delete on its own thread (Left->Ended) and then lets the
// module go: a thread of the module at its very end, any other thread once
// it is out of the module's code. That last holder is a scan or filter
// thread whose read or filter did not return within the drain, the thread of
// a dialog handler whose call-out ended the driver, the thread of a PixMain
// message that runs a modal dialog when that message returns, or the thread of
// a window cut loose (or, when that thread ends without another message, the
// window's watcher). The object itself goes with the last hold of all.
//
// The run after the end has begun (framework/scan/scan_gate.h): a scan
// message that waits on it ends at once with a cancel, a message that comes
// later finds no driver on its handle, and the end's drain reads the run
// alone once that message is out; one that stays out of reach (in a call
// of the device or of the application) is the holder that ends the driver.
//
// Dialogs after the end has begun (framework/dialogs reaches the driver
// through one step, dialog_go_on, which every call-out of a dialog to the
// application takes after the call): the modeless dialog only ends, nothing
// of it is put back or finished, and the modal dialogs nested in it end with
// it, so that their loops return; any other modal dialog is a holder's (its
// PixMain message or the handler of the modal dialog it is nested in) and
// stays whole and working until it closes. Windows and timers end on the
// thread that made them, before EndDriver: what the last holder runs
// touches none. The engine's window
// classes are the module's; the last hold on them unregisters them.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <new>
#include <utility>

#include "lock.h"
#include "raise.h"
#include "win_handles.h"

class SDKDriverBaseC;

// ==== the module ====

// A hold on this module (GetModuleHandleEx from an address of it), so that
// the module stays mapped after the application's FreeLibrary. Move-only;
// a default or moved-from hold holds nothing.
class SDKModuleHoldC {
public:
    SDKModuleHoldC() = default;
    // Holds the module; an empty hold when it cannot (traced).
    static SDKModuleHoldC Take();
    ~SDKModuleHoldC() { LetGo(); }
    SDKModuleHoldC(SDKModuleHoldC &&other) noexcept : m_module(std::exchange(other.m_module, nullptr)) {}
    SDKModuleHoldC &operator=(SDKModuleHoldC &&other) noexcept;
    SDKModuleHoldC(const SDKModuleHoldC &) = delete;
    SDKModuleHoldC &operator=(const SDKModuleHoldC &) = delete;

    explicit operator bool() const { return m_module != nullptr; }
    // Lets go without returning into an unmapped module: at once on a thread
    // of the module (its own hold keeps the module until its last step), on
    // any other thread once that thread is out of the module's code (a
    // message posted to a window of this thread has been dispatched, or the
    // thread has ended). When that cannot be arranged the module stays.
    void LetGo();
    // Lets go at once: only where another reference is known to keep the
    // module mapped (inside PixMain, the application's own).
    void LetGoNow();
    // The last step of a thread of the module: FreeLibraryAndExitThread.
    [[noreturn]] void LetGoAndExitThread(DWORD code);

private:
    HMODULE m_module = nullptr;
};

namespace sdk_life {
void MarkModuleThread();

template <class Body> struct ModuleThreadT {
    Body body;
    SDKModuleHoldC module;

    // The body and what it owns end here, before the module's hold.
    static void Run(ModuleThreadT *start)
    {
        std::unique_ptr<ModuleThreadT> owned(start);
        SDKGuard([&]() -> LONG {
            owned->body();
            return 0;
        });
    }
    static DWORD WINAPI Entry(LPVOID argument)
    {
        auto *start = static_cast<ModuleThreadT *>(argument);
        SDKModuleHoldC module = std::move(start->module);
        MarkModuleThread();
        Run(start);
        module.LetGoAndExitThread(0);
    }
};
} // namespace sdk_life

// Starts a thread of the module that runs `body` (a callable that may own
// holds; nothing it raises leaves) and holds the module for its whole life.
// Answers the thread, or an empty handle when it cannot start (the body is
// destroyed on this thread then, with the last error kept).
template <class Body> SDKHandleC SDKStartModuleThread(Body body, DWORD *id = nullptr)
{
    typedef sdk_life::ModuleThreadT<Body> StartT;
    SDKModuleHoldC module = SDKModuleHoldC::Take();
    if (!module)
        return SDKHandleC();
    auto *start = new (std::nothrow) StartT{std::move(body), std::move(module)};
    if (!start)
        return SDKHandleC();
    DWORD ignored = 0;
    SDKHandleC thread(CreateThread(nullptr, 0, &StartT::Entry, start, 0, id ? id : &ignored));
    if (!thread) {
        const DWORD error = GetLastError();
        delete start;
        SetLastError(error);
    }
    return thread;
}

// ==== the driver ====

// A hold on a driver: taken in its constructor, let go in its destructor,
// movable into a thread's start record or a window's record. The driver's
// object lives while it is held; the last hold of a driver whose end was
// left to its holders runs the end (see above). Any thread; a null driver
// holds nothing.
class SDKDriverHoldC {
public:
    SDKDriverHoldC() = default;
    explicit SDKDriverHoldC(SDKDriverBaseC *driver);
    ~SDKDriverHoldC() { Reset(); }
    SDKDriverHoldC(SDKDriverHoldC &&other) noexcept : m_driver(std::exchange(other.m_driver, nullptr)) {}
    SDKDriverHoldC &operator=(SDKDriverHoldC &&other) noexcept;
    SDKDriverHoldC(const SDKDriverHoldC &) = delete;
    SDKDriverHoldC &operator=(const SDKDriverHoldC &) = delete;

    SDKDriverBaseC *Get() const { return m_driver; }
    explicit operator bool() const { return m_driver != nullptr; }
    // Lets go now (may end and delete the driver; nothing raises).
    void Reset();

    // The handle block, a record of the ISIS run time, keeps its hold
    // detached from the create-driver message until the end-driver message
    // adopts it back.
    SDKDriverBaseC *Detach() { return std::exchange(m_driver, nullptr); }
    static SDKDriverHoldC Adopt(SDKDriverBaseC *driver);
    // A hold only while the end has not begun (one step with the end's
    // first); an empty hold otherwise.
    static SDKDriverHoldC IfAlive(SDKDriverBaseC *driver);

private:
    SDKDriverBaseC *m_driver = nullptr;
};

// States of the driver's life.
//
//           end-driver message            no one else holds it: EndDriver now
//   Alive --------------------> Ending ---------------------------------------> Ended
//                                  |                                             ^
//                                  | others hold it: the end is left to them     |
//                                  v (the module held)                           |
//                                 Left ----- the last holder: EndDriver ---------+
//
// The object is deleted with the last hold in Ended.
enum SDKLifeStateE : LONG {
    SDKLifeAlive = 0,  // messages, threads and dialogs work
    SDKLifeEnding = 1, // the end-driver message runs its steps
    SDKLifeLeft = 2,   // the end is left to the last holder
    SDKLifeEnded = 3,  // EndDriver runs or has run; only the delete follows
};

class SDKDriverLifeC {
public:
    explicit SDKDriverLifeC(SDKDriverBaseC &driver) : m_driver(driver) {}
    SDKDriverLifeC(const SDKDriverLifeC &) = delete;
    SDKDriverLifeC &operator=(const SDKDriverLifeC &) = delete;

    // ---- the end-driver message (its thread) ----
    // The end has begun (Alive->Ending); the run's gate closes.
    void BeginEnd();
    // After the drain and the end of the dialogs: when only the handle
    // block holds the driver, EndDriver runs now (Ending->Ended; what it
    // raises passes on) and the answer is false; else the end is left to
    // the holders with a hold on the module (Ending->Left), answer true.
    bool EndOrLeave();

    // ---- any thread ----
    SDKLifeStateE State() const { return m_state.load(); }
    // The end has begun (Ending, Left or Ended).
    bool Ending() const { return m_state.load() != SDKLifeAlive; }
    // The object goes without the end-driver message (a driver that
    // PixMain did not make): its dialogs only end.
    void MarkGone();

private:
    friend class SDKDriverHoldC;
    void Hold();
    bool HoldIfAlive(); // a hold unless the end has begun
    // The last hold of an ended driver runs what is left of its end, the
    // delete, then lets the module go. Nothing leaves.
    void LetGo();
    void SetState(SDKLifeStateE state); // under m_lock

    SDKDriverBaseC &m_driver;
    std::atomic<SDKLifeStateE> m_state{SDKLifeAlive}; // written under m_lock
    SDKCriticalSectionC m_lock;
    // ---- under m_lock ----
    LONG m_holds = 0;         // every SDKDriverHoldC of the driver (the block's too)
    SDKModuleHoldC m_module;  // while Left
};
