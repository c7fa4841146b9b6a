"""The menu with the mouse and the score table in the real game: pointing
at an entry moves the highlight to it and a click chooses it; keypad Enter
is Enter; Escape goes from the menu back to the title and from the title
out. A game that beats the table's tenth enters it, and the Scores screen
lists it; Delete removes a row once Y confirms. discs FILE holds its last
frame until a key."""

import os
import sys
import time

from harness import FORMAT, LAST, Game, end_screen, game_screen, run_checks, scratch_folder, title_screen, write_game
from test_session import ENTRY_Y, FONT_HEIGHT, band_at

SCORES_ENTRY, QUIT_ENTRY, PLAY_ENTRY = 5, 3, 0
SCORES_TITLE_Y = 40
FIRST_ROW_Y, ROW_HEIGHT = 80, 24
FRAMES_PER_SECOND = 50
TABLE_ROWS = 10
# Between two places of the mouse, as a player's hand takes: a place taken
# at once after the last is not always the one the game is told of.
POINTER_SETTLES = 0.5


def on_menu(game):
    game.wait_for(title_screen, "the title screen")
    game.key("space")
    game.wait_for(lambda s: band_at_or_none(s) == PLAY_ENTRY, "the menu")


def band_at_or_none(screen):
    try:
        return band_at(screen)
    except AssertionError:
        return None


def point_at(game, entry):
    """The mouse to the middle of an entry's line, in two moves: the first
    sighting of the pointer selects nothing."""
    for x in (300, 320):
        game.point(x, ENTRY_Y[entry] + FONT_HEIGHT // 2)
        time.sleep(0.1)


def scores_screen(screen):
    return screen.shows_text("Scores", SCORES_TITLE_Y)


def row_text(place, score, date):
    seconds = score // FRAMES_PER_SECOND
    when = time.strftime("%Y-%m-%d %H:%M", time.localtime(date))
    return f"{place + 1:2d}.  {score:7d}   {seconds // 60:3d}:{seconds % 60:02d}   {when}"


def pointing_and_clicking_choose():
    """Each entry pointed at takes the highlight; a click on Scores shows
    the table, and Escape goes back to the menu."""
    game = Game()
    try:
        on_menu(game)
        for entry in (QUIT_ENTRY, SCORES_ENTRY, 1):
            point_at(game, entry)
            game.wait_for(lambda s: band_at_or_none(s) == entry, f"the highlight on entry {entry}", timeout=5)
            time.sleep(POINTER_SETTLES)
        point_at(game, SCORES_ENTRY)
        game.click()
        game.wait_for(scores_screen, "the scores")
        game.key("Escape")
        game.wait_for(lambda s: band_at_or_none(s) == PLAY_ENTRY, "the menu again")
        point_at(game, QUIT_ENTRY)
        game.click()
        status, _, _ = game.finish()
        assert status == 0, status
    finally:
        game.kill()


def keypad_enter_and_escape():
    game = Game()
    try:
        on_menu(game)
        game.key("KP_Enter")
        game.wait_for(game_screen, "a game from keypad Enter")
        game.wait_for(end_screen, "the end screen", timeout=120)
        game.key("y")
        on_menu(game)
        game.key("Escape")
        game.wait_for(title_screen, "the title from the menu's Escape")
        game.key("Escape")
        status, _, _ = game.finish()
        assert status == 0, status
    finally:
        game.kill()


def fill_table(game, scores):
    """A table of games stored on the given dates, as the game stores them."""
    folder = game.replay("scores")
    os.makedirs(folder, exist_ok=True)
    lines = ["# Discs: the best games, best first: score, date (seconds since 1970, UTC), replay file"]
    for i, score in enumerate(sorted(scores, reverse=True)):
        name = f"game-{1766300000 + i}-0.rep"
        write_game(os.path.join(folder, name), score)
        lines.append(f"{score} {1766300000 + i} {name}")
    with open(os.path.join(folder, "index.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def index_rows(game):
    with open(game.replay("scores/index.txt")) as f:
        return [tuple(line.split()) for line in f if not line.startswith("#")]


def a_better_game_enters_the_table():
    """Ten games of 1 to 10 frames; a game of the player's lasts longer and
    takes the first row, the game of 1 leaves, and the list shows it. Then
    Delete and Y take it out again."""
    game = Game()
    try:
        fill_table(game, range(1, TABLE_ROWS + 1))
        on_menu(game)
        game.key("Return")
        game.wait_for(end_screen, "the end screen", timeout=120)
        score = FORMAT.read(game.replay(LAST)).score
        assert score > TABLE_ROWS, f"a game of {score} frames"
        rows = index_rows(game)
        assert [int(r[0]) for r in rows] == [score] + list(range(TABLE_ROWS, 1, -1)), rows
        game.key("y")
        on_menu(game)
        for _ in range(SCORES_ENTRY):
            game.key("Down")
            time.sleep(0.15)
        game.key("Return")
        first = row_text(0, score, int(rows[0][1]))
        game.wait_for(lambda s: scores_screen(s) and s.shows_text(first, FIRST_ROW_Y), repr(first))
        game.key("Delete")
        time.sleep(0.3)
        game.key("y")
        second = row_text(0, TABLE_ROWS, int(rows[1][1]))
        game.wait_for(lambda s: s.shows_text(second, FIRST_ROW_Y), "the table without the game")
        assert [int(r[0]) for r in index_rows(game)] == list(range(TABLE_ROWS, 1, -1))
        assert not os.path.exists(game.replay(os.path.join("scores", rows[0][2])))
    finally:
        game.kill()


def open_file_holds_its_last_frame():
    path = os.path.join(scratch_folder("discs-hold-"), "friend.rep")
    frames = 20
    write_game(path, frames)
    game = Game(args=(path,))
    try:
        game.wait_for(lambda s: game_screen(s) and s.read_number("Score: ", 10) == frames - 1, "the last frame")
        time.sleep(1)
        assert game.proc.poll() is None, "ended before the hold"
        assert game.screen().read_number("Score: ", 10) == frames - 1
        game.key("space")
        status, _, _ = game.finish()
        assert status == 0, status
    finally:
        game.kill()


def main():
    checks = [pointing_and_clicking_choose, keypad_enter_and_escape, a_better_game_enters_the_table,
              open_file_holds_its_last_frame]
    return run_checks(checks)


if __name__ == "__main__":
    sys.exit(main())
