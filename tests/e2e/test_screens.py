"""The title and end screens of the real game: the keyboard buffer is
emptied before the title waits, a held Enter chooses nothing in the menu
until it is released, the end screen answers the first of R, N, Y pressed,
and a tap as short as a key can be answers it every time."""

import sys
import time

from harness import LAST, Game, end_screen, game_screen, no_autorepeat, run_checks, title_screen


QUICK_TAPS = 3


def main_menu(screen):
    return not title_screen(screen) and not game_screen(screen) and not end_screen(screen)


def to_end_screen(game):
    """From the title screen: the menu, a game parked until caught, the end screen."""
    game.key("space")
    game.wait_for(main_menu, "the menu")
    game.key("Return")
    game.wait_for(game_screen, "a game")
    game.wait_for(end_screen, "the end screen", timeout=120)


def stays(game, predicate, seconds):
    """Whether predicate holds of every screen read for the given time:
    the time is what the check is about, no wait."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        if not predicate(game.screen()):
            return False
    return True


def held_enter_waits_for_release(game):
    with no_autorepeat():
        game.hold("Return")
        assert stays(game, title_screen, 1.0), "nothing is drawn while Enter is held"
        game.release("Return")
        game.wait_for(main_menu, "the menu after Enter is released")
        assert stays(game, main_menu, 1.0), "the released Enter chose nothing"


def title_and_end_screens():
    game = Game()
    try:
        game.wait_for(title_screen, "the title screen")
        held_enter_waits_for_release(game)
        game.key("Return")
        game.wait_for(game_screen, "a game")
        game.wait_for(end_screen, "the end screen", timeout=120)
        last = open(game.replay(LAST), "rb").read()

        game.answer("r", "y")  # R is tested first: a playback, then the title
        game.wait_for(game_screen, "the playback after R+Y")
        game.wait_for(title_screen, "the title screen after the playback")
        assert open(game.replay(LAST), "rb").read() == last, "a playback stores nothing"

        to_end_screen(game)
        game.answer("y")  # the Y itself is a key pressed before the title screen
        game.wait_for(title_screen, "the title screen after Y")
        assert stays(game, title_screen, 1.0), "a key pressed before the title screen does not end it"

        for _ in range(QUICK_TAPS):
            to_end_screen(game)
            game.key("y")  # pressed and released at once
            game.wait_for(title_screen, "the title screen after a tap of Y", timeout=5)

        to_end_screen(game)
        game.answer("r", "n")
        game.wait_for(game_screen, "the playback after R+N")
        game.wait_for(title_screen, "the title screen after the playback")

        to_end_screen(game)
        game.answer("n", "y")
        status, out, err = game.finish()
        assert status == 0, (status, out, err)
    finally:
        game.kill()


if __name__ == "__main__":
    sys.exit(run_checks([title_and_end_screens]))
