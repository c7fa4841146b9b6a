"""What the real game does when it cannot start properly: each missing
asset has its own message (shown in a dialog, read here through a stand-in
xmessage), ends the run with status 1 and stops loading; without a display
it says so; a missing disc sprite is reported and the game goes on."""

import os
import subprocess
import sys
import tempfile

from harness import BUILD, Game, end_screen, game_screen, run_checks, title_screen, xmessage_stub

# In the order the game loads them.
FATAL = [
    ("gfx/bg.jpg", "Could not load gfx/bg.jpg"),
    ("gfx/MousePointer.bmp", "Could not load gfx/MousePointer.bmp"),
    ("gfx/intro.jpg", "Could not load gfx/intro.jpg"),
    ("gfx/entro.jpg", "Could not load gfx/entro.jpg"),
    ("dat/font.dat", "Could not load font file"),
    ("gfx/hilite.bmp", "Could not load the interface hilight particle graphic"),
]


def said(log):
    return [line for line in open(log).read().splitlines() if line] if os.path.exists(log) else []


def traced_run(omit, stub):
    """Runs the game under strace; returns (status, messages, files opened)."""
    folder, log = stub
    trace = tempfile.mktemp(prefix="discs-trace-")
    game = Game(omit=omit, env={"PATH": folder + ":" + os.environ["PATH"]})
    game.kill()  # started plainly by Game; run it traced instead, in the same folder
    result = subprocess.run(["strace", "-f", "-qq", "-e", "trace=openat", "-o", trace, game.exe],
                            cwd=game.folder, env=game.env, capture_output=True, timeout=30)
    opened = open(trace).read()
    return result.returncode, said(log), opened


def missing_assets():
    for i, (asset, message) in enumerate(FATAL):
        stub = xmessage_stub()
        status, messages, opened = traced_run({asset}, stub)
        assert status == 1, (asset, status)
        assert messages == [message], (asset, messages)
        for later, _ in FATAL[i + 1:]:
            assert later not in opened, f"{later} was loaded after {asset} was missing"


def font_datafile_without_a_font():
    stub_folder, log = xmessage_stub()
    game = Game(env={"PATH": stub_folder + ":" + os.environ["PATH"]})
    game.kill()
    os.remove(game.path("dat/font.dat"))
    subprocess.run(["dat", "-a", "-t", "DATA", game.path("dat/font.dat"), game.path("gfx/bg.jpg")],
                   check=True, capture_output=True)
    result = subprocess.run([game.exe], cwd=game.folder, env=game.env, capture_output=True, timeout=30)
    assert result.returncode == 1 and said(log) == ["Could not load FROM Font.dat"], (result, said(log))


def no_display():
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    result = subprocess.run([os.path.join(BUILD, "discs")], cwd=BUILD, env=env, capture_output=True, text=True,
                            timeout=30)
    assert result.returncode == 1, result
    assert result.stdout.startswith("Could not set a 640x480 window: "), result.stdout


def missing_disc_sprite():
    stub_folder, log = xmessage_stub()
    game = Game(omit={"gfx/pic_orbit.bmp"}, env={"PATH": stub_folder + ":" + os.environ["PATH"]})
    try:
        game.wait_for(title_screen, "the title screen")
        game.key("space")
        game.wait_for(lambda s: not title_screen(s), "the menu")
        game.key("Return")
        game.wait_for(game_screen, "a game")
        game.wait_for(end_screen, "the end screen", timeout=120)
        assert said(log) == ["Error reading gfx/pic_orbit.bmp!"], said(log)
        game.answer("n")
        assert game.finish()[0] == 0
    finally:
        game.kill()


def main():
    checks = [missing_assets, font_datafile_without_a_font, no_display, missing_disc_sprite]
    return run_checks(checks)


if __name__ == "__main__":
    sys.exit(main())
