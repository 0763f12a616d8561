#!/usr/bin/env bash
# scripts/wine_test.sh's rule for a Wine start that stands still, with
# `wine` and `wineserver` commands of this test's own on the PATH: a start
# that prints nothing and uses no CPU time is made again once in a fresh
# prefix; a second such start fails the entry; a program that has printed
# is never started again, whether it then fails or goes quiet for longer
# than the watch allows.
set -euo pipefail

runner=$(cd "$(dirname "$0")/.." && pwd)/wine_test.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-in wine: the n-th start does the n-th word of $PLAN.
#   hang   prints nothing, uses no CPU time, never ends
#   list   prints a test listing
#   pass   prints a passing run
#   fail   prints a run whose test fails, ends with status 1
#   quiet  prints its first line, then nothing for 3 s, then passes
mkdir -p "$work/bin"
cat >"$work/bin/wine" <<'EOF'
#!/usr/bin/env bash
n=$(($(wc -l <"$CALLS") + 1))
echo "$*" >>"$CALLS"
set -- $PLAN
shift $((n - 1))
case "${1:-none}" in
hang) exec sleep 600 ;;
list) printf 'Suite.\n  Test\n' ;;
pass) printf '[ RUN      ] Suite.Test\n[  PASSED  ] 1 test.\n' ;;
fail) printf '[ RUN      ] Suite.Test\n[  FAILED  ] Suite.Test\n'; exit 1 ;;
quiet) printf '[ RUN      ] Suite.Test\n'; sleep 3; printf '[  PASSED  ] 1 test.\n' ;;
*) echo "wine started more often than planned" >&2; exit 3 ;;
esac
EOF
printf '#!/bin/sh\nexit 0\n' >"$work/bin/wineserver"
chmod +x "$work/bin/wine" "$work/bin/wineserver"
mkdir -p "$work/prefix"
echo registry >"$work/prefix/system.reg"

passed=0 failures=0
# check <name> <plan> <expected status> <expected starts> <text the output holds>
check() {
    local name=$1 plan=$2 want=$3 starts=$4 text=$5 status=0
    : >"$work/calls.$name"
    PATH=$work/bin:$PATH WINEPREFIX=$work/prefix DE550_TEST_TEMPLATE= DE550_TEST_PREFIXES=$work/tests \
        DE550_WINE_STALL=2 CALLS=$work/calls.$name PLAN=$plan \
        "$runner" "$name" program.exe >"$work/out.$name" 2>&1 || status=$?
    local got
    got=$(wc -l <"$work/calls.$name")
    if [ "$status" != "$want" ] || [ "$got" != "$starts" ] || ! grep -q -- "$text" "$work/out.$name"; then
        echo "FAILED $name: status $status (want $want), $got starts (want $starts), output:"
        sed 's/^/    /' "$work/out.$name"
        failures=$((failures + 1))
    else
        echo "ok     $name"
        passed=$((passed + 1))
    fi
}

check stalled-boot-restarts "hang list pass" 0 3 "stood still for 2 s"
check stalled-run-restarts "list hang pass" 0 3 "PASSED"
check stalled-twice-fails "hang hang" 1 2 "stood still again"
check failing-test-not-rerun "list fail" 1 2 "FAILED  \] Suite.Test"
check quiet-test-not-restarted "list quiet" 0 2 "PASSED"
# What a restart leaves: the entry's prefix made again from the template.
if [ -f "$work/tests/stalled-boot-restarts/system.reg" ]; then
    passed=$((passed + 1))
else
    echo "FAILED: no prefix after a restart"
    failures=$((failures + 1))
fi

echo "$passed passed, $failures failed"
[ "$failures" = 0 ]
