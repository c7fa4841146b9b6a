"""The keyboard and the mouse of a real X window turned into the game's own
events, as the screens' loop hands them to a screen (tests/input_events
prints them): every key the game names by its own name, the keypad's Enter
apart from the main one, the sound keys taken by the loop itself, the
character a key types, the
mouse's place and buttons in game pixels at every scale, the focus lost,
and a request to quit that ends the loop with status 0."""

import os
import select
import signal
import subprocess
import sys
import time

from harness import BUILD, HEIGHT, WIDTH, ensure_display, run, run_checks, start_display, xdotool
from test_pausing import another_window, x_window

# xdotool's key, and the event it is to the game: its name, the code of the
# character it types (0 for none).
KEYS = [
    ("Return", "KEY ENTER 0"),
    ("KP_Enter", "KEY PAD_ENTER 0"),
    ("Escape", "KEY ESCAPE 0"),
    ("Up", "KEY UP 0"),
    ("Down", "KEY DOWN 0"),
    ("Left", "KEY LEFT 0"),
    ("Right", "KEY RIGHT 0"),
    ("space", "KEY SPACE 32"),
    ("BackSpace", "KEY BACKSPACE 0"),
    ("Delete", "KEY DELETE 0"),
    ("c", "KEY C 99"),
    ("n", "KEY N 110"),
    ("r", "KEY R 114"),
    ("u", "KEY U 117"),
    ("y", "KEY Y 121"),
    ("a", "KEY OTHER 97"),
]
# The sound keys, which the loop takes for the music on every screen: no
# screen is handed them.
SOUND_KEYS = ["minus", "equal", "shift+equal", "KP_Subtract", "KP_Add", "m"]
AFTER_SOUND_KEY = ("a", "KEY OTHER 97")
# xdotool's button, and the game's name for it.
BUTTONS = [("1", "LEFT"), ("3", "RIGHT"), ("2", "MIDDLE")]
# Game pixels the mouse is put on.
PLACES = [(100, 50), (WIDTH - 100, HEIGHT - 40), (321, 240)]
LINE_TIMEOUT = 10
QUIET_SECONDS = 0.3
BIG_SCREEN = (1920, 1080)


class EventLog:
    """input_events in a window of the given scale, and the lines it prints."""

    def __init__(self, scale):
        self.scale = scale
        self.proc = subprocess.Popen([os.path.join(BUILD, "input_events"), str(scale)], stdout=subprocess.PIPE)
        self.pending = b""
        assert self.line() == "ready"
        ids = subprocess.run(["xdotool", "search", "--name", "^Discs events$"], capture_output=True,
                             text=True).stdout.split()
        self.window = ids[-1]
        info = run("xwininfo", "-id", self.window).decode()
        fields = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
        self.origin = (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]))

    def line(self):
        deadline = time.time() + LINE_TIMEOUT
        while b"\n" not in self.pending:
            left = deadline - time.time()
            assert left > 0 and select.select([self.proc.stdout], [], [], left)[0], "no event came"
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            assert chunk, f"input_events ended with status {self.proc.wait()}"
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode()

    def next_but_moves(self):
        """The next line that is not the mouse moving."""
        while True:
            line = self.line()
            if not line.startswith("MOVE "):
                return line

    def lines_until_quiet(self):
        """The lines printed until none has come for a while."""
        lines = []
        while b"\n" in self.pending or select.select([self.proc.stdout], [], [], QUIET_SECONDS)[0]:
            lines.append(self.line())
        return lines

    def point_at(self, x, y):
        """The mouse put on the middle of a game pixel, where it stays: the
        last movement said and the X server's pointer are both there."""
        s = self.scale
        xdotool("mousemove", self.origin[0] + x * s + s // 2, self.origin[1] + y * s + s // 2)
        moves = [line for line in self.lines_until_quiet() if line.startswith("MOVE ")]
        location = dict(field.split(":") for field in run("xdotool", "getmouselocation").decode().split())
        place = ((int(location["x"]) - self.origin[0]) // s, (int(location["y"]) - self.origin[1]) // s)
        assert moves and moves[-1] == "MOVE %d %d" % (x, y) and place == (x, y), (moves, (x, y), place, s)
        return place

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def keys_buttons_and_quit(scale):
    log = EventLog(scale)
    try:
        log.point_at(WIDTH // 3, HEIGHT // 3)
        for key, event in KEYS:
            xdotool("key", key)
            assert log.next_but_moves() == event, f"{key} at {scale}x"
        for key in SOUND_KEYS:
            xdotool("key", key, AFTER_SOUND_KEY[0])
            assert log.next_but_moves() == AFTER_SOUND_KEY[1], f"{key} reached the screen at {scale}x"
        for place in PLACES:
            x, y = log.point_at(*place)
            for button, name in BUTTONS:
                xdotool("click", button)
                said = [log.next_but_moves(), log.next_but_moves()]
                assert said == [f"PRESS {name} {x} {y}", f"RELEASE {name} {x} {y}"], (button, x, y, scale, said)
        log.proc.send_signal(signal.SIGTERM)
        assert log.proc.wait(timeout=LINE_TIMEOUT) == 0
    finally:
        log.kill()


def check_events_at_1x():
    keys_buttons_and_quit(1)


def check_the_focus_lost_is_an_event():
    log = EventLog(1)
    other, other_window = another_window()
    try:
        x_window("focus", log.window)
        x_window("focus", other_window)
        # On a busy machine another event once came first; the loss must
        # still come, within the next few.
        seen = []
        while (line := log.next_but_moves()) != "FOCUS_LOST":
            seen.append(line)
            assert len(seen) < 10, f"no FOCUS_LOST, only {seen}"
    finally:
        log.kill()
        other.kill()
        x_window("focus", "pointer")


def check_events_at_2x():
    start_display(*BIG_SCREEN)
    keys_buttons_and_quit(2)


if __name__ == "__main__":
    sys.exit(run_checks([check_events_at_1x, check_the_focus_lost_is_an_event, check_events_at_2x],
                        first=ensure_display))
