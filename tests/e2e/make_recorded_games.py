"""Plays the real game in a real X window, steered through xdotool in a few
ways a player moves the mouse, and keeps the replay each game stores:

    python3 tests/e2e/make_recorded_games.py BUILD [FOLDER]

into FOLDER, by default tests/recorded_games, as STYLE-SCALEx.rep. The
games run on an X server of their own, large enough for a window at 2x with
room around it for the mouse to leave it. A game ends when the chasing disc
catches the pointer; a file is kept only when the game stored it whole,
with the score its end screen showed, and it plays back to that score.

The ways of moving: standing still; circles about the field's centre;
erratic jumps, some to places beyond the field; the field's rim, pushed
past along every edge and into every corner, so that the rules' clamp holds
the pointer on the edge; and leaving the window, both while a game holds
the pointer (which keeps it inside) and in a pause (where it is the
player's to take anywhere), back in and on with the game."""

import math
import os
import random
import shutil
import subprocess
import sys
import time

from harness import (FACTS, FORMAT, HEIGHT, LAST, WIDTH, Game, end_screen, game_screen, replay_tool, start_display,
                     title_screen)
from test_leaving import poll_quickly
from test_pausing import paused
from test_screens import main_menu

HERE = os.path.dirname(os.path.abspath(__file__))
FOLDER = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(HERE), "recorded_games"))
# Room for a 2x window and beyond it.
DISPLAY_SIZE = (1600, 1200)
STEP_S = 1 / FACTS.rules.frames_per_second
POINTER = FACTS.pointer
FIELD_CENTRE = (POINTER.max_x // 2, POINTER.max_y // 2)
# However a style moves, a game that lasts this long is left to the disc.
LONGEST_S = 90
LOOK_EVERY_S = 0.2
NOT_RECORDED_HERE = "not a replay recorded by this game"


def field_steps(path, start=(POINTER.start_x, POINTER.start_y)):
    """The steps in game pixels from start along a path of places, one a
    frame, rounded so that they add up to each place."""
    steps, at = [], start
    for x, y in path:
        place = (round(x), round(y))
        steps.append((place[0] - at[0], place[1] - at[1]))
        at = place
    return steps


CIRCLE_RADIUS = 160
CIRCLE_FRAMES = 80


def circle_place(frame):
    turn = 2 * math.pi * frame / CIRCLE_FRAMES
    return FIELD_CENTRE[0] - CIRCLE_RADIUS * math.cos(turn), FIELD_CENTRE[1] - CIRCLE_RADIUS * math.sin(turn)


def circles(_rng):
    """Onto a circle about the field's centre at once, then round it every
    1.6 s. A frame's move ends at the window's edge, which cuts the first
    one short: the circle stands right of the centre."""
    return [("moves", field_steps([circle_place(k) for k in range(round(LONGEST_S / STEP_S))]))]


def jumps(rng):
    """Jumps to anywhere within a tenth of the field beyond it, still for a
    moment between them."""
    margin_x, margin_y = POINTER.max_x // 10, POINTER.max_y // 10
    steps, at = [], (POINTER.start_x, POINTER.start_y)
    while len(steps) * STEP_S < LONGEST_S:
        to = (rng.randint(-margin_x, POINTER.max_x + margin_x), rng.randint(-margin_y, POINTER.max_y + margin_y))
        steps.append((to[0] - at[0], to[1] - at[1]))
        steps += [(0, 0)] * rng.randint(2, 25)
        # Where the rules leave the pointer.
        at = (min(max(to[0], 0), POINTER.max_x), min(max(to[1], 0), POINTER.max_y))
    return [("moves", steps)]


RIM_SPEED = 18
PUSH = 25
CORNER_PUSHES = 4


def rim(_rng):
    """Round the field's rim, each step along an edge pushing past it and
    each corner pushed into diagonally a few times, the way a player drags
    the mouse against the edge of the window."""
    sides = [((-RIM_SPEED, 0), (0, PUSH)), ((0, -RIM_SPEED), (-PUSH, 0)), ((RIM_SPEED, 0), (0, -PUSH)),
             ((0, RIM_SPEED), (PUSH, 0))]
    lengths = [POINTER.max_x, POINTER.max_y, POINTER.max_x, POINTER.max_y]
    steps = [(PUSH, PUSH)] * CORNER_PUSHES
    while len(steps) * STEP_S < LONGEST_S:
        for (along, push), length in zip(sides, lengths):
            steps += [(along[0] + push[0], along[1] + push[1])] * (length // RIM_SPEED + 1)
            corner = tuple(int(math.copysign(PUSH, a + p)) for a, p in zip(along, push))
            steps += [corner] * CORNER_PUSHES
    return [("moves", steps)]


LEAVING_TURN_FRAMES = 75


def leaving(_rng):
    """Round the circle, now and then throwing the mouse far out of the
    window while the game holds it (twice, which leaves the pointer in the
    field's far corner), and now and then pausing, taking the mouse out of
    the window and bringing it back in elsewhere before going on (which
    leaves it where it was)."""
    segments, at, frame = [], (POINTER.start_x, POINTER.start_y), 0
    for turn in range(round(LONGEST_S / (LEAVING_TURN_FRAMES * STEP_S))):
        places = [circle_place(k) for k in range(frame, frame + LEAVING_TURN_FRAMES)]
        segments.append(("moves", field_steps(places, at)))
        frame += LEAVING_TURN_FRAMES
        if turn % 2 == 0:
            segments.append(("thrown out", None))
            at = (POINTER.max_x, POINTER.max_y)
        else:
            segments.append(("paused out", None))
            at = tuple(map(round, places[-1]))
    return segments


STYLES = [
    # name, scale, segments of the game
    ("still", 1, lambda rng: []),
    ("circles", 1, circles),
    ("circles", 2, circles),
    ("jumps", 1, jumps),
    ("jumps", 2, jumps),
    ("rim", 1, rim),
    ("rim", 2, rim),
    ("leaving", 1, leaving),
    ("leaving", 2, leaving),
]


def screen_moves(steps, scale):
    """xdotool's words for the steps, a frame apart, in screen pixels."""
    words = []
    for dx, dy in steps:
        if (dx, dy) != (0, 0):
            words += ["mousemove_relative", "--", dx * scale, dy * scale]
        words += ["sleep", STEP_S]
    return words


def over(game):
    return end_screen(game.screen())


def make_moves(game, steps):
    """The steps made while the game lasts; whether it lasted them all."""
    mover = subprocess.Popen(["xdotool", *map(str, screen_moves(steps, game.scale))])
    try:
        while mover.poll() is None:
            if over(game):
                return False
            time.sleep(LOOK_EVERY_S)
        return not over(game)
    finally:
        mover.kill()
        mover.wait()


def outside(game):
    """A place on the root window right of and below the game's window."""
    x, y = game.origin
    return x + WIDTH * game.scale + 100, y + HEIGHT * game.scale + 50


def thrown_out(game):
    """The mouse put far outside the window, twice a few frames apart: the
    held pointer stops at the window's edge, and the game takes each as a
    long move to the bottom right from the window's centre."""
    x, y = outside(game)
    game.on_display("xdotool", "mousemove", str(x), str(y), "sleep", str(4 * STEP_S), "mousemove", str(x), str(y))
    return not over(game)


def paused_out(game):
    """Escape, the mouse out of the window for a while, back in elsewhere, a
    key to go on."""
    game.key("Escape")
    shown = game.wait_for(lambda s: paused(s) or end_screen(s), "the pause")
    if end_screen(shown):
        return False
    x, y = outside(game)
    game.on_display("xdotool", "mousemove", str(x), str(y), "sleep", "0.3", "mousemove", str(x - 60), str(y + 30))
    time.sleep(0.3)
    game.point(WIDTH // 4, HEIGHT // 3)
    game.key("space")
    game.wait_for(lambda s: game_screen(s) and not paused(s) or end_screen(s), "the game going on")
    return True


ACTIONS = {"thrown out": thrown_out, "paused out": paused_out}


def play(name, scale, segments):
    """One game in the style; the bytes of its stored replay."""
    game = Game(args=("--scale", str(scale)), env={"SDL_AUDIODRIVER": "dummy"}, scale=scale)
    try:
        game.wait_for(title_screen, "the title screen")
        game.key("space")
        game.wait_for(main_menu, "the menu")
        game.key("Return")
        poll_quickly(game, lambda s: game_screen(s) or end_screen(s), "a game")
        for kind, steps in segments:
            going = make_moves(game, steps) if kind == "moves" else ACTIONS[kind](game)
            if not going:
                break
        shown = game.wait_for(end_screen, "the end screen", timeout=LONGEST_S * 2)
        score = shown.read_number("Final Score: ", FACTS.end_screen.score_y)
        # Stored before the end screen shows; the game is done with.
        with open(game.replay(LAST), "rb") as f:
            data = f.read()
    finally:
        game.kill()
    stored = FORMAT.decode(data).score
    if stored != score or len(data) != FORMAT.size(score):
        raise SystemExit(f"{name} at {scale}x: the end screen showed {score}, the file holds {stored}")
    return data


def main():
    start_display(*DISPLAY_SIZE)
    os.makedirs(FOLDER, exist_ok=True)
    for number, (name, scale, style) in enumerate(STYLES):
        data = play(name, scale, style(random.Random(number)))
        path = os.path.join(FOLDER, f"{name}-{scale}x.rep")
        with open(path + ".new", "wb") as f:
            f.write(data)
        status, out, _ = replay_tool("verify", path + ".new")
        if status != 0 or NOT_RECORDED_HERE in out:
            raise SystemExit(f"{name} at {scale}x does not verify: {out}")
        shutil.move(path + ".new", path)
        print(f"{os.path.basename(path)}: {FORMAT.decode(data).score} frames, {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
