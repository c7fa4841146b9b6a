"""discs-board when its own folders and its stop go wrong: SIGTERM while a
video renders (nothing taken after the signal, the request under way
answered), a
render that outlasts the stop's grace (stopped, its partial file removed),
the data folder or the database's log removed under it (503 and a line in
the log, never a 201 for a run that cannot survive), the video folder
removed (made again), the video cache past its size (the video watched
longest ago removed), several boards started at once on a new SQLite
file (all start), and a board test killed with all its processes, as a
test runner's timeout kills it (its PostgreSQL stopped all the same)."""

import http.client
import os
import re
import shutil
import signal
import subprocess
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
    # The board's other connection, its render jobs', may have had SQLite
    # make a new log before the next submission looked: a replaced log.
    assert re.search(r"board\.sqlite-wal was (removed|replaced) under the board", log), log[-2000:]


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


# A board test that starts its PostgreSQL, says where, and waits to be killed.
KILLED_TEST = """
import sys
sys.path.insert(0, sys.argv[1])
del sys.argv[1]
import board_harness as bh
database = bh.Postgres()
print(database.port, database.folder, flush=True)
sys.stdin.read()
"""


def process_tree(root):
    """root and every process below it, found by their parents as CTest
    finds a timed-out test's processes to kill them."""
    children = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    tree, waiting = [], [root]
    while waiting:
        pid = waiting.pop()
        tree.append(pid)
        waiting += children.get(pid, [])
    return tree


def check_postgres_stopped_when_the_test_is_killed():
    test = subprocess.Popen([sys.executable, "-c", KILLED_TEST, bh.HERE, bh.BUILD], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, text=True)
    port, folder = test.stdout.readline().split()
    for pid in process_tree(test.pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    test.wait()
    try:
        bh.harness.wait_until(lambda: not bh.harness.answers(int(port)), "the killed test's PostgreSQL to stop")
    finally:
        stop_left_postmaster(os.path.join(folder, "cluster", "postmaster.pid"))
        shutil.rmtree(folder, ignore_errors=True)


def stop_left_postmaster(pid_file):
    """An immediate stop (SIGQUIT) of a server the watcher left running."""
    try:
        with open(pid_file) as f:
            os.kill(int(f.readline()), signal.SIGQUIT)
    except (OSError, ValueError):
        pass


if __name__ == "__main__":
    sys.exit(bh.run_checks([check_sigterm_during_render, check_render_past_grace, check_data_folder_removed,
                            check_database_log_removed, check_video_folder_removed, check_cache_bound,
                            check_boards_start_at_once, check_postgres_stopped_when_the_test_is_killed]))
