#!/usr/bin/env bash
# scripts/wine_test.sh with a program that faults on purpose, under the real
# Wine and the run's test prefix: each fault ends its entry within seconds
# (no debugger left waiting), fails it, and leaves the fault's address and
# module in the entry's log.
#
#   wine_test_crash.sh <crash_probe.exe>
set -euo pipefail

runner=$(cd "$(dirname "$0")/.." && pwd)/wine_test.sh
probe=$1
# Far below ctest's time-out of an entry, far above a Wine start under emulation.
limit=${DE550_CRASH_LIMIT:-120}

failures=0
# check <test> <text the log holds>
check() {
    local test=$1 text=$2 status=0 started=$SECONDS
    local name=crash_probe.${test#Crash.}
    timeout $((limit + 30)) "$runner" "$name" "$probe" "--gtest_filter=$test" >/dev/null 2>&1 || status=$?
    local took=$((SECONDS - started))
    local log=${DE550_TEST_PREFIXES:-$WINEPREFIX.tests}/$name.out/run
    if [ "$status" = 0 ] || [ "$took" -gt "$limit" ] || grep -q 'PASSED' "$log" || ! grep -Eq -- "$text" "$log"; then
        echo "FAILED $test: status $status, $took s (at most $limit), log:"
        sed 's/^/    /' "$log"
        failures=$((failures + 1))
    else
        echo "ok     $test: status $status in $took s"
    fi
}

# (The exception's code is the emulator's to tell: under QEMU a page fault
# can arrive as an illegal instruction.)
check Crash.OnMainThread 'crash: unhandled exception 0x[0-9a-f]{8} .*at 0x[0-9a-f]+ in crash_probe\.exe\+0x[0-9a-f]+, thread'
check Crash.OnItsOwnThread 'crash: unhandled exception 0x[0-9a-f]{8} .*at 0x[0-9a-f]+ in crash_probe\.exe\+0x[0-9a-f]+, thread'
# Without the program's own filter the prefix's rule alone ends it: Wine's
# own line names the address.
check Crash.Raw 'Unhandled .* at address [0-9A-Fa-f]+'

[ "$failures" = 0 ]
