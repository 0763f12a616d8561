// The random application's own header: a well-formed ISIS application that
// drives the installed DE550.pxn from a seed, step by step, and checks what
// it sees after every step.
//
// A run is a seed and a list of step numbers. Each step draws its action and
// every choice the action makes from a generator seeded by (seed, step)
// alone, so that a run of only some of the steps (a replay) makes the same
// draws for the steps it keeps.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dialog_harness.h"
#include "dov_hooks.h"
#include "holdings.h"
#include "host_scan.h"
#include "isis.h"
#include "settings_map.h"

// ---- draws ----

class Rng {
public:
    explicit Rng(uint64_t seed) : m_state(seed) {}
    uint64_t next();
    // 0 to n - 1 (0 when n <= 0).
    LONG below(LONG n) { return n > 0 ? LONG(next() % uint64_t(n)) : 0; }
    LONG between(LONG lo, LONG hi) { return lo + below(hi - lo + 1); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T> const T &pick(const std::vector<T> &v) { return v[size_t(below(LONG(v.size())))]; }

private:
    uint64_t m_state;
};

// The generator's seed for one step of a seed.
uint64_t step_seed(uint64_t seed, int step);

// ---- tag values ----

// One value of a tag as the application holds it: a LONG, a RATIONAL or a text.
struct TagValue {
    WORD type = TIFF_LONG;
    LONG num = 0, den = 1;
    std::string text;

    std::string show() const;
    static TagValue of_long(LONG v) { return {TIFF_LONG, v, 1, {}}; }
    static TagValue of_rational(LONG n, LONG d) { return {TIFF_RATIONAL, n, d, {}}; }
    static TagValue of_text(const std::string &t) { return {TIFF_ASCII, 0, 1, t}; }
};

// A tag's choice as PixMain answers it.
struct Choice {
    LONG status = 0;
    LONG flags = 0;
    WORD count = 0;
    std::vector<TagValue> items; // a list's entries, or the single value
    TagValue first, last, step;  // a range
    bool range() const { return (flags & PIX_CHOICE_RANGE) != 0; }
    bool ok() const { return status == 0 && (range() || !items.empty()); }
};

// What the application reads: every listed tag's value as text.
using Reading = std::map<WORD, std::string>;

// A page's format as PixMain reads it at Window 0.
struct PageRead {
    LONG width = 0, length = 0, samples = 0, bits = 0, compression = 1;
    double xres = 0, yres = 0;
    LONGLONG bytes() const { return (LONGLONG(width) * samples * bits + 7) / 8 * length; }
    std::string text() const;
};

// The scan run under way as the application sees it: what PixMain read at
// its first page, the windows of each sheet and whether it scans ahead.
// Every page of the run is as its start read it, whatever is set during it.
// A run lasts one sheet, or while the scan runs ahead until its clear; a
// page ended early, a failed page, a clear and the end of the driver end it.
struct Run {
    bool on = false;
    PageRead read;
    int windows = 1;
    bool ahead = false;
    LONG left = 1; // the windows the run still scans (-1: no end)
};

struct Failure {
    std::string check; // the check's name
    std::string detail;
};

// The action sets: that of one application thread (the fixed seeds found
// before the other threads came), and the whole table, with a second
// application thread and ends from another thread. A seed draws the same
// steps under the same set only.
enum ActionSet { kOneThread = 0, kThreads = 1 };

// ---- the application ----

class App {
    std::unique_ptr<DialogHarness> m_ownHarness; // the first thread's; made before `harness`

public:
    App(uint64_t seed, ActionSet set);
    // A second application thread's driver on the owner's module: its own
    // block, tags and reads; its notes and failures wait for the owner
    // (take_second), and the owner's watchdog watches its calls. It never
    // loads or frees the module and runs no dialog.
    explicit App(App &owner);
    ~App();
    App(const App &) = delete;
    App &operator=(const App &) = delete;

    // ---- the module and its driver ----
    // The module loaded with a driver created and started; false (with the
    // failure recorded) when any of it failed.
    bool load();
    // The end-driver message, then the checks of an end.
    void end_driver();
    bool new_driver();
    // The device selection of the first start set again, as a user picks
    // the scanner in the configure step, when the process's selection is
    // another (any text is stored; one that no device answers meets the
    // configure step at the next start). Answers whether it was set.
    bool pick_scanner_again();
    // FreeLibrary, then the checks of a free.
    void free_module();
    bool ready() const { return m_block != nullptr; }
    bool module_loaded() const { return m_module != nullptr; }
    const std::string &module_path() const { return m_path; }
    HMODULE last_module() const { return m_lastModule; }
    // The end-driver message on this thread, its answer checked; the end's
    // checks of the process are the caller's.
    LONG end_here();
    // The driver given up to an end from another thread (Ender): no message
    // goes on its block after this. With `module` also the application's
    // reference to the module, which the end's thread frees.
    LPVOID give_up_driver()
    {
        LPVOID block = m_block;
        m_block = nullptr;
        run = {};
        return block;
    }
    HMODULE give_up_module();
    // The checks after an end from another thread: the module unmapped
    // when it was freed (its classes gone), else nothing of the driver alive.
    void after_end_elsewhere(bool freed);

    // ---- a second application thread ----
    bool second() const { return m_owner != nullptr; }
    // A file of this application thread's own ("name" or "name_2").
    std::string own_file(const char *name) const;
    // While the drivers of two threads run at once (the unit's count of
    // images is then not one driver's).
    bool concurrent() const { return (m_owner ? m_owner : this)->m_concurrent.load(); }
    void set_concurrent(bool on) { m_concurrent = on; }
    // The second thread's driver is watched (or no more, null); its notes
    // and failures become this step's, marked as the second thread's.
    void watch_second(App *second) { m_second = second; }
    void take_second(App &second);
    // An end-driver message from another thread, timed and checked as the
    // owner's calls are (the watchdog watches it too).
    LONG end_from_this_thread(PIXMAINPROC pixMain, LPVOID block);
    PIXMAINPROC pix_main() const { return m_pixMain; }

    // ---- PixMain ----
    // Every message goes through here: timed, and its answer checked.
    LONG call(DWORD message, LONG lParam1, LONG lParam2);
    LONG set(WORD tag, const TagValue &v, WORD index = 0);
    // The tag's value as its own type; false (with *status) when refused.
    bool get(WORD tag, TagValue *v, LONG *status = nullptr);
    LONG get_long_or(WORD tag, LONG fallback);
    LONG dpi();
    std::string value_text(WORD tag);
    Choice choice(WORD tag);
    // Every listed tag but the volatile ones.
    Reading reading();
    // The tags the driver lists (tag 0), and their types.
    const std::vector<WORD> &tags() const { return m_tags; }
    WORD type_of(WORD tag) const;
    // Paper in the feeder and a document on the glass, as a user leaves them.
    void paper();

    // ---- the step ----
    void begin_step(int step, const char *action);
    void note(const std::string &text);
    // The dialogs that opened and the boxes they showed, noted (and forgotten).
    void note_dialogs();
    void end_step();
    // Any thread.
    void fail(const char *check, const std::string &detail);
    bool failed() const;
    std::vector<Failure> failures() const;
    int step() const { return m_step; }
    // The last step lines, oldest first.
    std::vector<std::string> last_steps() const;
    uint64_t seed() const { return m_seed; }
    ActionSet action_set() const { return m_set; }
    // The steps begun so far, in order.
    std::vector<int> steps_run() const;

    DovHooks hooks;
    DialogHarness &harness;
    Run run; // this application thread's

private:
    // A PixMain call under way, as the watchdog sees it.
    struct CallWatch {
        std::atomic<DWORD> start{0};
        std::atomic<DWORD> message{0};
        std::atomic<bool> in{false};
        void begin(DWORD m);
        bool hung(DWORD ms) const;
    };
    void read_tags();
    LONG send(LPVOID block, DWORD message, LONG lParam1, LONG lParam2);
    void watch();
    friend DWORD WINAPI app_watchdog(LPVOID);

    App *m_owner = nullptr;
    std::atomic<App *> m_second{nullptr};
    std::atomic<bool> m_concurrent{false};
    CallWatch m_elsewhere; // an end from another thread

    uint64_t m_seed;
    ActionSet m_set;
    std::string m_path;
    HMODULE m_module = nullptr, m_lastModule = nullptr;
    // The device selection of the first start: what a user picks again in
    // the configure step after a selection no device answers.
    std::string m_selection;
    PIXMAINPROC m_pixMain = nullptr;
    LPVOID m_block = nullptr;
    std::vector<WORD> m_tags;
    std::map<WORD, WORD> m_types;
    mutable std::mutex m_failLock;
    std::vector<Failure> m_failures; // under m_failLock
    int m_depth = 0; // PixMain calls under way (a dialog's script may send more)

    // Under m_lock: the step lines that the watchdog prints for a hung call.
    mutable std::mutex m_lock;
    int m_step = 0;
    std::string m_line;               // the step under way
    std::vector<std::string> m_lines; // the last steps done
    std::vector<int> m_run;

    // Read by the watchdog thread.
    CallWatch m_call;
    std::atomic<bool> m_stop{false};
    HANDLE m_watchdog = nullptr;
};

// ---- actions: one table of {name, weight, function} ----

using ActionFn = void (*)(App &, Rng &);
struct Action {
    const char *name;
    int weight;
    ActionFn run;
    ActionSet set = kOneThread; // the first set that draws it
};
const Action &draw_action(Rng &rng, ActionSet set);
// An action of the first thread while a second thread's driver runs: of one
// thread's set, without an end of the driver or a free of the module.
const Action &draw_action_beside(Rng &rng);

// tag_actions.cpp: tag messages as an application sends them
// The set, noted with its answer.
LONG set_noted(App &, WORD tag, const TagValue &v);
// An entry of the choice (a range: a value on its steps).
TagValue value_of_choice(const Choice &c, Rng &rng);
void act_set_choice(App &, Rng &);
void act_set_outside(App &, Rng &);
void act_set_other_type(App &, Rng &);
void act_set_odd(App &, Rng &);
void act_get(App &, Rng &);
void act_choice_read(App &, Rng &);
// user_setting_actions.cpp: the settings a user changes
void act_place(App &, Rng &);
void act_resolution(App &, Rng &);
void act_page_size(App &, Rng &);
void act_area(App &, Rng &);
void act_orientation(App &, Rng &);
void act_colour_mode(App &, Rng &);
void act_duplex(App &, Rng &);
void act_scan_ahead(App &, Rng &);
// One change of a setting that a settings file holds.
void change_saved_setting(App &, Rng &);
// page_actions.cpp
PageRead page_read(App &);
void act_page(App &, Rng &);
void act_page_cancelled(App &, Rng &);
void act_pages_ahead(App &, Rng &);
// settings_store_actions.cpp: settings files and named preferences
void act_settings_file(App &, Rng &);
void act_preference(App &, Rng &);
void preferences_clear(App &);
// dialog_actions.cpp: the driver's dialogs
void act_settings_dialog(App &, Rng &);
void act_area_dialog(App &, Rng &);
void act_about_dialog(App &, Rng &);
void act_modeless_dialog(App &, Rng &);
void act_settings_area_dialog(App &, Rng &);
// session.cpp
void act_driver_again(App &, Rng &);
void act_module_again(App &, Rng &);
// thread_actions.cpp: a second application thread; ends from another thread
void act_second_thread(App &, Rng &);
void act_end_elsewhere(App &, Rng &);

// The end of the application's driver from a thread of its own and, with
// `free`, the application's FreeLibrary of the module from there after it.
// The driver (and the module) are the application's no more from start().
class Ender {
public:
    Ender(App &app, bool free) : m_app(app), m_free(free) {}
    ~Ender() { wait(false); }
    Ender(const Ender &) = delete;
    Ender &operator=(const Ender &) = delete;
    void start(); // once; later calls do nothing
    bool started() const { return m_started; }
    // Until the end's thread is done, this thread's messages pumped or not.
    void wait(bool pump);
    bool freed() const { return m_freed; }

private:
    App &m_app;
    bool m_free;
    bool m_freed = false;
    std::atomic<bool> m_started{false}, m_done{false};
    std::thread m_thread;
};
// page_actions.cpp: a sheet under way whose driver the ender ends after a
// few chunks: while this thread waits between data messages, or (`inData`)
// from the pipe's element, inside a data message.
void page_ended_elsewhere(App &, Rng &, Ender &ender, bool inData);

// ---- checks (checks.cpp) ----

// The name of a PixMain message ("PIX_TAG_SET_LONG"), of a tag
// ("PAGE_SIZE(1294)") and of a status ("0", "-4501").
const char *message_name(DWORD message);
std::string tag_name(WORD tag);
std::string status_text(LONG status);

// Each records a failure under its own name and answers whether it held.
bool check_answer(App &, DWORD message, LONG lParam1, LONG answer);
// A set of a value that the tag's own choice offers is never refused as a
// bad parameter.
bool check_choice_set(App &, WORD tag, const TagValue &v, const Choice &c, LONG status);
bool check_time(App &, DWORD message, DWORD milliseconds);
bool check_page(App &, const PageRead &read, const HostPage &page, LONGLONG bytes);
bool check_same_reads(App &, const char *check, const std::string &what, const Reading &before, const Reading &after);
bool check_same_entries(App &, const char *what, const SettingsMap &saved, const SettingsMap &again);
bool check_unmapped(App &);
bool check_end_holds_nothing(App &);

// What the process holds (holdings.h) after the seed against before it.
bool check_holdings(App &, const Holdings &before, const Holdings &after);

// Tags whose reads change by themselves (counters, pages queued ahead, the
// unit's button): left out of every comparison of reads.
bool volatile_tag(WORD tag);
// Tags whose value the module keeps for the whole process (in setscan.ini):
// the device selection and the default page size. A second thread's driver
// never sets them, and the reads that two drivers keep apart leave them out.
bool process_wide_tag(WORD tag);

// ---- a run (runner.cpp) ----

// Step lists: "1-87", "3,17,40-45".
std::vector<int> parse_steps(const std::string &text);
std::string steps_text(const std::vector<int> &steps);
// A whole seed's steps: from 400 to 1000, as the seed says.
int seed_steps(uint64_t seed);
// The command line that replays the steps of the seed.
std::string replay_line(uint64_t seed, const std::vector<int> &steps, ActionSet set);
// The options of the command lines that replay and shrink under the set.
std::string set_option(ActionSet set);
// What a failed check prints: the seed, the step, the check with its
// detail, the last steps and the replay of the steps run up to the failure.
std::string failure_report(uint64_t seed, ActionSet set, int step, const std::string &check, const std::string &detail,
                           const std::vector<std::string> &lastSteps, const std::vector<int> &run);

struct RunResult {
    bool failed = false;
    int step = 0;       // the step that failed (0: the checks at the end)
    std::string check;
    std::string report; // seed, step, last actions, replay
};
// Runs the steps of the seed, in order, then the checks of the end.
RunResult run_steps(uint64_t seed, const std::vector<int> &steps, ActionSet set);

// fuzz.cpp: seeds in child processes for a time, and the shrink of a failure.
int fuzz_main(uint64_t firstSeed, int stride, int seconds);
int shrink_main(uint64_t seed, const std::vector<int> &steps, ActionSet set);
