// The modeless (extended) dialog: opened by the runner, it stays open across
// OKs, each of which calls the application's OK callback; Cancel puts back
// what is still saved and closes when the Cancel callback agrees.
// On the thread that opened it (its PixMain message's); an end from another
// thread asks that thread (dialog_end.cpp, driver_life.h). At most one
// modeless dialog of a driver at a time, each with its own record.
#include "dialog_records.h"
#include "dialog_services.h"
#include "dialogs_private.h"
#include "sdk_control.h"

#include "driver_base.h"
#include "error_text.h"
#include "isis_runtime.h"
#include "isis_tags.h"
#include "localize.h"
#include "lock.h"
#include "raise.h"
#include "tag_base.h"
#include "trace.h"

#include <cstdio>

namespace {

constexpr int kCaptionSize = 100;

SDKModelessDialogInfo *record_of(HWND dialog)
{
    return reinterpret_cast<SDKModelessDialogInfo *>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
}

void delete_scope(SDKDriverBaseC *d)
{
    delete d->m_modelessScope;
    d->m_modelessScope = nullptr;
}

// The dispatcher's save of UseOldAffects, held while the dialog was open.
void release_old_affects(SDKDriverBaseC *d, SDKModelessDialogInfo *m)
{
    if (!m->oldAffectsHeld)
        return;
    m->oldAffectsHeld = false;
    try {
        d->TagRestoreValue(ISIS_TAG_USE_OLD_AFFECTS);
    } catch (...) {
        SDKPrintf("modeless dialog: UseOldAffects could not be restored\n");
    }
}

// The dialog is being destroyed: the record and the current window know it.
// At the driver's end (`putBack` false) nothing is put back: the tags end
// with the driver.
void modeless_gone(SDKDriverBaseC *d, SDKModelessDialogInfo *m, bool putBack)
{
    if (putBack)
        release_old_affects(d, m);
    {
        SDKLockGuardC lock(dialog_end_lock());
        if (m->application)
            m->application->window = nullptr;
        m->window = nullptr;
    }
    d->m_dialogWindow = nullptr;
    delete_scope(d);
}

// The window's last message (WM_NCDESTROY comes after the children's
// destruction): only now can the last dialog's classes be unregistered; a
// window cut loose lets go of the driver too, whose last holder it may be.
BOOL modeless_last(HWND dialog, SDKModelessDialogInfo *m)
{
    SetWindowLongPtrA(dialog, GWLP_USERDATA, 0);
    dialog_window_gone(m);
    return FALSE;
}

// Once the driver's end has begun the dialog only ends: on its end message
// (from the driver's end on another thread) it ends here, on its own thread;
// its destruction tells the record, without the dialog's finish.
BOOL modeless_ending(HWND dialog, SDKModelessDialogInfo *m, UINT message)
{
    switch (message) {
    case SDK_WM_END_DIALOG: {
        bool loose = false;
        {
            SDKLockGuardC lock(dialog_end_lock());
            loose = m->loose;
        }
        if (loose)
            dialog_destroy_with_nested(dialog); // may delete the driver and the record
        else
            SDKEndDialogWindows(m->driver);
        return TRUE;
    }
    case WM_DESTROY:
        m->finished = true;
        modeless_gone(m->driver, m, false);
        return FALSE;
    default:
        return FALSE;
    }
}

BOOL modeless_init(HWND dialog, SDKModelessDialogInfo *m)
{
    SetWindowLongPtrA(dialog, GWLP_USERDATA, LONG_PTR(m));
    SDKDriverBaseC *d = m->driver;
    m->window = dialog;
    SDKLocGuardC guard(d);
    PixLocDialog(dialog);
    d->m_dialogWindow = dialog;
    char caption[kCaptionSize] = {0};
    GetWindowTextA(dialog, caption, kCaptionSize);
    if (SDKTagBaseC *tag = d->FindTagByNameNE(caption))
        SetWindowTextA(dialog, tag->GetValueText(0, 0));
    dialog_window_tags(d, [](SDKTagBaseC *tag) { tag->SaveValue(); });
    m->windowSaves = 1;
    d->UpdateControls(1);
    LONG ignored = 0;
    if (SDKCallDialogExport(d, m->name, "_start", dialog, &ignored))
        d->UpdateControls(1);
    m->started = true;
    RECT r = {};
    GetWindowRect(dialog, &r);
    m->width = r.right - r.left;
    m->height = r.bottom - r.top;
    ShowWindow(dialog, SW_SHOW);
    BringWindowToTop(dialog);
    m->finished = false;
    return TRUE;
}

BOOL modeless_ok(HWND dialog, SDKModelessDialogInfo *m)
{
    SDKDriverBaseC *d = m->driver;
    while (m->windowSaves > 0) {
        dialog_window_tags(d, [](SDKTagBaseC *tag) { tag->FlushValue(); });
        --m->windowSaves;
    }
    if (m->tagSaves > 0) {
        d->TagFlushValue(0);
        --m->tagSaves;
    }
    LONG status = 0;
    if (!dialog_call_out(d, dialog, [&] {
            if (m->application && m->application->ok)
                status = m->application->ok(m->application);
        }))
        return TRUE; // the callback ended the driver: the rest is the end's
    if (status < 0) {
        m->finished = true;
        SDKModelessDialogFinish(d, m, 1);
    }
    d->UpdateControls(1);
    return TRUE;
}

BOOL modeless_cancel(HWND dialog, SDKModelessDialogInfo *m)
{
    SDKDriverBaseC *d = m->driver;
    LONG status = 0;
    if (!dialog_call_out(d, dialog, [&] {
            if (m->application && m->application->cancel)
                status = m->application->cancel(m->application);
        }))
        return TRUE; // the callback ended the driver: the rest is the end's
    while (m->windowSaves >= 1) {
        dialog_window_tags(d, [](SDKTagBaseC *tag) { tag->RestoreValue(); });
        --m->windowSaves;
    }
    if (m->tagSaves > 0) {
        d->TagRestoreValue(0);
        --m->tagSaves;
    }
    d->UpdateControls(1);
    delete_scope(d);
    d->CallExitCancel(m->name.c_str());
    m->finished = true;
    if (status != 0) {
        if (status != PIX_ERR_CANCEL)
            dialog_call_out(d, dialog, [&] { dialog_error_box(DWORD(status), false); });
        return TRUE;
    }
    DestroyWindow(dialog);
    return TRUE;
}

BOOL modeless_message(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        return modeless_init(dialog, reinterpret_cast<SDKModelessDialogInfo *>(lParam));
    SDKModelessDialogInfo *m = record_of(dialog);
    if (!m || !m->driver)
        return FALSE;
    SDKDriverBaseC *d = m->driver;
    if (m->window != dialog)
        return FALSE; // being destroyed: its controls' last notifications
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            return modeless_ok(dialog, m);
        case IDCANCEL:
            return modeless_cancel(dialog, m);
        default:
            d->DispatchControlCommand(LONG(wParam), dialog);
            return FALSE;
        }
    case WM_CLOSE:
    case WM_QUIT:
    case WM_DESTROY:
        if (m->started && !m->finished) {
            m->finished = true;
            SDKModelessDialogFinish(d, m, 0);
        }
        if (message == WM_DESTROY)
            modeless_gone(d, m, true);
        return FALSE;
    case WM_SIZE:
        d->UpdateControls(1);
        return FALSE;
    case WM_GETMINMAXINFO:
        reinterpret_cast<MINMAXINFO *>(lParam)->ptMinTrackSize.x = 0;
        reinterpret_cast<MINMAXINFO *>(lParam)->ptMinTrackSize.y = m->height;
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

INT_PTR CALLBACK SDKModelessDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    SDKModelessDialogInfo *m = message == WM_INITDIALOG ? reinterpret_cast<SDKModelessDialogInfo *>(lParam)
                                                        : record_of(dialog);
    if (!m || !m->driver)
        return FALSE;
    SDKDriverBaseC *d = m->driver;
    if (message == WM_NCDESTROY || !dialog_go_on(d, dialog)) {
        BOOL answer = FALSE;
        SDKGuard([&]() -> LONG {
            answer = message == WM_NCDESTROY ? modeless_last(dialog, m) : modeless_ending(dialog, m, message);
            return 0;
        });
        return answer;
    }
    const SDKDriverHoldC held(d);
    LONG failed = 0;
    try {
        return modeless_message(dialog, message, wParam, lParam);
    } catch (LONG status) {
        failed = status;
    } catch (...) {
        failed = PIX_ERR_SOFTWARE;
    }
    if (!dialog_go_on(d, dialog))
        return TRUE; // ended meanwhile: the end has the rest
    try {
        if (!dialog_call_out(d, dialog, [&] { SDKReportError(d, failed); }))
            return TRUE;
        if (m->started && !m->finished) {
            m->finished = true;
            SDKModelessDialogFinish(d, m, 0);
        }
    } catch (...) {
        SDKPrintf("modeless dialog: the finish failed\n");
    }
    HWND target = m->application ? m->application->window : dialog;
    if (target && IsWindow(target))
        DestroyWindow(target); // WM_DESTROY counts the nesting down
    return TRUE;
}

void SDKModelessDialogFinish(SDKDriverBaseC *d, SDKModelessDialogInfo *m, LONG restore)
{
    if (!d || !m)
        return;
    while (m->windowSaves > 0) {
        dialog_window_tags(d, [](SDKTagBaseC *tag) { tag->RestoreValue(); });
        --m->windowSaves;
    }
    if (m->tagSaves > 0) {
        if (restore)
            d->TagRestoreValue(0);
        else
            d->TagFlushValue(0);
        --m->tagSaves;
    }
    d->UpdateControls(1);
    delete_scope(d);
    d->CallExitCancel(m->name.c_str());
}

// Always answers 0; the application's record gets the window (null when no
// template opened, and then the save, the count and the scope are undone).
LONG SDKDriverBaseC::RunModelessDialog(HWND owner, const char *name, LPVOID application)
{
    if (!name)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    auto *record = static_cast<ExtendedDialogRecord *>(application);
    SDKDialogDriverScopeC current(this);
    if (!m_modeless)
        m_modeless = new SDKModelessDialogInfo;
    SDKModelessDialogInfo *m = m_modeless;
    if (m->window && IsWindow(m->window))
        DestroyWindow(m->window); // one modeless dialog at a time
    m->driver = this;
    m->started = false;
    TagSaveValue(0);
    m->tagSaves = 1;
    m_dialogFlags = record ? record->dialogFlags : 0;
    m->application = record;
    m->procedure = SDKModelessDialogProc;
    m->name = name;
    SDKClassesHoldC classes = SDKClassesHoldC::Take();
    {
        SDKLockGuardC lock(dialog_end_lock());
        m->classes = std::move(classes);
    }
    char withModel[300];
    snprintf(withModel, sizeof withModel, "%s_%ld", name, m_modelIndex);
    delete m_modelessScope;
    m_modelessScope = new SDKLocGuardC(this);
    HMODULE module = SDKModuleHandle();
    HWND window = CreateDialogParamA(module, withModel, owner, SDKModelessDialogProc, LPARAM(m));
    if (!window)
        window = CreateDialogParamA(module, name, owner, SDKModelessDialogProc, LPARAM(m));
    if (!window) {
        SDKPrintf("modeless dialog %s did not open\n", name);
        m->window = nullptr;
        if (m->tagSaves > 0) {
            TagRestoreValue(0);
            m->tagSaves = 0;
        }
        {
            SDKLockGuardC lock(dialog_end_lock());
            classes = std::move(m->classes);
        }
        delete_scope(this);
    }
    if (record)
        record->window = window;
    return 0;
}

// The modeless dialog's window while it exists.
HWND SDKModelessDialogWindow(SDKDriverBaseC *d)
{
    return d && d->m_modeless && d->m_modeless->window && IsWindow(d->m_modeless->window) ? d->m_modeless->window
                                                                                          : nullptr;
}

bool SDKModelessOkMode(SDKDriverBaseC *d)
{
    return d && d->m_modeless && d->m_modeless->application && d->m_modeless->application->okMode != 0;
}

void SDKModelessDialogEnd(SDKDriverBaseC *d)
{
    if (HWND window = SDKModelessDialogWindow(d))
        DestroyWindow(window);
}

bool SDKModelessHoldOldAffects(SDKDriverBaseC *d)
{
    if (!SDKModelessDialogWindow(d))
        return false;
    d->m_modeless->oldAffectsHeld = true;
    return true;
}

// The dialog's window (its controls and timers, and what the device layer
// laid over it, go with it; its last message lets its hold on the classes
// go). The dialog's procedure sees the end begun: it lets the dialog go
// without ending its scope (nothing is put back, the end follows) and tells
// the record. The modal dialogs nested in it end with it, so that their
// loops return and their handlers let the driver go. A dialog of another
// thread is ended by that thread. Other modal dialogs are their holders'
// and stay (driver_life.h).
void SDKEndDialogWindows(SDKDriverBaseC *d)
{
    if (HWND window = SDKModelessDialogWindow(d)) {
        if (GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) {
            dialog_end_elsewhere(d, window);
            return;
        }
        dialog_destroy_with_nested(window);
    }
    delete_scope(d);
}

// The tags are gone already: nothing is put back.
void SDKReleaseDialogs(SDKDriverBaseC *d)
{
    SDKEndDialogWindows(d);
    delete d->m_modeless;
    d->m_modeless = nullptr;
}
