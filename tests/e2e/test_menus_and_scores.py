"""The menu with the mouse and the score table in the real game: pointing
at an entry moves the highlight to it, however fast the mouse goes there,
and a click chooses it; the desktop's pointer is seen over the menu and a
paused game, never over a running one; keypad Enter
is Enter; Escape goes from the menu back to the title and from the title
out. A game that beats the table's tenth enters it, and the Scores screen
lists it; Delete removes a row once Y confirms. A game watched or raced
from Scores goes back to Scores, its row still chosen, on Escape and at its
end. A fresh profile's menu says quietly what needs a game, and choosing it
says to play one first. discs FILE holds its last frame until a key."""

import os
import sys
import time

from harness import (BUILD, FORMAT, LAST, Game, end_screen, game_screen, replay_tool, run_checks, scratch_folder,
                     title_screen, wait_until, write_game)
from harness import MENU, FACTS
from test_challenge import RACE_WAITS, start_race
from test_pausing import paused
from test_session import ENTRY_Y, FONT, FONT_HEIGHT, band_at, band_at_or_none, main_menu

SCORES_ENTRY, QUIT_ENTRY, PLAY_ENTRY, LAST_ENTRY, CHALLENGE_ENTRY = (MENU.scores, MENU.quit, MENU.play, MENU.last_replay,
                                                                    MENU.challenge_best)
SELECTED_ROW = (40, 70, 140)
PLAY_FIRST = "Play a game first"
REMOVE_ASKED = "Remove this game from the table?  [Y]es / [N]o"
SCORES_TITLE_Y = 40
FIRST_ROW_Y, ROW_HEIGHT = 80, 24
FRAMES_PER_SECOND = FACTS.rules.frames_per_second
TABLE_ROWS = 10
# Quick runs of the mouse over the menu, each without a pause, and the entry
# each ends on.
FAST_RUNS = [
    ((PLAY_ENTRY, QUIT_ENTRY, SCORES_ENTRY), SCORES_ENTRY),
    ((SCORES_ENTRY, 1, PLAY_ENTRY, QUIT_ENTRY), QUIT_ENTRY),
    ((QUIT_ENTRY, SCORES_ENTRY, PLAY_ENTRY, 1), 1),
    ((1, SCORES_ENTRY, QUIT_ENTRY, PLAY_ENTRY), PLAY_ENTRY),
    ((PLAY_ENTRY, SCORES_ENTRY, 1, QUIT_ENTRY, SCORES_ENTRY), SCORES_ENTRY),
]


def on_menu(game):
    game.wait_for(title_screen, "the title screen")
    game.key("space")
    game.wait_for(lambda s: band_at_or_none(s) == PLAY_ENTRY, "the menu")


def entry_place(entry, x=320):
    return x, ENTRY_Y[entry] + FONT_HEIGHT // 2


def point_at(game, entry):
    """The mouse to the middle of an entry's line, in two moves: the first
    sighting of the pointer selects nothing. The moves are frames apart,
    for the game to see each."""
    for x in (300, 320):
        game.point(*entry_place(entry, x))
        time.sleep(0.1)


def pointer_place(game):
    """Where the X server says the pointer is, in the window's pixels."""
    said = dict(field.split(":") for field in game.on_display("xdotool", "getmouselocation").decode().split())
    return int(said["x"]) - game.origin[0], int(said["y"]) - game.origin[1]


def pointer_seen(game):
    return game.on_display(os.path.join(BUILD, "x_cursor")).decode().strip() == "shown"


def scores_screen(screen):
    return screen.shows_text("Scores", SCORES_TITLE_Y)


def row_text(place, score, date):
    seconds = score // FRAMES_PER_SECOND
    when = time.strftime("%Y-%m-%d %H:%M", time.localtime(date))
    return f"{place + 1:2d}.  {score:7d}   {seconds // 60:3d}:{seconds % 60:02d}   {when}"


def pointing_and_clicking_choose():
    """Each entry pointed at takes the highlight; a click on Scores shows
    the table, and Escape goes back to the menu, Scores still chosen."""
    game = Game()
    try:
        on_menu(game)
        point_at(game, 1)
        for run, last in FAST_RUNS:
            for entry in run:
                game.point(*entry_place(entry))
            game.wait_for(lambda s: band_at_or_none(s) == last, f"the highlight on entry {last} after {run}",
                          timeout=5)
            assert pointer_place(game) == entry_place(last), (run, pointer_place(game))
        point_at(game, SCORES_ENTRY)
        game.click()
        game.wait_for(scores_screen, "the scores")
        game.key("Escape")
        game.wait_for(lambda s: band_at_or_none(s) == SCORES_ENTRY, "the menu again, Scores still chosen")
        point_at(game, QUIT_ENTRY)
        game.click()
        status, _, _ = game.finish()
        assert status == 0, status
    finally:
        game.kill()


def pointer_only_where_the_player_points():
    """The pointer over the menu, none over the game it starts; over the
    game paused once the mouse moves (it is let go on the pause's notice),
    none once the game goes on."""
    game = Game()
    try:
        on_menu(game)
        point_at(game, QUIT_ENTRY)
        game.wait_for(lambda s: band_at_or_none(s) == QUIT_ENTRY, "the highlight on Quit")
        assert pointer_seen(game), "no pointer over the menu"
        point_at(game, PLAY_ENTRY)
        game.click()
        game.wait_for(game_screen, "a game from the click")
        game.move(5, 0)
        wait_until(lambda: not pointer_seen(game), "no pointer over the game", timeout=10)
        game.key("Escape")
        wait_until(lambda: paused(game.screen()), "the pause", timeout=10)
        assert not pointer_seen(game), "a pointer over the pause before the mouse moved"
        game.move(5, 0)
        wait_until(lambda: pointer_seen(game), "the pointer once the mouse moved in the pause", timeout=10)
        game.key("space")
        wait_until(lambda: not pointer_seen(game), "no pointer once the game goes on", timeout=10)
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
    with open(os.path.join(folder, FACTS.files.score_index), "w") as f:
        f.write("\n".join(lines) + "\n")


def index_rows(game):
    with open(game.replay(os.path.join(FACTS.files.scores_folder, FACTS.files.score_index))) as f:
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
        game.choose(SCORES_ENTRY)
        first = row_text(0, score, int(rows[0][1]))
        game.wait_for(lambda s: scores_screen(s) and s.shows_text(first, FIRST_ROW_Y), repr(first))
        game.key("Delete")
        game.wait_for(lambda s: s.find_text(REMOVE_ASKED) is not None, repr(REMOVE_ASKED))
        game.key("y")
        second = row_text(0, TABLE_ROWS, int(rows[1][1]))
        game.wait_for(lambda s: s.shows_text(second, FIRST_ROW_Y), "the table without the game")
        assert [int(r[0]) for r in index_rows(game)] == list(range(TABLE_ROWS, 1, -1))
        assert not os.path.exists(game.replay(os.path.join("scores", rows[0][2])))
    finally:
        game.kill()


def chosen_row(screen):
    """The row of the table the highlight stands on, or None."""
    def selected(pixel):
        return all(abs(p - q) <= 4 for p, q in zip(pixel, SELECTED_ROW))
    rows = [i for i in range(TABLE_ROWS) if selected(screen.pixel(2, FIRST_ROW_Y + ROW_HEIGHT * i - 4))]
    return rows[0] if len(rows) == 1 else None


def to_scores_row(game, row):
    on_menu(game)
    game.choose(SCORES_ENTRY)
    game.wait_for(scores_screen, "the scores")
    for _ in range(row):
        game.key("Down")
    game.wait_for(lambda s: chosen_row(s) == row, f"row {row} chosen")


def back_to_scores():
    """A game watched from Scores: Escape goes back to Scores, the row still
    chosen, and so does its end. A race from Scores waits for the mouse
    (Escape meanwhile goes back too), and after its end screen's Y the
    table is there again; the race verifies."""
    game = Game()
    row = 2
    try:
        fill_table(game, range(100, 100 + TABLE_ROWS))
        to_scores_row(game, row)
        game.key("Return")
        game.wait_for(game_screen, "the game watched")
        game.key("Escape")
        game.wait_for(lambda s: scores_screen(s) and chosen_row(s) == row, "Scores after Escape")
        game.key("Return")
        game.wait_for(game_screen, "the game watched again")
        game.wait_for(lambda s: scores_screen(s) and chosen_row(s) == row, "Scores after the game watched",
                      timeout=20)
        game.key("c")
        game.wait_for(lambda s: s.find_text(RACE_WAITS) is not None, "the race waiting")
        game.key("Escape")
        game.wait_for(lambda s: scores_screen(s) and chosen_row(s) == row, "Scores after leaving the race")
        game.key("c")
        start_race(game)
        game.wait_for(end_screen, "the race's end screen", timeout=120)
        assert replay_tool("verify", game.replay(LAST))[0] == 0, "the race does not verify"
        game.key("y")
        game.wait_for(scores_screen, "Scores after the race")
    finally:
        game.kill()


def fresh_profile_menu():
    """No game played yet: Challenge Best says so, the replay entries keep
    their labels, and each of the three says to play a game first, then
    back to the menu with the entry still chosen."""
    game = Game()
    try:
        on_menu(game)
        game.wait_for(main_menu(0, 0), "the replay entries as ever")
        assert game.screen().shows_text("Challenge Best (no game yet)", ENTRY_Y[CHALLENGE_ENTRY], FONT,
                                        strictness=0.85), "Challenge Best does not say it needs a game"
        for entry in (LAST_ENTRY, CHALLENGE_ENTRY):
            game.choose(entry - band_at(game.screen()))
            game.wait_for(lambda s: s.find_text(PLAY_FIRST) is not None, f"{PLAY_FIRST!r} for entry {entry}")
            game.key("space")
            game.wait_for(lambda s: band_at_or_none(s) == entry, f"the menu, entry {entry} still chosen")
    finally:
        game.kill()


def open_file_holds_its_last_frame():
    path = os.path.join(scratch_folder("discs-hold-"), "friend.rep")
    frames = 20
    write_game(path, frames)
    game = Game(args=(path,))
    try:
        game.wait_for(lambda s: game_screen(s) and s.read_number("Score: ", 10) == frames - 1, "the last frame")
        time.sleep(1)  # the hold itself: a second on, still there
        assert game.proc.poll() is None, "ended before the hold"
        assert game.screen().read_number("Score: ", 10) == frames - 1
        game.key("space")
        status, _, _ = game.finish()
        assert status == 0, status
    finally:
        game.kill()


def main():
    checks = [pointing_and_clicking_choose, pointer_only_where_the_player_points, keypad_enter_and_escape, a_better_game_enters_the_table,
              back_to_scores, fresh_profile_menu, open_file_holds_its_last_frame]
    return run_checks(checks)


if __name__ == "__main__":
    sys.exit(main())
