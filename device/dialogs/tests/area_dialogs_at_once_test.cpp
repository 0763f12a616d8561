// Two UI threads of one application, each with a driver of the installed
// DE550.pxn and its extended (modeless) dialog, press Area... round after
// round; the area dialogs are made one after the other (Wine's edit control
// faults when two threads create edits at the same moment, without any
// driver), and once both are up, both users change the unit back and forth
// at once, and after each change the application reads its driver's area
// texts through PixMain. No fault, the
// process's heaps stay whole, no box, every field shows its own driver's
// text in the unit picked, as made and after every change, and PixMain
// answers its own driver's texts. No hook is installed on the UI threads.
#include "module_fixture.h"
#include "recorded_boxes.h"

#include "dialog_ids.h"
#include "dialog_records.h"
#include "host_driver.h"
#include "isis_tags.h"
#include "window_text.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRounds = 10;
constexpr int kThreads = 2;                   // UI threads, each with its own driver
constexpr int kUnitPicks = 20;                // in each area dialog, all users at once
constexpr int kReads = 10;                    // of the application after each pick
constexpr LONG kFlatbed = 1;                  // DocumentPlace
constexpr LONG kInches = 1, kCentimetres = 2; // Units
constexpr UINT kLookMs = 10;                  // how often a UI thread looks for its area dialog
constexpr DWORD kMeetingMs = 20000;           // a thread that does not come by then has failed

// What an area dialog shows, field by field.
struct AreaTexts {
    std::string x, y, width, length, units;
    bool operator==(const AreaTexts &o) const
    {
        return x == o.x && y == o.y && width == o.width && length == o.length && units == o.units;
    }
};

std::string describe(const AreaTexts &t)
{
    return "X [" + t.x + "] Y [" + t.y + "] width [" + t.width + "] length [" + t.length + "] units [" + t.units +
           "]";
}

// One UI thread's driver: its resolution, its area in pixels at it, its
// unit, and the texts that its area dialog shows for the area in inches and
// in centimetres.
struct Side {
    const char *name;
    LONG units;
    LONG dpi;
    LONG x, y, width, length;
    AreaTexts inches, centimetres;
};

// The area as PixMain answers it in text: the pixel tags and the resolution.
std::string pixmain_area(const HostDriver &d)
{
    std::string texts;
    for (WORD tag : {ISIS_TAG_XPOSITION, ISIS_TAG_YPOSITION, ISIS_TAG_IMAGE_WIDTH, ISIS_TAG_IMAGE_LENGTH,
                     ISIS_TAG_XRESOLUTION}) {
        std::string text;
        const LONG status = d.GetAscii(tag, &text);
        texts += "[" + (status ? "status " + std::to_string(status) : text) + "] ";
    }
    return texts;
}

std::string pixel_texts(const Side &side)
{
    return "[" + std::to_string(side.x) + "] [" + std::to_string(side.y) + "] [" + std::to_string(side.width) +
           "] [" + std::to_string(side.length) + "] [" + std::to_string(side.dpi) + " dpi] ";
}

// Wine lays out and draws text through a cache per font that all threads
// share and that it fills, unguarded, at the first use of a script; it
// drops a font's cache when nothing uses the font any more. Two threads
// that make edits of one font at once fault there, without any driver. So
// an edit of each font that the dialogs draw with (theirs, the frames' and
// the stock ones), made first and kept until the end, fills each cache
// before the rounds and keeps it.
class FontCacheKeeper {
public:
    explicit FontCacheKeeper(HWND dialog)
    {
        std::vector<LOGFONTA> fonts;
        LOGFONTA lf = {};
        for (HGDIOBJ font : {HGDIOBJ(SendMessageA(dialog, WM_GETFONT, 0, 0)), GetStockObject(SYSTEM_FONT),
                             GetStockObject(DEFAULT_GUI_FONT), GetStockObject(ANSI_VAR_FONT)})
            if (font && GetObjectA(font, sizeof lf, &lf))
                fonts.push_back(lf);
        NONCLIENTMETRICSA metrics = {};
        metrics.cbSize = sizeof metrics;
        if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
            for (const LOGFONTA &f : {metrics.lfCaptionFont, metrics.lfSmCaptionFont, metrics.lfMenuFont,
                                      metrics.lfStatusFont, metrics.lfMessageFont})
                fonts.push_back(f);
        for (const LOGFONTA &f : fonts) {
            HFONT font = CreateFontIndirectA(&f);
            HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_POPUP | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0,
                                        200, 20, nullptr, nullptr, nullptr, nullptr);
            SendMessageA(edit, WM_SETFONT, WPARAM(font), TRUE);
            SetWindowTextA(edit, "8 1/2\" 10.795cm Inches Centimeters (0-9)");
            UpdateWindow(edit);
            m_kept.push_back({font, edit});
        }
    }
    ~FontCacheKeeper()
    {
        for (const auto &k : m_kept) {
            DestroyWindow(k.second);
            DeleteObject(k.first);
        }
    }
    FontCacheKeeper(const FontCacheKeeper &) = delete;
    FontCacheKeeper &operator=(const FontCacheKeeper &) = delete;
    bool ok() const { return !m_kept.empty() && m_kept.front().second; }

private:
    std::vector<std::pair<HFONT, HWND>> m_kept;
};

// Where the UI threads meet: after each one's set-up, before each press of
// Area... and once all area dialogs are up. A thread that cannot go on, or
// does not come in time, lets the others go too, with false.
class Meeting {
public:
    explicit Meeting(int parties) : m_parties(parties) {}
    bool arrive(bool ok)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!ok)
            m_broken = true;
        const unsigned round = m_round;
        if (++m_arrived == m_parties) {
            m_arrived = 0;
            ++m_round;
            m_all.notify_all();
        } else if (!m_all.wait_for(lock, std::chrono::milliseconds(kMeetingMs),
                                   [&] { return m_round != round || m_broken; })) {
            m_broken = true;
            m_all.notify_all();
        }
        return !m_broken;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_all;
    const int m_parties;
    int m_arrived = 0;
    unsigned m_round = 0;
    bool m_broken = false;
};

// The order in which the UI threads make their area dialogs: each round,
// thread i presses Area... once the area dialogs of the threads before it
// are up and drawn. A turn that does not come in time fails.
class CreationTurns {
public:
    bool wait(unsigned turn)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_all.wait_for(lock, std::chrono::milliseconds(kMeetingMs), [&] { return m_passed >= turn; });
    }
    // The turn of this thread's area dialog is over.
    void pass(unsigned turn)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_passed == turn)
            ++m_passed;
        m_all.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_all;
    unsigned m_passed = 0;
};

// What a UI thread's user sees; the area dialog's user runs from a timer
// of the thread, inside the dialog's modal loop.
struct UiUser {
    const Side *side = nullptr;
    const HostDriver *driver = nullptr;
    Meeting *meeting = nullptr;
    CreationTurns *turns = nullptr;
    unsigned turn = 0;               // this round's turn to make the area dialog
    int dialogs = 0;                 // area dialogs used
    int readings = 0;                // times all fields were read
    int pixmainReadings = 0;         // times PixMain was asked for them
    std::vector<std::string> wrong;  // readings that were not the side's own
    bool used = false;               // the area dialog of this round was used
};
thread_local UiUser *t_user = nullptr;

AreaTexts read_area(HWND dialog)
{
    return {text_of(ControlChild(dialog, IDC_AREA_X)), text_of(ControlChild(dialog, IDC_AREA_Y)),
            text_of(ControlChild(dialog, IDC_AREA_WIDTH)), text_of(ControlChild(dialog, IDC_AREA_LENGTH)),
            ComboText(dialog, IDC_AREA_UNITS)};
}

void expect_area(UiUser &user, HWND dialog, bool centimetres, const char *when)
{
    const AreaTexts shown = read_area(dialog);
    const AreaTexts &own = centimetres ? user.side->centimetres : user.side->inches;
    ++user.readings;
    if (!(shown == own))
        user.wrong.push_back(std::string(when) + ": " + describe(shown) + ", not " + describe(own));
}

// The fields as made; then, with the other user in the other area dialog,
// the unit changed back and forth, the fields read after each change.
void use_area_dialog(UiUser &user, HWND dialog)
{
    ++user.dialogs;
    bool centimetres = user.side->units == kCentimetres;
    expect_area(user, dialog, centimetres, "as made");
    if (user.meeting->arrive(true)) {
        for (int pick = 0; pick < kUnitPicks; ++pick) {
            centimetres = !centimetres;
            if (!PickComboText(dialog, IDC_AREA_UNITS, centimetres ? "Centimeters" : "Inches")) {
                user.wrong.push_back("no such unit");
                break;
            }
            expect_area(user, dialog, centimetres, "after a unit change");
            const std::string own = pixel_texts(*user.side);
            for (int read = 0; read < kReads; ++read) {
                const std::string answered = pixmain_area(*user.driver);
                ++user.pixmainReadings;
                if (answered != own)
                    user.wrong.push_back("PixMain: " + answered + "not " + own);
            }
        }
    }
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

BOOL CALLBACK find_area_dialog(HWND window, LPARAM found)
{
    if (!IsWindowVisible(window) || DialogName(window) != "EXTENDEDAREADIALOG")
        return TRUE;
    *reinterpret_cast<HWND *>(found) = window;
    return FALSE;
}

void CALLBACK look_for_area_dialog(HWND, UINT, UINT_PTR, DWORD)
{
    UiUser *user = t_user;
    if (!user || user->used)
        return;
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), find_area_dialog, LPARAM(&dialog));
    if (!dialog)
        return;
    user->used = true;
    RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    user->turns->pass(user->turn);
    use_area_dialog(*user, dialog);
}

void pump(DWORD ms)
{
    for (const DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(5)) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

// A UI thread of the application: its driver started on the flatbed with
// the side's area, its extended dialog open (the threads one after the
// other, in `order`); each round it meets the other thread and presses
// Area... in its turn. `failure` says what went wrong first.
void ui_thread(UiUser &user, int order, std::string &failure)
{
    const Side &side = *user.side;
    HostDriver d;
    user.driver = &d;
    ExtendedDialogRecord record = {nullptr, 0, 0, nullptr, nullptr};
    auto fail = [&](const std::string &what) {
        if (failure.empty())
            failure = what;
    };
    auto set_up = [&]() -> bool {
        std::string error;
        if (!d.Load(host_installed_driver(), &error))
            return fail(error), false;
        LONG status = d.Create();
        auto then = [&](LONG next) {
            if (!status)
                status = next;
        };
        then(d.Start());
        then(d.SetLong(ISIS_TAG_DOCUMENT_PLACE, kFlatbed));
        then(d.SetRational(ISIS_TAG_XRESOLUTION, side.dpi, 1));
        then(d.SetLong(ISIS_TAG_UNITS, side.units));
        then(d.SetLong(ISIS_TAG_XPOSITION, side.x));
        then(d.SetLong(ISIS_TAG_YPOSITION, side.y));
        then(d.SetLong(ISIS_TAG_IMAGE_WIDTH, side.width));
        then(d.SetLong(ISIS_TAG_IMAGE_LENGTH, side.length));
        then(d.Call(PIX_DRV_EXTENDED_DIALOG, 0, ptr(&record)));
        if (status || !record.window)
            return fail("the driver and its extended dialog: status " + std::to_string(status)), false;
        pump(200);
        return true;
    };
    bool ok = true;
    std::unique_ptr<FontCacheKeeper> keeper;
    for (int turn = 0; turn < kThreads; ++turn) {
        if (turn == order) {
            ok = set_up();
            if (ok && order == 0) {
                keeper.reset(new FontCacheKeeper(record.window));
                if (!keeper->ok())
                    fail("no edit of the dialogs' font"), ok = false;
            }
        }
        if (!user.meeting->arrive(ok))
            ok = false;
    }
    t_user = &user;
    const UINT_PTR timer = SetTimer(nullptr, 0, kLookMs, look_for_area_dialog);
    const HWND area = record.window ? ControlChild(record.window, IDC_SET_AREA) : nullptr;
    if (ok && !area)
        fail("no Area... button"), ok = false;
    for (int round = 0; round < kRounds && user.meeting->arrive(ok); ++round) {
        user.used = false;
        user.turn = unsigned(round * kThreads + order);
        if (!user.turns->wait(user.turn)) {
            fail("round " + std::to_string(round) + ": the area dialogs before this one did not show");
            ok = false;
        }
        SendMessageA(area, BM_CLICK, 0, 0);
        user.turns->pass(user.turn);
        if (!user.used)
            fail("round " + std::to_string(round) + ": the area dialog did not show"), ok = false;
    }
    KillTimer(nullptr, timer);
    t_user = nullptr;
    keeper.reset();
    if (record.window)
        SendMessageA(record.window, WM_COMMAND, IDCANCEL, 0);
    if (d.Created() && d.End() != 0)
        fail("the end failed");
    pump(100);
}

bool heaps_whole()
{
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    for (DWORD i = 0; i < count && i < 256; ++i)
        if (!HeapValidate(heaps[i], 0, nullptr))
            return false;
    return true;
}

class AreaDialogsAtOnce : public InstalledModule {};

// The first side at 100 dpi in inches at the page's corner, the second at
// 200 dpi in centimetres with an offset: no text of one is a text of the
// other.
TEST_F(AreaDialogsAtOnce, EachShowsItsOwnDriversTexts)
{
    const Side sides[kThreads] = {
        {"the first driver", kInches, 100, 0, 0, 850, 1100,
         {"0\"", "0\"", "8 1/2\"", "11\"", "Inches"}, {"0cm", "0cm", "21.59cm", "27.94cm", "Centimeters"}},
        {"the second driver", kCentimetres, 200, 200, 100, 850, 1100,
         {"1\"", "1/2\"", "4 1/4\"", "5 1/2\"", "Inches"}, {"2.54cm", "1.27cm", "10.795cm", "13.97cm", "Centimeters"}},
    };
    LoadedModule held(installed_driver());
    auto box = held.proc<DE550TESTHOOKSETMESSAGEBOXPROC>("DE550TestHookSetMessageBox");
    ASSERT_NE(box, nullptr) << "DE550.pxn without its test seams";
    box(RecordedBoxes::Record);
    RecordedBoxes::Clear();

    Meeting meeting(kThreads);
    CreationTurns turns;
    UiUser users[kThreads];
    std::string failure[kThreads];
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        users[i].side = &sides[i];
        users[i].meeting = &meeting;
        users[i].turns = &turns;
        threads.emplace_back(ui_thread, std::ref(users[i]), i, std::ref(failure[i]));
    }
    for (std::thread &t : threads)
        t.join();
    box(nullptr);

    EXPECT_TRUE(heaps_whole()) << "a heap of the process is damaged";
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(sides[i].name);
        EXPECT_EQ(failure[i], "");
        EXPECT_EQ(users[i].dialogs, kRounds);
        EXPECT_EQ(users[i].readings, kRounds * (1 + kUnitPicks));
        EXPECT_EQ(users[i].pixmainReadings, kRounds * kUnitPicks * kReads);
        for (size_t k = 0; k < users[i].wrong.size() && k < 3; ++k)
            ADD_FAILURE() << users[i].wrong[k];
        EXPECT_EQ(users[i].wrong.size(), 0u) << "readings that showed other texts";
    }
    for (const std::string &b : RecordedBoxes::Taken())
        ADD_FAILURE() << "box " << b;
}

} // namespace
