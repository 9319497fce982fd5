#!/usr/bin/env bash
# Runs a command against a PulseAudio server of its own that has no sound card: its default input is
# a named pipe (16-bit mono, 22050 samples per second) whose path the command finds in
# KORVANE_TEST_FIFO; its default output is a null sink. The server listens only on a unix socket in a
# fresh private folder and is stopped however the command ends.
# Usage: with-pulse-ride.sh COMMAND [ARGS...]
set -euo pipefail

runtime=$(mktemp -d "${TMPDIR:-/tmp}/korvane-ride.XXXXXX")
chmod 700 "$runtime"

alive() {
    # A zombie is as good as gone.
    local state
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ]
}

shutdown_server() {
    local pid=""
    if [ -f "$runtime/pulse/pid" ]; then pid=$(cat "$runtime/pulse/pid" 2>/dev/null || true); fi
    if [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null; then
        for _ in $(seq 50); do
            alive "$pid" || break
            sleep 0.05
        done
        if alive "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
    fi
    rm -rf "$runtime"
}
trap shutdown_server EXIT

cat >"$runtime/ride.pa" <<PA
.fail
load-module module-native-protocol-unix auth-anonymous=1
load-module module-null-sink sink_name=spk
load-module module-pipe-source source_name=mic file=$runtime/mic format=s16le rate=22050 channels=1
set-default-sink spk
set-default-source mic
PA

unset PULSE_SERVER PULSE_RUNTIME_PATH PULSE_STATE_PATH PULSE_COOKIE
export XDG_RUNTIME_DIR="$runtime"
export HOME="$runtime"
# The ride's journal and recording go into the test's own folder, never the user's rides.
export XDG_DATA_HOME="$runtime/data"
if ! pulseaudio --daemonize=yes -n -F "$runtime/ride.pa" --exit-idle-time=-1 --disallow-exit \
        --use-pid-file=yes --log-target=file:"$runtime/server.log"; then
    echo "with-pulse-ride.sh: the sound server would not start" >&2
    cat "$runtime/server.log" >&2 || true
    exit 1
fi
for _ in $(seq 200); do
    if [ -S "$runtime/pulse/native" ] && [ -p "$runtime/mic" ]; then break; fi
    sleep 0.02
done
if ! [ -S "$runtime/pulse/native" ] || ! [ -p "$runtime/mic" ]; then
    echo "with-pulse-ride.sh: the sound server did not get ready" >&2
    cat "$runtime/server.log" >&2 || true
    exit 1
fi

export KORVANE_TEST_FIFO="$runtime/mic"
status=0
"$@" || status=$?
exit "$status"
