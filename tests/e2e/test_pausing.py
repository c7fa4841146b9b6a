"""Pausing and leaving in the real game: Escape pauses a game and so does the
window losing the focus to another window; the paused frame stands still,
the mouse moved meanwhile is not the game's, a key goes on and Escape
leaves (nothing stored, back to the menu the game was begun from); a game paused and gone
on with stores a replay that verifies. Escape leaves a long playback."""

import os
import subprocess
import sys
import time

from harness import (BUILD, FORMAT, LAST, Game, end_screen, ensure_display, game_screen, replay_tool, run_checks,
                     title_screen, wait_until)
from harness import MENU
from test_leaving import long_game, poll_quickly
from test_screens import main_menu

PAUSED = "Paused"
# Long enough for a game that runs to count frames.
STILL_SECONDS = 0.5
MOVES_AFTER = 3
MOVE_INTERVAL = 0.1


def paused(screen):
    return screen.find_text(PAUSED) is not None


def pause_row(game, what):
    """Waits for the pause; the row its word stands on."""
    return game.wait_for(paused, what).find_text(PAUSED)


def going_on(game, row):
    """Waits for the game to go on after the pause whose word stood on row:
    one look at that row a screenshot, so that a game a moment from its end
    is still running when it has gone on."""
    game.wait_for(lambda s: not s.shows_text(PAUSED, row), "the game going on")


def shown_score(game):
    return game.screen().read_number("Score: ", 10)


def a_game(game):
    game.wait_for(title_screen, "the title screen")
    game.key("space")
    game.wait_for(main_menu, "the menu")
    game.key("Return")
    poll_quickly(game, game_screen, "a game")


def stands_still(game, row):
    before = shown_score(game)
    time.sleep(STILL_SECONDS)
    screen = game.screen()
    assert screen.shows_text(PAUSED, row) and screen.read_number("Score: ", 10) == before, \
        "a paused game counts no frame"


def x_window(*args):
    subprocess.run([os.path.join(BUILD, "x_window"), *args], check=True)


def another_window():
    """A second X client's window, once it is there: (process, window id)."""
    other = subprocess.Popen(["xmessage", "-name", "discs-test-other", "-geometry", "+700+500", "another window"])
    try:
        ids = wait_until(lambda: subprocess.run(["xdotool", "search", "--classname", "^discs-test-other$"],
                                                capture_output=True, text=True).stdout.split(),
                         "the other window", timeout=10, process=other)
    except AssertionError:
        other.kill()
        raise
    return other, ids[-1]


def escape_pauses_and_the_game_stores_without_the_pause():
    game = Game()
    try:
        a_game(game)
        game.key("Escape")
        row = pause_row(game, "the pause")
        stands_still(game, row)
        game.move(150, 0)
        game.key("space")
        going_on(game, row)
        # A move that meets the game's re-centring of the mouse is taken
        # back, so the one after the pause is made a few times.
        for _ in range(MOVES_AFTER):
            game.move(-100, 0)
            time.sleep(MOVE_INTERVAL)
        game.wait_for(end_screen, "the end screen", timeout=120)
        score, _, entries = FORMAT.read(game.replay(LAST))
        steps = {entries[k][0] - entries[k - 1][0] for k in range(1, score)}
        assert -100 in steps and steps <= {0, -100}, f"the mouse moved while paused is not the game's: steps {steps}"
        assert replay_tool("verify", game.replay(LAST))[0] == 0, replay_tool("verify", game.replay(LAST))
        game.answer("n")
        assert game.finish()[0] == 0
    finally:
        game.kill()


def focus_lost_pauses_and_escape_leaves():
    other, other_window = another_window()
    game = Game()
    try:
        a_game(game)
        x_window("focus", other_window)
        row = pause_row(game, "the pause when the focus went")
        stands_still(game, row)
        x_window("focus", game.window_id())
        game.key("Escape")
        game.wait_for(main_menu, "the menu after leaving the game")
        assert not os.path.exists(game.replay(LAST)), "a game left is not stored"
        assert game.quit_from_menu()[0] == 0
    finally:
        game.kill()
        other.kill()
        x_window("focus", "pointer")


def escape_leaves_a_long_playback():
    game = Game()
    long_game(game.replay(LAST))
    stored = open(game.replay(LAST), "rb").read()
    try:
        game.wait_for(title_screen, "the title screen")
        game.key("space")
        game.wait_for(main_menu, "the menu")
        game.choose(MENU.last_replay)
        game.wait_for(game_screen, "the playback")
        game.key("Escape")
        game.wait_for(title_screen, "the title screen after Escape", timeout=10)
        assert open(game.replay(LAST), "rb").read() == stored
        game.key("space")
        game.wait_for(main_menu, "the menu")
        assert game.quit_from_menu()[0] == 0
    finally:
        game.kill()


def main():
    return run_checks([escape_pauses_and_the_game_stores_without_the_pause, focus_lost_pauses_and_escape_leaves,
                       escape_leaves_a_long_playback], first=ensure_display)


if __name__ == "__main__":
    sys.exit(main())
