"""A short replay file, one that ends before the pointer entries its score
calls for, plays the same in the real game as in discs-replay verify: the
positions it lacks are zeros, not what an earlier playback left behind. The
game's result is read off the playback's score line, in a fresh game and
again right after a longer replay was watched. And it gets one verdict: a
file that plays to its stored score only on frames it holds no position
for is unverified in the menu, and verify says it diverges."""

import sys

from harness import BEST, FORMAT, LAST, Game, dodging_entries, game_rows, replay_tool, run_checks, title_screen, write_game
from harness import KIND, MENU
from test_session import ends_near, main_menu, quits_from_title, watch_playback

# A disc that stands still in the top-left corner, where a pointer without a
# position sits: no game deals one, and a file of it is weighed in the menu
# but never played.
CORNER_ROWS = [(KIND.straight, 0, 0, 30, 0, 0)] + [(KIND.straight, 560, 20, 20, 0, 0)] * (FORMAT.disc_rows - 1)
SHORT_HELD_ENTRIES = 150
SHORT_STORED_SCORE = 1000
# The longer replay's pointer waits until its last frame, then meets the
# chasing disc; a short file played over what it leaves would wait as long.
LONG_SCORE = 450
LAST_ENTRY, BEST_ENTRY = MENU.last_replay, MENU.best_replay
# The menu marks a score that its file does not play back to.
SHORT_LABEL = f"{SHORT_STORED_SCORE}, unverified"


def write_files(game):
    FORMAT.write(game.replay(LAST), SHORT_STORED_SCORE, game_rows(), dodging_entries(SHORT_HELD_ENTRIES))
    write_game(game.replay(BEST), LONG_SCORE)


def watch(game, entry):
    """From the title screen: the menu, the replay of the given entry;
    returns the last score the playback was seen to show."""
    game.key("space")
    game.wait_for(main_menu(SHORT_LABEL, LONG_SCORE), "the menu")
    game.choose(entry)
    return watch_playback(game)


def short_file_plays_as_verify_says():
    game = Game()
    try:
        write_files(game)
        status, out, _ = replay_tool("verify", game.replay(LAST))
        assert status == 1 and out.startswith("result: "), (status, out)
        result = int(out.split()[1])
        assert replay_tool("verify", game.replay(BEST))[0] == 0, "the longer replay is consistent"
        game.wait_for(title_screen, "the title screen")

        seen = watch(game, LAST_ENTRY)
        assert ends_near(seen, result), f"in a fresh game: seen {seen}, verify {result}"
        seen = watch(game, BEST_ENTRY)
        assert ends_near(seen, LONG_SCORE), f"the longer replay: seen {seen}, stored {LONG_SCORE}"
        seen = watch(game, LAST_ENTRY)
        assert ends_near(seen, result), f"after the longer replay: seen {seen}, verify {result}"

        quits_from_title(game, SHORT_LABEL, LONG_SCORE)
    finally:
        game.kill()


def one_verdict_for_positions_that_run_out():
    game = Game()
    try:
        # Five positions keep the pointer clear; the sixth frame, on no
        # position of the file's, meets the corner disc at the stored 6.
        FORMAT.write(game.replay(LAST), 6, CORNER_ROWS, dodging_entries(5))
        status, out, _ = replay_tool("verify", game.replay(LAST))
        assert status == 1 and out.startswith("result: 6\nverdict: diverges\nreason: "), (status, out)
        game.wait_for(title_screen, "the title screen")
        quits_from_title(game, "6, unverified", 0)
    finally:
        game.kill()


if __name__ == "__main__":
    sys.exit(run_checks([short_file_plays_as_verify_says, one_verdict_for_positions_that_run_out]))
