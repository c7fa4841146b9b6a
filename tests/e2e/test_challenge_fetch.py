"""discs --challenge URL against a server of the test's own on loopback,
with a good challenge.rep already in the data folder: an answer of HTML, a
body cut short, a body that stops coming and a replay that holds no game
each leave challenge.rep as it was, byte for byte, and the game says why on
standard error and in its window, and ends with status 2 at a key; a valid replay replaces it and is raced. A request to
quit (SIGINT, SIGTERM, SIGHUP, SIGQUIT) while the fetch waits ends the game
with status 0 and one short line, challenge.rep again as it was; and
SIGQUIT during a game ends it as SIGTERM does, with status 0."""

import http.server
import os
import signal
import sys
import threading
import time

from harness import BUILD, Game, game_screen, run_in_turn, scratch_folder, title_screen
from harness import FACTS
import game_facts  # noqa: E402  (found through the harness's path)

CHALLENGE = FACTS.files.challenge
CANNOT_FETCH = "This race could not be fetched:"
CANNOT_PLAY = 2
# Longer than the game waits for a fetch (BOARD_TIMEOUT_S).
STALL_S = 8
VALID = game_facts.caught_game(BUILD, 300)
OLD = game_facts.caught_game(BUILD, 120)


class Answers(http.server.BaseHTTPRequestHandler):
    """/runs/NAME.rep: what each name stands for."""

    def log_message(self, *args):
        pass

    def send(self, body, length=None, content_type="application/octet-stream"):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        name = os.path.basename(self.path).removesuffix(".rep")
        if name == "html":
            self.send(b"<!doctype html><html><body><h1>Welcome</h1><p>Nothing to see here.</p></body></html>\n" * 2,
                      content_type="text/html")
        elif name == "cut":
            self.send(VALID[:len(VALID) // 2], length=len(VALID))
        elif name == "short":
            self.send(VALID[:len(VALID) // 2])
        elif name == "zeros":
            self.send(bytes(4096))
        elif name == "slow":
            self.send_response(200)
            self.send_header("Content-Length", str(len(VALID)))
            self.end_headers()
            self.wfile.write(VALID[:100])
            self.wfile.flush()
            time.sleep(STALL_S)
        elif name == "valid":
            self.send(VALID)
        else:
            self.send_error(404)


class Server:
    def __init__(self):
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Answers)
        self.httpd.daemon_threads = True
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, name):
        return f"http://127.0.0.1:{self.httpd.server_address[1]}/runs/{name}.rep"

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def game_with_old_challenge(url):
    folder = scratch_folder("discs-fetch-")
    os.makedirs(os.path.join(folder, "data", "discs"))
    with open(os.path.join(folder, "data", "discs", CHALLENGE), "wb") as f:
        f.write(OLD)
    return Game(folder=folder, args=("--challenge", url), env={"SDL_AUDIODRIVER": "dummy"})


def challenge_bytes(game):
    with open(game.replay(CHALLENGE), "rb") as f:
        return f.read()


FAILED_FETCHES = [
    # name on the server, what standard error says after "cannot fetch URL: "
    ("html", "what it sent cannot be raced: not a replay recorded by this game"),
    ("cut", ""),
    ("short", "what it sent is cut short"),
    ("zeros", "what it sent cannot be raced: not a replay recorded by this game: its score is 0"),
    ("slow", ""),
    ("gone", "The board refused it: it answered 404"),
]


def failed_fetches_leave_the_old_file(server):
    for name, said in FAILED_FETCHES:
        game = game_with_old_challenge(server.url(name))
        try:
            game.wait_for(lambda s: s.find_text(CANNOT_FETCH) is not None, f"why {name} was not fetched",
                          timeout=STALL_S + 20)
            game.key("space")
            status, _, err = game.finish()
        finally:
            game.kill()
        assert status == CANNOT_PLAY, (name, status, err)
        assert f"cannot fetch {server.url(name)}: {said}" in err and len(err.splitlines()) == 1, (name, err)
        assert challenge_bytes(game) == OLD, (name, "challenge.rep as it was")
    return ", ".join(name for name, _ in FAILED_FETCHES)


def a_valid_run_replaces_it(server):
    game = game_with_old_challenge(server.url("valid"))
    try:
        game.window()
        game.wait_for(game_screen, "the race")
        assert challenge_bytes(game) == VALID
    finally:
        game.kill()


QUIT_SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT]


def a_signal_during_the_fetch_ends_it(server):
    for number in QUIT_SIGNALS:
        game = game_with_old_challenge(server.url("slow"))
        try:
            time.sleep(1)
            assert game.proc.poll() is None, "still fetching"
            game.proc.send_signal(number)
            status, out, err = game.finish(timeout=STALL_S)
        finally:
            game.kill()
        assert status == 0 and out == "" and err == "discs: asked to quit before the race began\n", (number, status, err)
        assert challenge_bytes(game) == OLD, (number, "challenge.rep as it was")
    return ", ".join(signal.Signals(n).name for n in QUIT_SIGNALS)


def sigquit_in_a_game_quits(_):
    """SIGQUIT asks the game to quit as SIGTERM does."""
    game = Game(env={"SDL_AUDIODRIVER": "dummy"})
    try:
        game.wait_for(title_screen, "the title screen")
        game.proc.send_signal(signal.SIGQUIT)
        status, _, err = game.finish()
    finally:
        game.kill()
    assert status == 0, (status, err)


def main():
    server = Server()
    try:
        return run_in_turn([failed_fetches_leave_the_old_file, a_valid_run_replaces_it,
                            a_signal_during_the_fetch_ends_it, sigquit_in_a_game_quits], server)
    finally:
        server.stop()


if __name__ == "__main__":
    sys.exit(main())
