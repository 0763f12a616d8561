/*
 * Lets a test drive dialogs that block in their own message loop. A thread hook queues each window
 * that gets WM_INITDIALOG, and a thread timer, whose ticks that loop dispatches, later takes a
 * picture of the dialog and runs the test's script on it, or answers it if it is a message box.
 * The same tick runs delayed steps and cancels dialogs left open too long. State sits in globals
 * of this file, so one harness may live at a time, and nothing moves unless its thread dispatches
 * messages. The free functions at the end press, read and fill controls from within scripts.
 */
#include "dialog_harness.h"

#include "dialog_records.h"
#include "dialogs_private.h"
#include "msgbox.h"
#include "dialog_services.h"
#include "sdk_control.h"

#include <gtest/gtest.h>
#include <commctrl.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Where the pictures go: beside the program unless a program built with
// de550_test's SCREENSHOTS names a folder (dialog_harness.h).
std::string &screenshot_folder()
{
    // A local static is built on first use, so a call made while another file's globals are
    // initialised still finds it ready.
    static std::string folder = "screenshots";
    return folder;
}

constexpr DWORD kWatchdogMs = 20000;
constexpr UINT kTickMs = 30;

// Lives from WM_INITDIALOG until a tick finds the window gone. `since` restarts whenever the
// watchdog cancels the dialog.
struct Pending {
    HWND dialog;
    DWORD since;
    bool scripted;
    bool kept = false; // left open on purpose: no watchdog
};

DialogHarness *g_harness = nullptr;
HHOOK g_hook = nullptr;
UINT_PTR g_timer = 0;
std::vector<Pending> g_pending;

// `due` is a GetTickCount value, which wraps, so it is compared by signed difference.
struct LaterStep {
    DWORD due;
    std::function<void()> step;
};
std::vector<LaterStep> g_later;

// Gives each byte the wide character of the same value, which is right for ASCII and Latin-1 text.
// The cast to unsigned char keeps bytes above 0x7F from being sign-extended.
std::wstring widen(const std::string &s)
{
    std::wstring w(s.size(), L'\0');
    for (size_t i = 0; i < s.size(); ++i)
        w[i] = wchar_t(static_cast<unsigned char>(s[i]));
    return w;
}

// Copies the dialog's rectangle from the screen, not from the window, so anything lying over the
// dialog is in the picture too. An empty folder name turns pictures off.
void save_png(HWND dialog, const std::string &name)
{
    if (screenshot_folder().empty())
        return;
    RECT r = {};
    GetWindowRect(dialog, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return;
    // Paints what is still pending, or the copy would show a half-drawn dialog.
    UpdateWindow(dialog);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height makes the rows run from the top down, the order in which WritePixels takes
    // them.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel, rows need no padding: 100 by 50 pixels give a stride of 400 bytes and a
    // buffer of 20000, as passed to WritePixels.
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    SelectObject(memory, old);
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string file = screenshot_folder();
    CreateDirectoryA(file.c_str(), nullptr);
    file += "/";
    std::string picture;
    if (test)
        picture = std::string(test->test_suite_name()) + "." + test->name() + "-";
    picture += name.empty() ? "dialog" : name;
    std::replace(picture.begin(), picture.end(), '/', '.'); // the names of a parameterised test
    file += picture;
    std::string base = file;
    // Keeps earlier pictures: if "x.png" exists the next is "x-2.png", then "x-3.png".
    for (size_t n = 2; GetFileAttributesA((file + ".png").c_str()) != INVALID_FILE_ATTRIBUTES; ++n)
        file = base + "-" + std::to_string(n);
    file += ".png";
    IWICImagingFactory *factory = nullptr;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                   reinterpret_cast<void **>(&factory)))) {
        IWICStream *stream = nullptr;
        IWICBitmapEncoder *encoder = nullptr;
        IWICBitmapFrameEncode *frame = nullptr;
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
        if (SUCCEEDED(factory->CreateStream(&stream)) &&
            SUCCEEDED(stream->InitializeFromFilename(widen(file).c_str(), GENERIC_WRITE)) &&
            SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
            SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
            SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
            SUCCEEDED(frame->SetSize(UINT(w), UINT(h))) && SUCCEEDED(frame->SetPixelFormat(&format)) &&
            SUCCEEDED(frame->WritePixels(UINT(h), UINT(w * 4), UINT(w * h * 4), static_cast<BYTE *>(bits)))) {
            frame->Commit();
            encoder->Commit();
        }
        if (frame)
            frame->Release();
        if (encoder)
            encoder->Release();
        if (stream)
            stream->Release();
        factory->Release();
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// Runs the script on each dialog once it shows; cancels one left open.
void CALLBACK harness_tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (!g_harness)
        return;
    for (size_t i = 0; i < g_later.size(); ++i)
        if (LONG(GetTickCount() - g_later[i].due) >= 0) {
            // Taken off the list before it runs: the step may add others through Later, or run a
            // message loop whose ticks would otherwise start it again.
            std::function<void()> step = std::move(g_later[i].step);
            g_later.erase(g_later.begin() + LONG(i));
            step();
            return; // the step may have changed the lists
        }
    for (size_t i = 0; i < g_pending.size(); ++i) {
        // A copy, since the list can grow and move while a dialog is handled; changes have to go
        // to g_pending[i].
        Pending p = g_pending[i];
        if (!IsWindow(p.dialog)) {
            g_pending.erase(g_pending.begin() + LONG(i));
            // At index 0 this wraps, and the loop's increment brings it back to 0, so the entry
            // that moved down is not skipped.
            --i;
            continue;
        }
        // WM_INITDIALOG comes before the dialog is shown, so the picture and the script wait for a
        // tick that finds it visible.
        if (!p.scripted && IsWindowVisible(p.dialog)) {
            // Set before anything else, because a script that pumps messages lets further ticks
            // in, and they must not run it again.
            g_pending[i].scripted = true;
            std::string name = DialogName(p.dialog);
            if (name.empty()) { // a message box of a driver module
                char caption[256] = {0}, text[1024] = {0};
                GetWindowTextA(p.dialog, caption, sizeof caption);
                GetDlgItemTextA(p.dialog, 0xFFFF, text, sizeof text);
                g_harness->boxes.push_back({caption, text});
                int button = g_harness->answer ? g_harness->answer(g_harness->boxes.back()) : IDOK;
                // Posted, so the box closes after this tick has returned to its loop.
                PostMessageA(p.dialog, WM_COMMAND, WPARAM(button), 0);
                continue;
            }
            g_harness->opened.push_back(name);
            save_png(p.dialog, name);
            DialogHarness::Script script = g_harness->script();
            if (script)
                script(p.dialog, name);
            return; // the script may have changed the list
        }
        if (!p.kept && GetTickCount() - p.since > kWatchdogMs) {
            ++g_harness->leftOpen;
            // Without the restart every later tick would count and report the same dialog; now one
            // that ignores the cancel is reported again after another 20 seconds.
            g_pending[i].since = GetTickCount();
            ADD_FAILURE() << "dialog left open: " << DialogName(p.dialog);
            PostMessageA(p.dialog, WM_COMMAND, IDCANCEL, 0);
        }
    }
}

// This kind of hook is called after the window procedure has returned, so the dialog has already
// done its own initialising when it is queued.
LRESULT CALLBACK harness_hook(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPRETSTRUCT *m = reinterpret_cast<const CWPRETSTRUCT *>(lParam);
    if (code >= 0 && m && m->message == WM_INITDIALOG)
        g_pending.push_back({m->hwnd, GetTickCount(), false});
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

// Stands in for the message box: no window opens, the text is recorded, and the test's answer, or
// IDOK without one, is returned as the pressed button.
int WINAPI harness_box(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    if (!g_harness)
        return IDOK;
    g_harness->boxes.push_back({caption ? caption : "", text ? text : ""});
    return g_harness->answer ? g_harness->answer(g_harness->boxes.back()) : IDOK;
}

BOOL WINAPI harness_beep(UINT)
{
    if (g_harness)
        ++g_harness->beeps;
    return TRUE;
}

} // namespace

DialogHarness::DialogHarness(Script script) : m_script(std::move(script))
{
    // As an application must before a dialog with common controls opens.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // The pointer and the empty lists come before the hook and the timer, whose callbacks use
    // them.
    g_harness = this;
    g_pending.clear();
    g_later.clear();
    g_hook = SetWindowsHookExA(WH_CALLWNDPROCRET, harness_hook, nullptr, GetCurrentThreadId());
    // With no window the timer belongs to this thread, and any message loop on it, a modal
    // dialog's included, dispatches the ticks.
    g_timer = SetTimer(nullptr, 0, kTickMs, harness_tick);
    SDKMessageBoxTestSetHook(harness_box);
    SDKSetBeeper(harness_beep);
}

// Dialogs still open are forgotten, not closed, and steps not yet due are dropped.
DialogHarness::~DialogHarness()
{
    SDKSetBeeper(nullptr);
    SDKMessageBoxTestSetHook(nullptr);
    KillTimer(nullptr, g_timer);
    if (g_hook)
        UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    g_pending.clear();
    g_later.clear();
    g_harness = nullptr;
}

// The step runs on the first tick after the delay. A tick runs one step at most, so two that fall
// due together run on separate ticks.
void DialogHarness::Later(DWORD milliseconds, std::function<void()> step)
{
    g_later.push_back({GetTickCount() + milliseconds, std::move(step)});
}

// Works on dialogs the hook has already queued; another handle is ignored.
void DialogHarness::KeepOpen(HWND dialog)
{
    for (Pending &p : g_pending)
        if (p.dialog == dialog)
            p.kept = true;
}

// Checks about every 200 ms and runs the step at the last try even if `ready` still says no: with
// 3 tries, at about 600 ms.
void DialogHarness::When(std::function<bool()> ready, std::function<void()> step, int tries)
{
    Later(200, [this, ready, step, tries] {
        if (ready() || tries <= 1)
            step();
        else
            When(ready, step, tries - 1);
    });
}

// Lets ticks, scripts and modeless dialogs run while the test waits. One slow handler can make it
// last longer than asked.
void DialogHarness::Pump(DWORD milliseconds)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(5);
    }
}

DialogHarness *CurrentHarness() { return g_harness; }

void SaveDialogPng(HWND dialog, const std::string &name) { save_png(dialog, name); }

bool DialogHarnessScreenshotsTo(const char *folder)
{
    screenshot_folder() = folder;
    return true;
}

// Posts, so it returns before the click is handled and a script can press a button that closes its
// own dialog. Without such a control the dialog gets the bare command.
void PressButton(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    if (button)
        PostMessageA(button, BM_CLICK, 0, 0);
    else
        PostMessageA(dialog, WM_COMMAND, WPARAM(id), 0);
}

// A dialog of a driver: its procedure is SDKDialogFunc or the modeless
// procedure, here or in a module that exports SDKDialogFunc. Both records
// begin with the driver and the name.
std::string DialogName(HWND dialog)
{
    LONG_PTR data = GetWindowLongPtrA(dialog, GWLP_USERDATA);
    LONG_PTR proc = GetWindowLongPtrA(dialog, DWLP_DLGPROC);
    if (!data || !proc)
        return std::string();
    // The procedure is checked before the user data is read as a record, since another dialog may
    // keep anything there.
    bool ours = proc == LONG_PTR(SDKDialogFunc) || proc == LONG_PTR(SDKModelessDialogProc);
    HMODULE module = nullptr;
    if (!ours && GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                    reinterpret_cast<LPCSTR>(proc), &module))
        ours = GetProcAddress(module, "SDKDialogFunc") != nullptr;
    if (!ours)
        return std::string();
    return reinterpret_cast<SDKDialogInfo *>(data)->name;
}

// An engine control is a container with the real control inside: the child with the same id if
// there is one, otherwise the first child.
HWND ControlChild(HWND dialog, int id)
{
    HWND container = GetDlgItem(dialog, id);
    return container ? GetDlgItem(container, id) ? GetDlgItem(container, id) : GetWindow(container, GW_CHILD) : nullptr;
}

bool PickComboText(HWND dialog, int id, const std::string &text)
{
    HWND container = GetDlgItem(dialog, id), combo = ControlChild(dialog, id);
    LRESULT index = combo ? SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text.c_str())) : CB_ERR;
    if (index == CB_ERR)
        return false;
    SendMessageA(combo, CB_SETCURSEL, WPARAM(index), 0);
    // CB_SETCURSEL sends no notification, so the container is told by hand, as if a user had
    // chosen the entry.
    SendMessageA(container, WM_COMMAND, MAKEWPARAM(0, CBN_SELENDOK), LPARAM(combo));
    return true;
}

std::string ComboText(HWND dialog, int id)
{
    HWND combo = ControlChild(dialog, id);
    LRESULT index = combo ? SendMessageA(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (index == CB_ERR)
        return std::string();
    LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(index), 0);
    if (length == CB_ERR)
        return std::string();
    // One more for the terminating null; the reported length can exceed the real one, so the text
    // is then cut at its null.
    std::string text(size_t(length) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, WPARAM(index), LPARAM(&text[0]));
    text.resize(strlen(text.c_str()));
    return text;
}

namespace {

const char *const kEngineClasses[] = {
    "SDKCheckBox", "SDKComboBox",   "SDKEdit",         "SDKHScroll", "SDKPreview",   "SDKRuler",
    "SDKPrevImg",  "SDKPushButton", "SDKPushDlg",      "SDKPushFunc", "SDKRadio",    "SDKStatic",
    "SDKVScroll",  "SDKTimer",      "SDKPreviewButton", "SDKIcon",    "SDKCertified", "SDKAnimate",
    "SDKHSlider",  "SDKListBox",    "SDKHotLink",      "PixAnimateCtrlNew",
};

} // namespace

// Creates a real window, never shown, so a class whose creation fails is left out;
// RegisteredEngineClasses merely looks the class up.
std::vector<std::string> CreatableEngineClasses(HINSTANCE module)
{
    std::vector<std::string> out;
    for (const char *name : kEngineClasses)
        if (HWND window = CreateWindowExA(0, name, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, module, nullptr)) {
            out.push_back(name);
            DestroyWindow(window);
        }
    return out;
}

std::vector<std::string> RegisteredEngineClasses(HINSTANCE module)
{
    std::vector<std::string> out;
    WNDCLASSA wc;
    for (const char *name : kEngineClasses)
        if (GetClassInfoA(module, name, &wc))
            out.push_back(name);
    return out;
}
