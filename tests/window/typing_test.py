#!/usr/bin/env python3
"""The operator's typing in the real window: korvane on an X server of its own (Xvfb), its sound from the
test's own sound server, keys and clicks from xdotool at full speed while passes arrive.

Run under tests/support/with-pulse-server.sh, which names the server's input pipe in KORVANE_TEST_FIFO:

    with-pulse-server.sh typing_test.py KORVANE [--screenshot PNG]

The clicks of the line sensor are written into that pipe at the pace of a sound card. What the window
holds is read back from the journal the ride writes under XDG_DATA_HOME/korvane/rides: every number
typed into the pass log and every pass stamped, in order. Every check is run and reported; the script
fails when any of them fails, or when something it needs does not come within its time. Every process
it starts is stopped at the end, whatever happens.
"""

import argparse
import glob
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

RATE = 22050
PIECE = 220  # 10 ms of sound
LOUD = 20000

# The window's design (src/qt/MainWindow.ui): the Start button's centre, and the pass log's place, its
# header and rows each 16 pixels high (15 and the grid line), its first column 80 wide.
START_BUTTON = (224 + 26 + 37, 8 + 16 + 12)
PASS_LOG = (360, 24)
PASS_LOG_FRAME = 1
ROW_HEIGHT = 16
NUMBER_COLUMN_X = 40


class Failure(Exception):
    pass


def wait_for(predicate, timeout, what, alive=None):
    """Polls until predicate() gives something true; fails naming `what` after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        if alive is not None:
            alive()
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"{what}: nothing within {timeout} s")
        time.sleep(0.05)


class Xvfb:
    """An X server on a display it picks itself among the free ones."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        text = b""
        deadline = time.monotonic() + 20
        while not text.endswith(b"\n"):
            ready, _, _ = select.select([read], [], [], max(deadline - time.monotonic(), 0))
            chunk = os.read(read, 64) if ready else b""
            if not chunk:
                os.close(read)
                self.stop()
                raise Failure("Xvfb did not tell its display")
            text += chunk
        os.close(read)
        self.display = ":" + text.decode().strip()

    def stop(self):
        stop_process(self.process)


def stop_process(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(5)


class ClickFeeder(threading.Thread):
    """Writes silence into the sound server's pipe at the pace of a sound card, and a click of 60 loud
    samples at the start of the next piece whenever asked. It never blocks on the pipe."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.stopping = threading.Event()
        self.lock = threading.Lock()
        self.clicks = 0
        self.error = None

    def click(self):
        with self.lock:
            self.clicks += 1

    def run(self):
        silence = b"\0\0" * PIECE
        loud = struct.pack("<h", LOUD) * 60 + b"\0\0" * (PIECE - 60)
        fd = -1
        start = time.monotonic()
        piece = 0
        try:
            while not self.stopping.is_set():
                if fd < 0:
                    try:
                        fd = os.open(self.path, os.O_WRONLY | os.O_NONBLOCK | os.O_CLOEXEC)
                    except OSError:
                        fd = -1
                data = silence
                with self.lock:
                    if self.clicks > 0 and fd >= 0:
                        self.clicks -= 1
                        data = loud
                if fd >= 0:
                    try:
                        os.write(fd, data)
                    except BlockingIOError:
                        pass
                    except OSError:
                        os.close(fd)
                        fd = -1
                piece += 1
                delay = start + piece * PIECE / RATE - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
        except Exception as e:  # told by the main thread
            self.error = e
        finally:
            if fd >= 0:
                os.close(fd)

    def stop(self):
        self.stopping.set()
        self.join(5)


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


class PassLog:
    """The pass log as the journal tells it: each row's number and time, and which passes were stamped
    by hand."""

    def __init__(self, lines):
        self.numbers = {}
        self.times = {}
        self.manual = []
        self.passes = 0
        for line in lines:
            fields = line.rstrip("\n").split("\t")
            kind = fields[0]
            if kind in ("pass", "manual") and len(fields) >= 3:
                row = int(fields[1])
                self.times[row] = unescape(fields[2])
                self.passes += 1
                if kind == "manual":
                    self.manual.append(row)
            elif kind == "edit" and len(fields) >= 4:
                col, row = int(fields[1]), int(fields[2])
                (self.numbers if col == 0 else self.times)[row] = unescape(fields[3])

    def number(self, row):
        return self.numbers.get(row, "")

    def rows_with(self, number):
        return sorted(row for row, text in self.numbers.items() if text == number)

    def key(self):
        return (tuple(sorted(self.numbers.items())), tuple(sorted(self.times.items())), tuple(self.manual))


class Ride:
    """korvane in a working folder and data folder of its own, on the given display, and its window."""

    def __init__(self, korvane, display, folder):
        self.display = display
        self.work = os.path.join(folder, "work")
        self.data = os.path.join(folder, "data")
        os.makedirs(self.work)
        os.makedirs(self.data)
        # A short dead time, so passes can come every quarter of a second; the live page stays off.
        with open(os.path.join(self.work, "options.ini"), "w", encoding="utf-8") as f:
            f.write("[Options]\nDelay=2\nRideTime=60\nWebResults=0\n")
        env = dict(os.environ, DISPLAY=display, XDG_DATA_HOME=self.data, QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        self.log = open(os.path.join(folder, "korvane.log"), "w")
        self.process = subprocess.Popen([korvane], cwd=self.work, env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        self.window = None

    def alive(self):
        if self.process.poll() is not None:
            raise Failure(f"korvane ended with {self.process.returncode}")

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display),
                                capture_output=True, text=True, timeout=30)
        if result.returncode != 0 and args[0] != "search":
            raise Failure(f"xdotool {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout

    def find_window(self):
        def found():
            ids = self.xdotool("search", "--onlyvisible", "--name", "^Korvane").split()
            return ids[0] if ids else None

        self.window = wait_for(found, 30, "the window", self.alive)
        geometry = dict(line.split("=", 1) for line in self.xdotool(
            "getwindowgeometry", "--shell", self.window).split())
        self.origin = (int(geometry["X"]), int(geometry["Y"]))
        self.xdotool("windowfocus", "--sync", self.window)

    def click(self, point):
        x, y = self.origin[0] + point[0], self.origin[1] + point[1]
        self.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")

    # The centre of the number cell of the k-th row shown in the pass log, from 0.
    @staticmethod
    def shown_row(k):
        return (PASS_LOG[0] + PASS_LOG_FRAME + NUMBER_COLUMN_X,
                PASS_LOG[1] + PASS_LOG_FRAME + ROW_HEIGHT + ROW_HEIGHT * k + ROW_HEIGHT // 2)

    # xdotool's names of the keys that type `text`: a digit is its own key, a new line is Enter.
    @staticmethod
    def key_names(text):
        return ["Return" if ch == "\n" else ch for ch in text]

    def keys(self, *args):
        """One burst of keys from one xdotool call, at full speed: ("type", "7\n12\n") types digits and
        Enter, ("key", "Down") presses a named key."""
        names = []
        for kind, what in args:
            names += self.key_names(what) if kind == "type" else [what]
        self.xdotool("key", "--delay", "0", *names)

    def journal_lines(self):
        paths = glob.glob(os.path.join(self.data, "korvane", "rides", "*.journal"))
        if not paths:
            return None
        with open(paths[0], encoding="utf-8", errors="replace") as f:
            return f.readlines()

    def pass_log(self):
        return PassLog(self.journal_lines() or [])

    def settled(self):
        """The pass log once the journal has stopped changing it for half a second."""
        last, since = None, time.monotonic()
        deadline = since + 15
        while time.monotonic() < deadline:
            self.alive()
            now = self.pass_log()
            if last is None or now.key() != last.key():
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= 0.5:
                return now
            time.sleep(0.05)
        raise Failure("the pass log never settled")

    def passes(self, feeder, count):
        for _ in range(count):
            before = self.pass_log().passes
            feeder.click()
            wait_for(lambda: self.pass_log().passes > before, 5, "a pass for a click", self.alive)
            # The detector's dead time (Delay=2: 0.2 s) has passed before the next click.
            time.sleep(0.3)

    def stop(self):
        stop_process(self.process)
        self.log.close()


def screenshot(display, path):
    """The whole screen as a PNG, from xwd's dump (a 24-bit TrueColor Xvfb screen)."""
    dump = subprocess.run(["xwd", "-root", "-silent", "-display", display], capture_output=True,
                          timeout=30, check=True).stdout
    header = struct.unpack(">25I", dump[:100])
    header_size, width, height, byte_order = header[0], header[4], header[5], header[7]
    bits_per_pixel, line_bytes, masks, ncolors = header[11], header[12], header[14:17], header[19]
    pixels = dump[header_size + ncolors * 12:]
    if bits_per_pixel not in (24, 32):
        raise Failure(f"screenshot: {bits_per_pixel} bits per pixel")
    step = bits_per_pixel // 8
    shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
    order = "little" if byte_order == 0 else "big"
    rows = []
    for y in range(height):
        line = pixels[y * line_bytes:y * line_bytes + width * step]
        out = bytearray(b"\0")
        for x in range(width):
            value = int.from_bytes(line[step * x:step * x + step], order)
            out += bytes(((value & mask) >> shift) & 0xFF for mask, shift in zip(masks, shifts))
        rows.append(bytes(out))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class Checks:
    def __init__(self):
        self.failed = []

    def expect(self, name, ok, detail):
        print(("ok    " if ok else "FAIL  ") + name + ("" if ok else ": " + detail), flush=True)
        if not ok:
            self.failed.append(name)


def play(ride, feeder, checks):
    ride.find_window()
    ride.click(START_BUTTON)
    wait_for(lambda: any(l.startswith("start\t") for l in ride.journal_lines() or []), 10,
             "the ride's start in its journal", ride.alive)

    # Numbers typed ahead, each ended by Enter, into the first rows.
    ride.click(ride.shown_row(0))
    ride.keys(("type", "7\n12\n23\n"))
    log = ride.settled()
    got = [log.number(r) for r in (1, 2, 3)]
    checks.expect("Enter goes to the row below", got == ["7", "12", "23"],
                  f"rows 1-3 hold {got}, all numbers {log.numbers}")

    # More numbers than the four empty rows, with the down key and with Enter.
    ride.keys(("type", "31"), ("key", "Down"), ("type", "45"), ("key", "Down"), ("type", "58"),
              ("key", "Down"), ("type", "61"), ("key", "Down"), ("type", "72\n83\n94"), ("key", "Down"))
    log = ride.settled()
    ahead = ["31", "45", "58", "61", "72", "83", "94"]
    got = [log.number(r) for r in range(4, 11)]
    checks.expect("numbers typed past the empty rows each get a row", got == ahead,
                  f"rows 4-10 hold {got}, all numbers {log.numbers}")

    # Passes arrive while the operator stays in the grid: the typed numbers stay on their rows.
    ride.passes(feeder, 14)
    log = ride.settled()
    got = [log.number(r) for r in range(1, 11)]
    checks.expect("passes keep the numbers typed ahead", got == ["7", "12", "23"] + ahead and log.passes == 14,
                  f"{log.passes} passes, rows 1-10 hold {got}")

    # The operator points at a crossing and numbers it, a pass arriving while he types; more passes
    # come; he clicks the same place again to change that number. The row there is still the same.
    pointed = ride.shown_row(12)
    ride.click(pointed)
    ride.keys(("type", "8"))
    ride.passes(feeder, 1)
    ride.keys(("type", "1\n"))
    log = ride.settled()
    rows = log.rows_with("81")
    checks.expect("a pass does not split a number being typed", len(rows) == 1,
                  f"rows with 81: {rows}, all numbers {log.numbers}")
    ride.passes(feeder, 3)
    ride.click(pointed)
    ride.keys(("type", "82\n"))
    log = ride.settled()
    checks.expect("a click after new passes lands on the row that was pointed at",
                  rows != [] and log.rows_with("82") == rows and log.rows_with("81") == [],
                  f"81 was typed into rows {rows}; now 81 in {log.rows_with('81')}, 82 in {log.rows_with('82')}")

    # F9 while a number is being typed: a pass is stamped by hand, and the number typed on.
    manual_before = len(log.manual)
    ride.keys(("type", "5"), ("key", "F9"), ("type", "6\n"))
    log = ride.settled()
    checks.expect("F9 stamps a pass while a cell is typed into", len(log.manual) == manual_before + 1,
                  f"passes stamped by hand: {log.manual}")
    checks.expect("F9 keeps the number being typed", len(log.rows_with("56")) == 1,
                  f"rows with 56: {log.rows_with('56')}, all numbers {log.numbers}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("korvane")
    parser.add_argument("--screenshot", help="a PNG of the screen after the typing, or at a failure")
    args = parser.parse_args()
    fifo = os.environ.get("KORVANE_TEST_FIFO")
    if not fifo:
        print("KORVANE_TEST_FIFO is not set: run under tests/support/with-pulse-server.sh", file=sys.stderr)
        return 2
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            print(f"{tool} is missing (scripts/install-deps.sh installs it)", file=sys.stderr)
            return 2

    folder = tempfile.mkdtemp(prefix="korvane-window-")
    checks = Checks()
    xvfb = feeder = ride = None
    try:
        xvfb = Xvfb()
        feeder = ClickFeeder(fifo)
        feeder.start()
        ride = Ride(args.korvane, xvfb.display, folder)
        try:
            play(ride, feeder, checks)
        except Failure as e:
            checks.expect("the ride ran to its end", False, str(e))
        if feeder.error:
            checks.expect("the clicks were fed", False, repr(feeder.error))
        if args.screenshot:
            screenshot(xvfb.display, args.screenshot)
            print(f"screenshot: {args.screenshot}")
    finally:
        if ride:
            ride.stop()
            if checks.failed:
                with open(os.path.join(folder, "korvane.log"), errors="replace") as f:
                    sys.stdout.write("korvane's output:\n" + f.read())
        if feeder:
            feeder.stop()
        if xvfb:
            xvfb.stop()
        shutil.rmtree(folder, ignore_errors=True)
    if checks.failed:
        print(f"{len(checks.failed)} check(s) failed: {', '.join(checks.failed)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
