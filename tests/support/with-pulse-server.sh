#!/usr/bin/env bash
# Runs a command against a sound server of its own, with no sound card: the default input "mic"
# ("Линейный вход") is a pipe whose path is passed on in KORVANE_TEST_FIFO (16-bit mono at 22050 samples
# per second), the default output a null sink. The server lives in a fresh folder, is reached only
# through its unix socket, and is stopped whatever happens. Usage: with-pulse-server.sh COMMAND [ARGS...]
# The command can stop the server and start it again on the same socket and pipe, as a desktop restarts
# its sound server: "$KORVANE_TEST_PULSE_CONTROL" stop, then "$KORVANE_TEST_PULSE_CONTROL" start.
# With --two-inputs first, the server has a second pipe input "mic2" (description "Второй вход"), its
# pipe in KORVANE_TEST_FIFO2, which the command can unplug and plug in again as a USB card comes and goes:
# "$KORVANE_TEST_PULSE_CONTROL" unplug, then "$KORVANE_TEST_PULSE_CONTROL" plug.
# "$KORVANE_TEST_PULSE_CONTROL" default NAME makes the input NAME the desktop's default, as its settings do.
set -euo pipefail

control=""
two_inputs=""
if [ "${1:-}" = "--control" ]; then
    control=$2
    argument=${3:-}
    dir=$KORVANE_TEST_PULSE_DIR
else
    if [ "${1:-}" = "--two-inputs" ]; then
        two_inputs=1
        shift
    fi
    dir=$(mktemp -d "${TMPDIR:-/tmp}/korvane-pulse.XXXXXX")
    chmod 700 "$dir"
fi

# Whether the daemon still runs; a zombie waiting for whoever adopted it to reap it counts as stopped.
running() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    # The state follows the command name, which is in parentheses.
    [[ ${stat##*) } != Z* ]]
}

halt_server() {
    local pid=""
    [ -f "$dir/pulse/pid" ] && pid=$(cat "$dir/pulse/pid" 2>/dev/null || true)
    if [ -n "$pid" ] && kill "$pid" 2>/dev/null; then
        for _ in $(seq 100); do
            running "$pid" || break
            sleep 0.02
        done
        running "$pid" && kill -9 "$pid" 2>/dev/null
    fi
    return 0
}

stop_server() {
    halt_server
    rm -rf "$dir"
}

# Written once: a restart through the controls loads what the first start loaded.
[ -z "$control" ] && cat >"$dir/server.pa" <<SCRIPT
.fail
load-module module-native-protocol-unix auth-anonymous=1
load-module module-null-sink sink_name=spk
load-module module-pipe-source source_name=mic file=$dir/mic format=s16le rate=22050 channels=1 source_properties='device.description="Линейный вход"'
set-default-sink spk
set-default-source mic
SCRIPT
# The second input's module, as the unplug and plug controls unload and load it.
second_input=(module-pipe-source source_name=mic2 "file=$dir/mic2" format=s16le rate=22050 channels=1
    "source_properties='device.description=\"Второй вход\"'")
if [ -n "$two_inputs" ]; then
    echo "load-module ${second_input[*]}" >>"$dir/server.pa"
fi

unset PULSE_SERVER PULSE_RUNTIME_PATH PULSE_STATE_PATH PULSE_COOKIE
export XDG_RUNTIME_DIR="$dir"
export HOME="$dir"
export XDG_DATA_HOME="$dir/data"

start_server() {
    if ! pulseaudio --daemonize=yes -n -F "$dir/server.pa" --exit-idle-time=-1 --disallow-exit \
        --use-pid-file=yes --log-target=file:"$dir/server.log"; then
        echo "the sound server did not start:" >&2
        cat "$dir/server.log" >&2 || true
        exit 1
    fi
    for _ in $(seq 100); do
        [ -S "$dir/pulse/native" ] && [ -p "$dir/mic" ] && break
        sleep 0.02
    done
    if ! [ -S "$dir/pulse/native" ] || ! [ -p "$dir/mic" ]; then
        echo "the sound server is not ready:" >&2
        cat "$dir/server.log" >&2 || true
        exit 1
    fi
}

# The pactl of the test's own server: the environment the command was given points at it.
pactl_own() {
    pactl --server="unix:$dir/pulse/native" "$@"
}

case "$control" in
    unplug)
        module=$(pactl_own list short modules |
            awk -F '\t' '$2 == "module-pipe-source" && $3 ~ /source_name=mic2 / {print $1}')
        [ -n "$module" ] || exit 1
        pactl_own unload-module "$module"
        exit 0
        ;;
    plug)
        pactl_own load-module "${second_input[@]}" >/dev/null
        for _ in $(seq 100); do
            [ -p "$dir/mic2" ] && break
            sleep 0.02
        done
        [ -p "$dir/mic2" ]
        exit 0
        ;;
    default)
        pactl_own set-default-source "$argument"
        exit 0
        ;;
    stop)
        halt_server
        exit 0
        ;;
    start)
        start_server
        exit 0
        ;;
    "") ;;
    *)
        echo "unknown control: $control" >&2
        exit 2
        ;;
esac

trap stop_server EXIT
start_server
export KORVANE_TEST_PULSE_DIR="$dir"
export KORVANE_TEST_PULSE_CONTROL="$dir/control"
printf '#!/usr/bin/env bash\nexec bash %q --control "$@"\n' "$(cd "$(dirname "$0")" && pwd)/$(basename "$0")" >"$dir/control"
chmod 700 "$dir/control"
export KORVANE_TEST_FIFO="$dir/mic"
if [ -n "$two_inputs" ]; then
    for _ in $(seq 100); do
        [ -p "$dir/mic2" ] && break
        sleep 0.02
    done
    export KORVANE_TEST_FIFO2="$dir/mic2"
fi
"$@"
