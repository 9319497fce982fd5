#!/usr/bin/env bash
# Installs the checkers the live results page is tested with (axe-core, and the Nu HTML checker's jar)
# from the npm registry, as tests/web-checkers/package-lock.json pins them, into a cache folder the
# tests find them in: $KORVANE_WEB_CHECKERS, else ${XDG_CACHE_HOME:-~/.cache}/korvane/web-checkers.
# Does nothing when that folder already holds what the lock file names. Prints nothing unless it fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source="$top/tests/web-checkers"
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
dest=${KORVANE_WEB_CHECKERS:-${XDG_CACHE_HOME:-$home/.cache}/korvane/web-checkers}
mkdir -p "$dest"
if cmp -s "$source/package-lock.json" "$dest/package-lock.json" && [ -d "$dest/node_modules/axe-core" ] &&
        [ -f "$dest/node_modules/vnu-jar/build/dist/vnu.jar" ]; then
    exit 0
fi
cp "$source/package.json" "$source/package-lock.json" "$dest/"
log=$(mktemp "${TMPDIR:-/tmp}/korvane-npm.XXXXXX.log")
if ! (cd "$dest" && npm ci --no-audit --no-fund --ignore-scripts) >"$log" 2>&1; then
    cat "$log" >&2
    echo "The checkers of the live results page could not be installed; npm's output is above" >&2
    exit 1
fi
rm -f "$log"
