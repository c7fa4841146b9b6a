"""Remakes the README's screenshots from the real game in a real window:

    python3 tests/e2e/make_screenshots.py build docs

The game in progress is the playback of a made-up game in which the pointer
circles the field; among a few made-up games, the checker picks one that
lasts long enough for a crowd to gather, and it is stored with the score it
plays to. The menu is taken once its frame rate has settled: its overlay
shows the first second's count, taken while the game started, until then."""

import math
import os
import random
import subprocess
import sys
import time

from harness import (BEST, FACTS, FORMAT, HEIGHT, WIDTH, Game, game_screen, random_disc_row, replay_tool,
                     title_screen)

SHOT_FRAME = 600


OVERLAY = (["Framerate: ", ", Delay: ", ""], 10, 100)  # texts, top, centre
MEASURING_WINDOW_S = 1.0


def made_up_game(path, seed, frames=4000):
    rng = random.Random(seed)
    rows = [random_disc_row(rng, 1)] + [random_disc_row(rng) for _ in range(FORMAT.disc_rows - 1)]
    entries = [(int(300 + 250 * math.cos(k / 12)), int(220 + 190 * math.sin(k / 17)))
               for k in range(FORMAT.entries_for_score(frames))]
    FORMAT.write(path, frames, rows, entries)


def lasting_game(path):
    for seed in range(200):
        made_up_game(path, seed)
        status, out, _ = replay_tool("verify", path)
        result = int(out.split()[1])
        if result > SHOT_FRAME + 50:
            made_up_game(path, seed, result)
            assert replay_tool("verify", path)[0] == 0
            return
    raise SystemExit("no made-up game lasted long enough")


def settled_menu(game, timeout=30):
    """Waits until the menu's overlay shows the same delay for two measuring
    windows and frame rates within a frame of each other."""
    deadline = time.time() + timeout
    before = None
    while time.time() < deadline:
        now = game.screen().read_numbers(*OVERLAY)
        if before and now and now[1] == before[1] and abs(now[0] - before[0]) <= 1:
            return
        before = now
        time.sleep(MEASURING_WINDOW_S + 0.1)
    raise SystemExit("the menu's frame rate did not settle")


def save(game, path):
    x, y = game.origin
    subprocess.run(["import", "-window", "root", "-crop", f"{WIDTH}x{HEIGHT}+{x}+{y}", "+repage", path], check=True)


def main():
    out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "docs")
    game = Game()
    lasting_game(game.replay(BEST))
    try:
        game.wait_for(title_screen, "the title screen")
        game.key("space")
        settled_menu(game)
        save(game, os.path.join(out, "menu.png"))
        game.key("Down")
        game.key("Down")
        time.sleep(0.5)
        game.key("Return")
        game.wait_for(game_screen, "the playback")
        time.sleep(SHOT_FRAME * FACTS.rules.frame_ms / 1000)
        save(game, os.path.join(out, "game.png"))
    finally:
        game.kill()


if __name__ == "__main__":
    main()
