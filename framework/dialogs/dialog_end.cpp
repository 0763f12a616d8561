// The driver's dialogs at the driver's end (driver_life.h): the one step
// through which a dialog reaches its driver, the end of the modeless dialog
// asked from another thread, the window cut loose when that thread does not
// answer, and the watcher that lets the window's holds go when its thread
// ends without another message.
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

namespace {

constexpr int kOwnerDepth = 32;         // more nested dialogs than a user can open
constexpr ULONG_PTR kDialogAtom = 0x8002; // the class atom of WC_DIALOG

bool owned_by(HWND window, HWND owner)
{
    HWND up = GetWindow(window, GW_OWNER);
    for (int depth = 0; up && depth < kOwnerDepth; ++depth, up = GetWindow(up, GW_OWNER))
        if (up == owner)
            return true;
    return false;
}

struct NestedC {
    HWND owner;
    int ended;
};

// A dialog of this thread that the window owns, however deep: ended.
BOOL CALLBACK end_if_nested(HWND window, LPARAM argument)
{
    auto *nested = reinterpret_cast<NestedC *>(argument);
    if (GetClassLongPtrA(window, GCW_ATOM) == kDialogAtom && owned_by(window, nested->owner) &&
        EndDialog(window, PIX_ERR_CANCEL))
        ++nested->ended;
    return TRUE;
}

} // namespace

// The dialogs that the window owns go with it, but a modal dialog's loop
// sees that only at its thread's next message; the wake-up that EndDialog
// posts goes with the dialog. So the nested dialogs are ended first, and
// once the window is gone one message to the thread lets their loops
// return (each one's loop returns after the inner one's).
void dialog_destroy_with_nested(HWND window)
{
    NestedC nested = {window, 0};
    EnumThreadWindows(GetCurrentThreadId(), end_if_nested, LPARAM(&nested));
    DestroyWindow(window);
    if (nested.ended) {
        SDKPrintf("the modeless dialog's end ended %d nested dialogs", nested.ended);
        PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
    }
}

SDKCriticalSectionC &dialog_end_lock()
{
    static SDKCriticalSectionC lock;
    return lock;
}

namespace {

// What the window held, taken once (by its last message or by its watcher)
// under the lock.
struct WindowHoldsC {
    SDKDriverHoldC driver; // of a window cut loose: let go last
    SDKClassesHoldC classes;
};

WindowHoldsC take_window_holds(SDKModelessDialogInfo *m, SDKHandleC *gone)
{
    SDKLockGuardC lock(dialog_end_lock());
    WindowHoldsC holds;
    holds.classes = std::move(m->classes);
    holds.driver = std::move(m->looseDriver);
    if (gone)
        *gone = std::move(m->looseGone);
    return holds;
}

// Waits for a window cut loose: when its thread ends without another
// message (the window goes with the thread, without its WM_NCDESTROY), its
// holds go here; once its last message has told it (`gone`), nothing is
// left for it. The holds keep the driver, and so the record, while they
// are in the record; after the last message, neither is touched here.
class LooseWatchC {
public:
    LooseWatchC(SDKDriverBaseC *driver, SDKHandleC gone, SDKHandleC thread)
        : m_driver(driver), m_gone(std::move(gone)), m_thread(std::move(thread))
    {
    }
    void operator()() const
    {
        const HANDLE waits[] = {m_gone.Get(), m_thread.Get()};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
            return;
        WindowHoldsC holds = take_window_holds(m_driver->m_modeless, nullptr);
        if (!holds.driver)
            return;
        SDKPrintf("modeless dialog cut loose: its thread ended without another message; its holds go");
        holds.classes.Reset();
        holds.driver.Reset(); // may end and delete the driver
    }

private:
    SDKDriverBaseC *m_driver;
    SDKHandleC m_gone;
    SDKHandleC m_thread;
};

// A copy of a handle of this process with the same access (empty on failure).
SDKHandleC duplicate(HANDLE handle)
{
    HANDLE copy = nullptr;
    if (!handle || !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS))
        return SDKHandleC();
    return SDKHandleC(copy);
}

} // namespace

// The watcher is told first, then the holds go: the classes (the window and
// its controls are gone), then the driver's, which may end and delete the
// driver and the record.
void dialog_window_gone(SDKModelessDialogInfo *m)
{
    SDKHandleC gone;
    WindowHoldsC holds = take_window_holds(m, &gone);
    holds.classes.Reset();
    if (!holds.driver)
        return;
    SDKPrintf("modeless dialog cut loose: destroyed on its thread");
    if (gone)
        SetEvent(gone.Get());
    holds.driver.Reset();
}

// The dialog's thread has the time-out to end the window (its procedure
// ends it on SDK_WM_END_DIALOG, record and classes with it). A window still
// there is cut loose under the lock, so that its thread, which writes the
// application's record under it too, either ended it first or finds it
// loose: the application's record is let go (it keeps the window, which is
// not gone), the window holds the driver (the end is left to its holders,
// the module with it), and the end is posted to it, to run at its thread's
// next message; a watcher lets the holds go if that thread ends first.
void dialog_end_elsewhere(SDKDriverBaseC *d, HWND window)
{
    DWORD_PTR ignored = 0;
    const DWORD start = GetTickCount();
    SendMessageTimeoutA(window, SDK_WM_END_DIALOG, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, SDK_DIALOG_END_TIMEOUT_MS,
                        &ignored);
    SDKModelessDialogInfo *m = d->m_modeless;
    SDKHandleC gone(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    SDKHandleC watcherGone = duplicate(gone.Get());
    bool cut = false;
    {
        SDKLockGuardC lock(dialog_end_lock());
        cut = m && m->window == window && IsWindow(window);
        if (cut) {
            m->application = nullptr;
            m->loose = true;
            m->looseDriver = SDKDriverHoldC(d);
            m->looseGone = std::move(gone);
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
    SDKHandleC thread(OpenThread(SYNCHRONIZE, FALSE, GetWindowThreadProcessId(window, nullptr)));
    if (!watcherGone || !thread || !SDKStartModuleThread(LooseWatchC(d, std::move(watcherGone), std::move(thread))))
        SDKPrintf("edriver from another thread: no watcher for the window cut loose (error %lu); its holds go only "
                  "with its last message",
                  GetLastError());
}
