// SDKPushDlg: a button that opens a nested modal dialog with the rules of
// the modal runner, with a hold of its own on the engine's classes.
#include "dialog_records.h"
#include "dialogs_private.h"
#include "sdk_control.h"

#include "driver_base.h"
#include "error_text.h"
#include "localize.h"
#include "tag_base.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

class SDKPushDlgC : public SDKControlC {
public:
    void Refresh() override;
    void ParseText(char *text) override;
    void OnCommand() override;
    bool HandlesEnter() override { return true; }

    // Set only when the third field is exactly "1"; push_dialog_create then hides the button
    // unless the driver's flags include PIX_DRV_SET_DIALOG_AREA.
    LONG m_areaOnly = 0;
    std::string m_dialogName;
};

// "NAME,label,1,Tag": the dialog, its label, area-only, the tag it follows.
void SDKPushDlgC::ParseText(char *text)
{
    char *fields[4];
    if (!control_fields(text, fields, 4))
        return;
    m_dialogName = fields[0];
    if (fields[1]) {
        m_secondText = fields[1];
        m_hasSecondText = true;
    }
    m_areaOnly = fields[2] && strcmp(fields[2], "1") == 0;
    if (fields[3])
        m_tagName = fields[3];
}

void SDKPushDlgC::Refresh() { control_follow_tag(this); }

// The nested dialog may end with this control destroyed, so everything needed later is copied to
// locals first and no member is touched after the first dialog_call_out. When that call returns
// false, the method leaves at once without using the driver either.
void SDKPushDlgC::OnCommand()
{
    SDKDriverBaseC *d = m_driver;
    if (!d)
        return;
    const HWND container = m_container; // this control goes with its window
    auto info = std::make_unique<SDKDialogInfo>();
    info->driver = d;
    info->name = m_dialogName;
    // Holding Shift and Ctrl while opening this dialog makes push buttons created from then on
    // show their tag's number or name instead of their label.
    if (info->name == "ABOUTDIALOG" && SDKKeyHeld(VK_SHIFT) && SDKKeyHeld(VK_CONTROL))
        d->m_aboutTest = true;
    SetFocus(m_child);
    // The flag is read once, so the save and its counterpart agree even if the flags change during
    // the nested run. Result 0 flushes the saved values; any other result restores them.
    bool save = !(d->m_dialogFlags & PIX_DRV_SET_DIALOG_NOSAVE);
    if (save)
        d->TagSaveValue(0);
    HWND outer = d->m_dialogWindow;
    std::string opened;
    SDKDialogCauseC cause;
    LONG result = 0;
    // The nested loop runs the application's code too (its boxes, its own
    // windows).
    if (!dialog_call_out(d, container, [&] {
            // The hold lasts as long as this lambda, so it covers the whole nested loop and ends
            // before the result is handled.
            const SDKClassesHoldC classes = SDKClassesHoldC::Take();
            result = dialog_open_modal(d, container, info.get(), &opened, &cause);
        }))
        return;
    d->m_dialogWindow = outer;
    if (result == 0) {
        if (save)
            d->TagFlushValue(0);
        return;
    }
    if (save)
        d->TagRestoreValue(0);
    // A cancel shows no box. Another error does, and that box is again a call out after which the
    // dialog may be gone.
    if (result == PIX_ERR_CANCEL)
        dialog_exit_cancel(d, opened, info->name);
    else if (!dialog_call_out(d, container, [&] { dialog_cause_box(d, cause, false); }))
        return;
    // Runs after the restore, so that the controls show the values put back.
    d->UpdateControls(1);
}

LRESULT push_dialog_create(HWND window, WPARAM wParam, LPARAM lParam)
{
    const CREATESTRUCTA *cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
    auto *c = new (std::nothrow) SDKPushDlgC;
    if (control_start(window, c, wParam, lParam, [&] {
            // Only visibility, group and tab stop are taken over from the template's style.
            // BS_NOTIFY makes the button report focus changes to its parent, the container.
            DWORD style = (DWORD(cs->style) & (WS_VISIBLE | WS_GROUP | WS_TABSTOP)) | WS_CHILD | BS_NOTIFY;
            c->m_child = control_child(window, "BUTTON", style, 0, GetDlgCtrlID(window));
        }) == -1)
        return -1;
    SDKLocGuardC guard(c->m_driver);
    std::string label;
    // In this mode a button with a tag shows "Tag#" and the tag's number, or "tag[name]" when the
    // number is 0. Without a tag it keeps its normal label.
    if (c->m_driver && c->m_driver->m_aboutTest && c->m_tag) {
        char caption[300];
        if (WORD number = c->m_tag->GetTagID())
            snprintf(caption, sizeof caption, "Tag#%d", number);
        else
            snprintf(caption, sizeof caption, "tag[%s]", c->m_tag->GetName());
        SetWindowTextA(c->m_child, caption);
    } else {
        // Without a label of its own, the button shows the localized dialog name.
        label = SDKLocalize(c->m_hasSecondText ? c->m_secondText.c_str() : c->m_dialogName.c_str());
        SetWindowTextA(window, label.c_str());
        SetWindowTextA(c->m_child, label.c_str());
    }
    bool hidden = c->m_areaOnly && c->m_driver && !(c->m_driver->m_dialogFlags & PIX_DRV_SET_DIALOG_AREA);
    control_show(c, !hidden);
    control_enable(c, !hidden);
    return 0;
}

} // namespace

LRESULT CALLBACK SDKPushDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return control_class_proc(window, message, wParam, lParam, push_dialog_create, true);
}
