#!/usr/bin/python3
"""Opens every sample CSV file in LibreOffice Calc (headless, with a profile of its own) as a UTF-8,
comma-separated file with every column as text, has it save each as CSV again, and compares the cells
Calc read with NAME.json."""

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
IN_FILTER = f"CSV:44,34,76,1,{COLUMNS}"
OUT_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1"


def main(folder):
    folder = pathlib.Path(folder)
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        raise SystemExit("LibreOffice (soffice) is not installed: install libreoffice-calc-nogui")
    files = sorted(str(p) for p in folder.glob("*.csv"))
    if not files:
        print("no samples found")
        return 1
    failures = 0
    with tempfile.TemporaryDirectory() as out:
        profile = os.path.join(out, "profile")
        converted = os.path.join(out, "converted")
        result = subprocess.run(
            [soffice, "-env:UserInstallation=file://" + profile, "--headless", "--norestore", "--nolockcheck",
             "--infilter=" + IN_FILTER, "--convert-to", OUT_FILTER, "--outdir", converted] + files,
            capture_output=True, text=True, timeout=240)
        if result.returncode != 0:
            print(result.stdout, result.stderr)
            return 1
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
                if rows != want:
                    print(f"{name}: Calc read\n  {rows}\nexpected\n  {want}")
                    failures += 1
    print("Calc reads every CSV file as written" if not failures else f"{failures} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
