"""Drives the real game in a real X window: starts it in a folder of its
own (a copy of the build folder's assets), types and moves the mouse with
xdotool and reads the screen with ImageMagick's import."""

import atexit
import contextlib
import functools
import itertools
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import game_facts  # noqa: E402



def _taken(option, with_value=False):
    """An option taken out of the script's arguments, so that the script
    reads its own by place as before: its value, True, or None."""
    if option not in sys.argv:
        return None
    at = sys.argv.index(option)
    value = sys.argv[at + 1] if with_value else True
    del sys.argv[at:at + 1 + with_value]
    return value


# --list names a script's checks, one a line, for the build to make each a
# test of its own; --check NAME runs that check alone.
LISTING = _taken("--list")
CHOSEN = _taken("--check", with_value=True)
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
FACTS = game_facts.load(BUILD)
FORMAT = FACTS.replay
WIDTH, HEIGHT = FACTS.screen.width, FACTS.screen.height
LAST, BEST = FORMAT.last_file, FORMAT.best_file


def asset(name):
    """An asset's path inside the asset folder, by its id in the table."""
    return FACTS.assets[name]


def scratch_folder(prefix):
    """A fresh folder, removed when the test script ends however it ends."""
    folder = tempfile.mkdtemp(prefix=prefix)
    atexit.register(shutil.rmtree, folder, ignore_errors=True)
    return folder


def wait_until(condition, what, timeout=30, every=0.1, process=None, detail=None):
    """Asks condition() every `every` seconds until it gives something true,
    and returns that. Fails naming what was awaited when timeout seconds pass
    first, or as soon as process (a Popen the condition depends on) has
    ended; detail() adds what may tell why (a log, say)."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if process is not None and process.poll() is not None:
            failure = f"waiting for {what}: {os.path.basename(process.args[0])} ended with status {process.returncode}"
        elif time.monotonic() >= deadline:
            failure = f"timed out after {timeout:g} s waiting for {what}"
        else:
            time.sleep(min(every, max(0, deadline - time.monotonic())))
            continue
        raise AssertionError(failure + (f"; {detail()}" if detail else ""))


def free_port():
    """A loopback port nothing listens on: the system's choice of a free one."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def answers(port, host="127.0.0.1"):
    """Whether a server accepts connections on a loopback port."""
    try:
        socket.create_connection((host, port), timeout=1).close()
        return True
    except OSError:
        return False


def ensure_display():
    """The X server DISPLAY names (a desktop's, when a test is run by hand), or
    else one of our own, as under CTest."""
    if not os.environ.get("DISPLAY"):
        start_display(1024, 768)


def start_display(width, height, cores=None, without=(), depth=24):
    """An X server of our own with a screen of the given size and depth (on
    the given cores, as taskset names them, without the extensions named),
    which this process and the games it starts use from now on. Returns its
    process."""
    read_end, write_end = os.pipe()
    pinned = ("taskset", "-c", cores) if cores else ()
    disabled = [arg for name in without for arg in ("-extension", name)]
    server = subprocess.Popen([*pinned, "Xvfb", "-displayfd", str(write_end), "-screen", "0",
                               f"{width}x{height}x{depth}", "-nolisten", "tcp", "-noreset", *disabled],
                              pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = os.read(read_end, 16).decode().strip()
    os.environ["DISPLAY"] = ":" + number
    atexit.register(server.kill)
    return server


GLYPH_WIDTH = FACTS.screen.glyph_width  # the library's default font
MENU = FACTS.menu
KIND = FACTS.kinds
_masks = {}


def text_mask(text, font=None):
    """Rows of 0/1: the pixels text covers when the game draws it."""
    if (text, font) not in _masks:
        args = [os.path.join(BUILD, "text_mask"), text] + ([font] if font else [])
        _masks[(text, font)] = run(*args).decode().split()
    return _masks[(text, font)]


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, **kwargs).stdout


@contextlib.contextmanager
def no_autorepeat():
    """A held key as one press, as on a desktop whose key repeat is slower
    than the hold, for holds longer than the X server's repeat delay."""
    run("xset", "r", "off")
    try:
        yield
    finally:
        run("xset", "r", "on")


def xdotool(*args):
    run("xdotool", *[str(a) for a in args])


@functools.lru_cache(maxsize=None)
def picture(path, width=WIDTH, height=HEIGHT):
    """A picture file as 8-bit RGB bytes."""
    return run("convert", path, "-crop", f"{width}x{height}+0+0", "-depth", "8", "rgb:-")


class Screen:
    def __init__(self, rgb):
        self.rgb = rgb

    def pixel(self, x, y):
        i = 3 * (y * WIDTH + x)
        return tuple(self.rgb[i:i + 3])

    def rows(self, top, bottom):
        return Screen(self.rgb[3 * WIDTH * top:3 * WIDTH * bottom])

    def difference(self, other, top=0, bottom=HEIGHT):
        """Mean absolute difference per channel over rows top..bottom."""
        a = self.rgb[3 * WIDTH * top:3 * WIDTH * bottom]
        b = other[3 * WIDTH * top:3 * WIDTH * bottom]
        return sum(abs(x - y) for x, y in zip(a[::7], b[::7])) / max(1, len(a[::7]))

    def white(self, x, y):
        return min(self.pixel(x, y)) >= 200

    def shows_text(self, text, y, font=None, strictness=0.95, centre=WIDTH // 2):
        """Whether text, drawn centred on x centre with its top at y, is on
        screen: the pixels it covers are white, and few others within its box
        are."""
        shift = centre - WIDTH // 2
        mask = [("0" * shift + row)[:WIDTH] if shift >= 0 else (row[-shift:] + "0" * -shift) for row in
                text_mask(text, font)]
        columns = [x for row in mask for x, bit in enumerate(row) if bit == "1"]
        if not columns:
            return False
        left, right = min(columns), max(columns)
        covered = hits = stray = 0
        for dy, row in enumerate(mask):
            for x in range(left, right + 1):
                on = self.white(x, y + dy)
                if row[x] == "1":
                    covered += 1
                    hits += on
                elif on:
                    stray += 1
        return hits >= strictness * covered and stray <= (1 - strictness) * covered

    def read_numbers(self, texts, y, centre=WIDTH // 2):
        """The numbers shown between the given texts (a number after each but
        the last) in a line of the library's 8-pixel font centred on x centre
        with its top at y, or None."""
        digits = text_mask("0123456789")

        def digit_at(x0):
            return min(range(10), key=lambda d: sum(
                (digits[r][WIDTH // 2 - 40 + GLYPH_WIDTH * d + c] == "1") != self.white(x0 + c, y + r)
                for r in range(len(digits)) for c in range(GLYPH_WIDTH)))

        for lengths in itertools.product(range(1, 7), repeat=len(texts) - 1):
            chars = sum(map(len, texts)) + sum(lengths)
            x = centre - GLYPH_WIDTH * chars // 2
            line, numbers = "", []
            for text, length in itertools.zip_longest(texts, lengths, fillvalue=0):
                x += GLYPH_WIDTH * len(text)
                number = "".join(str(digit_at(x + GLYPH_WIDTH * i)) for i in range(length))
                x += GLYPH_WIDTH * length
                line += text + number
                if length:
                    numbers.append(int(number))
            if x - GLYPH_WIDTH * chars >= 0 and self.shows_text(line, y, centre=centre):
                return numbers
        return None

    def read_number(self, prefix, y):
        numbers = self.read_numbers([prefix, ""], y)
        return numbers[0] if numbers else None

    def find_text(self, text):
        """The top row of text drawn centred in the library's font, or None."""
        mask = text_mask(text)
        probes = [(x, dy) for dy, row in enumerate(mask) for x, bit in enumerate(row) if bit == "1"][::7]
        for y in range(HEIGHT - len(mask)):
            if all(self.white(x, y + dy) for x, dy in probes) and self.shows_text(text, y):
                return y
        return None


class Game:
    """One run of the game executable in a folder of its own, which holds a
    copy of the executable and of the assets it finds beside itself, and the
    player's data folder (XDG_DATA_HOME/discs) with the replay files and the
    settings' XDG_CONFIG_HOME."""

    def __init__(self, omit=(), env=None, folder=None, wrapper=(), program=None, args=(), scale=1, display=None):
        """wrapper: a command line the game runs under (valgrind, another
        user). program: an installed game to run in the folder instead of a
        copy of the build's. args: the game's own; scale: the window's
        scale, which the screen is read at. display: the game's X server
        where it is not the one typed on and read (a compositor's XWayland
        nested in it, whose windows stand where they are shown)."""
        ensure_display()
        self.display = display or os.environ["DISPLAY"]
        self.folder = folder or scratch_folder("discs-e2e-")
        self.exe = program or os.path.join(self.folder, "discs")
        if not program:
            for path in set(FACTS.assets.values()) - set(omit):
                os.makedirs(os.path.join(self.folder, os.path.dirname(path)), exist_ok=True)
                shutil.copy(os.path.join(BUILD, path), os.path.join(self.folder, path))
            shutil.copy2(os.path.join(BUILD, "discs"), self.exe)
        env = dict(env or {})
        if "XDG_DATA_HOME" not in env:
            # Owned as the folder is, for a game run as another user.
            env["XDG_DATA_HOME"] = os.path.join(self.folder, "data")
            owner = os.stat(self.folder)
            for made in (env["XDG_DATA_HOME"], os.path.join(env["XDG_DATA_HOME"], "discs")):
                os.makedirs(made, exist_ok=True)
                os.chown(made, owner.st_uid, owner.st_gid)
        # The settings too stay inside the run's folder, made by the game.
        env.setdefault("XDG_CONFIG_HOME", os.path.join(self.folder, "config"))
        self.data_home = env["XDG_DATA_HOME"]
        self.replays = os.path.join(self.data_home, "discs")
        self.env = {**os.environ, "DISPLAY": self.display, **env}
        self.scale = scale
        xdotool("mousemove", 320, 240)
        self.proc = subprocess.Popen([*wrapper, self.exe, *args], cwd=self.folder, env=self.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.origin = None

    def path(self, name):
        return os.path.join(self.folder, name)

    def replay(self, name):
        """A file in the player's data folder."""
        return os.path.join(self.replays, name)

    def on_display(self, *args):
        """A command's output, run on the game's X server."""
        return run(*args, env=dict(os.environ, DISPLAY=self.display))

    def window_id(self):
        ids = subprocess.run(["xdotool", "search", "--name", "^Discs$"], capture_output=True, text=True,
                             env=dict(os.environ, DISPLAY=self.display)).stdout.split()
        return ids[-1] if ids else None

    def close_window(self):
        """The close button, as a window manager passes it on."""
        self.on_display(os.path.join(BUILD, "x_window"), "close", self.window_id())

    def window(self, timeout=10):
        """Position and size of the game's window, once it has its size (the
        library opens it small and then sets the mode); its last size seen
        when it never gets there."""
        seen = []

        def geometry():
            window = self.window_id()
            if not window:
                return None
            info = self.on_display("xwininfo", "-id", window).decode()
            fields = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
            seen[:] = [(int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                        int(fields["Width"]), int(fields["Height"]))]
            self.origin = seen[0][:2]
            return seen[0][2:] == (WIDTH * self.scale, HEIGHT * self.scale)

        try:
            wait_until(geometry, "the game's window at its size", timeout, process=self.proc)
        except AssertionError:
            if not seen or self.proc.poll() is not None:
                raise
        return seen[0]

    def screen(self):
        """The game's picture in game pixels: one screen pixel of each
        square a game pixel is shown as."""
        if self.origin is None:
            self.window()
        x, y = self.origin
        crop = ["-crop", f"{WIDTH * self.scale}x{HEIGHT * self.scale}+{x}+{y}", "-depth", "8"]
        if self.scale == 1:
            return Screen(run("import", "-window", "root", *crop, "rgb:-"))
        shown = run("import", "-window", "root", *crop, "miff:-")
        return Screen(run("convert", "miff:-", "-sample", f"{WIDTH}x{HEIGHT}!", "-depth", "8", "rgb:-", input=shown))

    def wait_for(self, predicate, what, timeout=30, every=0.2):
        """The screen once predicate holds of it, looked at every `every`
        seconds (0: as fast as the screen can be read)."""
        def shown():
            screen = self.screen()
            return screen if predicate(screen) else None

        return wait_until(shown, what, timeout, every, process=self.proc)

    def key(self, *names):
        xdotool("key", *names)

    def type(self, text):
        """Types the text, a key for each character."""
        xdotool("type", "--delay", "80", text)

    def hold(self, *names):
        xdotool("keydown", *names)

    def release(self, *names):
        xdotool("keyup", *names)

    def answer(self, *names, seconds=0.3):
        """Keys held together long enough for a screen that looks at which
        keys are down rather than at the keyboard buffer."""
        self.hold(*names)
        time.sleep(seconds)
        self.release(*names)

    def move(self, dx, dy):
        xdotool("mousemove_relative", "--", dx, dy)

    def point(self, x, y):
        """The mouse onto a game pixel of the window."""
        if self.origin is None:
            self.window()
        xdotool("mousemove", self.origin[0] + x * self.scale, self.origin[1] + y * self.scale)

    def click(self):
        xdotool("click", 1)

    def choose(self, entry):
        """In a menu just shown, with its first entry selected: down to the
        given entry and Enter. The menu takes waiting keys in turn, one a
        frame, so they go at once."""
        self.key(*["Down"] * entry, "Return")

    def quit_from_menu(self, timeout=15):
        """From the main menu just shown: Quit; returns what finish() does."""
        self.choose(MENU.quit)
        return self.finish(timeout)

    def finish(self, timeout=15):
        """Waits for the process to end; returns (status, stdout, stderr)."""
        out, err = self.proc.communicate(timeout=timeout)
        return self.proc.returncode, out.decode(), err.decode()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


# What each screen looks like.
def title_screen(screen):
    return screen.difference(picture(os.path.join(BUILD, asset("TITLE_PICTURE")))) < 12


def end_screen(screen):
    return screen.difference(picture(os.path.join(BUILD, asset("END_PICTURE"))), 0, FACTS.end_screen.rows_top) < 12


def game_screen(screen):
    return screen.difference(picture(os.path.join(BUILD, asset("BACKGROUND"))), 40, HEIGHT) < 12


def random_disc_row(rng, ai_type=0):
    """A disc row drawn from the ranges the game draws its discs from."""
    ranges = FACTS.rules.new_row
    return (ai_type, *(rng.randint(*ranges[name]) for name in ("x", "y", "size", "x_vel", "y_vel")))


def dodging_entries(frames):
    """Pointer entries for the frames of a game on game_rows(), none of them
    caught, all inside the field as the game records them."""
    return list(FORMAT.decode(game_facts.dodging_game(BUILD, frames)).entries[:frames])


def game_rows():
    """A whole table of disc rows such as the game deals."""
    return list(FORMAT.decode(game_facts.caught_game(BUILD, 1)).rows)


def write_game(path, frames):
    """A game such as the game records, that plays back to its stored score:
    the pointer waits outside the field, then lands on the chasing disc."""
    with open(path, "wb") as f:
        f.write(game_facts.caught_game(BUILD, frames))


def replay_tool(*args):
    result = subprocess.run([os.path.join(BUILD, "discs-replay"), *args], capture_output=True, text=True)
    return result.returncode, result.stdout, result.stderr


def xmessage_stub():
    """A folder with an xmessage that records what the game says instead of
    opening a dialog; returns (folder, log file)."""
    folder = scratch_folder("discs-xmessage-")
    log = os.path.join(folder, "said.txt")
    script = os.path.join(folder, "xmessage")
    with open(script, "w") as f:
        f.write(f'#!/bin/sh\nfor last; do :; done\nprintf "%s\\n" "$last" >> "{log}"\nexit 101\n')
    os.chmod(script, 0o755)
    return folder, log


def closing_line(passed, failed, not_run=0):
    """The script's last line, counted from what ran; returns the exit status."""
    print(f"{passed} passed, {failed} failed" + (f", {not_run} not run" if not_run else ""))
    return 1 if failed or not_run else 0


def say_ok(check, said=None):
    print(f"ok   {check.__name__}" + (f": {said}" if said else ""))


def run_checks(checks, given=None, first=None):
    """Runs each check (the one --check names, or all) and says how it went,
    then the closing line; returns the exit status. With --list, names them
    instead. given: a context manager factory whose value each check
    receives (a fresh folder, say); first: what the checks need made before
    them (an X server of a size of their own), not made for a list."""
    if LISTING:
        print("\n".join(check.__name__ for check in checks))
        return 0
    if CHOSEN is not None:
        checks = [check for check in checks if check.__name__ == CHOSEN]
        if not checks:
            print(f"no check is named {CHOSEN}")
            return 2
    if first:
        first()
    failed = 0
    for check in checks:
        try:
            if given:
                with given() as value:
                    check(value)
            else:
                check()
            say_ok(check)
        except AssertionError as e:
            failed += 1
            print(f"FAIL {check.__name__}: {e}")
    return closing_line(len(checks) - failed, failed)


def run_in_turn(checks, game, after_each=None):
    """Runs checks that share one game, one after the other, each given the
    game; a check may return a note on what it found. After a failed check
    the game is in no known state, so the rest are not run. Then the closing
    line; returns the exit status."""
    for passed, check in enumerate(checks):
        try:
            said = check(game)
            if after_each:
                after_each(game)
        except AssertionError as e:
            print(f"FAIL {check.__name__}: {e}")
            return closing_line(passed, 1, len(checks) - passed - 1)
        say_ok(check, said)
    return closing_line(len(checks), 0)
