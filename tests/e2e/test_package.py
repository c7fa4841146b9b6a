"""The Debian package as CPack makes it from the build, unpacked: what it
holds, what it depends on, and what Debian's and the desktop's own
validators say of it. Also a plain `cmake --install` into a DESTDIR."""

import glob
import os
import re
import shutil
import struct
import subprocess
import sys

from harness import BUILD, FACTS, run, run_checks, scratch_folder

VERSION = sys.argv[2]
MIME_TYPE = "application/x-discs-replay"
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


def desktop_value(key):
    with open(tree("usr/share/applications/discs.desktop")) as f:
        for line in f:
            if line.startswith(key + "="):
                return line.strip().split("=", 1)[1]
    raise AssertionError(f"no {key} in the desktop entry")


def check_the_package_holds_the_game_and_nothing_else():
    files = files_in(TREE)
    for program in ("usr/games/discs", "usr/games/discs-replay", "usr/libexec/discs-replay-render"):
        assert os.access(tree(program), os.X_OK), program
    missing = {f"usr/share/games/discs/{name}" for name in ASSETS} - files
    assert not missing, f"assets missing: {sorted(missing)}"
    for name in ("usr/share/applications/discs.desktop", "usr/share/mime/packages/discs.xml",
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
    validates("desktop-file-validate", tree("usr/share/applications/discs.desktop"))
    validates("appstreamcli", "validate", "--no-net", only("usr/share/metainfo/*.metainfo.xml"))
    with open(only("usr/share/metainfo/*.metainfo.xml")) as f:
        assert "<launchable type=\"desktop-id\">discs.desktop</launchable>" in f.read()


def check_a_replay_file_opens_with_the_game():
    mime = os.path.join(scratch, "mime")
    os.makedirs(os.path.join(mime, "packages"))
    shutil.copy(tree("usr/share/mime/packages/discs.xml"), os.path.join(mime, "packages"))
    result = subprocess.run(["update-mime-database", "-V", mime], capture_output=True, text=True)
    assert "error" not in (result.stdout + result.stderr).lower(), result.stdout + result.stderr
    with open(os.path.join(mime, "globs2")) as f:
        assert f":{MIME_TYPE}:*.rep\n" in f.read()
    assert MIME_TYPE in desktop_value("MimeType").split(";")
    assert re.fullmatch(r"discs %[fFuU]", desktop_value("Exec")), desktop_value("Exec")
    # A file manager offers the race beside opening the file.
    with open(tree("usr/share/applications/discs.desktop")) as f:
        entry = f.read()
    assert "Race" in desktop_value("Actions").split(";"), desktop_value("Actions")
    assert "[Desktop Action Race]\nName=Race this replay\nExec=discs --challenge %f\n" in entry, entry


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
    assert "share/applications/discs.desktop" in files


def main():
    return run_checks([
        check_the_package_holds_the_game_and_nothing_else,
        check_each_icon_is_as_large_as_its_folder_says,
        check_every_library_the_programs_load_is_a_dependency,
        check_lintian_finds_no_error,
        check_the_desktop_entry_and_metainfo_validate,
        check_a_replay_file_opens_with_the_game,
        check_the_manual_pages_read_without_warnings,
        check_cmake_install_follows_prefix_and_destdir,
    ])


if __name__ == "__main__":
    sys.exit(main())
