"""What the real game does when it cannot start properly: each missing
asset has its own message (shown in a dialog, read here through a stand-in
xmessage), ends the run with status 1 and stops loading; without a display
it says so on standard error; a missing disc sprite is reported and the
game goes on."""

import os
import subprocess
import sys

from harness import (BUILD, HEIGHT, WIDTH, Game, asset, end_screen, game_screen, run_checks, title_screen,
                     xmessage_stub)


def named_in_message(name):
    return asset(name), f"Could not load {asset(name)}"


# In the order the game loads them.
FATAL = [
    named_in_message("BACKGROUND"),
    named_in_message("POINTER_SPRITE"),
    named_in_message("TITLE_PICTURE"),
    named_in_message("END_PICTURE"),
    (asset("MENU_FONT"), "Could not load font file"),
    (asset("HILITE_SPRITE"), "Could not load the interface hilight particle graphic"),
]


def said(log):
    return [line for line in open(log).read().splitlines() if line] if os.path.exists(log) else []


def traced_run(omit, stub):
    """Runs the game under strace; returns (status, messages, files opened)."""
    folder, log = stub
    game = Game(omit=omit, env={"PATH": folder + ":" + os.environ["PATH"]})
    trace = os.path.join(game.folder, "openat.txt")
    game.kill()  # started plainly by Game; run it traced instead, in the same folder
    result = subprocess.run(["strace", "-f", "-qq", "-e", "trace=openat", "-o", trace, game.exe],
                            cwd=game.folder, env=game.env, capture_output=True, timeout=30)
    opened = open(trace).read()
    return result.returncode, said(log), opened


def missing_assets():
    for i, (path, message) in enumerate(FATAL):
        stub = xmessage_stub()
        status, messages, opened = traced_run({path}, stub)
        assert status == 1, (path, status)
        assert messages == [message], (path, messages)
        for later, _ in FATAL[i + 1:]:
            assert later not in opened, f"{later} was loaded after {path} was missing"


def font_datafile_without_a_font():
    stub_folder, log = xmessage_stub()
    game = Game(env={"PATH": stub_folder + ":" + os.environ["PATH"]})
    game.kill()
    font = game.path(asset("MENU_FONT"))
    os.remove(font)
    subprocess.run(["dat", "-a", "-t", "DATA", font, game.path(asset("BACKGROUND"))],
                   check=True, capture_output=True)
    result = subprocess.run([game.exe], cwd=game.folder, env=game.env, capture_output=True, timeout=30)
    assert result.returncode == 1 and said(log) == ["Could not load FROM Font.dat"], (result, said(log))


def no_display():
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    result = subprocess.run([os.path.join(BUILD, "discs")], cwd=BUILD, env=env, capture_output=True, text=True,
                            timeout=30)
    assert result.returncode == 1, result
    assert result.stderr.startswith(f"Could not set a {WIDTH}x{HEIGHT} window: ") and not result.stdout, result


def missing_disc_sprite():
    stub_folder, log = xmessage_stub()
    game = Game(omit={asset("CHASER_SPRITE")}, env={"PATH": stub_folder + ":" + os.environ["PATH"]})
    try:
        game.wait_for(title_screen, "the title screen")
        game.key("space")
        game.wait_for(lambda s: not title_screen(s), "the menu")
        game.key("Return")
        game.wait_for(game_screen, "a game")
        game.wait_for(end_screen, "the end screen", timeout=120)
        assert said(log) == [f"Error reading {asset('CHASER_SPRITE')}!"], said(log)
        game.answer("n")
        assert game.finish()[0] == 0
    finally:
        game.kill()


def main():
    checks = [missing_assets, font_datafile_without_a_font, no_display, missing_disc_sprite]
    return run_checks(checks)


if __name__ == "__main__":
    sys.exit(main())
