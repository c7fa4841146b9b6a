"""The game's facts for the Python tests, as the build's own game_facts
prints them: the screen, the end screen's rows, the pointer's limits, the
rules' frame period, disc kinds and new-row ranges, the asset table and the
replay format. This module is the one place in Python that writes and reads
replay files; the format itself is described in src/rules/replay_format.h."""

import collections
import concurrent.futures
import functools
import json
import os
import subprocess
import types

CORES = os.cpu_count() or 1
Replay = collections.namedtuple("Replay", "score rows entries")


class ReplayFormat:
    """The format's facts by the names game_facts gives them (field_bytes,
    byte_order, disc_rows, row_fields, entry_fields, trailing_entries,
    recorded_frames, rows_offset, entries_offset, max_bytes, last_file,
    best_file, ...), and the file's writer and reader."""

    def __init__(self, replay):
        vars(self).update(replay)
        self.row_bytes = self.field_bytes * self.row_fields
        self.entry_bytes = self.field_bytes * self.entry_fields

    def entries_for_score(self, score):
        """The pointer entries a whole file of this stored score holds."""
        return max(0, min(score + self.trailing_entries, self.recorded_frames))

    def size(self, score):
        """The size of a whole file of this stored score."""
        return self.entries_offset + self.entry_bytes * self.entries_for_score(score)

    def fields(self, *values):
        return b"".join(v.to_bytes(self.field_bytes, self.byte_order, signed=True) for v in values)

    def encode(self, score, rows, entries):
        """A file's bytes: the score, the rows and the entries as given, so
        that a test can write a short or an overlong file too."""
        return self.fields(score) + b"".join(self.fields(*row) for row in rows) + b"".join(
            self.fields(*entry) for entry in entries)

    def _field(self, data, offset):
        return int.from_bytes(data[offset:offset + self.field_bytes], self.byte_order, signed=True)

    def _records(self, data, offset, count, fields):
        size = self.field_bytes * fields
        return [tuple(self._field(data, offset + size * k + self.field_bytes * f) for f in range(fields))
                for k in range(count)]

    def decode(self, data):
        """What a file holds, whole fields only: its score, its whole disc
        rows and every whole pointer entry after them, however many."""
        score = self._field(data, 0)
        held_rows = max(0, (len(data) - self.rows_offset) // self.row_bytes)
        rows = self._records(data, self.rows_offset, min(held_rows, self.disc_rows), self.row_fields)
        held_entries = max(0, (len(data) - self.entries_offset) // self.entry_bytes)
        entries = self._records(data, self.entries_offset, held_entries, self.entry_fields)
        return Replay(score, rows, entries)

    def write(self, path, score, rows, entries):
        with open(path, "wb") as f:
            f.write(self.encode(score, rows, entries))

    def read(self, path):
        with open(path, "rb") as f:
            return self.decode(f.read())


class GameFacts:
    """screen (width, height, text_widest: the widest a line of text is
    wrapped to, glyph_width, glyph_height: the font's), files (the player's
    files' names: settings, store_lock, scores_folder, score_index,
    challenge), menu (each main menu entry's place from the top: play,
    last_replay, best_replay, quit, challenge_best, scores, board), rules
    (frame_ms, frames_per_second, ...), end_screen (footer_top, rows_top: the highest
    its rows reach, board_y, prompt_y, score_y, stored_y: where they stand
    after a game that was no race, prompt, board_offer, and name_prompt,
    name_cursor, name_hint: the name typed for the board), pointer (size, max_x, max_y, start_x, start_y), rules (frame_ms, disc_kinds: each
    kind's name to its value, new_row: each row value's name, x, y, size,
    x_vel, y_vel, to the range, both ends included, a live game draws it
    from), assets (each asset's id in src/pictures/assets.h to its path in the asset
    folder) and replay."""

    def __init__(self, facts):
        self.screen = types.SimpleNamespace(**facts["screen"])
        self.end_screen = types.SimpleNamespace(**facts["end_screen"])
        self.pointer = types.SimpleNamespace(**facts["pointer"])
        self.files = types.SimpleNamespace(**facts["files"])
        self.menu = types.SimpleNamespace(**facts["menu"])
        self.rules = types.SimpleNamespace(**facts["rules"])
        # The disc kinds by name, for a row's first value: KIND.chaser.
        self.kinds = types.SimpleNamespace(**facts["rules"]["disc_kinds"])
        self.assets = facts["assets"]
        self.replay = ReplayFormat(facts["replay"])


@functools.lru_cache(maxsize=None)
def load(build):
    """The facts of the game built in the given folder."""
    out = subprocess.run([os.path.join(build, "game_facts")], check=True, capture_output=True, text=True).stdout
    return GameFacts(json.loads(out))


def caught_game(build, score, variant=0):
    """The bytes of a replay file such as the game records, that plays back
    to score: discs drawn from the game's own ranges, the pointer dodging
    them inside the field until the last frame puts it on the chasing disc.
    Each variant deals other discs."""
    return subprocess.run([os.path.join(build, "game_facts"), "caught_game", str(score), str(variant)], check=True,
                          capture_output=True).stdout


def caught_games(build, games):
    """caught_game for each (score, variant) of games, a share of them for
    each core in one run of game_facts: a test's thousands of games cost no
    process start each."""
    shares = [games[k::CORES] for k in range(CORES)]

    def made(share):
        pairs = [str(n) for game in share for n in game]
        out = subprocess.run([os.path.join(build, "game_facts"), "caught_games", *pairs], check=True,
                             capture_output=True, text=True).stdout
        return [bytes.fromhex(line) for line in out.splitlines()]

    with concurrent.futures.ThreadPoolExecutor(CORES) as pool:
        made_shares = list(pool.map(made, shares))
    return [made_shares[i % CORES][i // CORES] for i in range(len(games))]


@functools.lru_cache(maxsize=None)
def dodging_game(build, frames):
    """The bytes of the same game's first frames, none caught, stored with a
    score of frames: its entries keep a pointer clear of its discs."""
    return subprocess.run([os.path.join(build, "game_facts"), "dodging_game", str(frames)], check=True,
                          capture_output=True).stdout


def cut_name(build, name):
    """The name as the game sends it to a board, cut to what a board takes."""
    return subprocess.run([os.path.join(build, "game_facts"), "cut_name", name], check=True, capture_output=True,
                          text=True).stdout
