// The driver's dialogs at the driver's end: the hold of a dialog handler on
// its driver, the end of the modeless dialog asked from another thread and
// the window cut loose when that thread does not answer, and the module
// reference that such a window holds, let go from its own thread.
#include "dialogs_private.h"
#include "sdk_control.h"

#include "driver_base.h"
#include "lock.h"
#include "trace.h"

#include <new>

SDKDialogCallC::SDKDialogCallC(SDKDriverBaseC *driver) : m_driver(driver)
{
    if (m_driver)
        m_driver->AddRef();
}

// The last release may end and delete the driver (nothing raises).
SDKDialogCallC::~SDKDialogCallC()
{
    if (m_driver)
        m_driver->ReleaseRef();
}

bool control_driver_ending(SDKControlC *control)
{
    return control && control->m_driver && control->m_driver->IsEnding();
}

SDKCriticalSectionC &dialog_end_lock()
{
    static SDKCriticalSectionC lock;
    return lock;
}

namespace {

// A module reference that the dialog thread lets go: `marker` is a
// message-only window of a system class on that thread.
struct LetGoC {
    HWND marker;
    HMODULE module;
};

constexpr DWORD kLetGoPollMs = 20;

// The marker closes when the dialog's thread dispatches the close posted to
// it, which only its message loop does, outside the module's code; then the
// reference goes and this thread ends without returning into the module.
DWORD WINAPI let_go_thread(LPVOID argument)
{
    const LetGoC letGo = *static_cast<LetGoC *>(argument);
    delete static_cast<LetGoC *>(argument);
    while (IsWindow(letGo.marker))
        Sleep(kLetGoPollMs);
    FreeLibraryAndExitThread(letGo.module, 0);
}

} // namespace

void dialog_let_module_go(HMODULE module)
{
    if (!module)
        return;
    HWND marker = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    auto *letGo = marker ? new (std::nothrow) LetGoC{marker, module} : nullptr;
    HANDLE thread = letGo ? CreateThread(nullptr, 0, let_go_thread, letGo, 0, nullptr) : nullptr;
    if (thread) {
        CloseHandle(thread);
        PostMessageA(marker, WM_CLOSE, 0, 0);
        return;
    }
    delete letGo;
    if (marker)
        DestroyWindow(marker);
    SDKPrintf("modeless dialog: its module reference cannot be let go (error %lu); the module stays mapped",
              GetLastError());
}

// The dialog's thread has the time-out to end the window (its procedure
// ends it on SDK_WM_END_DIALOG, record and classes with it). A window still
// there is cut loose under the lock, so that its thread, which writes the
// application's record under it too, either ended it first or finds it
// loose: the application's record is let go (it keeps the window, which is
// not gone), the window holds the module and the driver, and the end is
// posted to it, to run at its thread's next message.
void dialog_end_elsewhere(SDKDriverBaseC *d, HWND window)
{
    DWORD_PTR ignored = 0;
    const DWORD start = GetTickCount();
    SendMessageTimeoutA(window, SDK_WM_END_DIALOG, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, SDK_DIALOG_END_TIMEOUT_MS,
                        &ignored);
    // The hold is taken, and let go, outside the lock, so that the loader's
    // lock is never taken under it; the application's reference keeps the
    // module while this end runs, so a hold not needed goes at once.
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&dialog_let_module_go),
                            &module)) {
        module = nullptr;
        SDKPrintf("edriver from another thread: the module cannot be held for the dialog (error %lu)",
                  GetLastError());
    }
    SDKModelessDialogInfo *m = d->m_modeless;
    bool ended = false;
    {
        SDKLockGuardC lock(dialog_end_lock());
        ended = !m || m->window != window || !IsWindow(window);
        if (!ended) {
            m->application = nullptr;
            m->looseModule = module;
            m->loose = true;
            d->AddRef();
            PostMessageA(window, SDK_WM_END_DIALOG, 0, 0);
        }
    }
    if (ended) {
        if (module)
            FreeLibrary(module);
        SDKPrintf("edriver from another thread: the modeless dialog ended on its thread");
        return;
    }
    SDKPrintf("edriver from another thread: the modeless dialog's thread did not end it (%lu ms); the window is cut "
              "loose and holds the module until that thread ends it",
              GetTickCount() - start);
}
