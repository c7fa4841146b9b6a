"""What the real game trusts of a replay file's stored score: as much as the
file plays back to. In the menu, a file that plays back to its score shows
it as ever, one that does not shows it marked unverified, one that cannot be
played marked unplayable; choosing one that cannot be played says why and
goes back to the title screen. A new game becomes the best when it beats
what the best file plays back to: an edited best (99999) or a random file
blocks no real best, and the recording of a long game is not replaced by a
shorter one."""

import random
import sys

from harness import BEST, FACTS, FORMAT, LAST, Game, dodging_entries, game_rows, run_checks, title_screen
from harness import KIND, MENU
from test_session import main_menu, play_until_caught

NO_WHOLE_TABLE = "not a replay recorded by this game: it holds no whole table of discs"


def edited_up(path):
    """A game caught in its first frame, its stored score edited to 99999."""
    rows = [(KIND.chaser, 20, 20, 20, 0, 0)] + game_rows()[1:]
    FORMAT.write(path, 1, rows, [(20, 20)] * FORMAT.entries_for_score(1))
    with open(path, "r+b") as f:
        f.write(FORMAT.fields(99999))


def random_bytes(path):
    """100 random bytes whose first disc is of no known kind."""
    rng = random.Random(5)
    while True:
        data = bytes(rng.randrange(256) for _ in range(100))
        if FORMAT.decode(data).rows[0][0] not in FACTS.rules.disc_kinds.values():
            break
    with open(path, "wb") as f:
        f.write(data)
    return FORMAT.decode(data).score


def long_game_recording(path):
    """A game longer than the recording holds: 19,900 frames in which the
    pointer dodges every disc, stored with its score of 25,000."""
    FORMAT.write(path, 25000, game_rows(), dodging_entries(FORMAT.recorded_frames))


def to_menu(game, last, best):
    game.wait_for(title_screen, "the title screen")
    game.key("space")
    game.wait_for(main_menu(last, best), f"the menu with Last {last} and Best {best}")


def same(game, a, b):
    return open(game.replay(a), "rb").read() == open(game.replay(b), "rb").read()


def labels_and_best_decisions():
    game = Game()
    try:
        random_score = random_bytes(game.replay(LAST))
        edited_up(game.replay(BEST))
        to_menu(game, f"{random_score}, unplayable", "99999, unverified")
        game.choose(MENU.last_replay)
        game.wait_for(lambda s: s.find_text(NO_WHOLE_TABLE) is not None, "why the last replay cannot play")
        game.key("space")

        to_menu(game, f"{random_score}, unplayable", "99999, unverified")
        score = play_until_caught(game)
        assert same(game, BEST, LAST), "a real game beats an edited best that plays back to 1"
        game.answer("y")

        long_game_recording(game.replay(BEST))
        long_best = open(game.replay(BEST), "rb").read()
        to_menu(game, score, "25000, unverified")
        score = play_until_caught(game)
        assert open(game.replay(BEST), "rb").read() == long_best, "a game of 19,900 frames stays the best"
        game.answer("y")

        random_score = random_bytes(game.replay(BEST))
        to_menu(game, score, f"{random_score}, unplayable")
        score = play_until_caught(game)
        assert same(game, BEST, LAST), "any game beats a best that cannot be played"
        game.answer("y")

        to_menu(game, score, score)
        assert game.quit_from_menu()[0] == 0
        assert FORMAT.read(game.replay(BEST)).score == score
    finally:
        game.kill()


if __name__ == "__main__":
    sys.exit(run_checks([labels_and_best_decisions]))
