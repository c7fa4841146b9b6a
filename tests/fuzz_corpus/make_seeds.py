#!/usr/bin/env python3
"""Writes the crafted seeds of the replay fuzz corpus, by the replay format
of the game built in BUILD (src/files/replay_file.h describes it):

    python3 tests/fuzz_corpus/make_seeds.py BUILD [FOLDER]

into FOLDER, by default this folder. A test regenerates them and compares
them with the files here byte for byte.

The other files here are kept as they are: real-*.rep are games stored by
the game itself, regression-*.rep inputs the fuzzers once failed on,
fuzzed-*.rep what longer fuzzing runs found that reaches code the others
do not.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import game_facts  # noqa: E402

FACTS = game_facts.load(os.path.abspath(sys.argv[1]))
FORMAT = FACTS.replay
INT_MIN, INT_MAX = -2**31, 2**31 - 1
DISCS = FORMAT.disc_rows
RECORDED_FRAMES = FORMAT.recorded_frames

# Discs like those a game deals (a chaser first, then straight ones), from
# the top-left corner; the pointer stays in the bottom-right one.
GAME_ROWS = [[1 if i == 0 else 0, 10 + i % 50, 10 + (7 * i) % 50, 20 + i % 30, i % 20 - 10, (3 * i) % 20 - 10]
             for i in range(DISCS)]
FAR_CORNER = (600, 440)
STILL_ROW = [0, 40, 40, 20, 0, 0]


fields = FORMAT.fields


def replay(score, rows=GAME_ROWS, entries=None):
    """A whole file: entries default to those its score calls for, at the
    far corner."""
    if entries is None:
        entries = [FAR_CORNER] * FORMAT.entries_for_score(score)
    return FORMAT.encode(score, rows, entries)


def with_row(slot, row, rows=GAME_ROWS):
    changed = [list(r) for r in rows]
    changed[slot] = row
    return changed


def still_first():
    """Rows whose first disc stands still away from the pointer, so that a
    playback lasts into the later rows."""
    return with_row(0, STILL_ROW)


whole = replay(100)

SEEDS = {
    "empty": b"",
    "one-byte": b"\x07",
    "three-bytes": b"\x01\x02\x03",
    "score-only": fields(100),
    # Into the third field of the fourth row, and into the second field of
    # the eleventh entry.
    "truncated-mid-row": whole[:FORMAT.rows_offset + FORMAT.row_bytes * 3 + FORMAT.field_bytes * 2 + 2],
    "truncated-mid-entry": whole[:FORMAT.entries_offset + FORMAT.entry_bytes * 10 + FORMAT.field_bytes + 1],
    "score-int-max": replay(INT_MAX),
    "score-minus-5": replay(-5),
    "score-minus-6": replay(-6),
    "score-int-min": replay(INT_MIN, entries=[FAR_CORNER] * 10),
    "disc-size-zero": replay(300, with_row(0, [1, 300, 200, 0, 3, 3])),
    "disc-size-negative": replay(300, with_row(0, [0, 300, 200, -40, 3, 3])),
    "disc-size-int-max": replay(300, with_row(0, [0, 0, 0, INT_MAX, 1, 1])),
    "disc-size-int-min": replay(300, with_row(0, [1, 300, 200, INT_MIN, 1, 1])),
    "disc-huge-over-field": replay(
        300, with_row(0, [0, FACTS.screen.width // 2 - 2**30, FACTS.screen.height // 2 - 2**30, INT_MAX, 0, 0])),
    # Reaches the field's top-left pixel, the one a playback without a
    # picture keeps, but not the pointer.
    "disc-huge-from-far-above-left": replay(
        RECORDED_FRAMES, with_row(0, [0, -19 * 10**8, -19 * 10**8, 19 * 10**8 + 10, 0, 0]), [FAR_CORNER] * 100),
    "disc-velocity-int-min": replay(300, with_row(0, [1, 300, 200, 30, INT_MIN, INT_MIN])),
    "disc-velocity-int-max": replay(300, with_row(0, [0, 300, 200, 30, INT_MAX, INT_MAX])),
    "disc-position-int-min": replay(300, with_row(0, [1, INT_MIN, INT_MIN, 30, -1, -1])),
    "disc-position-int-max": replay(300, with_row(0, [0, INT_MAX - 10, INT_MAX - 10, 30, 5, 5])),
    "disc-outside-field": replay(300, with_row(0, [0, 5000, -5000, 40, 0, 0])),
    "ai-type-2-first-row": replay(300, with_row(0, [2, 300, 200, 30, 1, 1])),
    "ai-type-2-later-row": replay(450, with_row(1, [2, 300, 200, 30, 1, 1], still_first())),
    "ai-type-negative-later-row": replay(650, with_row(3, [-1, 300, 200, 30, 1, 1], still_first())),
    "pointer-extremes": replay(
        40, entries=[(INT_MIN, INT_MAX), (INT_MAX, INT_MIN), (-1, FACTS.screen.height), (FACTS.screen.width, -1)] * 10),
    "every-row-extreme": replay(RECORDED_FRAMES, [STILL_ROW] + [
        [i % 2, [INT_MIN, -1000, 639, INT_MAX][i % 4], [INT_MAX, 479, -1000, INT_MIN][i % 4],
         [0, -7, INT_MAX, 2**15, 2**15 + 1][i % 5], [INT_MIN, INT_MAX, 0, -1][i % 4], [INT_MAX, 7, INT_MIN, 1][i % 4]]
        for i in range(1, DISCS)], entries=[FAR_CORNER] * 2000),
}


def main():
    folder = sys.argv[2] if len(sys.argv) > 2 else HERE
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name + ".rep"), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
