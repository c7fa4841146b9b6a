"""Three discs-board processes on one PostgreSQL behind Debian's nginx with
the README's site, as an operator runs them (the boards trusting the proxy
on loopback), every process unprivileged on loopback and stopped however
the test ends:

- 2,000 submissions from 16 clients go through nginx while one board is
  killed (SIGKILL, with its renderer, as systemd stops a unit) and started
  again: every run answered 201 is there afterwards, no game is two runs,
  and the page and /api/runs read the same from each board;
- a video asked of all three at once is rendered once, by one of them, and
  served by all three, the same bytes;
- a board killed while it renders a video: another board (one that only
  renders) claims the job once its lease runs out and makes the video;
- the video cache's bound holds for the folder the boards share.

    test_several_boards.py BUILD [--submissions N]"""

import argparse
import collections
import contextlib
import http.client
import json
import os
import random
import re
import threading

import board_harness as bh
import test_board_load as load

BOARDS = 3
KILLED = 1
LONG_GAME = 3000
RENDER_WAIT_S = 60
# A hundred scores, each in many games: the games are made in a second.
SCORE_STEP = 50
# The database server, and the submissions to send: set by main.
PG = None
SUBMISSIONS = 0


class Boards:
    """The boards on one database and one shared data folder, each on a
    port of its own that it keeps when started again."""

    def __init__(self, pg, count, args=()):
        self.pg = pg
        self.data = os.path.join(bh.scratch_folder("discs-boards-"), "data")
        self.args = ("--rate-limit", "0", "--trusted-proxy", "127.0.0.1", *args)
        self.ports = [bh.free_port() for _ in range(count)]
        self.boards = [self.start(port) for port in self.ports]

    def start(self, port, args=()):
        return bh.Board(self.data, self.pg.url, (*self.args, *args), port=port)

    def restart(self, index):
        self.boards[index].kill_group()
        self.boards[index] = self.start(self.ports[index])

    def stop(self):
        for board in self.boards:
            assert board.stop() == 0, board.log_text()


def renders_in(board):
    return re.findall(r"^discs-board: run (\d+): video made", board.log_text(), re.M)


def check_load_through_nginx_with_a_board_killed():
    boards = Boards(PG, BOARDS)
    port = bh.free_port()
    nginx = bh.Nginx(bh.readme_site(bh.README_SITE, port, boards.boards), port)
    bodies, games = load.submissions(SUBMISSIONS, random.Random(31), SCORE_STEP)
    results, wall = load.run_load(nginx.port, bodies, 16, int(len(bodies) * load.KILL_AFTER),
                                  lambda: boards.restart(KILLED))
    load.report("3 boards behind nginx, one killed", results, wall)
    print("answers:", dict(collections.Counter(r[3] for r in results)))
    taken = {json.loads(r[4])["id"] for r in results if r[3] == 201}
    runs = [board.all_runs() for board in boards.boards]
    assert runs[0] == runs[1] == runs[2], "the boards disagree on /api/runs"
    assert taken <= {run["id"] for run in runs[0]}, "a run answered 201 is not there"
    # The first name a game came with stays: the submission it names is
    # that of the game's first copy to be taken.
    game_of = {f"load{index}": game for index, (_, _, game) in enumerate(bodies)}
    stored_games = [game_of[run["name"]] for run in runs[0]]
    assert len(stored_games) == len(set(stored_games)), "a game is two runs"
    load.check_outcome([r for r in results if r[3] in (200, 201, 422)], games, boards.boards[0])
    pages = [board.page_rows() for board in boards.boards]
    assert pages[0] == pages[1] == pages[2] and len(pages[0]) == min(len(runs[0]), bh.PAGE_RUNS)
    status, _, _ = bh.request_to(nginx.port, "GET", "/healthz")
    assert status == 200, status

    # A video asked of all three at once.
    run = runs[0][0]["id"]
    answers = [None] * BOARDS

    def fetch(i):
        answers[i] = boards.boards[i].get(f"/runs/{run}.mp4")

    threads = [threading.Thread(target=fetch, args=(i,)) for i in range(BOARDS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(a[0] == 200 and a[1][4:8] == b"ftyp" for a in answers), [a[0] for a in answers]
    assert answers[0][1] == answers[1][1] == answers[2][1]
    made = [renders_in(board) for board in boards.boards]
    assert sum(len(m) for m in made) == 1, made
    boards.stop()
    nginx.stop()


def check_a_job_whose_board_died_is_made_by_another():
    boards = Boards(PG, 1)
    asker = boards.boards[0]
    status, run = asker.submit(bh.valid_game(LONG_GAME, 7), "long")
    assert status == 201, run
    def ask():
        # Its board is killed: no answer comes.
        with contextlib.suppress(OSError, http.client.HTTPException):
            asker.get(f"/runs/{run['id']}.mp4")

    threading.Thread(target=ask, daemon=True).start()
    videos = os.path.join(boards.data, "videos")
    bh.wait_until(lambda: any(name.startswith(f".{run['id']}.rep-") for name in os.listdir(videos)),
                  "the render to start", RENDER_WAIT_S, every=0.01)
    asker.kill_group()
    renderer = boards.start(bh.free_port(), ("--render-only",))
    assert renderer.get("/api/runs")[0] == 404
    bh.wait_until(lambda: renders_in(renderer) == [str(run["id"])], "the renderer to take the render",
                  RENDER_WAIT_S, detail=renderer.log_text)
    boards.boards[0] = boards.start(boards.ports[0])
    status, body, _ = boards.boards[0].get(f"/runs/{run['id']}.mp4")
    assert status == 200 and body[4:8] == b"ftyp", status
    assert renders_in(boards.boards[0]) == [], boards.boards[0].log_text()
    assert renderer.stop() == 0
    boards.stop()


def check_the_cache_bound_holds_for_the_shared_folder():
    """With room for one video, the board that makes a video removes the one
    another board made: the bound is the folder's, whoever made its
    videos."""
    boards = Boards(PG, 2, ("--video-cache", "1"))
    runs = [boards.boards[0].submit(bh.valid_game(60 + i, 11))[1]["id"] for i in range(2)]
    videos = os.path.join(boards.data, "videos")
    for board, run in zip(boards.boards, runs):
        assert board.get(f"/runs/{run}.mp4")[0] == 200
        assert sorted(n for n in os.listdir(videos) if n.endswith(".mp4")) == [f"{run}.mp4"], os.listdir(videos)
    boards.stop()


def main():
    global PG, SUBMISSIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--submissions", type=int, default=2000)
    SUBMISSIONS = parser.parse_args().submissions
    with bh.database("postgresql") as (_, PG):
        return bh.run_checks([check_load_through_nginx_with_a_board_killed,
                              check_a_job_whose_board_died_is_made_by_another,
                              check_the_cache_bound_holds_for_the_shared_folder])


if __name__ == "__main__":
    raise SystemExit(main())
