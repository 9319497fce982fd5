#!/usr/bin/python3
"""Opens every sample workbook in LibreOffice Calc (headless, with a profile of its own), has it save
each as a flat OpenDocument spreadsheet, and compares what Calc read with what the sheet must hold
(sample_cells.py): the one sheet's name and every cell's kind and value."""

import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from sample_cells import compare, run, samples

OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"
TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"


def q(namespace, name):
    return "{%s}%s" % (namespace, name)


def paragraph_text(element):
    """The text of a text:p, with the spaces, tabs and line breaks that ODF writes as elements."""
    parts = [element.text or ""]
    for child in element:
        if child.tag == q(TEXT, "s"):
            parts.append(" " * int(child.get(q(TEXT, "c"), "1")))
        elif child.tag == q(TEXT, "tab"):
            parts.append("\t")
        elif child.tag == q(TEXT, "line-break"):
            parts.append("\n")
        else:
            parts.append(paragraph_text(child))
        parts.append(child.tail or "")
    return "".join(parts)


def read_sheets(fods):
    """{sheet name: {(row, column): ("number", value) or ("text", text)}} of a flat ODS file."""
    sheets = {}
    cells = None
    row = 0
    for event, element in ET.iterparse(fods, events=("start", "end")):
        if event == "start" and element.tag == q(TABLE, "table"):
            cells = sheets.setdefault(element.get(q(TABLE, "name")), {})
            row = 0
        elif event == "end" and element.tag == q(TABLE, "table-row"):
            col = 0
            for cell in element:
                if cell.tag not in (q(TABLE, "table-cell"), q(TABLE, "covered-table-cell")):
                    continue
                repeat = int(cell.get(q(TABLE, "number-columns-repeated"), "1"))
                kind = cell.get(q(OFFICE, "value-type"))
                if kind is not None:
                    if kind == "float":
                        value = ("number", float(cell.get(q(OFFICE, "value"))))
                    elif kind == "string":
                        value = ("text", "\n".join(paragraph_text(p) for p in cell.iter(q(TEXT, "p"))))
                    else:
                        value = (kind, cell.get(q(OFFICE, "value")))
                    for k in range(repeat):
                        cells[(row, col + k)] = value
                col += repeat
            row += int(element.get(q(TABLE, "number-rows-repeated"), "1"))
            element.clear()
    return sheets


def convert_all(workbooks, out):
    """Has Calc save each workbook as NAME.fods in `out`: one run for all, with a fresh profile so that
    no user's settings and no other running Calc take part."""
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        raise SystemExit("LibreOffice (soffice) is not installed: install libreoffice-calc-nogui")
    profile = os.path.join(out, "profile")
    result = subprocess.run(
        [soffice, "-env:UserInstallation=file://" + profile, "--headless", "--norestore", "--nolockcheck",
         "--convert-to", "fods", "--outdir", out] + workbooks,
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=240)
    if result.returncode != 0:
        print(result.stdout.decode(errors="replace"))
        raise SystemExit("LibreOffice exited with status %d" % result.returncode)


def main():
    folder = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="korvane-calc-") as out:
        convert_all([s.xls for s in samples(folder)], out)

        def check(sample):
            fods = os.path.join(out, sample.name + ".fods")
            if not os.path.exists(fods):
                return ["Calc did not open it"]
            sheets = read_sheets(fods)
            if list(sheets) != [sample.sheet]:
                return ["sheets %r" % list(sheets)]
            return compare(sample, sheets[sample.sheet])

        return run(check, folder)


if __name__ == "__main__":
    sys.exit(main())
