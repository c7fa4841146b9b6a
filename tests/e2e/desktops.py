"""Desktops for the end-to-end tests, each started on an X server of the
test's own and stopped when the test script ends however it ends:

- a Wayland session: weston's X11 back end nested in the X server, with
  XWayland for X programs, so that xdotool's input reaches weston as a
  mouse's and a keyboard's would and the screen shows what weston draws;
- openbox, a window manager that follows the desktop conventions (EWMH),
  on the plain X server."""

import atexit
import os
import re
import subprocess
import time

from harness import scratch_folder

XSERVER_LINE = re.compile(r"xserver listening on display (:\d+)")


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def wait_until(predicate, what, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = predicate()
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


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

    def xwayland_display():
        assert weston.poll() is None, f"weston ended with status {weston.returncode}"
        if not os.path.exists(log):
            return None
        with open(log) as f:
            found = XSERVER_LINE.search(f.read())
        return found and found.group(1)

    display = wait_until(xwayland_display, "weston's XWayland")
    # XWayland starts with its first client; the desktop's panel shows once
    # weston has drawn.
    wait_until(lambda: subprocess.run(["xdpyinfo"], env=dict(os.environ, DISPLAY=display),
                                      capture_output=True).returncode == 0, "XWayland")
    return display


def start_openbox():
    """openbox on the current X server, once it manages windows."""
    openbox = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    atexit.register(stop, openbox)
    wait_until(lambda: b"_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
        ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True).stdout, "openbox")
