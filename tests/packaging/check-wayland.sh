#!/usr/bin/env bash
# Starts the window as a Wayland desktop does (a Wayland session, no X display) on a headless Weston of
# its own, and checks that it runs natively: Qt's Wayland plugin is loaded, the X one is not, and the
# window is still up once it has shown. Usage: check-wayland.sh PATH/TO/korvane
set -euo pipefail
program=$1
command -v weston >/dev/null || { echo "weston is not installed: install weston"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-wayland.XXXXXX")
chmod 700 "$work"
mkdir "$work/run" "$work/cwd" "$work/data"
chmod 700 "$work/run"
weston_pid=""
korvane_pid=""
# Ends what it started, by their ids; their status on the way out is of no interest.
cleanup() {
    local pid
    for pid in $korvane_pid $weston_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$work/run
weston --backend=headless-backend.so --socket=korvane-wayland --width=1280 --height=800 --idle-time=0 \
    >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/korvane-wayland" ] && break
    kill -0 "$weston_pid" 2>/dev/null || { cat "$work/weston.log"; echo "weston did not start"; exit 1; }
    sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/korvane-wayland" ] || { echo "weston made no socket"; exit 1; }

(cd "$work/cwd" && exec env -u DISPLAY -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland \
    WAYLAND_DISPLAY=korvane-wayland XDG_DATA_HOME="$work/data" "$program" >"$work/korvane.log" 2>&1) &
korvane_pid=$!
loaded=""
for _ in $(seq 200); do
    kill -0 "$korvane_pid" 2>/dev/null || break
    if grep -q 'libqwayland' "/proc/$korvane_pid/maps" 2>/dev/null &&
        grep -q 'libQt6Widgets' "/proc/$korvane_pid/maps" 2>/dev/null; then
        loaded=1
        break
    fi
    sleep 0.1
done
# A platform that cannot start ends the program at once: it must outlive its first second on screen.
sleep 1
if ! kill -0 "$korvane_pid" 2>/dev/null; then
    cat "$work/korvane.log"
    echo "the window did not stay up on Wayland"
    exit 1
fi
[ -n "$loaded" ] || { cat "$work/korvane.log"; echo "Qt's Wayland plugin was not loaded"; exit 1; }
if grep -q 'libqxcb' "/proc/$korvane_pid/maps"; then
    echo "the window runs through X, not natively on Wayland"
    exit 1
fi
echo "the window runs natively on Wayland"
