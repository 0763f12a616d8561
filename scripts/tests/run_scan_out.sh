#!/usr/bin/env bash
# `./run scan` started in a folder of its own: a relative --out is a folder
# from there, and the summary names it as given, as it does an absolute one.
#
# The other entries run beside this one from the same build, so `./run scan`
# writes nothing of it: it runs in a build folder of this test's own, whose
# bin is the build's (read only), with a `cmake` of the test's own on the
# PATH that builds nothing, and makes and installs into a Wine prefix of its
# own there.
#
#   run_scan_out.sh <build folder>
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
work=$(mktemp -d)
trap 'WINEPREFIX=$work/build/wineprefix wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
mkdir -p "$work/here" "$work/build" "$work/tools"
ln -s "$build/bin" "$work/build/bin"
printf '#!/bin/sh\nexit 0\n' >"$work/tools/cmake"
chmod +x "$work/tools/cmake"
export DE550_BUILD_DIR=$work/build PATH=$work/tools:$PATH

failures=0
# check <what> <output file> <file that must exist> <summary line>
check() {
    local what=$1 output=$2 file=$3 summary=$4
    if [ ! -f "$file" ] || ! tr -d '\r' <"$output" | grep -qxF -- "$summary"; then
        echo "FAILED $what: want $file and the line \"$summary\"; output:"
        sed 's/^/    /' "$output"
        failures=$((failures + 1))
    else
        echo "ok     $what"
    fi
}

(cd "$work/here" && "$top/run" scan --dpi 100 --out scans >"$work/relative" 2>&1) || true
check "relative --out" "$work/relative" "$work/here/scans/page1-front.tif" "1 file in scans"
[ ! -e "$build/bin/scans" ] || { echo "FAILED relative --out: also written under the build's bin folder"; failures=$((failures + 1)); }

(cd "$work/here" && "$top/run" scan --dpi 100 --out "$work/abs" >"$work/absolute" 2>&1) || true
check "absolute --out" "$work/absolute" "$work/abs/page1-front.tif" "1 file in $work/abs"

[ "$failures" = 0 ]
