#!/usr/bin/env python3
"""Checks the direction of the includes under src/, which is the architecture in a few lines:

    ui, io          the toolkit layer and safe file writing: they know nothing of the race
      ^
    race, ride,     the parts: each owns its state; they use ui and io and one another,
    audio, results, never the form
    export, net
      ^
    store           the store of rides: the journal, the recording, the rides folder, the settings file
      ^
    app             the main window's form, which composes the parts, and the views of the ride
      ^
    qt              the only folder that knows Qt

A file of a folder may include files of the folders its row allows, and the standard library and the
system's C libraries; only src/qt may include Qt. The grid control is a view: besides the toolkit
itself, only the form, the views of the ride and src/qt include it, so nothing else can read a grid
to learn the ride. Prints every include that breaks this and exits 1.
"""
import pathlib
import re
import sys

PARTS = {"race", "ride", "audio", "results", "export", "net"}
ALLOWED = {
    "ui": {"ui"},
    "io": {"ui", "io"},
    **{part: {"ui", "io"} | PARTS for part in PARTS},
    "store": {"ui", "io", "store"} | PARTS,
    "app": {"ui", "io", "store", "app"} | PARTS,
    "qt": {"ui", "io", "store", "app", "qt"} | PARTS,
}
GRID = "ui/StringGrid.h"
# The files outside src/ui and src/qt that may include the grid: the form, its controls and the views
# of the ride.
GRID_VIEWS = re.compile(r"^app/(MainForm\.h|MainWindowControls\.h|PassLogView\.cpp|LapTableView\.cpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^(Q[A-Z]\w*|Qt\w*)(/|$)|^ui_\w+\.h$")


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".cpp"}:
            continue
        folder = path.relative_to(src).parts[0]
        allowed = ALLOWED.get(folder)
        if allowed is None:
            problems.append(f"{path}: the folder src/{folder} has no place in the layering")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            header = match.group(2)
            where = f"{path.relative_to(src.parent)}:{number}"
            if QT_HEADER.match(header):
                if folder != "qt":
                    problems.append(f"{where}: only src/qt may include Qt ({header})")
                continue
            if header == GRID and folder not in {"ui", "qt"}:
                if not GRID_VIEWS.match(path.relative_to(src).as_posix()):
                    problems.append(f"{where}: only the form and the views of the ride include the grid ({header})")
                continue
            target = header.split("/")[0] if "/" in header else None
            if target in ALLOWED and target not in allowed:
                problems.append(f"{where}: src/{folder} may not include src/{target} ({header})")
    for problem in problems:
        print(problem)
    if not problems:
        print("the includes under src/ follow the layering")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
