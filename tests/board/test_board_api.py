"""discs-board as a client meets it, on SQLite or PostgreSQL (the second
argument): names and bodies good and bad, odd paths, duplicates, the
ranking, the moderator, a slow client, a body far too large, the rate
limit, a database that goes away and comes back, one locked past the
board's wait, one that refuses the board's statements, and SIGTERM."""

import json
import os
import select
import socket
import subprocess
import sys
import threading
import time
import unicodedata
import urllib.parse

import board_harness as bh
import game_facts
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey

KIND = sys.argv[2] if len(sys.argv) > 2 else "sqlite"
TOKEN = "moderator-secret-0123456789"
SLOW_CLIENT_BYTES = 40
games = iter(range(1, 1000000))


def new_game(score=150):
    """Another game no check has sent yet."""
    return bh.valid_game(score, next(games))


NAMES = [
    # (name as sent, taken)
    ("", False),
    ("x" * 100, False),
    ("x" * 25, False),
    ("x" * 24, True),
    ("a\x07bell", False),
    ("tab\there", False),
    ("\x1b[31mred", False),
    ("del\x7f", False),
    ("c1\u0085", False),
    ("right\u202eleft", False),
    ("   ", False),
    (b"\xff\xfeinvalid", False),
    (b"over\xc0\xaflong", False),
    (b"half\xe6\x97", False),
    (b"surrogate\xed\xa0\x80", False),
    ("<script>alert(1)</script>", False),
    ("<script>x</script>", True),
    ("<b onclick=x>bold</b>", True),
    ("\"quoted\" & 'single'", True),
    ("x'); DROP TABLE runs;--", True),
    ("%s %n \\ ; --", True),
    ("Émile 日本語 🎮", True),
    ("a", True),
    # Nothing visible: invisible, space-like and blank characters alone.
    ("\u200b\u200b\u200b", False),
    ("\u200d", False),
    ("\u00a0", False),
    ("\u3000", False),
    ("\u3164", False),
    ("\u2800", False),
    ("\u00ad", False),
    ("\u0301\u0301", False),
    # Marks: two on a character are taken, more draw over the rows around.
    ("e\u0301\u0302x", True),
    ("a" + "\u0301" * 24, False),
    ("a\u0301\u0302\u0303", False),
    # Direction controls, tags, annotations, a byte-order mark.
    ("abc\u061cdef", False),
    ("abc\u200fdef", False),
    ("flag\U000e0067", False),
    ("a\ufff9b\ufffbc", False),
    ("\ufeffname", False),
    ("name\ufeff", False),
    # 24 characters as counted in NFC: 24 e's with acute accents sent as 48
    # code points are 24 characters.
    ("e\u0301" * 24, "\u00e9" * 24),
    ("e\u0301" * 25, False),
    # Blanks as a page shows them: a run of spaces of any width is one
    # space, none at either end, counted so.
    ("  padded   name  ", "padded name"),
    ("\u3000wide\u00a0\u2002spaces\u2800", "wide spaces"),
    ("x" * 24 + " ", "x" * 24),
]


# Names that look the same are one name, shown under the spelling that came
# first: a Latin and a Cyrillic a, a Latin and a Greek o, NFC and NFD, an
# invisible joiner, blanks around a name and blanks side by side.
LOOK_ALIKES = [
    ("alice", "\u0430lice"),
    ("bob0", "b\u03bfb0"),
    ("Ren\u00e9e", "Rene\u0301e"),
    ("carol", "ca\u200drol"),
    ("dave", " dave\u00a0"),
    ("e ve", "e\u2002\u200b ve"),
]


def check_look_alikes():
    for first, second in LOOK_ALIKES:
        assert board.submit(new_game(), first)[0] == 201, first
        status, answer = board.submit(new_game(), second)
        assert status == 201 and answer["name"] == unicodedata.normalize("NFC", first), (first, second, answer)


def check_claims():
    """The first signed run claims its name for its key; another key, a
    look-alike of it or no key at all is refused; the first key is taken
    again; the moderator releases the name for anyone."""
    first, second = Ed25519PrivateKey.generate(), Ed25519PrivateKey.generate()
    assert board.submit(new_game(), "claimer", first)[0] == 201
    for name, key in (("claimer", second), ("\u0441laimer", second), ("claimer", None), ("claimer ", None)):
        status, answer = board.submit(new_game(), name, key)
        assert status == 403 and answer["error"] == "that name belongs to another player", (name, status, answer)
    assert board.submit(new_game(), "claimer", first)[0] == 201
    status, answer = board.submit(new_game(), "claimer", first, signed_name="someone else")
    assert status == 400 and "signature" in answer["error"], answer
    # A name taken without a key is claimed by the first key that comes.
    assert board.submit(new_game(), "unclaimed")[0] == 201
    assert board.submit(new_game(), "unclaimed", second)[0] == 201
    assert board.submit(new_game(), "unclaimed")[0] == 403
    release = "/api/names?name=" + urllib.parse.quote("claimer")
    assert board.request("DELETE", release)[0] == 401
    assert board.request("DELETE", release, headers={"Authorization": "Bearer wrong"})[0] == 403
    assert board.request("DELETE", release, headers={"Authorization": "Bearer " + TOKEN})[0] == 200
    assert board.request("DELETE", release, headers={"Authorization": "Bearer " + TOKEN})[0] == 404
    assert board.submit(new_game(), "claimer", second)[0] == 201
    assert board.submit(new_game(), "claimer", first)[0] == 403


def check_cut_names():
    """A name of 23 to 26 characters of 1 to 4 bytes each, as the game cuts
    it, is taken whole: the game and the board count alike."""
    for character in ("a", "é", "日", "🎮"):
        for length in range(23, 27):
            name = game_facts.cut_name(bh.BUILD, character * length)
            status, answer = board.submit(new_game(), name)
            assert status == 201 and answer["name"] == character * min(length, 24), (character, length, answer)


def check_names():
    for name, taken in NAMES:
        quoted = urllib.parse.quote(name, safe="")
        status, body, _ = board.request("POST", "/api/runs?name=" + quoted, new_game())
        answer = json.loads(body)
        # Markup characters in a name are escapes in the answer.
        assert not set(b"<>&'") & set(body), body
        if not taken:
            assert status == 400 and "error" in answer, (name, status, answer)
            continue
        kept = unicodedata.normalize("NFC", name) if taken is True else taken
        assert status == 201 and answer["name"] == kept, (name, status, answer)
        assert json.loads(board.get(f"/api/runs/{answer['id']}")[1])["name"] == kept
        shown = [row["name"] for row in board.page_rows() if row["id"] == answer["id"]]
        assert shown == [kept], (name, shown)
        page = board.get("/")[1].decode()
        assert "<script>" not in page and "<b " not in page, name


def corpus_file(name):
    with open(os.path.join(bh.CORPUS, name), "rb") as f:
        return f.read()


def pointer_moved(score, frames, place):
    """A new game with its pointer put at place in the given frames."""
    game = bh.FORMAT.decode(new_game(score))
    entries = [place if k in frames else entry for k, entry in enumerate(game.entries)]
    return bh.FORMAT.encode(score, game.rows, entries)


BODIES = [
    # (what, body, status, a word of the reason)
    ("no bytes", b"", 422, "no game"),
    ("one byte past the largest file", b"\0" * (bh.FORMAT.max_bytes + 1), 413, "larger"),
    ("a text file", b"This is not a replay, it is a letter.\n" * 40, 422, ""),
    ("a disc of unknown kind", corpus_file("ai-type-2-first-row.rep"), 422, "unknown kind"),
    ("a short file", new_game(300)[:3000], 422, "plays back to"),
    ("an edited score", bh.edited(new_game(300), 301), 422, "plays back to"),
    ("a lowered score", bh.edited(new_game(300), 250), 422, "plays back to"),
    ("a score alone", bh.FORMAT.fields(0), 422, "no whole table of discs"),
    ("a game of no frames", bh.edited(new_game(300), 0)[:bh.FORMAT.entries_offset], 422, "its score is 0"),
    ("discs that stand still",
     bh.FORMAT.encode(300, [(bh.KIND.chaser, 300, 300, 30, 0, 0)] + [(bh.KIND.straight, 560, 20, 20, 0, 0)] * 99,
                      [(300, 300)] * 305), 422, "disc 1 starts at (300, 300)"),
    # Forged recordings: a pointer the rules never put off the field keeps
    # clear of every disc, the easy way to any score.
    ("the pointer off the field in one frame", pointer_moved(300, {120}, (-1, 200)), 422,
     "the pointer is off the field in frame 120"),
    ("the pointer off the field in every frame", pointer_moved(300, range(299), (-1000, -1000)), 422,
     "the pointer is off the field in frame 0"),
    ("the pointer off the field in the last frame only", pointer_moved(300, {299}, (700, 0)), 422,
     "the pointer is off the field in frame 299"),
    ("the longest game a file holds", new_game(bh.FORMAT.recorded_frames - bh.FORMAT.trailing_entries), 201, ""),
]


def check_bodies():
    before = len(board.runs())
    for what, body, status, reason in BODIES:
        got, answer = board.submit(body, "bodies")
        assert got == status, (what, got, answer)
        assert status == 201 or reason in answer["error"], (what, answer)
    assert len(board.runs()) == before + sum(1 for case in BODIES if case[2] == 201)


def verify(body):
    path = os.path.join(bh.scratch_folder("discs-board-verify-"), "run.rep")
    with open(path, "wb") as f:
        f.write(body)
    return subprocess.run([os.path.join(bh.BUILD, "discs-replay"), "verify", path], capture_output=True).returncode


def check_corpus():
    """Every file of the fuzz corpus: refused with a reason, or taken, and
    then one the replay checker finds consistent too; the board lives on."""
    for name in sorted(os.listdir(bh.CORPUS)):
        if not name.endswith(".rep"):
            continue
        body = corpus_file(name)
        status, answer = board.submit(body, "corpus")
        assert status in (200, 201, 413, 422), (name, status, answer)
        if status in (200, 201):
            assert verify(body) == 0, name
        elif status == 422:
            assert answer["reason"], name
    assert board.get("/healthz")[0] == 200


PATHS = [
    "/runs/../../etc/passwd.rep",
    "/runs/..%2f..%2fetc%2fpasswd.rep",
    "/%2e%2e/%2e%2e/etc/passwd",
    "/runs/-1.mp4",
    "/runs/-1.rep",
    "/runs/0.rep",
    "/runs/999999999999999999.mp4",
    "/runs/9223372036854775807.rep",
    "/runs/99999999999999999999999999999999.rep",
    "/api/runs/99999999999999999999999999999999",
    "/api/runs/0",
    "/runs/1.rep/../../../etc/passwd",
    "/runs/1.exe",
    "/nothing-here",
]
BAD_QUERIES = ["limit=-1", "limit=abc", "limit=1001", "offset=-5", "limit=1e3", "limit=99999999999999999999"]


def check_paths():
    for path in PATHS:
        status, body, _ = board.get(path)
        assert status in (400, 404), (path, status)
        assert "error" in json.loads(body) and b"root:" not in body, path
    for query in BAD_QUERIES:
        status, body, _ = board.get("/api/runs?" + query)
        assert status == 400 and "error" in json.loads(body), (query, status)


def check_duplicates():
    game = new_game(400)
    first = board.submit(game, "first")
    again = board.submit(game, "second")
    # The same game with other positions in the entries never played.
    tail = bytearray(game)
    tail[-8:] = bh.FORMAT.fields(1, 2)
    third = board.submit(bytes(tail), "third")
    assert first[0] == 201 and again[0] == 200 and third[0] == 200, (first, again, third)
    assert again[1]["id"] == first[1]["id"] == third[1]["id"] and again[1]["name"] == "first"
    assert sum(1 for run in board.runs() if run["id"] == first[1]["id"]) == 1


def check_ranking():
    taken = {score: board.submit(new_game(score), f"rank{score}")[1] for score in (900, 2500, 1600, 2500)}
    runs = board.runs()
    assert [run["rank"] for run in runs] == list(range(1, len(runs) + 1))
    scores = [run["score"] for run in runs]
    assert scores == sorted(scores, reverse=True), scores
    for run in runs:
        assert run["rank"] == json.loads(board.get(f"/api/runs/{run['id']}")[1])["rank"]
    assert taken[2500]["rank"] <= [r["rank"] for r in runs if r["score"] == 2500][-1]
    shown = [(row["id"], int(row["rank"]), int(row["score"])) for row in board.page_rows()]
    assert shown == [(run["id"], run["rank"], run["score"]) for run in runs[:bh.PAGE_RUNS]]
    replay = board.get(f"/runs/{taken[900]['id']}.rep")
    assert replay[0] == 200 and replay[1] == new_game_bytes[900]


new_game_bytes = {}


def check_moderator():
    status, answer = board.submit(new_game(), "to be removed")
    run = answer["id"]
    cases = [({}, 401), ({"Authorization": "Bearer wrong"}, 403), ({"Authorization": "Bearer " + TOKEN[:-1]}, 403),
             ({"Authorization": "Basic " + TOKEN}, 403), ({"Authorization": "Bearer " + TOKEN + "x"}, 403)]
    for headers, expected in cases:
        assert board.request("DELETE", f"/api/runs/{run}", headers=headers)[0] == expected, headers
    assert board.get(f"/api/runs/{run}")[0] == 200
    moderator = {"Authorization": "Bearer " + TOKEN}
    status, body, _ = board.request("DELETE", f"/api/runs/{run}", headers=moderator)
    assert status == 200 and json.loads(body) == {"removed": run}, (status, body)
    assert board.get(f"/api/runs/{run}")[0] == 404 and board.get(f"/runs/{run}.rep")[0] == 404
    assert board.request("DELETE", f"/api/runs/{run}", headers=moderator)[0] == 404
    for method in ("PUT", "PATCH"):
        assert board.request(method, f"/api/runs/{run}", b"x")[0] in (404, 405), method


def check_slow_client():
    """One byte a second: the board closes the connection long before the
    request could be whole."""
    request = b"GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + b"p" * SLOW_CLIENT_BYTES + b"\r\n\r\n"
    with socket.create_connection(("127.0.0.1", board.port)) as s:
        for sent, byte in enumerate(request[:SLOW_CLIENT_BYTES]):
            try:
                s.send(bytes([byte]))
            except OSError:
                break
            if select.select([s], [], [], 1.0)[0]:
                assert s.recv(4096) in (b"", ) or True
                break
        else:
            raise AssertionError("the board waited for a request sent one byte a second")
    assert sent < SLOW_CLIENT_BYTES and board.get("/healthz")[0] == 200


def check_huge_body():
    """A body announced at 100 MB is refused before it is read: the client
    gets its answer after a small part and nothing is stored."""
    before = len(board.runs())
    announced = 100 * 1000 * 1000
    chunk = b"\0" * 65536
    sent = 0
    answer = b""
    with socket.create_connection(("127.0.0.1", board.port), timeout=30) as s:
        s.sendall(b"POST /api/runs?name=huge HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
                  + f"Content-Length: {announced}\r\n\r\n".encode())
        while sent < announced:
            if select.select([s], [], [], 0)[0]:
                break
            try:
                sent += s.send(chunk)
            except OSError:
                break
        while True:
            try:
                got = s.recv(65536)
            except OSError:
                break
            if not got:
                break
            answer += got
    assert answer.startswith(b"HTTP/1.1 413"), answer[:100]
    assert sent < announced // 10, sent
    assert len(board.runs()) == before


def check_rate_limit():
    data = bh.scratch_folder("discs-board-limited-")
    limited = bh.Board(data, args=("--rate-limit", "3"))
    statuses = [limited.submit(new_game(), "eager")[0] for _ in range(5)]
    status, body, headers = limited.request("POST", "/api/runs?name=eager", new_game())
    limited.stop()
    assert statuses[:3] == [201, 201, 201] and statuses[3:] == [429, 429], statuses
    assert status == 429 and "Retry-After" in headers and "error" in json.loads(body)


def check_database_goes_away():
    if pg is None:
        return
    pg.stop()
    try:
        assert board.get("/healthz")[0] == 503
        status, answer = board.submit(new_game(), "while away")
        assert status == 503 and "error" in answer, (status, answer)
        status, body, headers = board.get("/")
        assert status == 503 and "Retry-After" in headers
    finally:
        pg.start()
    assert board.get("/healthz")[0] == 200
    assert board.submit(new_game(), "back again")[0] == 201


# A database that answers but refuses the board's statements, broken under
# the running board and mended again: (what breaks, by database; what mends
# it; what the board's log names; the statuses of a submission, the list
# and the page meanwhile).
STATEMENT_FAULTS = [
    ({"sqlite": "CREATE TRIGGER refuse_runs BEFORE INSERT ON runs BEGIN SELECT RAISE(ABORT, 'no runs today'); END",
      "postgresql": "ALTER TABLE runs ADD CONSTRAINT refuse_runs CHECK (score < 0) NOT VALID"},
     {"sqlite": "DROP TRIGGER refuse_runs", "postgresql": "ALTER TABLE runs DROP CONSTRAINT refuse_runs"},
     {"sqlite": "no runs today", "postgresql": 'violates check constraint "refuse_runs"'}, (500, 200, 200)),
    ({"sqlite": "ALTER TABLE names RENAME TO names_away", "postgresql": "ALTER TABLE names RENAME TO names_away"},
     {"sqlite": "ALTER TABLE names_away RENAME TO names", "postgresql": "ALTER TABLE names_away RENAME TO names"},
     {"sqlite": "no such table: names", "postgresql": 'relation "names" does not exist'}, (500, 200, 200)),
    ({"sqlite": "ALTER TABLE runs RENAME COLUMN score TO points",
      "postgresql": "ALTER TABLE runs RENAME COLUMN score TO points"},
     {"sqlite": "ALTER TABLE runs RENAME COLUMN points TO score",
      "postgresql": "ALTER TABLE runs RENAME COLUMN points TO score"},
     {"sqlite": "no such column: score", "postgresql": 'column "score" does not exist'}, (500, 500, 500)),
]


def check_statement_faults():
    """A statement the database refuses is the board's own fault, not an
    outage: 500 with the database's error in the log, no Retry-After, the
    database still healthy, and nothing of the refused run kept."""
    for breaks, mends, named, statuses in STATEMENT_FAULTS:
        game = new_game()
        bh.sql(pg, board.data, breaks[KIND])
        try:
            submitted, body, headers = board.request("POST", "/api/runs?name=faulty", game)
            assert json.loads(body)["error"] and "Retry-After" not in headers, (named, body, headers)
            listed, page = board.get("/api/runs")[0], board.get("/")
            assert (submitted, listed, page[0]) == statuses, (named[KIND], submitted, listed, page[0])
            assert page[2]["Content-Type"].startswith("text/html"), page[2]
            assert board.get("/healthz")[0] == 200
        finally:
            bh.sql(pg, board.data, mends[KIND])
        assert "a fault, not an outage, of the database: " in board.log_text() and named[KIND] in board.log_text(), named
        status, answer = board.submit(game, "faulty")
        assert status == 201 and "duplicate" not in answer, (named, status, answer)


def check_damaged_values():
    """A row written by hand with a word where the board keeps a number
    (SQLite keeps what it is given) is a fault in what the database holds:
    500 and a line in the log while the row is there, and the board lives
    on."""
    if pg is not None:
        return
    bh.sql(pg, board.data, "INSERT INTO runs (name, score, game_key, submitted_us, address, replay) "
           "VALUES ('damaged', 19000, 'damaged-key', 'yesterday', '127.0.0.1', x'00')")
    try:
        assert [board.get(path)[0] for path in ("/api/runs", "/")] == [500, 500]
    finally:
        bh.sql(pg, board.data, "DELETE FROM runs WHERE game_key = 'damaged-key'")
    assert "no whole number where one belongs" in board.log_text(), board.log_text()[-2000:]
    assert board.get("/api/runs")[0] == 200


def check_database_locked():
    """A lock another client holds past the board's wait is an outage: 503
    with Retry-After and the database's word for it in the log, while what
    the lock does not hold is still read; the run is taken once the lock
    goes."""
    game = new_game()
    with bh.table_locked(pg, board.data, "names"):
        status, body, headers = board.request("POST", "/api/runs?name=locked", game)
        assert status == 503 and "Retry-After" in headers and json.loads(body)["error"], (status, body, headers)
        assert board.get("/api/runs?limit=1")[0] == 200
    said = "database is locked" if pg is None else "canceling statement due to lock timeout"
    assert said in board.log_text(), board.log_text()[-2000:]
    assert board.submit(game, "locked")[0] == 201


def check_database_restarts():
    """PostgreSQL restarted under a board whose pool holds several
    connections: not one of the next GETs fails for a connection of the
    server that went."""
    if pg is None:
        return
    pooled = [threading.Thread(target=board.get, args=("/api/runs",)) for _ in range(8)]
    for t in pooled:
        t.start()
    for t in pooled:
        t.join()
    pg.stop()
    pg.start()
    statuses = [board.get("/api/runs?limit=1")[0] for _ in range(40)]
    assert statuses == [200] * 40, statuses


def check_sigterm():
    """SIGTERM ends the board with status 0 and every run it took is in a
    sound database."""
    runs = len(board.all_runs())
    assert board.stop() == 0
    assert bh.intact(board, pg)
    count = "SELECT COUNT(*) FROM runs"
    assert int(bh.sqlite_value(board.data, count) if pg is None else pg.query(count)) == runs


COMMAND_LINES = [
    # (arguments, status, what standard error or output says)
    (["--help"], 0, "usage: discs-board"),
    (["--version"], 0, "discs-board "),
    (["--bogus"], 2, "unknown option --bogus"),
    (["--rate-limit", "many"], 2, "bad value for --rate-limit"),
    (["--listen", "127.0.0.1:99999"], 2, "bad value for --listen"),
    (["--listen"], 2, "--listen needs a value"),
    (["--data", "/proc/no-such-folder"], 1, "/proc/no-such-folder"),
    (["--db", "/proc/no-such-folder/board.sqlite"], 1, "board.sqlite"),
    (["--moderator-token", "/proc/no-such-token"], 1, "token cannot be read"),
    (["--video-cache", "2X"], 2, "bad value for --video-cache"),
    (["--max-connections", "0"], 2, "bad value for --max-connections"),
]
# (what a token file holds, the status, what standard error says)
TOKEN_FILES = [
    (" \t\r\n", 1, "token is empty"),
    ("two words\n", 1, "token holds a space"),
    ("t\x07ken\n", 1, "token holds a space, a control character"),
]


def check_command_line():
    data = bh.scratch_folder("discs-board-options-")
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        cases = COMMAND_LINES + [(["--listen", f"127.0.0.1:{port}"], 1, "cannot listen")]
        for i, (text, status, said) in enumerate(TOKEN_FILES):
            token = os.path.join(data, f"token{i}")
            with open(token, "w") as f:
                f.write(text)
            cases.append((["--moderator-token", token], status, said))
        for args, status, said in cases:
            alone = args[0] in ("--help", "--version")
            folder = [] if alone else ["--data", os.path.join(data, "d")]
            result = subprocess.run([bh.BOARD, *folder, *args], capture_output=True, text=True, timeout=30)
            assert result.returncode == status and said in result.stdout + result.stderr, (args, result)


DB_SCHEMES = [
    # (--db, the database the board serves, or the status it ends with)
    ("runs.sqlite", "database runs.sqlite"),
    ("a-bare-word", "database a-bare-word"),
    # Nothing listens there: the board serves 503 until a server does.
    ("postgresql://board@127.0.0.1:1/runs", "database PostgreSQL"),
    ("postgres://board@127.0.0.1:1/runs", "database PostgreSQL"),
    ("mysql://board@127.0.0.1/runs", 2),
    ("sqlite:///runs.sqlite", 2),
]


def check_db_schemes():
    """A --db names an SQLite file or a PostgreSQL server, decided in one
    place; any other scheme is refused at once, not opened as a file."""
    for db, outcome in DB_SCHEMES:
        folder = bh.scratch_folder("discs-board-db-")
        if isinstance(outcome, int):
            result = subprocess.run([bh.BOARD, "--data", folder, "--db", db], capture_output=True, text=True,
                                    timeout=30, cwd=folder)
            assert result.returncode == outcome and "bad value for --db" in result.stderr, (db, result)
            assert os.listdir(folder) == [], (db, os.listdir(folder))
            continue
        served = bh.Board(folder, db, cwd=folder)
        assert served.stop() == 0 and outcome in served.log_text(), (db, served.log_text())


def main():
    global board, pg, new_game
    plain = new_game

    def remembered(score=150):
        game = plain(score)
        new_game_bytes.setdefault(score, game)
        return game

    new_game = remembered
    folder = bh.scratch_folder("discs-board-api-")
    token = os.path.join(folder, "token")
    # As an editor may leave it: blanks around the token, a Windows line end.
    with open(token, "w") as f:
        f.write("\t" + TOKEN + " \r\n")
    with bh.database(KIND) as (db, pg):
        board = bh.Board(os.path.join(folder, "data"), db, ("--rate-limit", "0", "--moderator-token", token))
        sys.exit(bh.run_checks([check_command_line, check_names, check_look_alikes, check_claims, check_cut_names, check_bodies, check_corpus, check_paths, check_duplicates, check_ranking,
                       check_moderator, check_slow_client, check_huge_body, check_rate_limit,
                       check_database_goes_away, check_statement_faults, check_damaged_values,
                       check_database_locked, check_database_restarts, check_sigterm, check_db_schemes]))


if __name__ == "__main__":
    main()
