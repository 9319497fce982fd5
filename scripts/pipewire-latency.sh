#!/usr/bin/env bash
# Measures the latency command (tools/pulse-latency.cpp: a burst written into the input's pipe to the hit
# count) on PipeWire and on PulseAudio in the same run, so the two figures compare. Debian 12 cannot have
# both servers installed (pipewire-audio-client-libraries removes pulseaudio, which the tests need), so
# PipeWire runs in a minimal Debian 12 root of its own, built with mmdebstrap on first use: pipewire,
# pipewire-pulse and wireplumber with a session bus, in a private runtime folder that the root and this
# machine share at the same path. Its default input is a pipe source (16-bit mono at 22050 samples per
# second, as in the tests' own server), loaded through pipewire-pulse; PulseAudio is the tests' private
# server (tests/support/with-pulse-server.sh). Each figure is taken on a freshly started server: PipeWire's
# pipe source reads only what each cycle needs, so sound written while it slept stays in the pipe and
# delays everything after it.
# Needs root (it builds and enters a chroot); not part of the test command.
# Usage: scripts/pipewire-latency.sh [BUILD FOLDER [ROOT FOLDER]]
#   BUILD FOLDER: where the project was built (default: build); ROOT FOLDER: where the PipeWire root is
#   kept between runs (default: /var/tmp/korvane-pipewire-root).
# Prints the tool's line for each buffer slider position on each server, then the two medians.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "run this as root (it builds and enters a chroot)" >&2; exit 1; }

build=$(cd "${1:-$top/build}" && pwd)
root=${2:-/var/tmp/korvane-pipewire-root}
tool=$build/tools/korvane-pulse-latency
[ -x "$tool" ] || { echo "no $tool: build the project first" >&2; exit 1; }

# This script's own tool, on this machine.
if ! dpkg-query -W -f='${Status}' mmdebstrap 2>/dev/null | grep -q "install ok installed"; then
    apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends mmdebstrap >/dev/null
fi

if [ ! -x "$root/usr/bin/pipewire-pulse" ]; then
    echo "Building a minimal Debian 12 root with PipeWire in $root"
    # The archive this machine installs from; mmdebstrap's default when it has no sources of its own.
    sources=()
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
        [ -s "$f" ] && sources+=("$f")
    done
    rm -rf "$root"
    mmdebstrap --variant=apt --include=pipewire,pipewire-pulse,wireplumber,dbus,pulseaudio-utils --quiet \
        bookworm "$root" "${sources[@]}"
fi
# A root has no logind, without which wireplumber's bluetooth part stops the whole session manager.
mkdir -p "$root/etc/wireplumber/bluetooth.lua.d"
echo '-- no bluetooth: this root has no logind' >"$root/etc/wireplumber/bluetooth.lua.d/90-enable-all.lua"

dir=$(mktemp -d /tmp/korvane-pipewire.XXXXXX)
chmod 700 "$dir"
mounted=()
pids=()

# Whether a server still runs; a zombie waiting for whoever adopted it to reap it counts as stopped.
running() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    # The state follows the command name, which is in parentheses.
    [[ ${stat##*) } != Z* ]]
}

stop_servers() {
    local i pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid=${pids[i]}
        kill "$pid" 2>/dev/null || continue
        for _ in $(seq 100); do
            running "$pid" || break
            sleep 0.02
        done
        if running "$pid"; then kill -9 "$pid" 2>/dev/null || true; fi
    done
    pids=()
}

cleanup() {
    stop_servers
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
    rm -rf "$dir"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP

mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount --rbind /dev "$root/dev" && mounted+=("$root/dev")
mkdir -p "$root$dir"
mount --bind "$dir" "$root$dir" && mounted+=("$root$dir")

in_root() {
    chroot "$root" env -i HOME="$dir" PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
        XDG_RUNTIME_DIR="$dir" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus" "$@"
}

# Starts one of the servers in the root and keeps its process id (the root shares this machine's ids).
start_in_root() {
    local name=$1
    shift
    # shellcheck disable=SC2016 # expanded by the shell in the root
    in_root sh -c 'log=$1; shift; "$@" >"$log" 2>&1 & echo $!' sh "$dir/$name.log" "$@" >"$dir/$name.pid"
    pids+=("$(cat "$dir/$name.pid")")
}

wait_for() {
    local what=$1
    shift
    for _ in $(seq 250); do
        "$@" && return 0
        sleep 0.02
    done
    echo "PipeWire did not come up ($what):" >&2
    tail -n 20 "$dir"/*.log >&2 || true
    exit 1
}

start_pipewire() {
    rm -f "$dir/mic"
    start_in_root dbus dbus-daemon --session --address="unix:path=$dir/bus" --nofork --nopidfile
    wait_for "session bus" test -S "$dir/bus"
    start_in_root pipewire pipewire
    wait_for pipewire test -S "$dir/pipewire-0"
    start_in_root wireplumber wireplumber
    start_in_root pipewire-pulse pipewire-pulse
    wait_for pipewire-pulse test -S "$dir/pulse/native"
    wait_for "the pipe source" in_root pactl load-module module-pipe-source source_name=mic file="$dir/mic" \
        format=s16le rate=22050 channels=1 >/dev/null
    wait_for "the default input" in_root pactl set-default-source mic
    wait_for "the pipe" test -p "$dir/mic"
    local pid
    for pid in "${pids[@]}"; do
        running "$pid" || { echo "a PipeWire server stopped:" >&2; tail -n 20 "$dir"/*.log >&2; exit 1; }
    done
}

median() { sed -n 's/.* median *\([0-9.]*\) ms.*/\1/p' "$1"; }

positions=(0 10)
echo "PipeWire $(in_root pipewire --version | sed -n 's/^Linked with libpipewire //p') (in $root):"
for p in "${positions[@]}"; do
    start_pipewire
    env -u PULSE_RUNTIME_PATH -u PULSE_COOKIE PULSE_SERVER="unix:$dir/pulse/native" KORVANE_TEST_FIFO="$dir/mic" \
        timeout 300 "$tool" "$p" | tee "$dir/pipewire-$p.txt"
    stop_servers
done
echo "PulseAudio (the tests' private server):"
for p in "${positions[@]}"; do
    timeout 300 "$top/tests/support/with-pulse-server.sh" "$tool" "$p" | tee "$dir/pulse-$p.txt"
done
for p in "${positions[@]}"; do
    printf 'bufferSlider %2d: median %s ms on PipeWire, %s ms on PulseAudio\n' "$p" \
        "$(median "$dir/pipewire-$p.txt")" "$(median "$dir/pulse-$p.txt")"
done
