"""The window at whole-number scales and in full screen, on a 1920x1080
screen of its own: the scale the window takes, asked for, remembered or
refused; the enlarged picture pixel for pixel, enlarged by the X server and,
where it cannot, by the game, on 24-bit and 16-bit screens, also of frames
that change a few rows; the mouse in game pixels; a game played at 2x
played back at 1x; the settings file damaged and missing."""

import contextlib
import os
import re
import subprocess
import sys
import time

from harness import (BUILD, FORMAT, HEIGHT, LAST, WIDTH, Game, end_screen, game_screen, replay_tool, run, run_checks,
                     scratch_folder, start_display, title_screen, wait_until, xdotool)
from harness import FACTS
from harness import MENU
from test_session import ends_near, menu_up, watch_playback

SCREEN = (1920, 1080)
# The window manager's frame and a panel leave 2x room on this screen.
FITTING_SCALE = 2
# The full screen's picture: 2x, since 3x (1440 rows) does not fit 1080.
CENTRED = ((SCREEN[0] - 2 * WIDTH) // 2, (SCREEN[1] - 2 * HEIGHT) // 2)
WINDOW_LINE = re.compile(r'^\s*0x[0-9a-f]+ (?:"([^"]*)"|\(has no name\)).* (\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s')


def settings_file(folder):
    return os.path.join(folder, "config", "discs", FACTS.files.settings)


def windows():
    """(name, width, height) of every window on the screen; None for a
    window without a name."""
    found = []
    for line in run("xwininfo", "-root", "-tree").decode().splitlines():
        match = WINDOW_LINE.match(line)
        if match:
            found.append((match.group(1), int(match.group(2)), int(match.group(3))))
    return found


def wait_for_windows(predicate, what, timeout=10):
    wait_until(lambda: predicate(windows()), what, timeout, detail=lambda: f"the windows: {windows()}")


def full_screen_shown(found):
    return (None, *SCREEN) in found


def root_picture(x=0, y=0, width=SCREEN[0], height=SCREEN[1]):
    return run("import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8", "rgb:-")


def enlarged(rgb, width, height, scale):
    return run("convert", "-size", f"{width}x{height}", "-depth", "8", "rgb:-", "-sample", f"{100 * scale}%",
               "-depth", "8", "rgb:-", input=rgb)


def start(scale, *args, **kwargs):
    """A game whose window has the given scale, once its title screen shows."""
    game = Game(args=args, scale=scale, **kwargs)
    x, y, width, height = game.window()
    assert (width, height) == (WIDTH * scale, HEIGHT * scale), (width, height)
    game.wait_for(title_screen, "the title screen")
    return game


def said(game):
    """What a game said on standard error, once it is ended."""
    game.kill()
    return game.proc.stderr.read().decode()


def title_picture(scale):
    """The title screen as a window of the given scale shows it."""
    game = start(scale, "--scale", str(scale))
    try:
        x, y = game.origin
        return root_picture(x, y, WIDTH * scale, HEIGHT * scale)
    finally:
        game.kill()


def check_the_window_takes_the_largest_scale_that_fits():
    game = start(FITTING_SCALE)
    assert not os.path.exists(settings_file(game.folder)), "nothing was asked, nothing is remembered"
    assert said(game) == ""


def check_a_scale_asked_for_is_taken_and_remembered():
    game = start(1, "--scale", "1")
    game.kill()
    with open(settings_file(game.folder)) as f:
        assert "scale=1" in f.read().split()
    again = start(1, folder=game.folder)
    assert said(again) == ""


def check_a_window_taller_than_the_screen_is_refused():
    game = start(FITTING_SCALE, "--scale=3")
    message = said(game)
    assert "A 3x window (1920x1440) does not fit" in message and "opens at 2x" in message, message
    assert not os.path.exists(settings_file(game.folder))


def check_a_published_work_area_is_room_for_the_window():
    # A panel that leaves 990 rows: 960 and the window's frame do not fit.
    run("xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", "0, 0, 1920, 990")
    try:
        start(1).kill()
    finally:
        run("xprop", "-root", "-remove", "_NET_WORKAREA")


def check_a_damaged_settings_file_is_ignored():
    for text in (b"scale=banana\n", b"\x89PNG\r\n\x1a\n\x00\x00", b"scale=1\nscale=0\n"):
        folder = scratch_folder("discs-e2e-")
        os.makedirs(os.path.dirname(settings_file(folder)))
        with open(settings_file(folder), "wb") as f:
            f.write(text)
        message = said(start(FITTING_SCALE, folder=folder))
        assert "settings.txt are ignored" in message, (text, message)


# Without XRender the game enlarges the frames itself; a 16-bit screen is
# sent the game's pixels as they are; without shared memory the pixels go
# over the connection, where the usual screen reads them where the game
# wrote them.
OTHER_SCREENS = {"without XRender": {"without": ("RENDER",)}, "a 16-bit screen": {"depth": 16},
                 "without shared memory": {"without": ("MIT-SHM",)}}


@contextlib.contextmanager
def other_screen(setup):
    display = os.environ["DISPLAY"]
    server = start_display(*SCREEN, **setup)
    try:
        yield
    finally:
        server.kill()
        os.environ["DISPLAY"] = display


def check_the_picture_at_2x_is_the_1x_picture_enlarged():
    one = title_picture(1)
    two = title_picture(2)
    assert two == enlarged(one, WIDTH, HEIGHT, 2)


def check_the_picture_at_2x_is_exact_on_other_screens():
    for name, setup in OTHER_SCREENS.items():
        with other_screen(setup):
            one = title_picture(1)
            assert title_picture(2) == enlarged(one, WIDTH, HEIGHT, 2), name


def frames_show_exactly(where):
    for scale in (1, 2):
        shown = subprocess.run([os.path.join(BUILD, "frames_shown"), str(scale)], capture_output=True, text=True,
                               timeout=60)
        assert shown.returncode == 0, f"{where} at {scale}x: {shown.stdout}{shown.stderr}"


def check_frames_that_change_a_few_rows_show_exactly_on_every_screen():
    # The window is sent only the rows a frame changed.
    frames_show_exactly("the usual screen")
    for name, setup in OTHER_SCREENS.items():
        with other_screen(setup):
            frames_show_exactly(name)


def check_full_screen_centres_the_2x_picture_on_black():
    window_picture = title_picture(FITTING_SCALE)
    left, top = CENTRED

    def centred_title(what):
        wait_for_windows(full_screen_shown, what)
        wait_until(lambda: root_picture(left, top, 2 * WIDTH, 2 * HEIGHT) == window_picture,
                   f"the title screen centred in {what}", timeout=10, every=0.2)

    game = Game(args=["--fullscreen"], scale=FITTING_SCALE)
    try:
        centred_title("a full screen")
        whole = root_picture()
        row = 3 * SCREEN[0]
        assert not any(whole[:row * top]) and not any(whole[row * (top + 2 * HEIGHT):]), "black above and below"
        assert not any(any(whole[y * row:y * row + 3 * left]) or any(whole[(y + 1) * row - 3 * left:(y + 1) * row])
                       for y in range(top, top + 2 * HEIGHT)), "black beside"

        xdotool("key", "F11")
        wait_for_windows(lambda found: not full_screen_shown(found) and ("Discs", 2 * WIDTH, 2 * HEIGHT) in found,
                         "the window again")
        game.wait_for(title_screen, "the title screen in the window")
        xdotool("key", "F11")
        centred_title("full screen again, F11 being no key of the title screen")
    finally:
        game.kill()


def distinct(positions):
    return [p for i, p in enumerate(positions) if i == 0 or p != positions[i - 1]]


# Games at 2x played at the most for one that the test's moves all reach.
GAMES_FOR_THE_MOVES = 3


def game_at_2x(moves):
    """A game at 2x given the moves, frames apart, until its discs catch
    the pointer; the game, its score and how far the pointer had gone at
    each step its recording shows."""
    game = start(2, "--scale", "2")
    try:
        game.key("space")
        game.wait_for(menu_up, "the menu")
        game.key("Return")
        game.wait_for(game_screen, "a game")
        for dx, dy in moves:  # frames apart, each move a step of its own
            game.move(dx, dy)
            time.sleep(0.15)
        game.wait_for(end_screen, "the end screen", timeout=120)
        score, _, entries = FORMAT.read(game.replay(LAST))
        seen = distinct(entries[:score])
        assert replay_tool("verify", game.replay(LAST))[0] == 0
        game.answer("n")
        assert game.finish()[0] == 0
        return game, score, [(x - seen[0][0], y - seen[0][1]) for x, y in seen]
    finally:
        game.kill()


def check_a_game_at_2x_moves_in_game_pixels_and_plays_back_at_1x():
    # Screen pixels moved, and how far the pointer has gone after each move:
    # halves, with the odd pixel carried into the next move.
    moves = [(20, 0), (3, -3), (3, -3), (0, -20)]
    expected = [(0, 0), (10, 0), (11, -1), (13, -3), (13, -13)]
    for _ in range(GAMES_FOR_THE_MOVES):
        game, score, gone = game_at_2x(moves)
        # A live game's discs may catch the still pointer before a busy
        # machine has delivered the last move, and then the game says
        # nothing of it: another is played.
        if gone[-1] == expected[-1] or not all(step in expected for step in gone):
            break
    # A busy machine may take two moves into one frame.
    assert len(gone) > 1 and gone[-1] == expected[-1] and gone[1] == expected[1], (score, gone)
    assert all(step in expected for step in gone), (score, gone)

    watcher = start(1, "--scale", "1", folder=game.folder)
    try:
        watcher.key("space")
        watcher.wait_for(menu_up, "the menu")
        watcher.choose(MENU.last_replay)
        assert ends_near(watch_playback(watcher), score)
    finally:
        watcher.kill()


def main():
    checks = [value for name, value in globals().items() if name.startswith("check_")]
    return run_checks(checks, first=lambda: start_display(*SCREEN))


if __name__ == "__main__":
    sys.exit(main())
