// The driver's dialogs opened and closed as a user closes them, in real
// windows through the dialog harness: the settings dialog (with and without
// its area flags), the area dialog, the About box, the settings dialog's
// Area..., and the modeless dialog with its Area... and About.... A dialog
// cancelled (or the About box closed) changes no read.
#include "random_app.h"

#include "dialog_ids.h"
#include "dialog_records.h"
#include "isis_tags.h"
#include "pix_args.h"

namespace {

// Runs the dialog message with `script` in each dialog that opens.
LONG with_script(App &app, DWORD message, LONG lParam2, DialogHarness::Script script)
{
    const DialogHarness::Script old = app.harness.script();
    app.harness.SetScript(std::move(script));
    const LONG status = app.call(message, 0, lParam2);
    app.harness.SetScript(old);
    return status;
}

// A user who looks for a moment, then presses `button`.
DialogHarness::Script closes_with(App &app, int button, DWORD lookMs)
{
    return [&app, button, lookMs](HWND d, const std::string &) {
        if (lookMs)
            app.harness.Later(lookMs, [d, button] { PressButton(d, button); });
        else
            PressButton(d, button);
    };
}

DWORD look_ms(Rng &rng) { return rng.chance(50) ? 0 : DWORD(rng.between(50, 400)); }

// A modal dialog that the user closes with `button` after a look: no read
// has changed after it.
void closed_by_user(App &app, Rng &rng, DWORD message, LONG lParam2, int button, const std::string &what)
{
    const Reading before = app.reading();
    const LONG status = with_script(app, message, lParam2, closes_with(app, button, look_ms(rng)));
    app.note(what + " -> " + status_text(status));
    app.note_dialogs();
    check_same_reads(app, "cancel-changes-nothing", "after " + what, before, app.reading());
}

} // namespace

void act_settings_dialog(App &app, Rng &rng)
{
    static const DWORD flags[] = {0, PIX_DRV_SET_DIALOG_AREA, PIX_DRV_SET_DIALOG_AREA | PIX_DRV_SET_DIALOG_AREAPREVIEW,
                                  PIX_DRV_SET_DIALOG_RETURN, PIX_DRV_SET_DIALOG_NOSAVE};
    const DWORD f = flags[rng.below(5)];
    closed_by_user(app, rng, PIX_DRV_SET_DIALOG, LONG(f), IDCANCEL,
                   "the settings dialog's Cancel (flags " + std::to_string(f) + ")");
}

void act_area_dialog(App &app, Rng &rng)
{
    closed_by_user(app, rng, PIX_DRV_AREA_DIALOG, 0, IDCANCEL, "the area dialog's Cancel");
}

void act_about_dialog(App &app, Rng &rng) { closed_by_user(app, rng, PIX_DRV_ABOUT_DIALOG, 0, IDOK, "the About box"); }

// The settings dialog's Area... (with the live preview): the area dialog
// is cancelled, then the settings dialog.
void act_settings_area_dialog(App &app, Rng &rng)
{
    const Reading before = app.reading();
    bool done = false;
    const LONG status = with_script(
        app, PIX_DRV_SET_DIALOG, LONG(PIX_DRV_SET_DIALOG_AREA | PIX_DRV_SET_DIALOG_AREAPREVIEW),
        [&](HWND d, const std::string &name) {
            if (name == "AREADIALOG") {
                PressButton(d, IDCANCEL);
                done = true;
                return;
            }
            if (name != "SETDIALOG") {
                PressButton(d, IDCANCEL);
                return;
            }
            PostMessageA(ControlChild(d, IDC_SET_AREA), BM_CLICK, 0, 0);
            app.harness.When([&] { return done; }, [d] { PressButton(d, IDCANCEL); });
        });
    app.note("Area... then Cancel twice -> " + status_text(status));
    app.note_dialogs();
    (void)rng;
    check_same_reads(app, "cancel-changes-nothing", "after the settings dialog's Area... and Cancel", before,
                     app.reading());
}

// The modeless dialog, open while the application pumps: now and then its
// Area... or About..., each closed; then its Cancel. The window and the
// record's window are gone after it.
void act_modeless_dialog(App &app, Rng &rng)
{
    const Reading before = app.reading();
    ExtendedDialogRecord record = {nullptr, 0, 0, nullptr, nullptr};
    const LONG status = app.call(PIX_DRV_EXTENDED_DIALOG, 0, ptr(&record));
    app.note("opened -> " + status_text(status));
    const HWND window = record.window;
    if (status != 0 || !window)
        return;
    app.harness.KeepOpen(window);
    DialogHarness::Pump(DWORD(rng.between(50, 300)));
    if (rng.chance(60)) {
        SendMessageA(ControlChild(window, IDC_SET_AREA), BM_CLICK, 0, 0);
        app.note("Area... closed");
    }
    if (rng.chance(30)) {
        SendMessageA(ControlChild(window, IDC_SET_ABOUT), BM_CLICK, 0, 0);
        app.note("About... closed");
    }
    DialogHarness::Pump(50);
    SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
    DialogHarness::Pump(50);
    app.note_dialogs();
    if (IsWindow(window) || record.window)
        app.fail("modeless-closes", std::string("after its Cancel the modeless dialog ") +
                                        (IsWindow(window) ? "is still a window" : "is gone, but the record still names it"));
    check_same_reads(app, "cancel-changes-nothing", "after the modeless dialog's Cancel", before, app.reading());
}
