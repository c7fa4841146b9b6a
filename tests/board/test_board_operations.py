"""discs-board as an operator's tools see it, on SQLite or PostgreSQL (the
second argument):

- ranks from the count the database keeps, against a full count of the
  table, at 1,000 and 100,000 runs (filled by SQL, the count then made by
  the board's own migration), after submissions and removals too;
- /metrics read by Prometheus' own parser (Debian's python3-prometheus-
  client), its counters moving with the requests, a check and a render;
- /healthz: the database's answer and time, the render queue's room, and
  503 while PostgreSQL is stopped (the database errors counted);
- the rate limit behind a trusted proxy, by the client X-Forwarded-For
  names, and behind an untrusted one, by the address that connects."""

import os
import random
import sys

import board_harness as bh

try:
    from prometheus_client.parser import text_string_to_metric_families
except ImportError:
    # Debian's package, for a Python of one's own.
    sys.path.append("/usr/lib/python3/dist-packages")
    from prometheus_client.parser import text_string_to_metric_families

KIND = sys.argv[2]
TOKEN = "moderator-secret-0123456789"
SIZES = (1000, 100000)
SAMPLES = 300
games = iter(range(1, 1000000))


def check_ranks_equal_a_full_count():
    for count in SIZES:
        folder = bh.scratch_folder("discs-board-ranks-")
        data = os.path.join(folder, "data")
        token = os.path.join(folder, "token")
        with open(token, "w") as f:
            f.write(TOKEN + "\n")
        args = ("--rate-limit", "0", "--moderator-token", token)
        with bh.database(KIND) as (db, pg):
            board = bh.Board(data, db, args)
            assert board.stop() == 0
            bh.fill_runs(pg, data, count)
            board = bh.Board(data, db, args)
            rng = random.Random(count)
            added = []
            for score in (rng.randrange(1, 5000) for _ in range(20)):
                status, run = board.submit(bh.valid_game(score, next(games)))
                assert status == 201, run
                added.append(run)
            # A run taken just now has the rank the full count gives it.
            ranks = bh.full_count(pg, data)
            assert [run["rank"] for run in added[-1:]] == [ranks[added[-1]["id"]]]
            moderator = {"Authorization": "Bearer " + TOKEN}
            for run in rng.sample(sorted(ranks), 10) + [added[0]["id"]]:
                assert board.request("DELETE", f"/api/runs/{run}", headers=moderator)[0] == 200
            ranks = bh.full_count(pg, data)
            ids = sorted(ranks)
            sample = rng.sample(ids, min(SAMPLES, len(ids))) + [ids[0], ids[-1], added[-1]["id"]]
            for run in sample:
                status, body, _ = board.get(f"/api/runs/{run}")
                got = bh.json.loads(body)["rank"]
                assert status == 200 and got == ranks[run], (count, run, got, ranks[run])
            listed = board.runs(limit=50, offset=count // 2)
            assert [r["rank"] for r in listed] == [ranks[r["id"]] for r in listed]
            assert board.stop() == 0


def scrape(board):
    status, body, headers = board.get("/metrics")
    assert status == 200 and headers["Content-Type"].startswith("text/plain; version=0.0.4"), (status, headers)
    samples = {}
    for family in text_string_to_metric_families(body.decode()):
        for sample in family.samples:
            samples[(sample.name, tuple(sorted(sample.labels.items())))] = sample.value
    return samples


def value(samples, name, **labels):
    return samples.get((name, tuple(sorted(labels.items()))), 0)


def requests(samples, route, method, status):
    return value(samples, "discs_board_requests_total", route=route, method=method, status=status)


def check_metrics_move_with_requests():
    data = os.path.join(bh.scratch_folder("discs-board-metrics-"), "data")
    with bh.database(KIND) as (db, pg):
        board = bh.Board(data, db, ("--rate-limit", "0"))
        before = scrape(board)
        status, run = board.submit(bh.valid_game(120, next(games)))
        assert status == 201
        assert board.submit(bh.edited(bh.valid_game(130), 131))[0] == 422
        assert board.get(f"/api/runs/{run['id']}")[0] == 200
        assert board.get("/api/runs/999999")[0] == 404
        assert board.get("/no/such/page/1")[0] == 404
        assert board.get(f"/runs/{run['id']}.mp4")[0] == 200
        moved = {
            ("/api/runs", "POST", "201"): 1,
            ("/api/runs", "POST", "422"): 1,
            ("/api/runs/ID", "GET", "200"): 1,
            ("/api/runs/ID", "GET", "404"): 1,
            ("other", "GET", "404"): 1,
            ("/runs/ID.mp4", "GET", "200"): 1,
        }
        scrapes = [before]

        def counts_moved():
            """The scrape once each request shows: a request is counted when
            its answer is all sent, which its client may see first. Each
            scrape before this one is a request to /metrics."""
            after = scrape(board)
            wanted = {**moved, ("/metrics", "GET", "200"): len(scrapes)}
            scrapes.append(after)
            got = {key: requests(after, *key) - requests(before, *key) for key in wanted}
            return after if got == wanted else None

        after = bh.harness.wait_until(counts_moved, "each request counted once", detail=lambda: str(
            {key: requests(scrapes[-1], *key) - requests(before, *key) for key in moved}))
        assert value(after, "discs_board_check_seconds_count") - value(before, "discs_board_check_seconds_count") == 2
        assert value(after, "discs_board_render_seconds_count") - value(before, "discs_board_render_seconds_count") == 1
        assert value(after, "discs_board_render_seconds_bucket", le="+Inf") == value(
            after, "discs_board_render_seconds_count")
        assert ("discs_board_render_queue_depth", ()) in after and value(after, "discs_board_render_queue_depth") == 0
        assert value(after, "discs_board_database_errors_total") == 0
        health = bh.json.loads(board.get("/healthz")[1])
        assert health["status"] == "ok" and health["database"]["answers"] is True and health["database"]["ms"] >= 0
        assert health["render_queue"] == {"waiting": 0, "limit": 8, "room": True}, health
        if pg is not None:
            pg.stop()
            status, body, headers = board.get("/healthz")
            assert status == 503 and "Retry-After" in headers and b'"answers":false' in body, (status, body)
            assert value(scrape(board), "discs_board_database_errors_total") > 0
            pg.start()
            assert board.get("/healthz")[0] == 200
        assert board.stop() == 0


def check_the_rate_limit_behind_a_proxy():
    def submit(board, forwarded):
        return board.request("POST", "/api/runs?name=proxied", bh.valid_game(110, next(games)),
                             {"X-Forwarded-For": forwarded})[0]

    with bh.database(KIND) as (db, pg):
        data = os.path.join(bh.scratch_folder("discs-board-proxy-"), "data")
        board = bh.Board(data, db, ("--rate-limit", "2", "--trusted-proxy", "127.0.0.1"))
        # The client the trusted proxy appended, whatever the client itself
        # put before it.
        assert [submit(board, "10.0.0.1") for _ in range(3)] == [201, 201, 429]
        assert submit(board, "10.0.0.2") == 201
        assert submit(board, "10.0.0.1, 10.0.0.3") == 201
        assert submit(board, "10.0.0.3, 10.0.0.1") == 429
        assert submit(board, "not an address") == 201
        addresses = sorted(bh.sql(pg, data, "SELECT address FROM runs").split())
        assert addresses == ["10.0.0.1", "10.0.0.1", "10.0.0.2", "10.0.0.3", "127.0.0.1"], addresses
        assert board.stop() == 0
        # From a proxy it does not trust, the header is the client's own
        # word: the address that connects is counted.
        data = os.path.join(bh.scratch_folder("discs-board-proxy-"), "data")
        board = bh.Board(data, db, ("--rate-limit", "2", "--trusted-proxy", "127.0.0.2"))
        assert [submit(board, f"10.0.1.{i}") for i in range(3)] == [201, 201, 429]
        assert board.stop() == 0


if __name__ == "__main__":
    sys.exit(bh.run_checks([check_ranks_equal_a_full_count, check_metrics_move_with_requests,
                            check_the_rate_limit_behind_a_proxy]))
