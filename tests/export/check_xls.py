#!/usr/bin/python3
"""Reads every sample workbook with xlrd and compares it with what its sheet must hold (sample_cells.py):
the one sheet's name, its size and every cell's kind and value."""

import io
import sys

import xlrd

from sample_cells import compare, run


def check(sample):
    problems = []
    # formatting_info makes xlrd parse the fonts, XFs and styles as well; whatever it finds odd on the
    # way (its log) counts as a problem.
    log = io.StringIO()
    book = xlrd.open_workbook(sample.xls, formatting_info=True, logfile=log)
    if log.getvalue():
        problems.append("reader's notes: " + log.getvalue().strip().replace("\n", " | ")[:500])
    if book.biff_version != 80:
        problems.append("BIFF version %s, not 8" % book.biff_version)
    if book.sheet_names() != [sample.sheet]:
        problems.append("sheets %r" % book.sheet_names())
        return problems
    sheet = book.sheet_by_index(0)
    if (sheet.nrows, sheet.ncols) != (sample.rows, sample.cols):
        problems.append("size %d x %d, expected %d x %d" % (sheet.nrows, sheet.ncols, sample.rows, sample.cols))
        return problems
    found = {}
    kinds = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number"}
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            found[(r, c)] = (kinds.get(cell.ctype, xlrd.sheet.ctype_text.get(cell.ctype)), cell.value)
    return problems + compare(sample, found)


if __name__ == "__main__":
    sys.exit(run(check, sys.argv[1]))
