"""The real game as a player of today's desktops has it: an X program under
XWayland in a Wayland session (weston, nested in an X server of the test's
own, typed on and read as a player's screen). A game steered from its first
move without any click, every move in the recording; F11 in and out with
the keyboard working after each; the window's close button after a full
screen and the close request in full screen; the focus going to another
window pausing a game."""

import os
import subprocess
import sys

from desktops import ended, f11_in_and_out, follow_window, start_weston, wait_until
from harness import HEIGHT, WIDTH, Game, game_screen, run_checks, start_display, title_screen, xdotool
from steering import MOVES, steered
from test_pausing import pause_row, stands_still
from test_session import main_menu

SCREEN = (1024, 768)
# Where weston's window frame has its close button: a little in from the
# window's top right corner, in the title bar above it.
CLOSE_BUTTON = (-14, -14)


def point_at(x, y):
    """The mouse moved there, weston's pointer with it. weston's pointer
    follows the X server's moves from where it is, which need not be where
    the X server's is: from the screen's top left to its bottom right
    corner both end in that corner, and go on from there together."""
    xdotool("mousemove", 0, 0, "sleep", 0.1, "mousemove", SCREEN[0] - 1, SCREEN[1] - 1, "sleep", 0.1,
            "mousemove", x, y, "sleep", 0.2)


def check_a_game_is_steered_without_a_click():
    game = Game(display=XWAYLAND)
    try:
        follow_window(game, False, title_screen, "the title screen")
        x, y = game.origin
        point_at(x + WIDTH // 2, y + HEIGHT // 2)
        reached = steered(game)
        assert reached == MOVES, f"{MOVES - reached} of {MOVES} moves lost"
        game.answer("n")
        ended(game)
    finally:
        game.kill()


def check_full_screen_in_and_out_keeps_the_keyboard_and_the_close_button():
    game = Game(display=XWAYLAND)
    try:
        f11_in_and_out(game)
        game.key("Return")
        game.wait_for(game_screen, "a game, Enter pressed in the window again")
        game.key("Escape")
        pause_row(game, "the pause")
        game.key("Escape")
        game.wait_for(main_menu(0, 0), "the menu after leaving the game")
        x, y = game.origin
        point_at(x + WIDTH + CLOSE_BUTTON[0], y + CLOSE_BUTTON[1])
        xdotool("click", 1)
        ended(game)
    finally:
        game.kill()


def check_a_close_request_in_full_screen_ends_the_game():
    game = Game(display=XWAYLAND, args=["--fullscreen"])
    try:
        follow_window(game, True, title_screen, "the title screen in full screen")
        game.close_window()
        ended(game)
    finally:
        game.kill()


def check_the_focus_going_to_another_window_pauses_a_game():
    env = dict(os.environ, DISPLAY=XWAYLAND)
    # In the screen's bottom right corner, clear of the middle of the game's
    # picture wherever the window stands.
    other = subprocess.Popen(["xmessage", "-name", "discs-test-other", "-geometry", "-0-0", "other"], env=env)
    game = Game(display=XWAYLAND)
    try:
        other_window = wait_until(lambda: subprocess.run(
            ["xdotool", "search", "--classname", "^discs-test-other$"], capture_output=True, text=True,
            env=env).stdout.split(), "the other window")[-1]
        follow_window(game, False, title_screen, "the title screen")
        game.key("space")
        game.wait_for(main_menu(0, 0), "the menu")
        game.key("Return")
        game.wait_for(game_screen, "a game")
        # weston's own way to another window: Super+Tab.
        game.key("super+Tab")
        row = pause_row(game, "the pause when the focus went")
        assert game.on_display("xdotool", "getwindowfocus").decode().strip() == other_window
        stands_still(game, row)
    finally:
        game.kill()
        other.kill()


def a_wayland_session():
    """weston on an X server of the check's own, with the pointer once
    across its screen: weston's first sight of the pointer only brings it
    in, and the first move to a place of a check's would miss it."""
    global XWAYLAND
    start_display(*SCREEN)
    XWAYLAND = start_weston(*SCREEN)
    point_at(SCREEN[0] // 2, SCREEN[1] // 2)


def main():
    checks = [value for name, value in globals().items() if name.startswith("check_")]
    return run_checks(checks, first=a_wayland_session)


if __name__ == "__main__":
    sys.exit(main())
