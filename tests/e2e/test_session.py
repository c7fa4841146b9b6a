"""A whole session of the real game in a real window, read off the screen at
every step: title, menu, a game, the end screen, playbacks, Quit."""

import os
import sys
import time

from harness import (BEST, BUILD, FACTS, FORMAT, HEIGHT, LAST, WIDTH, Game, asset, end_screen, game_screen,
                     replay_tool, run_checks, title_screen)
from harness import MENU

FONT = os.path.join(BUILD, asset("MENU_FONT"))
FONT_HEIGHT = int(os.popen(f"{BUILD}/text_mask X {FONT} | wc -l").read())
# Play, Last Replay, Best Replay, Quit, Challenge Best, Scores.
MENU_ENTRIES = len(vars(MENU))
ENTRY_Y = [150 + int(FONT_HEIGHT * i * 1.5) for i in range(MENU_ENTRIES)]


def main_menu(last, best):
    names = ["Play", f"Last Replay (Score {last})", f"Best Replay (Score {best})", "Quit"]
    return lambda screen: all(screen.shows_text(name, y, FONT, strictness=0.85) for name, y in zip(names, ENTRY_Y))


def menu_up(screen):
    """Whether the main menu shows, whatever its scores say."""
    return screen.shows_text("Play", ENTRY_Y[MENU.play], FONT, strictness=0.85)


def quits_from_title(game, last, best):
    """From the title screen: the menu with the given stored scores, Quit,
    and the game ends as usual."""
    game.key("space")
    game.wait_for(main_menu(last, best), "the menu before Quit")
    status, out, err = game.quit_from_menu()
    assert status == 0, (status, out, err)


def band_at(screen):
    """Index of the menu entry whose row the highlight particles cover."""
    def lit(y):
        return sum(1 for row in range(y, min(y + 30, HEIGHT)) for x in list(range(0, 150)) + list(range(490, WIDTH))
                   if max(screen.pixel(x, row)) > 40)
    counts = [lit(y) for y in ENTRY_Y]
    best = max(range(len(counts)), key=counts.__getitem__)
    assert counts[best] > 20 and all(c < counts[best] / 4 for i, c in enumerate(counts) if i != best), counts
    return best


def band_at_or_none(screen):
    try:
        return band_at(screen)
    except AssertionError:
        return None


def sixteen_bit(screen):
    """A 16-bit picture shown on a 24-bit display has at most 32 levels of
    red and blue and 64 of green."""
    reds = {screen.rgb[i] for i in range(0, len(screen.rgb), 3)}
    greens = {screen.rgb[i] for i in range(1, len(screen.rgb), 3)}
    return len(reds) <= 32 and len(greens) <= 64


MOVES = 3
MOVE_INTERVAL = 0.2


def play_until_caught(game, move=None, timeout=30):
    """From the menu with Play selected: a game, parked until the chasing disc
    catches the pointer; returns the end screen's shown score. A slow run
    (under memcheck) may first see the game when it has already ended."""
    game.key("Return")
    if move:
        # Before any look at the screen, which on a busy machine can take
        # longer than the chasing disc needs to cross the field (1.4 s at
        # the least): the game has begun a few frames after the key. A move
        # that reaches the X server while the game re-centres the mouse is
        # taken back by the re-centring, so the move is made a few times.
        for _ in range(MOVES):
            time.sleep(MOVE_INTERVAL)
            game.move(*move)
    game.wait_for(lambda s: game_screen(s) or end_screen(s), "a game", timeout)
    screen = game.wait_for(end_screen, "the end screen", timeout=120 + timeout)
    assert screen.shows_text(FACTS.end_screen.prompt, FACTS.end_screen.prompt_y)
    return screen.read_number("Final Score: ", FACTS.end_screen.score_y)


def watch_playback(game, timeout=30):
    """Reads the score line of a playback until the title screen returns;
    returns the last score seen (None when the playback was over before a
    look at it)."""
    game.wait_for(lambda s: game_screen(s) or title_screen(s), "the playback", timeout)
    last_seen = None
    while True:
        screen = game.screen()
        if title_screen(screen):
            return last_seen
        if game_screen(screen):
            last_seen = screen.read_number("Score: ", 10) or last_seen
        assert game.proc.poll() is None, "the game ended during a playback"


def ends_near(last_seen, score):
    # The last frame shows score - 1; screenshots come some frames apart (a
    # few hundred milliseconds on a busy machine).
    return last_seen is not None and score - 100 <= last_seen <= score - 1


def whole_session():
    game = Game()
    try:
        x, y, width, height = game.window()
        assert (width, height) == (WIDTH, HEIGHT), (width, height)
        title = game.wait_for(title_screen, "the title screen")
        assert sixteen_bit(title)

        game.key("space")
        game.wait_for(main_menu(0, 0), "the first menu")
        game.wait_for(lambda s: band_at_or_none(s) == 0, "the highlight on the first entry")

        first = play_until_caught(game, move=(-100, 0))
        score1, _, entries = FORMAT.read(game.replay(LAST))
        assert first == score1, (first, score1)
        assert len(entries) == FORMAT.entries_for_score(score1)
        steps = [entries[k][0] - entries[k - 1][0] for k in range(1, score1)]
        assert -100 in steps, ("the pointer followed the mouse", [s for s in steps if s])
        assert all(0 <= ex <= FACTS.pointer.max_x and 0 <= ey <= FACTS.pointer.max_y for ex, ey in entries[:score1])
        assert replay_tool("verify", game.replay(LAST))[0] == 0

        game.answer("y")
        game.wait_for(title_screen, "the title screen after Y")
        game.key("space")
        game.wait_for(main_menu(score1, score1), "the menu with the stored scores")

        game.key("Down")
        # Once the old entry's particles have faded, within their lifetime.
        game.wait_for(lambda s: band_at_or_none(s) == 1, "the highlight on the second entry")
        game.key("Return")
        seen = watch_playback(game)
        assert ends_near(seen, score1), (seen, score1)

        game.key("space")
        game.wait_for(main_menu(score1, score1), "the menu")
        second = play_until_caught(game)
        game.answer("r")
        seen = watch_playback(game)
        score2 = FORMAT.read(game.replay(LAST))[0]
        assert second == score2 and ends_near(seen, score2), (second, score2, seen)

        quits_from_title(game, score2, max(score1, score2))

        best = FORMAT.read(game.replay(BEST))[0]
        assert best == max(score1, score2)
        for name in (LAST, BEST):
            size = os.path.getsize(game.replay(name))
            assert size == FORMAT.size(FORMAT.read(game.replay(name)).score)
            assert replay_tool("verify", game.replay(name))[0] == 0
    finally:
        game.kill()


if __name__ == "__main__":
    sys.exit(run_checks([whole_session]))
