#!/usr/bin/env bash
# Installs from Debian's archive whatever the build and the tests need and the machine lacks.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-charts-dev libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libpulse-dev libsndfile1-dev libsoxr-dev
    pulseaudio xvfb xauth fonts-dejavu-core
    python3 python3-xlrd
    dpkg-dev file desktop-file-utils appstream lintian
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
