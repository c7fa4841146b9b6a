"""The menu's Board screen in the real game against a real scoreboard on
loopback: it lists the board's top runs (rank, name, score, time), Up and
Down choose one, Enter watches it and C races it (its replay kept as
challenge.rep), and each comes back to the Board screen, the run still
chosen. A board that answers garbage, an error, a huge body, nothing,
nothing within 5 s, or is not there at all, gives a short message in the
window, which answers R (fetch again) and Escape meanwhile; one that
answers slowly is shown as fetching until its list comes; quitting while
a fetch waits ends the game at once; without a board the screen says how
to set one."""

import http.server
import json
import os
import signal
import socket
import sys
import textwrap
import threading
import time

import harness
from harness import FACTS, FORMAT, GLYPH_WIDTH, LAST, MENU, Game, end_screen, game_screen, run_checks, wait_until
from test_challenge import score_of, start_race
from test_menus_and_scores import FIRST_ROW_Y, ROW_HEIGHT, band_at_or_none, chosen_row, on_menu

sys.path.insert(0, os.path.join(os.path.dirname(harness.HERE), "board"))
import board_harness  # noqa: E402

TITLE_Y = 40
HEADING_Y = 60
NAME_COLUMN = 24
# The runs sent, best first: (score, name).
RUNS = [(650, "alice"), (480, "bob"), (300, "carol")]
# Longer than the game waits for a board (BOARD_TIMEOUT_S), and shorter.
STALL_S = 8
SLOW_S = 2
SLOW_RUN = {"id": 3, "name": "slowpoke", "score": 1234, "time": "0:24.68", "rank": 1}
FETCH_WAIT_S = 20


def row_text(rank, name, score, time_shown):
    return f"{rank:>5}  {name:<{NAME_COLUMN}}  {score:>6}  {time_shown:>7}"


def listed_row(run):
    return row_text(f"{run['rank']}.", run["name"], run["score"], run["time"])


def board_screen(host):
    return lambda screen: screen.shows_text(f"Board at {host}", TITLE_Y)


def shows_said(text):
    """The text in the window as the game wraps it, each line centred,
    one under the other."""
    lines = textwrap.wrap(text, FACTS.screen.text_widest // GLYPH_WIDTH, break_on_hyphens=False)

    def shown(screen):
        top = screen.find_text(lines[0])
        return top is not None and all(screen.find_text(line) is not None for line in lines[1:])
    return shown


def to_board_screen(game):
    on_menu(game)
    game.choose(MENU.board)


def back_to_menu_and_quit(game):
    """Escape from the Board screen: the menu, its Board entry still
    chosen; Escape again the title, and again out."""
    game.key("Escape")
    game.wait_for(lambda s: band_at_or_none(s) == MENU.board, "Escape goes back to the menu, Board chosen")
    game.key("Escape")
    game.wait_for(harness.title_screen, "the title screen")
    game.key("Escape")
    status, out, err = game.finish()
    assert status == 0, (status, out, err)


def race_line(score, ghost):
    ahead = score - ghost
    frames = f"{abs(ahead)} frames, {abs(ahead) / FACTS.rules.frames_per_second:.1f} s"
    if ahead > 0:
        return f"You outlasted the ghost by {frames}"
    return f"The ghost outlasted you by {frames}" if ahead < 0 else "You and the ghost lasted just as long"


def lists_watches_and_races():
    data = board_harness.scratch_folder("discs-board-screen-")
    board = board_harness.Board(os.path.join(data, "data"), args=("--rate-limit", "0"))
    host = f"127.0.0.1:{board.port}"
    game = None
    try:
        for variant, (score, name) in enumerate(RUNS):
            assert board.submit(board_harness.valid_game(score, variant), name)[0] == 201
        runs = board.runs()
        game = Game(args=("--board", f"http://{host}"), env={"SDL_AUDIODRIVER": "dummy"})
        to_board_screen(game)
        rows = [listed_row(run) for run in runs]
        game.wait_for(lambda s: board_screen(host)(s) and s.shows_text(row_text("Rank", "Name", "Score", "Time"),
                                                                        HEADING_Y)
                      and all(s.shows_text(row, FIRST_ROW_Y + ROW_HEIGHT * i) for i, row in enumerate(rows))
                      and chosen_row(s) == 0, "the board's runs listed, the top one chosen", timeout=FETCH_WAIT_S)

        # Enter: the top run played back, to its score, then the list again.
        game.key("Return")
        game.wait_for(game_screen, "the top run played back", timeout=FETCH_WAIT_S)
        seen = []

        def back_on_board():
            screen = game.screen()
            if game_screen(screen):
                seen.append(score_of(screen) or 0)
            return board_screen(host)(screen) and screen
        screen = wait_until(back_on_board, "the playback's end, back on the Board screen",
                            timeout=runs[0]["score"] / FACTS.rules.frames_per_second + 20, process=game.proc)
        assert chosen_row(screen) == 0, "back on the Board screen, the run still chosen"
        assert runs[0]["score"] - 50 <= max(seen) <= runs[0]["score"], ("the top run's playback", seen, runs[0])
        assert not os.path.exists(game.replay(FACTS.files.challenge)), "a run watched is not kept"

        # Down and Up choose; C races the chosen run, kept as challenge.rep.
        game.key("Down")
        game.wait_for(lambda s: chosen_row(s) == 1, "the second run chosen")
        game.key("Up")
        game.wait_for(lambda s: chosen_row(s) == 0, "the top run chosen again")
        game.key("c")
        start_race(game)
        with open(game.replay(FACTS.files.challenge), "rb") as f:
            assert f.read() == board.get(f"/runs/{runs[0]['id']}.rep")[1], "the raced run kept as challenge.rep"
        game.wait_for(end_screen, "the race's end screen", timeout=120)
        said = race_line(FORMAT.read(game.replay(LAST)).score, runs[0]["score"])
        game.wait_for(lambda s: s.find_text(said) is not None, repr(said))
        game.key("y")
        game.wait_for(lambda s: board_screen(host)(s) and chosen_row(s) == 0, "Y goes back to the Board screen")
        back_to_menu_and_quit(game)
    finally:
        if game:
            game.kill()
        board.stop()


class Answers(http.server.BaseHTTPRequestHandler):
    """What the server's mode makes of any request."""

    mode = "garbage"

    def log_message(self, *args):
        pass

    def send(self, status, body, content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if Answers.mode == "listing":
            self.listing()
        elif Answers.mode == "garbage":
            self.send(200, b"<!doctype html><p>Welcome to my home page</p>\n", "text/html")
        elif Answers.mode == "odd runs":
            self.send(200, b'{"runs": [{"id": 1, "name": "x", "score": 10, "rank": -2147483649999}]}')
        elif Answers.mode == "refused":
            self.send(404, b'{"error": "no such page"}')
        elif Answers.mode == "huge":
            self.send(200, b"[" + b"1," * 1_500_000 + b"1]")
        elif Answers.mode == "nothing":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
        elif Answers.mode == "silent":
            time.sleep(STALL_S)
        elif Answers.mode == "slow":
            time.sleep(SLOW_S)
            self.send(200, json.dumps({"runs": [SLOW_RUN]}).encode())


    def listing(self):
        """Two runs listed whose replays are no game: one cut short, one
        gone since."""
        if self.path.startswith("/api/runs"):
            self.send(200, json.dumps({"runs": LISTED_NO_GAMES}).encode())
        elif self.path == "/runs/1.rep":
            self.send(200, CUT_SHORT, "application/octet-stream")
        else:
            self.send(404, b'{"error": "no such run"}')


def serving():
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Answers)
    httpd.daemon_threads = True
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    return httpd


# The server's mode, and what the window says of it.
ANSWERS = [
    ("garbage", "The board at {host} answered, but not with a list of runs"),
    ("odd runs", "The board at {host} answered, but not with a list of runs"),
    ("refused", "The board at {host} says: no such page"),
    ("huge", "The board at {host} sent more than a board's answer can be"),
    ("nothing", "The board at {host} closed the connection without an answer"),
    ("silent", "The board at {host} did not answer within 5 s"),
]


def answers_that_are_no_list():
    httpd = serving()
    host = f"127.0.0.1:{httpd.server_address[1]}"
    game = Game(args=("--board", f"http://{host}"), env={"SDL_AUDIODRIVER": "dummy"})
    try:
        to_board_screen(game)
        for number, (mode, said) in enumerate(ANSWERS):
            Answers.mode = mode
            if number:
                game.key("r")
            if mode == "silent":
                game.wait_for(shows_said(f"Fetching the top runs from {host}..."), "the fetch under way")
            game.wait_for(shows_said(said.format(host=host)), f"what the window says of {mode}",
                          timeout=STALL_S + 10)
        # A list that comes slowly, while the window says it is coming.
        Answers.mode = "slow"
        game.key("r")
        game.wait_for(shows_said(f"Fetching the top runs from {host}..."), "the slow fetch under way")
        game.wait_for(lambda s: s.shows_text(listed_row(SLOW_RUN), FIRST_ROW_Y), "the slow board's run",
                      timeout=SLOW_S + 10)
        httpd.shutdown()
        httpd.server_close()
        game.key("r")
        game.wait_for(shows_said(f"No board is listening at {host}"), "no board there")
        back_to_menu_and_quit(game)
    finally:
        game.kill()
    print("answered: " + ", ".join(mode for mode, _ in ANSWERS) + ", slow, nobody there")


LISTED_NO_GAMES = [{"id": 1, "name": "cutter", "score": 600, "time": "0:12.00", "rank": 1},
                   {"id": 2, "name": "gone", "score": 500, "time": "0:10.00", "rank": 2}]
CUT_SHORT = board_harness.valid_game(600)[:3000]


def runs_that_are_no_game():
    """Enter and C on listed runs whose replays are cut short or gone: the
    window says why and lists them still, and challenge.rep stays as it
    was."""
    Answers.mode = "listing"
    httpd = serving()
    host = f"127.0.0.1:{httpd.server_address[1]}"
    folder = harness.scratch_folder("discs-board-screen-")
    old = board_harness.valid_game(120)
    os.makedirs(os.path.join(folder, "data", "discs"))
    with open(os.path.join(folder, "data", "discs", FACTS.files.challenge), "wb") as f:
        f.write(old)
    game = Game(folder=folder, args=("--board", f"http://{host}"), env={"SDL_AUDIODRIVER": "dummy"})
    try:
        to_board_screen(game)
        game.wait_for(lambda s: s.shows_text(listed_row(LISTED_NO_GAMES[1]), FIRST_ROW_Y + ROW_HEIGHT), "the list")
        cut = f"cutter's run: what it sent is cut short: {len(CUT_SHORT)} bytes, not a whole game"
        gone = f"The board at {host} says: no such run"
        # Each answer other than the one before, so that each is seen anew.
        for keys, said in [(["Return"], cut), (["Down", "Return"], gone), (["Up", "c"], cut), (["Down", "c"], gone)]:
            for key in keys:
                game.key(key)
            game.wait_for(lambda s: shows_said(said)(s) and s.shows_text(listed_row(LISTED_NO_GAMES[0]), FIRST_ROW_Y),
                          f"{said!r} over the list")
            with open(game.replay(FACTS.files.challenge), "rb") as f:
                assert f.read() == old, (keys, "challenge.rep as it was")
        back_to_menu_and_quit(game)
    finally:
        game.kill()
        httpd.shutdown()
        httpd.server_close()


def quits_while_fetching():
    """The window's close button and SIGTERM while the list is being
    fetched from a board that never answers."""
    Answers.mode = "silent"
    httpd = serving()
    host = f"127.0.0.1:{httpd.server_address[1]}"
    took = []
    try:
        for how, quit_game in [("the close button", lambda g: g.close_window()),
                               ("SIGTERM", lambda g: g.proc.send_signal(signal.SIGTERM))]:
            game = Game(args=("--board", f"http://{host}"), env={"SDL_AUDIODRIVER": "dummy"})
            try:
                to_board_screen(game)
                fetching = shows_said(f"Fetching the top runs from {host}...")
                game.wait_for(fetching, "the fetch under way")
                # The window answers meanwhile: Escape gives the fetch up,
                # and the Board screen fetches afresh.
                game.key("Escape")
                game.wait_for(lambda s: band_at_or_none(s) == MENU.board, "Escape during the fetch: the menu")
                game.key("Return")
                game.wait_for(fetching, "the fetch under way again")
                started = time.monotonic()
                quit_game(game)
                status, out, err = game.finish(timeout=STALL_S)
                took.append(f"{how} {time.monotonic() - started:.2f} s")
                assert status == 0, (how, status, out, err)
            finally:
                game.kill()
    finally:
        httpd.shutdown()
        httpd.server_close()
    print("quit while fetching: " + ", ".join(took))


def without_a_board():
    game = Game(env={"SDL_AUDIODRIVER": "dummy"})
    try:
        to_board_screen(game)
        said = ["No board is set.", "To choose one, start the game with its address:",
                "discs --board http://HOST:PORT", "The game remembers it."]
        game.wait_for(lambda s: all(s.find_text(line) is not None for line in said), "how to set a board")
        before = game.screen()
        for key in ("Return", "c", "r"):
            game.key(key)
        time.sleep(0.5)
        assert game.screen().rgb == before.rgb, "nothing to watch, race or fetch"
        back_to_menu_and_quit(game)
    finally:
        game.kill()


if __name__ == "__main__":
    sys.exit(run_checks([lists_watches_and_races, answers_that_are_no_list, runs_that_are_no_game, quits_while_fetching,
                         without_a_board]))
