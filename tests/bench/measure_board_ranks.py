"""What a run's rank costs as the board grows: a board on a database filled
with N runs (by SQL, as test_board_operations fills it), then one client's
submissions and GET /api/runs/ID of runs all over the ranking, each timed,
and their p50 and p99. Run by hand, never as a test:

    python3 tests/bench/measure_board_ranks.py BUILD sqlite|postgresql \\
        [--runs N] [--requests N] [--board PROGRAM] [--old-schema]

--board times another build's discs-board (BUILD still makes the games);
--old-schema fills a database of a board without the rank tree."""

import argparse
import os
import random
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "board"))
import board_harness as bh  # noqa: E402


def percentiles(values):
    ordered = sorted(values)
    pick = lambda p: ordered[min(len(ordered) - 1, int(len(ordered) * p))]  # noqa: E731
    return f"p50 {pick(0.5):.2f} ms, p99 {pick(0.99):.2f} ms"


def timed(work):
    start = time.perf_counter()
    result = work()
    return result, (time.perf_counter() - start) * 1000


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("db", choices=("sqlite", "postgresql"))
    parser.add_argument("--runs", type=int, default=1000000)
    parser.add_argument("--requests", type=int, default=500)
    parser.add_argument("--board", default=bh.BOARD)
    parser.add_argument("--old-schema", action="store_true")
    args = parser.parse_args()
    rng = random.Random(1)
    games = [bh.valid_game(rng.randrange(50, 5000, 50), 100 + i) for i in range(args.requests)]
    data = os.path.join(bh.scratch_folder("discs-board-ranks-bench-"), "data")
    with bh.database(args.db) as (db, pg):
        board = bh.Board(data, db, program=args.board)
        assert board.stop() == 0
        _, filled = timed(lambda: bh.fill_runs(pg, data, args.runs, rank_tree=not args.old_schema))
        (board, started) = timed(lambda: bh.Board(data, db, ("--rate-limit", "0"), program=args.board))
        print(f"{args.db}, {args.runs} runs: filled in {filled / 1000:.1f} s, the board started (and made its "
              f"rank count) in {started / 1000:.1f} s")
        ids = [int(i) for i in bh.sql(pg, data, "SELECT id FROM runs").split()]
        # The last-ranked run is the one a full count costs most.
        last = int(bh.sql(pg, data, "SELECT id FROM runs ORDER BY score, submitted_us DESC, id DESC LIMIT 1"))
        submissions = []
        for game in games:
            (status, _), took = timed(lambda: board.submit(game))
            assert status == 201, status
            submissions.append(took)
        reads = []
        for run in [last] * 50 + rng.sample(ids, args.requests):
            (status, _, _), took = timed(lambda: board.get(f"/api/runs/{run}"))
            assert status == 200, status
            reads.append(took)
        print(f"  POST /api/runs: {percentiles(submissions)}")
        print(f"  GET /api/runs/ID: {percentiles(reads)} (the last-ranked run 50 times among them)")
        assert board.stop() == 0


if __name__ == "__main__":
    main()
