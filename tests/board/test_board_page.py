"""The board's page in Debian's headless Chromium: the runs in rank order,
a name with markup shown as text, a video that plays in the page (its time
advances); and a video whose render runs out of room (the file size limit
standing for a full disk) is refused with its reason, leaves nothing behind
and is made once there is room; SIGTERM while a video renders still answers
with it."""

import json
import os
import resource
import sys
import threading

import board_harness as bh
import webdriver

MARKUP_NAME = "<i>slanted</i> & <b>"
PLAY_WAIT_S = 60
PLAYED_S = 0.5
# Small enough for a long game's video, large enough for the database.
SIZE_LIMIT = 256 * 1024
LONG_GAME = 3000


def check_page():
    data = bh.scratch_folder("discs-board-page-")
    board = bh.Board(os.path.join(data, "data"), args=("--rate-limit", "0"))
    names = {300: "third", 1200: MARKUP_NAME, 700: "second"}
    ids = {score: board.submit(bh.valid_game(score), name)[1]["id"] for score, name in names.items()}
    browser = webdriver.Browser()
    try:
        browser.open(f"http://127.0.0.1:{board.port}/")
        rows = browser.run("""return Array.from(document.querySelectorAll('tbody tr')).map(
            r => [r.id, r.querySelector('.rank').textContent, r.querySelector('.name').textContent,
                  r.querySelector('.name a').children.length]);""")
        expected = [[f"run-{ids[s]}", str(rank), names[s], 0] for rank, s in enumerate(sorted(names, reverse=True), 1)]
        assert rows == expected, rows
        started = browser.run("""const row = document.getElementById(arguments[0]);
            row.querySelector('summary').click();
            const video = row.querySelector('video');
            video.muted = true;
            video.play().catch(() => {});
            return video.getAttribute('src');""", f"run-{ids[700]}")
        assert started == f"/runs/{ids[700]}.mp4", started
        def played():
            seconds, error = browser.run("""const v = document.querySelector('#' + arguments[0] + ' video');
                return [v.currentTime, v.error ? v.error.message || String(v.error.code) : ''];""",
                                         f"run-{ids[700]}")
            assert not error, error
            return seconds >= PLAYED_S

        bh.wait_until(played, f"{PLAYED_S} s of the video played", PLAY_WAIT_S, every=0.2)
    finally:
        browser.quit()
        board.stop()


def leftovers(folder):
    return sorted(n for n in os.listdir(folder) if not n.endswith(".mp4"))


PHONE_WIDTH = 390
PAGE_RUNS = 100


def check_pages_a_run_and_a_phone():
    """Past the top 100 the page goes on on the next, linked both ways; each
    run has a page of its own with its video, its replay and the command to
    race it; and on a phone's width neither page scrolls sideways, however
    long a name."""
    data = bh.scratch_folder("discs-board-pages-")
    board = bh.Board(os.path.join(data, "data"), args=("--rate-limit", "0"))
    long_name = "W" * 24
    ids = [board.submit(bh.valid_game(50 + k, k), long_name if k == 0 else f"p{k}")[1]["id"]
           for k in range(PAGE_RUNS + 1)]
    browser = webdriver.Browser(phone_width=PHONE_WIDTH)
    try:
        for path, rows in (("/", PAGE_RUNS), ("/?page=2", 1)):
            browser.open(f"http://127.0.0.1:{board.port}{path}")
            seen = browser.run("""return [document.querySelectorAll('tbody tr').length,
                Array.from(document.querySelectorAll('nav a')).map(a => a.getAttribute('href')),
                document.documentElement.scrollWidth, window.innerWidth];""")
            assert seen[0] == rows, (path, seen)
            assert seen[1] == (["/?page=2"] if rows == PAGE_RUNS else ["/?page=1"]), (path, seen)
            assert seen[3] == PHONE_WIDTH and seen[2] <= PHONE_WIDTH, (path, "scrolls sideways", seen)
        assert "How to send a run" in board.get("/")[1].decode()
        assert board.get("/?page=0")[0] == 400 and board.get("/?page=x")[0] == 400
        run = ids[0]
        browser.open(f"http://127.0.0.1:{board.port}/runs/{run}")
        page = browser.run("""return [document.querySelector('.name').textContent,
            document.querySelector('video').getAttribute('src'),
            document.querySelector('a[download]').getAttribute('href'),
            document.querySelector('pre.race').textContent,
            document.documentElement.scrollWidth];""")
        assert page[:4] == [long_name, f"/runs/{run}.mp4", f"/runs/{run}.rep",
                            f"discs --challenge http://127.0.0.1:{board.port}/runs/{run}.rep"], page
        assert page[4] <= PHONE_WIDTH, page
        assert board.get(f"/runs/{ids[-1] + 1}")[0] == 404
    finally:
        browser.quit()
        board.stop()


def check_full_disk_while_rendering():
    data = os.path.join(bh.scratch_folder("discs-board-full-"), "data")
    limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (SIZE_LIMIT, resource.RLIM_INFINITY))  # noqa: E731
    board = bh.Board(data, args=("--rate-limit", "0"), preexec=limit)
    try:
        run = board.submit(bh.valid_game(LONG_GAME), "long")[1]["id"]
        status, body, headers = board.get(f"/runs/{run}.mp4")
        videos = os.path.join(data, "videos")
        assert status == 503 and "Retry-After" in headers, status
        assert "could not be made" in json.loads(body)["error"], body
        assert os.listdir(videos) == [], os.listdir(videos)
        assert board.get("/healthz")[0] == 200 and board.get(f"/api/runs/{run}")[0] == 200
        resource.prlimit(board.process.pid, resource.RLIMIT_FSIZE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        status, body, _ = board.get(f"/runs/{run}.mp4")
        assert status == 200 and body[4:8] == b"ftyp" and len(body) > SIZE_LIMIT, (status, len(body))
        assert leftovers(videos) == [], leftovers(videos)
    finally:
        board.stop()


def check_sigterm_while_rendering():
    """SIGTERM while a video renders: the board takes no new connection but
    answers the request under way with the whole video, then ends with 0."""
    data = os.path.join(bh.scratch_folder("discs-board-term-"), "data")
    board = bh.Board(data, args=("--rate-limit", "0"))
    run = board.submit(bh.valid_game(LONG_GAME), "long")[1]["id"]
    answer = {}

    def watch():
        try:
            answer["video"] = board.get(f"/runs/{run}.mp4")
        except OSError as e:
            answer["video"] = (None, repr(e), {})

    fetch = threading.Thread(target=watch, daemon=True)
    fetch.start()
    videos = os.path.join(data, "videos")
    bh.wait_until(lambda: os.listdir(videos), "the render under way", PLAY_WAIT_S, every=0.01)
    assert board.stop() == 0
    fetch.join()
    status, body, _ = answer["video"]
    assert status == 200 and body[4:8] == b"ftyp", (status, body[:200])
    assert open(os.path.join(videos, f"{run}.mp4"), "rb").read() == body


if __name__ == "__main__":
    sys.exit(bh.run_checks([check_page, check_pages_a_run_and_a_phone, check_full_disk_while_rendering,
                            check_sigterm_while_rendering]))
