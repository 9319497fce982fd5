#!/usr/bin/env python3
"""Load on the live results server, measured (a benchmark, not a test). Runs korvane-webride, a ride
timed in real time on the fake sound device with a pass every 0.5 s, three times in one run:

  reference  nobody reads;
  streams    CLIENTS event-stream readers (from ten loopback addresses, as many phones would come
             from many): whether each gets every pass, the delay from a pass's stamp to each reader,
             its 50th and 99th percentile and worst;
  gets       GETS plain GETs a second of /api/race over keep-alive connections: the rate served and
             the delay of each answer.

For each, the server's CPU time per second of ride and its peak memory (of the whole program, the
ride's timing included), also as ratios to the reference ride's. Usage: web_load.py PATH/TO/korvane-webride [--clients 500] [--seconds 20]
[--gets 2000]"""
import argparse
import asyncio
import json
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "net"))
from webride import Ride  # noqa: E402

SOURCES = [f"127.0.0.{i}" for i in range(2, 12)]


def percentile(values, p):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def start_ride(program, seconds):
    passes = seconds * 2
    return Ride(program, "--passes", passes, "--pass-every", 500, "--first-pass", 3000, "--linger", 1000,
                "--riders", "12,7,Ж5,33,41,58,64,77,85,99", "--connections", 1000, "--per-address", 64,
                "--request-ms", 30000), passes


def measure(ride, during):
    """Runs `during` through the ride; the server's CPU per second of ride and its peak memory in KiB."""
    result = during()
    ride.finish(timeout=120)
    return result, ride.cpu_ms / ride.wall_ms, ride.peak_kb


async def stream_reader(port, source, seen, ready):
    reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=(source, 0), limit=1 << 22)
    writer.write(b"GET /api/events HTTP/1.1\r\nHost: t\r\nAccept: text/event-stream\r\n\r\n")
    await writer.drain()
    await reader.readuntil(b"\r\n\r\n")
    ready.append(1)
    event = None
    laps_seen = 0
    try:
        while True:
            line = await reader.readline()
            if not line:
                break
            if line.startswith(b"event: "):
                event = line[7:].strip()
            elif line.startswith(b"data: ") and event == b"race":
                now = time.time()
                race = json.loads(line[6:])
                laps = sum(s["laps"] for s in race["standings"])
                for k in range(laps_seen + 1, laps + 1):
                    seen[k] = now
                laps_seen = max(laps_seen, laps)
    except (ConnectionError, asyncio.IncompleteReadError):
        pass
    finally:
        writer.close()


async def streams(port, clients, done):
    seen = [dict() for _ in range(clients)]
    ready = []
    tasks = [asyncio.create_task(stream_reader(port, SOURCES[i % len(SOURCES)], seen[i], ready))
             for i in range(clients)]
    while not done():
        await asyncio.sleep(0.1)
    await asyncio.sleep(1.0)
    for t in tasks:
        t.cancel()
    await asyncio.gather(*tasks, return_exceptions=True)
    return seen, len(ready)


async def getter(port, source, rate, stop_at, latencies, errors):
    reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=(source, 0), limit=1 << 22)
    request = b"GET /api/race HTTP/1.1\r\nHost: t\r\n\r\n"
    next_at = time.monotonic()
    while time.monotonic() < stop_at:
        next_at += 1 / rate
        delay = next_at - time.monotonic()
        if delay > 0:
            await asyncio.sleep(delay)
        sent = time.monotonic()
        try:
            writer.write(request)
            head = await reader.readuntil(b"\r\n\r\n")
            length = 0
            for line in head.split(b"\r\n"):
                if line.lower().startswith(b"content-length:"):
                    length = int(line.split(b":")[1])
            await reader.readexactly(length)
            if not head.startswith(b"HTTP/1.1 200"):
                errors.append(head[:20])
        except (ConnectionError, asyncio.IncompleteReadError) as e:
            errors.append(str(e))
            return
        latencies.append(time.monotonic() - sent)
    writer.close()


async def gets(port, total_rate, seconds):
    connections = 40
    latencies, errors = [], []
    stop_at = time.monotonic() + seconds
    started = time.monotonic()
    await asyncio.gather(*[getter(port, SOURCES[i % len(SOURCES)], total_rate / connections, stop_at, latencies,
                                  errors) for i in range(connections)])
    return latencies, errors, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--clients", type=int, default=500)
    parser.add_argument("--seconds", type=int, default=20)
    parser.add_argument("--gets", type=int, default=2000)
    args = parser.parse_args()

    ride, passes = start_ride(args.program, args.seconds)
    _, ref_cpu, ref_memory = measure(ride, lambda: None)
    print(f"reference ride: server CPU {ref_cpu * 100:.1f} % of a core, peak memory {ref_memory / 1024:.1f} MiB")

    ride, passes = start_ride(args.program, args.seconds)
    (seen, connected), cpu, memory = measure(
        ride, lambda: asyncio.run(streams(ride.port, args.clients, lambda: ride.done is not None)))
    stamps = {p[0]: p[3] for p in ride.passes}
    delays, missing = [], 0
    for client in seen:
        for k, stamped in stamps.items():
            if k in client:
                delays.append(client[k] - stamped)
            else:
                missing += 1
    print(f"{args.clients} event-stream readers ({connected} connected), {len(stamps)} passes: "
          f"{missing} of {len(stamps) * args.clients} updates missed")
    print(f"  delay from stamp to reader: median {statistics.median(delays) * 1000:.1f} ms, "
          f"99th percentile {percentile(delays, 99) * 1000:.1f} ms, worst {max(delays) * 1000:.1f} ms")
    print(f"  server CPU {cpu * 100:.1f} % of a core ({cpu / ref_cpu:.1f} × the reference), "
          f"peak memory {memory / 1024:.1f} MiB ({memory / ref_memory:.2f} × the reference)")

    ride, passes = start_ride(args.program, args.seconds)
    (latencies, errors, span), cpu, memory = measure(
        ride, lambda: asyncio.run(gets(ride.port, args.gets, args.seconds)))
    print(f"{args.gets} GETs a second of /api/race asked for {span:.1f} s: {len(latencies) / span:.0f} a second "
          f"served, {len(errors)} failed")
    print(f"  answer delay: median {statistics.median(latencies) * 1000:.2f} ms, 99th percentile "
          f"{percentile(latencies, 99) * 1000:.2f} ms, worst {max(latencies) * 1000:.2f} ms")
    print(f"  server CPU {cpu * 100:.1f} % of a core ({cpu / ref_cpu:.1f} × the reference), "
          f"peak memory {memory / 1024:.1f} MiB ({memory / ref_memory:.2f} × the reference)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
