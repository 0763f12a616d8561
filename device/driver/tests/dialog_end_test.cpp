// The end of the installed DE550.pxn while its modeless dialog is open, as
// an ISIS application ends it: from the dialog's own OK or Cancel callback,
// and from a thread other than the dialog's, while the dialog's thread
// pumps its messages or waits for the end without them. No fault, nothing
// of the dialog runs or is traced after the end, nothing is written into
// the freed driver (the module's test seam keeps a deleted driver's block
// filled with a pattern) or into the application's record once the end has
// answered, no window or class is left, and the module is unmapped once
// the application frees it.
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
    // driver, its boxes recorded, deleted drivers kept (while `keep`), and
    // its modeless dialog open on this thread for `record`.
    void Open(ExtendedDialogRecord *record, bool keep)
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
// so the application's record keeps it, and the window holds the module
// after the application has freed it. At the thread's next messages the
// dialog ends on its own thread, nothing of it ticks for 3 s, and then the
// module goes.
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

} // namespace
