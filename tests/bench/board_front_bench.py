"""The board's front door under a crowd, run by hand (a benchmark, not a
test): thousands of idle connections, half of them with half a request
sent, and many clients each sending the longest game a file holds again
and again (again --pause after a 503), while a probe asks /healthz on a
connection of its own. It prints the board's memory (resident now and at
most) and the probe's latencies.

    board_front_bench.py BUILD [--idle 10000] [--submitters 1000] [--seconds 20] [--db sqlite|postgresql]
                        [--pause S]

Everything is on loopback; the board and its database are started and
stopped by it."""

import argparse
import asyncio
import multiprocessing
import os
import re
import resource
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "board"))
import board_harness as bh  # noqa: E402

PROBE_EVERY_S = 0.05


def memory_kb(pid, field):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(field + r":\s+(\d+)", f.read()).group(1))


async def read_answer(reader):
    head = await reader.readuntil(b"\r\n\r\n")
    length = int(re.search(rb"Content-Length: (\d+)", head).group(1))
    await reader.readexactly(length)
    return int(head.split(b" ", 2)[1]), b"Connection: close" in head


async def hold_idle(port, count, held):
    for i in range(count):
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port)
        except OSError:
            await asyncio.sleep(0.01)
            continue
        if i % 2:
            writer.write(b"GET /heal")
        held.append(writer)


async def submitter(port, request, until, counts, pause):
    connection = None
    while time.monotonic() < until:
        try:
            if connection is None:
                connection = await asyncio.open_connection("127.0.0.1", port)
            reader, writer = connection
            writer.write(request)
            status, closing = await read_answer(reader)
            counts[status] = counts.get(status, 0) + 1
            if closing:
                writer.close()
                connection = None
            if status == 503:
                await asyncio.sleep(pause)
        except (OSError, asyncio.IncompleteReadError, AttributeError):
            counts["lost"] = counts.get("lost", 0) + 1
            connection = None
            await asyncio.sleep(pause)


def probe(port, seconds, results):
    """In a process of its own, so that the crowd's clients do not delay
    what it measures."""
    import http.client
    latencies = []
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        start = time.monotonic()
        connection.request("GET", "/healthz")
        response = connection.getresponse()
        response.read()
        latencies.append((time.monotonic() - start) * 1000)
        time.sleep(PROBE_EVERY_S)
    results.put(latencies)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p))] if ordered else float("nan")


async def crowd(board, args):
    game = bh.valid_game(bh.FORMAT.recorded_frames - bh.FORMAT.trailing_entries)
    request = (b"POST /api/runs?name=crowd HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
               b"Content-Length: %d\r\n\r\n" % len(game)) + game
    held = []
    await hold_idle(board.port, args.idle, held)
    # The idle ones are closed after 5 s of silence: held again as they go.
    print(f"{len(held)} idle connections open; board at {memory_kb(board.process.pid, 'VmRSS') // 1024} MB")
    until = time.monotonic() + args.seconds
    counts = {}
    tasks = [asyncio.create_task(submitter(board.port, request, until, counts, args.pause)) for _ in range(args.submitters)]
    # The probe starts once the crowd is sending.
    await asyncio.sleep(1)
    results = multiprocessing.Queue()
    prober = multiprocessing.Process(target=probe, args=(board.port, args.seconds - 2, results))
    prober.start()
    peak = 0
    while time.monotonic() < until:
        await asyncio.sleep(0.5)
        peak = max(peak, memory_kb(board.process.pid, "VmRSS"))
        alive = [w for w in held if not w.is_closing()]
        if len(alive) < args.idle:
            held = alive
            await hold_idle(board.port, args.idle - len(alive), held)
    await asyncio.gather(*tasks)
    latencies = results.get()
    prober.join()
    print(f"submissions answered: {counts}")
    print(f"board memory: resident at most {peak // 1024} MB during the crowd, "
          f"high-water {memory_kb(board.process.pid, 'VmHWM') // 1024} MB")
    print(f"/healthz: {len(latencies)} probes, p50 {percentile(latencies, 0.5):.1f} ms, "
          f"p99 {percentile(latencies, 0.99):.1f} ms, max {max(latencies):.1f} ms")
    for writer in held:
        writer.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--idle", type=int, default=10000)
    parser.add_argument("--submitters", type=int, default=1000)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--db", choices=("sqlite", "postgresql"), default="sqlite")
    # After a 503: at once, as a crowd that ignores Retry-After would, or
    # after the Retry-After the board gives (2 s).
    parser.add_argument("--pause", type=float, default=0.05)
    args = parser.parse_args()
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    with bh.database(args.db) as (db, _):
        board = bh.Board(bh.scratch_folder("discs-board-bench-") + "/data", db,
                         ("--rate-limit", "0", "--max-connections", str(args.idle + args.submitters + 100)))
        print(f"board started: {memory_kb(board.process.pid, 'VmRSS') // 1024} MB")
        try:
            asyncio.run(crowd(board, args))
        finally:
            board.stop()


if __name__ == "__main__":
    main()
