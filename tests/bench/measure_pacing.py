"""Measures, in a real window, what the real game costs and how it paces
itself, on every screen of one session: title, menu, a live game, its end
screen, a 1,500-frame playback and a race of it. Run by hand, never as a
test:

    python3 tests/bench/measure_pacing.py build            # every core
    python3 tests/bench/measure_pacing.py build --cores 0,1
    python3 tests/bench/measure_pacing.py build --scale 3 --depth 16

The game runs on an X server of the benchmark's own, of the given depth
(24 unless told); with --cores both run on those cores only. With --scale
the window has that scale, on a screen with room for a 3x window. It prints:
  - the game's share of a processor on each screen (the time its threads
    ran, from /proc/PID/task/*/schedstat, to the nanosecond: a live game
    and a race are measured over their first second, a few of
    /proc/PID/stat's ticks), and the X server's, which enlarges the game's
    frames where it can;
  - frame periods of the live game and of the playback, timed from outside
    by the screen-copy log preloaded into the game, and of the playback's
    frames how late each woke after its deadline and how long it then took
    to its copy to the screen;
  - for live frames, the time from the frame's mouse read to its copy to
    the screen;
  - the menu overlay's frame rate and delay 5 s and 20 s after the menu
    appears.
"""

import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import (BEST, BUILD, FACTS, HEIGHT, LAST, MENU, WIDTH, Game, end_screen, scratch_folder,  # noqa: E402
                     start_display, title_screen, wait_until, write_game)

PLAYBACK_FRAMES = 1500
SHARE_SECONDS = 3
# A run (a live game, a race) lasts as long as chance lets the still
# pointer live, a second or two mostly, now and then ten times that, and
# its later frames hold more discs: its share is taken over its first
# second, which every run lasts about, so that runs compare. Its frame
# periods are taken over all of it.
RUN_SHARE_SECONDS = 1
RACE_WAITS = "Move the mouse to start"
LOG = os.path.join(scratch_folder("discs-pacing-"), "screen-copies.txt")
SMALL_SCREEN = (1024, 768)
ROOM_FOR_3X = (2560, 1600)


def cpu_seconds(pid):
    """The time every thread of the process has run so far."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            total += int(open(f"/proc/{pid}/task/{task}/schedstat").read().split()[0])
        except FileNotFoundError:
            pass
    return total / 1e9


class Session:
    """The game under measurement and the phases of its session, each the
    span of CLOCK_MONOTONIC it covered (the log's clock)."""

    def __init__(self, game, server):
        self.game = game
        self.server = server
        self.shares = {}
        self.server_shares = {}
        self.spans = {}

    def share(self, name, seconds=SHARE_SECONDS, until=None):
        """The processor share over the next seconds (or until `until()`
        holds), noted under name. Nothing reads the screen meanwhile: a
        screenshot holds up the X server, and with it the game's frames."""
        start, cpu, server_cpu = time.monotonic_ns(), cpu_seconds(self.game.proc.pid), cpu_seconds(self.server.pid)
        deadline = time.time() + seconds
        while time.time() < deadline and not (until and until()):
            time.sleep(0.05)
        end, used = time.monotonic_ns(), cpu_seconds(self.game.proc.pid) - cpu
        server_used = cpu_seconds(self.server.pid) - server_cpu
        self.shares[name] = 100 * used / ((end - start) / 1e9)
        self.server_shares[name] = 100 * server_used / ((end - start) / 1e9)
        self.spans[name] = (start, end)

    def mark(self, name, start):
        self.spans[name] = (start, time.monotonic_ns())


def run_session(game, server):
    s = Session(game, server)
    # A playback such as the game records: the pointer waits outside the
    # field while the discs fly, then lands on the chasing disc.
    write_game(game.replay(BEST), PLAYBACK_FRAMES)
    game.wait_for(title_screen, "the title screen")
    s.share("title screen")
    game.key("space")
    shown = time.time()
    rates = {}
    time.sleep(1)
    s.share("menu")
    for at in (5, 20):
        time.sleep(max(0, shown + at - time.time()))
        rates[at] = game.screen().read_numbers(["Framerate: ", ", Delay: ", ""], 10, centre=100)
    game.key("Return")
    started = time.monotonic_ns()
    # The end of the game shows as its stored replay.
    s.share("live game", seconds=RUN_SHARE_SECONDS, until=lambda: os.path.exists(game.replay(LAST)))
    # Nothing reads the screen until the game is over, as during the share.
    wait_until(lambda: os.path.exists(game.replay(LAST)), "the live game's end", timeout=600, every=0.05,
               process=game.proc)
    s.mark("live frames", started)
    game.wait_for(end_screen, "the end screen")
    s.share("end screen")
    game.key("y")
    game.wait_for(title_screen, "the title screen")
    game.key("space")
    time.sleep(1)
    for name in ("Down", "Down", "Return"):
        game.key(name)
        time.sleep(0.2)
    started = time.monotonic_ns()
    time.sleep(1)
    s.share("playback")
    time.sleep(max(0, started / 1e9 + PLAYBACK_FRAMES * FACTS.rules.frame_ms / 1000 + 1 - time.monotonic()))
    s.mark("playback frames", started)
    game.wait_for(title_screen, "the title screen after the playback", timeout=60)
    game.key("space")
    time.sleep(1)
    stored = os.path.getmtime(game.replay(LAST))
    game.choose(MENU.challenge_best)
    game.wait_for(lambda screen: screen.find_text(RACE_WAITS) is not None, "the race waiting for the player")
    for x in (WIDTH // 3, WIDTH // 3 + 10):
        game.point(x, HEIGHT // 2)
        time.sleep(0.1)
    raced = lambda: os.path.getmtime(game.replay(LAST)) != stored  # noqa: E731
    s.share("race", seconds=RUN_SHARE_SECONDS, until=raced)
    wait_until(raced, "the race's end", timeout=600, every=0.05, process=game.proc)
    game.wait_for(end_screen, "the race's end screen")
    game.key("y")
    game.wait_for(title_screen, "the title screen after the race")
    game.key("space")
    time.sleep(1)
    game.quit_from_menu()
    return s, rates


def notes_in(span):
    start, end = span
    notes = [line.split() for line in open(LOG)]
    return [(what, int(ns)) for what, ns in notes if start <= int(ns) <= end]


def percentiles(values):
    values = sorted(values)
    p99 = values[int(0.99 * (len(values) - 1))]
    return (f"median {statistics.median(values):.2f} ms, p99 {p99:.2f} ms, "
            f"min {values[0]:.2f} ms, max {values[-1]:.2f} ms ({len(values)})")


# The preloaded log's notes that are no copy to the screen.
READS_AND_SLEEPS = ("mouse", "due", "woke")


def frame_periods(notes):
    """Intervals between copies of the source copied most often."""
    copies = [(what, ns) for what, ns in notes if what not in READS_AND_SLEEPS]
    source = max({w for w, _ in copies}, key=lambda w: sum(1 for x, _ in copies if x == w))
    times = [ns for what, ns in copies if what == source]
    return [(b - a) / 1e6 for a, b in zip(times, times[1:])]


def live_frames(notes):
    """(mouse read, screen copy) of every live frame: a copy that follows a
    read of the mouse. The end screen, drawn in the same buffer, reads none."""
    frames, last_read = [], None
    for what, ns in notes:
        if what == "mouse":
            last_read = ns
        elif last_read is not None and what not in READS_AND_SLEEPS:
            frames.append((last_read, ns))
            last_read = None
    return frames


def timed_frames(notes):
    """(deadline, wake-up, screen copy) of every frame that slept to its
    deadline and then copied: whether a late copy woke late or took long."""
    frames, sleep = [], {}
    for what, ns in notes:
        if what in ("due", "woke"):
            sleep[what] = ns
        elif what not in READS_AND_SLEEPS and len(sleep) == 2:
            frames.append((sleep["due"], sleep["woke"], ns))
            sleep = {}
    return frames


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--cores", help="run the game and an X server of its own on these cores, e.g. 0,1")
    parser.add_argument("--scale", type=int, default=1, help="the window's scale")
    parser.add_argument("--depth", type=int, default=24, help="the X server's depth: 16 or 24")
    args = parser.parse_args()
    server = start_display(*(ROOM_FOR_3X if args.scale > 1 else SMALL_SCREEN), cores=args.cores, depth=args.depth)
    wrapper = ("taskset", "-c", args.cores) if args.cores else ()
    game = Game(env={"LD_PRELOAD": os.path.join(BUILD, "tests", "libscreen_copy_log.so"),
                     "SCREEN_COPY_LOG": LOG}, wrapper=wrapper, args=["--scale", str(args.scale)], scale=args.scale)
    try:
        session, rates = run_session(game, server)
    finally:
        game.kill()
    print(f"cores: {args.cores or 'all'}, window scale: {args.scale}, depth: {args.depth}, "
          f"load: {' '.join(open('/proc/loadavg').read().split()[:3])}")
    for name, share in session.shares.items():
        print(f"processor share, {name}: {share:.1f} % of a core (the X server: {session.server_shares[name]:.1f} %)")
    live = live_frames(notes_in(session.spans["live frames"]))
    copies = [copy for _, copy in live]
    print(f"live game frame periods: {percentiles([(b - a) / 1e6 for a, b in zip(copies, copies[1:])])}")
    print(f"live game mouse read to screen copy: {percentiles([(copy - read) / 1e6 for read, copy in live])}")
    playback_periods = frame_periods(notes_in(session.spans["playback frames"]))
    print(f"playback frame periods: {percentiles(playback_periods)}")
    timed = timed_frames(notes_in(session.spans["playback frames"]))
    print(f"playback wake-up after its deadline: {percentiles([(woke - due) / 1e6 for due, woke, _ in timed])}")
    print(f"playback wake-up to screen copy: {percentiles([(copy - woke) / 1e6 for _, woke, copy in timed])}")
    print(f"menu overlay after 5 s: framerate, delay = {rates[5]}; after 20 s: {rates[20]}")


if __name__ == "__main__":
    main()
