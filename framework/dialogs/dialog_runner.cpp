// The modal dialog runner, the dialog procedure of every modal dialog and
// the walks of the driver's control list. A run is a tag transaction: all
// values are saved before the dialog, kept on OK and put back on Cancel.
// On the thread of the PixMain message that runs the dialog (driver_life.h).
#include "dialog_records.h"
#include "dialog_services.h"
#include "dialogs_private.h"
#include "sdk_control.h"

#include "driver_base.h"
#include "error_text.h"
#include "isis_runtime.h"
#include "localize.h"
#include "msgbox.h"
#include "raise.h"
#include "tag_base.h"
#include "trace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Of the calling thread's dialogs:
thread_local UINT g_message = 0;         // the message SDKDialogFunc handles now
thread_local UINT g_previousMessage = 0; // the one before it (DM_GETDEFID: Enter)

constexpr int kCaptionSize = 100;

SDKDialogInfo *info_of(HWND dialog)
{
    return reinterpret_cast<SDKDialogInfo *>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
}

bool is_below(HWND window, HWND dialog)
{
    HWND parent = window ? GetParent(window) : nullptr;
    return parent && (parent == dialog || GetParent(parent) == dialog);
}

void put_back_window_tags(SDKDialogInfo *info)
{
    if (!info->windowSaved)
        return;
    info->windowSaved = false;
    dialog_window_tags(info->driver, [](SDKTagBaseC *tag) { tag->RestoreValue(); });
    info->driver->UpdateControls(1);
}

// Caption: a ",0"/",1" ending sets the window flag; a tag's name shows the tag's value.
void dialog_caption(HWND dialog, SDKDialogInfo *info)
{
    char caption[kCaptionSize] = {0};
    GetWindowTextA(dialog, caption, kCaptionSize);
    size_t n = strlen(caption);
    if (n > 2 && caption[n - 2] == ',' && (caption[n - 1] == '0' || caption[n - 1] == '1')) {
        info->windowFlag = caption[n - 1] == '1';
        caption[n - 2] = 0;
        SetWindowTextA(dialog, SDKLocalize(caption).c_str());
    }
    if (SDKTagBaseC *tag = info->driver->FindTagByNameNE(caption))
        SetWindowTextA(dialog, tag->GetValueText(0, 0));
}

BOOL dialog_init(HWND dialog, SDKDialogInfo *info)
{
    SDKDriverBaseC *d = info->driver;
    SDKLocGuardC guard(d);
    PixLocDialog(dialog);
    d->m_dialogWindow = dialog;
    info->windowFlag = 1;
    dialog_caption(dialog, info);
    SetWindowLongPtrA(dialog, GWLP_USERDATA, LONG_PTR(info));
    if (d->m_tagWindow.load() && info->windowFlag) {
        dialog_window_tags(d, [](SDKTagBaseC *tag) { tag->SaveValue(); });
        info->windowSaved = true;
        d->m_tagWindow.load()->SetLong(0, 0);
        d->UpdateControls(1);
    }
    LONG ignored = 0;
    if (SDKCallDialogExport(d, info->name, "_start", dialog, &ignored))
        d->UpdateControls(1);
    RECT r = {};
    GetWindowRect(dialog, &r);
    info->width = r.right - r.left;
    info->height = r.bottom - r.top;
    return TRUE;
}

// OK: Enter on a control that takes it runs the control; otherwise the
// focused edit commits, the exit export may keep the dialog open.
BOOL dialog_ok(HWND dialog, SDKDialogInfo *info)
{
    SDKDriverBaseC *d = info->driver;
    HWND focus = GetFocus();
    SDKControlC *control = nullptr;
    if (g_previousMessage == DM_GETDEFID && is_below(focus, dialog) &&
        d->ControlHandlesEnter(GetDlgCtrlID(focus), dialog, &control) && control) {
        control->OnCommand();
        return FALSE;
    }
    if (is_below(focus, dialog)) {
        d->ControlHandlesEnter(GetDlgCtrlID(focus), dialog, &control);
        if (control)
            SendMessageA(focus, WM_KILLFOCUS, 0, 0);
    }
    LONG status = 0;
    if (SDKCallDialogExport(d, info->name, "_exit", dialog, &status) && status == PIX_ERR_CANCEL)
        return TRUE;
    EndDialog(dialog, 0);
    put_back_window_tags(info);
    return TRUE;
}

BOOL dialog_message(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        return dialog_init(dialog, reinterpret_cast<SDKDialogInfo *>(lParam));
    SDKDialogInfo *info = info_of(dialog);
    if (!info)
        return FALSE;
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            return dialog_ok(dialog, info);
        case IDCANCEL:
            put_back_window_tags(info);
            EndDialog(dialog, PIX_ERR_CANCEL);
            return TRUE;
        default:
            info->driver->DispatchControlCommand(LONG(wParam), dialog);
            return FALSE;
        }
    case WM_GETMINMAXINFO:
        reinterpret_cast<MINMAXINFO *>(lParam)->ptMinTrackSize.x = 0;
        reinterpret_cast<MINMAXINFO *>(lParam)->ptMinTrackSize.y = info->height;
        return FALSE;
    case WM_SIZE:
        info->driver->UpdateControls(1);
        return FALSE;
    default:
        return FALSE;
    }
}

// Cancels the dialog after a status was thrown; the window save goes back too.
BOOL dialog_failed(HWND dialog, SDKDriverBaseC *driver, LONG status)
{
    bool goOn = true;
    SDKGuard([&]() -> LONG {
        goOn = dialog_call_out(driver, dialog, [&] { SDKReportError(driver, status); }) != nullptr;
        return 0;
    });
    if (!goOn)
        return TRUE; // the end came while the box was up: the rest is the end's
    SDKDialogInfo *info = info_of(dialog);
    if (info) {
        try {
            put_back_window_tags(info);
        } catch (...) {
            SDKPrintf("dialog: Window could not be put back\n");
        }
    }
    EndDialog(dialog, PIX_ERR_CANCEL);
    return TRUE;
}

} // namespace

extern "C" INT_PTR WINAPI SDKDialogFunc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_previousMessage = g_message;
    g_message = message;
    SDKDriverBaseC *driver = nullptr;
    if (message == WM_INITDIALOG && lParam)
        driver = reinterpret_cast<SDKDialogInfo *>(lParam)->driver;
    else if (SDKDialogInfo *info = info_of(dialog))
        driver = info->driver;
    if (!driver)
        return FALSE;
    try {
        return dialog_message(dialog, message, wParam, lParam);
    } catch (LONG status) {
        return dialog_failed(dialog, driver, status);
    } catch (...) {
        return dialog_failed(dialog, driver, PIX_ERR_SOFTWARE);
    }
}

void dialog_window_tags(SDKDriverBaseC *driver, void (*step)(SDKTagBaseC *))
{
    if (SDKTagBaseC *window = driver->m_tagWindow.load())
        step(window);
    if (SDKTagBaseC *sub = driver->m_tagSubWindow.load())
        step(sub);
}

bool SDKCallDialogExport(SDKDriverBaseC *driver, const std::string &name, const char *suffix, HWND window, LONG *status)
{
    typedef LONG(WINAPI * DialogExport)(SDKDriverBaseC *, HWND);
    HMODULE module = SDKModuleHandle();
    std::string plain = name + suffix;
    auto proc = reinterpret_cast<DialogExport>(GetProcAddress(module, plain.c_str()));
    if (!proc)
        proc = reinterpret_cast<DialogExport>(GetProcAddress(module, ("_" + plain + "@8").c_str()));
    if (!proc)
        return false;
    LONG answer = proc(driver, window);
    if (status)
        *status = answer;
    return true;
}

namespace {

void dialog_error_text_box(const char *text, bool localised)
{
    std::string caption = localised ? SDKLocalize("Dialog Error") : std::string("Dialog Error");
    SDKMessageBox(nullptr, text, caption.c_str(), MB_OK | MB_ICONINFORMATION);
}

} // namespace

void dialog_error_box(DWORD error, bool localised)
{
    char text[512] = {0};
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                        sizeof text, nullptr))
        snprintf(text, sizeof text, "Error %lu", error);
    dialog_error_text_box(text, localised);
}

void dialog_cause_box(SDKDriverBaseC *d, const SDKDialogCauseC &cause, bool localised)
{
    if (!cause.status) {
        dialog_error_box(cause.error, localised);
        return;
    }
    SDKLocGuardC guard(d);
    char text[SDK_ERROR_TEXT_SIZE] = {0};
    SDKErrorText(d, cause.status, text, sizeof text);
    dialog_error_text_box(text, localised);
}

void dialog_exit_cancel(SDKDriverBaseC *d, const std::string &opened, const std::string &name)
{
    if (opened != name && SDKCallDialogExport(d, opened, "_exitcancel", nullptr, nullptr))
        return;
    d->CallExitCancel(name.c_str());
}

// The dialog manager keeps no error when a window of the template could
// not be made (it is lost in the dialog's destruction): a status that
// failed one of the engine's controls is noted in the scope; without one, a
// class of the engine that is not registered is what fails the dialog;
// anything else is the driver's software error.
LONG dialog_open_modal(SDKDriverBaseC *d, HWND owner, SDKDialogInfo *info, std::string *opened,
                       SDKDialogCauseC *cause)
{
    char withModel[300];
    snprintf(withModel, sizeof withModel, "%s_%ld", info->name.c_str(), d->m_modelIndex);
    *opened = withModel;
    HMODULE module = SDKModuleHandle();
    SDKDialogDriverScopeC current(d);
    SetLastError(0);
    LONG result = LONG(DialogBoxParamA(module, withModel, owner, SDKDialogFunc, LPARAM(info)));
    if (result == -1) {
        *opened = info->name;
        SetLastError(0);
        result = LONG(DialogBoxParamA(module, info->name.c_str(), owner, SDKDialogFunc, LPARAM(info)));
    }
    if (result != -1)
        return result;
    *cause = SDKDialogCauseC();
    cause->error = GetLastError();
    cause->status = current.Failure();
    if (cause->status || cause->error)
        return result;
    if (const char *missing = dialog_class_missing()) {
        SDKPrintf("dialog %s: the class %s is not registered\n", info->name.c_str(), missing);
        cause->error = ERROR_CANNOT_FIND_WND_CLASS;
    } else {
        cause->status = PIX_ERR_SOFTWARE;
    }
    return result;
}

// The modal runner: answers 0 after OK, after a cancel 0 (-4526 with
// RETURN), after a failure the dialog's result with the "Dialog Error" box.
LONG SDKDriverBaseC::RunDialog(HWND owner, const char *name, DWORD flags)
{
    if (!name)
        SDKRaise(PIX_ERR_BAD_PARAMETER);
    SDKLocGuardC guard(this);
    auto info = std::make_unique<SDKDialogInfo>();
    info->driver = this;
    info->name = name;
    HWND outer = m_dialogWindow;
    if (info->name == "ABOUTDIALOG" && SDKKeyHeld(VK_SHIFT) && SDKKeyHeld(VK_CONTROL))
        m_aboutTest = true;
    m_dialogFlags = flags;
    const SDKClassesHoldC classes = SDKClassesHoldC::Take();
    // A driver never started holds no tag values yet (the About box opens
    // on one): there is nothing to save or to put back.
    bool save = !(flags & PIX_DRV_SET_DIALOG_NOSAVE) && m_deviceConnected;
    if (save)
        TagSaveValue(0);
    std::string opened;
    SDKDialogCauseC cause;
    LONG result = dialog_open_modal(this, owner, info.get(), &opened, &cause);
    m_dialogWindow = outer;
    if (result == 0) {
        if (save)
            TagFlushValue(0);
        return 0;
    }
    SDKPrintf("dialog %s answered %ld\n", name, result);
    if (save)
        TagRestoreValue(0);
    if (result == PIX_ERR_CANCEL) {
        dialog_exit_cancel(this, opened, info->name);
        UpdateControls(1);
        return (flags & PIX_DRV_SET_DIALOG_RETURN) ? result : 0;
    }
    UpdateControls(1);
    dialog_cause_box(this, cause, true);
    return result;
}

void SDKDriverBaseC::DispatchControlCommand(LONG id, HWND dialog)
{
    SDKControlC *control = nullptr;
    ControlHandlesEnter(id, dialog, &control);
    if (control)
        control->OnCommand();
}

bool SDKDriverBaseC::ControlHandlesEnter(LONG id, HWND dialog, SDKControlC **found)
{
    if (found)
        *found = nullptr;
    for (SDKControlC *control : m_controls) {
        HWND child = control->GetWindow();
        if (!child || GetDlgCtrlID(child) != id || !is_below(child, dialog))
            continue;
        if (found)
            *found = control;
        return control->HandlesEnter();
    }
    return false;
}

// The walks of the driver's control list that the driver base declares.

void SDKDriverBaseC::SetDialogDefaults(HWND window)
{
    for (SDKControlC *control : m_controls) {
        HWND parent = GetParent(control->GetWindow());
        if (!parent || (parent != window && GetParent(parent) != window))
            continue;
        if (WORD number = control->GetTagID())
            TagSetDefault(number);
    }
}

void SDKDriverBaseC::UpdateControls(LONG cause)
{
    m_updateCause = BYTE(cause);
    // A refresh may call the application (the preview's paint callback),
    // whose end of the driver takes the controls of the dialogs that only
    // end: each control is refreshed while it is still live.
    const std::vector<SDKControlC *> controls = m_controls;
    try {
        for (SDKControlC *control : controls)
            if (std::find(m_controls.begin(), m_controls.end(), control) != m_controls.end())
                control->Update();
    } catch (...) {
        m_updateCause = 0;
        throw;
    }
    m_updateCause = 0;
}
