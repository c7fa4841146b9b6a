"""The real game plays a replay file through to weigh it once per change of
the file, not every time the menu shows it: across showings of the menu an
unchanged file is opened once, a playback opens it once more to load it, and
a file that changed is weighed anew, its new score in the menu. The opens
are counted by the kernel (inotify) on the player's data folder."""

import ctypes
import os
import struct
import sys

from harness import BEST, LAST, Game, run_checks, title_screen, write_game
from harness import MENU
from test_session import main_menu

IN_OPEN = 0x20
# Watched too so that two opens of one file are never the same event twice
# in a row, which the kernel would merge into one.
IN_CLOSE = 0x08 | 0x10
IN_NONBLOCK = os.O_NONBLOCK
EVENT_HEAD = struct.Struct("iIII")
READ_SIZE = 65536


class Opens:
    """The files of a folder opened since the watch began, by name."""

    def __init__(self, folder):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(IN_NONBLOCK)
        assert self.fd >= 0, os.strerror(ctypes.get_errno())
        assert self.libc.inotify_add_watch(self.fd, folder.encode(), IN_OPEN | IN_CLOSE) >= 0, os.strerror(ctypes.get_errno())
        self.counts = {}

    def of(self, name):
        while True:
            try:
                data = os.read(self.fd, READ_SIZE)
            except BlockingIOError:
                break
            offset = 0
            while offset < len(data):
                _, mask, _, length = EVENT_HEAD.unpack_from(data, offset)
                offset += EVENT_HEAD.size
                opened = data[offset:offset + length].rstrip(b"\0").decode()
                offset += length
                if mask & IN_OPEN:
                    self.counts[opened] = self.counts.get(opened, 0) + 1
        return self.counts.get(name, 0)

    def close(self):
        os.close(self.fd)


def menu_then_best_playback(game, last, best):
    """From the title screen: the menu with these scores, the best replay
    played, and the title screen again."""
    game.key("space")
    game.wait_for(main_menu(last, best), f"the menu with Last {last} and Best {best}")
    game.choose(MENU.best_replay)
    game.wait_for(title_screen, "the title screen after the best replay's playback")


def weighed_once_per_change():
    game = Game()
    opens = None
    try:
        write_game(game.replay(LAST), 40)
        write_game(game.replay(BEST), 30)
        opens = Opens(game.replays)
        game.wait_for(title_screen, "the title screen")
        for showing in range(3):
            menu_then_best_playback(game, 40, 30)
            assert opens.of(LAST) == 1, f"showing {showing + 1}: the last replay opened {opens.of(LAST)} times"
            assert opens.of(BEST) == 2 + showing, f"showing {showing + 1}: the best replay opened {opens.of(BEST)} times"

        # Made beside the data folder and moved in, so that only the game's
        # own opens are counted.
        made = game.path("new_last.rep")
        write_game(made, 20)
        os.replace(made, game.replay(LAST))
        menu_then_best_playback(game, 20, 30)
        assert opens.of(LAST) == 2, f"the changed last replay opened {opens.of(LAST)} times in all"
        assert opens.of(BEST) == 5, f"the best replay opened {opens.of(BEST)} times in all"

        game.key("space")
        game.wait_for(main_menu(20, 30), "the menu before Quit")
        assert game.quit_from_menu()[0] == 0
        assert opens.of(LAST) == 2 and opens.of(BEST) == 5, "an unchanged menu opens nothing"
    finally:
        game.kill()
        if opens:
            opens.close()


if __name__ == "__main__":
    sys.exit(run_checks([weighed_once_per_change]))
