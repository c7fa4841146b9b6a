"""The real game and a real scoreboard on loopback: discs --board URL
remembers the board, the end screen offers U, U sends the game just played
in the background, signed with the player's key, and the end screen then
shows its rank, which is the run's on the board, under a name no one else
may send under now; without a board the end screen is as it was and U sends
nothing; --challenge takes a run's address on the board."""

import os
import socket
import sys
import time

import harness
from harness import FACTS, Game, end_screen, game_screen, run_checks, title_screen

sys.path.insert(0, os.path.join(os.path.dirname(harness.HERE), "board"))
import board_harness  # noqa: E402

PLAYER = "e2e-player"
ANSWER_WAIT_S = 30
END = FACTS.end_screen


def menu(screen):
    return not title_screen(screen) and not game_screen(screen) and not end_screen(screen)


def play_to_end_screen(game):
    game.wait_for(title_screen, "the title screen")
    game.key("space")
    game.wait_for(menu, "the menu")
    game.key("Return")
    game.wait_for(game_screen, "a game")
    return game.wait_for(end_screen, "the end screen", timeout=120)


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
        with open(os.path.join(game.env["XDG_CONFIG_HOME"], "discs", FACTS.files.settings)) as f:
            assert f"board={url}" in f.read().split("\n"), "the board is remembered"
        game.key("u")
        score = FACTS.replay.read(game.replay(harness.LAST)).score
        expected = "Sent to the board: rank 2"
        game.wait_for(lambda s: s.shows_text(expected, END.board_y), "the rank on the end screen",
                      timeout=ANSWER_WAIT_S)
        runs = board.runs()
        assert [(r["name"], r["score"], r["rank"]) for r in runs] == [("ahead", 5000, 1), (PLAYER, score, 2)], runs
        # The run was signed with a key the game made for the player, kept
        # for their eyes alone, and the name is theirs now.
        key = os.path.join(game.replays, "player.key")
        assert os.stat(key).st_mode & 0o777 == 0o600, oct(os.stat(key).st_mode)
        status, answer = board.submit(board_harness.valid_game(300), PLAYER)
        assert status == 403 and answer["error"] == "that name belongs to another player", (status, answer)
        game.key("n")
        status, out, err = game.finish()
        assert status == 0, (status, out, err)
        forgotten = Game(folder=game.folder, args=("--board", "none"), env={"USER": PLAYER})
        try:
            forgotten.wait_for(title_screen, "the title screen")
            with open(os.path.join(game.env["XDG_CONFIG_HOME"], "discs", "settings.txt")) as f:
                assert not any(line.startswith("board=") for line in f.read().split("\n")), "--board none forgets it"
        finally:
            forgotten.kill()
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
    sys.exit(run_checks([sends_to_the_board, quits_while_sending, no_board_no_offer, challenge_from_the_board]))
