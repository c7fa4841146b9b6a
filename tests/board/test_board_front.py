"""discs-board's front door as a raw socket meets it: requests that could
be taken for two (each 400 and the connection closed), heads past their
bounds (431), a chunked body that never ends (413 with the board's memory
unchanged), a head trickled past the request's deadline, idle connections
closed, thousands of connections held while another client is answered, the
oldest idle closed first past --max-connections, and the conventions of
HTTP (304s, ranges, 405 with Allow, OPTIONS, Vary, the access log)."""

import gzip
import json
import os
import re
import resource
import select
import socket
import sys
import threading
import time

import board_harness as bh

HOST = b"Host: 127.0.0.1\r\n"
SMUGGLED = b"GET /smuggled HTTP/1.1\r\n" + HOST + b"\r\n"
SUBMIT = b"POST /api/runs?name=front HTTP/1.1\r\n" + HOST
IDLE_CONNECTIONS = 2000
# The board's bounds, as its front sets them.
IDLE_S = 5
REQUEST_S = 10
HEAD_FIELDS = 64
HEAD_BYTES = 16 * 1024
# The chunked flood: 4 KB chunks without pause, up to this much if the
# board never stops it.
FLOOD_CHUNK = 4096
FLOOD_MOST = 8 * 1024 * 1024
MEMORY_SLACK_KB = 4 * 1024

# (what, bytes sent) each answered 400 and closed, the request after them
# never served.
SMUGGLING = [
    ("Content-Length with chunked",
     SUBMIT + b"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"),
    ("chunked with Content-Length",
     SUBMIT + b"Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n"),
    ("two different Content-Lengths", SUBMIT + b"Content-Length: 0\r\nContent-Length: 5\r\n\r\nhello"),
    ("a list of two lengths", SUBMIT + b"Content-Length: 0, 5\r\n\r\nhello"),
    ("an unknown transfer coding", SUBMIT + b"Transfer-Encoding: gzip\r\n\r\n0\r\n\r\n"),
    ("chunked, then another coding", SUBMIT + b"Transfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n"),
    ("chunked twice", SUBMIT + b"Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"),
    ("a request line of two spaces", b"GET  /healthz HTTP/1.1\r\n" + HOST + b"\r\n"),
    ("a request line without a version", b"GET /healthz\r\n" + HOST + b"\r\n"),
    ("a request line of three words", b"FOO BAR BAZ\r\n" + HOST + b"\r\n"),
    ("a version that is not HTTP", b"GET /healthz HTTX/1.1\r\n" + HOST + b"\r\n"),
    ("lines ended by LF alone", b"GET /healthz HTTP/1.1\n" + HOST[:-2] + b"\n\n"),
    ("a space before a field's colon", b"GET /healthz HTTP/1.1\r\nHost : 127.0.0.1\r\n\r\n"),
    ("no Host", b"GET /healthz HTTP/1.1\r\n\r\n"),
    ("two Hosts", b"GET /healthz HTTP/1.1\r\n" + HOST + HOST + b"\r\n"),
    ("a target that is no path", b"GET healthz HTTP/1.1\r\n" + HOST + b"\r\n"),
    ("a chunk size that is no number", SUBMIT + b"Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n"),
]


def fields(count):
    return b"".join(b"X-Field-%d: %d\r\n" % (i, i) for i in range(count))


# (what, bytes sent, status, whether the board closes after it)
BOUNDS = [
    ("64 fields", b"GET /healthz HTTP/1.1\r\n" + HOST + fields(HEAD_FIELDS - 1) + b"\r\n", 200, False),
    ("65 fields", b"GET /healthz HTTP/1.1\r\n" + HOST + fields(HEAD_FIELDS) + b"\r\n", 431, True),
    ("a head of 17 KB", b"GET /healthz HTTP/1.1\r\n" + HOST + b"X-Big: " + b"b" * (HEAD_BYTES + 1024) + b"\r\n\r\n",
     431, True),
    ("a line of 1 MB", b"GET /healthz HTTP/1.1\r\n" + HOST + b"X-Big: " + b"b" * (1 << 20) + b"\r\n\r\n", 431, True),
    ("a length past the largest replay", SUBMIT + b"Content-Length: %d\r\n\r\n" % (bh.FORMAT.max_bytes + 1), 413,
     True),
    ("a length of 20 digits", SUBMIT + b"Content-Length: 99999999999999999999\r\n\r\n", 400, True),
    ("chunked, a whole small body", b"GET /healthz HTTP/1.1\r\n" + HOST + b"Transfer-Encoding: chunked\r\n\r\n"
     b"5\r\nhello\r\n0\r\n\r\n", 200, False),
    ("one chunk past the largest replay", SUBMIT + b"Transfer-Encoding: chunked\r\n\r\n%x\r\n" % (
        bh.FORMAT.max_bytes + 1), 413, True),
    ("an expectation other than 100-continue", SUBMIT + b"Expect: the-moon\r\nContent-Length: 1\r\n\r\n", 417, True),
]


def exchange(port, data, wait=15):
    """The bytes sent at once; what came back before the board closed or
    `wait` passed, and whether it closed."""
    with socket.create_connection(("127.0.0.1", port), timeout=wait) as s:
        try:
            s.sendall(data)
        except OSError:
            pass
        return read_until_closed(s, wait)


def read_until_closed(s, wait):
    got = b""
    deadline = time.monotonic() + wait
    while time.monotonic() < deadline:
        s.settimeout(max(0.01, deadline - time.monotonic()))
        try:
            chunk = s.recv(65536)
        except socket.timeout:
            return got, False
        except ConnectionResetError:
            return got, True
        if not chunk:
            return got, True
        got += chunk
    return got, False


def status_of(answer):
    return int(answer.split(b" ", 2)[1]) if answer.startswith(b"HTTP/1.1 ") else None


def check_smuggling():
    for what, data in SMUGGLING:
        answer, closed = exchange(board.port, data + SMUGGLED, wait=REQUEST_S + 5)
        assert status_of(answer) == 400 and closed, (what, answer[:200], closed)
        assert len(re.findall(rb"HTTP/1\.1 \d{3} ", answer)) == 1, (what, answer)
    assert "/smuggled" not in board.log_text()


def check_bounds():
    for what, data, status, closes in BOUNDS:
        answer, closed = exchange(board.port, data, wait=1 if not closes else REQUEST_S + 5)
        assert status_of(answer) == status and closed == closes, (what, answer[:300], closed)
    assert board.get("/healthz")[0] == 200


def memory_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


def check_chunked_flood():
    """4 KB chunks without pause, on three connections at once: each is
    answered 413 soon after the largest replay and the board's memory
    stays where it was."""
    before = memory_kb(board.process.pid)
    chunk = b"%x\r\n" % FLOOD_CHUNK + b"\0" * FLOOD_CHUNK + b"\r\n"
    results = []

    def flood():
        with socket.create_connection(("127.0.0.1", board.port), timeout=15) as s:
            s.sendall(SUBMIT + b"Transfer-Encoding: chunked\r\n\r\n")
            sent = 0
            while sent < FLOOD_MOST and not select.select([s], [], [], 0)[0]:
                try:
                    sent += s.send(chunk)
                except OSError:
                    break
            answer, _ = read_until_closed(s, 15)
            results.append((status_of(answer), sent))

    floods = [threading.Thread(target=flood) for _ in range(3)]
    for t in floods:
        t.start()
    for t in floods:
        t.join()
    after = memory_kb(board.process.pid)
    for status, sent in results:
        assert status == 413 and sent < FLOOD_MOST // 2, results
    assert after - before < MEMORY_SLACK_KB, (before, after)


def check_deadlines():
    """A head trickled a short line at a time is cut off 10 s after its
    first byte (408, closed) although bytes keep coming; a keep-alive
    connection left idle is closed after 5 s. Both at once."""
    outcome = {}

    def trickle():
        with socket.create_connection(("127.0.0.1", board.port), timeout=30) as s:
            start = time.monotonic()
            s.sendall(b"GET /healthz HTTP/1.1\r\n" + HOST)
            line = 0
            while time.monotonic() - start < REQUEST_S * 3:
                if select.select([s], [], [], 0.25)[0]:
                    break
                try:
                    s.sendall(b"X-%d: v\r\n" % line)
                except OSError:
                    break
                line += 1
            answer, closed = read_until_closed(s, 5)
            outcome["trickle"] = (status_of(answer), closed, time.monotonic() - start)

    def idle():
        with socket.create_connection(("127.0.0.1", board.port), timeout=30) as s:
            s.sendall(b"GET /healthz HTTP/1.1\r\n" + HOST + b"\r\n")
            first = s.recv(65536)
            start = time.monotonic()
            answer, closed = read_until_closed(s, IDLE_S * 3)
            outcome["idle"] = (status_of(first), answer, closed, time.monotonic() - start)

    threads = [threading.Thread(target=trickle), threading.Thread(target=idle)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    status, closed, took = outcome["trickle"]
    assert status == 408 and closed and REQUEST_S - 1 < took < REQUEST_S + 4, outcome
    status, answer, closed, took = outcome["idle"]
    assert status == 200 and answer == b"" and closed and IDLE_S - 1 < took < IDLE_S + 3, outcome


def more_files(count):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < count + 256:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, count + 256), hard))


def open_idle(port, count, partial_every=2):
    """Connections that say nothing, or half a request line."""
    held = []
    for i in range(count):
        s = socket.create_connection(("127.0.0.1", port), timeout=10)
        if i % partial_every == 1:
            s.sendall(b"GET /heal")
        held.append(s)
    return held


def check_idle_crowd():
    """2,000 connections held open, half of them trickling a request:
    another client's /healthz and submission are answered meanwhile."""
    more_files(IDLE_CONNECTIONS)
    held = open_idle(board.port, IDLE_CONNECTIONS)
    try:
        status, _, _ = board.request("GET", "/healthz", timeout=IDLE_S)
        submitted, answer = board.submit(bh.valid_game(200, 9001), "crowd")
        assert status == 200 and submitted == 201, (status, submitted, answer)
        # Still held by the board: none of them closed yet.
        poll = select.poll()
        for s in held:
            poll.register(s, select.POLLIN)
        assert poll.poll(0) == [], "the board closed some"

    finally:
        for s in held:
            s.close()


def check_connection_limit():
    """Past --max-connections the connection idle longest is closed for
    the new one."""
    limited = bh.Board(bh.scratch_folder("discs-board-limit-") + "/data", args=("--max-connections", "20"))
    held = []
    try:
        for _ in range(20):
            held.append(socket.create_connection(("127.0.0.1", limited.port), timeout=10))
            time.sleep(0.02)  # each idle longer than the next
        status, _, _ = limited.request("GET", "/healthz", timeout=IDLE_S)
        closed = [i for i, s in enumerate(held) if select.select([s], [], [], 0.2)[0] and s.recv(1) == b""]
        assert status == 200 and closed == [0], (status, closed)
    finally:
        for s in held:
            s.close()
        limited.stop()


def headers_of(answer):
    head = answer.split(b"\r\n\r\n", 1)[0].decode()
    return {k.lower(): v for k, v in (line.split(": ", 1) for line in head.split("\r\n")[1:])}


def check_conventions():
    run = board.submit(bh.valid_game(300, 9002), "conventions")[1]["id"]
    for path in (f"/runs/{run}.rep", f"/runs/{run}.mp4"):
        status, body, headers = board.get(path)
        assert status == 200, (path, status)
        tag, modified = headers["ETag"], headers["Last-Modified"]
        assert headers["Cache-Control"] == "public, max-age=31536000, immutable", headers
        assert headers["Accept-Ranges"] == "bytes", headers
        size = len(body)
        cases = [
            # (request headers, status, body expected)
            ({"If-None-Match": tag}, 304, b""),
            ({"If-None-Match": f'"other", W/{tag}'}, 304, b""),
            ({"If-None-Match": '"other"'}, 200, body),
            ({"If-Modified-Since": modified}, 304, b""),
            ({"If-Modified-Since": "Thu, 01 Jan 1970 00:00:00 GMT"}, 200, body),
            ({"Range": "bytes=0-9"}, 206, body[:10]),
            ({"Range": "bytes=-5"}, 206, body[-5:]),
            ({"Range": f"bytes={size - 3}-"}, 206, body[-3:]),
            ({"Range": f"bytes={size}-"}, 416, None),
            ({"Range": "bytes=0-1,5-6"}, 200, body),
            ({"Range": "bytes=0-9", "If-Range": '"other"'}, 200, body),
            ({"Range": "bytes=0-9", "If-Range": tag}, 206, body[:10]),
        ]
        for asked, expected, content in cases:
            got, answer, answered = board.request("GET", path, headers=asked)
            assert got == expected, (path, asked, got)
            assert content is None or answer == content, (path, asked, len(answer))
            if got == 206:
                assert answered["Content-Range"].endswith(f"/{size}"), answered
        head = board.request("HEAD", path)
        assert head[0] == 200 and head[1] == b"" and head[2]["Content-Length"] == str(size), head[2]
    methods = [
        # (method, path, status, what Allow holds)
        ("PUT", "/api/runs", 405, "POST"),
        ("PATCH", f"/api/runs/{run}", 405, "DELETE"),
        ("TRACE", "/", 405, "GET"),
        ("POST", "/healthz", 405, "GET"),
        ("OPTIONS", "/api/runs", 204, "POST"),
        ("OPTIONS", f"/runs/{run}.mp4", 204, "HEAD"),
        ("OPTIONS", "/nothing-here", 404, None),
    ]
    for method, path, status, allowed in methods:
        got, _, headers = board.request(method, path)
        assert got == status, (method, path, got)
        assert allowed is None or allowed in headers["Allow"].split(", "), (method, path, headers)
    for path in ("/", "/api/runs", "/healthz"):
        plain = board.get(path)
        packed = board.request("GET", path, headers={"Accept-Encoding": "gzip"})
        assert plain[2]["Vary"] == "Accept-Encoding" == packed[2]["Vary"], path
        if packed[2].get("Content-Encoding") == "gzip":
            assert gzip.decompress(packed[1]) == plain[1], path
    assert board.request("GET", "/", headers={"Accept-Encoding": "gzip"})[2]["Content-Encoding"] == "gzip"
    robots, favicon = board.get("/robots.txt"), board.get("/favicon.ico")
    assert robots[0] == 200 and b"User-agent" in robots[1], robots
    assert favicon[0] == 200 and favicon[1][:4] == b"\0\0\1\0" and b"PNG" in favicon[1][:64], favicon[:2]


LOG_LINE = re.compile(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z) 127\.0\.0\.1 GET /healthz\?from=log 200 \d+ "
                      r"[\d.]+ms \"front test/1\.0 %22quoted%22\" ([0-9a-f]+)$", re.M)


def check_access_log():
    status, _, headers = board.request("GET", "/healthz?from=log",
                                       headers={"User-Agent": 'front test/1.0 "quoted"'})
    # The line is written once the answer is sent, a moment after the
    # client has it.
    bh.wait_until(lambda: LOG_LINE.findall(board.log_text()), "the request's line in the access log", 5, every=0.05)
    lines = LOG_LINE.findall(board.log_text())
    assert status == 200 and [line[1] for line in lines] == [headers["X-Request-Id"]], lines
    given = board.request("GET", "/healthz", headers={"X-Request-Id": "proxy-id.42"})[2]
    assert given["X-Request-Id"] == "proxy-id.42", given


def main():
    global board
    board = bh.Board(bh.scratch_folder("discs-board-front-") + "/data", args=("--rate-limit", "0"))
    try:
        result = bh.run_checks([check_smuggling, check_bounds, check_chunked_flood, check_deadlines,
                                check_idle_crowd, check_connection_limit, check_conventions, check_access_log])
    finally:
        assert board.stop() == 0
    sys.exit(result)


if __name__ == "__main__":
    main()
