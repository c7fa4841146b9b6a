"""Leaving the real game from every screen: SIGINT, SIGTERM and SIGHUP and
the window's close button (the WM_DELETE_WINDOW message a window manager
sends). Each ends the game at once with status 0, without an X error, a core file or a frozen process, and
leaves both replay files as they were when the screen showed: a game still
running is not stored, one that has ended was stored before its end screen.

The title screen copies its picture to the window without a pause, so a
signal there is the likeliest to come in the middle of a screen copy: it
gets signals at random moments, many times over."""

import os
import random
import signal
import subprocess
import sys
import time

from harness import BEST, FORMAT, LAST, Game, dodging_entries, end_screen, game_rows, game_screen, run_checks, title_screen
from harness import KIND, MENU
from test_screens import main_menu

IDLE_ROW = (KIND.straight, 560, 20, 20, 0, 0)
TITLE_ROUNDS = 5
LEAVE_TIMEOUT = 10


def long_game(path):
    """A playback of the whole recording, 19,900 frames: the pointer dodges
    every disc."""
    frames = FORMAT.recorded_frames
    FORMAT.write(path, frames, game_rows(), dodging_entries(frames))


def unplayable(path):
    """A game whose second disc, joining in frame 200, is of no known kind:
    a replay all the same, which a store replaces as the best."""
    score = 250
    rows = game_rows()
    rows[1] = (7, 0, 0, 0, 0, 0)
    FORMAT.write(path, score, rows, dodging_entries(FORMAT.entries_for_score(score)))


def files(game):
    return {name: open(game.replay(name), "rb").read() for name in (LAST, BEST)}


def poll_quickly(game, predicate, what, timeout=30):
    """As Game.wait_for, without pausing between looks: a game parked at its
    start is caught within a second."""
    game.wait_for(predicate, what, timeout, every=0)


# Each brings a game just started to its screen.
def title(game):
    game.wait_for(title_screen, "the title screen")


def menu(game):
    title(game)
    game.key("space")
    game.wait_for(main_menu, "the menu")


def playing(game):
    menu(game)
    game.key("Return")
    poll_quickly(game, game_screen, "a game")


def paused(game):
    playing(game)
    game.key("Escape")
    game.wait_for(lambda s: s.find_text("Paused") is not None, "the pause")


def playback(game):
    menu(game)
    game.choose(MENU.last_replay)
    game.wait_for(game_screen, "the playback")


def ended(game):
    playing(game)
    game.wait_for(end_screen, "the end screen", timeout=120)


def message(game):
    menu(game)
    game.choose(MENU.best_replay)
    game.wait_for(lambda s: s.find_text("Press a key") is not None, "the message")


def sending(signal_number):
    def send(game):
        game.proc.send_signal(signal_number)
    send.__name__ = signal.Signals(signal_number).name
    return send


def close_button(game):
    game.close_window()


SCREENS = [title, menu, playing, paused, playback, ended, message]
WAYS = [sending(signal.SIGINT), sending(signal.SIGTERM), sending(signal.SIGHUP), close_button]


def leaves_cleanly(game, expected_files, how):
    try:
        status, _, err = game.finish(timeout=LEAVE_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"{how}: the game did not end (frozen?)")
    assert status == 0, f"{how}: status {status}: {err}"
    assert "X Error" not in err and "Shutting down" not in err, f"{how}: {err}"
    cores = [name for name in os.listdir(game.folder) if name.startswith("core")]
    assert not cores, f"{how}: {cores}"
    assert files(game) == expected_files, f"{how}: the replay files changed"


def a_fresh_game():
    game = Game()
    long_game(game.replay(LAST))
    unplayable(game.replay(BEST))
    return game


def leave(screen, way):
    game = a_fresh_game()
    try:
        screen(game)
        expected = files(game)
        way(game)
        leaves_cleanly(game, expected, f"{way.__name__} on {screen.__name__}")
    finally:
        game.kill()


def check_for(screen):
    def check():
        for way in WAYS:
            leave(screen, way)
    check.__name__ = f"leaving_the_{screen.__name__}_screen"
    return check


def signals_at_random_moments_on_the_title_screen():
    rng = random.Random(12)
    for _ in range(TITLE_ROUNDS):
        for way in WAYS[:3]:
            game = a_fresh_game()
            try:
                title(game)
                expected = files(game)
                time.sleep(rng.uniform(0, 0.3))
                way(game)
                leaves_cleanly(game, expected, f"{way.__name__} on the title screen")
            finally:
                game.kill()


def main():
    return run_checks([check_for(screen) for screen in SCREENS] + [signals_at_random_moments_on_the_title_screen])


if __name__ == "__main__":
    sys.exit(main())
