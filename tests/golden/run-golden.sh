#!/usr/bin/env bash
# Replays every case of cases.txt and compares what korvane-replay printed (standard output, standard
# error, exit status) and wrote (the text and workbook exports) with the files kept in expected/.
# Usage: run-golden.sh REPLAY TRACK-MAKER [--update]   (--update rewrites expected/ from this build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
replay=$(realpath "$1")
maker=$(realpath "$2")
update=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work"
mkdir -p "$work/got"
failed=0
while read -r name track args; do
    [[ -z "$name" || "$name" == \#* ]] && continue
    args=${args//@NUMBERS/$work/numbers.txt}
    args=${args//@RIDERS/$work/riders.csv}
    args=${args//@OUT/$work/got/$name}
    status=0
    # shellcheck disable=SC2086
    (cd "$work" && "$replay" "$work/$track" $args >"$work/got/$name.out" 2>"$work/got/$name.err") || status=$?
    echo "$status" >"$work/got/$name.status"
    # The messages name the scratch folder; the expected files name it WORK.
    sed -i "s#$work#WORK#g" "$work/got/$name.err"
done <"$here/cases.txt"
if [ "$update" = "--update" ]; then
    rm -rf "$here/expected"
    cp -r "$work/got" "$here/expected"
    echo "expected outputs rewritten in $here/expected"
    exit 0
fi
for f in "$here"/expected/* "$work"/got/*; do
    name=$(basename "$f")
    if ! cmp -s "$here/expected/$name" "$work/got/$name"; then
        echo "differs: $name"
        case "$name" in
        # A workbook is binary: its first differing byte says enough.
        *.xls) cmp "$here/expected/$name" "$work/got/$name" || true ;;
        *) diff <(cat -A "$here/expected/$name" 2>/dev/null | head -40) \
                <(cat -A "$work/got/$name" 2>/dev/null | head -40) || true ;;
        esac
        failed=1
    fi
done
[ "$failed" -eq 0 ] && echo "all golden replay outputs are identical"
exit "$failed"
