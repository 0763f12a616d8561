// The start, exit and exitcancel callbacks of the driver's dialogs, found
// by name by the dialog engine. The framework's runners save, flush and
// restore only the driver's own tags; each callback pairs that with the
// same operation on the feeder's driver, and decorates its dialog.
#include "dialog_exports.h"

#include "dialog_decor.h"
#include "dialog_ids.h"
#include "isis_tags.h"
#include "localize.h"
#include "values.h"

#include <cstring>

namespace {

constexpr WORD kAllTags = 0;
// The area dialogs' feeder snapshot: all tags, as the runner's of the
// driver's own. A page picked there reaches the feeder at once, and with it
// the feeder's area; units too: a Cancel must put them back in both.
constexpr WORD kAreaTag = kAllTags;

constexpr const char *kPrevWndProc = "DadPrevWndProc";

// The size-detection area, in inches.
const SDKRationalC kAreaWidth(2550, 300);
const SDKRationalC kLengthAll(4200, 300);
const SDKRationalC kLengthA4(3507, 300);
const SDKRationalC kLengthA5R(1748, 300);
const SDKRationalC kUpToA5R(2480, 300);
const SDKRationalC kUpToA4(3507, 300);

void show_ambient_light_note(SDK_DRIVERC *d, HWND dialog)
{
    SDKLocGuardC guard(d);
    SetDlgItemTextA(
        dialog, IDC_AMBIENT_NOTE,
        SDKLocalize("When \"Ambient light canceling mode\" active, maximum scanning length is set to A4.").c_str());
}

// The pictures beside the brightness and contrast bars, the trackbars and
// the ambient-light note of the settings dialogs.
void decorate(SDK_DRIVERC *d, HWND dialog)
{
    static const struct {
        int spot, type;
    } kIcons[] = {{IDC_SET_BRIGHTNESS_BRIGHT, 0},
                  {IDC_SET_BRIGHTNESS_DIM, 1},
                  {IDC_SET_CONTRAST_HIGH, 2},
                  {IDC_SET_CONTRAST_LOW, 3}};
    for (const auto &icon : kIcons)
        DadLoggedStep([&] { CreateIconControl(d, dialog, icon.spot, icon.type); });
    DadLoggedStep([&] { AttachTrackbars(d, dialog); });
    DadLoggedStep([&] { show_ambient_light_note(d, dialog); });
}

void default_tags(SDK_DRIVERC *d)
{
    DadLoggedStep([d] { d->default_tags(); });
}

void refresh_mode(SDK_DRIVERC *d)
{
    DadLoggedStep([d] { d->RefreshModeUI(); });
}

void update_all(SDK_DRIVERC *d)
{
    LONG status = 0;
    DadLoggedStep([&] { status = d->update(nullptr); });
    if (status)
        WriteDriverLog("pDriver->update(NULL) error %d", int(status));
}

// ---- the extended dialog's close box ----

// WM_CLOSE becomes the dialog's Cancel; the rest goes to the procedure the
// window had. No status leaves a window procedure.
LRESULT CALLBACK close_as_cancel(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC previous = reinterpret_cast<WNDPROC>(GetPropA(window, kPrevWndProc));
    try {
        if (message == WM_CLOSE) {
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return 0;
        }
        if (message == WM_NCDESTROY && previous) {
            RemovePropA(window, kPrevWndProc);
            SetWindowLongPtrA(window, GWLP_WNDPROC, LONG_PTR(previous));
        }
    } catch (...) {
        WriteDriverLog("DadPrevWndProc: message 0x%x failed", message);
    }
    return previous ? CallWindowProcA(previous, window, message, wParam, lParam)
                    : DefWindowProcA(window, message, wParam, lParam);
}

void subclass_close_box(HWND dialog)
{
    if (!dialog || GetPropA(dialog, kPrevWndProc))
        return;
    LONG_PTR previous = GetWindowLongPtrA(dialog, GWLP_WNDPROC);
    if (!previous || !SetPropA(dialog, kPrevWndProc, HANDLE(previous)))
        return;
    SetWindowLongPtrA(dialog, GWLP_WNDPROC, LONG_PTR(close_as_cancel));
    WriteDriverLog("hwnd=0x%08x, PrevWndProc=0x%08x", unsigned(UINT_PTR(dialog)), unsigned(previous));
}

// Every SDKPreviewButton of the dialog hidden and disabled.
void hide_preview_buttons(HWND dialog)
{
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[257] = {0};
        GetClassNameA(child, name, sizeof name);
        if (strcmp(name, "SDKPreviewButton") == 0) {
            ShowWindow(child, SW_HIDE);
            EnableWindow(child, FALSE);
        }
    }
}

// ---- the area dialogs ----

LONG area_start(SDK_DRIVERC *d)
{
    DadFeederSnapshot(d, DadUnit::TagSaveValue, kAreaTag);
    d->BeginAreaDialog();
    return 0;
}

LONG area_exit(SDK_DRIVERC *d)
{
    d->EndAreaDialog();
    SDKTagBaseC *senders[] = {&d->m_ImageWidth, &d->m_ImageLength, &d->m_XPosition, &d->m_YPosition};
    for (SDKTagBaseC *sender : senders)
        DadLoggedStep([&] { DAD_LOG_FAILED(d->update(sender)); });
    return DadFeederSnapshot(d, DadUnit::TagFlushValue, kAreaTag);
}

LONG area_cancel(SDK_DRIVERC *d)
{
    d->EndAreaDialog();
    return DadFeederSnapshot(d, DadUnit::TagRestoreValue, kAreaTag);
}

// ---- the size-detection area dialogs ----

SDKRationalC area_length(SDK_DRIVERC *d)
{
    SDKRationalC length;
    d->m_AutoSizeAreaLengthInch.GetRationalValue(length);
    return length;
}

void set_area(SDK_DRIVERC *d, const SDKRationalC &length)
{
    d->m_AutoSizeAreaWidthInch.SetRationalAll(kAreaWidth);
    d->m_AutoSizeAreaLengthInch.SetRationalAll(length);
}

} // namespace

// The trackbars of the innermost open dialog, for the update rules.
void SDK_DRIVERC::AttachDialogTrackbars()
{
    DadLogScopeC log("AttachTrackbars()");
    AttachTrackbars(this, m_dialogWindow);
    log.End();
}

// ---- SETDIALOG ----

extern "C" LONG WINAPI SETDIALOG_start(SDKDriverBaseC *driver, HWND dialog)
{
    return DadDialogExport(driver, "SETDIALOG_start()", [dialog](SDK_DRIVERC *d) {
        decorate(d, dialog);
        DadFeederSnapshot(d, DadUnit::TagSaveValue, kAllTags);
        default_tags(d);
        refresh_mode(d);
        return 0;
    });
}

extern "C" LONG WINAPI SETDIALOG_exit(SDKDriverBaseC *driver, HWND)
{
    return DadDialogExport(driver, "SETDIALOG_exit()", [](SDK_DRIVERC *d) {
        DadFeederSnapshot(d, DadUnit::TagFlushValue, kAllTags);
        default_tags(d);
        return 0;
    });
}

extern "C" LONG WINAPI SETDIALOG_exitcancel(SDKDriverBaseC *driver, HWND)
{
    return DadDialogExport(driver, "SETDIALOG_cancel()", [](SDK_DRIVERC *d) {
        DadFeederSnapshot(d, DadUnit::TagRestoreValue, kAllTags);
        update_all(d);
        default_tags(d);
        return 0;
    });
}

// ---- EXTENDEDDIALOG (modeless) ----

extern "C" LONG WINAPI EXTENDEDDIALOG_start(SDKDriverBaseC *driver, HWND dialog)
{
    return DadDialogExport(driver, "EXTENDEDDIALOG_start()", [dialog](SDK_DRIVERC *d) {
        decorate(d, dialog);
        DadLoggedStep([&] {
            SDKLocGuardC guard(d);
            SetDlgItemTextA(dialog, IDOK, SDKLocalize(d->IsOkMode() ? "OK" : "Scan").c_str());
        });
        default_tags(d);
        subclass_close_box(dialog);
        refresh_mode(d);
        DadLoggedStep([d] { d->m_CheckTwainUIOKCancel.SetLongAll(1); });
        DadFeederSnapshot(d, DadUnit::TagSaveValue, kAllTags);
        return 0;
    });
}

// The modeless dialog's OK goes to the application: this is never called.
extern "C" LONG WINAPI EXTENDEDDIALOG_exit(SDKDriverBaseC *driver, HWND)
{
    return DadDialogExport(driver, "EXTENDEDDIALOG_exit()", [](SDK_DRIVERC *) { return 0; });
}

// The dialog has ended. CheckTwainUIOKCancel still reads 1 when the runner
// kept the driver's values (an OK before, or a destroy from outside); a
// cancel without an OK put back its 0.
extern "C" LONG WINAPI EXTENDEDDIALOG_exitcancel(SDKDriverBaseC *driver, HWND)
{
    return DadDialogExport(driver, "EXTENDEDDIALOG_cancel()", [](SDK_DRIVERC *d) {
        default_tags(d);
        LONG kept = 0;
        DadLoggedStep([&] { kept = d->m_CheckTwainUIOKCancel.GetLongValue(); });
        if (kept) {
            WriteDriverLog("OK");
            DadLoggedStep([d] { d->m_CheckTwainUIOKCancel.SetLong(0, 0); });
            DadFeederSnapshot(d, DadUnit::TagFlushValue, kAllTags);
        } else {
            WriteDriverLog("Cancel");
            DadFeederSnapshot(d, DadUnit::TagRestoreValue, kAllTags);
        }
        return 0;
    });
}

// ---- AREADIALOG and EXTENDEDAREADIALOG ----

extern "C" LONG WINAPI AREADIALOG_start(SDKDriverBaseC *driver, HWND)
{
    return DadDialogExport(driver, "AREADIALOG_start()", area_start);
}

extern "C" LONG WINAPI AREADIALOG_exit(SDKDriverBaseC *driver, HWND)
{
    return DadDialogExport(driver, "AREADIALOG_exit()", area_exit);
}

extern "C" LONG WINAPI AREADIALOG_exitcancel(SDKDriverBaseC *driver, HWND)
{
    return DadDialogExport(driver, "AREADIALOG_exitcancel()", area_cancel);
}

extern "C" LONG WINAPI EXTENDEDAREADIALOG_start(SDKDriverBaseC *driver, HWND dialog)
{
    return DadDialogExport(driver, "EXTENDEDAREADIALOG_start()", [dialog](SDK_DRIVERC *d) {
        if (d->IsOkMode())
            hide_preview_buttons(dialog);
        return area_start(d);
    });
}

extern "C" LONG WINAPI EXTENDEDAREADIALOG_exit(SDKDriverBaseC *driver, HWND)
{
    return DadDialogExport(driver, "EXTENDEDAREADIALOG_exit()", area_exit);
}

extern "C" LONG WINAPI EXTENDEDAREADIALOG_exitcancel(SDKDriverBaseC *driver, HWND)
{
    return DadDialogExport(driver, "EXTENDEDAREADIALOG_exitcancel()", [](SDK_DRIVERC *d) {
        area_cancel(d);
        return 0;
    });
}

// ---- MOREDIALOG ----

extern "C" LONG WINAPI MOREDIALOG_start(SDKDriverBaseC *driver, HWND dialog)
{
    return DadDialogExport(driver, "MOREDIALOG_start()", [dialog](SDK_DRIVERC *d) {
        DadLoggedStep([&] { show_ambient_light_note(d, dialog); });
        DadFeederSnapshot(d, DadUnit::TagSaveValue, kAllTags);
        return 0;
    });
}

extern "C" LONG WINAPI MOREDIALOG_exit(SDKDriverBaseC *driver, HWND)
{
    return DadDialogExport(driver, "MOREDIALOG_exit()", [](SDK_DRIVERC *d) {
        DadFeederSnapshot(d, DadUnit::TagFlushValue, kAllTags);
        return 0;
    });
}

extern "C" LONG WINAPI MOREDIALOG_exitcancel(SDKDriverBaseC *driver, HWND)
{
    return DadDialogExport(driver, "MOREDIALOG_exitcancel()", [](SDK_DRIVERC *d) {
        DadFeederSnapshot(d, DadUnit::TagRestoreValue, kAllTags);
        return 0;
    });
}

// ---- AUTOSIZEDIALOG1 (0 All, 1 A4, 2 A5R) and AUTOSIZEDIALOG2 (0 A4, 1 A5R) ----

extern "C" LONG WINAPI AUTOSIZEDIALOG1_start(SDKDriverBaseC *driver, HWND)
{
    return DadDialogExport(driver, "AUTOSIZEDIALOG1_start()", [](SDK_DRIVERC *d) {
        SDKRationalC length = area_length(d);
        d->m_AutoSizeAreaUI1.SetLong(0, length <= kUpToA5R ? 2 : length <= kUpToA4 ? 1 : 0);
        return 0;
    });
}

extern "C" LONG WINAPI AUTOSIZEDIALOG1_exit(SDKDriverBaseC *driver, HWND)
{
    return DadDialogExport(driver, "AUTOSIZEDIALOG1_exit()", [](SDK_DRIVERC *d) {
        switch (d->m_AutoSizeAreaUI1.GetLongValue()) {
        case 1:
            set_area(d, kLengthA4);
            d->m_AutoSizeAreaUI2.SetLong(0, 0);
            break;
        case 2:
            set_area(d, kLengthA5R);
            d->m_AutoSizeAreaUI2.SetLong(0, 1);
            break;
        default:
            set_area(d, kLengthAll);
            d->m_AutoSizeAreaUI2.SetLong(0, 0);
            break;
        }
        return 0;
    });
}

extern "C" LONG WINAPI AUTOSIZEDIALOG1_exitcancel(SDKDriverBaseC *driver, HWND)
{
    return DadDialogExport(driver, "AUTOSIZEDIALOG1_exitcancel()", [](SDK_DRIVERC *) { return 0; });
}

// Ambient-light canceling scans at most A4: "&All Area" cannot be chosen.
extern "C" LONG WINAPI AUTOSIZEDIALOG2_start(SDKDriverBaseC *driver, HWND dialog)
{
    return DadDialogExport(driver, "AUTOSIZEDIALOG2_start()", [dialog](SDK_DRIVERC *d) {
        EnableWindow(GetDlgItem(dialog, IDC_AUTOSIZE_ALL), FALSE);
        EnableWindow(GetDlgItem(dialog, IDC_AUTOSIZE_ALL_TEXT), FALSE);
        d->m_AutoSizeAreaUI2.SetLong(0, area_length(d) <= kUpToA5R ? 1 : 0);
        return 0;
    });
}

extern "C" LONG WINAPI AUTOSIZEDIALOG2_exit(SDKDriverBaseC *driver, HWND)
{
    return DadDialogExport(driver, "AUTOSIZEDIALOG2_exit()", [](SDK_DRIVERC *d) {
        bool a5r = d->m_AutoSizeAreaUI2.GetLongValue() == 1;
        set_area(d, a5r ? kLengthA5R : kLengthA4);
        d->m_AutoSizeAreaUI1.SetLong(0, a5r ? 2 : 1);
        return 0;
    });
}

extern "C" LONG WINAPI AUTOSIZEDIALOG2_exitcancel(SDKDriverBaseC *driver, HWND)
{
    return DadDialogExport(driver, "AUTOSIZEDIALOG2_exitcancel()", [](SDK_DRIVERC *) { return 0; });
}
