"""Many clients at once against discs-board (--rate-limit 0), on SQLite or
PostgreSQL: valid, duplicate and invalid submissions mixed; every valid game
stored exactly once, every invalid one refused. With --kill the board is
killed (SIGKILL) in the middle and started again on the same data: every
run that got its 201 is there and the database passes its check.

    test_board_load.py BUILD sqlite|postgresql [--submissions N] [--clients N] [--kill]

It prints the throughput and the latencies it saw; the suite runs a small
bounded load, the figures in the README come from 2,000 submissions."""

import argparse
import http.client
import json
import random
import socket
import sys
import threading
import time
import urllib.parse

import board_harness as bh

VALID, DUPLICATE, INVALID = "valid", "duplicate", "invalid"
KILL_AFTER = 0.4  # of the submissions answered
# Past this the load has stalled, however busy the machine.
LOAD_WAIT_S = 240


def submissions(count, rng, score_step=1):
    """(kind, body, game number) in a random order; a duplicate is sent
    after its first copy only by chance, as in life. Scores are 50 to 5,000
    frames, every score_step-th (fewer scores: games made faster)."""
    plan = []
    valid = 0
    for i in range(count):
        roll = rng.random()
        if roll < 0.2 and valid:
            game = rng.randrange(valid)
            plan.append((DUPLICATE, game))
        elif roll < 0.4:
            plan.append((INVALID, i))
        else:
            plan.append((VALID, valid))
            valid += 1
    games = []
    seen = set()
    while len(games) < valid:
        wanted = [(rng.randrange(50, 5000, score_step), len(games) + k) for k in range(valid - len(games))]
        for game in bh.valid_games(wanted):
            if game not in seen:
                seen.add(game)
                games.append(game)
    refused = [(n, rng.randrange(50, 5000, score_step), rng.choice((-7, 1, 30))) for kind, n in plan if kind == INVALID]
    invalid = iter(bh.edited(game, score + shift)
                   for game, (_, score, shift) in zip(bh.valid_games([(score, n) for n, score, _ in refused]), refused))
    bodies = []
    for kind, n in plan:
        if kind == INVALID:
            bodies.append((kind, next(invalid), None))
        else:
            bodies.append((kind, games[n], n))
    return bodies, games


class Client(threading.Thread):
    def __init__(self, port, work, lock, results):
        super().__init__(daemon=True)
        self.port, self.work, self.lock, self.results = port, work, lock, results
        self.connection = None

    def send(self, body, name):
        try:
            if self.connection is None:
                # As curl does, and the game through it: a request's head and
                # body go out without waiting for each other's acknowledgement.
                self.connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
                self.connection.connect()
                self.connection.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self.connection.request("POST", "/api/runs?name=" + urllib.parse.quote(name), body,
                                    {"Content-Type": "application/octet-stream"})
            response = self.connection.getresponse()
            answer = response.read()
            if response.getheader("Connection", "").lower() == "close":
                self.connection.close()
                self.connection = None
            return response.status, answer
        except (OSError, http.client.HTTPException):
            if self.connection:
                self.connection.close()
            self.connection = None
            return None, b""

    def run(self):
        while True:
            with self.lock:
                if not self.work:
                    return
                index, (kind, body, game) = self.work.pop()
            start = time.monotonic()
            status, answer = self.send(body, f"load{index}")
            took = time.monotonic() - start
            with self.lock:
                self.results.append((index, kind, game, status, answer, took))


def run_load(port, bodies, clients, stop_after=None, on_stop=None):
    work = list(enumerate(bodies))[::-1]
    lock = threading.Lock()
    results = []
    threads = [Client(port, work, lock, results) for _ in range(clients)]
    start = time.monotonic()
    for t in threads:
        t.start()
    if stop_after is not None:
        bh.wait_until(lambda: len(results) >= stop_after, f"{stop_after} answers", LOAD_WAIT_S, every=0.005)
        on_stop()
    for t in threads:
        t.join()
    return results, time.monotonic() - start


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p))] if ordered else 0


def report(kind, results, wall):
    answered = [r for r in results if r[3] is not None]
    latencies = [r[5] * 1000 for r in answered]
    print(f"{kind}: {len(answered)} submissions answered in {wall:.2f} s: {len(answered) / wall:.0f} a second, "
          f"latency p50 {percentile(latencies, 0.5):.1f} ms, p99 {percentile(latencies, 0.99):.1f} ms")


def check_outcome(results, games, board):
    """Every valid game is one run, whatever number of copies came; every
    invalid one was refused."""
    by_game = {}
    for index, kind, game, status, answer, _ in results:
        if status is None:
            continue
        if kind == INVALID:
            assert status == 422, (index, status, answer)
        else:
            assert status in (200, 201), (index, status, answer)
            by_game.setdefault(game, set()).add(json.loads(answer)["id"])
    for game, ids in by_game.items():
        assert len(ids) == 1, (game, ids)
    runs = board.all_runs()
    assert len(runs) == len({r["id"] for r in runs})
    stored = {r["id"] for r in runs}
    for ids in by_game.values():
        assert ids <= stored
    return runs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("db", choices=("sqlite", "postgresql"))
    parser.add_argument("--submissions", type=int, default=200)
    parser.add_argument("--clients", type=int, default=16)
    parser.add_argument("--kill", action="store_true")
    args = parser.parse_args()
    rng = random.Random(22)
    bodies, games = submissions(args.submissions, rng)
    data = bh.scratch_folder("discs-board-load-")
    with bh.database(args.db) as (db, pg):
        board = bh.Board(data + "/data", db, ("--rate-limit", "0"))
        if not args.kill:
            results, wall = run_load(board.port, bodies, args.clients)
            report(args.db, results, wall)
            runs = check_outcome(results, games, board)
            assert len(runs) == len({r[2] for r in results if r[1] != INVALID}), len(runs)
            assert board.stop() == 0
        else:
            results, wall = run_load(board.port, bodies, args.clients, int(len(bodies) * KILL_AFTER), board.kill)
            taken = [r for r in results if r[3] == 201]
            print(f"{args.db}: killed after {len(results)} answers, {len(taken)} runs taken")
            board = bh.Board(data + "/data", db, ("--rate-limit", "0"))
            for r in taken:
                run_id = json.loads(r[4])["id"]
                status, _, _ = board.get(f"/api/runs/{run_id}")
                assert status == 200, (run_id, status)
            check_outcome(results, games, board)
            assert board.stop() == 0
            assert bh.intact(board, pg)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
