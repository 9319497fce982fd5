#!/usr/bin/env bash
# Proves the README's two commands on a machine where nothing is installed beforehand: builds a
# minimal Debian 12 root with mmdebstrap (from this machine's own apt sources), clones this checkout's
# HEAD into two copies of it, and runs in one `./scripts/test.sh`, in the other `./scripts/run.sh`
# with the window shown on an X server of this script's own (it must come up and stay up). Prints how
# long each took. Not part of the test command (it installs two whole systems); run it as root before
# a release. Usage: scripts/check-fresh-machine.sh [WORK FOLDER]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "run this as root (it builds and enters chroots)" >&2; exit 1; }

work=${1:-$(mktemp -d /var/tmp/korvane-fresh.XXXXXX)}
mkdir -p "$work"
mounted=()
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT

# This script's own tools, on this machine.
tools=(mmdebstrap xvfb x11-utils)
need=()
for p in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
    apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null
fi

# The archive this machine installs from; mmdebstrap's default when it has no sources of its own.
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
    [ -s "$f" ] && sources+=("$f")
done

pristine=$work/pristine
if [ ! -d "$pristine/etc" ]; then
    echo "Building a minimal Debian 12 root in $pristine"
    # git to clone with; nothing else beyond what apt itself needs.
    mmdebstrap --variant=apt --include=git,ca-certificates --quiet bookworm "$pristine" "${sources[@]}"
fi

enter() {
    local root=$1
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    # Certificate authorities this machine added to its own (a network's proxy, say) are trusted in the
    # root as here, so that downloads from the registries work there as they do on this machine.
    if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
        cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
        chroot "$root" update-ca-certificates >/dev/null 2>&1
    fi
    mount -t proc proc "$root/proc" && mounted+=("$root/proc")
    mount -t sysfs sys "$root/sys" && mounted+=("$root/sys")
    mount --rbind /dev "$root/dev" && mounted+=("$root/dev")
    mkdir -p /tmp/.X11-unix "$root/tmp/.X11-unix"
    mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" && mounted+=("$root/tmp/.X11-unix")
}

# Sets root to a new copy of the pristine root with a clone of this checkout in it.
fresh_copy() {
    root=$work/$1
    rm -rf "$root"
    cp -a "$pristine" "$root"
    git clone -q "$top" "$root/root/korvane"
    enter "$root"
}

in_root() {
    local root=$1
    shift
    # Node.js trusts only its own list of authorities unless told of the system's.
    chroot "$root" env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 TERM=dumb NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt "$@"
}

seconds() { echo $(($(date +%s) - $1)); }

# The test command.
fresh_copy test-root
echo "In a fresh root: ./scripts/test.sh"
t0=$(date +%s)
if in_root "$root" bash -c 'cd /root/korvane && ./scripts/test.sh' >"$work/test.log" 2>&1; then
    echo "  passed in $(seconds "$t0") s (log: $work/test.log)"
    grep -E "tests passed|tests failed" "$work/test.log" | sed 's/^/  /'
else
    echo "  FAILED after $(seconds "$t0") s; the end of its log ($work/test.log):"
    tail -n 40 "$work/test.log"
    exit 1
fi

# The start command: the window must show on an X server and stay up.
mkdir -p /tmp/.X11-unix
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
sleep 1
fresh_copy run-root
echo "In a fresh root: ./scripts/run.sh"
t0=$(date +%s)
in_root "$root" env DISPLAY="$display" bash -c 'cd /root/korvane && exec ./scripts/run.sh' \
    >"$work/run.log" 2>&1 &
run=$!
shown=""
for _ in $(seq 3600); do
    if xwininfo -display "$display" -root -tree 2>/dev/null | grep -q '"Korvane v0.7"'; then
        shown=$(seconds "$t0")
        break
    fi
    kill -0 "$run" 2>/dev/null || break
    sleep 1
done
if [ -z "$shown" ]; then
    echo "  FAILED: no window after $(seconds "$t0") s; the end of its log ($work/run.log):"
    tail -n 40 "$work/run.log"
    exit 1
fi
sleep 10
if ! kill -0 "$run" 2>/dev/null; then
    echo "  FAILED: the window closed by itself; the end of its log:"
    tail -n 40 "$work/run.log"
    exit 1
fi
echo "  the window showed after $shown s and stayed up"
pkill -f -TERM "$root/root/korvane/build/src/qt/korvane" 2>/dev/null || true
chroot "$root" pkill -TERM -x korvane 2>/dev/null || true
wait "$run" 2>/dev/null || true
