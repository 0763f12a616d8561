// The control base: window-text parser, value test, the shared window
// procedure and the seams of keys and beeps.
#include "sdk_control.h"

#include "dialogs_private.h"

#include "choice.h"
#include "driver_base.h"
#include "error_text.h"
#include "msgbox.h"
#include "raise.h"
#include "tag_base.h"
#include "thread_slot.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// The innermost SDKDialogDriverScopeC of each thread: a slot of each
// thread, since two drivers may make their dialogs on two threads at once.
SDKThreadSlotC<SDKDialogDriverScopeC> g_dialogScope;
// Held in a variable so that a test can replace the keyboard; SDKSetKeyStateReader swaps it. The
// beeper below works the same way.
SDKKeyStateReader g_keyState = GetAsyncKeyState;
SDKBeeper g_beeper = MessageBeep;

constexpr int kMaxDigits = 1000;
constexpr size_t kWindowTextSize = 256;

// Links the control at the front of its driver's list of live controls.
void control_link(SDKControlC *control)
{
    // New controls go to the front, so the list runs from the newest to the oldest. Without a
    // driver the control is not listed at all.
    if (SDKDriverBaseC *d = control->m_driver)
        d->m_controls.insert(d->m_controls.begin(), control);
}

void control_unlink(SDKControlC *control)
{
    // Takes the control out wherever it stands; a control that is not in the list changes nothing.
    if (SDKDriverBaseC *d = control->m_driver) {
        auto &list = d->m_controls;
        list.erase(std::remove(list.begin(), list.end(), control), list.end());
    }
}

// The generic creation: driver, link, font, text, tag, first refresh.
void control_create(HWND window, SDKControlC *control)
{
    // The driver comes from the scope that surrounds the dialog's creation on this thread. Linking
    // comes before the steps that may throw, and WM_DESTROY undoes it.
    control->m_driver = SDKCurrentDialogDriver();
    control_link(control);
    if (control->m_child)
        SendMessageA(control->m_child, WM_SETFONT, WPARAM(control->m_font), TRUE);
    // ParseText cuts its argument in place, so it is given a local copy. Text beyond 255
    // characters is dropped.
    char text[kWindowTextSize] = {0};
    GetWindowTextA(window, text, int(sizeof text));
    control->ParseText(text);
    // An unknown name can throw here, outside the handlers of Update. The status then reaches
    // SDKControlWndProc, which makes the creation fail. A control with an empty name simply stays
    // without a tag.
    if (!control->m_tagName.empty() && control->m_driver)
        control->m_tag = control->m_driver->FindTagByName(control->m_tagName.c_str());
    control->Update();
}

} // namespace

// Null when no scope is open on the calling thread; controls created then have no driver.
SDKDriverBaseC *SDKCurrentDialogDriver()
{
    SDKDialogDriverScopeC *scope = g_dialogScope.Get();
    return scope ? scope->Driver() : nullptr;
}

// The scopes of a thread form a stack through m_previous. Each must end on the thread it began on
// and in reverse order, as the destructor puts the previous one back.
SDKDialogDriverScopeC::SDKDialogDriverScopeC(SDKDriverBaseC *driver) : m_driver(driver), m_previous(g_dialogScope.Get())
{
    g_dialogScope.Set(this);
}

SDKDialogDriverScopeC::~SDKDialogDriverScopeC() { g_dialogScope.Set(m_previous); }

// Keeps the first status noted in the innermost scope, so later failures do not hide the one that
// came first. Zero means none yet; without a scope the status is dropped.
void SDKDialogDriverScopeC::NoteFailure(LONG status)
{
    SDKDialogDriverScopeC *scope = g_dialogScope.Get();
    if (scope && !scope->m_failure)
        scope->m_failure = status;
}

// Reads an optional '-' and then digits up to the first other character. Null text or text without
// digits gives 0; a leading blank or '+' also ends the reading at once. Results beyond the range
// of LONG stop at its ends.
LONG SDKParseDecimal(const char *text)
{
    if (!text)
        return 0;
    bool negative = *text == '-';
    if (negative)
        ++text;
    long long value = 0;
    // The cap at each step keeps a long row of digits from overflowing. It lies one above the
    // largest LONG, because "-2147483648" needs that magnitude; "3000000000" is brought down to
    // 2147483647 at the end.
    for (int i = 0; i < kMaxDigits && *text >= '0' && *text <= '9'; ++i, ++text)
        value = std::min<long long>(value * 10 + (*text - '0'), 0x80000000LL);
    if (negative)
        return LONG(-value);
    return LONG(std::min<long long>(value, 0x7FFFFFFFLL));
}

// Takes no prefix: "1F" gives 31, but "0x1F" stops at the 'x' and gives 0, which is why ParseText
// skips the prefix first. Larger numbers stay at 0xFFFFFFFF.
DWORD SDKParseHex(const char *text)
{
    if (!text)
        return 0;
    unsigned long long value = 0;
    for (int i = 0; i < kMaxDigits; ++i, ++text) {
        char c = *text;
        int digit = c >= '0' && c <= '9' ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            break;
        value = std::min<unsigned long long>(value * 16 + unsigned(digit), 0xFFFFFFFFULL);
    }
    return DWORD(value);
}

// Both bits are required: the high one says the key is down now, the low one that it was pressed
// since the previous query. A state of 0x8000 alone gives false.
bool SDKKeyHeld(int key) { return (WORD(g_keyState(key)) & 0x8001) == 0x8001; }

// Returns the reader in use until now, so the caller can put it back; null restores the system's
// function.
SDKKeyStateReader SDKSetKeyStateReader(SDKKeyStateReader reader)
{
    SDKKeyStateReader old = g_keyState;
    g_keyState = reader ? reader : GetAsyncKeyState;
    return old;
}

void SDKBeep() { g_beeper(MB_OK); }

SDKBeeper SDKSetBeeper(SDKBeeper beeper)
{
    SDKBeeper old = g_beeper;
    g_beeper = beeper ? beeper : MessageBeep;
    return old;
}

// The container's user data holds the object. It is null before control_generic_create stores it
// and again once WM_DESTROY has cleared it.
SDKControlC *SDKControlOf(HWND container)
{
    return reinterpret_cast<SDKControlC *>(GetWindowLongPtrA(container, GWLP_USERDATA));
}

WORD SDKControlC::GetTagID() { return m_tag ? m_tag->GetTagID() : 0; }

// Shows or hides the control by its tag's visibility; a control without a tag goes to Refresh. A
// status thrown there is reported here, so a failed refresh does not by itself fail the creation
// of the window.
void SDKControlC::Update()
{
    if (!Refreshes())
        return;
    // Copied before the refresh, because the object can be deleted during it and its members may
    // not be read until dialog_go_on has answered.
    SDKDriverBaseC *const d = m_driver;
    const HWND container = m_container;
    try {
        if (m_tag && !m_tag->IsVisible())
            Conceal();
        else
            Refresh();
    } catch (LONG status) {
        SDKReportError(m_driver, status);
    } catch (...) {
        SDKReportError(m_driver, PIX_ERR_SOFTWARE);
    }
    if (d && !dialog_go_on(d, container))
        return; // a refresh that calls the application ended the dialog: this control may be gone
    m_firstUpdate = false;
}

void SDKControlC::Conceal() { control_show(this, false); }

// "%first%Name%second|mask,first text,second text".
void SDKControlC::ParseText(char *text)
{
    if (!text)
        return;
    // The commas are split off first, then the mask, then the filters, so the texts may contain
    // '|' or '%'. "%300%Resolution%4|0x10,200,200 dpi" gives second text "200 dpi", first text
    // "200", mask 16, filters 300 and 4 and the name "Resolution". Further commas stay in the
    // second text.
    if (char *comma = strchr(text, ',')) {
        if (char *second = strchr(comma + 1, ',')) {
            m_secondText = second + 1;
            m_hasSecondText = true;
            *second = 0;
        }
        m_firstText = comma + 1;
        m_hasFirstText = true;
        *comma = 0;
    }
    if (char *bar = strchr(text, '|')) {
        const char *hex = bar + 1;
        if (*hex == '0')
            ++hex;
        if (*hex == 'x' || *hex == 'X')
            ++hex;
        m_mask = SDKParseHex(hex);
        *bar = 0;
    }
    if (text[0] == '%') {
        // A leading '%' without a partner is not a first filter. The search below then finds that
        // same '%', so "%4" becomes second filter 4 with an empty name.
        if (char *end = strchr(text + 1, '%')) {
            *end = 0;
            m_filter1 = SDKParseDecimal(text + 1);
            text = end + 1;
        }
    }
    if (char *percent = strchr(text, '%')) {
        *percent = 0;
        m_filter2 = SDKParseDecimal(percent + 1);
    }
    m_tagName = text;
}

namespace {

// "n" or "n/d" as a normalised rational (denominator 1 when absent or 0).
SDKRationalC rational_of(const char *text)
{
    LONG n = SDKParseDecimal(text);
    LONG d = 1;
    if (const char *slash = strchr(text, '/'))
        d = SDKParseDecimal(slash + 1);
    return SDKRationalC(n, d ? d : 1);
}

// Whether the whole part of `value - minimum` is a multiple of the step's
// whole part. A step below 1 (1/100) has no whole part to divide by: there
// (value - minimum) / step must be a whole number on the rationals.
bool on_rational_step(const SDKRationalC &value, const SDKRationalC &minimum, const SDKRationalC &step)
{
    // With minimum 1/2 and step 2, the value 5/2 has an offset of 2 and fits. With minimum 0 and
    // step 1/100, the value 3/20 gives n = 300 and d = 20, which divides evenly; 1/200 gives 100
    // and 200, which does not.
    SDKRationalC offset = value - minimum;
    if (LONG whole = step.ToLong())
        return offset.ToLong() % whole == 0;
    // Multiplied as long long, since the product of two LONG values may not fit in a LONG.
    long long n = (long long)offset.num * step.den;
    long long d = (long long)offset.den * step.num;
    return d != 0 && n % d == 0;
}

} // namespace

// A list allows its choice texts; a range the values between its ends on
// its step; a single value anything.
bool SDKControlC::IsValueValid(const char *text)
{
    // Without a tag nothing is valid, so a caller that enables by this test leaves the control
    // disabled.
    if (!m_tag || !text)
        return false;
    SDKChoiceHolderC holder;
    m_tag->GetChoice(holder);
    SDKChoiceAnyC &choice = holder.Ref();
    LONG flags = choice.GetFlags();
    if (flags & SDK_CHOICE_LIST) {
        // List entries are compared as exact text, under the control's mask. The caller must pass
        // the text in the form that GetChoiceText returns.
        LONG n = choice.GetCount();
        for (LONG i = 0; i < n; ++i)
            if (strcmp(m_tag->GetChoiceText(i, LONG(m_mask)), text) == 0)
                return true;
        return false;
    }
    if (flags & SDK_CHOICE_RANGE) {
        switch (m_tag->GetType()) {
        case TIFF_BYTE:
        case TIFF_SHORT:
        case TIFF_LONG: {
            LONG v = SDKParseDecimal(text);
            LONG lo = choice.GetLong(SDK_CHOICE_FIRST);
            LONG hi = choice.GetLong(SDK_CHOICE_LAST);
            LONG step = choice.GetLong(SDK_CHOICE_STEP);
            if (v < lo || v > hi)
                return false;
            // A step of 0 or 1 allows each whole number between the ends, and leaving here also
            // avoids a division by zero.
            if (step == 0 || step == 1)
                return true;
            // Steps count from the low end: from 100 to 600 by 100, 300 has an offset of 200 and
            // fits, while 250 leaves 50 and is refused. The difference is taken as long long
            // because the ends can lie further apart than a LONG holds.
            return ((long long)v - lo) % step == 0;
        }
        case TIFF_RATIONAL: {
            SDKRationalC v = rational_of(text);
            SDKRationalC lo = choice.GetRational(SDK_CHOICE_FIRST);
            SDKRationalC hi = choice.GetRational(SDK_CHOICE_LAST);
            SDKRationalC step = choice.GetRational(SDK_CHOICE_STEP);
            if (v < lo || v > hi)
                return false;
            // For rationals a step of 0 or 1 accepts fractions between the ends too, not just
            // whole numbers.
            if (step == SDKRationalC(0, 1) || step == SDKRationalC(1, 1))
                return true;
            return on_rational_step(v, lo, step);
        }
        default:
            return false;
        }
    }
    return (flags & SDK_CHOICE_SINGLE) != 0;
}

namespace {

struct FileVersionC {
    DWORD major = 0;
    DWORD minor = 0;
};

// The most significant word of a file's version, 0.0 without a version resource.
FileVersionC read_file_version(const char *file)
{
    FileVersionC version;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(file, &ignored);
    if (size) {
        std::string data(size, '\0');
        VS_FIXEDFILEINFO *info = nullptr;
        UINT length = 0;
        // The info pointer points into the data buffer, so the version words are copied out before
        // that buffer is gone. If a call fails or the block is too short, the version stays 0.0.
        if (GetFileVersionInfoA(file, 0, size, &data[0]) &&
            VerQueryValueA(&data[0], "\\", reinterpret_cast<LPVOID *>(&info), &length) && info &&
            length >= sizeof *info) {
            version.major = HIWORD(info->dwFileVersionMS);
            version.minor = LOWORD(info->dwFileVersionMS);
        }
    }
    return version;
}

// Read once for the process by the first call that names a file, and only
// read after: the dialogs of two threads may ask at once.
std::atomic<const FileVersionC *> g_fileVersion{nullptr};

} // namespace

// The first file named settles the answer for later calls, whatever file they name. Either output
// pointer may be null. The result is false for 0.0, which is also what a null file gives before
// anything has been read.
bool SDKControlC::GetFileVersion(const char *file, DWORD *major, DWORD *minor)
{
    const FileVersionC *version = g_fileVersion.load(std::memory_order_acquire);
    if (!version && file) {
        // The static is initialized once, and a second thread arriving meanwhile waits for it. The
        // release store then publishes the finished version to the acquire load above.
        static const FileVersionC first = read_file_version(file);
        version = &first;
        g_fileVersion.store(version, std::memory_order_release);
    }
    const FileVersionC unread;
    if (!version)
        version = &unread;
    if (major)
        *major = version->major;
    if (minor)
        *minor = version->minor;
    return version->major || version->minor;
}

// The minor number counts just when the major ones are equal. For a file of version 5.81, asking
// for 5.80 or 4.90 succeeds and asking for 6.0 fails. An unknown version fails whatever is asked.
bool SDKControlC::FileVersionAtLeast(const char *file, DWORD major, DWORD minor)
{
    DWORD fileMajor = 0, fileMinor = 0;
    if (!GetFileVersion(file, &fileMajor, &fileMinor))
        return false;
    return fileMajor > major || (fileMajor == major && fileMinor >= minor);
}

// Skips up to count separators and returns the first '<' from there on, not the start of the
// field: "a;b<c" with count 1 and ';' gives "<c". With too few separators the search starts in the
// last field. The result is null when no '<' follows.
const char *SDKControlC::NextField(const char *text, int count, char separator)
{
    if (!text || !*text)
        return nullptr;
    for (int i = 0; i < count; ++i) {
        const char *next = strchr(text, separator);
        if (!next)
            break;
        text = next + 1;
    }
    return strchr(text, '<');
}

// The shared procedure. A tag that cannot be found fails the creation (and
// with it the dialog) after its box; other statuses are reported.
LRESULT CALLBACK SDKControlWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    SDKControlC *control = SDKControlOf(window);
    try {
        switch (message) {
        case WM_CREATE: {
            // The default handling runs first. Without an attached object the creation ends there,
            // with no driver, tag or refresh.
            LRESULT result = DefWindowProcA(window, message, wParam, lParam);
            if (control)
                control_create(window, control);
            return result;
        }
        case WM_DESTROY:
            if (control) {
                // The window owns its control object. The pointer is cleared first, so messages
                // that arrive after the deletion find no object, and the control leaves the
                // driver's list before its memory goes.
                SetWindowLongPtrA(window, GWLP_USERDATA, 0);
                control_unlink(control);
                delete control;
            }
            break;
        case WM_SETFONT:
            if (control) {
                control->m_font = reinterpret_cast<HFONT>(wParam);
                if (control->m_child) {
                    SendMessageA(control->m_child, WM_SETFONT, wParam, TRUE);
                    InvalidateRect(control->m_child, nullptr, FALSE);
                }
            }
            return 0;
        case WM_GETFONT:
            return control ? LRESULT(control->m_font) : 0;
        case SDK_WM_HIDE_AGAIN:
            // control_show posts this message to itself. If the control was shown again in the
            // meantime, m_hidden is false and nothing is hidden.
            if (control && control->m_hidden) {
                if (control->m_child)
                    ShowWindow(control->m_child, SW_HIDE);
                ShowWindow(window, SW_HIDE);
            }
            return 0;
        case WM_SETFOCUS:
            // The container takes no input itself, so keyboard focus given to it is handed to the
            // child.
            if (control && control->m_child) {
                SetFocus(control->m_child);
                return 0;
            }
            break;
        case WM_ENABLE:
            // Enabling or disabling the container alone therefore reaches the child as well.
            if (control && control->m_child)
                EnableWindow(control->m_child, BOOL(wParam));
            break;
        case WM_MOUSEACTIVATE:
            return MA_ACTIVATE;
        case WM_WINDOWPOSCHANGED: {
            // Called here because the default handling is what sends WM_SIZE and WM_MOVE; the
            // child is fitted to the client area after them. The container's flags are reused, so
            // a change without a new size leaves the child's size alone. Returning at once keeps
            // the default handling from running twice.
            DefWindowProcA(window, message, wParam, lParam);
            if (control && control->m_child) {
                const WINDOWPOS *pos = reinterpret_cast<const WINDOWPOS *>(lParam);
                RECT r = {};
                GetClientRect(window, &r);
                SetWindowPos(control->m_child, nullptr, 0, 0, r.right, r.bottom,
                             (pos ? pos->flags : 0) | SWP_NOZORDER | SWP_NOOWNERZORDER);
            }
            return 0;
        }
        case WM_GETDLGCODE:
        case CB_GETDROPPEDCONTROLRECT:
            // The dialog asks the container which keys it wants, but the child is the window that
            // handles them, so the child answers.
            if (control && control->m_child)
                return SendMessageA(control->m_child, message, wParam, lParam);
            break;
        default:
            // Button messages are passed on, so code that knows just the container's handle can
            // read or set the check mark as if it were the button.
            if (message >= BM_GETCHECK && message <= BM_SETIMAGE && control && control->m_child)
                return SendMessageA(control->m_child, message, wParam, lParam);
            break;
        }
    } catch (LONG status) {
        if (control && !control->m_tagName.empty() &&
            (status == PIX_ERR_TAG_NOT_FOUND || status == PIX_ERR_BAD_PARAMETER)) {
            // Room for the longest name control_create can read: 255 characters, 17 of fixed text
            // and the terminator make 273, within the 288 here.
            char text[kWindowTextSize + 32];
            snprintf(text, sizeof text, "Can't find tag (%s)", control->m_tagName.c_str());
            SDKMessageBox(nullptr, text, "RIZEZ Create Control", MB_OK | MB_ICONINFORMATION);
            // The code that creates the dialog sees just a missing window; the scope keeps the
            // status that explains it. The -1 makes Windows abandon the creation.
            SDKDialogDriverScopeC::NoteFailure(status);
            return -1;
        }
        SDKReportError(control ? control->m_driver : nullptr, status);
    } catch (...) {
        SDKReportError(control ? control->m_driver : nullptr, PIX_ERR_SOFTWARE);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
