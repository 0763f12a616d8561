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
# The prefix is <tests folder>/<name>, made afresh from the run's test
# template ($DE550_TEST_TEMPLATE, which ./run test prepares; without it the
# installed prefix $WINEPREFIX): Wine's own binaries, which no test writes,
# are hard links; everything else (registry, INI files, the package's
# installed files) is copied.
#
# Wine's start-up in the new prefix (wineboot, services.exe) runs under a
# listing of the program's tests; then the program runs. Their output goes
# to files, the run's passed on as it grows, not to the caller's pipe:
# Wine's services inherit the first program's handles and outlive it until
# the server ends.
#
# A Wine start that makes no progress (no output and no CPU time used by any
# process of the prefix for $DE550_WINE_STALL seconds, 30 by default, before
# the program's first line) is ended, and the prefix and its server are made
# again once. A program that has printed its first line is never run again.
set -euo pipefail

name=$1
shift
master=${WINEPREFIX:?the installed Wine prefix (./run test sets it)}
template=${DE550_TEST_TEMPLATE:-$master}
own=${DE550_TEST_PREFIXES:-$master.tests}/$name
stall=${DE550_WINE_STALL:-30}
# Written when the template was made from a booted prefix: what is older
# than it is Wine's own.
booted=$template.booted


export WINEPREFIX=$own

# The processes of this prefix: its server and every Wine process that it
# started, wherever they were reparented (Wine's loader or server, or the
# emulator that runs them; not this script's own helpers).
prefix_pids() {
    local env pid
    for env in $(grep -lzx "WINEPREFIX=$own" /proc/[0-9]*/environ 2>/dev/null); do
        pid=${env#/proc/}
        pid=${pid%/environ}
        case "$(readlink "/proc/$pid/exe" 2>/dev/null)" in */wine* | */qemu-*) echo "$pid" ;; esac
    done
}

# User and system clock ticks of the Wine processes of this prefix (not of
# its server, which keeps ticking while it waits).
prefix_cpu() {
    local pid sum=0 stat
    for pid in $(prefix_pids); do
        case "$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")" in *wineserver*) continue ;; esac
        stat=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
        stat=${stat##*) }
        set -- $stat
        sum=$((sum + ${12} + ${13}))
    done
    echo "$sum"
}

make_prefix() {
    # What a run of this entry that was ended from outside left running.
    local left
    left=$(prefix_pids)
    [ -z "$left" ] || kill -KILL $left 2>/dev/null || true
    rm -rf "$own"
    mkdir -p "$(dirname "$own")"
    if [ -f "$booted" ]; then
        cp -al "$template" "$own"
        (cd "$template" && find . -type f \( -newer "$booted" -o ! \( -iname '*.dll' -o -iname '*.exe' \
            -o -iname '*.nls' -o -iname '*.sys' -o -iname '*.drv' -o -iname '*.vxd' -o -iname '*.ocx' \
            -o -iname '*.cpl' -o -iname '*.acm' -o -iname '*.tlb' -o -iname '*.ds' -o -iname '*.mod' \) \) -print0) |
            (cd "$template" && xargs -0 -r cp -p --remove-destination --parents -t "$own")
    else
        cp -a "$template" "$own"
    fi
    # Wine finds a prefix's server by the folder's device and inode: a
    # server still running for a removed prefix whose inode this new folder
    # took over would answer for this one, with the other's registry and
    # state. It is ended, and its socket goes with it.
    local base dir
    for base in "/run/user/$(id -u)/wine" "${TMPDIR:-/tmp}/$(cat "$own/wineserver" 2>/dev/null || echo .none)" \
        "/tmp/.wine-$(id -u)"; do
        dir=$base/server-$(stat -c %D "$own")-$(printf %x "$(stat -c %i "$own")")
        if [ -e "$dir/socket" ]; then
            echo "wine_test.sh: $name: a server of a removed prefix answers at $dir; ending it" >&2
            WINEPREFIX=$own wineserver -k >/dev/null 2>&1 || true
            rm -rf "$dir"
        fi
    done
}

stop_server() {
    wineserver -k >/dev/null 2>&1 || true
    # What the server could not reach (a process stuck before it connected).
    local pid left
    left=$(prefix_pids)
    [ -z "$left" ] || kill -KILL $left 2>/dev/null || true
}

# Where the run has a display, the entry gets an X server of its own: the
# dialogs of entries that run side by side would otherwise take the keyboard
# focus from each other. Xvfb picks a free display and writes its number
# once it takes connections.
display_pid=
start_display() {
    [ -n "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1 || return 0
    local fifo number
    fifo=$(mktemp -u "${TMPDIR:-/tmp}/de550-display.XXXXXX")
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" </dev/null >/dev/null 2>&1 &
    display_pid=$!
    number=$(timeout 30 head -n 1 "$fifo" || true)
    rm -f "$fifo"
    if [ -z "$number" ]; then
        echo "wine_test.sh: $name: no X server of its own; the run's display serves" >&2
        return 0
    fi
    export DISPLAY=":$number"
}
stop_display() {
    [ -z "$display_pid" ] || kill "$display_pid" 2>/dev/null || true
}
trap 'stop_server; stop_display' EXIT

# A server that stays until the end (one that lingers only a few seconds
# after Wine's start-up programs end can leave under the test's first call),
# detached, ready when the command returns.
start_server() {
    wineserver -p </dev/null >/dev/null 2>&1
}

start_display
make_prefix
start_server

restarted=
# guarded <log> <wine arguments...>: runs wine with its output in <log>,
# passed on to stdout as it grows when $follow is set; answers its status.
# Until the first byte of output a start that stands still is made again
# once, in a fresh prefix with a fresh server. The first output and the
# program's end are looked for every tenth of a second, the prefix's CPU
# time once a second.
guarded() {
    local log=$1 follow=${follow:-}
    shift
    while true; do
        : >"$log"
        wine "$@" </dev/null >"$log" 2>&1 &
        local pid=$! tail_pid= last=-1 still=0 cpu ticks=0
        if [ -n "$follow" ]; then
            tail -s 0.1 -n +1 -f --pid=$pid "$log" &
            tail_pid=$!
        fi
        while kill -0 $pid 2>/dev/null && [ ! -s "$log" ]; do
            if [ $((ticks % 10)) -eq 0 ]; then
                cpu=$(prefix_cpu)
                if [ "$cpu" = "$last" ]; then
                    still=$((still + 1))
                else
                    still=0
                    last=$cpu
                fi
                if [ $still -ge "$stall" ]; then
                    break
                fi
            fi
            ticks=$((ticks + 1))
            sleep 0.1
        done
        if [ ! -s "$log" ] && kill -0 $pid 2>/dev/null; then
            # Stood still before its first line.
            kill -KILL $pid 2>/dev/null || true
            stop_server
            wait $pid 2>/dev/null || true
            [ -z "$tail_pid" ] || { kill $tail_pid 2>/dev/null; wait $tail_pid 2>/dev/null; } || true
            if [ -n "$restarted" ]; then
                echo "wine_test.sh: $name: the Wine start stood still again for ${stall} s; giving up" >&2
                return 1
            fi
            echo "wine_test.sh: $name: the Wine start stood still for ${stall} s (no output, no CPU time); starting it again in a fresh prefix with a fresh server" >&2
            restarted=1
            make_prefix
            start_server
            continue
        fi
        local status=0
        wait $pid || status=$?
        [ -z "$tail_pid" ] || wait $tail_pid 2>/dev/null || true
        return $status
    done
}

program=$1
shift
part=
case "${1-}" in --gtest_filter=*) part=$1 ;; esac
logs=$own.out
mkdir -p "$logs"
if [ -z "${GTEST_FILTER:-}" ] || [ -z "$part" ]; then
    # Wine's start-up (wineboot, services.exe) runs under a listing of the
    # program's tests, so that the tests start on a prefix whose services
    # are up: started under the first test, it competes with the test's
    # first window, which waits only a bounded time for Wine's desktop.
    guarded "$logs/boot" "$program" --gtest_list_tests || { cat "$logs/boot"; exit 1; }
else
    # "Suite." lines, then "  Test" lines; comments after a '#'.
    listed() {
        guarded "$logs/list$2" "$program" --gtest_list_tests "$1" || return 1
        tr -d '\r' <"$logs/list$2" | awk '/^[^ ]/ { suite = $1; next } /^  / { print suite $1 }' | sort
    }
    of_part=$(listed "$part" 1)
    of_filter=$(listed "--gtest_filter=$GTEST_FILTER" 2)
    picked=$(comm -12 <(echo "$of_part") <(echo "$of_filter") | paste -sd: -)
    set -- "--gtest_filter=${picked:-NONE.NONE}"
fi
follow=1 guarded "$logs/run" "$program" "$@"
