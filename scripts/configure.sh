#!/usr/bin/env bash
# Configures a build tree quietly: cmake's output goes to a log. When the configure fails for a missing
# package, the one line naming the Debian package is shown; any other failure shows the whole log.
# Usage: configure.sh SOURCE BUILD [CMAKE ARGS...]
set -euo pipefail
src=$1
build=$2
shift 2
mkdir -p "$build"
log="$build/configure.log"
if cmake -S "$src" -B "$build" -G Ninja "$@" >"$log" 2>&1; then
    exit 0
fi
if grep -q '^korvane: ' "$log"; then
    grep '^korvane: ' "$log" | sed 's/^korvane: //' >&2
else
    cat "$log" >&2
fi
exit 1
