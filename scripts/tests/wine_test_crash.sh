#!/usr/bin/env bash
# scripts/wine_test.sh with a program that faults on purpose, under the real
# Wine and the run's test prefix: each fault ends its entry within seconds
# (no debugger left waiting), fails it, and leaves the fault's address and
# module in the entry's log, also where Wine itself would pass over it (a
# window procedure under a hook, a timer procedure). Faults that Wine takes
# on purpose (its probes of bad memory) let the program go on.
#
#   wine_test_crash.sh <crash_probe.exe>
set -euo pipefail

runner=$(cd "$(dirname "$0")/.." && pwd)/wine_test.sh
probe=$1
# Far below ctest's time-out of an entry, far above a Wine start under emulation.
limit=${DE550_CRASH_LIMIT:-120}

failures=0
status= took= log=
# run <test>: the probe's test through the runner, its status, time and log.
run() {
    local test=$1 started=$SECONDS
    local name=crash_probe.${test#Crash.}
    status=0
    timeout $((limit + 30)) "$runner" "$name" "$probe" "--gtest_filter=$test" >/dev/null 2>&1 || status=$?
    took=$((SECONDS - started))
    log=${DE550_TEST_PREFIXES:-$WINEPREFIX.tests}/$name.out/run
}

# check <test> <text the log holds>: the test ends failed, in time, with that text.
check() {
    local test=$1 text=$2
    run "$test"
    if [ "$status" = 0 ] || [ "$took" -gt "$limit" ] || grep -q 'PASSED' "$log" || ! grep -Eq -- "$text" "$log"; then
        echo "FAILED $test: status $status, $took s (at most $limit), log:"
        sed 's/^/    /' "$log"
        failures=$((failures + 1))
    else
        echo "ok     $test: status $status in $took s"
    fi
}

# passes <test>: the test ends passed, in time, with no crash line.
passes() {
    local test=$1
    run "$test"
    if [ "$status" != 0 ] || [ "$took" -gt "$limit" ] || ! grep -q 'PASSED' "$log" || grep -Eq 'crash:|crash_probe:' "$log"; then
        echo "FAILED $test: status $status, $took s (at most $limit), log:"
        sed 's/^/    /' "$log"
        failures=$((failures + 1))
    else
        echo "ok     $test: passed in $took s"
    fi
}

# (The exception's code is the emulator's to tell: under QEMU a page fault
# can arrive as an illegal instruction.)
in_probe='crash: unhandled exception 0x[0-9a-f]{8} .*at 0x[0-9a-f]+ in crash_probe\.exe\+0x[0-9a-f]+, thread'
check Crash.OnMainThread "$in_probe"
check Crash.OnItsOwnThread "$in_probe"
check Crash.StackOverflow "$in_probe"
check Crash.UnderHook "$in_probe"
check Crash.InTimer "$in_probe"
passes Crash.Probes
# Without the program's own filter the prefix's rule alone ends it: Wine's
# own line names the address.
check Crash.Raw 'Unhandled .* at address [0-9A-Fa-f]+'

[ "$failures" = 0 ]
