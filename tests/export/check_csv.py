#!/usr/bin/python3
"""Reads every sample CSV file back with Python's csv module and compares its cells with NAME.json:
the byte-order mark, RFC 4180 quoting (commas, quotes, line breaks inside a field), comma separators,
CR LF line ends."""

import csv
import io
import json
import pathlib
import sys


def main(folder):
    folder = pathlib.Path(folder)
    failures = 0
    for expected_path in sorted(folder.glob("*.json")):
        expected = json.loads(expected_path.read_text(encoding="utf-8"))
        for kind in ("standings", "laps"):
            path = folder / f"{expected_path.stem}.{kind}.csv"
            raw = path.read_bytes()
            if not raw.startswith(b"\xef\xbb\xbf"):
                print(f"{path.name}: no UTF-8 byte-order mark")
                failures += 1
            text = raw.decode("utf-8-sig")
            # Every record ends in CR LF, and nothing else ends one.
            if not text.endswith("\r\n"):
                print(f"{path.name}: the last record does not end in CR LF")
                failures += 1
            rows = list(csv.reader(io.StringIO(text, newline=""), delimiter=",", quotechar='"', strict=True))
            if rows != expected[kind]:
                print(f"{path.name}: read back\n  {rows}\nexpected\n  {expected[kind]}")
                failures += 1
            # A reader that drops the spaces before an unquoted field must still get every cell: a field
            # that begins with a space is quoted.
            trimmed = list(csv.reader(io.StringIO(text, newline=""), delimiter=",", quotechar='"',
                                      strict=True, skipinitialspace=True))
            if trimmed != expected[kind]:
                print(f"{path.name}: read back skipping initial spaces\n  {trimmed}\nexpected\n  {expected[kind]}")
                failures += 1
    if not list(folder.glob("*.json")):
        print("no samples found")
        return 1
    print("every CSV file reads back as written" if not failures else f"{failures} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
