"""discs-replay, the replay checker, on real files: what info reports, what
verify decides (and the note it adds for a file that cannot be a game the
game recorded, its verdicts on the corpus as they always were), how it
refuses what it cannot check, and that the files it reads and writes are the
ones the user named, also when its working folder has been deleted."""

import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import game_facts

BUILD = os.path.abspath(sys.argv[1])
TOOL_NAME = "discs-replay"
FACTS = game_facts.load(BUILD)
FORMAT = FACTS.replay
KIND = FACTS.kinds
INT_MAX = 2**31 - 1
IDLE_ROW = (KIND.straight, 560, 20, 20, 0, 0)
AWAY = (300, 300)
CANNOT_CHECK = 2
SAID = TOOL_NAME + ": "  # how every failure on standard error starts


def replay(score, rows=(), entries=(), entry_count=None, extra=b""):
    """A replay file: score, every disc row (the given ones first, then idle
    ones), the entries its score calls for unless told how many (the given
    ones first, then away from the discs)."""
    rows = list(rows) + [IDLE_ROW] * (FORMAT.disc_rows - len(rows))
    count = FORMAT.entries_for_score(score) if entry_count is None else entry_count
    entries = (list(entries) + [AWAY] * count)[:count]
    return FORMAT.encode(score, rows, entries) + extra


def run(folder, tool, *args):
    result = subprocess.run([tool, *args], cwd=folder, capture_output=True, text=True)
    return result.returncode, result.stdout, result.stderr


def info(score, entries, discs, complete):
    """What info says of a file, but for its size, which is the file's own."""
    return lambda size: f"score: {score}\nsize: {size}\nentries: {entries}\ndiscs: {discs}\ncomplete: {complete}\n"


def said(text):
    return lambda size: text


CAUGHT_AT_ONCE = [(KIND.chaser, 20, 20, 20, 0, 0)]  # the chaser sits on the pointer's first position
CAUGHT_FILE = replay(1, CAUGHT_AT_ONCE, [(20, 20)])
NOTE = "note: not a replay recorded by this game: "
# A disc in the corner where a pointer without a position sits: the file's
# five positions keep the pointer away, and the sixth frame, played on no
# position of the file's, ends at the stored 6.
CORNER_DISC = [(KIND.chaser, 0, 0, 30, 0, 0)]
SHORT_OF_ITS_SCORE = replay(6, CORNER_DISC, entry_count=5)
# The same five positions stored with a score of 5: the file plays back to
# it on its own positions, and only the frame it holds none for goes on.
CUT_AT_ITS_SCORE = replay(5, CORNER_DISC, entry_count=5)
# A forgery only the note gives away: it plays back to its score, but its
# pointer stands where the rules never put one, a pixel off the field.
FORGED_OFF_FIELD = replay(1, [(KIND.chaser, 10, 10, 20, 0, 0)], [(-1, 10)])
CASES = [
    # name, file bytes, command, expected status, expected stdout, whether stderr says why
    ("info of a whole game", replay(1000), "info", 0, info(1000, FORMAT.entries_for_score(1000), 6, "yes"), False),
    ("info of a truncated game", replay(1000, entry_count=400, extra=b"\1\2\3"), "info", 0,
     info(1000, 400, 6, "no"), False),
    ("info of a negative score", replay(-7, entry_count=0), "info", 0, info(-7, 0, 0, "yes"), False),
    ("info of the largest score", replay(INT_MAX, entry_count=FORMAT.recorded_frames), "info", 0,
     info(INT_MAX, FORMAT.recorded_frames, FORMAT.disc_rows, "yes"), False),
    ("info of a file without rows", FORMAT.fields(3), "info", 0, info(3, 0, 1, "no"), False),
    ("info of a file without a score", b"\1\2\3", "info", CANNOT_CHECK, said(""), True),
    ("verify of a consistent file", CAUGHT_FILE, "verify", 0, said("result: 1\nverdict: consistent\n"), False),
    ("verify of a file that diverges", replay(50, CAUGHT_AT_ONCE, [(20, 20)]), "verify", 1,
     said("result: 1\nverdict: diverges\n"), False),
    ("verify of a file whose positions run out before its score", SHORT_OF_ITS_SCORE, "verify", 1,
     said("result: 6\nverdict: diverges\nreason: the file holds pointer positions for its first 5 frames only\n"
          f"{NOTE}disc 1 starts at (0, 0), outside 10 to 59\n"), False),
    ("verify of a file cut where its score ends", CUT_AT_ITS_SCORE, "verify", 0,
     said("result: 6\nverdict: consistent\nreason: the file holds pointer positions for its first 5 frames only\n"
          f"{NOTE}disc 1 starts at (0, 0), outside 10 to 59\n"), False),
    ("verify of a disc of unknown kind", replay(10, [(2, 100, 100, 20, 0, 0)]), "verify", CANNOT_CHECK,
     said(f"{NOTE}disc 1 is of kind 2, not a chaser\n"),
     f"{SAID}game.rep: cannot be played: a disc of unknown kind comes into play in frame 0\n"),
    ("info of a disc of unknown kind", replay(10, [(2, 100, 100, 20, 0, 0)]), "info", CANNOT_CHECK,
     lambda size: info(10, FORMAT.entries_for_score(10), 1, "yes")(size) + "playable: no\n",
     f"{SAID}game.rep: cannot be played: a disc of unknown kind comes into play in frame 0\n"),
    ("verify of a file without a score", b"", "verify", CANNOT_CHECK, said(""), True),
    ("verify of a playback that outlasts the recording", replay(INT_MAX, entry_count=FORMAT.recorded_frames),
     "verify", 1, said(f"result: {FORMAT.recorded_frames}\nverdict: diverges\n{NOTE}disc 1 is of kind 0, not a "
                       "chaser\n"), False),
    ("verify of a text file", b"hello", "verify", 1,
     said(f"result: {FORMAT.recorded_frames}\nverdict: diverges\n{NOTE}it holds no whole table of discs\n"), False),
    ("verify of a forged game, its pointer off the field", FORGED_OFF_FIELD, "verify", 0,
     said(f"result: 1\nverdict: consistent\n{NOTE}the pointer is off the field in frame 0\n"), False),
    ("verify of a later disc too large", replay(300, CAUGHT_AT_ONCE + [(KIND.straight, 20, 20, 50, 0, 0)], [(20, 20)]), "verify",
     1, said(f"result: 1\nverdict: diverges\n{NOTE}disc 2 has size 50, outside 20 to 49\n"), False),
]


def check_result(name, result, status, out, says_why):
    """says_why: whether standard error says something, or what exactly."""
    got_status, got_out, got_err = result
    err_ok = got_err == says_why if isinstance(says_why, str) else bool(got_err.strip()) == says_why
    ok = got_status == status and got_out == out and err_ok
    print(f"{'ok  ' if ok else 'FAIL'} {name}" + ("" if ok else f": {got_status} {got_out!r} {got_err!r}"))
    return ok


def file_cases(folder, tool):
    results = []
    path = os.path.join(folder, "game.rep")
    for name, data, command, status, out, says_why in CASES:
        with open(path, "wb") as f:
            f.write(data)
        results.append(check_result(name, run(folder, tool, command, "game.rep"), status, out(len(data)), says_why))
    for args, name in [((), "no arguments"), (("play", "game.rep"), "an unknown command"),
                       (("info",), "a missing file name"), (("info", "missing.rep"), "a missing file"),
                       (("verify", "missing.rep"), "a missing file to verify"), (("info", "."), "a folder")]:
        results.append(check_result(name, run(folder, tool, *args), CANNOT_CHECK, "", True))
    return results


def corpus_verdicts(folder, tool):
    """verify's results on every corpus file are those it always gave: the
    same status and lines, the note apart."""
    corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fuzz_corpus")
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "verify_verdicts.json")) as f:
        pinned = json.load(f)
    results = []
    for name, was in sorted(pinned.items()):
        status, out, err = run(folder, tool, "verify", os.path.join(corpus, name))
        kept = "".join(line for line in out.splitlines(keepends=True) if not line.startswith("note: "))
        results.append(check_result(f"verify of the corpus's {name}", (status, kept, err), was["status"],
                                    was["stdout"], bool(err.strip()) if was["status"] == CANNOT_CHECK else False))
    return results


LATE_UNKNOWN_ROW = 3  # joins in frame 600
LATE_UNKNOWN = replay(900, [IDLE_ROW] * LATE_UNKNOWN_ROW + [(9, 1, 1, 1, 1, 1)])
FILE_KINDS = [
    # name, how it is made in the folder, what follows "NAME: " on standard error
    ("missing.rep", lambda path: None, "there is no such file"),
    ("folder.rep", os.mkdir, "it is a folder, not a file"),
    ("fifo.rep", os.mkfifo, "it is a FIFO, not a file"),
    ("device.rep", lambda path: os.symlink("/dev/zero", path), "it is a device, not a file"),
    ("loop.rep", lambda path: os.symlink(os.path.basename(path), path), "it is a loop of symbolic links"),
    ("empty.rep", lambda path: open(path, "wb").close(), "it is too short to hold a game"),
    ("short.rep", lambda path: open(path, "wb").write(b"\1\2\3"), "it is too short to hold a game"),
    ("late-unknown.rep", lambda path: open(path, "wb").write(LATE_UNKNOWN),
     "cannot be played: a disc of unknown kind comes into play in frame 600"),
]


def file_kind_cases(scratch, tool):
    """Each command on each kind of file that holds no game it can play says
    which file and why, with status 2, after the tool's name, and never the
    game window's words."""
    folder = os.path.join(scratch, "kinds")
    os.makedirs(folder)
    results = []
    for name, make, reason in FILE_KINDS:
        make(os.path.join(folder, name))
        for command in (["info", name], ["verify", name], ["render", name, "out.gif"]):
            status, _, err = run(folder, tool, *command)
            results.append(check_result(f"{command[0]} of {name}", (status, "", err), CANNOT_CHECK, "",
                                        f"{SAID}{name}: {reason}\n"))
    left = not os.path.exists(os.path.join(folder, "out.gif"))
    print(f"{'ok  ' if left else 'FAIL'} no render is left of them")
    return results + [left]


def replay_files(folder):
    for name in (FORMAT.last_file, FORMAT.best_file):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(CAUGHT_FILE)


def copy_tool(folder):
    """A copy of the tool in the folder, with the programs it runs (the
    renderer, discs-replay-render), as the build folder has them; returns
    the tool's path."""
    for program in [TOOL_NAME] + [os.path.basename(path) for path in glob.glob(os.path.join(BUILD, TOOL_NAME + "-*"))]:
        shutil.copy2(os.path.join(BUILD, program), os.path.join(folder, program))
    return os.path.join(folder, TOOL_NAME)


def game_folder(folder):
    """The tool beside a copy of the game's assets, as in the build folder,
    with replay files of its own; returns the tool's path."""
    for path in FACTS.assets.values():
        os.makedirs(os.path.join(folder, os.path.dirname(path)), exist_ok=True)
        shutil.copy(os.path.join(BUILD, path), os.path.join(folder, path))
    replay_files(folder)
    return copy_tool(folder)


def contents(folder):
    found = {}
    for top, _, names in os.walk(folder):
        for name in names:
            with open(os.path.join(top, name), "rb") as f:
                found[os.path.relpath(os.path.join(top, name), folder)] = f.read()
    return found


def from_a_deleted_folder(scratch, tool, *args):
    """Runs the tool in a working folder deleted before it starts, for a
    player whose data folder is scratch/data."""
    gone = tempfile.mkdtemp(dir=scratch)
    script = 'cd "$1" && rmdir "$1" && shift && exec "$@"'
    env = dict(os.environ, HOME=scratch, XDG_DATA_HOME=os.path.join(scratch, "data"))
    result = subprocess.run(["sh", "-c", script, "sh", gone, tool, *args], capture_output=True, text=True, env=env)
    return result.returncode, result.stdout, result.stderr


def deleted_folder_cases(scratch):
    """Named relative to a deleted folder, the file is one that cannot be
    opened, whatever lies in the program's own folder or the player's data
    folder; named absolutely, it is read and written as usual. Both folders
    stay as they were."""
    game = os.path.join(scratch, "game")
    user = os.path.join(scratch, "user")
    data = os.path.join(scratch, "data", "discs")
    for folder in (game, user, data):
        os.makedirs(folder)
    tool = game_folder(game)
    replay_files(data)
    mine = os.path.join(user, "mine.rep")
    with open(mine, "wb") as f:
        f.write(CAUGHT_FILE)
    before = contents(game), contents(data)
    best, gif = FORMAT.best_file, os.path.join(user, "mine.gif")
    refused = f"{SAID}{best}: there is no such file\n"
    results = [
        check_result("verify from a deleted folder names the file it cannot open",
                     from_a_deleted_folder(scratch, tool, "verify", best), CANNOT_CHECK, "", refused),
        check_result("render from a deleted folder names the file it cannot open",
                     from_a_deleted_folder(scratch, tool, "render", best, "out.gif"), CANNOT_CHECK, "", refused),
        check_result("verify from a deleted folder of a file named in full",
                     from_a_deleted_folder(scratch, tool, "verify", mine), 0, "result: 1\nverdict: consistent\n",
                     False),
        check_result("render from a deleted folder of a file named in full",
                     from_a_deleted_folder(scratch, tool, "render", mine, gif), 0, "", False),
        check_result("render from a deleted folder names the GIF it cannot write",
                     from_a_deleted_folder(scratch, tool, "render", mine, "out.gif"), CANNOT_CHECK, "",
                     f"{SAID}out.gif: cannot be written: No such file or directory\n"),
    ]
    for name, ok in [("the GIF is where the user named it", os.path.exists(gif) and os.path.getsize(gif) > 0),
                     ("the program's and the data folder are left as they were",
                      (contents(game), contents(data)) == before)]:
        print(f"{'ok  ' if ok else 'FAIL'} {name}")
        results.append(ok)
    return results


AN_HOUR = 3600
TEMP_NAME = re.compile(r"\.run\.gif\.discs-partial-[A-Za-z0-9]{6}$")


def backdate(path, seconds):
    then = time.time() - seconds
    os.utime(path, (then, then))


def killed_render_cases(scratch, tool):
    """A render killed part-way leaves its temporary file, named for OUT and
    the game; the next render into that folder removes it once it is an
    hour old, with what older versions left, and nothing else."""
    folder = os.path.join(scratch, "renders")
    os.makedirs(folder)
    whole = os.path.join(folder, "whole.rep")
    with open(whole, "wb") as f:
        f.write(replay(FORMAT.recorded_frames, entry_count=FORMAT.recorded_frames))
    render = subprocess.Popen([tool, "render", whole, os.path.join(folder, "run.gif")], stderr=subprocess.DEVNULL)
    left = []
    while not left and render.poll() is None:
        left = [name for name in os.listdir(folder) if TEMP_NAME.match(name)]
    render.send_signal(signal.SIGKILL)
    render.wait()
    results = [check_result("a killed render leaves a temporary file named for OUT and the game",
                            (len(left), "", ""), 1, "", False)]
    if left:
        backdate(os.path.join(folder, left[0]), 2 * AN_HOUR)
    kept = {".run.gif.discs-partial-Fresh1": 0, "run.gif.partial-Other1": AN_HOUR, "notes.txt": AN_HOUR}
    gone = {".x.mp4.discs-partial-Stale1": AN_HOUR, ".partial-Older1": AN_HOUR}
    for name, age in {**kept, **gone}.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"left")
        backdate(os.path.join(folder, name), age)
    small = os.path.join(folder, "small.rep")
    with open(small, "wb") as f:
        f.write(CAUGHT_FILE)
    results.append(check_result("the next render into the folder", run(folder, tool, "render", "small.rep", "b.gif"),
                                0, "", False))
    expected = sorted(["whole.rep", "small.rep", "b.gif", *kept])
    results.append(check_result("only the game's stale temporary files are gone", (0, sorted(os.listdir(folder)), ""),
                                0, expected, False))
    return results


def assetless_cases(scratch):
    """The tool alone, without the game's assets: info and verify run the
    rules only and need none; render says which picture is missing."""
    bare = os.path.join(scratch, "bare")
    os.makedirs(bare)
    tool = copy_tool(bare)
    path = os.path.join(bare, "game.rep")
    with open(path, "wb") as f:
        f.write(CAUGHT_FILE)
    missing = f"{SAID}Could not load {FACTS.assets['BACKGROUND']}\n"
    return [
        check_result("info without the assets", run(bare, tool, "info", "game.rep"), 0,
                     info(1, FORMAT.entries_for_score(1), 1, "yes")(len(CAUGHT_FILE)), False),
        check_result("verify without the assets", run(bare, tool, "verify", "game.rep"), 0,
                     "result: 1\nverdict: consistent\n", False),
        check_result("render without the assets names the missing picture",
                     run(bare, tool, "render", "game.rep", "out.gif"), CANNOT_CHECK, "", missing),
    ]


def main():
    with tempfile.TemporaryDirectory(prefix="discs-replay-tool-") as scratch:
        results = file_cases(scratch, os.path.join(BUILD, TOOL_NAME))
        results += corpus_verdicts(scratch, os.path.join(BUILD, TOOL_NAME))
        results += deleted_folder_cases(scratch)
        results += killed_render_cases(scratch, os.path.join(BUILD, TOOL_NAME))
        results += file_kind_cases(scratch, os.path.join(BUILD, TOOL_NAME))
        results += assetless_cases(scratch)
    failed = results.count(False)
    print(f"{len(results) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
