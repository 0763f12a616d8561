#!/usr/bin/env bash
# Runs one test program under Wine in a prefix and a wineserver of its own,
# so that programs that set registry values, setscan.ini keys or installed
# files can run side by side.
#
#   wine_test.sh <name> <program.exe> [--gtest_filter=<part>]
#
# A GTEST_FILTER in the environment picks tests as GoogleTest does; for an
# entry that runs one part of a program (its own --gtest_filter), the tests
# run are those of the part that the GTEST_FILTER also picks.
#
# The prefix is <installed prefix>.tests/<name>, made afresh from the
# installed prefix ($WINEPREFIX, which ./run prepares): Wine's own binaries,
# which no test writes, are hard links; everything else (registry, INI files,
# the package's installed files) is copied.
set -euo pipefail

name=$1
shift
master=${WINEPREFIX:?the installed Wine prefix (./run test sets it)}
own=$master.tests/$name
# Written by ./run when the installed prefix was made: what is older than it
# is Wine's own.
booted=$master.booted

rm -rf "$own"
mkdir -p "$(dirname "$own")"
if [ -f "$booted" ]; then
    cp -al "$master" "$own"
    (cd "$master" && find . -type f \( -newer "$booted" -o ! \( -iname '*.dll' -o -iname '*.exe' \
        -o -iname '*.nls' -o -iname '*.sys' -o -iname '*.drv' -o -iname '*.vxd' -o -iname '*.ocx' \
        -o -iname '*.cpl' -o -iname '*.acm' -o -iname '*.tlb' -o -iname '*.ds' -o -iname '*.mod' \) \) -print0) |
        (cd "$master" && xargs -0 -r cp -p --remove-destination --parents -t "$own")
else
    cp -a "$master" "$own"
fi

export WINEPREFIX=$own
stop_server() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_server EXIT
# A server that stays until the end (one that lingers only a few seconds
# after Wine's start-up programs end can leave under the test's first
# call), ready when the command returns; then Wine's own services, detached
# from the test's output: started by the test they would hold ctest's pipe open.
wineserver -p </dev/null >/dev/null 2>&1
wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1

program=$1
shift
part=
case "${1-}" in --gtest_filter=*) part=$1 ;; esac
if [ -n "${GTEST_FILTER:-}" ] && [ -n "$part" ]; then
    # "Suite." lines, then "  Test" lines; comments after a '#'.
    listed() {
        wine "$program" --gtest_list_tests "$1" </dev/null 2>/dev/null | tr -d '\r' |
            awk '/^[^ ]/ { suite = $1; next } /^  / { print suite $1 }' | sort
    }
    picked=$(comm -12 <(listed "$part") <(listed "--gtest_filter=$GTEST_FILTER") | paste -sd: -)
    set -- "--gtest_filter=${picked:-NONE.NONE}"
fi
wine "$program" "$@"
