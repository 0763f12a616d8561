// Action controls: a button that calls a function the driver module exports,
// the preview button that calls the application's preview callback, the
// timer that refreshes every control, and a tag's value shown as a link.
#include "dialog_functions.h"
#include "dialog_records.h"
#include "dialogs_private.h"
#include "sdk_control.h"

#include "driver_base.h"
#include "error_text.h"
#include "isis_tags.h"
#include "localize.h"
#include "tag_base.h"
#include "trace.h"

#include <shellapi.h>

#include <cstring>

namespace {

constexpr size_t kFunctionNameSize = 124;
constexpr size_t kLinkTargetSize = 1023;
constexpr int kLinkTextSize = 1024;
// The id is also what makes a new interval take effect: SetTimer with the same window and id
// replaces the running timer instead of adding a second one.
constexpr UINT_PTR kTimerId = 1;
constexpr UINT kBusyIntervalMs = 10000;

// Read at the moment a timer backs off, so a change does not touch a timer that is already
// waiting.
UINT g_busyInterval = kBusyIntervalMs;
// Null means that links are opened by the shell itself.
SDKShellOpener g_opener = nullptr;

// ---- SDKPushFunc ----

class SDKPushFuncC : public SDKControlC {
public:
    ~SDKPushFuncC() override
    {
        // A button shows the image given by BM_SETIMAGE without owning it, so the control must
        // delete it.
        if (m_bitmap)
            DeleteObject(m_bitmap);
    }
    bool Refreshes() override { return true; } // without a tag it follows the scan
    void Refresh() override;
    void ParseText(char *text) override;
    void OnCommand() override;
    bool HandlesEnter() override { return true; }
    SDKBUTTONFUNC Function() const;

    std::string m_function;
    HBITMAP m_bitmap = nullptr;
};

// "function,label,tag": label and tag optional.
void SDKPushFuncC::ParseText(char *text)
{
    if (!text)
        return;
    // The text is cut in place by writing zeros over its commas. "ReadIt,Load,Gamma" gives the
    // function "ReadIt", the label "Load" and the tag "Gamma"; a third comma would stay in the tag
    // name. An empty label still counts as given.
    if (char *comma = strchr(text, ',')) {
        *comma = 0;
        char *label = comma + 1;
        if (char *second = strchr(label, ',')) {
            *second = 0;
            m_tagName = second + 1;
        }
        m_secondText = label;
        m_hasSecondText = true;
    }
    m_function.assign(text, strnlen(text, kFunctionNameSize));
}

SDKBUTTONFUNC SDKPushFuncC::Function() const
{
    if (m_function.empty())
        return nullptr;
    HMODULE module = SDKModuleHandle();
    FARPROC proc = GetProcAddress(module, m_function.c_str());
    // A 32-bit build may export a WINAPI function under its decorated name: "_", the name, "@" and
    // the bytes of its arguments. The driver pointer and the window handle take 4 bytes each, so
    // "ReadIt" is also looked for as "_ReadIt@8".
    if (!proc)
        proc = GetProcAddress(module, ("_" + m_function + "@8").c_str());
    return reinterpret_cast<SDKBUTTONFUNC>(reinterpret_cast<void *>(proc));
}

void SDKPushFuncC::Refresh()
{
    if (m_tag) {
        control_follow_tag(this);
        return;
    }
    // With no tag to follow, the button is always shown, and enabled unless a scan is busy; having
    // no driver counts as not busy.
    control_show(this, true);
    control_enable(this, !(m_driver && m_driver->m_scanBusy.load()));
}

// The exported function, then a refresh, whatever the function answers (it
// has shown what it had to say itself). A status thrown by the function is
// reported, without the refresh. An end of the driver that came meanwhile
// (the control may be gone with its window) leaves the rest to the end.
void SDKPushFuncC::OnCommand()
{
    SDKDriverBaseC *d = m_driver;
    if (!d)
        return;
    // Copied before the call, because the function may end the driver and this object with it.
    // From the call on, only the locals are used, not the members.
    const HWND container = m_container;
    try {
        SetFocus(m_child);
        SDKBUTTONFUNC function = Function();
        // A name that was not found calls nothing, but still goes through the same path to the
        // refresh.
        if (dialog_call_out(d, container, [&] {
                if (function)
                    function(d, container);
            }))
            d->UpdateControls(1);
    } catch (LONG status) {
        SDKReportError(d, control_combined_status(d, status));
    } catch (...) {
        SDKReportError(d, PIX_ERR_SOFTWARE);
    }
}

LRESULT push_func_create(HWND window, WPARAM wParam, LPARAM lParam)
{
    const CREATESTRUCTA *cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
    DWORD templ = DWORD(cs->style);
    // The nothrow form gives null when memory runs out, so no exception starts here inside a
    // window procedure.
    auto *c = new (std::nothrow) SDKPushFuncC;
    if (control_start(window, c, wParam, lParam, [&] {
            // The inner button takes just these bits from the template's style; the others concern
            // the container. BS_BITMAP must be among them, or the button would not draw the image
            // set below.
            DWORD style = (templ & (WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_BITMAP)) | WS_CHILD;
            c->m_child = control_child(window, "BUTTON", style, 0, GetDlgCtrlID(window));
        }) < 0)
        return -1;
    {
        SDKLocGuardC guard(c->m_driver);
        // The second field has two uses: with BS_BITMAP it names a bitmap resource of the driver
        // module, otherwise it is the caption, localized. Without that field the function's name
        // serves as the caption, even if the style asks for a bitmap.
        if (c->m_hasSecondText && (templ & BS_BITMAP)) {
            c->m_bitmap = HBITMAP(LoadImageA(SDKModuleHandle(), c->m_secondText.c_str(), IMAGE_BITMAP, 0, 0,
                                            LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT));
            SendMessageA(c->m_child, BM_SETIMAGE, IMAGE_BITMAP, LPARAM(c->m_bitmap));
        } else {
            std::string label = SDKLocalize(c->m_hasSecondText ? c->m_secondText.c_str() : c->m_function.c_str());
            SetWindowTextA(c->m_child, label.c_str());
            SetWindowTextA(window, label.c_str());
        }
    }
    if (!c->Function())
        EnableWindow(window, FALSE);
    return 0;
}

// ---- SDKPreviewButton ----

class SDKPreviewButtonC : public SDKControlC {
public:
    void ParseText(char *text) override;
    void OnCommand() override;
    bool HandlesEnter() override { return true; }
};

// "number,label".
void SDKPreviewButtonC::ParseText(char *text)
{
    if (!text)
        return;
    // "3,Preview" gives the number text "3" and the label "Preview". Only the first comma splits,
    // so a label may hold commas itself.
    if (char *comma = strchr(text, ',')) {
        *comma = 0;
        m_secondText = comma + 1;
        m_hasSecondText = true;
    }
    m_firstText = text;
    m_hasFirstText = true;
}

// The application may end the driver from its callback (the control may
// be gone with its window then): the rest is the end's.
void SDKPreviewButtonC::OnCommand()
{
    SDKDriverBaseC *d = m_driver;
    if (!d)
        return;
    try {
        SetFocus(m_child);
        SDKTagBaseC *tag = d->FindTagByName("PreviewCallback");
        // The callback's address is stored as the tag's number; zero means that there is none, and
        // the click then does no more than take the focus.
        auto callback = reinterpret_cast<PIXPREVIEWCALLBACK>(INT_PTR(tag->GetLong(0)));
        if (!callback)
            return;
        const HWND container = m_container;
        // The number is parsed before the call, while the control that holds its text surely
        // exists; the text "3" passes 3 to the callback.
        const LONG number = SDKParseDecimal(m_firstText.c_str());
        if (!dialog_call_out(d, container, [&] { callback(d->m_handleBlock, container, number); }))
            return;
        // Both flags must be set before the refresh: push buttons without a tag read m_scanBusy in
        // their Refresh and would stay disabled if it were still true.
        d->m_previewChanged = true;
        d->m_scanBusy = false;
        d->UpdateControls(1);
    } catch (LONG status) {
        SDKReportError(d, status);
    } catch (...) {
        SDKReportError(d, PIX_ERR_SOFTWARE);
    }
}

LRESULT preview_button_create(HWND window, WPARAM wParam, LPARAM lParam)
{
    const CREATESTRUCTA *cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
    auto *c = new (std::nothrow) SDKPreviewButtonC;
    if (control_start(window, c, wParam, lParam, [&] {
            DWORD style = (DWORD(cs->style) & (WS_VISIBLE | WS_GROUP | WS_TABSTOP)) | WS_CHILD;
            c->m_child = control_child(window, "BUTTON", style, 0, GetDlgCtrlID(window));
        }) < 0)
        return -1;
    SDKLocGuardC guard(c->m_driver);
    // Without a label the number text itself becomes the caption.
    std::string label = SDKLocalize(c->m_hasSecondText ? c->m_secondText.c_str() : c->m_firstText.c_str());
    SetWindowTextA(c->m_child, label.c_str());
    EnableWindow(window, TRUE);
    return 0;
}

// ---- SDKTimer ----

// Shared by every timer of the thread (a dialog's timers tick on the
// thread that made it).
thread_local bool g_inTick = false;
// Set while the long interval is in force. It keeps further busy ticks from starting the wait
// anew, and tells the first idle tick that the interval must be put back.
thread_local bool g_backedOff = false;
// Set while a failure is being reported, so that idle ticks delivered during the report do not
// prepare the scan again and pile up reports.
thread_local bool g_reporting = false;

class SDKTimerC : public SDKControlC {
public:
    // The whole text is the interval in milliseconds: "500" asks for two ticks a second. A null
    // text gives 0.
    void ParseText(char *text) override { m_interval = text ? SDKParseDecimal(text) : 0; }
    void Tick();
    bool Busy();

    LONG m_interval = 0;
};

// Busy means that either the driver's own flag is set or the switch tag is not zero; a driver
// without that tag is judged by the flag alone. Needs a driver, which Tick checks before it calls.
bool SDKTimerC::Busy()
{
    if (m_driver->m_scanBusy.load())
        return true;
    SDKTagBaseC *scanSwitch = m_driver->FindTagNE(ISIS_TAG_SWITCH_5632);
    return scanSwitch && scanSwitch->GetLong(0) != 0;
}

// While a scan runs the timer only waits, in long steps; the first tick
// after it takes the template's interval back; the next prepares the scan.
void SDKTimerC::Tick()
{
    // The work below may let window messages through, and a tick arriving then must not start the
    // same work inside itself.
    if (g_inTick || !m_driver)
        return;
    SDKDriverBaseC *d = m_driver;
    bool busy = Busy();
    if (busy) {
        // With an interval of 500 and the default wait, the first busy tick sets 10000 and later
        // busy ticks change nothing. The first idle tick sets 500 again and returns, and the tick
        // 500 ms after that does the work.
        if (!g_backedOff) {
            SetTimer(m_container, kTimerId, g_busyInterval, nullptr);
            g_backedOff = true;
        }
        return;
    }
    if (g_backedOff) {
        SetTimer(m_container, kTimerId, UINT(m_interval), nullptr);
        g_backedOff = false;
        return;
    }
    if (g_reporting)
        return;
    g_inTick = true;
    // Stopped for the length of the work and started again after it, on success and failure alike.
    // The interval therefore counts from the end of the work, and slow work cannot leave a tick
    // waiting.
    KillTimer(m_container, kTimerId);
    DWORD scanThread = d->m_scanThreadId.load();
    LONG failed = 0;
    try {
        // The preparation runs on this thread, so for its duration this thread is entered as the
        // scan thread.
        d->m_scanThreadId = GetCurrentThreadId();
        d->PrepareScan();
        // Put back before the refresh, so that the controls do not see the temporary id. The same
        // assignment after the catch blocks covers a PrepareScan that throws.
        d->m_scanThreadId = scanThread;
        d->UpdateControls(1);
    } catch (LONG status) {
        failed = status;
    } catch (...) {
        failed = PIX_ERR_SOFTWARE;
    }
    d->m_scanThreadId = scanThread;
    g_inTick = false;
    SetTimer(m_container, kTimerId, UINT(m_interval), nullptr);
    // Reported only once the thread id is back and the timer runs again, as a report may stay open
    // for long. Busy ticks can still change the interval meanwhile; idle ones return at
    // g_reporting.
    if (failed) {
        g_reporting = true;
        SDKReportError(d, failed);
        g_reporting = false;
    }
}

LRESULT timer_create(HWND window, WPARAM wParam, LPARAM lParam)
{
    auto *c = new (std::nothrow) SDKTimerC;
    // There is no inner window to make, hence the empty body; the timer runs on the container,
    // whose procedure receives the ticks.
    if (control_start(window, c, wParam, lParam, [] {}) < 0)
        return -1;
    SetTimer(window, kTimerId, UINT(c->m_interval), nullptr);
    return 0;
}

// ---- SDKHotLink ----

// A 32 x 32 pointing hand, hot spot at column 13, row 7: the AND mask is
// clear over the hand, the XOR mask draws its outline.
HCURSOR make_hand_cursor()
{
    static const char *const kHand[] = {
        "             ##                 ", "            #..#                ", "            #..#                ",
        "            #..#                ", "            #..#                ", "            #..###              ",
        "            #..#..###           ", "            #..#..#..##         ", "         ## #..#..#..#.#        ",
        "        #..##........#.#       ", "        #...#..........#       ", "         #.............#       ",
        "          #............#       ", "          #............#       ", "           #..........#        ",
        "           #..........#        ", "            #........#         ", "            #........#         ",
        "            ##########         ",
    };
    BYTE andMask[128], xorMask[128];
    // An AND bit of 1 with an XOR bit of 0 leaves the screen as it is, so both masks start fully
    // transparent. The picture has 19 rows, and the 13 below it stay that way.
    memset(andMask, 0xFF, sizeof andMask);
    memset(xorMask, 0, sizeof xorMask);
    for (int row = 0; row < int(sizeof kHand / sizeof kHand[0]); ++row)
        for (int col = 0; col < 32 && kHand[row][col]; ++col) {
            char ch = kHand[row][col];
            if (ch == ' ')
                continue;
            // Each row takes 4 bytes, with the leftmost pixel in the highest bit. Column 13 of row
            // 7 is bit 0x80 >> 5 = 0x04 of byte 7 * 4 + 1 = 29.
            BYTE bit = BYTE(0x80 >> (col % 8));
            int at = row * 4 + col / 8;
            andMask[at] &= BYTE(~bit);
            if (ch == '.')
                xorMask[at] |= bit; // white inside, black outline
        }
    return CreateCursor(SDKModuleHandle(), 13, 7, 32, 32, andMask, xorMask);
}

class SDKHotLinkC : public SDKControlC {
public:
    ~SDKHotLinkC() override
    {
        // Cursor and font are made on demand by SDKHotLinkProc, so either may still be null here.
        if (m_cursor)
            DestroyCursor(m_cursor);
        if (m_linkFont)
            DeleteObject(m_linkFont);
    }
    void Conceal() override;
    void Refresh() override;
    void ParseText(char *text) override;

    std::string m_target;
    HCURSOR m_cursor = nullptr;
    HFONT m_linkFont = nullptr;
};

// "tag,target": the target only ever comes from the template.
void SDKHotLinkC::ParseText(char *text)
{
    if (!text)
        return;
    // "DocPage,help.txt" shows the value of the tag "DocPage" and opens "help.txt" on a click.
    // Without a comma the target stays empty and a click opens nothing.
    if (char *comma = strchr(text, ',')) {
        *comma = 0;
        m_target.assign(comma + 1, strnlen(comma + 1, kLinkTargetSize));
    }
    m_tagName = text;
}

// The container stays shown: only the link text goes.
void SDKHotLinkC::Conceal()
{
    if (IsWindowVisible(m_child)) {
        control_enable(this, false);
        ShowWindow(m_child, SW_HIDE);
    }
}

void SDKHotLinkC::Refresh()
{
    if (!IsWindowVisible(m_child))
        ShowWindow(m_child, SW_SHOW);
    // The tag needs no check, because hot_link_create refuses a link without one.
    std::string value = m_tag->GetValueText(0, LONG(m_mask));
    // An unchanged text is not set again, which spares a repaint, unless the child's enabled state
    // differs from the tag's.
    if (window_text(m_child, kLinkTextSize) != value || bool(IsWindowEnabled(m_child)) != m_tag->IsEnabled())
        SetWindowTextA(m_child, value.c_str());
    control_enable(this, control_may_enable(this));
}

LRESULT hot_link_create(HWND window, WPARAM wParam, LPARAM lParam)
{
    const CREATESTRUCTA *cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
    auto *c = new (std::nothrow) SDKHotLinkC;
    if (control_start(window, c, wParam, lParam, [&] {
            // The child starts enabled and visible whatever the template says; the tag's own state
            // decides from then on.
            DWORD style = (DWORD(cs->style) & ~DWORD(WS_DISABLED)) | WS_CHILD | WS_VISIBLE | WS_TABSTOP;
            c->m_child = control_child(window, "STATIC", style, 0, GetDlgCtrlID(window));
        }) < 0 ||
        !c->m_tag)
        return -1; // a link needs its tag
    SetWindowTextA(c->m_child, c->m_tag->GetValueText(0, LONG(c->m_mask)));
    // Conceal would not do here: it acts only if IsWindowVisible says yes, and that is false as
    // long as a parent window is not shown yet.
    if (!c->m_tag->IsVisible()) {
        control_enable(c, false);
        ShowWindow(c->m_child, SW_HIDE);
    }
    return 0;
}

void shell_open(const std::string &target)
{
    if (target.empty())
        return;
    if (g_opener)
        g_opener(target.c_str());
    else
        ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace

LRESULT CALLBACK SDKPushFuncProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return control_class_proc(window, message, wParam, lParam, push_func_create, true);
}

LRESULT CALLBACK SDKPreviewButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return control_class_proc(window, message, wParam, lParam, preview_button_create, true);
}

LRESULT CALLBACK SDKTimerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return control_dispatch(window, message, wParam, lParam, [&](LRESULT &result) {
        // Null for messages that arrive before WM_CREATE has made the control, so the cases below
        // test it before use.
        auto *c = static_cast<SDKTimerC *>(SDKControlOf(window));
        switch (message) {
        case WM_CREATE:
            result = timer_create(window, wParam, lParam);
            return true;
        case WM_DESTROY:
            // The timer stops first; answering false then leaves the message to the common
            // handling.
            KillTimer(window, kTimerId);
            return false;
        case WM_TIMER:
            if (c && wParam == kTimerId)
                c->Tick();
            return true;
        default:
            return false;
        }
    });
}

LRESULT CALLBACK SDKHotLinkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return control_dispatch(window, message, wParam, lParam, [&](LRESULT &result) {
        auto *c = static_cast<SDKHotLinkC *>(SDKControlOf(window));
        switch (message) {
        case WM_CREATE:
            result = hot_link_create(window, wParam, lParam);
            return true;
        case WM_SETCURSOR:
            // The common handling runs first, so that the hand set afterwards is the cursor that
            // remains. TRUE as the result ends the search for a cursor.
            result = SDKControlWndProc(window, message, wParam, lParam);
            if (c) {
                if (!c->m_cursor)
                    c->m_cursor = make_hand_cursor();
                SetCursor(c->m_cursor);
                result = TRUE;
            }
            return true;
        case WM_SETFONT:
            // The child must have received the new font before it is asked for it below, since the
            // link font is a copy of that one.
            result = SDKControlWndProc(window, message, wParam, lParam);
            if (c && c->m_child && !c->m_linkFont) {
                LOGFONTA font = {};
                HGDIOBJ current = HGDIOBJ(SendMessageA(c->m_child, WM_GETFONT, 0, 0));
                // Null means that the child uses the system font, which gives no handle to copy
                // from; the default GUI font takes its place.
                if (!current)
                    current = GetStockObject(DEFAULT_GUI_FONT);
                if (GetObjectA(current, sizeof font, &font)) {
                    // Face and size are kept and only the underline is added. WM_SETFONT does not
                    // pass ownership, so the font stays with the control, whose destructor deletes
                    // it.
                    font.lfUnderline = TRUE;
                    c->m_linkFont = CreateFontIndirectA(&font);
                    SendMessageA(c->m_child, WM_SETFONT, WPARAM(c->m_linkFont), FALSE);
                }
            }
            return true;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
            result = SDKControlWndProc(window, message, wParam, lParam);
            // Set after the common handling, so that a text colour chosen there does not win; the
            // brush it answered is kept as the result.
            SetTextColor(HDC(wParam), RGB(0, 0, 128));
            return true;
        case WM_LBUTTONDOWN:
            if (c)
                shell_open(c->m_target);
            // False even after opening the target, so the click gets its common handling too.
            return false;
        default:
            return false;
        }
    });
}

UINT SDKTimerTestSetBusyInterval(UINT milliseconds)
{
    UINT old = g_busyInterval;
    // Zero brings back the default of 10000. The old value is returned so that a test can restore
    // it.
    g_busyInterval = milliseconds ? milliseconds : kBusyIntervalMs;
    return old;
}

void SDKTimerTestReset()
{
    // The flags exist once per thread, so this clears them for the calling thread only.
    g_inTick = g_backedOff = g_reporting = false;
}

SDKShellOpener SDKHotLinkTestSetOpener(SDKShellOpener opener)
{
    SDKShellOpener old = g_opener;
    // Null hands links back to the shell.
    g_opener = opener;
    return old;
}
