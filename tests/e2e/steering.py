"""A game steered by the mouse alone, without any click, and whether every
move reached the recording: the moves are made, the game is paused and goes
on until the chasing disc catches the pointer, and the stored replay is
decoded. In order, each frame's recorded position must be the pointer's
start moved by the first so many moves, and after the last frame before the
pause by all of them."""

import itertools
import random

from harness import FORMAT, LAST, end_screen, game_screen, xdotool
from test_leaving import poll_quickly
from test_pausing import paused
from test_screens import main_menu

MOVES = 100
# Screen pixels at 1x. The walk keeps the pointer clear of the field's
# right and bottom edges near its start, where it would stop (a move lost
# by the rules, not by the window), and away from where the chasing disc
# comes from.
MOST_STEP = 6
ROOM_LEFT_UP = 120
ROOM_RIGHT_DOWN = 20
MOVE_INTERVAL = 0.005
# Frames the game shows after the last move before the pause, so that
# one has read it.
SETTLE_FRAMES = 2
TRIES = 3


def random_moves(seed):
    """A walk of MOVES steps of a few pixels, none of them still, within the
    room around the start."""
    rng = random.Random(seed)
    moves, x, y = [], 0, 0
    while len(moves) < MOVES:
        dx, dy = rng.randint(-MOST_STEP, MOST_STEP), rng.randint(-MOST_STEP, MOST_STEP)
        if (dx, dy) != (0, 0) and -ROOM_LEFT_UP <= x + dx <= ROOM_RIGHT_DOWN and \
                -ROOM_LEFT_UP <= y + dy <= ROOM_RIGHT_DOWN:
            moves.append((dx, dy))
            x, y = x + dx, y + dy
    return moves


def moves_reached(entries, moves):
    """How many of the moves the recording shows: the first k, where every
    frame up to the last is the start moved by the first so many (never
    fewer than the frame before), and the last by k."""
    sums = list(itertools.accumulate(moves, lambda a, m: (a[0] + m[0], a[1] + m[1]), initial=(0, 0)))
    start = entries[0]
    k = 0
    for x, y in entries:
        gone = (x - start[0], y - start[1])
        if gone not in sums[k:]:
            return k
        k = sums.index(gone, k)
    return len(moves) if gone == sums[-1] else k


def shown_frame(screen):
    return screen.read_number("Score: ", 10)


def steer_once(game, moves):
    """From the menu just shown: a game steered by the moves; its recorded
    positions, or None when the chasing disc caught the pointer before the
    pause."""
    game.key("Return")
    poll_quickly(game, game_screen, "a game")
    xdotool(*[word for dx, dy in moves for word in ("mousemove_relative", "--", dx, dy, "sleep", MOVE_INTERVAL)])
    moved = shown_frame(game.screen())
    if moved is not None:
        game.wait_for(lambda s: end_screen(s) or (shown_frame(s) or 0) >= moved + SETTLE_FRAMES,
                      "frames after the last move", every=0)
    game.key("Escape")
    shown = game.wait_for(lambda s: paused(s) or end_screen(s), "the pause")
    if end_screen(shown):
        return None
    game.key("space")
    game.wait_for(end_screen, "the end screen", timeout=120)
    score, _, entries = FORMAT.read(game.replay(LAST))
    return entries[:score]


def steered(game, seed=1):
    """From the title screen: a game steered without a click until the moves
    are made, again (Y) where the disc caught the pointer first; leaves the
    end screen. Returns how many of the moves reached the recording."""
    moves = random_moves(seed)
    game.key("space")
    for _ in range(TRIES):
        game.wait_for(main_menu, "the menu")
        entries = steer_once(game, moves)
        if entries is not None:
            return moves_reached(entries, moves)
        game.answer("y")
        game.wait_for(lambda s: not end_screen(s), "the title screen")
        game.key("space")
    raise AssertionError(f"the chasing disc caught the pointer before {MOVES} moves, {TRIES} times")
