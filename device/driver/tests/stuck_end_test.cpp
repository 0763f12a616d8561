// The end of the installed DE550.pxn while its scan is stuck, as an ISIS
// application sees it: a filter of the PIXIP.PXN stand-in, or a read or the
// batch's finish of the simulated DOV.dll, that takes longer than the
// drain's time-out. The end-driver message answers 0 within the time-out
// (the end of the stack gives a stuck finish up within it), the
// application frees the module at once, and once the stuck call returns
// the driver's last thread ends the driver: no object of the libraries
// stays, the process holds no handle more than before, and a new load
// scans a whole page. A stop that the application's yield function asks
// for meanwhile is answered at once as a cancel, with the product's own
// time-out. The driver's modeless dialog, open at such an end, closes
// within it on the application's thread; an end from the dialog's own
// callback leaves the rest of the dialog's handler undone and the driver to
// its last thread.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dialog_harness.h"
#include "dialog_records.h"
#include "holdings.h"
#include "host_settings.h"
#include "installed_flatbed.h"
#include "isis_tags.h"
#include "isisrt_hooks.h"
#include "loaded_module.h"
#include "log_lines.h"
#include "pixip.h"
#include "pixip_hooks.h"
#include "pixip_run.h"
#include "test_hooks.h"
#include "yield_log.h"

namespace {

constexpr LONG kDpi = 100;
constexpr const char *kPageSize = "A6R - 148 x 105 mm"; // the smallest page of the flatbed
constexpr const char *kModule = "DE550.pxn";
constexpr DWORD kDrainMs = 3000;  // the drain's time-out where a test shortens it
constexpr DWORD kProductDrainMs = 30000; // the product's own
constexpr DWORD kStuckMs = 12000; // a stuck call of the ends: four times the drain, so that what a
                                  // loaded machine takes before the end does not use it up
constexpr DWORD kSlackMs = 2000;  // what a loaded machine adds to an answer
constexpr LONG kHangChunk = 16384; // bytes of one device read when a read hangs
constexpr const char *kLateLine = "edriver is late";

// Where a page's scan sticks: the filter (the page is turned on the filter
// thread, data orientation 2) or a read of the device (orientation 1).
enum class Stuck { kFilter, kRead };

// The pieces of one page that the application saw.
struct Outcome {
    LONG stack = 0, page = 0, dataEnd = 0, endPage = 0;
    HostPage got;
};

std::ostream &operator<<(std::ostream &os, const Outcome &o)
{
    return os << std::hex << "{stack 0x" << o.stack << ", page 0x" << o.page << ", data end 0x" << o.dataEnd
              << ", end page 0x" << o.endPage << std::dec << ", " << o.got.bytes.size() << " bytes (" << o.got.width
              << " x " << o.got.length << ")}";
}

class StuckEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(pixip_run_fresh(hooks, pixip, selection, kModule));
        DeleteFileA(m_trace.c_str());
        ini_set("Scanner", "SDKDebug", "1");
        ini_set("Scanner", "SDKDebugFile", m_trace.c_str());
        if (!Warm())
            return;
        // One whole cycle with the filter thread first: the loader's and the
        // libraries' first loads leave what they keep; its page is the one
        // that a driver scans after the stuck end.
        const Outcome first = Cycle(2);
        ASSERT_EQ(host_code(first.dataEnd), PIX_ERR_END_OF_ZONE) << first;
        whole = first.got;
        ASSERT_GT(whole.width, 0);
        ASSERT_EQ(LONGLONG(whole.bytes.size()), LONGLONG(whole.width) * whole.length);
        ASSERT_LT(whole.width, whole.length) << "the landscape page turned upright";
        // And a driver ended in the middle of its page: the process's first
        // such end leaves a handle to the application's own thread for the
        // process's life (Wine's; it stays when the driver is gone).
        ASSERT_NO_FATAL_FAILURE(Open(1, 0));
        Outcome part;
        StartPage(part);
        ASSERT_EQ(part.page, 0) << part;
        std::vector<BYTE> buffer(4096);
        ASSERT_EQ(driver->Call(PIX_DRV_DATA, LONG(buffer.size()), ptr(buffer.data())), LONG(buffer.size()));
        ASSERT_EQ(driver->End(), 0);
        driver.reset();
        before = holdings();
    }
    void TearDown() override
    {
        driver.reset();
        hooks.clearFailures();
        pixip_reset();
        PixTestReset();
        ini_set("Scanner", "SDKDebug", nullptr);
        ini_set("Scanner", "SDKDebugFile", nullptr);
        DeleteFileA(m_trace.c_str());
    }

    // The tests that count what the process holds and scan again after the
    // end warm the process up first; the stops (with the product's time-out)
    // do not, to stay short.
    virtual bool Warm() const { return true; }

    void pixip_reset() { pixip.proc<PixIpTestResetProc>("PixIpTestReset")(); }
    void pixip_delay(DWORD message, LONG ms) { pixip.proc<PixIpTestSetDelayProc>("PixIpTestSetDelay")(LONG(message), ms); }

    // The module loaded by the application alone, a driver created and
    // started, settled for the grey A6R flatbed page (data orientation 2:
    // turned on the filter thread) and the pipe; the drain's time-out
    // shortened to `drainMs` (0: the product's).
    void Open(LONG dataOrientation, DWORD drainMs)
    {
        driver.reset(new HostDriver);
        std::string error;
        ASSERT_TRUE(driver->Load(host_installed_driver(), &error)) << error;
        HMODULE module = GetModuleHandleA(kModule);
        auto drain = reinterpret_cast<DE550TESTHOOKSETDRAINTIMEOUTPROC>(
            reinterpret_cast<void *>(GetProcAddress(module, "DE550TestHookSetDrainTimeout")));
        auto box = reinterpret_cast<DE550TESTHOOKSETMESSAGEBOXPROC>(
            reinterpret_cast<void *>(GetProcAddress(module, "DE550TestHookSetMessageBox")));
        ASSERT_TRUE(drain && box) << "DE550.pxn without its test seams";
        drain(drainMs);
        box(answered_box);
        ASSERT_EQ(driver->Create(), 0);
        ASSERT_EQ(driver->Start(), 0);
        HostSettings s;
        s.samples = 1;
        s.dpi = kDpi;
        s.pageSize = kPageSize;
        std::string refusal;
        ASSERT_TRUE(host_set_settings(*driver, s, &refusal)) << refusal;
        ASSERT_EQ(driver->SetLong(ISIS_TAG_SCAN_ORIENTATION, 1), 0);
        ASSERT_EQ(driver->SetLong(ISIS_TAG_DATA_ORIENTATION, dataOrientation), 0);
        pipe = HostPipe();
        ASSERT_EQ(driver->SetNext(HostPipe::Entry, &pipe), 0);
    }
    // The start of the stack and of the page.
    void StartPage(Outcome &o)
    {
        PIXNEXTELEMENT record = {};
        o.stack = driver->Call(PIX_DRV_NSTACK, 0, ptr(&record));
        pipe.BeginWindow();
        o.page = driver->Call(PIX_DRV_NPAGE, 0, ptr(&record));
    }
    // A page read to its end and the end of the page (not of the stack).
    Outcome ReadPage()
    {
        Outcome o;
        StartPage(o);
        if (o.page == 0) {
            std::vector<BYTE> buffer(0xFFFF);
            LONG status;
            while ((status = driver->Call(PIX_DRV_DATA, 0xFFFF, ptr(buffer.data()))) > 0) {
            }
            o.dataEnd = status;
            o.endPage = driver->Call(PIX_DRV_EPAGE, 0, 0);
        }
        o.got = pipe.Page();
        return o;
    }
    // Load, start, one page, the end of the stack, the end, the module freed.
    Outcome Cycle(LONG dataOrientation)
    {
        Outcome o;
        Open(dataOrientation, 0);
        if (HasFatalFailure())
            return o;
        o = ReadPage();
        EXPECT_EQ(driver->Call(PIX_DRV_ESTACK, 0, 0), 0);
        EXPECT_EQ(driver->End(), 0);
        driver.reset();
        EXPECT_EQ(GetModuleHandleA(kModule), nullptr) << "the module stays after its driver ended";
        return o;
    }
    // The end-driver message and the module freed at once, as an
    // application leaves: answers the end's status and how long it took.
    LONG EndAndFree(DWORD *ms)
    {
        const DWORD start = GetTickCount();
        const LONG status = driver->End();
        *ms = GetTickCount() - start;
        driver.reset();
        return status;
    }
    // Once the stuck call has returned (by the tick `by`): the module is gone
    // with the driver's last thread, no object of the libraries is live, the
    // end was traced as late (when `late`), and in a warmed-up process no
    // handle is held more than before the driver and a new load scans the
    // whole page again.
    void ExpectEnded(DWORD by, bool late)
    {
        while (GetModuleHandleA(kModule) && LONG(GetTickCount() - by) < 0)
            Sleep(20);
        ASSERT_EQ(GetModuleHandleA(kModule), nullptr) << "the driver's threads did not end";
        EXPECT_EQ(hooks.liveObjects(), 0) << "objects of DOV.dll";
        EXPECT_EQ(pixip.proc<PixIpTestLiveObjectsProc>("PixIpTestLiveObjects")(), 0) << "objects of PIXIP.PXN";
        LONG pages = 0;
        EXPECT_EQ(PixTestLivePipe(&pages), 0) << "pipe elements";
        EXPECT_EQ(pages, 0);
        const std::vector<std::string> lines = trace_lines(m_trace);
        const auto count = std::count_if(lines.begin(), lines.end(),
                                         [](const std::string &l) { return l.find(kLateLine) != std::string::npos; });
        EXPECT_EQ(count, late ? 1 : 0) << "the line that says the end was late";
        if (!Warm())
            return;
        EXPECT_LE(holdings().handles, before.handles) << "handles more than before the driver";
        hooks.clearFailures();
        pixip_reset();
        const Outcome next = Cycle(2);
        EXPECT_EQ(host_code(next.dataEnd), PIX_ERR_END_OF_ZONE) << next;
        EXPECT_TRUE(Same(next.got, whole)) << "the next page is not whole: " << next;
    }
    // The page started and its scan stuck for kStuckMs, the driver opened
    // with the kind's data orientation before: the page read whole and the
    // filter thread's step to the next page (the element's
    // PIX_DRV_NEXTPAGE) stuck, or the second read of the device stuck once
    // it has begun (the application has the first bytes of the page).
    void Stick(Stuck kind)
    {
        if (kind == Stuck::kFilter) {
            pixip_delay(PIX_DRV_NEXTPAGE, LONG(kStuckMs));
            const Outcome page = ReadPage();
            ASSERT_EQ(host_code(page.dataEnd), PIX_ERR_END_OF_ZONE) << page;
            if (Warm()) {
                ASSERT_TRUE(Same(page.got, whole)) << page;
            }
            return;
        }
        hooks.setChunkSize(kHangChunk);
        hooks.delay("scan.ScanReadData", 2, LONG(kStuckMs));
        const LONG before = hooks.entries(); // the journal holds the reads of the set-up's pages too
        Outcome o;
        StartPage(o);
        ASSERT_EQ(o.page, 0) << o;
        std::vector<BYTE> buffer(4096);
        ASSERT_EQ(driver->Call(PIX_DRV_DATA, LONG(buffer.size()), ptr(buffer.data())), LONG(buffer.size()));
        // The scan thread reads ahead: the end comes once the hung read has begun.
        ASSERT_TRUE(ReadsBegun(before, 2, kStuckMs / 2)) << "the second read of the device did not begin";
    }
    // Waits at most `ms` until `n` reads of the device have begun after the
    // journal's first `from` entries.
    bool ReadsBegun(LONG from, LONG n, DWORD ms) const
    {
        for (const DWORD start = GetTickCount();; Sleep(20)) {
            LONG reads = 0;
            for (LONG i = from, count = hooks.entries(); i < count; ++i)
                reads += hooks.entry(i).rfind("scan.ScanReadData", 0) == 0;
            if (reads >= n)
                return true;
            if (GetTickCount() - start >= ms)
                return false;
        }
    }
    static bool Same(const HostPage &a, const HostPage &b)
    {
        return a.width == b.width && a.length == b.length && a.bytes == b.bytes;
    }

    IniSectionGuard selection{"DE550", false};
    DovHooks hooks;
    LoadedModule pixip{isis_file(PIXIP_MODULE)};
    std::unique_ptr<HostDriver> driver;
    HostPipe pipe;
    Holdings before;
    HostPage whole; // the page of the first cycle
    std::string m_trace = temp_path("stuck_end_trace.log");
};

// The page is read whole; the filter thread's step to the next page (the
// element's PIX_DRV_NEXTPAGE) takes four times the drain's time-out, and
// the application ends the driver there and frees the module.
TEST_F(StuckEnd, AFilterSlowerThanTheDrain)
{
    ASSERT_NO_FATAL_FAILURE(Open(2, kDrainMs));
    ASSERT_NO_FATAL_FAILURE(Stick(Stuck::kFilter));
    const DWORD stuck = GetTickCount();
    DWORD ms = 0;
    EXPECT_EQ(EndAndFree(&ms), 0);
    EXPECT_LT(ms, kDrainMs + kSlackMs);
    ExpectEnded(stuck + kStuckMs + 3 * kSlackMs, true);
}

// The second read of the device takes four times the drain's time-out
// (the application has the first bytes of the page); the application ends
// the driver there and frees the module.
TEST_F(StuckEnd, ADeviceReadHungLongerThanTheDrain)
{
    ASSERT_NO_FATAL_FAILURE(Open(1, kDrainMs));
    ASSERT_NO_FATAL_FAILURE(Stick(Stuck::kRead));
    const DWORD stuck = GetTickCount();
    DWORD ms = 0;
    EXPECT_EQ(EndAndFree(&ms), 0);
    EXPECT_LT(ms, kDrainMs + kSlackMs);
    ExpectEnded(stuck + kStuckMs + 3 * kSlackMs, true);
}

LONG WINAPI count_entry(LPCSTR, LPCSTR, LPCSTR, LPVOID user)
{
    ++*static_cast<LONG *>(user);
    return 0;
}

// The device's finish of the batch after the page (turned on the filter
// thread) takes four times the drain's time-out: the end of the stack gives
// the run up at the drain's time-out and says so (-4410), a settings save
// then is refused as busy with nothing written, the end of the driver
// answers 0 within the time-out, and once the finish returns the driver's
// last thread ends the driver.
TEST_F(StuckEnd, ABatchFinishHungLongerThanTheDrain)
{
    ASSERT_NO_FATAL_FAILURE(Open(2, kDrainMs));
    hooks.delay("scan.ScanBatchFinish", 1, LONG(kStuckMs));
    const Outcome page = ReadPage();
    ASSERT_EQ(host_code(page.dataEnd), PIX_ERR_END_OF_ZONE) << page;
    const DWORD stuck = GetTickCount();
    const LONG stack = driver->Call(PIX_DRV_ESTACK, 0, 0);
    const DWORD stackMs = GetTickCount() - stuck;
    EXPECT_EQ(host_code(stack), PIX_ERR_COMMAND_HUNG) << std::hex << stack;
    EXPECT_LT(stackMs, kDrainMs + kSlackMs);
    LONG written = 0;
    const LONG save = driver->Call(PIX_TAG_SAVE_FILEEX, LONG(reinterpret_cast<INT_PTR>(&count_entry)), ptr(&written));
    EXPECT_EQ(host_code(save), PIX_ERR_DEVICE_BUSY);
    EXPECT_EQ(written, 0);
    DWORD ms = 0;
    EXPECT_EQ(EndAndFree(&ms), 0);
    EXPECT_LT(ms, kDrainMs + kSlackMs);
    ExpectEnded(stuck + kStuckMs + 3 * kSlackMs, true);
}

class StuckStop : public StuckEnd {
protected:
    bool Warm() const override { return false; }

    // Starts the page with a yield function that asks to stop askMs after
    // the start; expects the answer of a cancel within a second of the ask.
    // Answers the tick of the start.
    DWORD StartAndStop(LONG askMs)
    {
        EXPECT_EQ(driver->SetLong(ISIS_TAG_YIELD_PROC, LONG(reinterpret_cast<INT_PTR>(&stopping_yield))), 0);
        const DWORD begin = GetTickCount();
        g_yieldFrom = LONG(begin) + askMs;
        Outcome o;
        StartPage(o);
        const LONG late = LONG(GetTickCount()) - g_yieldFrom;
        EXPECT_EQ(host_code(o.page), PIX_ERR_CANCEL) << o;
        EXPECT_GE(late, 0);
        EXPECT_LT(late, 1000) << "ms from the ask to the answer";
        return begin;
    }
};

// The product's own time-out: the filter of the page takes 40 s, and the
// yield function asks to stop 2 s into it. The start of the page answers
// the cancel within a second of the ask; the run is given up, the end of
// the driver answers 0 at the drain's time-out, and once the filter has
// returned the driver's last thread ends it.
TEST_F(StuckStop, AFilterIsSlow)
{
    constexpr LONG kFilterMs = 40000, kAskMs = 2000;
    ASSERT_NO_FATAL_FAILURE(Open(2, 0));
    pixip_delay(PIX_DRV_EPAGE, kFilterMs);
    const DWORD begin = StartAndStop(kAskMs);
    DWORD ms = 0;
    EXPECT_EQ(EndAndFree(&ms), 0);
    EXPECT_LT(ms, kProductDrainMs + kSlackMs);
    ExpectEnded(begin + DWORD(kFilterMs) + 3 * kSlackMs, true);
}

// A device read that hangs 8 s (the flatbed's first read) while the filter
// thread runs: the stop asked 1 s in is answered within a second as a
// cancel; the end of the driver then waits for the read within the
// product's time-out and ends the driver itself.
TEST_F(StuckStop, ADeviceReadHangs)
{
    constexpr LONG kReadMs = 8000, kAskMs = 1000;
    ASSERT_NO_FATAL_FAILURE(Open(2, 0));
    hooks.delay("scan.ScanReadData", 1, kReadMs);
    const DWORD begin = StartAndStop(kAskMs);
    DWORD ms = 0;
    EXPECT_EQ(EndAndFree(&ms), 0);
    EXPECT_GE(GetTickCount() - begin, DWORD(kReadMs) - 100) << "the end did not wait for the read";
    ExpectEnded(GetTickCount() + kSlackMs, false);
}

// ---- the waits of the end of the stack and of the clear ----

constexpr LONG kSlowFinishMs = 4000;   // a device slow to finish its batch
constexpr LONG kHungFinishMs = 35000;  // a finish that hangs past the product's drain
constexpr DWORD kYieldGapMs = 1000;    // ten yield intervals: what a loaded machine may stretch one to

// The ticks of the yield function's calls; it asks to stop (a cancel) from
// the tick g_yieldFrom on when g_yieldStops is set.
bool g_yieldStops = false;

LONG WINAPI noting_yield()
{
    yield_note();
    return g_yieldStops ? stopping_yield() : 0;
}

class YieldingWait : public StuckStop {
protected:
    void TearDown() override
    {
        yield_ticks().clear();
        g_yieldStops = false;
        StuckStop::TearDown();
    }
    // The application's yield function from now on, asking to stop askMs
    // from now (0: never).
    void NoteYields(LONG askMs)
    {
        yield_ticks().clear();
        g_yieldStops = askMs > 0;
        g_yieldFrom = LONG(GetTickCount()) + askMs;
        ASSERT_EQ(driver->SetLong(ISIS_TAG_YIELD_PROC, LONG(reinterpret_cast<INT_PTR>(&noting_yield))), 0);
    }
};

// The run's last page, turned on the filter thread, and a device that
// takes 4 s to finish the batch after it: the end of the stack waits for
// the run's end with the product's time-outs, calling the application's
// yield function at its interval all along, and answers 0.
TEST_F(YieldingWait, TheEndOfTheStackAfterTheLastPage)
{
    ASSERT_NO_FATAL_FAILURE(Open(2, 0));
    hooks.delay("scan.ScanBatchFinish", 1, kSlowFinishMs);
    const DWORD read = GetTickCount();
    const Outcome page = ReadPage();
    ASSERT_EQ(host_code(page.dataEnd), PIX_ERR_END_OF_ZONE) << page;
    ASSERT_NO_FATAL_FAILURE(NoteYields(0));
    const DWORD begin = GetTickCount();
    EXPECT_EQ(driver->Call(PIX_DRV_ESTACK, 0, 0), 0);
    const DWORD end = GetTickCount();
    EXPECT_GE(end - read, DWORD(kSlowFinishMs)) << "the end of the stack did not wait for the batch's finish";
    ASSERT_GT(end - begin, kYieldGapMs) << "the page took the finish's time: nothing was waited for";
    EXPECT_LT(yield_longest_gap(begin, end), kYieldGapMs)
        << "ms without a yield in a wait of " << end - begin << " ms (" << yield_ticks().size() << " calls)";
    DWORD ms = 0;
    EXPECT_EQ(EndAndFree(&ms), 0);
    ExpectEnded(GetTickCount() + kSlackMs, false);
}

// The same, the yield function asking to stop 1 s into the wait: the end
// of the stack answers the cancel within a second of the ask, and the end
// of the driver then waits for the finish and ends the driver itself.
TEST_F(YieldingWait, AStopAskedThereIsAnsweredAsAStop)
{
    constexpr LONG kAskMs = 1000;
    ASSERT_NO_FATAL_FAILURE(Open(2, 0));
    hooks.delay("scan.ScanBatchFinish", 1, kSlowFinishMs);
    const Outcome page = ReadPage();
    ASSERT_EQ(host_code(page.dataEnd), PIX_ERR_END_OF_ZONE) << page;
    ASSERT_NO_FATAL_FAILURE(NoteYields(kAskMs));
    const LONG stack = driver->Call(PIX_DRV_ESTACK, 0, 0);
    const LONG late = LONG(GetTickCount()) - g_yieldFrom;
    EXPECT_EQ(host_code(stack), PIX_ERR_CANCEL) << std::hex << stack;
    EXPECT_GE(late, 0);
    EXPECT_LT(late, 1000) << "ms from the ask to the answer";
    DWORD ms = 0;
    EXPECT_EQ(EndAndFree(&ms), 0);
    ExpectEnded(GetTickCount() + kSlackMs, false);
}

// A page read whole and ended, then the device's finish of the batch hangs
// past the drain: the clear of what was scanned ahead calls the
// application's yield function at its interval all through the product's
// drain and answers -4410 at its time-out; the end of the driver then
// waits for the finish and ends the driver itself.
TEST_F(YieldingWait, TheClearOfAHungBatchFinish)
{
    ASSERT_NO_FATAL_FAILURE(Open(1, 0));
    hooks.delay("scan.ScanBatchFinish", 1, kHungFinishMs);
    const Outcome page = ReadPage();
    ASSERT_EQ(host_code(page.dataEnd), PIX_ERR_END_OF_ZONE) << page;
    ASSERT_NO_FATAL_FAILURE(NoteYields(0));
    const DWORD begin = GetTickCount();
    const LONG clear = driver->Call(PIX_DRV_SCANAHEADCLEAR, 0, 0);
    const DWORD end = GetTickCount();
    EXPECT_EQ(host_code(clear), PIX_ERR_COMMAND_HUNG) << std::hex << clear;
    EXPECT_GE(end - begin, kProductDrainMs - 100);
    EXPECT_LT(end - begin, kProductDrainMs + kSlackMs);
    EXPECT_LT(yield_longest_gap(begin, end), kYieldGapMs)
        << "ms without a yield in a wait of " << end - begin << " ms (" << yield_ticks().size() << " calls)";
    DWORD ms = 0;
    EXPECT_EQ(EndAndFree(&ms), 0);
    ExpectEnded(GetTickCount() + kSlackMs, false);
}

// ---- the modeless dialog open at a late end ----

constexpr const char *kApplicationClass = "StuckEndApplication";
constexpr DWORD kPumpMs = 3000; // the application's loop after the stuck call returned

// The application's main window, which owns the driver's modeless dialog.
// It covers the screen, so that under the dialog lies the application's own
// window. The common controls are loaded first, as an application does
// before it opens a driver's dialog.
class ApplicationWindow {
public:
    ApplicationWindow()
    {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
        wc.lpszClassName = kApplicationClass;
        RegisterClassA(&wc);
        m_window = CreateWindowExA(0, kApplicationClass, "Application", WS_POPUP | WS_VISIBLE, 0, 0,
                                   GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                   wc.hInstance, nullptr);
    }
    ~ApplicationWindow()
    {
        if (m_window)
            DestroyWindow(m_window);
        UnregisterClassA(kApplicationClass, GetModuleHandleA(nullptr));
    }
    ApplicationWindow(const ApplicationWindow &) = delete;
    ApplicationWindow &operator=(const ApplicationWindow &) = delete;

    HWND window() const { return m_window; }

private:
    HWND m_window = nullptr;
};

struct ModuleWindows {
    HINSTANCE module;
    std::vector<std::string> classes;
};

BOOL CALLBACK note_module_window(HWND window, LPARAM walk)
{
    auto *w = reinterpret_cast<ModuleWindows *>(walk);
    if (HINSTANCE(GetWindowLongPtrA(window, GWLP_HINSTANCE)) == w->module) {
        char name[64] = {0};
        GetClassNameA(window, name, sizeof name);
        w->classes.push_back(name);
    }
    return TRUE;
}

BOOL CALLBACK note_module_tree(HWND window, LPARAM walk)
{
    note_module_window(window, walk);
    EnumChildWindows(window, note_module_window, walk);
    return TRUE;
}

// The class names of this thread's windows (the top-level ones and all
// they hold) that were made for `module`; it may be gone already.
std::vector<std::string> module_windows(HINSTANCE module)
{
    ModuleWindows walk{module, {}};
    EnumThreadWindows(GetCurrentThreadId(), note_module_tree, LPARAM(&walk));
    return walk.classes;
}

// What a user does where the dialog was: the mouse moves there, and the
// window under it is painted again. Answers that window.
HWND poke(POINT at)
{
    SetCursorPos(at.x, at.y);
    HWND under = WindowFromPoint(at);
    if (!under)
        return nullptr;
    POINT client = at;
    ScreenToClient(under, &client);
    PostMessageA(under, WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y));
    RedrawWindow(under, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    return under;
}

// One way a page's scan sticks, with the data orientation it needs.
struct StuckKind {
    const char *name;
    LONG dataOrientation; // 2: the page is turned on the filter thread
    Stuck stuck;
};

void PrintTo(const StuckKind &kind, std::ostream *os) { *os << kind.name; }

const StuckKind kStuckKinds[] = {
    {"AFilterSlowerThanTheDrain", 2, Stuck::kFilter},
    {"ADeviceReadHungLongerThanTheDrain", 1, Stuck::kRead},
};

class StuckDialog : public StuckEnd, public ::testing::WithParamInterface<StuckKind> {
protected:
    bool Warm() const override { return false; }
};

// The application's own window owns the driver's modeless dialog; the
// page's scan sticks longer than the drain, and the application ends the
// driver and frees the module at once. The end answers 0 at the drain's
// time-out with the dialog gone: its windows, its timer and the engine's
// classes are ended on the application's thread and the application's
// record is told. The application's loop goes on, also for a while after
// the stuck call has returned and the driver's last thread has ended the
// driver and left the module: a mouse move and a paint where the dialog
// was reach the application's own window, and nothing of the module is
// left to run.
TEST_P(StuckDialog, ClosesWithinTheEnd)
{
    const StuckKind &kind = GetParam();
    ApplicationWindow application;
    ASSERT_NE(application.window(), nullptr);
    ASSERT_NO_FATAL_FAILURE(Open(kind.dataOrientation, kDrainMs));
    const HINSTANCE module = GetModuleHandleA(kModule);
    ExtendedDialogRecord record = {nullptr, 0, 0, nullptr, nullptr};
    ASSERT_EQ(driver->Call(PIX_DRV_EXTENDED_DIALOG, LONG(INT_PTR(application.window())), ptr(&record)), 0);
    const HWND dialog = record.window;
    ASSERT_NE(dialog, nullptr);
    DialogHarness::Pump(300);
    ASSERT_TRUE(IsWindowVisible(dialog));
    SaveDialogPng(dialog, "EXTENDEDDIALOG");
    ASSERT_FALSE(module_windows(module).empty()) << "the dialog is not seen as the module's";
    RECT r = {};
    GetWindowRect(dialog, &r);
    const POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};

    ASSERT_NO_FATAL_FAILURE(Stick(kind.stuck));
    const DWORD stuck = GetTickCount();
    EXPECT_EQ(driver->End(), 0);
    EXPECT_LT(GetTickCount() - stuck, kStuckMs) << "the end waited for the stuck call";
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(record.window, nullptr) << "the application's record of the dialog";
    EXPECT_EQ(module_windows(module), std::vector<std::string>{}) << "windows of the driver after the end";
    EXPECT_EQ(RegisteredEngineClasses(module), std::vector<std::string>{}) << "classes of the engine after the end";
    driver.reset();

    // The application's loop, until the stuck call has returned and the
    // driver's last thread has left the module, and for kPumpMs more.
    const DWORD by = stuck + kStuckMs + 3 * kSlackMs;
    while (GetModuleHandleA(kModule) && LONG(GetTickCount() - by) < 0)
        DialogHarness::Pump(20);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(GetAncestor(poke(centre), GA_ROOT), application.window()) << "what lies where the dialog was";
        DialogHarness::Pump(kPumpMs / 2);
    }
    EXPECT_EQ(module_windows(module), std::vector<std::string>{}) << "windows of the driver";
    EXPECT_EQ(RegisteredEngineClasses(module), std::vector<std::string>{}) << "classes of the engine";
    EXPECT_EQ(record.window, nullptr);
    ExpectEnded(GetTickCount(), true);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StuckDialog, ::testing::ValuesIn(kStuckKinds),
                         [](const ::testing::TestParamInfo<StuckKind> &info) { return std::string(info.param.name); });

// ---- the end from the dialog's own callback while the scan is stuck ----

constexpr BYTE kLetGo = 0xAB; // the application's record once it has let it go

// The application's OK or Cancel, pressed while a page's scan sticks: its
// callback ends the driver, then lets its record go, and answers.
struct LateCallback {
    const char *name;
    int button;
    LONG answer; // the callback's; below 0 an OK's answer asks the dialog to put its values back
    StuckKind kind;
};

void PrintTo(const LateCallback &row, std::ostream *os) { *os << row.name; }

const LateCallback kLateCallbacks[] = {
    {"OkThatFailsWhileAFilterIsSlow", IDOK, PIX_ERR_CANCEL, kStuckKinds[0]},
    {"CancelWhileADeviceReadHangs", IDCANCEL, 0, kStuckKinds[1]},
};

HostDriver *g_ending = nullptr;
LONG g_callbackAnswer = 0;
LONG g_ended = 1; // what the end answered (1: no end)

LONG WINAPI end_from_callback(ExtendedDialogRecord *record)
{
    g_ended = g_ending->End();
    memset(record, kLetGo, sizeof *record);
    return g_callbackAnswer;
}

class StuckCallback : public StuckEnd, public ::testing::WithParamInterface<LateCallback> {
protected:
    bool Warm() const override { return false; }
};

// The end comes from the dialog's callback while the scan is stuck longer
// than the drain: it answers 0 at the drain's time-out with the dialog
// gone, and the rest of the dialog's handler does nothing more (no put-back
// of its values, no finish on the device); once the stuck call returns the
// driver's last thread ends and deletes the driver. Nothing is written into
// the freed driver (the module's seam keeps its block, filled) or into the
// application's record after the end, and the module goes once freed.
TEST_P(StuckCallback, EndsWhenItsHandlerReturns)
{
    const LateCallback &row = GetParam();
    ApplicationWindow application;
    ASSERT_NE(application.window(), nullptr);
    ini_set("DE550", "WriteLog", "1");
    const std::string driverLog = temp_path("DE550_Driver.log");
    DeleteFileA(driverLog.c_str());
    ASSERT_NO_FATAL_FAILURE(Open(row.kind.dataOrientation, kDrainMs));
    // The application's own reference for the seams' last reads.
    LoadedModule held(host_installed_driver());
    auto keepFreed = held.proc<DE550TESTHOOKKEEPFREEDDRIVERSPROC>("DE550TestHookKeepFreedDrivers");
    auto freedWrites = held.proc<DE550TESTHOOKFREEDDRIVERWRITESPROC>("DE550TestHookFreedDriverWrites");
    ASSERT_TRUE(keepFreed && freedWrites) << "DE550.pxn without its test seams";
    keepFreed(1);
    auto record = std::make_unique<ExtendedDialogRecord>(
        ExtendedDialogRecord{nullptr, 0, 0, end_from_callback, end_from_callback});
    ASSERT_EQ(driver->Call(PIX_DRV_EXTENDED_DIALOG, LONG(INT_PTR(application.window())), ptr(record.get())), 0);
    const HWND dialog = record->window;
    ASSERT_NE(dialog, nullptr);
    DialogHarness::Pump(300);
    SaveDialogPng(dialog, "EXTENDEDDIALOG");

    ASSERT_NO_FATAL_FAILURE(Stick(row.kind.stuck));
    g_ending = driver.get();
    g_callbackAnswer = row.answer;
    g_ended = 1;
    const DWORD stuck = GetTickCount();
    SendMessageA(dialog, WM_COMMAND, WPARAM(row.button), 0);
    EXPECT_EQ(g_ended, 0);
    EXPECT_LT(GetTickCount() - stuck, kDrainMs + kSlackMs) << "the end waited for the stuck call";
    EXPECT_FALSE(IsWindow(dialog));
    driver.reset(); // the application frees the module

    const DWORD by = stuck + kStuckMs + 3 * kSlackMs;
    while (find_containing(trace_lines(m_trace), "SDKDriverBaseC destroyed") < 0 && LONG(GetTickCount() - by) < 0)
        DialogHarness::Pump(20);
    DialogHarness::Pump(300);
    const std::vector<std::string> lines = trace_lines(m_trace);
    const int destroyed = find_containing(lines, "SDKDriverBaseC destroyed");
    ASSERT_GE(destroyed, 0) << "the driver's last thread did not delete it";
    EXPECT_EQ(size_t(destroyed), lines.size() - 1) << "the trace goes on after the driver's end: " << lines.back();
    EXPECT_EQ(find_containing(lines, "bad; called"), -1) << "a tag used after the end";
    EXPECT_EQ(index_of(DriverLogLines(driverLog), "EXTENDEDDIALOG_cancel() start"), -1) << "the dialog's finish ran";
    EXPECT_EQ(freedWrites(), 0) << "writes into the freed driver";
    const BYTE *bytes = reinterpret_cast<const BYTE *>(record.get());
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof *record, [](BYTE b) { return b == kLetGo; }))
        << "the application's record written after the end";
    keepFreed(0);
    held.unload();
    ExpectEnded(GetTickCount() + kSlackMs, true);
}

INSTANTIATE_TEST_SUITE_P(Buttons, StuckCallback, ::testing::ValuesIn(kLateCallbacks),
                         [](const ::testing::TestParamInfo<LateCallback> &info) { return std::string(info.param.name); });

} // namespace
