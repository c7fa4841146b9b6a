"""The real game on an X server of the test's own: first with no window
manager, then under openbox, a window manager of the desktop conventions
(EWMH). A game steered without a click keeps every move, with no window
manager and in openbox's full screen; --fullscreen and F11 ask openbox for
its full screen, the picture centred on black, the keyboard working in and
out of it; Alt+F4 ends the game in full screen and in a window; a game
killed leaves none of its window's shared memory behind."""

import sys

from desktops import ended, f11_in_and_out, follow_window, full_screen, screen_size, start_openbox, wait_until
from harness import HEIGHT, WIDTH, Game, run, run_checks, start_display, title_screen
from steering import MOVES, steered
from test_session import main_menu

SCREEN = (1024, 768)


def all_moves_reached(game):
    reached = steered(game)
    assert reached == MOVES, f"{MOVES - reached} of {MOVES} moves lost"
    game.answer("n")
    ended(game)


def check_a_game_is_steered_without_a_window_manager():
    game = Game()
    try:
        game.wait_for(title_screen, "the title screen")
        all_moves_reached(game)
    finally:
        game.kill()


def check_the_full_screen_is_the_window_managers_centred_on_black():
    start_openbox()
    game = Game(args=["--fullscreen"])
    try:
        follow_window(game, True, title_screen, "the title screen in full screen")
        width, height = screen_size()
        left, top = game.origin
        assert (left, top) == ((width - WIDTH) // 2, (height - HEIGHT) // 2), game.origin
        whole = run("import", "-window", "root", "-depth", "8", "rgb:-")
        row = 3 * width
        beside = [whole[y * row:y * row + 3 * left] + whole[(y + 1) * row - 3 * left:(y + 1) * row]
                  for y in range(top, top + HEIGHT)]
        assert not any(whole[:row * top]) and not any(whole[row * (top + HEIGHT):]) and not any(map(any, beside)), \
            "black around the picture"
        all_moves_reached(game)
    finally:
        game.kill()


def check_f11_goes_in_and_out_with_the_keyboard_working():
    start_openbox()
    game = Game()
    try:
        f11_in_and_out(game)
        game.key("F11")
        follow_window(game, True, main_menu(0, 0), "the menu in full screen again")
        game.key("alt+F4")
        ended(game)
    finally:
        game.kill()


def check_alt_f4_ends_the_game_in_a_window():
    start_openbox()
    game = Game()
    try:
        follow_window(game, False, title_screen, "the title screen")
        assert not full_screen(game)
        game.key("alt+F4")
        ended(game)
    finally:
        game.kill()


def shared_memory_of(pid):
    """The System V shared memory segments the process made."""
    with open("/proc/sysvipc/shm") as f:
        rows = [line.split() for line in f.readlines()[1:]]
    return [row[1] for row in rows if int(row[4]) == pid]


def check_a_killed_game_leaves_no_shared_memory_behind():
    game = Game()
    try:
        game.wait_for(title_screen, "the title screen")
        assert shared_memory_of(game.proc.pid), "the window's picture in shared memory"
    finally:
        game.kill()
    # The X server lets go of them once it sees the game gone.
    wait_until(lambda: not shared_memory_of(game.proc.pid), "the game's shared memory to go", timeout=10)


def main():
    checks = [value for name, value in globals().items() if name.startswith("check_")]
    return run_checks(checks, first=lambda: start_display(*SCREEN))


if __name__ == "__main__":
    sys.exit(main())
