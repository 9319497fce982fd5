#!/usr/bin/python3
"""Reads every workbook NAME.xls in the folder with xlrd and compares it with NAME.json: the one sheet's
name, its size and the text of every cell."""

import glob
import io
import json
import os
import sys

import xlrd


def check(xls_path, expected):
    problems = []
    # formatting_info makes xlrd parse the fonts, XFs and styles as well; whatever it finds odd on the
    # way (its log) counts as a problem.
    log = io.StringIO()
    book = xlrd.open_workbook(xls_path, formatting_info=True, logfile=log)
    if log.getvalue():
        problems.append("reader's warnings: " + log.getvalue().strip().replace("\n", " | ")[:500])
    if book.biff_version != 80:
        problems.append("BIFF version %s, not 8" % book.biff_version)
    if book.sheet_names() != [expected["sheet"]]:
        problems.append("sheets %r" % book.sheet_names())
        return problems
    sheet = book.sheet_by_index(0)
    if (sheet.nrows, sheet.ncols) != (expected["rows"], expected["cols"]):
        problems.append("size %d x %d, expected %d x %d" % (sheet.nrows, sheet.ncols, expected["rows"], expected["cols"]))
        return problems
    for r, row in enumerate(expected["cells"]):
        for c, text in enumerate(row):
            cell = sheet.cell(r, c)
            if cell.ctype != xlrd.XL_CELL_TEXT or cell.value != text:
                problems.append("cell (%d, %d): %s %r, expected text %r" % (r, c, xlrd.sheet.ctype_text.get(cell.ctype), cell.value[:40], text[:40]))
                if len(problems) > 10:
                    return problems
    return problems


def main():
    folder = sys.argv[1]
    cases = sorted(glob.glob(os.path.join(folder, "*.json")))
    if not cases:
        print("no workbooks in %s" % folder)
        return 1
    failed = 0
    for case in cases:
        name = os.path.basename(case)[:-5]
        with open(case, encoding="utf-8") as f:
            expected = json.load(f)
        try:
            problems = check(os.path.join(folder, name + ".xls"), expected)
        except Exception as e:  # a reader that gives up is a failure too
            problems = ["unreadable: %s: %s" % (type(e).__name__, e)]
        if problems:
            failed += 1
            print("FAIL %s" % name)
            for p in problems:
                print("    " + p)
        else:
            print("ok   %s (%d x %d)" % (name, expected["rows"], expected["cols"]))
    print("%d passed, %d failed" % (len(cases) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
