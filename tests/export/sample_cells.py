"""The samples that korvane_xls_samples saved, and what their sheets must hold, for the readers that
check them. Each sample is NAME.xls with NAME.json beside it: the sheet's name and the lap table's texts
row by row. A text that is a whole decimal number (no sign, no leading zero unless it is "0", at most 15
digits) must arrive as that number, an empty text as no cell at all, and anything else as that text."""

import glob
import json
import os
import re

WHOLE_NUMBER = re.compile(r"(0|[1-9][0-9]{0,14})\Z", re.ASCII)


def expected_cell(text):
    """("number", value), ("text", text), or None for no cell."""
    if text == "":
        return None
    if WHOLE_NUMBER.match(text):
        return ("number", float(text))
    return ("text", text)


class Sample:
    def __init__(self, folder, name):
        self.name = name
        self.xls = os.path.join(folder, name + ".xls")
        with open(os.path.join(folder, name + ".json"), encoding="utf-8") as f:
            table = json.load(f)
        self.sheet = table["sheet"]
        # (row, column) -> ("number", value) or ("text", text); cells of the empty texts are absent.
        self.cells = {}
        for r, row in enumerate(table["cells"]):
            for c, text in enumerate(row):
                cell = expected_cell(text)
                if cell is not None:
                    self.cells[(r, c)] = cell
        # The rows and columns the cells span, counted from A1.
        self.rows = max((r + 1 for r, _ in self.cells), default=0)
        self.cols = max((c + 1 for _, c in self.cells), default=0)


def samples(folder):
    return [Sample(folder, os.path.basename(path)[:-5]) for path in sorted(glob.glob(os.path.join(folder, "*.json")))]


def compare(sample, found):
    """The differences between the expected cells and `found`, a dict of the same shape as
    Sample.cells, at most a dozen of them."""
    problems = []
    for key in sorted(set(sample.cells) | set(found)):
        want, got = sample.cells.get(key), found.get(key)
        if want != got:
            problems.append("cell %s: %s, expected %s" % (cell_name(*key), short(got), short(want)))
            if len(problems) >= 12:
                break
    return problems


def cell_name(row, col):
    letters = ""
    col += 1
    while col:
        col, rest = divmod(col - 1, 26)
        letters = chr(65 + rest) + letters
    return "%s%d" % (letters, row + 1)


def short(cell):
    if cell is None:
        return "no cell"
    kind, value = cell
    return "%s %r" % (kind, value[:40] if isinstance(value, str) else value)


def run(check, folder):
    """Runs check(sample) -> list of problems over every sample; prints a line for each and the tally.
    The exit status: 0 when every sample passed."""
    cases = samples(folder)
    if not cases:
        print("no workbooks in %s" % folder)
        return 1
    failed = 0
    for sample in cases:
        try:
            problems = check(sample)
        except Exception as e:  # a reader that gives up is a failure too
            problems = ["unreadable: %s: %s" % (type(e).__name__, e)]
        if problems:
            failed += 1
            print("FAIL %s" % sample.name)
            for p in problems:
                print("    " + p)
        else:
            print("ok   %s (%d x %d)" % (sample.name, sample.rows, sample.cols))
    print("%d passed, %d failed" % (len(cases) - failed, failed))
    return 1 if failed else 0
