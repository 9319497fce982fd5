#!/usr/bin/env bash
# Builds the Debian package from a finished build tree, unpacks it into a scratch root and checks what
# a desktop installs: the programs, the menu entry, the metainfo, the icons, and Debian's own checks.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/korvane_*.deb)
dpkg -x "$deb" "$work/root"
root=$work/root

for f in usr/bin/korvane usr/bin/korvane-replay usr/bin/korvane-launch; do
    [ -x "$root/$f" ] || { echo "missing in the package: $f"; exit 1; }
done
for size in 48x48 64x64 128x128 256x256; do
    [ -s "$root/usr/share/icons/hicolor/$size/apps/korvane.png" ] || { echo "missing icon $size"; exit 1; }
done
[ -s "$root/usr/share/icons/hicolor/scalable/apps/korvane.svg" ]
[ -s "$root/usr/share/man/man1/korvane-replay.1.gz" ]

desktop-file-validate "$root/usr/share/applications/korvane.desktop"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in *libqt6widgets6*) ;; *) echo "Depends lacks the Qt libraries: $depends"; exit 1 ;; esac
# The live results' server and QR code.
case "$depends" in *libqt6httpserver6*) ;; *) echo "Depends lacks Qt HttpServer: $depends"; exit 1 ;; esac
case "$depends" in *libqrencode4*) ;; *) echo "Depends lacks libqrencode: $depends"; exit 1 ;; esac
# Without a font with Cyrillic letters every text of the window is boxes.
case "$depends" in *"fonts-dejavu-core | fonts-liberation2 | fonts-noto-core"*) ;;
    *) echo "Depends lacks a font with Cyrillic: $depends"; exit 1 ;; esac
status=0
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v 'root privileges' "$work/lintian.log" || true
[ "$status" -eq 0 ] || { echo "lintian found errors"; exit 1; }
echo "package $(basename "$deb") checked"
