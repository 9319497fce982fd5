#!/usr/bin/python3
"""Walks the BIFF8 records of every sample workbook and checks each count, offset and length in them
against what the records themselves hold, and the cells against what the sheet must hold
(sample_cells.py). Readers differ in what they forgive (xlrd ignores a wrong shared-string count, a
wrong EXTSST offset, wrong DIMENSIONS and a string header split from its first character; others do
not), so nothing is forgiven here."""

import math
import struct
import sys

from xlrd import compdoc

from sample_cells import compare, run

BOF, EOF, BOUNDSHEET, SST, CONTINUE, EXTSST = 0x0809, 0x000A, 0x0085, 0x00FC, 0x003C, 0x00FF
XF, DIMENSIONS, LABELSST, NUMBER = 0x00E0, 0x0200, 0x00FD, 0x0203
# Cell records other than the two the program writes; none may appear.
OTHER_CELLS = {0x0201: "BLANK", 0x0204: "LABEL", 0x0205: "BOOLERR", 0x0006: "FORMULA", 0x027E: "RK",
               0x00BD: "MULRK", 0x00BE: "MULBLANK", 0x00D6: "RSTRING"}
FIXED_LENGTH = {BOF: 16, EOF: 0, 0x0042: 2, DIMENSIONS: 14, LABELSST: 10, NUMBER: 14, 0x023E: 18}
MAX_RECORD_DATA = 8224


class Problems(Exception):
    pass


class Record:
    def __init__(self, pos, rtype, data):
        self.pos, self.type, self.data = pos, rtype, data


def records_of(stream):
    records, pos = [], 0
    while pos < len(stream):
        if pos + 4 > len(stream):
            raise Problems("a record header cut off at %d" % pos)
        rtype, size = struct.unpack_from("<HH", stream, pos)
        if size > MAX_RECORD_DATA:
            raise Problems("record %04x at %d holds %d bytes, more than %d" % (rtype, pos, size, MAX_RECORD_DATA))
        if pos + 4 + size > len(stream):
            raise Problems("record %04x at %d runs past the stream's end" % (rtype, pos))
        records.append(Record(pos, rtype, stream[pos + 4:pos + 4 + size]))
        if rtype in FIXED_LENGTH and size != FIXED_LENGTH[rtype]:
            raise Problems("record %04x at %d holds %d bytes, not %d" % (rtype, pos, size, FIXED_LENGTH[rtype]))
        pos += 4 + size
    return records


def substreams(records):
    """The records of each BOF ... EOF part; nothing may stand outside one."""
    parts, current = [], None
    for rec in records:
        if current is None:
            if rec.type != BOF:
                raise Problems("record %04x at %d outside a BOF ... EOF part" % (rec.type, rec.pos))
            current = [rec]
        else:
            current.append(rec)
            if rec.type == EOF:
                parts.append(current)
                current = None
    if current is not None:
        raise Problems("the last part has no EOF")
    return parts


class SstReader:
    """Reads the shared strings from the SST record and its CONTINUE records, checking the rules of a
    split: a string's header (length and option byte) never parts from its first character, and a
    string continued in a CONTINUE record goes on after an option byte of its own."""

    def __init__(self, records):
        self.records = records
        self.index = 0
        self.at = 8  # past the total and unique counts

    def record(self):
        return self.records[self.index]

    def left(self):
        return len(self.record().data) - self.at

    def next_record(self, why):
        self.index += 1
        if self.index >= len(self.records):
            raise Problems("the shared strings end inside %s" % why)
        self.at = 0

    def read_string(self, number):
        if self.left() == 0:
            self.next_record("the table")
        rec = self.record()
        if self.left() < 3:
            raise Problems("string %d: its header is split at the end of the record at %d" % (number, rec.pos))
        start_pos, start_offset = rec.pos + 4 + self.at, 4 + self.at
        length, flags = struct.unpack_from("<HB", rec.data, self.at)
        self.at += 3
        if flags & ~0x01:
            raise Problems("string %d: option byte %02x (rich text or phonetic data, never written)" % (number, flags))
        size = 2 if flags & 1 else 1
        if length > 0 and self.left() < size:
            raise Problems("string %d: its header is parted from its first character at the end of the "
                           "record at %d" % (number, rec.pos))
        chars = []
        while len(chars) < length:
            if self.left() == 0:
                if chars and size == 2 and 0xD800 <= chars[-1] <= 0xDBFF:
                    raise Problems("string %d: a surrogate pair split between records" % number)
                self.next_record("string %d" % number)
                if self.record().type != CONTINUE:
                    raise Problems("string %d goes on in a record %04x, not CONTINUE" % (number, self.record().type))
                flags = self.record().data[0]
                if flags not in (0, 1):
                    raise Problems("string %d: the CONTINUE record at %d starts with %02x, not an option byte"
                                   % (number, self.record().pos, flags))
                self.at = 1
                size = 2 if flags & 1 else 1
            take = min(length - len(chars), self.left() // size)
            if take == 0:
                raise Problems("string %d: half a character at the end of a record" % number)
            data = self.record().data[self.at:self.at + take * size]
            chars.extend(data if size == 1 else struct.unpack("<%dH" % take, data))
            self.at += take * size
        text = struct.pack("<%dH" % len(chars), *chars).decode("utf-16-le", errors="surrogatepass")
        return text, start_pos, start_offset

    def finished(self):
        return self.index == len(self.records) - 1 and self.left() == 0


def check_globals(part, sheet_pos):
    problems = []
    version, kind = struct.unpack_from("<HH", part[0].data)
    if (version, kind) != (0x0600, 0x0005):
        problems.append("globals BOF: version %04x kind %04x" % (version, kind))
    sheets = [r for r in part if r.type == BOUNDSHEET]
    if len(sheets) != 1:
        raise Problems("%d BOUNDSHEET records, not 1" % len(sheets))
    offset, hidden, kind, length, flags = struct.unpack_from("<IBBBB", sheets[0].data)
    if offset != sheet_pos:
        problems.append("BOUNDSHEET points at %d, the sheet's BOF is at %d" % (offset, sheet_pos))
    if (hidden, kind) != (0, 0):
        problems.append("BOUNDSHEET: visibility %d, kind %d" % (hidden, kind))
    raw = sheets[0].data[8:]
    if len(raw) != length * (2 if flags & 1 else 1):
        problems.append("BOUNDSHEET: the name's length %d does not match its %d bytes" % (length, len(raw)))
    name = raw.decode("utf-16-le") if flags & 1 else raw.decode("latin-1")

    at = [i for i, r in enumerate(part) if r.type == SST]
    if len(at) != 1:
        raise Problems("%d SST records, not 1" % len(at))
    first = at[0]
    last = first
    while last + 1 < len(part) and part[last + 1].type == CONTINUE:
        last += 1
    table = part[first:last + 1]
    total, unique = struct.unpack_from("<II", table[0].data)
    reader = SstReader(table)
    strings = []
    for i in range(unique):
        strings.append(reader.read_string(i))
    if not reader.finished():
        problems.append("the shared strings go on past the %d strings the SST record counts" % unique)

    if last + 1 >= len(part) or part[last + 1].type != EXTSST:
        raise Problems("no EXTSST right after the shared strings")
    ext = part[last + 1].data
    per_bucket = struct.unpack_from("<H", ext)[0]
    buckets = (len(ext) - 2) // 8
    if (len(ext) - 2) % 8:
        problems.append("EXTSST: %d bytes of entries, not a multiple of 8" % (len(ext) - 2))
    if per_bucket < 8:
        problems.append("EXTSST: %d strings per entry, fewer than 8" % per_bucket)
    elif buckets != math.ceil(unique / per_bucket):
        problems.append("EXTSST: %d entries for %d strings of %d each" % (buckets, unique, per_bucket))
    for b in range(min(buckets, math.ceil(unique / max(per_bucket, 1)))):
        pos, offset, reserved = struct.unpack_from("<IHH", ext, 2 + 8 * b)
        _, want_pos, want_offset = strings[b * per_bucket]
        if (pos, offset) != (want_pos, want_offset):
            problems.append("EXTSST entry %d: string %d at %d, offset %d in its record; it is at %d, offset %d"
                            % (b, b * per_bucket, pos, offset, want_pos, want_offset))
            break
    xfs = sum(1 for r in part if r.type == XF)
    return problems, name, total, [s for s, _, _ in strings], xfs


def check_sheet(part, total, strings, xfs):
    problems = []
    version, kind = struct.unpack_from("<HH", part[0].data)
    if (version, kind) != (0x0600, 0x0010):
        problems.append("sheet BOF: version %04x kind %04x" % (version, kind))
    dims = [r for r in part if r.type == DIMENSIONS]
    if len(dims) != 1:
        raise Problems("%d DIMENSIONS records, not 1" % len(dims))
    cells, labels = {}, 0
    for rec in part:
        if rec.type in OTHER_CELLS:
            problems.append("a %s record at %d" % (OTHER_CELLS[rec.type], rec.pos))
        if rec.type not in (LABELSST, NUMBER):
            continue
        row, col, xf = struct.unpack_from("<HHH", rec.data)
        if xf >= xfs:
            problems.append("cell at %d uses XF %d of %d" % (rec.pos, xf, xfs))
        if (row, col) in cells:
            problems.append("two cells at row %d, column %d" % (row, col))
        if rec.type == LABELSST:
            labels += 1
            index = struct.unpack_from("<I", rec.data, 6)[0]
            if index >= len(strings):
                problems.append("cell at %d refers to string %d of %d" % (rec.pos, index, len(strings)))
                continue
            cells[(row, col)] = ("text", strings[index])
        else:
            cells[(row, col)] = ("number", struct.unpack_from("<d", rec.data, 6)[0])
    if labels != total:
        problems.append("SST counts %d references, the sheet has %d text cells" % (total, labels))
    first_row, end_row, first_col, end_col = struct.unpack_from("<IIHH", dims[0].data)
    if cells:
        want = (min(r for r, _ in cells), max(r for r, _ in cells) + 1,
                min(c for _, c in cells), max(c for _, c in cells) + 1)
    else:
        want = (0, 0, 0, 0)
    if (first_row, end_row, first_col, end_col) != want:
        problems.append("DIMENSIONS rows %d..%d, columns %d..%d; the cells span rows %d..%d, columns %d..%d"
                        % ((first_row, end_row, first_col, end_col) + want))
    return problems, cells


def check(sample):
    with open(sample.xls, "rb") as f:
        stream = bytes(compdoc.CompDoc(f.read()).get_named_stream("Workbook"))
    try:
        parts = substreams(records_of(stream))
        if len(parts) != 2:
            raise Problems("%d BOF ... EOF parts, not 2 (the globals and one sheet)" % len(parts))
        problems, name, total, strings, xfs = check_globals(parts[0], parts[1][0].pos)
        if name != sample.sheet:
            problems.append("sheet name %r" % name)
        sheet_problems, cells = check_sheet(parts[1], total, strings, xfs)
    except Problems as p:
        return [str(p)]
    return problems + sheet_problems + compare(sample, cells)


if __name__ == "__main__":
    sys.exit(run(check, sys.argv[1]))
