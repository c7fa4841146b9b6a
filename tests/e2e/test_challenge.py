"""Racing a replay's ghost in the real game: discs --challenge FILE shows the
recorded pointer, half seen through and of its own colour, with the ghost's
score beside it, where the recording had it (read off the screen of a paused
race at a few frames), then "Ghost caught at N"; the end screen says who
lasted longer, in frames and seconds; the race is stored as any game,
verifies and starts from the file's disc rows; the menu's Challenge Best
races the best replay. Every race waits on its first frame until the mouse
moves, and plays no frame before. Files that are not replays are refused
(a text file, a game with a disc no game deals) in the window with status 2,
by discs FILE and by --challenge."""

import contextlib
import os
import sys
import time

from harness import (BEST, BUILD, FORMAT, GLYPH_WIDTH, HEIGHT, LAST, WIDTH, Game, Screen, asset, end_screen,
                     game_screen, picture, replay_tool, run_checks, scratch_folder, text_mask, title_screen)
from harness import MENU
import game_facts  # noqa: E402  (found through the harness's path)
from test_pausing import paused
from test_session import menu_up

GHOST = 20  # the pointer's side
CHALLENGE_BEST_ENTRY = MENU.challenge_best
# Differs clearly from the background picture under a half seen-through
# pointer; a game pixel that holds none of it differs by less.
SEEN = 40
SEEN_PIXELS = 60
RACE_WAITS = "Move the mouse to start"
# How long a race is watched standing still before the mouse moves.
WAITED = 1.0
# The ghost's own colour: bluer than it is green, unlike the player's white
# pointer, the orange chaser and the cyan crowd.
GHOST_BLUE_OVER_GREEN = 20
# Below the pause notice in the middle of the field, above the player's
# pointer, which stays where a game starts it.
GHOST_ROW = 380
SWEEP_LEFT, SWEEP_RIGHT, SWEEP_FRAMES = 100, 600, 30
GHOST_SCORE = 600


def verify(path):
    status, out, _ = replay_tool("verify", path)
    lines = dict(line.split(": ", 1) for line in out.splitlines() if ": " in line)
    return status, int(lines.get("result", -1)), lines


def sweep(frame):
    """The ghost's path: right and left along a row below the pause notice,
    ten pixels a frame, too quick for the recording's chaser for a while."""
    t = frame % (2 * SWEEP_FRAMES)
    step = t if t < SWEEP_FRAMES else 2 * SWEEP_FRAMES - t
    return SWEEP_LEFT + (SWEEP_RIGHT - SWEEP_LEFT) * step // SWEEP_FRAMES, GHOST_ROW


def ghost_file(path):
    """A recorded game whose pointer sweeps along a row of the field, on the
    discs a live game would deal. Returns its entries and the frame its game
    ended (as it plays back)."""
    rows = FORMAT.decode(game_facts.caught_game(BUILD, 1)).rows
    entries = [sweep(f) for f in range(FORMAT.entries_for_score(GHOST_SCORE))]
    FORMAT.write(path, GHOST_SCORE, rows, entries)
    _, ended, _ = verify(path)
    return entries, ended


def ghost_pixels(screen, background, x, y, coloured=False):
    """How many pixels of the ghost's square at (x, y) differ clearly from
    the background; coloured: only those that differ as the ghost's colour
    does, bluer than green, which no disc passing there is."""
    seen = 0
    for gy in range(max(0, y), min(y + GHOST, HEIGHT)):
        for gx in range(max(0, x), min(x + GHOST, WIDTH)):
            a, b = screen.pixel(gx, gy), background.pixel(gx, gy)
            added = [p - q for p, q in zip(a, b)]
            seen += sum(map(abs, added)) > SEEN and (not coloured or added[2] - added[1] >= GHOST_BLUE_OVER_GREEN)
    return seen


def score_of(screen):
    return screen.read_number("Score: ", 10)


def start_race(game):
    """A race just begun stands on its first frame, saying so, until the
    mouse moves; then it runs. Returns the screen it waited on."""
    waiting = game.wait_for(lambda s: s.find_text(RACE_WAITS) is not None, "the race waiting for the player")
    time.sleep(WAITED)
    screen = game.screen()
    assert screen.find_text(RACE_WAITS) is not None and score_of(screen) == 0, "the race began without the player"
    # Over the window, and on from there, frames apart: a first sighting of
    # the pointer starts nothing.
    for x in (WIDTH // 3, WIDTH // 3 + 10):
        game.point(x, HEIGHT // 2)
        time.sleep(0.1)
    game.wait_for(lambda s: s.find_text(RACE_WAITS) is None, "the race under way")
    return waiting


def shows_beside_the_ghost(screen, text, x, y):
    """Whether text stands right of the ghost at (x, y), level with its
    middle, in a colour that is neither the white of other text nor grey."""
    mask = text_mask(text)
    columns = [c for row in mask for c, bit in enumerate(row) if bit == "1"]
    left = x + GHOST + 2 - min(columns)
    top = y + (GHOST - len(mask)) // 2
    lit = [screen.pixel(left + c, top + r) for r, row in enumerate(mask) for c, bit in enumerate(row) if bit == "1"]
    return all(b - g >= GHOST_BLUE_OVER_GREEN and g < 200 for _, g, b in lit)


def ghost_colour_near(screen, background, x, y):
    """The mean of what the ghost adds to the background where it stands:
    (red, green, blue)."""
    added = [0, 0, 0]
    count = 0
    for gy in range(max(0, y), min(y + GHOST, HEIGHT)):
        for gx in range(max(0, x), min(x + GHOST, WIDTH)):
            a, b = screen.pixel(gx, gy), background.pixel(gx, gy)
            if sum(abs(p - q) for p, q in zip(a, b)) > SEEN:
                added = [s + p - q for s, p, q in zip(added, a, b)]
                count += 1
    return [s / max(1, count) for s in added]


def ghost_where_the_recording_had_it(folder):
    path = os.path.join(folder, "ghost.rep")
    entries, ended = ghost_file(path)
    assert ended > SWEEP_FRAMES, f"the ghost's game ends at frame {ended}"
    background = Screen(picture(os.path.join(BUILD, asset("BACKGROUND"))))
    game = Game(args=("--challenge", path), env={"SDL_AUDIODRIVER": "dummy"})
    try:
        waiting = start_race(game)
        start_x, start_y = entries[0]
        assert ghost_pixels(waiting, background, start_x, start_y) >= SEEN_PIXELS, "no ghost where it starts"
        red, green, blue = ghost_colour_near(waiting, background, start_x, start_y)
        assert blue - green >= GHOST_BLUE_OVER_GREEN and red > green, \
            f"the ghost is not of its own colour: it adds {(red, green, blue)}"
        assert shows_beside_the_ghost(waiting, str(ended), start_x, start_y), \
            f"the ghost's score {ended} is not beside it"
        seen = []
        for _ in range(3):
            game.key("Escape")
            screen = game.wait_for(lambda s: paused(s) or end_screen(s), "the race paused")
            frame = score_of(screen)
            if frame is None or frame >= ended - 1:
                break
            x, y = entries[frame]
            # Half a sweep on, where the ghost is not.
            later_x, later_y = entries[frame + SWEEP_FRAMES // 2]
            assert ghost_pixels(screen, background, x, y) >= SEEN_PIXELS, f"no ghost at {(x, y)} in frame {frame}"
            # The discs go on by, and one may pass there.
            assert ghost_pixels(screen, background, later_x, later_y, coloured=True) < SEEN_PIXELS // 2, \
                f"a ghost at {(later_x, later_y)}, where frame {frame} has none"
            seen.append(frame)
            game.key("space")
            game.wait_for(lambda s: not paused(s), "the race going on")
        assert seen, "the race ended before a frame could be read"
        print(f"     the ghost seen where it was recorded in frames {seen}")
    finally:
        game.kill()


def race_stored_as_any_game(folder):
    """The ghost caught in its first frame: the marker shows at once, and
    the end screen says by how much the player outlasted it."""
    path = os.path.join(folder, "caught.rep")
    with open(path, "wb") as f:
        f.write(game_facts.caught_game(BUILD, 1))
    game = Game(args=("--challenge", path), env={"SDL_AUDIODRIVER": "dummy"})
    try:
        start_race(game)
        marker = "Ghost caught at 1"
        centre = 8 + GLYPH_WIDTH * len(marker) // 2
        game.wait_for(lambda s: game_screen(s) and s.shows_text(marker, 10, centre=centre), repr(marker))
        screen = game.wait_for(end_screen, "the end screen")
        status, score, _ = verify(game.replay(LAST))
        assert status == 0, "the race's replay does not verify"
        said = f"You outlasted the ghost by {score - 1} frames, {(score - 1) / 50:.1f} s" if score > 1 else \
            "You and the ghost lasted just as long"
        assert screen.find_text(said) is not None, f"no {said!r} on the end screen"
        raced = FORMAT.read(game.replay(LAST))
        recorded = FORMAT.read(path)
        assert raced.rows[0] == recorded.rows[0], (raced.rows[0], recorded.rows[0])
        game.key("n")
        status, _, _ = game.finish()
        assert status == 0, status
    finally:
        game.kill()


def challenge_best_from_the_menu(folder):
    """The menu's Challenge Best races the best replay file, once the
    player moves; the race verifies."""
    game = Game(env={"SDL_AUDIODRIVER": "dummy"})
    try:
        with open(game.replay(BEST), "wb") as f:
            f.write(game_facts.caught_game(BUILD, 1))
        game.wait_for(title_screen, "the title screen")
        game.key("space")
        game.wait_for(menu_up, "the menu")
        game.choose(CHALLENGE_BEST_ENTRY)
        start_race(game)
        marker = "Ghost caught at 1"
        centre = 8 + GLYPH_WIDTH * len(marker) // 2
        game.wait_for(lambda s: game_screen(s) and s.shows_text(marker, 10, centre=centre), repr(marker))
        game.wait_for(end_screen, "the race's end screen", timeout=120)
        assert verify(game.replay(LAST))[0] == 0, "the race from the menu does not verify"
    finally:
        game.kill()


def impossible_rows():
    """A game whose chasing disc is of size 0: no game deals one."""
    caught = FORMAT.decode(game_facts.caught_game(BUILD, 50))
    rows = [list(row) for row in caught.rows]
    rows[0][3] = 0
    return FORMAT.encode(50, rows, caught.entries)


def pointer_moved(frames, place):
    """The 50-frame game with its pointer put at place in the given frames,
    as a forged top score keeps it off the field."""
    caught = FORMAT.decode(game_facts.caught_game(BUILD, 50))
    entries = [place if k in frames else entry for k, entry in enumerate(caught.entries)]
    return FORMAT.encode(50, caught.rows, entries)


REFUSED = [
    # file name, bytes, what the window says after "not a replay recorded by this game: "
    ("x.rep", b"hello", "it holds no whole table of discs"),
    ("impossible.rep", impossible_rows(), "disc 1 has size 0, outside 20 to 49"),
    ("one-frame.rep", pointer_moved({20}, (-1, 100)), "the pointer is off the field in frame 20"),
    ("every-frame.rep", pointer_moved(range(50), (-1000, -1000)), "the pointer is off the field in frame 0"),
    ("last-frame.rep", pointer_moved({49}, (621, 461)), "the pointer is off the field in frame 49"),
    # A file that holds no game, which no race could ever end.
    ("zeros.rep", bytes(4096), "its score is 0"),
    ("readme.rep", b"Discs is a game of dodging with the mouse.\n" * 100,
     "disc 1 is of kind 1936269427, not a chaser"),
]


def refused(folder):
    """Playing or racing either is refused in the window, and the game ends
    with status 2, saying why on standard error too."""
    for name, data, why in REFUSED:
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        said = "not a replay recorded by this game: " + why
        for args in ((path,), ("--challenge", path)):
            game = Game(args=args, env={"SDL_AUDIODRIVER": "dummy"})
            try:
                game.wait_for(lambda s: s.find_text(said) is not None, f"the refusal of {name}")
                game.key("space")
                status, _, err = game.finish()
                assert status == 2 and said in err, (args, status, err)
            finally:
                game.kill()


def main():
    checks = [ghost_where_the_recording_had_it, race_stored_as_any_game, challenge_best_from_the_menu, refused]
    return run_checks(checks, lambda: contextlib.nullcontext(scratch_folder("discs-challenge-")))


if __name__ == "__main__":
    sys.exit(main())
