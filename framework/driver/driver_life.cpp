// The driver's life (driver_life.h): the holds of the driver and of the
// module, and what the last holder of an ended driver runs.
#include "driver_life.h"

#include "driver_base.h"
#include "id_name.h"
#include "thread_slot.h"
#include "trace.h"

namespace {

const SDKIdNameC kLifeStates[] = {
    {SDKLifeAlive, "Alive"}, {SDKLifeEnding, "Ending"}, {SDKLifeLeft, "Left"}, {SDKLifeEnded, "Ended"},
    {SDK_ID_OTHER, nullptr},
};

constexpr DWORD kOutPollMs = 20; // how often a later let-go asks whether its thread is out

// Marks the threads that SDKStartModuleThread made (the slot points at itself).
SDKThreadSlotC<void> g_moduleThreads;

// A thread of the module, whose own hold keeps the module mapped until its
// last step.
bool on_module_thread() { return g_moduleThreads.Get() != nullptr; }

// A module reference let go once `thread` is out of the module's code:
// `marker` is a message-only window of a system class on that thread.
struct LaterC {
    HWND marker;
    HANDLE thread;
    HMODULE module;
};

// The marker closes when its thread dispatches the close posted to it,
// which only a message loop does, out of the module's code (every entry of
// the module holds what it runs on), or it goes when the thread ends; then
// the reference goes and this thread ends without returning into the module.
DWORD WINAPI let_go_later(LPVOID argument)
{
    const LaterC later = *static_cast<LaterC *>(argument);
    delete static_cast<LaterC *>(argument);
    while (IsWindow(later.marker) && WaitForSingleObject(later.thread, kOutPollMs) == WAIT_TIMEOUT) {
    }
    CloseHandle(later.thread);
    FreeLibraryAndExitThread(later.module, 0);
}

bool start_let_go_later(HMODULE module)
{
    HANDLE thread = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, SYNCHRONIZE, FALSE,
                         0))
        return false;
    HWND marker = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    auto *later = marker ? new (std::nothrow) LaterC{marker, thread, module} : nullptr;
    HANDLE helper = later ? CreateThread(nullptr, 0, let_go_later, later, 0, nullptr) : nullptr;
    if (helper) {
        CloseHandle(helper);
        PostMessageA(marker, WM_CLOSE, 0, 0);
        return true;
    }
    const DWORD error = GetLastError();
    delete later;
    if (marker)
        DestroyWindow(marker);
    CloseHandle(thread);
    SetLastError(error);
    return false;
}

} // namespace

// ==== the module ====

void sdk_life::MarkModuleThread() { g_moduleThreads.Set(&g_moduleThreads); }

SDKModuleHoldC SDKModuleHoldC::Take()
{
    SDKModuleHoldC hold;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&let_go_later),
                            &hold.m_module)) {
        hold.m_module = nullptr;
        SDKPrintf("the module cannot be held (error %lu)", GetLastError());
    }
    return hold;
}

SDKModuleHoldC &SDKModuleHoldC::operator=(SDKModuleHoldC &&other) noexcept
{
    if (this != &other) {
        LetGo();
        m_module = std::exchange(other.m_module, nullptr);
    }
    return *this;
}

void SDKModuleHoldC::LetGo()
{
    HMODULE module = std::exchange(m_module, nullptr);
    if (!module)
        return;
    if (on_module_thread()) {
        FreeLibrary(module);
        return;
    }
    if (!start_let_go_later(module))
        SDKPrintf("the module's hold cannot be let go (error %lu); the module stays mapped", GetLastError());
}

void SDKModuleHoldC::LetGoNow()
{
    if (HMODULE module = std::exchange(m_module, nullptr))
        FreeLibrary(module);
}

void SDKModuleHoldC::LetGoAndExitThread(DWORD code)
{
    if (HMODULE module = std::exchange(m_module, nullptr))
        FreeLibraryAndExitThread(module, code);
    ::ExitThread(code);
}

// ==== the driver ====

SDKDriverHoldC::SDKDriverHoldC(SDKDriverBaseC *driver) : m_driver(driver)
{
    if (m_driver)
        m_driver->m_life.Hold();
}

SDKDriverHoldC &SDKDriverHoldC::operator=(SDKDriverHoldC &&other) noexcept
{
    if (this != &other) {
        Reset();
        m_driver = std::exchange(other.m_driver, nullptr);
    }
    return *this;
}

void SDKDriverHoldC::Reset()
{
    if (SDKDriverBaseC *driver = std::exchange(m_driver, nullptr))
        driver->m_life.LetGo();
}

SDKDriverHoldC SDKDriverHoldC::IfAlive(SDKDriverBaseC *driver)
{
    SDKDriverHoldC hold;
    if (driver && driver->m_life.HoldIfAlive())
        hold.m_driver = driver;
    return hold;
}

SDKDriverHoldC SDKDriverHoldC::Adopt(SDKDriverBaseC *driver)
{
    SDKDriverHoldC hold;
    hold.m_driver = driver;
    return hold;
}

void SDKDriverLifeC::SetState(SDKLifeStateE state)
{
    const SDKLifeStateE old = m_state.exchange(state);
    if (old != state)
        SDKPrintf("driver life: %s->%s", SDKIdName(kLifeStates, old, "?"), SDKIdName(kLifeStates, state, "?"));
}

void SDKDriverLifeC::Hold()
{
    SDKLockGuardC lock(m_lock);
    ++m_holds;
}

// The run's gate closes with the step: a scan message that waits on the
// run now ends, and one that comes later finds the driver ending.
void SDKDriverLifeC::BeginEnd()
{
    SDKLockGuardC lock(m_lock);
    if (m_state.load() == SDKLifeAlive)
        SetState(SDKLifeEnding);
    m_driver.m_scanGate.Close();
}

bool SDKDriverLifeC::HoldIfAlive()
{
    SDKLockGuardC lock(m_lock);
    if (m_state.load() != SDKLifeAlive)
        return false;
    ++m_holds;
    return true;
}

void SDKDriverLifeC::MarkGone()
{
    SDKLockGuardC lock(m_lock);
    if (m_state.load() == SDKLifeAlive)
        m_state = SDKLifeEnded;
}

// The module is held before the lock (the loader's lock is never taken
// under it); the application's reference keeps the module while the
// end-driver message runs, so a hold not needed goes at once.
bool SDKDriverLifeC::EndOrLeave()
{
    SDKModuleHoldC module = SDKModuleHoldC::Take();
    bool left = false;
    {
        SDKLockGuardC lock(m_lock);
        left = m_holds > 1;
        if (left)
            m_module = std::move(module);
        SetState(left ? SDKLifeLeft : SDKLifeEnded);
    }
    module.LetGoNow();
    if (!left)
        m_driver.EndDriver();
    return left;
}

// The count stays at one while the end runs, so that a hold taken and let
// go inside EndDriver does not end the driver twice. The lock is the
// object's: it is left before the delete.
void SDKDriverLifeC::LetGo()
{
    bool endDriver = false;
    SDKModuleHoldC module;
    {
        SDKLockGuardC lock(m_lock);
        if (m_holds > 1 || m_state.load() == SDKLifeAlive) {
            --m_holds;
            return;
        }
        endDriver = m_state.load() != SDKLifeEnded;
        if (endDriver)
            SetState(SDKLifeEnded);
        module = std::move(m_module);
    }
    SDKDriverBaseC *driver = &m_driver;
    if (endDriver) {
        SDKPrintf("end of edriver: the driver's last holder ends the driver now");
        SDKGuard([driver]() -> LONG {
            driver->EndDriver();
            return 0;
        });
    }
    SDKGuard([driver]() -> LONG {
        delete driver;
        return 0;
    });
}
