// The application's other threads: a second application thread with a
// driver of its own, and the end of the first thread's driver from a thread
// that did not start it.
//
// The second thread starts its driver, runs its own steps while the first
// thread goes on with its own, and ends its driver on its own thread. Then,
// in turns, each driver's settings change while the other's reads are kept:
// what each driver's PixMain reads stays its own (but for what the module
// keeps for the whole process), as each driver's pages are checked against
// its own reads. The end of the second driver lets go of all it held.
//
// The end from another thread comes while the driver is idle, while a page
// is under way (between data messages or inside one), while a modal dialog
// runs from PixMain, and while the modeless dialog is open (the first
// thread pumping, inside its Area..., or waiting for the end without
// pumping). Half of them free the module from that thread after the end.
// After it: no fault, no call over its time, the end answered 0, nothing
// alive or the module unmapped, and no window of the driver left.
#include "random_app.h"

#include <condition_variable>

#include "dialog_ids.h"
#include "dialog_records.h"
#include "ini_fixture.h"
#include "isis_tags.h"
#include "isisrt_hooks.h"
#include "pix_args.h"

// ---- the ender ----

void Ender::start()
{
    if (m_started.exchange(true))
        return;
    PIXMAINPROC pixMain = m_app.pix_main();
    LPVOID block = m_app.give_up_driver();
    HMODULE module = m_free ? m_app.give_up_module() : nullptr;
    m_freed = module != nullptr;
    m_thread = std::thread([this, pixMain, block, module] {
        m_app.end_from_this_thread(pixMain, block);
        if (module)
            FreeLibrary(module);
        m_done = true;
    });
}

void Ender::wait(bool pump)
{
    if (!m_started)
        return;
    while (!m_done) {
        if (pump)
            DialogHarness::Pump(20);
        else
            Sleep(20);
    }
    if (m_thread.joinable())
        m_thread.join();
}

namespace {

// ---- a second application thread ----

// Where each thread is in the action: a thread waits for the other to have
// reached a turn.
class Turns {
public:
    void reach(int who, int turn)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_at[who] = turn;
        m_changed.notify_all();
    }
    void wait(int who, int turn)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [&] { return m_at[who] >= turn; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_at[2] = {0, 0};
};
constexpr int kFirst = 0, kSecond = 1;

struct Step {
    const char *name;
    ActionFn run;
};
// The second thread's steps: its tag messages, the settings a user
// changes, pages and a settings file.
const Step kSecondSteps[] = {
    {"set-choice", act_set_choice},   {"set-outside", act_set_outside}, {"set-other-type", act_set_other_type},
    {"get", act_get},                 {"choice-read", act_choice_read}, {"resolution", act_resolution},
    {"page-size", act_page_size},     {"area", act_area},               {"orientation", act_orientation},
    {"colour-mode", act_colour_mode}, {"duplex", act_duplex},           {"page", act_page},
    {"page", act_page},               {"page-cancelled", act_page_cancelled},
    {"settings-file", act_settings_file},
};

// A driver's reads but those that the module keeps for the process.
Reading own_reads(App &app)
{
    Reading r = app.reading();
    for (auto it = r.begin(); it != r.end();)
        it = process_wide_tag(it->first) ? r.erase(it) : std::next(it);
    return r;
}

void change_settings(App &app, Rng &rng)
{
    for (int n = rng.between(1, 3); n > 0; --n)
        change_saved_setting(app, rng);
}

struct Alive {
    LONG objects = 0, blocks = 0;
};
Alive alive(App &app) { return {app.hooks.liveObjects ? app.hooks.liveObjects() : 0, PixTestLiveBlocks()}; }

// The turns of the second thread: its driver started (1), its steps beside
// the first thread's (2), its settings changed while the first driver's
// reads are kept (3), its reads kept while the first driver's change, then
// its end on its own thread (4).
void second_thread(App &two, Rng &rng, int steps, Turns &turns)
{
    const bool started = two.new_driver();
    turns.reach(kSecond, 1);
    turns.wait(kFirst, 1);
    for (int n = 0; started && n < steps && !two.failed(); ++n) {
        const Step &s = kSecondSteps[rng.below(LONG(sizeof kSecondSteps / sizeof kSecondSteps[0]))];
        two.note(std::string("[") + s.name + "]");
        s.run(two, rng);
    }
    turns.reach(kSecond, 2);
    turns.wait(kFirst, 2);
    Reading mine;
    const bool apart = started && !two.failed();
    if (apart) {
        change_settings(two, rng);
        mine = own_reads(two);
    }
    turns.reach(kSecond, 3);
    turns.wait(kFirst, 3);
    if (apart && !two.failed())
        check_same_reads(two, "drivers-apart", "the second driver's reads after the first driver's changes", mine,
                         own_reads(two));
    if (started)
        two.end_here();
    DeleteFileA(temp_path(two.own_file("random_app_settings.ini").c_str()).c_str());
    turns.reach(kSecond, 4);
}

constexpr DWORD kGraceMs = 3000;

} // namespace

void act_second_thread(App &app, Rng &rng)
{
    const int secondSteps = rng.between(1, 4), firstSteps = rng.between(1, 3);
    Rng secondRng(rng.next());
    const Alive before = alive(app);
    // The second thread answers no configure step: a selection that no
    // device answers is picked again before its driver starts.
    app.pick_scanner_again();
    App two(app);
    app.watch_second(&two);
    Turns turns;
    std::thread thread([&] { second_thread(two, secondRng, secondSteps, turns); });

    turns.wait(kSecond, 1);
    const Alive secondStarted = alive(app);
    app.set_concurrent(true);
    turns.reach(kFirst, 1);
    for (int n = 0; n < firstSteps && !app.failed(); ++n) {
        const Action &a = draw_action_beside(rng);
        app.note(std::string("[") + a.name + "]");
        a.run(app, rng);
    }
    turns.wait(kSecond, 2);
    app.set_concurrent(false);

    const bool apart = !app.failed() && app.ready();
    const Reading mine = apart ? own_reads(app) : Reading();
    turns.reach(kFirst, 2);
    turns.wait(kSecond, 3);
    if (apart && !app.failed()) {
        check_same_reads(app, "drivers-apart", "the first driver's reads after the second driver's changes", mine,
                         own_reads(app));
        change_settings(app, rng);
    }
    const Alive both = alive(app);
    turns.reach(kFirst, 3);
    thread.join();
    app.watch_second(nullptr);
    app.take_second(two);

    // The second driver's end lets go of what its start took.
    const Alive most = {both.objects - (secondStarted.objects - before.objects),
                        both.blocks - (secondStarted.blocks - before.blocks)};
    Alive now;
    for (const DWORD start = GetTickCount();; Sleep(50)) {
        now = alive(app);
        if ((now.objects <= most.objects && now.blocks <= most.blocks) || GetTickCount() - start > kGraceMs)
            break;
    }
    if (now.objects > most.objects || now.blocks > most.blocks)
        app.fail("end-holds-nothing", "after the second thread's end: " + std::to_string(now.objects) +
                                          " objects of the scanner library and " + std::to_string(now.blocks) +
                                          " blocks of the ISIS run time, at most " + std::to_string(most.objects) +
                                          " and " + std::to_string(most.blocks) + " expected");
}

// ---- ends from another thread ----

namespace {

enum class EndWhile { kIdle, kPage, kPageData, kModal, kModeless, kModelessArea, kModelessWaiting };
const char *const kEndWhile[] = {"idle",
                                 "a page between data messages",
                                 "a page, inside a data message",
                                 "a modal dialog",
                                 "the modeless dialog, this thread pumping",
                                 "the modeless dialog's Area...",
                                 "the modeless dialog, this thread waiting without pumping"};

EndWhile draw_while(Rng &rng)
{
    const LONG at = rng.below(100);
    return at < 15   ? EndWhile::kIdle
           : at < 35 ? EndWhile::kPage
           : at < 55 ? EndWhile::kPageData
           : at < 75 ? EndWhile::kModal
           : at < 87 ? EndWhile::kModeless
           : at < 97 ? EndWhile::kModelessArea
                     : EndWhile::kModelessWaiting;
}

// A modal dialog from PixMain; the end comes from the other thread once it
// is up, while its loop runs. The settings dialog's Area... is pressed now
// and then after the end; then the user closes the dialog.
void end_in_modal(App &app, Rng &rng, Ender &ender)
{
    static const DWORD kMessages[] = {PIX_DRV_SET_DIALOG, PIX_DRV_AREA_DIALOG, PIX_DRV_ABOUT_DIALOG};
    const DWORD message = kMessages[rng.below(3)];
    const bool areaAfter = message == PIX_DRV_SET_DIALOG && rng.chance(50);
    const LONG flags = message != PIX_DRV_SET_DIALOG ? 0 : areaAfter || rng.chance(50) ? LONG(PIX_DRV_SET_DIALOG_AREA) : 0;
    const int button = message == PIX_DRV_ABOUT_DIALOG ? IDOK : IDCANCEL;
    const DialogHarness::Script old = app.harness.script();
    app.harness.SetScript([&](HWND d, const std::string &) {
        if (ender.started()) {
            PressButton(d, IDCANCEL);
            return;
        }
        ender.start();
        ender.wait(true);
        if (areaAfter)
            SendMessageA(ControlChild(d, IDC_SET_AREA), BM_CLICK, 0, 0);
        PressButton(d, button);
    });
    const LONG status = app.call(message, 0, flags);
    app.harness.SetScript(old);
    ender.start(); // the dialog did not come up
    ender.wait(true);
    app.note(std::string(message_name(message)) + (areaAfter ? " with Area... after the end" : "") + " -> " +
             status_text(status));
}

// The modeless dialog open on this thread; the end comes while this thread
// pumps, inside the nested area dialog's loop, or while this thread waits
// for the end without pumping (the window is cut loose then, and goes at
// this thread's next messages).
void end_in_modeless(App &app, Rng &rng, Ender &ender, EndWhile during)
{
    ExtendedDialogRecord record = {nullptr, 0, 0, nullptr, nullptr};
    const LONG status = app.call(PIX_DRV_EXTENDED_DIALOG, 0, ptr(&record));
    const HWND window = record.window;
    if (status != 0 || !window) {
        app.note("the modeless dialog -> " + status_text(status));
        ender.start();
        ender.wait(true);
        return;
    }
    app.harness.KeepOpen(window);
    DialogHarness::Pump(DWORD(rng.between(50, 300)));
    if (during == EndWhile::kModelessArea) {
        const DialogHarness::Script old = app.harness.script();
        app.harness.SetScript([&](HWND d, const std::string &name) {
            if (name != "EXTENDEDAREADIALOG" || ender.started()) {
                PressButton(d, IDCANCEL);
                return;
            }
            ender.start();
            ender.wait(true);
            DialogHarness::Pump(200);
        });
        SendMessageA(ControlChild(window, IDC_SET_AREA), BM_CLICK, 0, 0);
        app.harness.SetScript(old);
    }
    ender.start();
    ender.wait(during != EndWhile::kModelessWaiting);
    DialogHarness::Pump(300);
    const bool cutLoose = during == EndWhile::kModelessWaiting;
    if (IsWindow(window) || (!cutLoose && record.window))
        app.fail("modeless-ends", std::string("after the end from another thread the modeless dialog ") +
                                      (IsWindow(window) ? "is still a window" : "is gone, but the record still names it"));
}

} // namespace

void act_end_elsewhere(App &app, Rng &rng)
{
    const EndWhile during = draw_while(rng);
    const bool free = rng.chance(50);
    app.note(std::string("while ") + kEndWhile[int(during)] + (free ? ", the module freed after it" : ""));
    {
        Ender ender(app, free);
        switch (during) {
        case EndWhile::kIdle:
            ender.start();
            ender.wait(true);
            break;
        case EndWhile::kPage:
        case EndWhile::kPageData: page_ended_elsewhere(app, rng, ender, during == EndWhile::kPageData); break;
        case EndWhile::kModal: end_in_modal(app, rng, ender); break;
        default: end_in_modeless(app, rng, ender, during); break;
        }
        ender.wait(true);
        app.note_dialogs();
        app.after_end_elsewhere(ender.freed());
    }
    if (app.failed())
        return;
    if (app.module_loaded())
        app.new_driver();
    else
        app.load();
}
