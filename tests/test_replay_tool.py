"""discs-replay, the replay checker, on real files: what info reports, what
verify decides, and how it refuses what it cannot check."""

import os
import struct
import subprocess
import sys
import tempfile

TOOL = os.path.join(os.path.abspath(sys.argv[1]), "discs-replay")
IDLE_ROW = (0, 560, 20, 20, 0, 0)


def replay(score, rows=(), entries=(), entry_count=None, extra=b""):
    """A replay file: score, 100 rows (the given ones first), entries."""
    rows = list(rows) + [IDLE_ROW] * (100 - len(rows))
    count = score + 5 if entry_count is None else entry_count
    entries = (list(entries) + [(300, 300)] * count)[:count]
    data = struct.pack("<i", score) + b"".join(struct.pack("<6i", *r) for r in rows)
    return data + b"".join(struct.pack("<2i", *e) for e in entries) + extra


def run(folder, *args):
    result = subprocess.run([TOOL, *args], cwd=folder, capture_output=True, text=True)
    return result.returncode, result.stdout, result.stderr


def info_lines(score, size, entries, discs, complete):
    return f"score: {score}\nsize: {size}\nentries: {entries}\ndiscs: {discs}\ncomplete: {complete}\n"


CAUGHT_AT_ONCE = [(1, 100, 100, 20, 0, 0)]  # the chaser sits on the pointer's first position
CASES = [
    # name, file bytes, command, expected status, expected stdout (None: not checked), stderr expected
    ("info of a whole game", replay(1000), "info", 0, info_lines(1000, 10444, 1005, 6, "yes"), False),
    ("info of a truncated game", replay(1000, entry_count=400, extra=b"\1\2\3"), "info", 0,
     info_lines(1000, 2404 + 3200 + 3, 400, 6, "no"), False),
    ("info of a negative score", replay(-7, entry_count=0), "info", 0, info_lines(-7, 2404, 0, 0, "yes"), False),
    ("info of the largest score", replay(2**31 - 1, entry_count=19900), "info", 0,
     info_lines(2**31 - 1, 2404 + 8 * 19900, 19900, 100, "yes"), False),
    ("info of a file without rows", struct.pack("<i", 3), "info", 0, info_lines(3, 4, 0, 1, "no"), False),
    ("info of a file without a score", b"\1\2\3", "info", 2, "", True),
    ("verify of a consistent file", replay(1, CAUGHT_AT_ONCE, [(100, 100)]), "verify", 0,
     "result: 1\nverdict: consistent\n", False),
    ("verify of a file that diverges", replay(50, CAUGHT_AT_ONCE, [(100, 100)]), "verify", 1,
     "result: 1\nverdict: diverges\n", False),
    ("verify of a disc of unknown kind", replay(10, [(2, 100, 100, 20, 0, 0)]), "verify", 2,
     "Something has gone terrably awry.\n", False),
    ("verify of a file without a score", b"", "verify", 2, "", True),
    ("verify of a playback that outlasts the recording", replay(2**31 - 1, entry_count=19900), "verify", 1,
     "result: 19900\nverdict: diverges\n", False),
]


def main():
    failed = 0
    folder = tempfile.mkdtemp(prefix="discs-replay-tool-")
    checks = []
    for name, data, command, status, out, says_why in CASES:
        with open(os.path.join(folder, "game.rep"), "wb") as f:
            f.write(data)
        checks.append((name, run(folder, command, "game.rep"), status, out, says_why))
    for args, name in [((), "no arguments"), (("play", "game.rep"), "an unknown command"),
                       (("info",), "a missing file name"), (("info", "missing.rep"), "a missing file"),
                       (("verify", "missing.rep"), "a missing file to verify"), (("info", "."), "a folder")]:
        checks.append((name, run(folder, *args), 2, "", True))
    for name, (got_status, got_out, got_err), status, out, says_why in checks:
        ok = got_status == status and (out is None or got_out == out) and (bool(got_err.strip()) == says_why)
        failed += not ok
        print(f"{'ok  ' if ok else 'FAIL'} {name}" + ("" if ok else f": {got_status} {got_out!r} {got_err!r}"))
    print(f"{len(checks) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
