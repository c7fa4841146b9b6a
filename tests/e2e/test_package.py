"""The Debian package as CPack makes it from the build, unpacked: what it
holds, what it depends on, and what Debian's and the desktop's own
validators say of it; the replay file type resolved by the desktop's own
tools to the game's two entries, and a file opened with "Race with Discs"
as a file manager opens it: a race that waits for the player. Also a plain
`cmake --install` into a DESTDIR."""

import glob
import os
import re
import shutil
import struct
import subprocess
import sys

from harness import (BUILD, FACTS, Screen, ensure_display, run, run_checks, scratch_folder, title_screen, wait_until,
                     xdotool)
import game_facts  # noqa: E402  (found through the harness's path)

VERSION = sys.argv[2]
MIME_TYPE = "application/x-discs-replay"
ENTRIES = ("discs.desktop", "discs-race.desktop")
RACE_WAITS = "Move the mouse to start"
ICON_FOLDER = re.compile(r"usr/share/icons/hicolor/(\d+)x(\d+)/apps/discs\.png$")
# Everything the package installs lies below one of these.
PACKAGE_FOLDERS = ("usr/games/", "usr/libexec/", "usr/share/games/discs/", "usr/share/applications/",
                   "usr/share/icons/hicolor/", "usr/share/metainfo/", "usr/share/mime/packages/",
                   "usr/share/man/man6/", "usr/share/doc/discs/")

ASSETS = FACTS.assets.values()
scratch = scratch_folder("discs-package-")
run("cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", scratch)
DEB = os.path.join(scratch, f"discs_{VERSION}_amd64.deb")
TREE = os.path.join(scratch, "tree")
run("dpkg-deb", "-x", DEB, TREE)


def files_in(root):
    found = set()
    for folder, _, names in os.walk(root):
        found.update(os.path.relpath(os.path.join(folder, name), root) for name in names)
    return found


def tree(path):
    return os.path.join(TREE, path)


def only(pattern):
    matches = glob.glob(tree(pattern))
    assert len(matches) == 1, f"{pattern}: {matches}"
    return matches[0]


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", header[16:24])


def desktop_values(entry):
    """The keys of a desktop entry's one group."""
    with open(tree(f"usr/share/applications/{entry}")) as f:
        lines = f.read().splitlines()
    assert lines[0] == "[Desktop Entry]" and not any(line.startswith("[") for line in lines[1:]), \
        f"{entry} has a group other than [Desktop Entry]: an action"
    return dict(line.split("=", 1) for line in lines[1:] if "=" in line)


def desktop_value(key):
    values = desktop_values("discs.desktop")
    assert key in values, f"no {key} in the desktop entry"
    return values[key]


def check_the_package_holds_the_game_and_nothing_else():
    files = files_in(TREE)
    for program in ("usr/games/discs", "usr/games/discs-replay", "usr/libexec/discs-replay-render"):
        assert os.access(tree(program), os.X_OK), program
    missing = {f"usr/share/games/discs/{name}" for name in ASSETS} - files
    assert not missing, f"assets missing: {sorted(missing)}"
    for name in ("usr/share/applications/discs.desktop", "usr/share/applications/discs-race.desktop",
                 "usr/share/mime/packages/discs.xml",
                 "usr/share/man/man6/discs.6.gz", "usr/share/man/man6/discs-replay.6.gz",
                 "usr/share/doc/discs/copyright", "usr/share/doc/discs/changelog.gz"):
        assert name in files, name
    only("usr/share/metainfo/*.metainfo.xml")
    stray = [name for name in files if not name.startswith(PACKAGE_FOLDERS)]
    assert not stray, f"not part of the game: {stray}"


def check_each_icon_is_as_large_as_its_folder_says():
    icons = [(name, ICON_FOLDER.match(name)) for name in files_in(TREE) if name.startswith("usr/share/icons/")]
    assert len(icons) >= 4 and all(match for _, match in icons), [name for name, _ in icons]
    for name, match in icons:
        assert png_size(tree(name)) == (int(match[1]), int(match[2])), name


def owner_of(path):
    """The package a file of the system belongs to, under either of its
    names on a merged /usr."""
    for name in (path, os.path.realpath(path)):
        result = subprocess.run(["dpkg", "-S", name], capture_output=True, text=True)
        if result.returncode == 0:
            return result.stdout.split(":")[0]
    raise AssertionError(f"no package holds {path}")


def check_every_library_the_programs_load_is_a_dependency():
    depends = run("dpkg-deb", "-f", DEB, "Depends").decode()
    packages = {entry.split()[0] for entry in depends.split(",")}
    for program in ("usr/games/discs", "usr/games/discs-replay", "usr/libexec/discs-replay-render"):
        needed = re.findall(r"NEEDED\s+(\S+)", run("objdump", "-p", tree(program)).decode())
        loaded = dict(re.findall(r"^\s*(\S+) => (/\S+)", run("ldd", tree(program)).decode(), re.M))
        for library in needed:
            owner = owner_of(loaded[library])
            assert owner in packages, f"{program} loads {library} of {owner}, not in Depends: {depends}"


def validates(*command):
    result = subprocess.run(command, capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr


def check_lintian_finds_no_error():
    validates("lintian", "--fail-on", "error", DEB)


def check_the_desktop_entry_and_metainfo_validate():
    for entry in ENTRIES:
        validates("desktop-file-validate", tree(f"usr/share/applications/{entry}"))
    validates("appstreamcli", "validate", "--no-net", only("usr/share/metainfo/*.metainfo.xml"))
    with open(only("usr/share/metainfo/*.metainfo.xml")) as f:
        metainfo = f.read()
    assert "<launchable type=\"desktop-id\">discs.desktop</launchable>" in metainfo
    assert f"<release version=\"{VERSION}\" date=" in metainfo, "no release information"
    # The project has no web address: none is named, and none made up.
    fields = run("dpkg-deb", "-f", DEB).decode()
    with open(tree("usr/share/doc/discs/copyright")) as f:
        copyright_file = f.read()
    for what, text in (("metainfo", metainfo), ("control", fields), ("copyright", copyright_file)):
        assert "example.org" not in text and "Homepage:" not in text, f"an address that does not exist in {what}"
    assert "<url" not in metainfo and "<screenshot" not in metainfo, metainfo


def check_a_replay_file_opens_with_the_game():
    mime = os.path.join(scratch, "mime")
    os.makedirs(os.path.join(mime, "packages"))
    shutil.copy(tree("usr/share/mime/packages/discs.xml"), os.path.join(mime, "packages"))
    result = subprocess.run(["update-mime-database", "-V", mime], capture_output=True, text=True)
    assert "error" not in (result.stdout + result.stderr).lower(), result.stdout + result.stderr
    with open(os.path.join(mime, "globs2")) as f:
        assert f":{MIME_TYPE}:*.rep\n" in f.read()
    # The game's entry opens a file as discs FILE; the racing one, for a
    # file manager's Open With, races it and is no launcher's: nothing of
    # either runs without a file.
    game, race = (desktop_values(entry) for entry in ENTRIES)
    assert game["Exec"] == "discs %f" and "NoDisplay" not in game, game
    assert race["Name"] == "Race with Discs" and race["Exec"] == "discs --challenge %f", race
    assert race["NoDisplay"] == "true", race
    for values in (game, race):
        assert MIME_TYPE in values["MimeType"].split(";"), values


def installed_share():
    """The package's share folder with the caches a package's triggers make
    (the MIME database, the desktop database), as XDG_DATA_DIRS, and an
    environment for the desktop's tools that sees it alone."""
    share = os.path.join(scratch, "share")
    if not os.path.isdir(share):
        shutil.copytree(tree("usr/share"), share, symlinks=True)
        run("update-mime-database", os.path.join(share, "mime"))
        run("update-desktop-database", os.path.join(share, "applications"))
    home = os.path.join(scratch, "home")
    env = dict(os.environ, XDG_DATA_DIRS=share, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CONFIG_DIRS=os.path.join(home, "etc"),
               HOME=home, XDG_CURRENT_DESKTOP="X-Generic", PATH=tree("usr/games") + ":" + os.environ["PATH"])
    env.pop("DE", None)
    return share, env


def check_the_desktop_resolves_replay_files_to_the_game():
    share, env = installed_share()
    with open(os.path.join(share, "applications", "mimeinfo.cache")) as f:
        cached = dict(line.strip().split("=", 1) for line in f if "=" in line)
    assert set(cached.get(MIME_TYPE, "").strip(";").split(";")) == set(ENTRIES), cached
    replay = os.path.join(scratch, "friend.rep")
    with open(replay, "wb") as f:
        f.write(game_facts.caught_game(BUILD, 1))
    said = run("xdg-mime", "query", "filetype", replay, env=env).decode().strip()
    assert said == MIME_TYPE, said
    said = run("xdg-mime", "query", "default", MIME_TYPE, env=env).decode().strip()
    assert said in ENTRIES, said
    said = run("gio", "mime", MIME_TYPE, env=env).decode()
    registered = said.split("Registered applications:")[1].split("Recommended applications:")[0].split()
    assert set(ENTRIES) <= set(registered), said


def check_race_with_discs_opens_a_race_that_waits():
    """The racing entry launched on a file as a file manager launches it:
    the game's window waits on the race's first frame; Escape goes to the
    title and Escape again quits."""
    ensure_display()
    share, env = installed_share()
    replay = os.path.join(scratch, "friend.rep")
    os.makedirs(env["XDG_DATA_HOME"], exist_ok=True)
    xdotool("mousemove", 1, 1)
    # The game launched holds what gio hands it: a file, not a pipe run()
    # would wait on until the game ends.
    log_path = os.path.join(scratch, "race.log")
    with open(log_path, "w") as log:
        subprocess.run(["gio", "launch", os.path.join(share, "applications", "discs-race.desktop"), replay],
                       env=dict(env, SDL_AUDIODRIVER="dummy"), stdout=log, stderr=log, check=True)

    def windows():
        return subprocess.run(["xdotool", "search", "--name", "^Discs$"], capture_output=True, text=True).stdout.split()

    def showing(predicate):
        """The game's window when what it shows is as predicate asks, else None."""
        ids = windows()
        if not ids:
            return None
        info = run("xwininfo", "-id", ids[-1]).decode()
        fields = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
        x, y = int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"])
        crop = ["-crop", f"{FACTS.screen.width}x{FACTS.screen.height}+{x}+{y}", "-depth", "8"]
        return ids[-1] if predicate(Screen(run("import", "-window", "root", *crop, "rgb:-"))) else None

    def log():
        with open(log_path) as f:
            return f.read()

    window = wait_until(lambda: showing(lambda screen: screen.find_text(RACE_WAITS) is not None),
                        "a race waiting for the player in a window", timeout=20, every=0.2, detail=log)
    # Escape leaves the race for the title screen, and Escape there the game.
    xdotool("key", "--window", window, "Escape")
    wait_until(lambda: showing(title_screen), "the title screen after the race", timeout=10, every=0.2)
    xdotool("key", "--window", window, "Escape")
    wait_until(lambda: not windows(), "the game to quit", timeout=10, every=0.2)


def check_the_manual_pages_read_without_warnings():
    for page in ("discs", "discs-replay"):
        result = subprocess.run(["man", "--warnings", "-l", tree(f"usr/share/man/man6/{page}.6.gz")],
                                capture_output=True, text=True, env=dict(os.environ, MANWIDTH="80"))
        assert result.returncode == 0 and not result.stderr, f"{page}: {result.stderr}"
        assert f"Discs {VERSION}" in result.stdout, page


def check_cmake_install_follows_prefix_and_destdir():
    root = os.path.join(scratch, "destdir")
    run("cmake", "--install", BUILD, "--prefix", "/opt/discs", env=dict(os.environ, DESTDIR=root))
    files = files_in(os.path.join(root, "opt/discs"))
    assert {"bin/discs", "bin/discs-replay"} <= files, sorted(files)
    assert {f"share/discs/{name}" for name in ASSETS} <= files
    assert {f"share/applications/{entry}" for entry in ENTRIES} <= files


def main():
    return run_checks([
        check_the_package_holds_the_game_and_nothing_else,
        check_each_icon_is_as_large_as_its_folder_says,
        check_every_library_the_programs_load_is_a_dependency,
        check_lintian_finds_no_error,
        check_the_desktop_entry_and_metainfo_validate,
        check_a_replay_file_opens_with_the_game,
        check_the_desktop_resolves_replay_files_to_the_game,
        check_race_with_discs_opens_a_race_that_waits,
        check_the_manual_pages_read_without_warnings,
        check_cmake_install_follows_prefix_and_destdir,
    ])


if __name__ == "__main__":
    sys.exit(main())
