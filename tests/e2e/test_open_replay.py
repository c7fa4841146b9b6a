"""discs FILE, as a file manager starts it for a replay file: the real game
plays that file once in its window and ends with status 0, leaving the
player's own replay files alone; a file that cannot be played is not
played, the window says what is wrong with which file, and a key ends the
game with status 2; Escape leaves the playback."""

import os
import sys

from harness import BEST, FORMAT, LAST, Game, dodging_entries, game_rows, game_screen, run_checks, scratch_folder, write_game
from test_leaving import IDLE_ROW, long_game, poll_quickly
from test_odd_replay_files import CANNOT_PLAY

EXIT_CANNOT_PLAY = 2
FRAMES = 100


def lasting(path):
    write_game(path, FRAMES)


def cut_short(path):
    """Half the entries of its score: past them the pointer stands at (0, 0)."""
    FORMAT.write(path, FRAMES, game_rows(), dodging_entries(FRAMES // 2))


def unknown_kind(path):
    """A game whose second disc, joining in frame 200, is of no known kind."""
    score = 250
    rows = game_rows()
    rows[1] = (3, 0, 0, 20, 0, 0)
    FORMAT.write(path, score, rows, dodging_entries(FORMAT.entries_for_score(score)))


def plays_once(game, file):
    poll_quickly(game, game_screen, f"the playback of {file}")
    status, out, err = game.finish(timeout=60)
    assert status == 0, (status, out, err)


def told(game, file, problem):
    game.wait_for(lambda s: all(s.find_text(line) is not None for line in (CANNOT_PLAY, file, problem)),
                  f"what is wrong with {file}")
    assert not game_screen(game.screen())
    game.key("space")
    status, _, err = game.finish()
    assert status == EXIT_CANNOT_PLAY and f"{file}: {problem}" in err, (status, err)


def run(file, make=None, then=plays_once, problem=None):
    folder = scratch_folder("discs-open-")
    if make:
        os.makedirs(os.path.dirname(os.path.join(folder, file)), exist_ok=True)
        make(os.path.join(folder, file))
    game = Game(folder=folder, args=[file])
    try:
        then(game, file) if problem is None else then(game, file, problem)
        assert not any(os.path.exists(game.replay(name)) for name in (LAST, BEST)), "the player's files are left alone"
    finally:
        game.kill()


def a_friends_game_by_any_name():
    run("shared games/a friend's game.dat", lasting)


def a_short_file_plays_what_it_holds():
    run("short.rep", cut_short)


def a_missing_file():
    run("missing.rep", then=told, problem="there is no such file")


def a_disc_of_unknown_kind():
    run("awry.rep", unknown_kind, then=told, problem="a disc of unknown kind comes into play in frame 200")


def escape_leaves_the_playback():
    def leave(game, file):
        poll_quickly(game, game_screen, "the playback")
        game.key("Escape")
        assert game.finish(timeout=10)[0] == 0
    run("long.rep", long_game, then=leave)


def an_unknown_option():
    game = Game(args=["--no-such-option"])
    try:
        status, _, err = game.finish()
        assert status == EXIT_CANNOT_PLAY and err == "discs: unknown option --no-such-option\nTry 'discs --help'.\n", \
            (status, err)
    finally:
        game.kill()


def main():
    return run_checks([a_friends_game_by_any_name, a_short_file_plays_what_it_holds, a_missing_file,
                       a_disc_of_unknown_kind, escape_leaves_the_playback, an_unknown_option])


if __name__ == "__main__":
    sys.exit(main())
