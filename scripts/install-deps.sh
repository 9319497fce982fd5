#!/usr/bin/env bash
# Installs from Debian's archive whatever the build and the tests need and the machine lacks. Every
# package is named here, recommended-only ones too: apt installs no recommendations (below), so a
# package that the build needs only because another one recommends it would be missing on a fresh
# machine. Prints one line; apt's own output goes to a log that is shown only when the install fails.
set -euo pipefail

packages=(
    # The build.
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-charts-dev libgl-dev
    libpulse-dev libsndfile1-dev libsoxr-dev
    # The tests: GoogleTest and Benchmark, a sound server, an X server with its keyboard and pointer
    # (xdotool) and its screenshots (xwd, in x11-apps), the fonts the window is fitted for and the
    # common desktops' own it is tested under, a font with no Russian letters (for a machine that has
    # none), Qt's own Russian texts, the workbook readers.
    libgtest-dev libgmock-dev libbenchmark-dev
    pulseaudio xvfb xauth xdotool x11-apps fonts-dejavu-core qt6-translations-l10n
    fonts-noto-core fonts-liberation2 fonts-cantarell fonts-dejavu-extra
    python3 python3-xlrd libreoffice-calc-nogui
    # The window on a Wayland desktop, natively rather than through Xwayland, and the headless
    # compositor its test runs it on.
    qt6-wayland weston
    # The Debian package's check; mandoc lints the man pages.
    dpkg-dev file desktop-file-utils appstream lintian mandoc
    # The results sheet's tests read the PDF back with pdftotext and draw its first page with pdftoppm.
    poppler-utils
    # The reference the re-timing is measured against (korvane-retimecheck).
    aubio-tools
    # The live results: the HTTP server (whose CMake files need Qt's WebSockets, which its package does
    # not depend on), the QR code, and the browser their tests drive.
    qt6-httpserver-dev qt6-websockets-dev libqrencode-dev
    chromium chromium-driver python3-selenium
    # The page's checkers: axe-core runs in Chromium, the Nu HTML checker on Java; both come from npm
    # (scripts/install-web-checkers.sh, which the test command runs).
    default-jre-headless nodejs
)
# A Node.js from elsewhere brings its own npm, which Debian's npm package would conflict with.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
log=$(mktemp "${TMPDIR:-/tmp}/korvane-install.XXXXXX.log")
echo "Installing ${#missing[@]} packages: ${missing[*]}" >&2
if ! { $sudo apt-get update -q &&
       DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"; } \
        >"$log" 2>&1; then
    cat "$log" >&2
    echo "The install failed; apt's output is above and in $log" >&2
    exit 1
fi
rm -f "$log"
