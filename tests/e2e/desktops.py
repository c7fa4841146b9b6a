"""Desktops for the end-to-end tests, each started on an X server of the
test's own and stopped when the test script ends however it ends:

- a Wayland session: weston's X11 back end nested in the X server, with
  XWayland for X programs, so that xdotool's input reaches weston as a
  mouse's and a keyboard's would and the screen shows what weston draws;
- openbox, a window manager that follows the desktop conventions (EWMH),
  on the plain X server;

and what such a desktop made of the game's window."""

import atexit
import os
import re
import subprocess

from harness import HEIGHT, WIDTH, run, scratch_folder, title_screen, wait_until
from test_session import main_menu

XSERVER_LINE = re.compile(r"xserver listening on display (:\d+)")
FULL_SCREEN = "_NET_WM_STATE_FULLSCREEN"
_openbox = []


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def start_weston(width, height):
    """weston on the current X server, at its top left in a window of the
    given size; returns the display of its XWayland. weston wants a runtime
    folder of the user's own, 0700, which a test run as root in CI has
    none of: it gets one in a scratch folder."""
    runtime = scratch_folder("discs-wayland-")
    os.chmod(runtime, 0o700)
    log = os.path.join(runtime, "weston.log")
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    env.pop("WAYLAND_DISPLAY", None)
    weston = subprocess.Popen(["weston", "--backend=x11-backend.so", "--use-pixman", "--xwayland", "--no-config", 
                               "--idle-time=0", f"--width={width}", f"--height={height}", "--socket=discs-test",
                               f"--log={log}"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    atexit.register(stop, weston)

    def said():
        if not os.path.exists(log):
            return ""
        with open(log) as f:
            return f.read()

    def xwayland_display():
        assert weston.poll() is None, f"weston ended with status {weston.returncode}: {said()}"
        found = XSERVER_LINE.search(said())
        return found and found.group(1)

    display = wait_until(xwayland_display, "weston's XWayland")
    # XWayland starts with its first client; the desktop's panel shows once
    # weston has drawn.
    wait_until(lambda: subprocess.run(["xdpyinfo"], env=dict(os.environ, DISPLAY=display),
                                      capture_output=True).returncode == 0, "XWayland")
    return display


def start_openbox():
    """openbox on the current X server, once it manages windows; the
    same one for every later call."""
    if _openbox:
        return
    openbox = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    atexit.register(stop, openbox)
    _openbox.append(openbox)
    wait_until(lambda: b"_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
        ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True).stdout, "openbox")


def screen_size():
    """The size of the screen the tests type on and read."""
    dimensions = re.search(r"dimensions:\s+(\d+)x(\d+)", run("xdpyinfo").decode())
    return int(dimensions.group(1)), int(dimensions.group(2))


def full_screen(game):
    window = game.window_id()
    return window is not None and FULL_SCREEN in game.on_display("xprop", "-id", window, "_NET_WM_STATE").decode()


def follow_window(game, full, shown, what):
    """Waits for the window to be full screen or not, and for the picture,
    centred in a full screen, to show what it should where the window now
    stands; the screen is read there from then on."""
    wait_until(lambda: full_screen(game) == full, "full screen" if full else "the window")

    def showing():
        window = game.window_id()
        if window is None:
            return False
        info = game.on_display("xwininfo", "-id", window).decode()
        fields = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
        x, y, width, height = (int(fields[name]) for name in (
            "Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        if (width, height) != (screen_size() if full else (WIDTH, HEIGHT)):
            return False
        game.origin = (x + (width - WIDTH) // 2, y + (height - HEIGHT) // 2)
        return shown(game.screen())

    wait_until(showing, what)
    # The window manager gives the window the keyboard again once it shows.
    wait_until(lambda: game.on_display("xdotool", "getwindowfocus").decode().strip() == game.window_id(),
               "the keyboard's focus")


def f11_in_and_out(game):
    """From a game just started, its window and title screen once they
    show: F11 into full screen, a key that works there (the menu), F11 back
    into the window, where the menu shows; the keyboard is the window's
    again."""
    follow_window(game, False, title_screen, "the title screen")
    game.key("F11")
    follow_window(game, True, title_screen, "the title screen in full screen")
    game.key("space")
    game.wait_for(main_menu(0, 0), "the menu, a key pressed in full screen")
    game.key("F11")
    follow_window(game, False, main_menu(0, 0), "the menu in the window again")


def ended(game):
    status, out, err = game.finish()
    assert status == 0 and err == "", (status, out, err)
