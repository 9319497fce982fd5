#!/usr/bin/env python3
"""The live results shared among their readers while a ride is timed: sixteen loopback addresses, or
one machine with many IPv6 addresses of one /64, that open all the connections they may (idle ones and
event streams) do not keep a phone from the page; a connection is closed after its answer when the
request asks for it (HTTP/1.0, Connection: close), and an Upgrade on the event stream gets one whole
answer.

Traffic goes to loopback only. Run as root, the test first moves into a network namespace of its own
(unshare), whose loopback it gives IPv6 addresses; without one the IPv6 part is skipped."""
import os
import shutil
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from webride import Ride, parse_headers  # noqa: E402

PROGRAM = sys.argv[1]
PER_ADDRESS = 64
CONNECTIONS = 1000
NEWCOMERS = 100
# Long enough that the idle connections of the flood are still open when the phones come.
REQUEST_MS = 30000
ATTACKERS = 16
PHONES = 150  # more than the room kept for newcomers, so places are taken from the flood too
ATTACKER_NET = "fd00:1::"
PHONE_NET = "fd00:2::"
NAMESPACED = os.environ.get("KORVANE_SHARING_NETNS") == "1"
failures = []


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + (": " + detail if detail and not ok else ""))
    if not ok:
        failures.append(name)


def into_namespace():
    """Runs this test again inside a network namespace of its own, where it may add addresses."""
    if NAMESPACED or os.geteuid() != 0 or not shutil.which("unshare") or not shutil.which("ip"):
        return None
    env = dict(os.environ, KORVANE_SHARING_NETNS="1")
    probe = subprocess.run(["unshare", "--net", "true"], capture_output=True)
    if probe.returncode != 0:
        return None
    return subprocess.run(["unshare", "--net", sys.executable, *sys.argv], env=env).returncode


def set_up_namespace():
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    for n in range(1, ATTACKERS + 1):
        subprocess.run(["ip", "-6", "addr", "add", f"{ATTACKER_NET}{n}/64", "dev", "lo", "nodad"], check=True)
    subprocess.run(["ip", "-6", "addr", "add", f"{PHONE_NET}1/64", "dev", "lo", "nodad"], check=True)


def connect(source, port, family=socket.AF_INET, timeout=3.0):
    host = "127.0.0.1" if family == socket.AF_INET else "::1"
    s = socket.socket(family)
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect((host, port))
    return s


def read_answer(s, timeout=5.0):
    """Reads until the answer is whole (by its Content-Length) or the server closes. Returns (status,
    headers, body, closed by the server, bytes beyond the answer)."""
    got = b""
    closed = False
    deadline = time.monotonic() + timeout
    s.settimeout(0.2)
    while time.monotonic() < deadline:
        try:
            chunk = s.recv(65536)
        except socket.timeout:
            head, sep, body = got.partition(b"\r\n\r\n")
            if sep and "content-length" in parse_headers(head) and \
                    len(body) >= int(parse_headers(head)["content-length"]):
                break
            continue
        except (ConnectionResetError, ConnectionAbortedError):
            closed = True
            break
        if not chunk:
            closed = True
            break
        got += chunk
    head, sep, body = got.partition(b"\r\n\r\n")
    if not sep:
        return None, {}, b"", closed, b""
    headers = parse_headers(head)
    length = int(headers.get("content-length", len(body)))
    return int(head.split(b" ")[1]), headers, body[:length], closed, body[length:]


def closes_soon(s, within):
    """Whether the server closes the connection within `within` seconds, sending nothing more."""
    s.settimeout(within)
    try:
        return s.recv(1) == b""
    except (ConnectionResetError, ConnectionAbortedError):
        return True
    except socket.timeout:
        return False


def get(source, port, path=b"/api/race", family=socket.AF_INET):
    # A flood fills the kernel's queue of new connections for a moment: a reader tries again.
    for _ in range(5):
        try:
            s = connect(source, port, family)
            s.sendall(b"GET " + path + b" HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n")
            status, _, _, _, _ = read_answer(s)
            s.close()
            if status is not None:
                return status
        except OSError:
            pass
        time.sleep(0.2)
    return None


def flood(sources, port, family, each):
    """Opens `each` connections from every source, every other one an event stream; returns them."""
    held = []
    for k in range(each):
        for source in sources:
            try:
                s = connect(source, port, family)
                if k % 2:
                    s.sendall(b"GET /api/events HTTP/1.1\r\nHost: t\r\n\r\n")
                held.append(s)
            except OSError:
                pass
    time.sleep(1.0)
    return held


def count_open(sockets):
    held = 0
    for c in sockets:
        c.setblocking(False)
        try:
            while True:
                chunk = c.recv(65536)
                if chunk == b"":
                    break
        except BlockingIOError:
            held += 1
        except OSError:
            pass
    return held


def phones_served(sources, port, family):
    statuses = [get(source, port, family=family) for source in sources]
    return sum(1 for s in statuses if s == 200), statuses


def check_floods(port):
    attackers = [f"127.0.0.{n}" for n in range(1, ATTACKERS + 1)]
    held = flood(attackers, port, socket.AF_INET, PER_ADDRESS)
    print(f"  {len(held)} connections of {ATTACKERS} addresses, {count_open(held)} held open")
    served, statuses = phones_served([f"127.0.1.{n}" for n in range(1, PHONES + 1)], port, socket.AF_INET)
    check(f"{PHONES} phones served during a flood of {ATTACKERS} addresses", served == PHONES,
          f"{served} served, statuses {sorted(set(map(str, statuses)))}")
    # A phone's event stream too.
    s = connect("127.0.2.1", port)
    s.sendall(b"GET /api/events HTTP/1.1\r\nHost: t\r\n\r\n")
    s.settimeout(3)
    try:
        first = s.recv(4096)
    except OSError:
        first = b""
    s.close()
    check("a phone's event stream during the flood", b"event: race" in first, repr(first[:80]))
    for c in held:
        c.close()
    time.sleep(0.5)

    if not NAMESPACED:
        print("skip the IPv6 flood: no network namespace of its own (run as root)")
        return
    attackers = [f"{ATTACKER_NET}{n}" for n in range(1, ATTACKERS + 1)]
    held = flood(attackers, port, socket.AF_INET6, PER_ADDRESS)
    still = count_open(held)
    check("one /64 holds no more than one address's share", still <= PER_ADDRESS,
          f"{still} of {len(held)} still open")
    status = get(f"{PHONE_NET}1", port, family=socket.AF_INET6)
    check("a phone of another /64 served during the flood", status == 200, f"status {status}")
    status = get("127.0.1.1", port)
    check("an IPv4 phone served during the IPv6 flood", status == 200, f"status {status}")
    for c in held:
        c.close()


# (name, request, the connection closes after the answer)
CLOSING = [
    ("HTTP/1.0", b"GET /api/race HTTP/1.0\r\n\r\n", True),
    ("HTTP/1.0 of the page", b"GET / HTTP/1.0\r\n\r\n", True),
    ("Connection: close", b"GET /style.css HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n", True),
    ("Connection: close among others", b"GET /app.js HTTP/1.1\r\nHost: t\r\nConnection: TE, Close\r\n\r\n", True),
    ("HTTP/1.1 kept", b"GET /api/race HTTP/1.1\r\nHost: t\r\n\r\n", False),
]


def check_closing(port):
    for name, data, closes in CLOSING:
        s = connect("127.0.0.1", port)
        s.sendall(data)
        status, _, _, closed, _ = read_answer(s)
        closed = closed or closes_soon(s, 1.0)
        s.close()
        check(name + (" closed after the answer" if closes else " kept open"),
              status == 200 and closed == closes, f"status {status}, closed {closed}")

    # A stream's answer lasts as long as its connection, however the request asks it to end.
    for name, data in [("HTTP/1.0", b"GET /api/events HTTP/1.0\r\n\r\n"),
                       ("Connection: close", b"GET /api/events HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n")]:
        s = connect("127.0.0.1", port)
        s.sendall(data)
        got, closed = b"", False
        deadline = time.monotonic() + 2.5
        s.settimeout(0.2)
        while time.monotonic() < deadline and not closed:
            try:
                chunk = s.recv(65536)
                closed = chunk == b""
                got += chunk
            except socket.timeout:
                pass
            except OSError:
                closed = True
        s.close()
        # The clock's second follows the race the stream starts with.
        check(f"an event stream asked with {name} goes on", not closed and got.count(b"event: ") >= 2,
              f"closed {closed}, {got.count(b'event: ')} events")

    # An Upgrade the server does not speak: one whole answer, then the end of the connection.
    for name, upgrade in [("websocket", b"Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                                        b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"),
                          ("h2c", b"Connection: Upgrade, HTTP2-Settings\r\nUpgrade: h2c\r\nHTTP2-Settings: AAMAAABkAAQAAP__\r\n"),
                          ("other", b"Upgrade: foo/1\r\n")]:
        s = connect("127.0.0.1", port)
        s.sendall(b"GET /api/events HTTP/1.1\r\nHost: t\r\n" + upgrade + b"\r\n")
        status, headers, body, closed, beyond = read_answer(s)
        closed = closed or closes_soon(s, 1.0)
        s.close()
        whole = "content-length" in headers and len(body) == int(headers["content-length"])
        check(f"Upgrade {name} on the event stream gets one whole answer",
              status == 200 and whole and b"event: race" in body and closed and beyond == b"",
              f"status {status}, whole {whole}, closed {closed}, {len(beyond)} bytes beyond")


def main():
    relaunched = into_namespace()
    if relaunched is not None:
        return relaunched
    if NAMESPACED:
        set_up_namespace()
    # In a namespace of its own the server listens on every address (there are only the loopback's);
    # outside, on the loopback's IPv4 address alone.
    address = "" if NAMESPACED else "127.0.0.1"
    ride = Ride(PROGRAM, "--address", address, "--request-ms", REQUEST_MS, "--per-address", PER_ADDRESS,
                "--connections", CONNECTIONS, "--newcomers", NEWCOMERS, "--passes", 20, "--pass-every", 1000,
                "--first-pass", 700, "--linger", 60000)
    try:
        check_closing(ride.port)
        check_floods(ride.port)
    finally:
        ride.kill()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
