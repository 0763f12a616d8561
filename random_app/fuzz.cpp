// The fuzz run: seeds one after another, each in a child process of this
// program (a fault or a hang ends only that seed), until the time is up;
// each failure printed with its replay. And the shrink of a failure: runs
// of fewer of its steps, kept while they fail the same check, down to the
// fewest steps that still fail it.
#include "random_app.h"

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "ini_fixture.h"

namespace {

constexpr DWORD kChildMs = 30 * 60 * 1000; // a seed that runs longer has hung

// What a child run of some steps of a seed gave.
struct ChildRun {
    bool passed = false;
    std::string check; // the check that failed: also "crash" and "hang"
    int step = 0;      // the step that failed (or was under way)
    std::string report;
    std::vector<int> run; // the steps it began, up to the failure
};

std::string program_path()
{
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

std::string seed_text(uint64_t seed) { return std::to_string(static_cast<unsigned long long>(seed)); }

// The steps of the list up to and with `last`.
std::vector<int> up_to(const std::vector<int> &steps, int last)
{
    std::vector<int> out;
    for (int s : steps) {
        out.push_back(s);
        if (s == last)
            break;
    }
    return out;
}

// Runs the steps of the seed in a child process whose output goes to a
// file; a child that runs past kChildMs is ended.
ChildRun run_child(uint64_t seed, const std::vector<int> &steps, int seconds, ActionSet set)
{
    static int n = 0;
    const std::string out = temp_path(("random_app_child_" + std::to_string(GetCurrentProcessId()) + "_" +
                                       std::to_string(++n) + ".out").c_str());
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileA(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    std::string command = "\"" + program_path() + "\" --gtest_filter=RandomApp.SeedOfTheCommandLine --seed=" +
                          seed_text(seed) + " --steps=" + steps_text(steps) + set_option(set);
    if (seconds > 0)
        command += " --seconds=" + std::to_string(seconds);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = si.hStdError = file;
    PROCESS_INFORMATION pi = {};
    ChildRun r;
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(file);
        r.check = "child-starts";
        r.report = "random_app: cannot start " + command + ": error " + std::to_string(GetLastError());
        return r;
    }
    CloseHandle(file);
    const bool hung = WaitForSingleObject(pi.hProcess, kChildMs) != WAIT_OBJECT_0;
    if (hung)
        TerminateProcess(pi.hProcess, 4);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    const std::string text = read_file(out);
    DeleteFileA(out.c_str());

    // The report of a failed check: "random_app: seed S: step K failed the check C".
    static const std::regex failed(R"(random_app: seed \d+: (?:step (\d+)|the end) failed the check (\S+))");
    std::smatch m;
    const size_t at = text.find("random_app: seed ");
    if (std::regex_search(text, m, failed)) {
        r.step = m[1].matched ? atoi(m[1].str().c_str()) : 0;
        r.check = m[2].str();
        r.report = text.substr(size_t(m.position(0)));
        r.run = r.step ? up_to(steps, r.step) : steps;
        return r;
    }
    (void)at;
    if (!hung && text.find("[  PASSED  ] 1 test") != std::string::npos && text.find("crash:") == std::string::npos) {
        r.passed = true;
        return r;
    }
    // A fault or a hang: the step under way is the last one begun.
    static const std::regex begun(R"(  step (\d+) ([a-z-]+):)");
    std::string last;
    for (std::sregex_iterator i(text.begin(), text.end(), begun), end; i != end; ++i) {
        r.step = atoi((*i)[1].str().c_str());
        last = (*i)[0].str();
    }
    r.check = hung ? "hang" : "crash";
    r.run = up_to(steps, r.step);
    std::string tail = text.size() > 3000 ? text.substr(text.size() - 3000) : text;
    r.report = "random_app: seed " + seed_text(seed) + ": step " + std::to_string(r.step) + " failed the check " +
               r.check + "\n  the output's end:\n" + tail + "\n  replay: " + replay_line(seed, r.run, set) +
               "\n  shrink: ./run fuzz --shrink " + seed_text(seed) + " " + steps_text(r.run) + set_option(set) + "\n";
    return r;
}

bool fails_the_same(uint64_t seed, const std::vector<int> &steps, ActionSet set, const std::string &check,
                    ChildRun *out)
{
    ChildRun r = run_child(seed, steps, 0, set);
    printf("random_app: shrink: %zu steps: %s\n", steps.size(), r.passed ? "passed" : ("failed " + r.check).c_str());
    if (r.check == "child-starts")
        printf("%s\n", r.report.c_str());
    fflush(stdout);
    if (r.passed || r.check != check)
        return false;
    *out = r;
    return true;
}

} // namespace

int fuzz_main(uint64_t firstSeed, int stride, int seconds)
{
    const DWORD start = GetTickCount();
    const DWORD budget = DWORD(seconds > 0 ? seconds : 60) * 1000;
    int failures = 0, seeds = 0;
    for (uint64_t seed = firstSeed; GetTickCount() - start < budget; seed += uint64_t(stride > 0 ? stride : 1)) {
        std::vector<int> steps;
        for (int s = 1, n = seed_steps(seed); s <= n; ++s)
            steps.push_back(s);
        const int left = int((budget - (GetTickCount() - start)) / 1000) + 1;
        const DWORD began = GetTickCount();
        const ChildRun r = run_child(seed, steps, left, kThreads);
        ++seeds;
        if (r.passed) {
            printf("random_app: seed %s passed (%lu s)\n", seed_text(seed).c_str(),
                   static_cast<unsigned long>((GetTickCount() - began) / 1000));
        } else {
            ++failures;
            printf("%s\n", r.report.c_str());
        }
        fflush(stdout);
    }
    printf("random_app: %d seeds, %d failed\n", seeds, failures);
    return failures ? 1 : 0;
}

// Delta debugging over the steps: a part left out while the rest still
// fails the same check, in ever smaller parts.
int shrink_main(uint64_t seed, const std::vector<int> &steps, ActionSet set)
{
    ChildRun first = run_child(seed, steps, 0, set);
    if (first.passed) {
        printf("random_app: seed %s passes with steps %s: nothing to shrink\n", seed_text(seed).c_str(),
               steps_text(steps).c_str());
        return 1;
    }
    const std::string check = first.check;
    printf("random_app: shrink: seed %s fails the check %s at step %d\n", seed_text(seed).c_str(), check.c_str(),
           first.step);
    std::vector<int> now = first.run;
    ChildRun last = first;
    size_t parts = 2;
    while (now.size() >= 2) {
        bool smaller = false;
        const size_t part = (now.size() + parts - 1) / parts;
        for (size_t from = 0; from < now.size() && !smaller; from += part) {
            std::vector<int> rest(now.begin(), now.begin() + LONG(from));
            rest.insert(rest.end(), now.begin() + LONG(std::min(now.size(), from + part)), now.end());
            if (rest.empty())
                continue;
            ChildRun r;
            if (fails_the_same(seed, rest, set, check, &r)) {
                now = r.run;
                last = r;
                parts = std::max<size_t>(parts - 1, 2);
                smaller = true;
            }
        }
        if (!smaller) {
            if (parts >= now.size())
                break;
            parts = std::min(parts * 2, now.size());
        }
    }
    printf("random_app: seed %s shrunk to %zu steps (%s), the check %s:\n%s\n", seed_text(seed).c_str(), now.size(),
           steps_text(now).c_str(), check.c_str(), last.report.c_str());
    return 0;
}
