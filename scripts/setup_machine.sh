#!/usr/bin/env bash
# Makes a fresh Debian machine ready to build and run the package: the i386
# architecture, Wine, the mingw-w64 cross compiler, cmake, the googletest
# source and Xvfb, and, where the kernel cannot run 32-bit programs, QEMU's
# user-mode emulator registered for i386 executables. Installs only what is
# missing; a machine that has everything is left as it is.
set -euo pipefail

say() { printf '== %s\n' "$*" >&2; }

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}
# ---- packages -----------------------------------------------------------

missing_packages() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
    done
}

apt_updated=
apt_install() {
    [ $# -gt 0 ] || return 0
    if [ -z "$apt_updated" ]; then
        as_root apt-get update -qq
        apt_updated=1
    fi
    say "installing $*"
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

# The address of the Debian mirror that the machine's own apt sources use for
# suite $1 (an http or https URI of a "deb" entry): one-line entries of
# sources.list and *.list, deb822 stanzas of *.sources (those not disabled).
# Answers nothing when there is none. $2 is the apt folder (/etc/apt).
debian_mirror() {
    local suite=$1 etc=${2:-/etc/apt} f
    {
        for f in "$etc/sources.list" "$etc"/sources.list.d/*.list; do
            [ -f "$f" ] || continue
            awk -v suite="$suite" '
                { sub(/#.*/, "") }
                $1 == "deb" {
                    i = 2
                    if ($i ~ /^\[/) { while (i < NF && $i !~ /\]$/) i++; i++ }
                    if ($(i + 1) == suite) print $i
                }' "$f"
        done
        for f in "$etc"/sources.list.d/*.sources; do
            [ -f "$f" ] || continue
            awk -v suite="$suite" '
                function words(s) { gsub(/[ \t]+/, " ", s); return " " s " " }
                function stanza_end(   u, i, n) {
                    n = split(uris, u, " ")
                    if (words(types) ~ / deb / && index(words(suites), " " suite " ") && tolower(enabled) != "no")
                        for (i = 1; i <= n; i++) print u[i]
                    types = suites = uris = enabled = key = ""
                }
                /^#/ { next }
                /^[ \t]*$/ { stanza_end(); next }
                /^[ \t]/ { if (key == "uris") uris = uris " " $0; else if (key == "suites") suites = suites " " $0; next }
                {
                    key = tolower(substr($0, 1, index($0, ":") - 1))
                    value = substr($0, index($0, ":") + 1)
                    if (key == "types") types = value
                    else if (key == "suites") suites = value
                    else if (key == "uris") uris = value
                    else if (key == "enabled") { enabled = value; gsub(/[ \t]/, "", enabled) }
                }
                END { stanza_end() }' "$f"
        done
    } | awk '/^https?:\/\// && !found { print; found = 1 }'
}

# 32-bit programs need either the kernel's 32-bit support or a user-mode
# emulator registered for i386 executables. The emulator must be QEMU 8 or
# later: older ones track guest pages one by one and take minutes to start Wine.
ensure_i386_execution() {
    if /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
        return 0
    fi
    local qemu=/usr/bin/qemu-i386-static
    local major=0
    if [ -x "$qemu" ]; then
        major=$("$qemu" --version | sed -n 's/.*version \([0-9]*\).*/\1/p' | head -1)
    fi
    if [ "${major:-0}" -lt 8 ]; then
        local codename
        codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
        if [ "$codename" = bookworm ] && ! grep -rqs bookworm-backports /etc/apt/sources.list /etc/apt/sources.list.d; then
            local mirror
            mirror=$(debian_mirror bookworm)
            if [ -z "$mirror" ]; then
                echo "no Debian mirror for bookworm in /etc/apt/sources.list or /etc/apt/sources.list.d/:" \
                    "add one, or install qemu-user-static 8 or later from bookworm-backports yourself" >&2
                exit 1
            fi
            echo "deb $mirror bookworm-backports main" |
                as_root tee /etc/apt/sources.list.d/de550-backports.list >/dev/null
            apt_updated=
        fi
        if [ -z "$apt_updated" ]; then
            as_root apt-get update -qq
            apt_updated=1
        fi
        say "installing a user-mode emulator for 32-bit programs"
        if [ "$codename" = bookworm ]; then
            DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends \
                -t bookworm-backports qemu-user-static >/dev/null
        else
            DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends \
                qemu-user-static >/dev/null
        fi
    fi
    local binfmt=/proc/sys/fs/binfmt_misc
    [ -e "$binfmt/register" ] || as_root mount -t binfmt_misc binfmt_misc "$binfmt"
    # Registered with F so that the emulator is opened once, here.
    [ ! -e "$binfmt/qemu-i386" ] || echo -1 | as_root tee "$binfmt/qemu-i386" >/dev/null
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$qemu"':F' |
        as_root tee "$binfmt/register" >/dev/null
    /lib/ld-linux.so.2 --version >/dev/null 2>&1 || { echo "cannot run 32-bit programs here" >&2; exit 1; }
}

ensure_packages() {
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        say "adding the i386 architecture"
        as_root dpkg --add-architecture i386
        apt_updated=
    fi
    # shellcheck disable=SC2046
    apt_install $(missing_packages wine wine32:i386 g++-mingw-w64-i686 cmake make googletest xvfb xauth)
    ensure_i386_execution
}

ensure_packages
