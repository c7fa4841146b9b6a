"""discs-board when its own folders and its stop go wrong: SIGTERM while a
video renders (nothing taken after the signal, the request under way
answered), a
render that outlasts the stop's grace (stopped, its partial file removed),
the data folder or the database's log removed under it (503 and a line in
the log, never a 201 for a run that cannot survive), the video folder
removed (made again), the video cache past its size (the video watched
longest ago removed) and several boards started at once on a new SQLite
file (all start)."""

import http.client
import os
import shutil
import signal
import sys
import threading
import time

import board_harness as bh

LONG_GAME = 3000
RENDER_WAIT_S = 60
RENDER_GRACE_S = 30
BOARDS_AT_ONCE = 8
ROUNDS_AT_ONCE = 3
games = iter(range(20000, 1000000))


def new_game(score=300):
    return bh.valid_game(score, next(games))


def fresh_board(*args):
    return bh.Board(os.path.join(bh.scratch_folder("discs-board-faults-"), "data"), args=("--rate-limit", "0", *args))


def fetch_in_background(board, path):
    answer = {}

    def fetch():
        try:
            answer["got"] = board.get(path)
        except OSError as e:
            answer["got"] = (None, repr(e), {})

    thread = threading.Thread(target=fetch, daemon=True)
    thread.start()
    return thread, answer


def wait_for_render(videos):
    bh.wait_until(lambda: any(name.startswith(".") for name in os.listdir(videos)), "the render to start",
                  RENDER_WAIT_S, every=0.01)


def submission_after_signal(port):
    """A submission on a connection opened now: its status, or None when
    the board took no connection."""
    try:
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        connection.request("POST", "/api/runs?name=late", new_game())
        return connection.getresponse().status
    except (OSError, http.client.HTTPException):
        return None


def check_sigterm_during_render():
    board = fresh_board()
    run = board.submit(new_game(LONG_GAME), "long")[1]["id"]
    fetch, answer = fetch_in_background(board, f"/runs/{run}.mp4")
    wait_for_render(os.path.join(board.data, "videos"))
    board.process.send_signal(signal.SIGTERM)
    bh.wait_until(lambda: submission_after_signal(board.port) is None, "the board to take no more connections", 10)
    late = [submission_after_signal(board.port) for _ in range(5)]
    assert board.stop() == 0
    fetch.join()
    assert late == [None] * len(late), late
    # The request under way is answered (board_page holds it to the video).
    status, body, _ = answer["got"]
    assert status in (200, 503) and (status == 503 or body[4:8] == b"ftyp"), (status, body[:100])


STUCK_RENDERER = """#!/bin/sh
# A renderer that leaves its partial output and never ends.
out="$3"
touch "$(dirname "$out")/.$(basename "$out").discs-partial-stuck"
exec sleep 1000
"""


def check_render_past_grace():
    folder = bh.scratch_folder("discs-board-stuck-")
    renderer = os.path.join(folder, "stuck-renderer")
    with open(renderer, "w") as f:
        f.write(STUCK_RENDERER)
    os.chmod(renderer, 0o755)
    board = bh.Board(os.path.join(folder, "data"), args=("--rate-limit", "0", "--renderer", renderer))
    run = board.submit(new_game(), "stuck")[1]["id"]
    fetch, answer = fetch_in_background(board, f"/runs/{run}.mp4")
    videos = os.path.join(board.data, "videos")
    wait_for_render(videos)
    start = time.monotonic()
    assert board.stop() == 0
    took = time.monotonic() - start
    fetch.join()
    assert RENDER_GRACE_S - 1 < took < RENDER_GRACE_S + 15, took
    assert answer["got"][0] == 503, answer
    assert os.listdir(videos) == [], os.listdir(videos)


def check_data_folder_removed():
    board = fresh_board()
    assert board.submit(new_game(), "before")[0] == 201
    shutil.rmtree(board.data)
    statuses = [board.submit(new_game(), "after")[0] for _ in range(5)]
    health = board.get("/healthz")[0]
    log = board.log_text()
    board.stop()
    assert statuses == [503] * len(statuses) and health == 503, (statuses, health)
    assert "removed or replaced under the board" in log, log[-2000:]


def check_database_log_removed():
    board = fresh_board()
    assert board.submit(new_game(), "before")[0] == 201
    for suffix in ("-wal", "-shm"):
        os.unlink(os.path.join(board.data, "board.sqlite" + suffix))
    statuses = [board.submit(new_game(), "after")[0] for _ in range(3)]
    log = board.log_text()
    board.stop()
    assert statuses == [503] * len(statuses), statuses
    assert "board.sqlite-wal was removed under the board" in log, log[-2000:]


def check_video_folder_removed():
    board = fresh_board()
    first, second = (board.submit(new_game(), "video")[1]["id"] for _ in range(2))
    assert board.get(f"/runs/{first}.mp4")[0] == 200
    shutil.rmtree(os.path.join(board.data, "videos"))
    assert board.get(f"/runs/{second}.mp4")[0] == 200
    assert board.get(f"/runs/{first}.mp4")[0] == 200
    board.stop()


def video_sizes(board):
    videos = os.path.join(board.data, "videos")
    return {int(name[:-4]): os.path.getsize(os.path.join(videos, name)) for name in os.listdir(videos)
            if name.endswith(".mp4")}


def check_cache_bound():
    """Three videos of games alike in length in a cache with room for two
    and a half: the one watched longest ago goes."""
    probe = fresh_board()
    size = len(probe.get(f"/runs/{probe.submit(new_game(), 'probe')[1]['id']}.mp4")[1])
    probe.stop()
    bound = size * 5 // 2
    board = fresh_board("--video-cache", str(bound))
    ids = [board.submit(new_game(), f"cached{i}")[1]["id"] for i in range(3)]
    for run in (ids[0], ids[1], ids[0], ids[2]):
        assert board.get(f"/runs/{run}.mp4")[0] == 200, run
    sizes = video_sizes(board)
    board.stop()
    assert sorted(sizes) == [ids[0], ids[2]], (ids, sizes)
    assert sum(sizes.values()) <= bound, (sizes, bound)


def check_boards_start_at_once():
    """Several boards started at once on a new SQLite file all start and
    all answer."""
    for _ in range(ROUNDS_AT_ONCE):
        data = os.path.join(bh.scratch_folder("discs-board-at-once-"), "data")
        started = [None] * BOARDS_AT_ONCE

        def start(i):
            try:
                started[i] = bh.Board(data)
            except AssertionError as e:
                started[i] = e

        threads = [threading.Thread(target=start, args=(i,)) for i in range(BOARDS_AT_ONCE)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        boards = [b for b in started if isinstance(b, bh.Board)]
        healthy = [b.get("/healthz")[0] for b in boards]
        for b in boards:
            b.stop()
        assert len(boards) == BOARDS_AT_ONCE and healthy == [200] * BOARDS_AT_ONCE, started


if __name__ == "__main__":
    sys.exit(bh.run_checks([check_sigterm_during_render, check_render_past_grace, check_data_folder_removed,
                            check_database_log_removed, check_video_folder_removed, check_cache_bound,
                            check_boards_start_at_once]))
