"""Measures, in a real window, how the real game paces its frames: the
length of game frames during a 1,500-frame playback (timed from outside by
the screen-copy log preloaded into the game), and the frame rate the menu's
overlay shows 5 s and 20 s after the menu appears.

    python3 tests/bench/measure_pacing.py build
"""

import os
import random
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import BUILD, Game, random_disc_row, title_screen, write_replay  # noqa: E402

PLAYBACK_FRAMES = 1500


def write_long_replay(path):
    """A playback in which fifty-odd discs fly while the pointer waits outside
    the field, until its last frame puts it on a disc that stands still."""
    rng = random.Random(7)
    rows = [(0, 300, 300, 30, 0, 0)] + [random_disc_row(rng) for _ in range(99)]
    entries = [(-1000, -1000)] * (PLAYBACK_FRAMES - 1) + [(300, 300)] * 6
    write_replay(path, PLAYBACK_FRAMES, rows, entries)


def frame_lengths(log):
    """Intervals between the copies of the source copied most often: the
    engine's buffer during the playback."""
    notes = [line.split() for line in open(log)]
    counts = {}
    for source, _ in notes:
        counts[source] = counts.get(source, 0) + 1
    engine = max(counts, key=lambda s: counts[s] if abs(counts[s] - PLAYBACK_FRAMES) < 50 else 0)
    times = [int(ns) for source, ns in notes if source == engine]
    return [(b - a) / 1e6 for a, b in zip(times, times[1:]) if b - a < 1e9]


def main():
    log = "/tmp/discs-screen-copies.txt"
    game = Game(env={"LD_PRELOAD": os.path.join(BUILD, "tests", "libscreen_copy_log.so"),
                     "SCREEN_COPY_LOG": log})
    write_long_replay(game.path("last_replay.rep"))
    try:
        game.wait_for(title_screen, "the title screen")
        game.key("space")
        shown = time.time()
        rates = {}
        for at in (5, 20):
            time.sleep(max(0, shown + at - time.time()))
            rates[at] = game.screen().read_numbers(["Framerate: ", ", Delay: ", ""], 10, centre=100)
        game.key("Down")
        time.sleep(0.2)
        game.key("Return")
        time.sleep(PLAYBACK_FRAMES * 0.02 + 3)
        game.wait_for(title_screen, "the title screen after the playback", timeout=60)
        game.key("space")
        time.sleep(1)
        for name in ("Down", "Down", "Down", "Return"):
            game.key(name)
            time.sleep(0.2)
        game.finish()
    finally:
        game.kill()
    lengths = sorted(frame_lengths(log))
    p99 = lengths[int(0.99 * (len(lengths) - 1))]
    print(f"menu overlay after 5 s: framerate, delay = {rates[5]}; after 20 s: {rates[20]}")
    print(f"game frames: {len(lengths) + 1}, median {statistics.median(lengths):.2f} ms, "
          f"p99 {p99:.2f} ms, min {lengths[0]:.2f} ms, max {lengths[-1]:.2f} ms")


if __name__ == "__main__":
    main()
