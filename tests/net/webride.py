"""Runs korvane-webride, a ride timed in real time on the fake sound device with its live results
served, and reads what it tells on its standard output."""
import json
import queue
import socket
import subprocess
import threading
import time


class Ride:
    def __init__(self, program, *args):
        self.process = subprocess.Popen([program, *map(str, args)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, encoding="utf-8")
        self.lines = queue.Queue()
        self.passes = []  # (row, number, time text, wall time in s, error in ms)
        self.done = None
        self.window = None  # the statistics table as the window last showed it
        self.window_lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        self.port = int(self.expect("listening").split()[1])

    def _read(self):
        for line in self.process.stdout:
            line = line.rstrip("\n")
            words = line.split(" ")
            if words[0] == "pass":
                self.passes.append((int(words[1]), words[2], words[3], int(words[4]) / 1000.0,
                                    int(words[5])))
            elif words[0] == "window":
                with self.window_lock:
                    self.window = json.loads(line[len("window "):])
            elif words[0] == "done":
                self.done = int(words[1])
                self.cpu_ms, self.wall_ms, self.peak_kb = map(int, words[2:5])
            self.lines.put(line)
        self.lines.put(None)

    def expect(self, word, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            line = self.lines.get(timeout=max(0.01, deadline - time.monotonic()))
            if line is None:
                raise RuntimeError(f"korvane-webride ended before '{word}'")
            if line.split(" ")[0] == word:
                return line

    def shown_in_window(self):
        with self.window_lock:
            return self.window

    def command(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()

    def finish(self, timeout=60):
        self.expect("done", timeout)
        self.process.wait(timeout=10)
        return self.process.returncode

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def request(port, data, source="127.0.0.1", timeout=5.0, send_delay=None):
    """Sends bytes and reads the answer until the server closes or the answer is whole. Returns
    (status or None, headers dict, body bytes, closed by the server)."""
    s = socket.socket()
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    try:
        s.sendall(data)
    except (BrokenPipeError, ConnectionResetError):
        s.close()
        return None, {}, b"", True
    got = b""
    closed = False
    deadline = time.monotonic() + timeout
    while True:
        try:
            chunk = s.recv(65536)
        except ConnectionResetError:
            closed = True
            break
        except socket.timeout:
            break
        if not chunk:
            closed = True
            break
        got += chunk
        head, sep, body = got.partition(b"\r\n\r\n")
        if sep:
            headers = parse_headers(head)
            if len(body) >= int(headers.get("content-length", "0")) and "content-length" in headers:
                break
        if time.monotonic() > deadline:
            break
    s.close()
    head, sep, body = got.partition(b"\r\n\r\n")
    if not head:
        return None, {}, b"", closed
    status = int(head.split(b" ")[1])
    return status, parse_headers(head), body, closed


def parse_headers(head):
    headers = {}
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        headers[name.strip().lower().decode("latin-1")] = value.strip().decode("latin-1")
    return headers
