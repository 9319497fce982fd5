#!/usr/bin/python3
"""Opens every sample CSV file in LibreOffice Calc (headless, with a profile of its own) as a UTF-8,
comma-separated file, has it save each as CSV again, and compares the cells Calc read with NAME.json:
once with every column as text, and once as Calc reads a file by default, taking what looks like a
number for a number and running what begins with "=" as a formula, so that a name from a web form
such as =HYPERLINK(...) must still show as the text it is."""

import csv
import io
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

# Comma, double quote, UTF-8 (76), from line 1, every column (up to 60) of the type "text" (2):
# Calc then keeps "00:01:05:32" and "1,5" as the text they are instead of making numbers of them.
COLUMNS = "/".join(f"{n}/2" for n in range(1, 61))
TEXT_FILTER = f"CSV:44,34,76,1,{COLUMNS}"
# Calc's own choice for every column, formulas evaluated.
STANDARD_FILTER = "CSV:44,34,76,1"
OUT_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1"


def same_cell(want, got, numbers):
    """Whether Calc shows the cell as written; a number Calc made of a number's text counts as it."""
    if want == got:
        return True
    if not numbers:
        return False
    try:
        return float(want) == float(got)
    except ValueError:
        return False


def check(soffice, folder, files, in_filter, numbers, out):
    profile = os.path.join(out, "profile")
    converted = os.path.join(out, "converted-" + ("standard" if numbers else "text"))
    result = subprocess.run(
        [soffice, "-env:UserInstallation=file://" + profile, "--headless", "--norestore", "--nolockcheck",
         "--infilter=" + in_filter, "--convert-to", OUT_FILTER, "--outdir", converted] + files,
        capture_output=True, text=True, timeout=240)
    if result.returncode != 0:
        print(result.stdout, result.stderr)
        return 1
    failures = 0
    for expected_path in sorted(folder.glob("*.json")):
        expected = json.loads(expected_path.read_text(encoding="utf-8"))
        for kind in ("standings", "laps"):
            name = f"{expected_path.stem}.{kind}.csv"
            path = pathlib.Path(converted) / name
            if not path.exists():
                print(f"{name}: Calc wrote nothing")
                failures += 1
                continue
            text = path.read_bytes().decode("utf-8-sig")
            rows = list(csv.reader(io.StringIO(text, newline="")))
            # Calc pads every row to the widest; the program writes each row as wide as its table.
            want = expected[kind]
            width = max(len(r) for r in want)
            rows = [r + [""] * (width - len(r)) for r in rows]
            want = [r + [""] * (width - len(r)) for r in want]
            same = len(rows) == len(want) and all(
                len(g) == len(w) and all(same_cell(a, b, numbers) for a, b in zip(w, g))
                for w, g in zip(want, rows))
            if not same:
                how = "by default" if numbers else "as text"
                print(f"{name}: Calc read {how}\n  {rows}\nexpected\n  {want}")
                failures += 1
    return failures


def main(folder):
    folder = pathlib.Path(folder)
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        raise SystemExit("LibreOffice (soffice) is not installed: install libreoffice-calc-nogui")
    files = sorted(str(p) for p in folder.glob("*.csv"))
    if not files:
        print("no samples found")
        return 1
    with tempfile.TemporaryDirectory() as out:
        failures = check(soffice, folder, files, TEXT_FILTER, False, out)
        failures += check(soffice, folder, files, STANDARD_FILTER, True, out)
    print("Calc reads every CSV file as written" if not failures else f"{failures} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
