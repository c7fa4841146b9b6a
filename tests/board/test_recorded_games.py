"""The game's own recordings, kept in tests/recorded_games (games played in
a real window, tests/e2e/make_recorded_games.py), are each taken by a real
board and play back to their score with nothing said against them; between
them their played pointer entries stand on every edge of the field, so a
check that refused the field's edge would refuse one of them."""

import os
import subprocess
import sys

import board_harness as bh

RECORDED = os.path.join(os.path.dirname(bh.CORPUS), "recorded_games")
POINTER = bh.harness.FACTS.pointer


def recordings():
    names = sorted(name for name in os.listdir(RECORDED) if name.endswith(".rep"))
    assert names, RECORDED
    return [os.path.join(RECORDED, name) for name in names]


def check_the_board_takes_every_recording():
    board = bh.Board(bh.scratch_folder("discs-board-recorded-"), args=("--rate-limit", "0"))
    try:
        for path in recordings():
            with open(path, "rb") as f:
                body = f.read()
            status, answer = board.submit(body, "recorded")
            assert status == 201 and answer["score"] == bh.FORMAT.decode(body).score, (path, status, answer)
    finally:
        assert board.stop() == 0, board.log_text()


def check_every_recording_plays_back_to_its_score():
    for path in recordings():
        result = subprocess.run([os.path.join(bh.BUILD, "discs-replay"), "verify", path], capture_output=True,
                                text=True)
        score = bh.FORMAT.read(path).score
        assert result.returncode == 0 and result.stdout == f"result: {score}\nverdict: consistent\n", \
            (path, result.stdout, result.stderr)


def check_the_recordings_reach_every_edge_of_the_field():
    played = [entry for path in recordings() for replay in [bh.FORMAT.read(path)]
              for entry in replay.entries[:replay.score]]
    edges = {"left": (0, 0), "right": (0, POINTER.max_x), "top": (1, 0), "bottom": (1, POINTER.max_y)}
    missed = [edge for edge, (axis, value) in edges.items() if not any(entry[axis] == value for entry in played)]
    assert not missed, f"no recorded game has its pointer on the {', '.join(missed)} edge"
    assert all(0 <= x <= POINTER.max_x and 0 <= y <= POINTER.max_y for x, y in played)


if __name__ == "__main__":
    sys.exit(bh.run_checks([check_the_board_takes_every_recording, check_every_recording_plays_back_to_its_score,
                            check_the_recordings_reach_every_edge_of_the_field]))
