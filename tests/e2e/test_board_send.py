"""The real game and a real scoreboard on loopback: discs --board URL
remembers the board, the end screen offers U, and the first U asks for the
name to send under (typed in the window, the login name offered). Enter
sends the game just played in the background, signed with the player's
key, and the end screen then shows its rank, which is the run's on the
board, under a name no one else may send under now; the name is remembered
and later U's send under it at once. A name the board refuses is said with
the board's reason, wrapped to fit, and another may be typed. A damaged key
is said and left as it is, and nothing is sent until the player moves it
away. Boards that answer garbage, a huge body, nothing, slowly or not at
all each give a short line, after which U tries again, and the window
answers meanwhile; quitting while a send is under way ends the game at
once. Without a board the end screen is as it was and U sends nothing;
--challenge takes a run's address on the board."""

import os
import socket
import sys
import textwrap
import threading
import time

import harness
from harness import FACTS, Game, end_screen, game_screen, run_checks, title_screen

sys.path.insert(0, os.path.join(os.path.dirname(harness.HERE), "board"))
import board_harness  # noqa: E402
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey  # noqa: E402

PLAYER = "e2e-player"
ANSWER_WAIT_S = 30
END = FACTS.end_screen
COLUMNS = FACTS.screen.text_widest // FACTS.screen.glyph_width
KEY_FILE = "player.key"
# The game gives up on a board that has not answered in this time.
BOARD_TIMEOUT_S = 5
# Longer than the game waits for a board.
STALL_S = BOARD_TIMEOUT_S + 5
# More than any board's answer can be.
HUGE_BYTES = 3 * 1024 * 1024


def menu(screen):
    return not title_screen(screen) and not game_screen(screen) and not end_screen(screen)


def play_to_end_screen(game):
    game.wait_for(title_screen, "the title screen")
    game.key("space")
    game.wait_for(menu, "the menu")
    game.key("Return")
    game.wait_for(game_screen, "a game")
    return game.wait_for(end_screen, "the end screen", timeout=120)


def name_line(name):
    return END.name_prompt + name + END.name_cursor


def shows_wrapped(screen, text):
    """Whether every line of the text, wrapped as the game wraps it, stands
    whole on the screen."""
    return all(screen.find_text(line) is not None for line in textwrap.wrap(text, COLUMNS, break_on_hyphens=False))


def wait_for_wrapped(game, text, timeout=ANSWER_WAIT_S):
    return game.wait_for(lambda s: shows_wrapped(s, text), repr(text), timeout=timeout)


def asked_for_name(game, name):
    """The name prompt, the name in it, and what the keys do under it."""
    return game.wait_for(lambda s: s.find_text(name_line(name)) is not None and s.find_text(END.name_hint) is not None,
                         f"the name prompt with {name!r}")


def settings_lines(game):
    with open(os.path.join(game.env["XDG_CONFIG_HOME"], "discs", FACTS.files.settings)) as f:
        return f.read().split("\n")


def sends_to_the_board():
    data = board_harness.scratch_folder("discs-board-e2e-")
    board = board_harness.Board(os.path.join(data, "data"), args=("--rate-limit", "0"))
    url = f"http://127.0.0.1:{board.port}"
    # A run of another player's ranks above any game parked on the centre.
    board.submit(board_harness.valid_game(5000), "ahead")
    game = Game(args=("--board", url), env={"USER": PLAYER})
    try:
        screen = play_to_end_screen(game)
        assert screen.shows_text(END.board_offer, END.board_y), "the end screen offers U"
        assert f"board={url}" in settings_lines(game), "the board is remembered"
        game.key("u")
        asked_for_name(game, PLAYER)
        # Backspace takes back "player"; M and - are the name's, not the
        # music's, while it is typed.
        for _ in "player":
            game.key("BackSpace")
        game.type("mum")
        name = "e2e-mum"
        asked_for_name(game, name)
        # Escape goes back to the offer; U asks again, the name as it was.
        game.key("Escape")
        game.wait_for(lambda s: s.shows_text(END.board_offer, END.board_y) and s.find_text(END.name_hint) is None,
                      "the offer again")
        game.key("u")
        asked_for_name(game, name)
        game.key("Return")
        score = FACTS.replay.read(game.replay(harness.LAST)).score
        game.wait_for(lambda s: s.shows_text("Sent to the board: rank 2", END.board_y), "the rank on the end screen",
                      timeout=ANSWER_WAIT_S)
        runs = board.runs()
        assert [(r["name"], r["score"], r["rank"]) for r in runs] == [("ahead", 5000, 1), (name, score, 2)], runs
        assert f"board_name={name}" in settings_lines(game), "the name is remembered"
        # The run was signed with a key the game made for the player, kept
        # for their eyes alone, and the name is theirs now.
        key = game.replay(KEY_FILE)
        assert os.stat(key).st_mode & 0o777 == 0o600, oct(os.stat(key).st_mode)
        status, answer = board.submit(board_harness.valid_game(300), name)
        assert status == 403 and answer["error"] == "that name belongs to another player", (status, answer)
        game.key("n")
        status, out, err = game.finish()
        assert status == 0, (status, out, err)
        assert "music=off" not in settings_lines(game), "M typed in the name muted the music"
    finally:
        game.kill()
    # The next start's first U sends at once under the name remembered.
    again = Game(folder=game.folder, env={"USER": PLAYER})
    try:
        play_to_end_screen(again)
        again.key("u")
        screen = again.wait_for(lambda s: s.read_number("Sent to the board: rank ", END.board_y) is not None,
                                "the rank at the first U", timeout=ANSWER_WAIT_S)
        rank = screen.read_number("Sent to the board: rank ", END.board_y)
        mine = [r for r in board.runs() if r["name"] == name]
        assert len(mine) == 2 and rank in [r["rank"] for r in mine], (rank, mine)
        again.key("n")
        assert again.finish()[0] == 0
        forgotten = Game(folder=game.folder, args=("--board", "none"), env={"USER": PLAYER})
        try:
            forgotten.wait_for(title_screen, "the title screen")
            lines = settings_lines(forgotten)
            assert not any(line.startswith("board=") for line in lines), "--board none forgets it"
            assert f"board_name={name}" in lines, "the name stays the player's"
        finally:
            forgotten.kill()
    finally:
        again.kill()
        board.stop()


def names_refused_then_one_taken():
    """A login name the board refuses (a direction control in it) and then
    a name another player's key holds: each said with the board's reason,
    wrapped, the name typed again; a third name is taken."""
    data = board_harness.scratch_folder("discs-board-e2e-")
    board = board_harness.Board(os.path.join(data, "data"), args=("--rate-limit", "0"))
    status, _ = board.submit(board_harness.valid_game(400), "taken", key=Ed25519PrivateKey.generate())
    assert status == 201, status
    game = Game(args=("--board", f"http://127.0.0.1:{board.port}"), env={"USER": "a\u202eb"})
    try:
        play_to_end_screen(game)
        game.key("u")
        # The font shows a character past ASCII as one '?'.
        asked_for_name(game, "a?b")
        game.key("Return")
        wait_for_wrapped(game, 'The board did not take the name "a?b": the name holds a direction control, which '
                         "would reorder what is around it")
        asked_for_name(game, "a?b")
        # One Backspace a character, however many bytes it takes.
        for _ in range(3):
            game.key("BackSpace")
        asked_for_name(game, "")
        game.type("taken")
        game.key("Return")
        wait_for_wrapped(game, 'The board did not take the name "taken": that name belongs to another player')
        asked_for_name(game, "taken")
        for _ in "taken":
            game.key("BackSpace")
        game.type("fresh")
        game.key("Return")
        game.wait_for(lambda s: s.read_number("Sent to the board: rank ", END.board_y) is not None, "the rank",
                      timeout=ANSWER_WAIT_S)
        assert sorted(r["name"] for r in board.runs()) == ["fresh", "taken"], board.runs()
        assert "board_name=fresh" in settings_lines(game), settings_lines(game)
        game.key("n")
        assert game.finish()[0] == 0
    finally:
        game.kill()
        board.stop()


def a_damaged_key_is_said_and_kept():
    """A player key file that holds no key: U says so and how to put it
    right, sends nothing and leaves the file as it is; moved away, the next
    U makes a new key and sends under the name typed."""
    data = board_harness.scratch_folder("discs-board-e2e-")
    board = board_harness.Board(os.path.join(data, "data"), args=("--rate-limit", "0"))
    game = Game(args=("--board", f"http://127.0.0.1:{board.port}"), env={"USER": PLAYER})
    damaged = b"this is no key\n"
    key = game.replay(KEY_FILE)
    with open(key, "wb") as f:
        f.write(damaged)
    try:
        play_to_end_screen(game)
        game.key("u")
        asked_for_name(game, PLAYER)
        game.key("Return")
        wait_for_wrapped(game, f"Not sent: your player key {key} is damaged. Put back a copy of it to keep your "
                         "names on the board, or move it away for a new key (which holds none of them)")
        assert board.runs() == [], board.runs()
        with open(key, "rb") as f:
            assert f.read() == damaged, "the damaged key was changed"
        # U again sends at once, under the name typed.
        os.rename(key, key + ".old")
        game.key("u")
        game.wait_for(lambda s: s.shows_text("Sent to the board: rank 1", END.board_y), "the rank",
                      timeout=ANSWER_WAIT_S)
        assert os.stat(key).st_mode & 0o777 == 0o600
        with open(key + ".old", "rb") as f:
            assert f.read() == damaged
        game.key("n")
        assert game.finish()[0] == 0
    finally:
        game.kill()
        board.stop()


class FaultyBoard:
    """A board of the test's own on loopback that answers each run sent to
    it with the next of its faults, and keeps the requests' heads."""

    def __init__(self, faults):
        self.faults = list(faults)
        self.heads = []
        self.closing = threading.Event()
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.host = "127.0.0.1:%d" % self.listener.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            fault = self.faults.pop(0) if self.faults else FaultyBoard.silent
            threading.Thread(target=self.answer, args=(connection, fault), daemon=True).start()

    def answer(self, connection, fault):
        with connection:
            try:
                self.heads.append(read_request(connection))
                fault(self, connection)
            except OSError:
                pass

    def stop(self):
        self.closing.set()
        self.listener.close()

    def garbage(self, connection):
        connection.sendall(b"\x00\x7fthis is no board\xff\r\n\r\n")

    def huge(self, connection):
        connection.sendall(b"HTTP/1.1 201 Created\r\nContent-Type: application/json\r\n"
                           b"Content-Length: %d\r\n\r\n" % HUGE_BYTES)
        for _ in range(HUGE_BYTES // 65536):
            connection.sendall(b" " * 65536)

    def broken(self, connection):
        pass

    def slow(self, connection):
        body = b'{"rank": 1}'
        connection.sendall(b"HTTP/1.1 201 Created\r\nContent-Length: %d\r\n\r\n" % len(body))
        for byte in body:
            if self.closing.wait(STALL_S / len(body)):
                return
            connection.sendall(bytes([byte]))

    def silent(self, connection):
        self.closing.wait(STALL_S)


def read_request(connection):
    """A request's head as a dict of its lowercased header names, with the
    request line under "", once its body is read too."""
    received = b""
    while b"\r\n\r\n" not in received:
        chunk = connection.recv(65536)
        if not chunk:
            break
        received += chunk
    head, _, body = received.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    fields = {"": lines[0], **{k.strip().lower(): v.strip() for k, v in (line.split(":", 1) for line in lines[1:])}}
    while len(body) < int(fields.get("content-length", 0)):
        chunk = connection.recv(65536)
        if not chunk:
            break
        body += chunk
    return fields


def faulty_boards_say_why():
    """One end screen against a board that answers garbage, then a huge
    body, then closes the connection, then answers too slowly: each a short line over
    the offer, and U tries again; then, while it says nothing at all, Y
    goes to the title and Escape quits, neither waiting for the board."""
    board = FaultyBoard([FaultyBoard.garbage, FaultyBoard.huge, FaultyBoard.broken, FaultyBoard.slow,
                         FaultyBoard.silent])
    game = Game(args=("--board", f"http://{board.host}"), env={"USER": PLAYER})
    try:
        play_to_end_screen(game)
        game.key("u")
        asked_for_name(game, PLAYER)
        game.key("Return")
        said = [f"The board at {board.host} answered with something that is no board's answer",
                f"The board at {board.host} sent more than a board's answer can be",
                f"The board at {board.host} closed the connection without an answer",
                f"The board at {board.host} did not answer within {BOARD_TIMEOUT_S} s"]
        for line in said:
            assert len(line) <= COLUMNS, line
            wait_for_wrapped(game, line)
            game.wait_for(lambda s: s.shows_text(END.board_offer, END.board_y), "the offer to try again")
            game.key("u")
        game.wait_for(lambda s: s.shows_text("Sending to the board...", END.board_y), "the send under way")
        started = time.monotonic()
        game.key("y")
        game.wait_for(title_screen, "the title screen")
        to_title = time.monotonic() - started
        started = time.monotonic()
        game.key("Escape")
        status, out, err = game.finish(timeout=ANSWER_WAIT_S)
        quit_s = time.monotonic() - started
        print(f"the board silent: the title {to_title:.2f} s after Y, the game ended {quit_s:.2f} s after Escape")
        assert status == 0, (status, out, err)
        # Neither waited for the board to give up.
        assert to_title < BOARD_TIMEOUT_S and quit_s < BOARD_TIMEOUT_S, (to_title, quit_s)
        assert len(board.heads) == len(said) + 1, board.heads
        for head in board.heads:
            assert head[""].startswith(f"POST /api/runs?name={PLAYER} "), head
            assert len(head.get("x-discs-player-key", "")) == 64 and len(head.get("x-discs-signature", "")) == 128
    finally:
        game.kill()
        board.stop()


def quits_while_sending():
    """A board that takes the connection and never answers: the end screen
    says it is sending, and the window's close button still ends the game
    at once, the send given up."""
    with socket.socket() as silent:
        silent.bind(("127.0.0.1", 0))
        silent.listen(4)
        game = Game(args=("--board", f"http://127.0.0.1:{silent.getsockname()[1]}"))
        try:
            play_to_end_screen(game)
            game.key("u")
            game.key("Return")
            game.wait_for(lambda s: s.shows_text("Sending to the board...", END.board_y), "the send under way")
            started = time.monotonic()
            game.close_window()
            status, out, err = game.finish(timeout=ANSWER_WAIT_S)
            print(f"quit {time.monotonic() - started:.2f} s after the close button, the send under way")
            assert status == 0, (status, out, err)
        finally:
            game.kill()


def no_board_no_offer():
    data = board_harness.scratch_folder("discs-board-e2e-")
    board = board_harness.Board(os.path.join(data, "data"), args=("--rate-limit", "0"))
    game = Game()
    try:
        screen = play_to_end_screen(game)
        assert not screen.shows_text(END.board_offer, END.board_y), "no offer without a board"
        game.key("u")
        time.sleep(1)  # long enough for a change to show
        assert game.screen().rgb == screen.rgb, "U changes nothing"
        game.key("n")
        assert game.finish()[0] == 0
        assert board.runs() == []
    finally:
        game.kill()
        board.stop()


def challenge_from_the_board():
    """discs --challenge with a run's address on the board fetches the file
    into the data folder; one that cannot be had is said on standard error
    and in the window, and a key ends the game with status 2."""
    data = board_harness.scratch_folder("discs-board-e2e-")
    board = board_harness.Board(os.path.join(data, "data"), args=("--rate-limit", "0"))
    game = None
    try:
        run = board.submit(board_harness.valid_game(700), "rival")[1]["id"]
        for url, said in [(f"http://127.0.0.1:{board.port}/runs/{run + 1}.rep", "no such run"),
                          (f"http://127.0.0.1:{board_harness.free_port()}/runs/{run}.rep", "cannot fetch")]:
            refused = Game(args=("--challenge", url))
            try:
                refused.wait_for(lambda s: s.find_text("This race could not be fetched:") is not None,
                                 f"why {url} was not fetched")
                refused.key("space")
                status, _, err = refused.finish()
            finally:
                refused.kill()
            assert status == 2 and said in err and url in err, (url, status, err)
        game = Game(args=("--challenge", f"http://127.0.0.1:{board.port}/runs/{run}"))
        game.window()
        with open(os.path.join(game.replays, FACTS.files.challenge), "rb") as f:
            assert f.read() == board.get(f"/runs/{run}.rep")[1]
    finally:
        if game:
            game.kill()
        board.stop()


if __name__ == "__main__":
    sys.exit(run_checks([sends_to_the_board, names_refused_then_one_taken, a_damaged_key_is_said_and_kept,
                       faulty_boards_say_why, quits_while_sending, no_board_no_offer, challenge_from_the_board]))
