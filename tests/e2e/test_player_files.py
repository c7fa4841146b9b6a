"""Where the real game keeps the player's files: an installed game (a
DESTDIR install of the build) started from the PATH-like outside of any
build, storing into the data folder of its own HOME and moving an older
version's settings file into its settings folder; the old replay files
of a build tree moved into the data folder at the first start and still
there for a rebuilt tree; and a data folder that cannot be made, said in the
window once while the game plays on. The installed game's window as the
desktop reads it: class, title, process and every icon size."""

import os
import shutil
import subprocess
import sys

from harness import BEST, BUILD, FORMAT, HEIGHT, LAST, Game, run, run_checks, scratch_folder, title_screen, write_game
from harness import FACTS
from test_session import main_menu, play_until_caught

NOT_STORED = "Games will not be stored:"
SETTINGS = FACTS.files.settings
# The rows below the title screen's words, where a notice goes.
NOTICE_ROWS = range(400, HEIGHT - 8)

scratch = scratch_folder("discs-player-files-")


def installed_tree():
    """The build installed as a package installs it, under a DESTDIR."""
    root = os.path.join(scratch, "root")
    run("cmake", "--install", BUILD, "--prefix", "/usr", env=dict(os.environ, DESTDIR=root))
    return root


def files_below(folder):
    return sorted(os.path.relpath(os.path.join(at, name), folder)
                  for at, _, names in os.walk(folder) for name in names)


def shows_line(screen, text):
    return any(screen.shows_text(text, y) for y in NOTICE_ROWS)


def quit_through_menu(game, last, best):
    """From the title screen: the menu with these scores, then Quit; returns
    what the game printed."""
    game.key("space")
    game.wait_for(main_menu(last, best), f"the menu with scores {last} and {best}")
    status, out, err = game.quit_from_menu()
    assert status == 0, (status, out, err)
    return out


def a_game_shown(game, last, best):
    """From the title screen: the menu with these scores, then a game until
    caught; back to the title screen with Y. Returns the shown score."""
    game.key("space")
    game.wait_for(main_menu(last, best), f"the menu with scores {last} and {best}")
    score = play_until_caught(game)
    game.answer("y")
    game.wait_for(title_screen, "the title screen after Y")
    return score


def what_the_desktop_reads(window, root, pid):
    """The window's title in UTF-8, its process and every installed icon
    size, pixel for pixel with its alpha."""
    said = run("xprop", "-id", window, "_NET_WM_NAME", "_NET_WM_PID", "WM_CLIENT_MACHINE").decode().splitlines()
    assert said[0] == '_NET_WM_NAME(UTF8_STRING) = "Discs"' and said[1] == f"_NET_WM_PID(CARDINAL) = {pid}", said
    assert said[2] == f'WM_CLIENT_MACHINE(STRING) = "{os.uname().nodename}"', said
    icons = os.path.join(root, "usr/share/icons/hicolor")
    for size in sorted(os.listdir(icons)):
        side = size.split("x")[0]
        shown = run("convert", "pam:-", "-depth", "8", "rgba:-", input=run(os.path.join(BUILD, "window_icon"), window,
                                                                            side))
        installed = run("convert", os.path.join(icons, size, "apps/discs.png"), "-depth", "8", "rgba:-")
        assert shown == installed, f"the window's {size} icon is not the installed one"


def check_an_installed_game_keeps_its_replays_in_its_home():
    root = installed_tree()
    tree_before = files_below(root)
    home = os.path.join(scratch, "home")
    elsewhere = os.path.join(scratch, "elsewhere")
    kept = os.path.join(home, ".local/share/discs")
    os.makedirs(kept)
    os.makedirs(elsewhere)
    # An older version's settings, in the data folder.
    with open(os.path.join(kept, SETTINGS), "w") as f:
        f.write("scale=1\n")
    game = Game(folder=elsewhere, program=os.path.join(root, "usr/games/discs"),
                env={"HOME": home, "XDG_DATA_HOME": "", "XDG_CONFIG_HOME": ""})
    try:
        game.wait_for(title_screen, "the title screen")
        window = game.window_id()
        wm_class = run("xprop", "-id", window, "WM_CLASS").decode()
        with open(os.path.join(root, "usr/share/applications/discs.desktop")) as f:
            startup_class = [line.split("=", 1)[1].strip() for line in f if line.startswith("StartupWMClass=")]
        assert startup_class and wm_class.strip().endswith(f'"{startup_class[0]}", "{startup_class[0]}"'), wm_class
        icon = run("convert", "ppm:-", "-depth", "8", "rgb:-", input=run(os.path.join(BUILD, "window_icon"), window))
        drawn = run("convert", "-background", "black", os.path.join(BUILD, "icons/discs.xpm"), "-flatten",
                    "-depth", "8", "rgb:-")
        assert icon == drawn, "the window's icon is not the game's"
        what_the_desktop_reads(window, root, game.proc.pid)

        score = a_game_shown(game, 0, 0)
        out = quit_through_menu(game, score, score)
    finally:
        game.kill()
    settings = os.path.join(home, ".config/discs", SETTINGS)
    assert f"Moved {os.path.join(kept, SETTINGS)} to {settings}" in out.splitlines(), out
    assert open(settings).read() == "scale=1\n" and not os.path.exists(os.path.join(kept, SETTINGS))
    assert FORMAT.read(os.path.join(kept, LAST)).score == score
    assert FORMAT.read(os.path.join(kept, BEST)).score == score
    made = os.path.dirname(settings)
    assert os.stat(made).st_mode & 0o777 == 0o700, oct(os.stat(made).st_mode)
    tool = subprocess.run([os.path.join(root, "usr/games/discs-replay"), "verify", os.path.join(kept, LAST)],
                          capture_output=True, text=True)
    assert tool.returncode == 0, tool
    assert not os.listdir(elsewhere), "nothing in the working folder"
    assert files_below(root) == tree_before, "the installed tree changed"


def check_a_build_trees_old_replays_move_into_the_data_folder_once():
    build = os.path.join(scratch, "build")
    os.makedirs(build)
    for name, score in ((LAST, 40), (BEST, 66)):
        write_game(os.path.join(build, name), score)
    old = {name: open(os.path.join(build, name), "rb").read() for name in (LAST, BEST)}
    data_home = os.path.join(scratch, "data")
    game = Game(folder=build, env={"XDG_DATA_HOME": data_home})
    try:
        game.wait_for(title_screen, "the title screen")
        out = quit_through_menu(game, 40, 66)
    finally:
        game.kill()
    for name in (LAST, BEST):
        assert open(game.replay(name), "rb").read() == old[name], name
        assert not os.path.exists(os.path.join(build, name)), name
        assert f"Moved {os.path.join(build, name)} to {game.replay(name)}" in out.splitlines(), out

    shutil.rmtree(build)
    rebuilt = Game(env={"XDG_DATA_HOME": data_home})
    try:
        rebuilt.wait_for(title_screen, "the title screen of the rebuilt tree")
        assert not quit_through_menu(rebuilt, 40, 66), "nothing moved the second time"
    finally:
        rebuilt.kill()


def check_a_data_folder_that_cannot_be_made_is_said_once_and_the_game_plays():
    data_home = os.path.join(scratch, "blocked")
    os.makedirs(data_home)
    with open(os.path.join(data_home, "discs"), "w") as f:
        f.write("a file where the data folder would be\n")
    reason = f"{data_home}/discs is not a folder"
    game = Game(env={"XDG_DATA_HOME": data_home})
    try:
        first = game.wait_for(lambda s: shows_line(s, NOT_STORED), "the notice on the title screen")
        assert shows_line(first, reason), "the notice says why"
        score = a_game_shown(game, 0, 0)
        assert score is not None and score > 0
        again = game.screen()
        assert title_screen(again) and not shows_line(again, NOT_STORED), "said once only"
        quit_through_menu(game, 0, 0)
    finally:
        game.kill()
    assert files_below(data_home) == ["discs"], "nothing was written beside it"


def main():
    return run_checks([
        check_an_installed_game_keeps_its_replays_in_its_home,
        check_a_build_trees_old_replays_move_into_the_data_folder_once,
        check_a_data_folder_that_cannot_be_made_is_said_once_and_the_game_plays,
    ])


if __name__ == "__main__":
    sys.exit(main())
