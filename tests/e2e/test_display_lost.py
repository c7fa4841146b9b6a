"""Losing the display under the real game, on every screen: its X client
killed (xdotool windowkill), its window destroyed by another program
(xdotool windowclose) and the X server itself killed. Each ends the game
with status 1 and one line on standard error saying so, leaves no process
of it behind and both replay files as they were when the screen showed.

Every try has an X server of its own, which the last way kills. How soon
the game ends after the loss is measured, many tries over, by
tests/bench/measure_display_loss.py."""

import contextlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from harness import run_checks, wait_until
from test_leaving import SCREENS, a_fresh_game, ended, files

# Far more than the game takes: past it, the game is frozen.
END_TIMEOUT = 10
SERVER_START_S = 5
SERVER_TRIES = 10
# Far above the numbers people and test runs start their servers at.
DISPLAY_NUMBERS = (400, 900)
DISPLAY_LOST_STATUS = 1
CLOSES_ON_THE_END_SCREEN = 3


def start_server(rng):
    """An Xvfb on a display number drawn at random, once it lets a client in;
    None when it does not. Not -displayfd's own choice: that gives up at a
    number whose socket another server has left behind."""
    number = next(n for n in iter(lambda: rng.randrange(*DISPLAY_NUMBERS), None)
                  if not os.path.exists(f"/tmp/.X{n}-lock"))
    read_end, write_end = os.pipe()
    with tempfile.TemporaryFile() as said:
        server = subprocess.Popen(["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0",
                                   "1024x768x24", "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                                  stdout=subprocess.DEVNULL, stderr=said)
        os.close(write_end)
        ready = os.read(read_end, 16).decode().strip()
        os.close(read_end)
        env = dict(os.environ, DISPLAY=f":{number}")
        try:
            wait_until(lambda: ready and subprocess.run(["xdotool", "getmouselocation"], env=env,
                                                        capture_output=True).returncode == 0,
                       "the X server to let a client in", SERVER_START_S, process=server)
            return server, env["DISPLAY"]
        except AssertionError:
            server.kill()
            server.wait()
            said.seek(0)
            last_words = said.read().decode(errors="replace").strip().splitlines()[-1:]
            print(f"Xvfb :{number} did not start (status {server.returncode}): {' '.join(last_words)}",
                  file=sys.stderr)
            return None


@contextlib.contextmanager
def own_display():
    """An X server for one try, the one this process and its games use
    meanwhile; killed however the try ends. Yields the server."""
    started = None
    rng = random.Random()
    for _ in range(SERVER_TRIES):
        started = start_server(rng)
        if started:
            break
    assert started, "no X server for the try could be started"
    server, display = started
    before = os.environ.get("DISPLAY")
    os.environ["DISPLAY"] = display
    try:
        yield server
    finally:
        server.kill()
        server.wait()
        if before is None:
            del os.environ["DISPLAY"]
        else:
            os.environ["DISPLAY"] = before


def window_killed(game, server):
    subprocess.run(["xdotool", "windowkill", game.window_id()], check=True)


def window_destroyed(game, server):
    subprocess.run(["xdotool", "windowclose", game.window_id()], check=True)


def server_killed(game, server):
    server.send_signal(signal.SIGKILL)
    server.wait()


WAYS = [window_killed, window_destroyed, server_killed]
EXPECTED_LINE = {
    window_killed: "discs: lost the connection to the display",
    window_destroyed: "discs: the game's window was destroyed by another program",
    server_killed: "discs: lost the connection to the display",
}


def processes_running(exe):
    """The processes whose program is exe."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        with contextlib.suppress(OSError):
            if os.readlink(f"/proc/{pid}/exe") == exe:
                found.append(pid)
    return found


def threads_of(pid):
    """Where each thread of a frozen game waits, for the report: the functions
    on its stack, as gdb sees them."""
    if not shutil.which("gdb"):
        return "(no gdb to look)"
    trace = subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt"], capture_output=True,
                           text=True, timeout=60).stdout
    return " | ".join(re.sub(r"^#\d+\s+(0x\w+ in )?", "", line).split(" (")[0]
                      for line in trace.splitlines() if line.startswith(("#", "Thread")))


def lose_display(screen, way):
    """One try: the game brought to the screen, the display lost. Returns
    the seconds from the loss to the game's end."""
    how = f"{way.__name__} on the {screen.__name__} screen"
    with own_display() as server:
        game = a_fresh_game()
        try:
            screen(game)
            expected = files(game)
            lost = time.monotonic()
            way(game, server)
            try:
                status, _, err = game.finish(timeout=END_TIMEOUT)
            except subprocess.TimeoutExpired:
                raise AssertionError(f"{how}: the game did not end (frozen?): {threads_of(game.proc.pid)}")
            took = time.monotonic() - lost
            assert status == DISPLAY_LOST_STATUS, f"{how}: status {status}: {err}"
            lines = err.splitlines()
            assert len(lines) == 1 and lines[0].startswith(EXPECTED_LINE[way]), f"{how}: said {err!r}"
            assert not processes_running(game.exe), f"{how}: a process of the game is left"
            assert files(game) == expected, f"{how}: the replay files changed"
            return took
        finally:
            game.kill()


def check_for(screen):
    def check():
        for way in WAYS:
            lose_display(screen, way)
    check.__name__ = f"display_lost_on_the_{screen.__name__}_screen"
    return check


def window_destroyed_on_the_end_screen_every_time():
    """The end screen draws nothing while it waits: only the window's
    destruction itself can tell it."""
    for _ in range(CLOSES_ON_THE_END_SCREEN):
        lose_display(ended, window_destroyed)


def main():
    return run_checks([check_for(screen) for screen in SCREENS] + [window_destroyed_on_the_end_screen_every_time])


if __name__ == "__main__":
    sys.exit(main())
