#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb) whose one screen is WIDTHxHEIGHT pixels, with Qt
# drawing through it (QT_QPA_PLATFORM=xcb). The server picks a free display itself and is stopped
# whatever happens. Usage: with-xvfb.sh WIDTHxHEIGHT COMMAND [ARGS...]
set -euo pipefail

size=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/korvane-xvfb.XXXXXX")
xvfb=""
cleanup() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT

mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
xvfb=$!
display=""
if ! read -r -t 20 display <"$dir/display" || [ -z "$display" ]; then
    echo "with-xvfb.sh: Xvfb did not tell its display" >&2
    exit 1
fi
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
"$@"
