// Handlers of the driver, pipe, dialog and scan messages.

#include "dispatch.h"
#include "dialog_services.h"

#include "ini_file.h"
#include "isis_runtime.h"
#include "scope.h"
#include "tag_base.h"
#include "trace.h"

namespace {

constexpr LONG kCat = SDK_TRACE_ISIS_MSG;
constexpr LONG kScanStateInPage = 2;
constexpr DWORD kConnectionSize = 64; // "Connection" holds at most 63 characters

// INT_PTR widens the word to pointer size with its sign, which keeps a window handle's value.
HWND window_of(LONG value) { return reinterpret_cast<HWND>(INT_PTR(value)); }

// The tag is optional; a driver without it has nothing to clear.
void clear_job_sep_detected(SDKDriverBaseC &d)
{
    if (d.m_tagJobSepDetected)
        d.m_tagJobSepDetected->SetLong(0, 0);
}

// The dialogs that change settings run with UseOldAffects at 0; its saved
// value comes back on every path, also when the dialog fails.
// UseOldAffects is 0 for the dialog's life: until the runner returns, or
// for a modeless dialog that opened, until that dialog ends.
template <class Run> LONG use_old_affects(SDKDriverBaseC &d, const char *name, Run run, bool modeless = false)
{
    SDKPrintfCat(kCat, "%s\n", name);
    // Must come before TagSaveValue below: an older dialog that still holds the restore would
    // otherwise put its value back in the middle of the new dialog's run.
    if (modeless)
        SDKModelessDialogEnd(&d); // its own hold ends before the new one starts
    // Without the tag there is nothing to save or restore, and the dialog simply runs.
    if (!d.FindTagNE(ISIS_TAG_USE_OLD_AFFECTS))
        return run();
    d.TagSaveValue(ISIS_TAG_USE_OLD_AFFECTS);
    // Armed after the save and before the set, so the saved value also comes back when TagSetLong
    // or the runner raises.
    SDKScopeGuardC restore([&d, modeless] {
        // True means that an open modeless dialog now owns the restore. When the runner failed to
        // open one, the answer is false and the value is restored here.
        if (modeless && SDKModelessHoldOldAffects(&d))
            return;
        // This runs in the guard's destructor, perhaps while another error is unwinding, so an
        // exception that escaped would end the process.
        try {
            d.TagRestoreValue(ISIS_TAG_USE_OLD_AFFECTS);
        } catch (...) {
            SDKPrintf("UseOldAffects could not be restored");
        }
    });
    d.TagSetLong(ISIS_TAG_USE_OLD_AFFECTS, 0, 0);
    return run();
}

// ---- driver ----

LONG on_drv_perms(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    d.DriverPerms(reinterpret_cast<const char *>(a.lParam1), DWORD(a.lParam2));
    return 0;
}

LONG on_drv_setnext(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    d.SetNext(reinterpret_cast<const PIXNEXTELEMENT *>(a.lParam1));
    return 0;
}

// Answers the record's fourth word.
LONG on_drv_getnext(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    PIXNEXTELEMENT *record = a.out<PIXNEXTELEMENT>();
    d.GetNext(record);
    return LONG(record->value2);
}

LONG on_drv_set_error(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    // Only the low word is kept; the high word of lParam1 is ignored.
    d.m_errorId = a.lo1();
    SDKPrintfCat(kCat, "PIX_DRV_SET_ERROR (Err=%d (0x%x)\n", d.m_errorId, d.m_errorId);
    return 0;
}

LONG on_drv_get_string(SDKDriverBaseC &d, SDKMessageArgsC &a) { return d.GetString(a.lParam1, a.out<char>()); }

LONG on_drv_ndriver(SDKDriverBaseC &d, SDKMessageArgsC &)
{
    d.NewDriver();
    return 0;
}

// The device layer may renumber tags while it starts: every entry takes its
// tag's number again afterwards.
LONG on_drv_sdriver(SDKDriverBaseC &d, SDKMessageArgsC &)
{
    d.StartDriver();
    d.RenumberTags();
    return 0;
}

// The end's steps (driver_life.h): a running scan is drained, and the
// dialogs end on the threads that made them (their windows, timers and
// classes); then the driver ends now, or its end is left to its holders. A
// drain that gave up (a filter or a device read that does not return within
// the drain's time-out) answers 0 all the same (PixMain answers 0 whatever
// the end does): its thread is a holder, and nothing that a holder still
// uses is released under it.
LONG on_drv_edriver(SDKDriverBaseC &d, SDKMessageArgsC &)
{
    // A status other than 0 is only traced further down: the dialogs are ended and the driver let
    // go whether or not the drain succeeded.
    const LONG drained = SDKGuard([&]() -> LONG {
        d.ScanAheadClearInternal();
        return 0;
    });
    SDKEndDialogWindows(&d);
    // The driver may be gone once this returns, so nothing below touches d; the traces read only
    // the local status.
    if (!d.m_life.EndOrLeave())
        return 0;
    if (drained != 0)
        SDKPrintfCat(SDK_TRACE_UNKNOWN, "edriver is late: the scan did not end (%ld); its last thread ends the driver",
                     drained);
    else
        SDKPrintfCat(SDK_TRACE_UNKNOWN, "edriver while the driver is still held: its last holder ends the driver");
    return 0;
}

// ---- dialogs ----

LONG on_drv_set_dialog(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    return use_old_affects(d, "PIX_DRV_SET_DIALOG", [&] {
        LONG status = d.RunSetDialog(window_of(a.lParam1), DWORD(a.lParam2));
        // A paint callback serves one run of this dialog. The application sends
        // PIX_DRV_SET_PAINT_CALLBACK again before the next one if it still wants to paint.
        d.m_paintCallback = nullptr;
        d.m_paintValue = 0;
        return status;
    });
}

// The dialog's status is dropped and the message answers 0, unlike PIX_DRV_SET_DIALOG, which
// passes its status on.
LONG on_drv_about_dialog(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    SDKPrintfCat(kCat, "About Dialog\n");
    d.RunAboutDialog(window_of(a.lParam1));
    return 0;
}

LONG on_drv_configure(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    d.RunConfigureDialog(window_of(a.lParam1));
    // Must follow the dialog: RunConfigureDialog writes the chosen pair to setscan.ini, and
    // ReconnectDevice reads the connection from there. In the other order the device would reopen
    // on the old connection.
    d.ReconnectDevice();
    return 0;
}

// Runs with UseOldAffects at 0 like the set dialog, but the runner's status is not answered.
LONG on_drv_set_more(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    use_old_affects(d, "PIX_DRV_SET_MORE", [&] { return d.RunMoreDialog(window_of(a.lParam1)); });
    return 0;
}

// Runs outside use_old_affects, so UseOldAffects keeps its value during this dialog. The status is
// dropped.
LONG on_drv_area_dialog(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    SDKPrintfCat(kCat, "Area Dialog\n");
    d.RunAreaDialog(window_of(a.lParam1), DWORD(a.lParam2));
    return 0;
}

// The final true marks a modeless dialog: the runner returns while the window is still open, so
// the restore of UseOldAffects is handed to the dialog instead of happening on return. lParam2 is
// the application's record for the runner.
LONG on_drv_extended_dialog(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    return use_old_affects(d, "PIX_DRV_EXTENDED_DIALOG", [&] {
        return d.RunExtendedDialog(window_of(a.lParam1), reinterpret_cast<LPVOID>(a.lParam2));
    }, true);
}

LONG on_drv_set_paint_callback(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    // Stored without being called here; a null lParam1 removes the callback.
    d.m_paintCallback = reinterpret_cast<LPVOID>(a.lParam1);
    d.m_paintValue = a.lParam2;
    return 0;
}

// Follows the same modeless path as the extended dialog, so opening either one first ends a
// modeless dialog that is still open.
LONG on_drv_wia_dialog(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    return use_old_affects(d, "PIX_DRV_WIA_DIALOG", [&] {
        return d.RunWiaDialog(window_of(a.lParam1), reinterpret_cast<LPVOID>(a.lParam2));
    }, true);
}

// ---- stacks, pages, zones ----

LONG on_drv_nstack(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    static const char *const kTraces[] = {"New Stack (lParam1=%ld)\n", "New Page (lParam1=%ld)\n",
                                          "New Zone (lParam1=%ld)\n"};
    // The offset from the first message picks the trace: PIX_DRV_NSTACK gives 0, and the page and
    // zone messages must follow as 1 and 2. A further message routed here needs its own text, or
    // the index runs past the array.
    SDKPrintfCat(kCat, kTraces[a.message - PIX_DRV_NSTACK], a.lParam1);
    return d.NStack(a.handle, a.message, a.lParam1, a.lParam2);
}

// Has no work beyond the trace, yet its table row still matters: the row's flag updates the last
// scan-message time.
LONG on_drv_sstack(SDKDriverBaseC &, SDKMessageArgsC &)
{
    SDKPrintfCat(kCat, "PIX_DRV_SSTACK\n");
    return 0;
}

LONG on_drv_spage(SDKDriverBaseC &d, SDKMessageArgsC &)
{
    // A start that arrives while a page is already in progress keeps the separator found for that
    // page; from any other state the old finding is cleared before StartPage runs.
    if (d.m_scanState != kScanStateInPage)
        clear_job_sep_detected(d);
    d.StartPage(true);
    return 0;
}

LONG on_drv_szone(SDKDriverBaseC &, SDKMessageArgsC &)
{
    SDKPrintfCat(kCat, "PIX_DRV_SZONE\n");
    return 0;
}

LONG on_drv_estack(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    static const char *const kTraces[] = {"End Stack\n", "End Page\n", "End Zone\n"};
    // Indexed like the traces of on_drv_nstack, with PIX_DRV_ESTACK as 0 and the page and zone
    // ends as 1 and 2.
    SDKPrintfCat(kCat, "%s", kTraces[a.message - PIX_DRV_ESTACK]);
    return d.EStack(a.handle, a.message, a.lParam1, a.lParam2);
}

// ---- data ----

LONG on_drv_ndata(SDKDriverBaseC &d, SDKMessageArgsC &a) { return d.NewData(a.handle, a.message, a.lParam1, a.lParam2); }

LONG on_drv_data(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    return d.PutData(reinterpret_cast<void *>(a.lParam2), a.lo1(), a.hi1());
}

// The next element's answer to the forward is not used.
LONG on_drv_forward(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    // The driver's own step comes first; if it raises, the next element does not get the message.
    d.Forward(a.lParam1);
    SDKDefaultPath(d, a);
    return 0;
}

LONG on_drv_stack(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    // Fetched first so that a null buffer raises before the message is passed on or the separator
    // state changes.
    LONG *out = a.out<LONG>();
    PixDefaultMessage(a.handle, a.message, a.lParam1, a.lParam2);
    SDKPrintfCat(kCat, "PIX_DRV_STACK\n");
    clear_job_sep_detected(d);
    *out = d.PageLoaded(a.lParam1);
    return 0;
}

LONG on_drv_scanaheadclear(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    // The message is passed on before this driver clears its own pages. That answer is dropped,
    // and the caller gets the result of ScanAheadClear.
    PixDefaultMessage(a.handle, a.message, a.lParam1, a.lParam2);
    return d.ScanAheadClear();
}

// ---- gamma, dither, counters ----

LONG on_drv_sendgamma(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    SDKPrintfCat(kCat, "SendGamma\n");
    return d.SendGamma(a.lo1());
}

LONG on_drv_senddither(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    SDKPrintfCat(kCat, "SendDither\n");
    return d.SendDither(a.lo1());
}

LONG on_drv_readgammafile(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    SDKPrintfCat(kCat, "ReadGammaFile\n");
    return d.ReadGammaFile(a.lo1(), window_of(a.lParam2));
}

LONG on_drv_readditherfile(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    SDKPrintfCat(kCat, "ReadDitherFile\n");
    return d.ReadDitherFile(a.lo1(), window_of(a.lParam2));
}

// A missing enable tag counts the same as one set to 0.
bool counters_on(SDKDriverBaseC &d) { return d.m_tagCounterEnable && d.m_tagCounterEnable->GetLong(0) != 0; }

LONG on_drv_get_counters(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    SDKPrintfCat(kCat, "Get Counter Tags\n");
    // With counters off the caller's buffer is left untouched, and even a null one is accepted;
    // the answer is 0 in both cases.
    if (counters_on(d)) {
        char *buffer = a.out<char>();
        d.GetCounterTags(a.lo1(), buffer);
        // With a low word of 0 the buffer may not have been filled, so the trace prints an empty
        // text instead of reading it.
        SDKPrintfCat(kCat, "Get Counter Tags returns [%s]\n", a.lo1() ? buffer : "");
    }
    return 0;
}

LONG on_drv_set_counters(SDKDriverBaseC &d, SDKMessageArgsC &a)
{
    const char *text = reinterpret_cast<const char *>(a.lParam2);
    // Null has to be replaced for the trace, since the check in out() comes later and only when
    // counters are on.
    SDKPrintfCat(kCat, "Set Counter Tags gets [%s]\n", text ? text : "null");
    if (counters_on(d))
        d.SetCounterTags(a.out<const char>());
    return 0;
}

} // namespace

void SDKDriverBaseC::ReconnectDevice()
{
    // A device that is not connected stays so; a new choice then only rests in setscan.ini until
    // something else opens it.
    if (!m_deviceConnected)
        return;
    // Closes the old connection before the new one is read and opened, so an Open that raises
    // leaves the device closed.
    Close();
    char connection[kConnectionSize] = {0};
    SDKIniReadString(m_moduleName, "Connection", "", connection, sizeof connection, SDK_SETSCAN_INI);
    Open(connection);
}

// New rows go above the closing null row. Handlers shared by several messages tell them apart by
// a.message. The flagged rows get their scan time when the handler returns, including those whose
// handler only traces.
const SDKMessageRowC kSDKDriverMessageRows[] = {
    {PIX_DRV_PERMS, 0, on_drv_perms},
    {PIX_DRV_SETNEXT, 0, on_drv_setnext},
    {PIX_DRV_GETNEXT, 0, on_drv_getnext},
    {PIX_DRV_SET_DIALOG, 0, on_drv_set_dialog},
    {PIX_DRV_ABOUT_DIALOG, 0, on_drv_about_dialog},
    {PIX_DRV_CONFIGURE, 0, on_drv_configure},
    {PIX_DRV_SET_MORE, 0, on_drv_set_more},
    {PIX_DRV_AREA_DIALOG, 0, on_drv_area_dialog},
    {PIX_DRV_EXTENDED_DIALOG, 0, on_drv_extended_dialog},
    {PIX_DRV_SET_PAINT_CALLBACK, 0, on_drv_set_paint_callback},
    {PIX_DRV_WIA_DIALOG, 0, on_drv_wia_dialog},
    {PIX_DRV_SET_ERROR, 0, on_drv_set_error},
    {PIX_DRV_GET_STRING, 0, on_drv_get_string},
    {PIX_DRV_NDRIVER, 0, on_drv_ndriver},
    {PIX_DRV_NSTACK, 0, on_drv_nstack},
    {PIX_DRV_NPAGE, 0, on_drv_nstack},
    {PIX_DRV_NZONE, 0, on_drv_nstack},
    {PIX_DRV_SDRIVER, 0, on_drv_sdriver},
    {PIX_DRV_SSTACK, SDK_ROW_SCAN_TIME, on_drv_sstack},
    {PIX_DRV_SPAGE, SDK_ROW_SCAN_TIME, on_drv_spage},
    {PIX_DRV_SZONE, SDK_ROW_SCAN_TIME, on_drv_szone},
    {PIX_DRV_EDRIVER, 0, on_drv_edriver},
    {PIX_DRV_ESTACK, SDK_ROW_SCAN_TIME, on_drv_estack},
    {PIX_DRV_EPAGE, SDK_ROW_SCAN_TIME, on_drv_estack},
    {PIX_DRV_EZONE, SDK_ROW_SCAN_TIME, on_drv_estack},
    {PIX_DRV_NDATA, SDK_ROW_SCAN_TIME, on_drv_ndata},
    {PIX_DRV_DATA, SDK_ROW_SCAN_TIME, on_drv_data},
    {PIX_DRV_FORWARD, 0, on_drv_forward},
    {PIX_DRV_STACK, SDK_ROW_SCAN_TIME, on_drv_stack},
    {PIX_DRV_SCANAHEADCLEAR, SDK_ROW_SCAN_TIME, on_drv_scanaheadclear},
    {PIX_DRV_SENDGAMMA, 0, on_drv_sendgamma},
    {PIX_DRV_SENDDITHER, 0, on_drv_senddither},
    {PIX_DRV_READGAMMAFILE, 0, on_drv_readgammafile},
    {PIX_DRV_READDITHERFILE, 0, on_drv_readditherfile},
    {PIX_DRV_GET_COUNTERS, 0, on_drv_get_counters},
    {PIX_DRV_SET_COUNTERS, 0, on_drv_set_counters},
    {0, 0, nullptr},
};
