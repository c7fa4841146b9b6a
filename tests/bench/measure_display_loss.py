"""Measures how soon the real game ends once its display is lost, and that
it always does: many tries of each way of losing it (the X client killed,
the window destroyed, the X server killed) on each screen, every try on
an X server of its own. Run by hand, never as a test:

    python3 tests/bench/measure_display_loss.py build [--tries 50] [--screens title,ended] [--ways server_killed]

It prints, per way and screen, the tries that ended as they should (status
1, one line, no process left, the replay files untouched) and the slowest
and median time from the loss to the game's end; the first failure of a
kind is shown in full. A try whose X server another program took away
before the loss is counted apart.
"""

import argparse
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--tries", type=int, default=50)
    parser.add_argument("--screens", help="comma-separated: title, menu, playing, paused, playback, ended, message")
    parser.add_argument("--ways", help="comma-separated: window_killed, window_destroyed, server_killed")
    options = parser.parse_args()
    sys.argv = [sys.argv[0], options.build]
    import test_display_lost as lost  # noqa: E402 (reads the build folder from sys.argv)
    screens = [s for s in lost.SCREENS if not options.screens or s.__name__ in options.screens.split(",")]
    ways = [w for w in lost.WAYS if not options.ways or w.__name__ in options.ways.split(",")]
    failed = 0
    for way in ways:
        for screen in screens:
            times, failures, lost_before = [], [], 0
            for _ in range(options.tries):
                try:
                    times.append(lost.lose_display(screen, way))
                except AssertionError as e:
                    failures.append(str(e))
                except subprocess.CalledProcessError:
                    lost_before += 1
            failed += len(failures)
            timing = f"slowest {max(times) * 1000:.0f} ms, median {statistics.median(times) * 1000:.0f} ms" \
                if times else "no try ended"
            apart = f" ({lost_before} tries lost their X server before)" if lost_before else ""
            print(f"{way.__name__:16} {screen.__name__:9} {len(times)}/{options.tries - lost_before} ended, {timing}"
                  f"{apart}", flush=True)
            if failures:
                print(f"    first failure: {failures[0]}", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
