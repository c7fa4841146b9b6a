"""The real game storing its games when the replay files cannot be written as
usual: on a full file system (a small tmpfs of our own, where the machine
lets us mount one), where the file that cannot be written stays as it was,
byte for byte, the other file is handled as usual, no temporary file is left
and the end screen follows, saying which file was not stored and why; and
with last_replay.rep a folder or a link to a FIFO, which are moved aside."""

import os
import shutil
import subprocess
import sys
import tempfile

from harness import (BEST, BUILD, FACTS, FORMAT, LAST, Game, replay_tool, run_in_turn, scratch_folder, title_screen,
                     write_game)
from test_session import main_menu, play_until_caught

FILLER = "filler"
# Beyond the game and its assets: a few replay files of short games.
SPARE_BYTES = 256 * 1024
OLD_LAST_SCORE = 3
# Below any game's score, so that every game is stored as the best.
OLD_BEST_SCORE = 1


def mount_small_fs():
    """A fresh tmpfs; (folder, None) or (None, why it cannot be mounted)."""
    folder = tempfile.mkdtemp(prefix="discs-full-")
    size = sum(os.path.getsize(os.path.join(BUILD, name)) for name in [*FACTS.assets.values(), "discs"]) + SPARE_BYTES
    result = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0755", "tmpfs", folder],
                            capture_output=True, text=True)
    if result.returncode == 0:
        return folder, None
    os.rmdir(folder)
    return None, (result.stderr.strip() or f"mount ended with status {result.returncode}")


def leave_free(folder, pages):
    """Fills the file system so that exactly this many pages stay free."""
    filler = os.path.join(folder, FILLER)
    if os.path.exists(filler):
        os.remove(filler)
    fs = os.statvfs(folder)
    with open(filler, "wb") as f:
        f.write(bytes((fs.f_bavail - pages) * fs.f_frsize))
    assert os.statvfs(folder).f_bavail == pages, os.statvfs(folder)
    return fs.f_frsize


def old_files(game, last=True):
    """Replay files of earlier games, the last one only if asked for;
    returns the bytes of those made."""
    for name, score in ((LAST, OLD_LAST_SCORE), (BEST, OLD_BEST_SCORE)):
        path = game.replay(name)
        if os.path.islink(path) or os.path.isfile(path):
            os.remove(path)
        elif os.path.isdir(path):
            shutil.rmtree(path)
        if name == BEST or last:
            write_game(path, score)
    return {name: open(game.replay(name), "rb").read() for name in (LAST, BEST) if os.path.isfile(game.replay(name))}


def play(game, last_shown):
    """From the title screen: a game until caught; returns the shown score."""
    game.key("space")
    game.wait_for(main_menu(last_shown, OLD_BEST_SCORE), "the menu")
    return play_until_caught(game)


def assert_whole_game(path, score):
    assert FORMAT.read(path).score == score and os.path.getsize(path) == FORMAT.size(score), path
    assert replay_tool("verify", path)[0] == 0, replay_tool("verify", path)


def says_not_stored(game, file, reason):
    text = f"Not stored: {file}: {reason}"
    assert game.screen().find_text(text) is not None, f"the end screen says \"{text}\""


def assert_no_temporary_files(game):
    left = [name for name in os.listdir(game.replays) if "partial-" in name]
    assert not left, left


def back_to_title(game):
    game.answer("y")
    game.wait_for(title_screen, "the title screen")


def full_fs(game):
    """No room at all: the new last replay cannot be written, nor the better
    best that would follow it."""
    old = old_files(game)
    leave_free(game.folder, 0)
    play(game, OLD_LAST_SCORE)
    says_not_stored(game, LAST, "No space left on device")
    for name in (LAST, BEST):
        assert open(game.replay(name), "rb").read() == old[name], name
    assert_no_temporary_files(game)
    return "both writes failed, both old files kept"


def room_for_one_file(game):
    """One page free and no old last replay: the last replay takes the page,
    the best (written second) finds none. A game too long for one page fails
    half-way through the last replay instead, and then finds no room for the
    best either."""
    old = old_files(game, last=False)
    page = leave_free(game.folder, 1)
    score = play(game, 0)
    assert open(game.replay(BEST), "rb").read() == old[BEST]
    assert_no_temporary_files(game)
    if FORMAT.size(score) <= page:
        assert_whole_game(game.replay(LAST), score)
        says_not_stored(game, BEST, "No space left on device")
        return f"score {score}: last written, best failed and kept"
    assert not os.path.exists(game.replay(LAST))
    says_not_stored(game, LAST, "No space left on device")
    return f"score {score}: last failed half-way, best failed and kept"


def set_aside(game, name):
    """What the game moved aside from a file's place, the one such."""
    aside = [entry for entry in os.listdir(game.replays) if entry.startswith(name + ".unreadable-")]
    assert len(aside) == 1, aside
    return game.replay(aside[0])


def last_is_a_folder(game):
    """No file can take a folder's place: the folder is moved aside, whole,
    and the game stored."""
    old_files(game, last=False)
    os.mkdir(game.replay(LAST))
    open(os.path.join(game.replay(LAST), "inside"), "w").close()
    score = play(game, 0)
    assert os.listdir(set_aside(game, LAST)) == ["inside"]
    assert_whole_game(game.replay(LAST), score)
    assert_whole_game(game.replay(BEST), score)
    assert_no_temporary_files(game)
    shutil.rmtree(set_aside(game, LAST))
    return "folder moved aside, last and best stored"


def last_links_to_a_fifo(game):
    """Opening a FIFO to write waits for a reader that never comes: the link
    is moved aside without its FIFO ever being opened."""
    old_files(game, last=False)
    fifo = os.path.join(scratch_folder("discs-fifo-"), "fifo")
    os.mkfifo(fifo)
    os.symlink(fifo, game.replay(LAST))
    score = play(game, 0)
    aside = set_aside(game, LAST)
    assert os.readlink(aside) == fifo and os.path.exists(fifo)
    assert_whole_game(game.replay(LAST), score)
    assert_whole_game(game.replay(BEST), score)
    assert_no_temporary_files(game)
    os.remove(aside)
    return "link moved aside, FIFO kept, last and best stored"


def between_checks(game):
    if os.path.exists(game.path(FILLER)):
        os.remove(game.path(FILLER))
    back_to_title(game)


def main():
    mounted, why_not = mount_small_fs()
    folder = mounted or scratch_folder("discs-store-")
    checks = [last_is_a_folder, last_links_to_a_fifo]
    if mounted:
        checks = [full_fs, room_for_one_file] + checks
    else:
        print(f"skip full_fs, room_for_one_file: cannot mount a small tmpfs ({why_not}); "
              "the unit test of a write cut short by RLIMIT_FSIZE stands in")
    game = Game(folder=folder)
    try:
        game.wait_for(title_screen, "the title screen")
        return run_in_turn(checks, game, between_checks)
    finally:
        game.kill()
        if mounted:
            subprocess.run(["umount", "--lazy", mounted], check=True)
            os.rmdir(mounted)


if __name__ == "__main__":
    sys.exit(main())
