"""Replay files that cannot be opened as plain files, in the real game and in
discs-replay: a folder, a file the player may not read, a dangling link, and
links to a FIFO (reading one would wait for a writer for ever), to
/dev/zero (which never ends) and to a folder. Each is a file that cannot be
opened: the menu shows score 0, choosing it says so on a screen of its own
instead of playing, then a key goes back to the title screen, and
discs-replay says it cannot be opened (status 2).

The game runs as nobody when the test runs as root, whom no file mode keeps
from reading."""

import os
import shutil
import subprocess
import sys

from harness import BEST, BUILD, FACTS, FORMAT, LAST, Game, game_screen, run_in_turn, scratch_folder, title_screen
from harness import KIND
from test_session import main_menu, quits_from_title

CANNOT_PLAY = "This replay file cannot be played:"
CANNOT_CHECK = 2
AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


def a_folder(path):
    os.mkdir(path)


def unreadable(path):
    score = 50
    FORMAT.write(path, score, [(KIND.chaser, 20, 20, 30, 1, 1)] * FORMAT.disc_rows,
                 [(FACTS.pointer.start_x, FACTS.pointer.start_y)] * FORMAT.entries_for_score(score))
    os.chmod(path, 0)


def dangling_link(path):
    os.symlink(path + ".gone", path)


def link_to_fifo(path):
    fifo = path + ".fifo"
    os.mkfifo(fifo)
    os.symlink(fifo, path)


def link_to_dev_zero(path):
    os.symlink("/dev/zero", path)


def link_to_folder(path):
    os.symlink(os.path.dirname(path), path)


# Why each cannot be played, as the game and discs-replay say it.
REASONS = {
    a_folder: "it is a folder, not a file",
    unreadable: "it cannot be read: Permission denied",
    dangling_link: "there is no such file",
    link_to_fifo: "it is a FIFO, not a file",
    link_to_dev_zero: "it is a device, not a file",
    link_to_folder: "it is a folder, not a file",
}
# (last replay, best replay) for each visit to the menu.
ROUNDS = [(a_folder, unreadable), (dangling_link, link_to_fifo), (link_to_dev_zero, link_to_folder)]


def as_a_user_modes_keep_out():
    """What the programs run under so that a file's mode applies to them:
    nothing when the test is no root, setpriv to nobody when it is root;
    None when nobody cannot reach the build."""
    if os.geteuid() != 0:
        return ()
    reachable = subprocess.run([*AS_NOBODY, "test", "-x", os.path.join(BUILD, "discs")]).returncode == 0
    return tuple(AS_NOBODY) if reachable else None


def clear(folder):
    for name in os.listdir(folder):
        if name.startswith((LAST, BEST)):
            path = os.path.join(folder, name)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.remove(path)


def told_without_playback(game, name, reason):
    def told(screen):
        assert not game_screen(screen), "a file that cannot be opened was played back"
        return screen.find_text(CANNOT_PLAY) is not None

    screen = game.wait_for(told, "a message about the file", every=0)
    assert screen.find_text(game.replay(name)) is not None, f"the message names {game.replay(name)}"
    assert screen.find_text(reason) is not None, f"the message says why: {reason}"


def choose_from_title(game, entry, reason):
    game.key("space")
    game.wait_for(main_menu(0, 0), "the menu with both scores 0")
    game.choose(entry)
    told_without_playback(game, (LAST, BEST)[entry - 1], reason)
    game.key("space")
    game.wait_for(title_screen, "the title screen after the message")


def tool_cannot_open(path, wrapper, reason):
    for command in ("info", "verify"):
        result = subprocess.run([*wrapper, os.path.join(BUILD, "discs-replay"), command, path],
                                capture_output=True, text=True, timeout=30)
        assert result.returncode == CANNOT_CHECK and result.stderr == f"discs-replay: {path}: {reason}\n", (command, path, result)


def odd_files_round(kinds, wrapper):
    """A check: the last and best replay made by the given kinds, each
    refused by discs-replay and by the game's menu."""
    def check(game):
        clear(game.replays)
        for name, make in zip((LAST, BEST), kinds):
            make(game.replay(name))
            tool_cannot_open(game.replay(name), wrapper, REASONS[make])
        choose_from_title(game, 1, REASONS[kinds[0]])
        choose_from_title(game, 2, REASONS[kinds[1]])
    check.__name__ = f"last {kinds[0].__name__}, best {kinds[1].__name__}"
    return check


def quits_as_usual(game):
    quits_from_title(game, 0, 0)


def main():
    wrapper = as_a_user_modes_keep_out()
    rounds = ROUNDS
    if wrapper is None:
        print(f"skip unreadable: nobody cannot run {BUILD}/discs, and root reads any file")
        rounds = [(a_folder, dangling_link)] + ROUNDS[1:]
        wrapper = ()
    folder = scratch_folder("discs-odd-")
    if wrapper:
        shutil.chown(folder, "nobody", "nogroup")
    game = Game(folder=folder, wrapper=wrapper)
    try:
        game.wait_for(title_screen, "the title screen")
        return run_in_turn([odd_files_round(kinds, wrapper) for kinds in rounds] + [quits_as_usual], game)
    finally:
        game.kill()


if __name__ == "__main__":
    sys.exit(main())
