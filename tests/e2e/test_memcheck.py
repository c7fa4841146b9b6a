"""The real programs under valgrind's memcheck: no invalid access, no use of
an unset value, nothing definitely lost. What the libraries themselves leave
is suppressed in tests/valgrind.supp, each entry with its reason.

  test_memcheck.py BUILD               a whole session of the game in a real
                                       window: title, menu, a game, the end
                                       screen, its playback, Quit
  test_memcheck.py BUILD replay-tool   discs-replay verify on every file of
                                       the fuzz corpus
"""

import concurrent.futures
import os
import subprocess
import sys
import tempfile

from harness import BUILD, HERE, Game, no_autorepeat, run_checks, scratch_folder, title_screen
from test_session import main_menu, play_until_caught, watch_playback

# Apart from every status the programs give themselves (discs-replay: 0 to 2).
FOUND = 99
SUPPRESSIONS = os.path.join(HERE, "..", "valgrind.supp")
CORPUS = os.path.join(HERE, "..", "fuzz_corpus")
LOGS = scratch_folder("discs-memcheck-")
# Everything runs many times slower under valgrind.
SLOW = 120


def memcheck(log):
    return ("valgrind", f"--error-exitcode={FOUND}", "--leak-check=full", "--errors-for-leak-kinds=definite",
            "--show-leak-kinds=definite",
            f"--suppressions={SUPPRESSIONS}", "--num-callers=30", f"--log-file={log}")


def new_log():
    fd, path = tempfile.mkstemp(suffix=".log", dir=LOGS)
    os.close(fd)
    return path


def report(status, log):
    assert status != FOUND, f"memcheck found errors:\n{open(log).read()}"


def game_session():
    log = new_log()
    game = Game(wrapper=memcheck(log))
    try:
        game.window(timeout=SLOW)
        game.wait_for(title_screen, "the title screen", timeout=SLOW)
        game.key("space")
        game.wait_for(main_menu(0, 0), "the menu", timeout=SLOW)
        score = play_until_caught(game, timeout=SLOW)
        # Memcheck runs one thread at a time: the key must stay down until
        # the game's loop has had its turn to see it.
        with no_autorepeat():
            game.answer("r", seconds=3)
        watch_playback(game, timeout=SLOW)
        game.key("space")
        game.wait_for(main_menu(score, score), "the menu after the game", timeout=SLOW)
        status, _, err = game.quit_from_menu(timeout=SLOW)
    finally:
        game.kill()
    report(status, log)
    assert status == 0, (status, err)


def verify_under_memcheck(path):
    log = new_log()
    result = subprocess.run([*memcheck(log), os.path.join(BUILD, "discs-replay"), "verify", path],
                            capture_output=True, timeout=5 * SLOW)
    report(result.returncode, log)
    return os.path.basename(path)


def replay_tool():
    inputs = sorted(os.path.join(CORPUS, name) for name in os.listdir(CORPUS))
    inputs = [path for path in inputs if os.path.isfile(path)]
    assert inputs, f"{CORPUS} holds no files"
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        for name in pool.map(verify_under_memcheck, inputs):
            print(f"ok   {name}")


def main():
    return run_checks([replay_tool if sys.argv[2:] == ["replay-tool"] else game_session])


if __name__ == "__main__":
    sys.exit(main())
