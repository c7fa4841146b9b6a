"""The store lock of the real game held by another program (flock(1), as
another game storing would hold it): after a game the window says that it
waits and goes on running, a request to quit then ends the game at once and
cleanly with nothing stored, and after 10 s the end screen says the game
was not stored while R still plays it. A start from a build tree with old
replay files does not wait for the lock: the files move at the next start.
A lock file that is no file is said as what it is, and nothing is stored."""

import atexit
import os
import signal
import subprocess
import sys
import textwrap

from harness import FACTS, GLYPH_WIDTH, LAST, Game, end_screen, run_checks, scratch_folder, title_screen, write_game
from test_player_files import NOT_STORED, files_below, quit_through_menu, shows_line
from test_session import ends_near, main_menu, watch_playback

LOCK = FACTS.files.store_lock
# The library's font draws the message's ellipsis as three dots.
WAITING = "Waiting for another game to finish storing..."
HELD_TOO_LONG = "Not stored: another game held the replay files for over 10 s"
QUIT_TIMEOUT = 10


class HeldLock:
    """The data folder's store lock held by flock(1) until let go. The
    command flock runs holds the lock too: both go, as a process group."""

    def __init__(self, data_folder):
        os.makedirs(data_folder, exist_ok=True)
        self.proc = subprocess.Popen(["flock", os.path.join(data_folder, LOCK), "sleep", "3600"],
                                     start_new_session=True)
        atexit.register(self.let_go)

    def let_go(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()


def waiting_shown(screen):
    return screen.find_text(WAITING) is not None


def caught_under_a_held_lock(game):
    """From the title screen: a game until caught, with the lock held; the
    window says it waits. Returns the lock."""
    lock = HeldLock(game.replays)
    game.key("space")
    game.wait_for(main_menu(0, 0), "the menu")
    game.key("Return")
    game.wait_for(waiting_shown, "the message that the game waits", timeout=150)
    return lock


def quits_cleanly(game, how):
    try:
        status, _, err = game.finish(timeout=QUIT_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"{how} while waiting for the lock: the game did not end")
    assert status == 0 and not err, f"{how}: status {status}: {err}"
    assert not os.path.exists(game.replay(LAST)), f"{how}: a game was stored"


def sigterm(game):
    game.proc.send_signal(signal.SIGTERM)


def close_button(game):
    game.close_window()


def check_quitting_while_waiting_for_the_lock():
    for way in (sigterm, close_button):
        game = Game()
        lock = None
        try:
            game.wait_for(title_screen, "the title screen")
            lock = caught_under_a_held_lock(game)
            way(game)
            quits_cleanly(game, way.__name__)
        finally:
            game.kill()
            if lock:
                lock.let_go()


def check_a_lock_held_too_long_keeps_the_game_in_memory():
    game = Game()
    lock = None
    try:
        game.wait_for(title_screen, "the title screen")
        lock = caught_under_a_held_lock(game)
        screen = game.wait_for(end_screen, "the end screen once the wait is over", timeout=30)
        assert screen.find_text(HELD_TOO_LONG) is not None, f"the end screen says \"{HELD_TOO_LONG}\""
        score = screen.read_number("Final Score: ", FACTS.end_screen.score_y)
        assert not os.path.exists(game.replay(LAST)), "nothing stored"
        game.answer("r")
        seen = watch_playback(game)
        assert ends_near(seen, score), f"R played the game of score {score}: saw {seen}"
        lock.let_go()
        lock = None
        quit_through_menu(game, 0, 0)
    finally:
        game.kill()
        if lock:
            lock.let_go()


def check_a_start_from_the_build_tree_does_not_wait_for_the_lock():
    folder = scratch_folder("discs-lock-build-")
    write_game(os.path.join(folder, LAST), 40)
    data_home = os.path.join(folder, "data")
    lock = HeldLock(os.path.join(data_home, "discs"))
    game = Game(folder=folder, env={"XDG_DATA_HOME": data_home})
    try:
        game.wait_for(title_screen, "the title screen while the lock is held")
        assert not quit_through_menu(game, 0, 0), "nothing moved while the lock is held"
        assert os.path.exists(os.path.join(folder, LAST)) and not os.path.exists(game.replay(LAST))
    finally:
        game.kill()
        lock.let_go()
    again = Game(folder=folder, env={"XDG_DATA_HOME": data_home})
    try:
        again.wait_for(title_screen, "the title screen of the next start")
        out = quit_through_menu(again, 40, 0)
        assert f"Moved {os.path.join(folder, LAST)} to {again.replay(LAST)}" in out.splitlines(), out
    finally:
        again.kill()


def check_a_lock_that_is_a_folder_stores_nothing():
    data_home = os.path.join(scratch_folder("discs-lock-folder-"), "data")
    os.makedirs(os.path.join(data_home, "discs", LOCK))
    game = Game(env={"XDG_DATA_HOME": data_home})
    try:
        first = game.wait_for(lambda s: shows_line(s, NOT_STORED), "the notice on the title screen")
        said = f"the store lock {os.path.join(data_home, 'discs', LOCK)}: it is a folder, not a file"
        lines = textwrap.wrap(said, FACTS.screen.text_widest // GLYPH_WIDTH, break_on_hyphens=False)
        assert all(shows_line(first, line) for line in lines), f"the notice says what the lock is: {lines}"
        game.key("space")
        game.wait_for(main_menu(0, 0), "the menu")
        game.key("Return")
        screen = game.wait_for(end_screen, "the end screen", timeout=150)
        said = "Not stored: .store-lock: it is a folder, not a file"
        assert screen.find_text(said) is not None, f"the end screen says \"{said}\""
        game.answer("y")
        game.wait_for(title_screen, "the title screen")
        quit_through_menu(game, 0, 0)
    finally:
        game.kill()
    assert files_below(data_home) == [], "nothing was stored"
    assert os.path.isdir(os.path.join(data_home, "discs", LOCK)), "the folder is left as it was"


def main():
    return run_checks([
        check_quitting_while_waiting_for_the_lock,
        check_a_lock_held_too_long_keeps_the_game_in_memory,
        check_a_start_from_the_build_tree_does_not_wait_for_the_lock,
        check_a_lock_that_is_a_folder_stores_nothing,
    ])


if __name__ == "__main__":
    sys.exit(main())
