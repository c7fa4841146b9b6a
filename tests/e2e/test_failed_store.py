"""R on the end screen of the real game after a store that failed: in a data
folder the game may not write to, holding an earlier game, the end screen
says that the new game was not stored and why, R plays the new game from
memory (not the file's), and the menu's scores are read afresh."""

import os
import shutil
import sys

from harness import BEST, LAST, Game, run_checks, scratch_folder, title_screen, write_game
from test_odd_replay_files import as_a_user_modes_keep_out
from test_session import ends_near, main_menu, play_until_caught, watch_playback
from test_store_faults import OLD_LAST_SCORE, says_not_stored


def replay_after_a_failed_store():
    wrapper = as_a_user_modes_keep_out()
    assert wrapper is not None, "nobody cannot run the game, and root writes any folder"
    folder = scratch_folder("discs-read-only-")
    if wrapper:
        shutil.chown(folder, "nobody", "nogroup")
    game = Game(folder=folder, wrapper=wrapper)
    try:
        write_game(game.replay(LAST), OLD_LAST_SCORE)
        old = open(game.replay(LAST), "rb").read()
        # Once the game has its store lock: without one it stores nothing.
        game.wait_for(title_screen, "the title screen")
        os.chmod(game.replays, 0o555)
        game.key("space")
        game.wait_for(main_menu(OLD_LAST_SCORE, 0), "the menu")
        score = play_until_caught(game)
        says_not_stored(game, LAST, "Permission denied")
        game.answer("r")
        seen = watch_playback(game)
        assert ends_near(seen, score), f"R played the game of score {score}, not the stored one: saw {seen}"
        assert open(game.replay(LAST), "rb").read() == old and not os.path.exists(game.replay(BEST))
        game.key("space")
        game.wait_for(main_menu(OLD_LAST_SCORE, 0), "the menu, read afresh")
        assert game.quit_from_menu()[0] == 0
    finally:
        game.kill()
        os.chmod(game.replays, 0o755)


if __name__ == "__main__":
    sys.exit(run_checks([replay_after_a_failed_store]))
