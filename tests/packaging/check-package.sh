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

source=$(cd "$(dirname "$0")/../.." && pwd)
# A hint counts too: one about more than one main category means a menu that lists the program twice.
report=$(desktop-file-validate "$root/usr/share/applications/korvane.desktop" 2>&1) || { echo "$report"; exit 1; }
[ -z "$report" ] || { echo "desktop-file-validate: $report"; exit 1; }
# Any issue but a pedantic one fails (the reverse-DNS id keeps its capital letter, as published).
appstreamcli validate --no-net --strict "$root"/usr/share/metainfo/*.metainfo.xml
appstreamcli validate-tree --no-net --strict "$root" >"$work/tree.log" 2>&1 || { cat "$work/tree.log"; exit 1; }
# What software centres show: the project's address and screenshots, each one of the README's pictures
# at that address.
python3 - "$root"/usr/share/metainfo/*.metainfo.xml "$source" <<'PY'
import pathlib, sys, xml.etree.ElementTree as ET
component = ET.parse(sys.argv[1]).getroot()
source = pathlib.Path(sys.argv[2])
homepage = component.findtext("url[@type='homepage']")
if not homepage:
    sys.exit("the metainfo has no homepage")
images = [i.text for i in component.iter("image")]
if not images:
    sys.exit("the metainfo has no screenshots")
readme = (source / "README.md").read_text(encoding="utf-8")
raw = homepage.replace("https://github.com/", "https://raw.githubusercontent.com/") + "/main/"
for url in images:
    name = url[len(raw):] if url.startswith(raw) else None
    if not name or not (source / name).is_file() or f"({name})" not in readme:
        sys.exit(f"screenshot {url} is not one of the README's pictures under {raw}")
PY
# Man pages: mandoc's warnings (a date it cannot parse among them) fail; what each page must cover.
for page in "$root"/usr/share/man/man1/*.1.gz; do
    zcat "$page" >"$work/page.1"
    mandoc -T lint -W warning "$work/page.1" || { echo "mandoc: $(basename "$page")"; exit 1; }
done
zcat "$root/usr/share/man/man1/korvane.1.gz" >"$work/korvane.1"
for topic in 'Вход' 'korvane/rides' 'journal'; do
    grep -q "$topic" "$work/korvane.1" || { echo "korvane.1 says nothing of $topic"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in *libqt6widgets6*) ;; *) echo "Depends lacks the Qt libraries: $depends"; exit 1 ;; esac
# The live results' server and QR code.
case "$depends" in *libqt6httpserver6*) ;; *) echo "Depends lacks Qt HttpServer: $depends"; exit 1 ;; esac
case "$depends" in *libqrencode4*) ;; *) echo "Depends lacks libqrencode: $depends"; exit 1 ;; esac
# Without a font with Cyrillic letters every text of the window is boxes.
case "$depends" in *"fonts-dejavu-core | fonts-liberation2 | fonts-noto-core"*) ;;
    *) echo "Depends lacks a font with Cyrillic: $depends"; exit 1 ;; esac
# On a Wayland desktop the window runs natively, not through Xwayland.
recommends=$(dpkg-deb -f "$deb" Recommends)
case "$recommends" in *qt6-wayland*) ;; *) echo "Recommends lacks qt6-wayland: $recommends"; exit 1 ;; esac
status=0
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v 'root privileges' "$work/lintian.log" || true
[ "$status" -eq 0 ] || { echo "lintian found errors"; exit 1; }
echo "package $(basename "$deb") checked"
