"""The real game never writes over what it cannot read as its own: in the
place of each of its files (the last and the best replay, the scores' index,
the settings) stands a link to a text, to a replay, to nothing, a text or a
FIFO; one game is played and the game quits. A link to a file of the right
kind is still a link and its target holds the new file; anything else is
moved aside as NAME.unreadable-DATE, a link as the link itself, each
target's bytes as they were, the game's new file in its place, and standard
error says what was moved."""

import glob
import os
import sys
import time

from harness import BEST, FORMAT, LAST, Game, replay_tool, run_checks, scratch_folder, title_screen, write_game
from harness import FACTS
from test_no_sound import notice_shown
from test_session import menu_up, play_until_caught

TEXT = b"My notes, which are not the game's.\n"
SETTINGS = FACTS.files.settings
INDEX = os.path.join(FACTS.files.scores_folder, FACTS.files.score_index)


def text_file(outside):
    path = os.path.join(outside, f"notes-{len(os.listdir(outside))}.txt")
    with open(path, "wb") as f:
        f.write(TEXT)
    return path


def replay_file(outside):
    path = os.path.join(outside, "old.rep")
    write_game(path, 1)
    return path


def missing_file(outside):
    return os.path.join(outside, "never-made")


# What stands in a file's place, made there; each returns its target (the
# place itself for what is no link).
def link_to(make_target):
    def make(place, outside):
        target = make_target(outside)
        os.symlink(target, place)
        return target
    return make


def text_here(place, outside):
    with open(place, "wb") as f:
        f.write(TEXT)
    return place


def fifo_here(place, outside):
    os.mkfifo(place)
    return place


ROUNDS = [
    # one game each: (the game's file, what stands in its place, how it is made, kept as a link to it)
    [(LAST, "a link to a text file", link_to(text_file), False),
     (BEST, "a link to a replay", link_to(replay_file), True),
     (INDEX, "a text file", text_here, False),
     (SETTINGS, "a link to a missing file", link_to(missing_file), False)],
    [(LAST, "a FIFO", fifo_here, False),
     (BEST, "a text file", text_here, False),
     (INDEX, "a link to a text file", link_to(text_file), False),
     (SETTINGS, "a text file", text_here, False)],
]


def snapshot(path):
    """What a target is: its bytes, or the kind of thing it is."""
    if os.path.islink(path) or not os.path.exists(path):
        return None if not os.path.lexists(path) else ("link", os.readlink(path))
    if not os.path.isfile(path):
        return "not a file"
    with open(path, "rb") as f:
        return f.read()


def one_round(places):
    folder = scratch_folder("discs-own-files-")
    outside = os.path.join(folder, "elsewhere")
    os.makedirs(outside)
    game_folder = os.path.join(folder, "game")
    os.makedirs(game_folder)
    data = os.path.join(game_folder, "data", "discs")
    config = os.path.join(game_folder, "config", "discs")
    for made in (os.path.join(data, "scores"), config):
        os.makedirs(made)
    where = {name: os.path.join(config if name == SETTINGS else data, name) for name, *_ in places}
    targets = {}
    for name, what, make, _ in places:
        targets[name] = make(where[name], outside)
    before = {name: snapshot(target) for name, target in targets.items()}
    game = Game(folder=game_folder)
    try:
        game.wait_for(title_screen, "the title screen")
        game.key("space")
        game.wait_for(menu_up, "the menu")
        score = play_until_caught(game)
        game.key("m")  # a setting changed, which the game stores as it quits
        game.wait_for(notice_shown("Music off"), "the notice of M")
        game.answer("n")
        status, _, err = game.finish()
    finally:
        game.kill()
    assert status == 0, (status, err)
    for name, what, make, kept in places:
        place, target = where[name], targets[name]
        aside = glob.glob(glob.escape(place) + ".unreadable-*")
        if kept:
            assert not aside and os.path.islink(place) and os.readlink(place) == target, (what, name)
            assert replay_tool("verify", target)[0] == 0 and FORMAT.read(target).score == score, (what, name)
            continue
        assert len(aside) == 1, (what, name, aside)
        assert f"{place} did not read as " in err and aside[0] in err, (what, name, err)
        if os.path.islink(aside[0]):
            assert os.readlink(aside[0]) == target, (what, name)
        assert snapshot(target if target != place else aside[0]) == before[name], (what, name, "kept as it was")
        assert os.path.isfile(place) and not os.path.islink(place), (what, name, "the game's own file made")
    assert FORMAT.read(where.get(LAST)).score == score
    return ", ".join(f"{name}: {what}" for name, what, *_ in places)


def every_thing_in_every_place():
    said = []
    for places in ROUNDS:
        said.append(one_round(places))
    return "; ".join(said)


if __name__ == "__main__":
    sys.exit(run_checks([every_thing_in_every_place]))
