"""Runs the real discs-board for the tests: on a free loopback port, with a
data folder of the test's own, on SQLite or on a PostgreSQL server the test
starts itself (from Debian's binaries, in a folder of the run, as an
unprivileged user) and stops however it ends. Valid games come from the
end-to-end harness's writer, which the game's rules play back to their
score."""

import atexit
import contextlib
import functools
import html.parser
import http.client
import json
import os
import pwd
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import harness  # noqa: E402
import game_facts  # noqa: E402
from cryptography.hazmat.primitives import serialization  # noqa: E402

BUILD = harness.BUILD
FORMAT = harness.FORMAT
KIND = harness.KIND
BOARD = os.path.join(BUILD, "discs-board")
CORPUS = os.path.join(os.path.dirname(HERE), "fuzz_corpus")
PG_BIN = "/usr/lib/postgresql/15/bin"
# The pipes whose ends tell the watchers that the test is gone.
WATCHED = []
START_WAIT_S = 30
PAGE_RUNS = 100
# The README's nginx site, as the board's package ships it.
README_SITE = os.path.join(os.path.dirname(os.path.dirname(HERE)), "board", "nginx-site.conf")


free_port = harness.free_port


def scratch_folder(prefix):
    return harness.scratch_folder(prefix)


@functools.lru_cache(maxsize=None)
def caught_game(score):
    return game_facts.caught_game(BUILD, score)


def valid_game(score, variant=0):
    """The bytes of a game such as the game records that plays back to its
    score (game_facts caught_game); each variant another game of the same
    score, on other discs."""
    return game_facts.caught_game(BUILD, score, variant)


def valid_games(games):
    """valid_game for each (score, variant) of games, made together."""
    return game_facts.caught_games(BUILD, games)


def signed_headers(key, name, game):
    """The headers of a run signed as the game signs it: the player's public
    key and the signature of the heading, the name and the file."""
    public = key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
    signature = key.sign(b"discs-board run\n" + name.encode() + b"\n" + game)
    return {"X-Discs-Player-Key": public.hex(), "X-Discs-Signature": signature.hex()}


def edited(game, score):
    """The game with its stored score changed, as a cheat would."""
    return FORMAT.fields(score) + game[FORMAT.field_bytes:]


def request_to(port, method, path, body=None, headers=None, timeout=120):
    """A request to a loopback port: the status, the body and the headers."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        connection.request(method, path, body=body, headers=headers or {})
        response = connection.getresponse()
        return response.status, response.read(), dict(response.getheaders())
    finally:
        connection.close()


class PageTable(html.parser.HTMLParser):
    """The rows of the board's page as a browser reads them: each row's id
    and the text of each of its cells."""

    def __init__(self):
        super().__init__()
        self.rows = []
        self.cell = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "tr" and attrs.get("id", "").startswith("run-"):
            self.rows.append({"id": int(attrs["id"][4:])})
        elif tag == "td" and self.rows and "class" in attrs:
            self.cell = attrs["class"]
            self.rows[-1][self.cell] = ""

    def handle_endtag(self, tag):
        if tag == "td":
            self.cell = None

    def handle_data(self, data):
        if self.cell:
            self.rows[-1][self.cell] += data


class Board:
    """A running discs-board; stop() ends it with SIGTERM and returns its
    status."""

    def __init__(self, data, db=None, args=(), preexec=None, program=BOARD, port=None, cwd=None):
        self.port = port or free_port()
        self.data = data
        command = [program, "--listen", f"127.0.0.1:{self.port}", "--data", data, *args]
        if db:
            command += ["--db", db]
        # Beside the data, in a folder removed however the test ends.
        self.log = open(os.path.join(scratch_folder("discs-board-log-"), "board.log"), "ab")
        # A session of its own, so that it can be killed with its renderer.
        self.process = subprocess.Popen(command, stdout=self.log, stderr=self.log, preexec_fn=preexec,
                                        start_new_session=True, cwd=cwd)
        atexit.register(self.kill)
        harness.wait_until(self.healthy, "discs-board to answer", START_WAIT_S, every=0.05, process=self.process,
                           detail=self.log_text)

    def healthy(self):
        """Whether the board answers /healthz, with or without its database."""
        try:
            return self.get("/healthz")[0] in (200, 503)
        except OSError:
            return False

    def log_text(self):
        with open(self.log.name, "rb") as f:
            return f.read().decode(errors="replace")

    def request(self, method, path, body=None, headers=None, timeout=120):
        return request_to(self.port, method, path, body, headers, timeout)

    def get(self, path):
        return self.request("GET", path)

    def submit(self, game, name="player", key=None, signed_name=None):
        """Sends a run, signed with key (an Ed25519 private key) when given,
        over signed_name when given, as a forger would, else over name."""
        path = "/api/runs?name=" + urllib.parse.quote(name, safe="")
        headers = {"Content-Type": "application/octet-stream"}
        if key is not None:
            headers.update(signed_headers(key, name if signed_name is None else signed_name, game))
        status, body, _ = self.request("POST", path, game, headers)
        return status, json.loads(body)

    def runs(self, limit=1000, offset=0):
        status, body, _ = self.get(f"/api/runs?limit={limit}&offset={offset}")
        assert status == 200, (status, body)
        return json.loads(body)["runs"]

    def all_runs(self):
        runs = []
        while True:
            page = self.runs(offset=len(runs))
            runs += page
            if not page:
                return runs

    def page_rows(self):
        status, body, _ = self.get("/")
        assert status == 200, status
        table = PageTable()
        table.feed(body.decode())
        return table.rows

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        return self.process.wait(timeout=60)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def kill_group(self):
        """SIGKILL to the board and the renderers it runs, as systemd stops a
        unit."""
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


def stopped_however_the_test_ends(command):
    """Runs command once this process is gone, however it goes: SIGKILL by
    a test runner's timeout included, which no atexit outlives. A watcher in
    a session of its own waits on a pipe that only this process holds open,
    so that its end is the pipe's. The command must be safe to run again
    after the test's own stop."""
    read_end, write_end = os.pipe()
    # The watcher is no descendant of this process: a test runner that times
    # a test out kills the test's whole tree of processes (CTest does), so
    # the launcher forks it off and ends, leaving it to init.
    subprocess.run([sys.executable, "-c", "import os, subprocess, sys\n"
                    "if os.fork(): os._exit(0)\n"
                    "os.read(0, 1)\n"
                    "subprocess.run(sys.argv[1:])",
                    *command], stdin=read_end, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   start_new_session=True, check=True)
    os.close(read_end)
    # Not inherited by the programs the test starts (os.pipe's ends are
    # not), so that no server of the test keeps its own watcher waiting.
    WATCHED.append(write_end)


class Nginx:
    """Debian's nginx with a site of the README's, on a loopback port of its
    own, run as an unprivileged user (nobody when the test runs as root),
    its files in a folder of the run; stopped however the test ends."""

    def __init__(self, site, port=None):
        self.folder = scratch_folder("discs-nginx-")
        self.port = port or free_port()
        self.as_user = []
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chown(self.folder, nobody.pw_uid, nobody.pw_gid)
            self.as_user = ["runuser", "-u", "nobody", "--"]
        self.conf = write_nginx_conf(self.folder, site)
        self.process = subprocess.Popen([*self.as_user, "nginx", *nginx_arguments(self.folder, self.conf),
                                         "-g", "daemon off;"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        atexit.register(self.stop)
        stopped_however_the_test_ends([*self.as_user, "nginx", *nginx_arguments(self.folder, self.conf), "-s", "stop"])
        harness.wait_until(lambda: harness.answers(self.port), "nginx to answer", START_WAIT_S, every=0.05,
                           process=self.process, detail=lambda: open(os.path.join(self.folder, "error.log")).read())

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)


def write_nginx_conf(folder, site):
    """nginx.conf in folder: the site inside an http block, with every file
    nginx writes kept in the folder."""
    with open(os.path.join(folder, "site.conf"), "w") as f:
        f.write(site)
    temp = os.path.join(folder, "temp")
    os.makedirs(temp, exist_ok=True)
    if os.geteuid() == 0:
        nobody = pwd.getpwnam("nobody")
        os.chown(temp, nobody.pw_uid, nobody.pw_gid)
    conf = os.path.join(folder, "nginx.conf")
    with open(conf, "w") as f:
        f.write(f"""pid {folder}/nginx.pid;
error_log {folder}/error.log;
events {{ worker_connections 1024; }}
http {{
    access_log {folder}/access.log;
    client_body_temp_path {temp}/body;
    proxy_temp_path {temp}/proxy;
    fastcgi_temp_path {temp}/fastcgi;
    uwsgi_temp_path {temp}/uwsgi;
    scgi_temp_path {temp}/scgi;
    include {folder}/site.conf;
}}
""")
    return conf


def nginx_arguments(folder, conf):
    return ["-p", folder, "-c", conf, "-e", os.path.join(folder, "error.log")]


def readme_site(path, port, boards):
    """An nginx site as the README gives it (the file the package ships),
    listening on a loopback port, in front of the boards."""
    with open(path) as f:
        site = f.read()
    servers = "".join(f"    server 127.0.0.1:{board.port};\n" for board in boards)
    site, found = re.subn(r"    server 127\.0\.0\.1:8080;\n", servers, site)
    assert found == 1, site
    site, found = re.subn(r"listen 80;", f"listen 127.0.0.1:{port};", site)
    assert found == 1, site
    return site


class Postgres:
    """A PostgreSQL server of the test's own on a loopback port, run as an
    unprivileged user (nobody when the test runs as root)."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="discs-board-pg-")
        atexit.register(shutil.rmtree, self.folder, ignore_errors=True)
        self.data = os.path.join(self.folder, "cluster")
        self.port = free_port()
        self.as_user = []
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chown(self.folder, nobody.pw_uid, nobody.pw_gid)
            self.as_user = ["runuser", "-u", "nobody", "--"]
        self._run("initdb", "-D", self.data, "-A", "trust", "-U", "board", "--no-sync", "-E", "UTF8")
        atexit.register(self.stop)
        # The server is pg_ctl's daemon, no child of the test's.
        stopped_however_the_test_ends([*self.as_user, os.path.join(PG_BIN, "pg_ctl"), "-D", self.data, "-m",
                                       "immediate", "-w", "stop"])
        self.start()
        self.url = f"postgresql://board@127.0.0.1:{self.port}/postgres"

    def _run(self, tool, *args):
        subprocess.run([*self.as_user, os.path.join(PG_BIN, tool), *args], check=True, cwd=self.folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def start(self):
        # A cluster thrown away with its test, which never loses power: what
        # a commit makes durable is the operating system's to keep, so
        # flushing to disc (fsync, synchronous commits, full pages) would
        # cost every submission time and check nothing. A server stopped
        # fast still writes all it holds.
        durability = "-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
        options = f"-k {self.folder} -p {self.port} -c listen_addresses=127.0.0.1 {durability}"
        self._run("pg_ctl", "-D", self.data, "-o", options, "-l", os.path.join(self.folder, "log"), "-w", "start")

    def stop(self):
        if os.path.exists(os.path.join(self.data, "postmaster.pid")):
            self._run("pg_ctl", "-D", self.data, "-m", "fast", "-w", "stop")

    def intact(self):
        """Whether PostgreSQL's own check finds the tables and indexes sound."""
        self.query("CREATE EXTENSION IF NOT EXISTS amcheck")
        return subprocess.run([*self.as_user, os.path.join(PG_BIN, "pg_amcheck"), "-h", "127.0.0.1", "-p",
                               str(self.port), "-U", "board", "-d", "postgres"], cwd=self.folder,
                              capture_output=True).returncode == 0

    def query(self, sql):
        """One value, by psql."""
        out = subprocess.run([*self.as_user, "psql", "-At", "-h", "127.0.0.1", "-p", str(self.port), "-U", "board",
                              "-d", "postgres", "-c", sql], check=True, capture_output=True, text=True,
                             cwd=self.folder).stdout
        return out.strip()


@contextlib.contextmanager
def database(kind):
    """The --db argument for a fresh database of the kind ("sqlite", the
    default file in the data folder, or "postgresql"), and a way to ask it
    one value."""
    if kind == "sqlite":
        yield None, None
    else:
        server = Postgres()
        try:
            yield server.url, server
        finally:
            server.stop()


@contextlib.contextmanager
def table_locked(pg, data, table):
    """Another client of the board's database holding a write lock until
    the block ends: on table in PostgreSQL (a psql session of its own), on
    the whole file in SQLite."""
    if pg is None:
        connection = sqlite3.connect(os.path.join(data, "board.sqlite"), isolation_level=None)
        connection.execute("BEGIN EXCLUSIVE")
        try:
            yield
        finally:
            connection.execute("ROLLBACK")
            connection.close()
        return
    session = subprocess.Popen([*pg.as_user, "psql", "-qAt", "-h", "127.0.0.1", "-p", str(pg.port), "-U", "board",
                                "-d", "postgres"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                               cwd=pg.folder)
    try:
        session.stdin.write(f"BEGIN; LOCK TABLE {table} IN ACCESS EXCLUSIVE MODE; SELECT 'locked';\n")
        session.stdin.flush()
        assert session.stdout.readline().strip() == "locked"
        yield
    finally:
        session.communicate("ROLLBACK;\n", timeout=30)


def intact(board, pg):
    """Whether the board's database passes its own integrity check."""
    if pg is not None:
        return pg.intact()
    return sqlite_value(board.data, "PRAGMA integrity_check") == "ok"


def sqlite_value(data, sql):
    return subprocess.run(["sqlite3", os.path.join(data, "board.sqlite"), sql], check=True, capture_output=True,
                          text=True).stdout.strip()


# The fill's scores and times, few enough of each for many ties.
FILL_SCORES = 20000
FILL_TIMES = 1000
# The schema's version before the rank tree, which the board then makes
# from the runs there are.
BEFORE_RANK_TREE = 2


def sql(pg, data, statement):
    """What a statement gives, by psql or sqlite3: a line a row, columns
    apart by |."""
    if pg is not None:
        return pg.query(statement)
    return sqlite_value(data, statement)


def fill_runs(pg, data, count, rank_tree=True):
    """count runs straight into the table (scores and times with many
    ties), as a board that came before the rank tree left them: the tree is
    made again by the board's next start. rank_tree=False: into a database
    of a board that has no such tree."""
    runs = (f"SELECT 'fill' || i, (i * 7919) % {FILL_SCORES}, 'fill-key-' || i, 1000000 + (i * 104729) % {FILL_TIMES}, "
            "'127.0.0.1', {blob} FROM {series}")
    if pg is not None:
        runs = runs.format(blob="'\\x00'::bytea", series=f"generate_series(1::bigint, {count}) AS i")
    else:
        runs = "WITH RECURSIVE seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq WHERE i < {0}) ".format(count) + \
            runs.format(blob="x'00'", series="seq")
    sql(pg, data, "INSERT INTO runs (name, score, game_key, submitted_us, address, replay) " + runs)
    if rank_tree:
        sql(pg, data, "DROP TABLE rank_tree")
        sql(pg, data, f"UPDATE board_schema SET version = {BEFORE_RANK_TREE}")


def full_count(pg, data):
    rows = sql(pg, data, "SELECT id, ROW_NUMBER() OVER (ORDER BY score DESC, submitted_us, id) FROM runs")
    """Each run's rank by a count of the whole table."""
    return {int(a): int(b) for a, b in (line.split("|") for line in rows.splitlines())}


run_checks = harness.run_checks
wait_until = harness.wait_until
