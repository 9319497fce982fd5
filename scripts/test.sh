#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole build with ctest, then the core
# alone (no Qt) under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
jobs=$(nproc)

"$top/scripts/configure.sh" "$top" "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$top/build" -j "$jobs"
(cd "$top/build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 300)

"$top/scripts/configure.sh" "$top" "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug \
    -DKORVANE_WITH_QT=OFF -DKORVANE_SANITIZE=ON
cmake --build "$top/build-asan" -j "$jobs"
(cd "$top/build-asan" && ctest --output-on-failure -j "$jobs" --timeout 300 -LE realtime)
