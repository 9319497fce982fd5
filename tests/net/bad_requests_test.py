#!/usr/bin/env python3
"""Hostile requests against the live results while a ride is timed: each gets its refusal or a closed
connection, nothing served holds a file of the machine, and the race goes on unaffected: every pass
stamped, each as close to its click as in a ride nobody attacked."""
import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from webride import Ride, request  # noqa: E402

PROGRAM = sys.argv[1]
REQUEST_MS = 1500
PER_ADDRESS = 64
failures = []


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + (": " + detail if detail and not ok else ""))
    if not ok:
        failures.append(name)


def get(port, path=b"/api/race", source="127.0.0.1"):
    # A flood fills the kernel's queue of new connections for a moment: a reader tries again.
    for attempt in range(5):
        try:
            return request(port, b"GET " + path + b" HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n", source)
        except OSError as e:
            print(f"  attempt {attempt + 1}: {e}")
            time.sleep(0.5)
    return None, {}, b"", True


# (name, request bytes, the statuses that are right; None stands for a connection the server closed)
CASES = [
    ("post", b"POST / HTTP/1.1\r\nHost: t\r\nContent-Length: 4\r\n\r\nabcd", {405}),
    ("put race", b"PUT /api/race HTTP/1.1\r\nHost: t\r\nContent-Length: 2\r\n\r\n{}", {405}),
    ("delete", b"DELETE /api/race HTTP/1.1\r\nHost: t\r\n\r\n", {405}),
    ("options", b"OPTIONS / HTTP/1.1\r\nHost: t\r\n\r\n", {405}),
    ("dot-dot", b"GET /../../../../etc/passwd HTTP/1.1\r\nHost: t\r\n\r\n", {400, 404}),
    ("dot-dot encoded", b"GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\nHost: t\r\n\r\n", {400, 404}),
    ("dot-dot under a route", b"GET /api/../../etc/passwd HTTP/1.1\r\nHost: t\r\n\r\n", {400, 404}),
    ("a file's name", b"GET /index.html/../CMakeLists.txt HTTP/1.1\r\nHost: t\r\n\r\n", {400, 404}),
    # Qt HttpServer reads a raw request target as Latin-1, so the route sees valid text it lacks.
    ("invalid UTF-8", b"GET /\xff\xfe\xc0\xaf HTTP/1.1\r\nHost: t\r\n\r\n", {400, 404, None}),
    ("invalid UTF-8 encoded", b"GET /%ff%fe%c0%af HTTP/1.1\r\nHost: t\r\n\r\n", {400}),
    ("100 KB header", b"GET / HTTP/1.1\r\nHost: t\r\nX-Big: " + b"a" * 100 * 1024 + b"\r\n\r\n", {None, 431}),
    ("3 000 headers", b"GET / HTTP/1.1\r\nHost: t\r\n" + b"X-A: b\r\n" * 3000 + b"\r\n", {None, 431}),
    ("a body of 10 MB", b"POST / HTTP/1.1\r\nHost: t\r\nContent-Length: 10485760\r\n\r\n" + b"x" * (1 << 20),
     {None, 405}),
    ("not HTTP", b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03" + b"\x00" * 64 + b"\r\n\r\n", {None, 400}),
]


def count_open(sockets):
    """The connections the server still holds open: nothing to read and no end of stream."""
    held = 0
    for c in sockets:
        c.setblocking(False)
        try:
            held += 0 if c.recv(1) == b"" else 1
        except BlockingIOError:
            held += 1
        except OSError:
            pass
    return held


def run_cases(port):
    for name, data, right in CASES:
        started = time.monotonic()
        status, _, body, closed = request(port, data)
        # Too large to be a request: closed at once, not when its time is up.
        if len(data) > 16 * 1024:
            check(name + " closed at once", closed and time.monotonic() - started < REQUEST_MS / 2000,
                  f"after {time.monotonic() - started:.2f} s")
        shown = status if status is not None else None
        # No answer must mean a connection the server closed, not one it holds.
        check(name, shown in right and (status is not None or closed) and b"root:" not in body,
              f"status {status}, closed {closed}")

    status, headers, body, _ = request(port, b"HEAD / HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n")
    check("head", status == 200 and body == b"" and int(headers.get("content-length", "0")) > 0,
          f"status {status}, {len(body)} bytes after the headers")
    status, headers, body, _ = get(port)
    check("get", status == 200 and headers.get("content-type", "").startswith("application/json"))

    # A request that never ends is closed once its time is up, not held.
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"GET / HTTP/1.1\r\nHost: t\r\n")
    s.settimeout(REQUEST_MS / 1000 + 3)
    started = time.monotonic()
    try:
        closed = s.recv(100) == b""
    except (socket.timeout, ConnectionResetError) as e:
        closed = isinstance(e, ConnectionResetError)
    waited = time.monotonic() - started
    s.close()
    check("never-finished request", closed and waited < REQUEST_MS / 1000 + 2, f"closed {closed} after {waited:.1f} s")

    # 2 000 idle connections from one address: beyond its share they are closed at once, and another
    # address is served all the while.
    idle = []
    refused = 0
    for _ in range(2000):
        try:
            idle.append(socket.create_connection(("127.0.0.1", port), timeout=3))
        except OSError:
            refused += 1
    time.sleep(0.5)
    status, _, _, _ = get(port, source="127.0.0.2")
    check("served during 2 000 idle connections", status == 200, f"status {status}")
    open_ones = count_open(idle)
    check("idle connections beyond one address's share closed", open_ones <= PER_ADDRESS,
          f"{open_ones} still open, {refused} refused")
    time.sleep(REQUEST_MS / 1000 + 1)
    still = count_open(idle)
    for c in idle:
        c.close()
    check("idle connections closed once their time is up", still == 0, f"{still} still open")
    status, _, _, _ = get(port)
    check("served after the idle connections", status == 200, f"status {status}")


def ride(args):
    r = Ride(PROGRAM, "--request-ms", REQUEST_MS, "--per-address", PER_ADDRESS, *args)
    return r


def main():
    passes = 40
    quiet = ride(["--passes", 10, "--pass-every", 500, "--first-pass", 700, "--linger", 500])
    try:
        quiet.finish()
    finally:
        quiet.kill()

    attacked = ride(["--passes", passes, "--pass-every", 500, "--first-pass", 700, "--linger", 800])
    try:
        run_cases(attacked.port)
        attacked.finish()
    finally:
        attacked.kill()
    check("every pass stamped during the attack", attacked.done == passes and len(attacked.passes) == passes,
          f"{len(attacked.passes)} of {passes}")
    errors = sorted(p[4] for p in attacked.passes) or [10**6]
    quiet_errors = sorted(p[4] for p in quiet.passes)
    median, quiet_median = errors[len(errors) // 2], quiet_errors[len(quiet_errors) // 2]
    # Stamps fall on the detector's 100 ms ticks: an attack that held the loop would push them later.
    # A loaded test machine may put a single one out (a quiet ride shows it too); the attack may not
    # shift them beyond one tick.
    # A loaded machine shifts the quiet ride as well: the bounds are the wider of the two.
    check("passes stamped as in a quiet ride",
          median <= max(quiet_median, 100) + 20 and errors[-2] <= max(quiet_errors[-1], 250),
          f"median {median} ms against {quiet_median} ms, errors {errors}")
    print(f"stamp error: quiet median {quiet_median} ms, worst {quiet_errors[-1]} ms; "
          f"attacked median {median} ms, worst {errors[-1]} ms")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
