// The end of the installed DE550.pxn while one of its dialogs is open, as
// an ISIS application ends it: from the modeless dialog's own OK or Cancel
// callback; from a thread other than the dialog's, while the dialog's
// thread pumps its messages, waits for the end without them, runs a nested
// dialog's loop (also with no other message coming to it) or ends without
// another message; and while the settings
// dialog runs from PixMain. No fault, nothing of the dialog runs or is
// traced after the end, nothing is written into the freed driver (the
// module's test seam keeps a deleted driver's block filled with a pattern)
// or into the application's record once the end has answered, no window or
// class is left, and the module is unmapped once the application frees it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dialog_harness.h"
#include "dialog_ids.h"
#include "dialog_records.h"
#include "ini_fixture.h"
#include "log_lines.h"
#include "module_fixture.h"
#include "recorded_boxes.h"

namespace {

constexpr const char *kModule = "DE550.pxn";
constexpr DWORD kPumpMs = 3000;      // the application's loop after the end
constexpr DWORD kDialogEndMs = 5000; // the product's wait for the dialog's thread
constexpr DWORD kSlackMs = 2000;     // what a loaded machine adds to an answer
constexpr BYTE kLetGo = 0xAB;        // the application's record once it has let it go
constexpr const char *kDestroyed = "SDKDriverBaseC destroyed";
constexpr const char *kUnloaded = "Driver unloaded"; // the module's own last line
constexpr const char *kDialogFinish = "EXTENDEDDIALOG_cancel() start"; // the dialog's exitcancel
constexpr DWORD kBlockedMs = 8000;   // a dialog thread that does not pump for longer than the wait

// The application: its callback ends the driver and then lets its record go
// (the record's bytes take a pattern, as a freed and reused block would).
struct Application {
    PIXMAINPROC pixMain = nullptr;
    LPVOID block = nullptr;
    LONG answer = 0;   // what the callback answers
    LONG ended = 1;    // what the end answered (1: no end)
};
Application g_application;

LONG WINAPI end_from_callback(ExtendedDialogRecord *record)
{
    g_application.ended = g_application.pixMain(g_application.block, PIX_DRV_EDRIVER, 0, 0);
    memset(record, kLetGo, sizeof *record);
    return g_application.answer;
}

bool let_go(const ExtendedDialogRecord &record)
{
    const BYTE *bytes = reinterpret_cast<const BYTE *>(&record);
    return std::all_of(bytes, bytes + sizeof record, [](BYTE b) { return b == kLetGo; });
}

class DialogEnd : public InstalledModule {
protected:
    void SetUp() override
    {
        InstalledModule::SetUp();
        harness.SetScript([](HWND, const std::string &) {});
        ini_set("Scanner", "SDKDebug", "1");
        ini_set("Scanner", "SDKDebugFile", m_trace.c_str());
        selection.set("WriteLog", "1");
        Fresh();
    }
    void TearDown() override
    {
        ini_set("Scanner", "SDKDebug", nullptr);
        ini_set("Scanner", "SDKDebugFile", nullptr);
        DeleteFileA(m_trace.c_str());
        InstalledModule::TearDown();
    }
    static std::string driver_log() { return temp_path("DE550_Driver.log"); }
    // No log line, box or journal entry from before (the module is not loaded).
    void Fresh()
    {
        DeleteFileA(m_trace.c_str());
        DeleteFileA(driver_log().c_str());
        hooks.reset();
        RecordedBoxes::Clear();
    }

    // The installed module loaded by the application alone with a started
    // driver, its boxes recorded and deleted drivers kept (while `keep`).
    void Load(bool keep)
    {
        ASSERT_EQ(GetModuleHandleA(kModule), nullptr) << "DE550.pxn is held by the test program";
        s.reset(new StartedModule);
        ASSERT_TRUE(s->ok);
        auto box = s->m.proc<DE550TESTHOOKSETMESSAGEBOXPROC>("DE550TestHookSetMessageBox");
        keepFreed = s->m.proc<DE550TESTHOOKKEEPFREEDDRIVERSPROC>("DE550TestHookKeepFreedDrivers");
        freedWrites = s->m.proc<DE550TESTHOOKFREEDDRIVERWRITESPROC>("DE550TestHookFreedDriverWrites");
        ASSERT_TRUE(box && keepFreed && freedWrites) << "DE550.pxn without its test seams";
        box(RecordedBoxes::Record);
        keepFreed(keep);
        module = s->m.handle();
    }
    // Loaded, with its modeless dialog open on this thread for `record`.
    void Open(ExtendedDialogRecord *record, bool keep)
    {
        ASSERT_NO_FATAL_FAILURE(Load(keep));
        ASSERT_EQ(s->call(PIX_DRV_EXTENDED_DIALOG, 0, ptr(record)), 0);
        dialog = record->window;
        ASSERT_NE(dialog, nullptr);
        DialogHarness::Pump(200);
        ASSERT_TRUE(IsWindowVisible(dialog));
        SaveDialogPng(dialog, "EXTENDEDDIALOG");
    }
    // The application frees the module; it is unmapped within `ms` of the
    // application's loop.
    void LetModuleGo(DWORD ms)
    {
        if (keepFreed && GetModuleHandleA(kModule))
            keepFreed(0);
        s.reset();
        ExpectUnmapped(ms);
    }
    // The module is unmapped within `ms` of the application's loop (it was
    // freed already).
    void ExpectUnmapped(DWORD ms) const
    {
        for (const DWORD start = GetTickCount(); GetModuleHandleA(kModule) && GetTickCount() - start < ms;)
            DialogHarness::Pump(20);
        EXPECT_EQ(GetModuleHandleA(kModule), nullptr) << "the module stays after the driver's end";
    }
    // Nothing of the driver after its destruction, no tag of it used after
    // the end, the dialog's finish never run, no window class left, no box.
    void ExpectCleanEnd() const
    {
        const std::vector<std::string> lines = trace_lines(m_trace);
        const int destroyed = find_containing(lines, kDestroyed);
        ASSERT_GE(destroyed, 0) << "the driver was not deleted";
        for (size_t i = size_t(destroyed) + 1; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].rfind(kUnloaded, 0), 0u) << "the trace goes on after the driver's end: " << lines[i];
        EXPECT_EQ(find_containing(lines, "bad; called"), -1) << "a tag used after the end";
        EXPECT_EQ(index_of(DriverLogLines(driver_log()), kDialogFinish), -1) << "the dialog's finish ran";
        EXPECT_EQ(RegisteredEngineClasses(module), std::vector<std::string>{}) << "classes after the end";
        for (const std::string &box : RecordedBoxes::Taken())
            ADD_FAILURE() << box;
    }
    bool Traced(const char *text) const { return find_containing(trace_lines(m_trace), text) >= 0; }

    std::unique_ptr<StartedModule> s;
    DE550TESTHOOKKEEPFREEDDRIVERSPROC keepFreed = nullptr;
    DE550TESTHOOKFREEDDRIVERWRITESPROC freedWrites = nullptr;
    HINSTANCE module = nullptr;
    HWND dialog = nullptr;
    std::string m_trace = temp_path("dialog_end_trace.log");
};

// The application's OK or Cancel ends the driver from its callback, then
// lets its record go: the end answers 0 with the dialog gone, the driver is
// deleted once the dialog's handler has returned, and neither it nor the
// record is written after the end. The OK callback answers 0 (the dialog's
// refresh would follow), the Cancel callback too (the put-back would).
TEST_F(DialogEnd, FromTheOkAndCancelCallbacks)
{
    for (int button : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
        Fresh();
        auto record = std::make_unique<ExtendedDialogRecord>(
            ExtendedDialogRecord{nullptr, 0, 0, end_from_callback, end_from_callback});
        ASSERT_NO_FATAL_FAILURE(Open(record.get(), true));
        g_application = {s->d.pixMain, s->d.block, 0, 1};
        s->d.block = nullptr; // the callback ends it
        SendMessageA(dialog, WM_COMMAND, WPARAM(button), 0);
        EXPECT_EQ(g_application.ended, 0);
        EXPECT_FALSE(IsWindow(dialog));
        DialogHarness::Pump(500);
        EXPECT_EQ(freedWrites(), 0) << "writes into the freed driver";
        EXPECT_TRUE(let_go(*record)) << "the application's record written after the end";
        ExpectCleanEnd();
        LetModuleGo(kSlackMs);
    }
}

// What the ending thread saw when the end answered.
struct EndSeen {
    LONG status = 1;
    DWORD ms = 0;
    bool windowLeft = true;
    HWND recordWindow = nullptr;
};

// Ends the driver from a thread of its own; `done` once it has answered.
std::thread end_elsewhere(StartedModule &s, const ExtendedDialogRecord &record, HWND dialog, EndSeen &seen,
                          std::atomic<bool> &done)
{
    PIXMAINPROC pixMain = s.d.pixMain;
    LPVOID block = s.d.block;
    s.d.block = nullptr;
    return std::thread([=, &record, &seen, &done] {
        const DWORD start = GetTickCount();
        seen.status = pixMain(block, PIX_DRV_EDRIVER, 0, 0);
        seen.ms = GetTickCount() - start;
        seen.windowLeft = IsWindow(dialog);
        seen.recordWindow = record.window;
        done = true;
    });
}

// The application ends the driver from a second thread while its own
// thread, the dialog's, pumps: the dialog ends on its thread within the
// end, the application's record is cleared with it, and the application's
// loop runs on for 3 s with nothing of the driver left to tick.
TEST_F(DialogEnd, FromAnotherThreadWhileTheDialogThreadPumps)
{
    ExtendedDialogRecord record = {nullptr, 0, 0, nullptr, nullptr};
    ASSERT_NO_FATAL_FAILURE(Open(&record, true));
    EndSeen seen;
    std::atomic<bool> done{false};
    std::thread ending = end_elsewhere(*s, record, dialog, seen, done);
    for (const DWORD start = GetTickCount(); !done && GetTickCount() - start < kDialogEndMs + kSlackMs;)
        DialogHarness::Pump(20);
    ending.join();
    EXPECT_EQ(seen.status, 0);
    EXPECT_LT(seen.ms, kDialogEndMs) << "the end waited for the dialog's thread to time out";
    EXPECT_FALSE(seen.windowLeft) << "the dialog outlived the end";
    EXPECT_EQ(seen.recordWindow, nullptr) << "the application's record after the end";
    EXPECT_TRUE(Traced("the modeless dialog ended on its thread"));
    DialogHarness::Pump(kPumpMs);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(freedWrites(), 0) << "writes into the freed driver";
    ExpectCleanEnd();
    LetModuleGo(kSlackMs);
}

// The application ends the driver from a second thread and its own thread,
// the dialog's, waits for that end without pumping. The end answers 0 at
// the product's time-out with the dialog cut loose: the window is not gone,
// so the application's record keeps it, and the window holds the driver,
// whose end holds the module after the application has freed it. At the
// thread's next messages the dialog ends on its own thread, nothing of it
// ticks for 3 s, and then the module goes.
TEST_F(DialogEnd, FromAnotherThreadWhileTheDialogThreadWaits)
{
    ExtendedDialogRecord record = {nullptr, 0, 0, nullptr, nullptr};
    ASSERT_NO_FATAL_FAILURE(Open(&record, false));
    EndSeen seen;
    std::atomic<bool> done{false};
    end_elsewhere(*s, record, dialog, seen, done).join();
    EXPECT_EQ(seen.status, 0);
    EXPECT_GE(seen.ms + 100, kDialogEndMs) << "the end did not wait for the dialog's thread";
    EXPECT_LT(seen.ms, kDialogEndMs + kSlackMs);
    EXPECT_TRUE(seen.windowLeft);
    EXPECT_EQ(seen.recordWindow, dialog) << "the record cleared while the window lives";
    EXPECT_TRUE(Traced("the window is cut loose"));
    s.reset(); // the application frees the module
    EXPECT_NE(GetModuleHandleA(kModule), nullptr) << "the module went while its window lives";
    DialogHarness::Pump(200);
    EXPECT_FALSE(IsWindow(dialog)) << "the window cut loose outlived its thread's next messages";
    DialogHarness::Pump(kPumpMs);
    for (const DWORD start = GetTickCount(); GetModuleHandleA(kModule) && GetTickCount() - start < kSlackMs;)
        DialogHarness::Pump(20);
    EXPECT_EQ(GetModuleHandleA(kModule), nullptr) << "the module stays after its window's end";
    EXPECT_TRUE(Traced("destroyed on its thread"));
    ExpectCleanEnd();
}

// The extended dialog is open on the application's thread and its Area...
// runs the nested area dialog's loop there; inside it the application's
// own code pumps while a second thread ends the driver and frees the
// module, as an application does after an end. The end answers 0 with both
// dialogs gone; when the application's thread comes back out of the nested
// loop nothing of the freed module runs, the driver is ended and deleted
// (no object of the scanner library stays), and the module is unmapped.
TEST_F(DialogEnd, FromAnotherThreadInsideANestedDialogThenTheModuleFreed)
{
    ExtendedDialogRecord record = {nullptr, 0, 0, nullptr, nullptr};
    ASSERT_NO_FATAL_FAILURE(Open(&record, false));
    EndSeen seen;
    std::atomic<bool> done{false};
    std::vector<std::string> opened;
    harness.SetScript([&](HWND, const std::string &name) {
        opened.push_back(name);
        if (name != "EXTENDEDAREADIALOG")
            return;
        std::thread ending([&, pixMain = s->d.pixMain, block = s->d.block] {
            seen.status = pixMain(block, PIX_DRV_EDRIVER, 0, 0);
            s->m.unload(); // the application frees the module after the end
            done = true;
        });
        s->d.block = nullptr;
        while (!done)
            DialogHarness::Pump(20);
        ending.join();
        DialogHarness::Pump(200);
    });
    SendMessageA(ControlChild(dialog, IDC_SET_AREA), BM_CLICK, 0, 0);
    EXPECT_EQ(opened, std::vector<std::string>{"EXTENDEDAREADIALOG"});
    EXPECT_TRUE(done);
    EXPECT_EQ(seen.status, 0);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(record.window, nullptr);
    ExpectUnmapped(kSlackMs);
    EXPECT_TRUE(Traced("driver life: Ending->Left")) << "the end was not left to the nested dialog's handler";
    EXPECT_TRUE(Traced("driver life: Left->Ended"));
    ExpectCleanEnd();
}

// A UI thread of the application: its own window owns the extended dialog,
// and its user's Area... runs the area dialog's loop there. Nothing but the
// driver sends or posts to it (no hook, no timer) until `goOn`, after the
// click has returned.
struct QuietUiThread {
    std::atomic<DWORD> id{0};
    std::atomic<HWND> dialog{nullptr};
    std::atomic<bool> clickReturned{false};
    HANDLE goOn = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~QuietUiThread() { CloseHandle(goOn); }
};

constexpr const char *kUiClass = "DialogEndUiThread";
constexpr DWORD kClickMs = 3000; // the click's return after the end has answered

void pump_here(DWORD ms)
{
    for (const DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(5)) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

BOOL CALLBACK find_area_dialog(HWND window, LPARAM found)
{
    if (!IsWindowVisible(window) || DialogName(window) != "EXTENDEDAREADIALOG")
        return TRUE;
    *reinterpret_cast<HWND *>(found) = window;
    return FALSE;
}

// The extended dialog is open on a quiet UI thread and its Area... runs the
// area dialog's loop there when a second thread ends the driver. The end
// answers 0 at once with both dialogs gone; the click returns without any
// other message coming to the UI thread; the driver is ended and deleted by
// then (by the end, or by the click as its last holder), no object of the
// scanner library and no class of the engine stays, and once the
// application frees the module it is unmapped.
TEST_F(DialogEnd, FromAnotherThreadWhileTheAreaDialogRunsOnAQuietThread)
{
    ASSERT_NO_FATAL_FAILURE(Load(true));
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kUiClass;
    RegisterClassA(&wc);
    ExtendedDialogRecord record = {nullptr, 0, 0, nullptr, nullptr};
    QuietUiThread ui;
    std::thread thread([&, pixMain = s->d.pixMain, block = s->d.block] {
        ui.id = GetCurrentThreadId();
        const HWND own = CreateWindowExA(0, kUiClass, "application", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                         nullptr, wc.hInstance, nullptr);
        pixMain(block, PIX_DRV_EXTENDED_DIALOG, LONG(INT_PTR(own)), ptr(&record));
        pump_here(300);
        ui.dialog = record.window;
        if (record.window) {
            SendMessageA(ControlChild(record.window, IDC_SET_AREA), BM_CLICK, 0, 0);
            ui.clickReturned = true;
        }
        WaitForSingleObject(ui.goOn, kDialogEndMs + kClickMs + kSlackMs);
        pump_here(300);
        DestroyWindow(own);
    });
    for (const DWORD start = GetTickCount(); !ui.dialog && GetTickCount() - start < kDialogEndMs;)
        Sleep(10);
    const HWND extended = ui.dialog;
    HWND area = nullptr;
    for (const DWORD start = GetTickCount(); extended && !area && GetTickCount() - start < kDialogEndMs; Sleep(10))
        EnumThreadWindows(ui.id, find_area_dialog, LPARAM(&area));
    EXPECT_NE(area, nullptr) << "the area dialog did not show";
    Sleep(300); // the UI thread waits in the area dialog's loop

    const DWORD start = GetTickCount();
    EXPECT_EQ(s->call(PIX_DRV_EDRIVER, 0, 0), 0);
    s->d.block = nullptr;
    EXPECT_LT(GetTickCount() - start, kDialogEndMs) << "the end waited for the dialog's thread to time out";
    EXPECT_FALSE(IsWindow(extended));
    EXPECT_FALSE(area && IsWindow(area));
    EXPECT_TRUE(Traced("the modeless dialog ended on its thread"));
    for (const DWORD ended = GetTickCount(); !ui.clickReturned && GetTickCount() - ended < kClickMs;)
        Sleep(10);
    EXPECT_TRUE(ui.clickReturned) << "the Area... click did not return after the end";
    if (!ui.clickReturned) {
        PostThreadMessageA(ui.id, WM_NULL, 0, 0); // lets it out
        for (const DWORD late = GetTickCount(); !ui.clickReturned && GetTickCount() - late < kClickMs;)
            Sleep(10);
    } else {
        EXPECT_TRUE(Traced(kDestroyed)) << "the driver outlived its last holder";
        EXPECT_EQ(hooks.liveObjects(), 0);
        EXPECT_EQ(RegisteredEngineClasses(module), std::vector<std::string>{}) << "classes after the click";
    }
    SetEvent(ui.goOn);
    thread.join();
    UnregisterClassA(kUiClass, wc.hInstance);
    EXPECT_EQ(record.window, nullptr);
    EXPECT_EQ(freedWrites(), 0) << "writes into the freed driver";
    // The click may let the driver go before the end counts its holders.
    EXPECT_TRUE(Traced("driver life: Ending->Ended") ||
                (Traced("driver life: Ending->Left") && Traced("driver life: Left->Ended")));
    ExpectCleanEnd();
    LetModuleGo(kSlackMs);
}

// The extended dialog runs on a UI thread of the application's own, which
// then stops pumping for longer than the end's wait. The end from the main
// thread cuts the window loose, the application frees the module, and the
// UI thread ends without another message: the window's holds go with its
// thread, so the driver is ended and deleted, the module is unmapped and
// none of the engine's classes stays registered.
TEST_F(DialogEnd, AWindowCutLooseWhoseThreadEndsWithoutPumping)
{
    ASSERT_NO_FATAL_FAILURE(Load(false));
    ExtendedDialogRecord record = {nullptr, 0, 0, nullptr, nullptr};
    std::atomic<bool> open{false};
    std::thread ui([&, pixMain = s->d.pixMain, block = s->d.block] {
        pixMain(block, PIX_DRV_EXTENDED_DIALOG, 0, ptr(&record));
        DialogHarness::Pump(300);
        open = true;
        Sleep(kBlockedMs); // and then the thread ends
    });
    while (!open)
        Sleep(20);
    ASSERT_NE(record.window, nullptr);
    const DWORD start = GetTickCount();
    EXPECT_EQ(s->call(PIX_DRV_EDRIVER, 0, 0), 0);
    s->d.block = nullptr;
    EXPECT_LT(GetTickCount() - start, kDialogEndMs + kSlackMs);
    EXPECT_TRUE(Traced("the window is cut loose"));
    s.reset(); // the application frees the module
    ui.join();
    ExpectUnmapped(kSlackMs);
    EXPECT_TRUE(Traced("its thread ended without another message"));
    ExpectCleanEnd();
}

// Where the end comes from while the settings dialog runs from PixMain.
enum class EndFrom { kAnotherThread, kApplicationWindow };

const char *PrintName(EndFrom from)
{
    return from == EndFrom::kAnotherThread ? "AnotherThread" : "TheApplicationsWindowInsideTheAreaDialog";
}

// The application's own window: a message posted to it ends the driver
// from its window procedure.
constexpr UINT kEndMessage = WM_APP + 7;
constexpr const char *kApplicationClass = "DialogEndApplication";

LRESULT CALLBACK application_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kEndMessage)
        return DefWindowProcA(window, message, wParam, lParam);
    g_application.ended = g_application.pixMain(g_application.block, PIX_DRV_EDRIVER, 0, 0);
    return 0;
}

class DialogEndModal : public DialogEnd, public ::testing::WithParamInterface<EndFrom> {};

// The settings dialog runs from PixMain on the application's thread and the
// end comes meanwhile, from a second thread (which then frees the module)
// or from the application's own window procedure inside the nested area
// dialog. The end answers 0 and the settings dialog stays whole until the
// user closes it: its Area... opens the area dialog after the end. Once it
// has closed the end completes: the driver is deleted, and once the module
// is freed no class of the engine stays registered.
TEST_P(DialogEndModal, WhileTheSettingsDialogRuns)
{
    const EndFrom from = GetParam();
    ASSERT_NO_FATAL_FAILURE(Load(false));
    WNDCLASSA wc = {};
    wc.lpfnWndProc = application_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kApplicationClass;
    RegisterClassA(&wc);
    const HWND application = CreateWindowExA(0, kApplicationClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                             wc.hInstance, nullptr);
    ASSERT_NE(application, nullptr);
    g_application = {s->d.pixMain, s->d.block, 0, 1};
    std::vector<std::string> opened;
    int areas = 0;
    harness.SetScript([&](HWND window, const std::string &name) {
        opened.push_back(name);
        const HWND area = ControlChild(window, IDC_SET_AREA);
        if (name == "SETDIALOG") {
            if (from == EndFrom::kAnotherThread) {
                std::atomic<bool> done{false};
                std::thread ending([&] {
                    g_application.ended = g_application.pixMain(g_application.block, PIX_DRV_EDRIVER, 0, 0);
                    s->m.unload(); // the application frees the module after the end
                    done = true;
                });
                while (!done)
                    DialogHarness::Pump(20);
                ending.join();
            } else {
                SendMessageA(area, BM_CLICK, 0, 0); // the end comes inside
            }
            EXPECT_EQ(g_application.ended, 0);
            SendMessageA(area, BM_CLICK, 0, 0); // after the end
            PressButton(window, IDCANCEL);
        } else if (name == "AREADIALOG") {
            if (++areas == 1 && from == EndFrom::kApplicationWindow) {
                PostMessageA(application, kEndMessage, 0, 0);
                DialogHarness::Pump(200);
            }
            PressButton(window, IDCANCEL);
        } else {
            PressButton(window, IDCANCEL);
        }
    });
    s->d.block = nullptr; // ended while its dialog runs
    EXPECT_EQ(g_application.pixMain(g_application.block, PIX_DRV_SET_DIALOG, 0, PIX_DRV_SET_DIALOG_AREA), 0);
    const std::vector<std::string> expected =
        from == EndFrom::kAnotherThread ? std::vector<std::string>{"SETDIALOG", "AREADIALOG"}
                                        : std::vector<std::string>{"SETDIALOG", "AREADIALOG", "AREADIALOG"};
    EXPECT_EQ(opened, expected) << "the settings dialog after the end";
    EXPECT_EQ(g_application.ended, 0);
    DestroyWindow(application);
    UnregisterClassA(kApplicationClass, wc.hInstance);
    s.reset(); // the application frees the module, if it has not
    ExpectUnmapped(kSlackMs);
    EXPECT_TRUE(Traced("driver life: Ending->Left")) << "the end was not left to the settings dialog's message";
    EXPECT_TRUE(Traced("driver life: Left->Ended"));
    ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(From, DialogEndModal,
                         ::testing::Values(EndFrom::kAnotherThread, EndFrom::kApplicationWindow),
                         [](const ::testing::TestParamInfo<EndFrom> &info) { return PrintName(info.param); });

// The application's paint callback of the preview ends the driver at the
// nth call with one code: from its own thread, or from a second thread that
// it waits for while pumping its messages. Every call is counted; those
// after the end has answered too.
enum class PaintEndFrom { kThisThread, kAnotherThread };

struct PaintEndCase {
    const char *name;
    LONG code;
    int nth;
    PaintEndFrom from;
};

struct PaintApplication {
    LONG endAt = 0;
    int nth = 1;
    int seen = 0;
    PaintEndFrom from = PaintEndFrom::kThisThread;
    bool ending = false;
    int calls = 0;
    int callsAfterEnd = 0;
};
PaintApplication g_paint;

constexpr LONG kPaintValue = 0x5A5A;
constexpr LONG kAskXResolution = (282 << 16) + 3; // the first call of the scale step

LONG WINAPI paint_and_end(LONG code, LONG, LONG value)
{
    EXPECT_EQ(value, kPaintValue);
    ++g_paint.calls;
    if (g_application.ended != 1)
        ++g_paint.callsAfterEnd;
    if (code != g_paint.endAt || g_paint.ending || ++g_paint.seen < g_paint.nth)
        return 0;
    g_paint.ending = true;
    if (g_paint.from == PaintEndFrom::kThisThread) {
        g_application.ended = g_application.pixMain(g_application.block, PIX_DRV_EDRIVER, 0, 0);
        return 0;
    }
    std::atomic<bool> done{false};
    LONG ended = 1;
    std::thread ending([&] {
        ended = g_application.pixMain(g_application.block, PIX_DRV_EDRIVER, 0, 0);
        done = true;
    });
    while (!done)
        pump_here(20);
    ending.join();
    g_application.ended = ended;
    return 0;
}

class PaintEnd : public DialogEnd, public ::testing::WithParamInterface<PaintEndCase> {
protected:
    // The paint callback set by the application, the driver ended inside it.
    void Arm()
    {
        g_paint = PaintApplication();
        g_paint.endAt = GetParam().code;
        g_paint.nth = GetParam().nth;
        g_paint.from = GetParam().from;
        g_application = {s->d.pixMain, s->d.block, 0, 1};
        ASSERT_EQ(s->call(PIX_DRV_SET_PAINT_CALLBACK, ptr(reinterpret_cast<void *>(paint_and_end)), kPaintValue), 0);
        s->d.block = nullptr; // the callback ends it
    }
    // An area dialog with its preview: cancelled once the end has answered
    // (a modal dialog of PixMain stays whole until then).
    void CancelAreaOnceEnded(HWND window)
    {
        harness.When([] { return g_application.ended != 1; },
                     [window] {
                         if (IsWindow(window))
                             PressButton(window, IDCANCEL);
                     });
    }
    void ExpectEndedInside()
    {
        EXPECT_TRUE(g_paint.ending) << "the preview never made the call";
        EXPECT_EQ(g_application.ended, 0);
        EXPECT_EQ(freedWrites(), 0) << "writes into the freed driver";
        EXPECT_EQ(hooks.liveObjects(), 0) << "objects of the scanner library after the end";
    }
};

// The extended dialog is open with the area preview asked for, and its
// Area... opens the area dialog, whose preview calls the application's
// paint callback, which ends the driver. The end answers 0 with both
// dialogs gone, the preview calls the application no more, the click
// returns, the driver is ended and deleted with nothing written into it,
// and once freed the module is unmapped.
TEST_P(PaintEnd, InTheModelessDialogsAreaDialog)
{
    ExtendedDialogRecord record = {nullptr, 0, PIX_DRV_SET_DIALOG_AREA | PIX_DRV_SET_DIALOG_AREAPREVIEW, nullptr,
                                   nullptr};
    ASSERT_NO_FATAL_FAILURE(Open(&record, true));
    ASSERT_NO_FATAL_FAILURE(Arm());
    std::vector<std::string> opened;
    harness.SetScript([&](HWND window, const std::string &name) {
        opened.push_back(name);
        CancelAreaOnceEnded(window);
    });
    SendMessageA(ControlChild(dialog, IDC_SET_AREA), BM_CLICK, 0, 0);
    DialogHarness::Pump(500);
    ExpectEndedInside();
    EXPECT_EQ(g_paint.callsAfterEnd, 0) << "the paint callback called after the end";
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(record.window, nullptr);
    EXPECT_TRUE(Traced("driver life: Left->Ended")) << "the driver outlived the click";
    ExpectCleanEnd();
    LetModuleGo(kSlackMs);
}

// The settings dialog runs from PixMain with the area preview asked for,
// and its Area... opens the area dialog, whose preview calls the paint
// callback, which ends the driver. The end answers 0; the area dialog stays
// whole until it is cancelled, and once the settings dialog has closed the
// driver is ended and deleted, and once freed the module is unmapped.
TEST_P(PaintEnd, InTheSettingsDialogsAreaDialog)
{
    ASSERT_NO_FATAL_FAILURE(Load(true));
    ASSERT_NO_FATAL_FAILURE(Arm());
    std::vector<std::string> opened;
    harness.SetScript([&](HWND window, const std::string &name) {
        opened.push_back(name);
        if (name == "SETDIALOG") {
            SendMessageA(ControlChild(window, IDC_SET_AREA), BM_CLICK, 0, 0);
            PressButton(window, IDCANCEL);
        } else {
            CancelAreaOnceEnded(window);
        }
    });
    EXPECT_EQ(g_application.pixMain(g_application.block, PIX_DRV_SET_DIALOG, 0,
                                    PIX_DRV_SET_DIALOG_AREA | PIX_DRV_SET_DIALOG_AREAPREVIEW),
              0);
    EXPECT_EQ(opened, (std::vector<std::string>{"SETDIALOG", "AREADIALOG"}));
    DialogHarness::Pump(200);
    ExpectEndedInside();
    EXPECT_TRUE(Traced("driver life: Ending->Left")) << "the end was not left to the settings dialog's message";
    EXPECT_TRUE(Traced("driver life: Left->Ended"));
    ExpectCleanEnd();
    LetModuleGo(kSlackMs);
}

// The image's creation, its scale step there and at the first refresh of
// the controls, and its paint; each from the dialog's thread and from
// another.
INSTANTIATE_TEST_SUITE_P(
    Callback, PaintEnd,
    ::testing::Values(PaintEndCase{"CreatedHere", 1, 1, PaintEndFrom::kThisThread},
                      PaintEndCase{"CreatedElsewhere", 1, 1, PaintEndFrom::kAnotherThread},
                      PaintEndCase{"ScaleHere", kAskXResolution, 1, PaintEndFrom::kThisThread},
                      PaintEndCase{"ScaleElsewhere", kAskXResolution, 1, PaintEndFrom::kAnotherThread},
                      PaintEndCase{"RefreshHere", kAskXResolution, 2, PaintEndFrom::kThisThread},
                      PaintEndCase{"RefreshElsewhere", kAskXResolution, 2, PaintEndFrom::kAnotherThread},
                      PaintEndCase{"PaintHere", 5, 1, PaintEndFrom::kThisThread},
                      PaintEndCase{"PaintElsewhere", 5, 1, PaintEndFrom::kAnotherThread}),
    [](const ::testing::TestParamInfo<PaintEndCase> &info) { return std::string(info.param.name); });

} // namespace
