"""The end screen and a message as the player reads them, at every scale a
large screen has room for: after a race with a board that cannot be reached
(its answer longer than a line) and a new best, and a message naming a path
longer than a line. Every line stands whole (the game's own glyphs, nothing
cut), clear of the picture's edges, one under the other with a gap between
them. The table of every combination of rows is the unit tests' (ScreenLayout)."""

import os
import sys
import textwrap

from harness import (BUILD, FACTS, GLYPH_WIDTH, HEIGHT, WIDTH, Game, end_screen, free_port, run_checks,
                     scratch_folder, start_display)
import game_facts  # noqa: E402  (found through the harness's path)
from test_challenge import start_race

# A screen with room for a window three times the game's size.
SCREEN = (2000, 1600)
SCALES = (1, 2, 3)
EDGE = 8
GLYPH_HEIGHT = FACTS.screen.glyph_height
COLUMNS = FACTS.screen.text_widest // GLYPH_WIDTH


def inked_runs(screen, top):
    """The bands of rows from top down that hold white pixels: (first, last)."""
    runs = []
    for y in range(top, HEIGHT):
        if any(screen.white(x, y) for x in range(WIDTH)):
            if runs and runs[-1][1] == y - 1:
                runs[-1][1] = y
            else:
                runs.append([y, y])
    return runs


def laid_out(screen, top, lines, whole):
    """lines of text, each a band of its own below top, none at the edges;
    those in whole found exactly as the game's glyphs draw them."""
    runs = inked_runs(screen, top)
    assert len(runs) == len(lines), f"{len(runs)} bands of text for {len(lines)} lines: {runs}"
    for first, last in runs:
        assert last - first < GLYPH_HEIGHT, f"lines run together at {first}"
        assert last < HEIGHT - EDGE, f"a line on the foot of the picture at {first}"
        for y in range(first, last + 1):
            inked = [x for x in range(WIDTH) if screen.white(x, y)]
            assert inked[0] >= EDGE and inked[-1] < WIDTH - EDGE, f"a line cut at the side at {y}: {inked[:3]}"
    for text in whole:
        assert screen.find_text(text) is not None, f"{text!r} is not whole on the screen"


def end_screen_after_a_lost_race(scale):
    folder = scratch_folder("discs-layout-")
    ghost = os.path.join(folder, "friend.rep")
    with open(ghost, "wb") as f:
        f.write(game_facts.caught_game(BUILD, 1))
    port = free_port()
    board = f"http://127.0.0.1:{port}"
    game = Game(args=("--scale", str(scale), "--board", board, "--challenge", ghost), scale=scale,
                env={"SDL_AUDIODRIVER": "dummy"})
    try:
        start_race(game)
        game.wait_for(end_screen, "the end screen", timeout=120)
        # Sent under the login name offered.
        game.key("u")
        game.key("Return")
        unheard = f"No board is listening at 127.0.0.1:{port}"
        screen = game.wait_for(lambda s: s.find_text(unheard) is not None, "the board's answer")
        # The race's line, the board's answer over the offer to try again,
        # the prompt, the score and the best.
        laid_out(screen, FACTS.end_screen.rows_top, range(6),
                 [FACTS.end_screen.prompt, "New best!", unheard, FACTS.end_screen.board_offer])
        game.key("n")
        assert game.finish()[0] == 0
    finally:
        game.kill()


def message_naming_a_long_path(scale):
    path = os.path.join(scratch_folder("discs-layout-"), "d" * 150, "friend.rep")
    game = Game(args=("--scale", str(scale), path), scale=scale)
    try:
        said = game.wait_for(lambda s: s.find_text("there is no such file") is not None, "the message")
        lines = ["This replay file cannot be played:", *textwrap.wrap(path, COLUMNS, break_on_hyphens=False), "there is no such file",
                 "Press a key"]
        laid_out(said, 0, lines, lines)
        game.key("space")
        assert game.finish()[0] == 2
    finally:
        game.kill()


def at_every_scale(check):
    def checks():
        for scale in SCALES:
            check(scale)
    checks.__name__ = check.__name__ + "_at_every_scale"
    return checks


def main():
    return run_checks([at_every_scale(end_screen_after_a_lost_race), at_every_scale(message_naming_a_long_path)],
                      first=lambda: start_display(*SCREEN))


if __name__ == "__main__":
    sys.exit(main())
