// The run of a seed: the table of actions with their weights, the steps
// drawn and run in order with the checks after each, the checks of the
// end, and the report of a failed check with the replay that runs only the
// steps named. The program's tests run a fixed set of seeds; given a seed
// on its command line it runs that seed, and `--fuzz` or `--shrink` runs
// the fuzz.cpp modes.
#include "random_app.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "ini_fixture.h"
#include "isisrt_hooks.h"

namespace {

// ---- the actions ----

const Action kActions[] = {
    {"set-choice", 14, act_set_choice},
    {"set-outside", 6, act_set_outside},
    {"set-other-type", 3, act_set_other_type},
    {"set-odd", 4, act_set_odd},
    {"get", 8, act_get},
    {"choice-read", 6, act_choice_read},
    {"place", 5, act_place},
    {"resolution", 5, act_resolution},
    {"page-size", 5, act_page_size},
    {"area", 5, act_area},
    {"orientation", 4, act_orientation},
    {"colour-mode", 4, act_colour_mode},
    {"duplex", 3, act_duplex},
    {"scan-ahead", 2, act_scan_ahead},
    {"page", 7, act_page},
    {"page-cancelled", 2, act_page_cancelled},
    {"pages-ahead", 2, act_pages_ahead},
    {"settings-file", 4, act_settings_file},
    {"preference", 1, act_preference},
    {"settings-dialog", 1, act_settings_dialog},
    {"area-dialog", 1, act_area_dialog},
    {"about-dialog", 1, act_about_dialog},
    {"settings-area-dialog", 1, act_settings_area_dialog},
    {"modeless-dialog", 1, act_modeless_dialog},
    {"driver-again", 1, act_driver_again},
    {"module-again", 1, act_module_again},
    {"second-thread", 3, act_second_thread, kThreads},
    {"end-elsewhere", 3, act_end_elsewhere, kThreads},
};

// The seeds of the test run, each with its steps and an entry of its own.
// A seed that fails for a fault not mended yet waits with the fault's name;
// it joins the run once its fault text is removed, and DE550_PENDING_SEEDS=1
// runs it all the same. A seed whose failure comes too late in its run for
// the test run's time runs the shrunk steps of that failure alone.
struct Seed {
    uint64_t seed;
    int steps;
    const char *pending;        // the fault it fails with, or null
    const char *only = nullptr; // the shrunk steps of a failure at step `steps`, run alone
    ActionSet set = kOneThread;
};
const Seed kSeeds[] = {
    {9, 120, nullptr},
    {10, 120, nullptr},
    {18, 120, nullptr},
    {22, 120, nullptr},
    {35, 120, nullptr},
    {37, 120, nullptr},
    {15, 55, nullptr},
    {19, 32, nullptr},
    {425, 30, nullptr},
    {360, 14, nullptr},
    {302, 72, nullptr},
    {469, 39, nullptr},
    {552237, 454, nullptr, "410,447,451,454"},
    {562996, 615, nullptr, "585,592,609-610,615", kThreads},
    {568142, 412, "a save right after a restore writes another ImageLength"},
    {349, 76, nullptr},
    // With the second thread and the ends from another thread.
    {1043, 60, nullptr, nullptr, kThreads},
    {1411, 60, nullptr, nullptr, kThreads},
};

// The command line's run: a seed, and the steps (all of the seed's by default).
struct CommandLine {
    bool given = false;
    uint64_t seed = 0;
    ActionSet set = kThreads;
    std::string steps;
    int seconds = 0; // no step begins after this long (0: no limit)
} g_commandLine;

App *g_app = nullptr;

// A failed expectation inside a helper (the dialog harness's watchdog, a
// read that a helper expects to answer) is a failed check of the step.
class ExpectationsToTheStep : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult &result) override
    {
        if (result.failed() && g_app)
            g_app->fail("expectation", result.message());
    }
};

// The checks of the end: the module freed and unmapped, and the process
// holding about what it held before the first step.
void end_checks(App &app, const Holdings &before)
{
    app.free_module();
    if (app.failed())
        return;
    check_holdings(app, before, holdings());
}

// Before the baseline: pages, dialogs, preferences saved over each other
// and a new driver, then no preference left and the module freed, so that
// what the first use of each fills (the loader's, Wine's and the run
// time's caches: system pens and brushes, a box's icon, the preview's
// cursors) is not counted as growth, and every seed starts from the same
// state. The dialogs run with a few draws, so that each way through them
// (Area... pressed or not) has been taken. Nothing that a step changes
// stays: the sequence is the same for every seed.
void warm_up(App &app)
{
    static const ActionFn kOnce[] = {act_page, act_page_cancelled, act_pages_ahead};
    static const ActionFn kEachWay[] = {act_settings_dialog,      act_area_dialog,     act_about_dialog,
                                        act_settings_area_dialog, act_modeless_dialog, act_preference};
    if (!app.load())
        return;
    Rng rng(0);
    for (ActionFn run : kOnce) {
        run(app, rng);
        if (app.failed())
            return;
    }
    for (uint64_t draw = 0; draw < 3; ++draw) {
        Rng ways(draw);
        for (ActionFn run : kEachWay) {
            run(app, ways);
            if (app.failed())
                return;
        }
    }
    act_driver_again(app, rng);
    if (app.failed())
        return;
    preferences_clear(app);
    app.free_module();
}

std::string seed_text(uint64_t seed) { return std::to_string(static_cast<unsigned long long>(seed)); }

} // namespace

const Action &draw_action(Rng &rng, ActionSet set)
{
    int total = 0;
    for (const Action &a : kActions)
        if (a.set <= set)
            total += a.weight;
    LONG at = rng.below(total);
    for (const Action &a : kActions) {
        if (a.set > set)
            continue;
        if (at < a.weight)
            return a;
        at -= a.weight;
    }
    return kActions[0];
}

const Action &draw_action_beside(Rng &rng)
{
    for (;;) {
        const Action &a = draw_action(rng, kOneThread);
        if (a.run != act_driver_again && a.run != act_module_again)
            return a;
    }
}

std::vector<int> parse_steps(const std::string &text)
{
    std::vector<int> steps;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        const size_t dash = part.find('-');
        const int first = atoi(part.c_str());
        const int last = dash == std::string::npos ? first : atoi(part.c_str() + dash + 1);
        for (int s = first; s <= last && s > 0; ++s)
            steps.push_back(s);
    }
    return steps;
}

std::string steps_text(const std::vector<int> &steps)
{
    std::string out;
    for (size_t i = 0; i < steps.size();) {
        size_t j = i;
        while (j + 1 < steps.size() && steps[j + 1] == steps[j] + 1)
            ++j;
        out += (out.empty() ? "" : ",") + std::to_string(steps[i]);
        if (j > i)
            out += "-" + std::to_string(steps[j]);
        i = j + 1;
    }
    return out;
}

int seed_steps(uint64_t seed)
{
    Rng rng(seed ^ 0x5EEDull);
    return rng.between(400, 1000);
}

std::string set_option(ActionSet set) { return set == kOneThread ? " --one-thread" : ""; }

std::string replay_line(uint64_t seed, const std::vector<int> &steps, ActionSet set)
{
    return "./run fuzz --replay " + seed_text(seed) + " " + steps_text(steps) + set_option(set);
}

std::string failure_report(uint64_t seed, ActionSet set, int step, const std::string &check, const std::string &detail,
                           const std::vector<std::string> &lastSteps, const std::vector<int> &run)
{
    std::string out = "random_app: seed " + seed_text(seed) + ": " +
                      (step ? "step " + std::to_string(step) : std::string("the end")) + " failed the check " +
                      check + "\n  " + detail + "\n  the last steps:\n";
    for (const std::string &line : lastSteps)
        out += "  " + line + "\n";
    out += "  replay: " + replay_line(seed, run, set) + "\n";
    out += "  shrink: " + std::string("./run fuzz --shrink ") + seed_text(seed) + " " + steps_text(run) +
           set_option(set) + "\n";
    return out;
}

RunResult run_steps(uint64_t seed, const std::vector<int> &steps, ActionSet set)
{
    IniSectionGuard selection("DE550");
    selection.set("Model", "Dezode QJ w/flatbed");
    selection.set("Connection", "None");
    RunResult result;
    App app(seed, set);
    g_app = &app;
    if (!app.hooks.ok()) {
        result.failed = true;
        result.check = "simulator";
        result.report = "random_app: DOV.dll and its hooks are not installed";
        g_app = nullptr;
        return result;
    }
    app.hooks.reset();
    app.hooks.clearPageList();
    DialogHarnessScreenshotsTo("");
    app.begin_step(0, "warm-up");
    warm_up(app);
    const Holdings before = holdings();
    if (!app.failed())
        app.load();
    app.end_step();
    const DWORD start = GetTickCount();
    for (int step : steps) {
        if (app.failed())
            break;
        if (g_commandLine.seconds && GetTickCount() - start > DWORD(g_commandLine.seconds) * 1000) {
            printf("random_app: seed %s: the time ran out before step %d\n", seed_text(seed).c_str(), step);
            break;
        }
        // The stand-ins' journals and records, which no check reads, kept
        // from growing (no language file is installed: no translation goes).
        if (app.hooks.clearJournal)
            app.hooks.clearJournal();
        PixTestReset();
        PixLocTestReset();
        Rng rng(step_seed(seed, step));
        const Action &action = draw_action(rng, set);
        app.begin_step(step, action.name);
        if (app.ready())
            action.run(app, rng);
        else
            app.load();
        app.end_step();
    }
    if (!app.failed()) {
        preferences_clear(app);
        app.begin_step(0, "end");
        end_checks(app, before);
        app.end_step();
    }
    if (app.failed()) {
        const Failure f = app.failures().front();
        result.failed = true;
        result.step = app.step();
        result.check = f.check;
        result.report = failure_report(seed, set, result.step, f.check, f.detail, app.last_steps(), app.steps_run());
        printf("\n%s", result.report.c_str());
        fflush(stdout);
    }
    g_app = nullptr;
    return result;
}

// ---- the tests ----

class FixedSeed : public ::testing::TestWithParam<Seed> {};

TEST_P(FixedSeed, RunsWithEveryCheckHeld)
{
    const Seed &s = GetParam();
    if (s.pending && !getenv("DE550_PENDING_SEEDS"))
        GTEST_SKIP() << "mend pending: " << s.pending;
    std::vector<int> steps = s.only ? parse_steps(s.only) : std::vector<int>();
    for (int step = 1; !s.only && step <= s.steps; ++step)
        steps.push_back(step);
    const RunResult r = run_steps(s.seed, steps, s.set);
    EXPECT_FALSE(r.failed) << r.report;
}

INSTANTIATE_TEST_SUITE_P(Seeds, FixedSeed, ::testing::ValuesIn(kSeeds),
                         [](const ::testing::TestParamInfo<Seed> &info) { return "seed" + seed_text(info.param.seed); });

// The seed of the command line: --seed=N [--steps=LIST] [--seconds=N]
// [--one-thread].
TEST(RandomApp, SeedOfTheCommandLine)
{
    if (!g_commandLine.given)
        GTEST_SKIP() << "no --seed given";
    std::vector<int> steps = parse_steps(g_commandLine.steps);
    if (g_commandLine.steps.empty())
        for (int s = 1, n = seed_steps(g_commandLine.seed); s <= n; ++s)
            steps.push_back(s);
    const RunResult r = run_steps(g_commandLine.seed, steps, g_commandLine.set);
    EXPECT_FALSE(r.failed) << "the check " << r.check << " failed";
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    bool fuzz = false, shrink = false;
    int stride = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char *name) { return a.compare(0, strlen(name), name) == 0 ? a.substr(strlen(name)) : std::string(); };
        if (!value("--seed=").empty()) {
            g_commandLine.given = true;
            g_commandLine.seed = strtoull(value("--seed=").c_str(), nullptr, 10);
        } else if (!value("--steps=").empty()) {
            g_commandLine.steps = value("--steps=");
        } else if (!value("--seconds=").empty()) {
            g_commandLine.seconds = atoi(value("--seconds=").c_str());
        } else if (!value("--stride=").empty()) {
            stride = atoi(value("--stride=").c_str());
        } else if (a == "--one-thread") {
            g_commandLine.set = kOneThread;
        } else if (a == "--fuzz") {
            fuzz = true;
        } else if (a == "--shrink") {
            shrink = true;
        }
    }
    if (fuzz)
        return fuzz_main(g_commandLine.seed, stride, g_commandLine.seconds);
    if (shrink)
        return shrink_main(g_commandLine.seed, parse_steps(g_commandLine.steps), g_commandLine.set);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ExpectationsToTheStep);
    return RUN_ALL_TESTS();
}
