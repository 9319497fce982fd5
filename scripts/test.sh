#!/usr/bin/env bash
# Installs what is missing (the live results page's checkers too), builds, and runs every test: the
# whole build with ctest, then the whole build again as packagers make it (Release, with Debian's
# hardening flags), then the core alone (no Qt) under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the tests that run real threads (the sound server's and the window's loop driver) under
# ThreadSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/install-web-checkers.sh"
jobs=$(nproc)

"$top/scripts/configure.sh" "$top" "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$top/build" -j "$jobs"
(cd "$top/build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 300)

# The optimiser of a Release build (-O3) has miscompiled code that passed at -O2; the package is made
# from this tree too, with the flags Debian's packages are built with.
(
    eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
    export CPPFLAGS CXXFLAGS LDFLAGS
    CXXFLAGS="$CPPFLAGS $CXXFLAGS"
    "$top/scripts/configure.sh" "$top" "$top/build-release" -DCMAKE_BUILD_TYPE=Release
)
cmake --build "$top/build-release" -j "$jobs"
(cd "$top/build-release" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 300)

"$top/scripts/configure.sh" "$top" "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug \
    -DKORVANE_WITH_QT=OFF -DKORVANE_SANITIZE=ON
cmake --build "$top/build-asan" -j "$jobs"
(cd "$top/build-asan" && ctest --output-on-failure -j "$jobs" --timeout 300 -LE realtime)

"$top/scripts/configure.sh" "$top" "$top/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_TSAN=ON
# The sound thread's tests, and the golden rides and replays, whose exports are built off the loop.
cmake --build "$top/build-tsan" -j "$jobs" --target korvane_pulse_tests korvane_pulse_ride_tests LoopDriverTest \
    korvane_pulse_input_tests korvane_core_tests korvane-replay korvane_golden_tracks
(cd "$top/build-tsan" && TSAN_OPTIONS="suppressions=$top/tests/support/tsan.supp" \
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 300 \
    -R '^(audio[.]pulse[.].*|race[.]pulse_ride|LoopDriverTest|Rides/RideOutputsGolden[.].*|replay[.]golden)')
