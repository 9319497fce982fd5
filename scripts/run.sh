#!/usr/bin/env bash
# Installs what is missing, builds and starts the window in the current working directory.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/configure.sh" "$top" "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$top/build"
exec "$top/build/src/qt/korvane" "$@"
