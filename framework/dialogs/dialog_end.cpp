// The driver's dialogs at the driver's end (driver_life.h): the one step
// through which a dialog reaches its driver, the end of the modeless dialog
// asked from another thread, and the window cut loose when that thread does
// not answer.
#include "dialogs_private.h"

#include "dialog_services.h"
#include "driver_base.h"
#include "lock.h"
#include "trace.h"

SDKDriverBaseC *dialog_go_on(SDKDriverBaseC *d, HWND window)
{
    if (!d || !d->m_life.Ending())
        return d;
    if (!window || !IsWindow(window))
        return nullptr;
    HWND root = GetAncestor(window, GA_ROOT);
    const bool modeless = root && DLGPROC(GetWindowLongPtrA(root, DWLP_DLGPROC)) == SDKModelessDialogProc;
    return modeless ? nullptr : d;
}

SDKCriticalSectionC &dialog_end_lock()
{
    static SDKCriticalSectionC lock;
    return lock;
}

// The dialog's thread has the time-out to end the window (its procedure
// ends it on SDK_WM_END_DIALOG, record and classes with it). A window still
// there is cut loose under the lock, so that its thread, which writes the
// application's record under it too, either ended it first or finds it
// loose: the application's record is let go (it keeps the window, which is
// not gone), the window holds the driver (the end is left to its holders,
// the module with it), and the end is posted to it, to run at its thread's
// next message.
void dialog_end_elsewhere(SDKDriverBaseC *d, HWND window)
{
    DWORD_PTR ignored = 0;
    const DWORD start = GetTickCount();
    SendMessageTimeoutA(window, SDK_WM_END_DIALOG, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, SDK_DIALOG_END_TIMEOUT_MS,
                        &ignored);
    SDKModelessDialogInfo *m = d->m_modeless;
    bool cut = false;
    {
        SDKLockGuardC lock(dialog_end_lock());
        cut = m && m->window == window && IsWindow(window);
        if (cut) {
            m->application = nullptr;
            m->loose = true;
            m->looseDriver = SDKDriverHoldC(d);
            PostMessageA(window, SDK_WM_END_DIALOG, 0, 0);
        }
    }
    if (!cut) {
        SDKPrintf("edriver from another thread: the modeless dialog ended on its thread");
        return;
    }
    SDKPrintf("edriver from another thread: the modeless dialog's thread did not end it (%lu ms); the window is cut "
              "loose and holds the driver until that thread ends it",
              GetTickCount() - start);
}
