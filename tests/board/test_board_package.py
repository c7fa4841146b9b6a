"""The scoreboard as an operator gets it: the discs-board package CPack
makes beside the game's, unpacked (what it holds, lintian, its unit by
systemd's own checks, its manual page), the board from the two packages
making a video with the game's renderer, both nginx sites of the README
accepted by nginx -t (the TLS one with a certificate made here), and the
board's component of `cmake --install`.

    test_board_package.py BUILD VERSION"""

import glob
import os
import re
import shutil
import subprocess
import sys

import board_harness as bh

VERSION = sys.argv[2]
ROOT = os.path.dirname(os.path.dirname(bh.HERE))
README = os.path.join(ROOT, "README.md")
SITES = [os.path.join(ROOT, "board", name) for name in ("nginx-site.conf", "nginx-site-tls.conf")]
UNIT = "usr/lib/systemd/system/discs-board.service"
DOC = "usr/share/doc/discs-board/"
BOARD_FILES = {"usr/sbin/discs-board", UNIT, "usr/share/man/man8/discs-board.8.gz", DOC + "README.md",
               DOC + "copyright", DOC + "changelog.gz", DOC + "examples/nginx-site.conf",
               DOC + "examples/nginx-site-tls.conf"}

scratch = bh.scratch_folder("discs-board-package-")
subprocess.run(["cpack", "--config", os.path.join(bh.BUILD, "CPackConfig.cmake"), "-B", scratch], check=True,
               capture_output=True)
BOARD_DEB = os.path.join(scratch, f"discs-board_{VERSION}_amd64.deb")
GAME_DEB = os.path.join(scratch, f"discs_{VERSION}_amd64.deb")
TREE = os.path.join(scratch, "tree")
for deb in (BOARD_DEB, GAME_DEB):
    subprocess.run(["dpkg-deb", "-x", deb, TREE], check=True)


def said(*command, env=None):
    result = subprocess.run(command, capture_output=True, text=True, env=env)
    return result.returncode, result.stdout + result.stderr


def files_in(deb):
    listing = subprocess.run(["dpkg-deb", "-c", deb], check=True, capture_output=True, text=True).stdout
    return {line.split()[-1][2:] for line in listing.splitlines() if not line.startswith("d")}


def check_the_package_holds_the_board_and_its_papers():
    assert files_in(BOARD_DEB) == BOARD_FILES, sorted(files_in(BOARD_DEB) ^ BOARD_FILES)
    fields = {name: said("dpkg-deb", "-f", BOARD_DEB, name)[1].strip() for name in ("Depends", "Section")}
    assert f"discs (= {VERSION})" in fields["Depends"] and "libpq5" in fields["Depends"], fields
    assert fields["Section"] == "web", fields


def check_lintian_finds_no_warning():
    status, out = said("lintian", "--fail-on", "warning", BOARD_DEB)
    assert status == 0, out


def check_systemd_accepts_the_unit():
    # systemd's own units beside it, for the targets it names.
    root = os.path.join(scratch, "root")
    shutil.copytree(TREE, root)
    for unit in glob.glob("/lib/systemd/system/*.target") + glob.glob("/lib/systemd/system/*.slice"):
        shutil.copy(unit, os.path.join(root, "usr/lib/systemd/system"))
    env = dict(os.environ, MANPATH=os.path.join(root, "usr/share/man"))
    status, out = said("systemd-analyze", "verify", f"--root={root}", os.path.join(root, UNIT), env=env)
    assert status == 0 and not out.strip(), out
    status, out = said("systemd-analyze", "security", "--offline=true", os.path.join(root, UNIT))
    level = re.search(r"Overall exposure level for discs-board.service: ([\d.]+) (\w+)", out)
    assert status == 0 and level and level[2] == "OK", out


def check_the_manual_page_reads_without_warnings():
    status, out = said("man", "--warnings", "-l", os.path.join(TREE, "usr/share/man/man8/discs-board.8.gz"),
                       env=dict(os.environ, MANWIDTH="80"))
    assert status == 0 and f"Discs {VERSION}" in out and "--trusted-proxy" in out, out


def check_the_packaged_board_renders_with_the_games_renderer():
    data = os.path.join(bh.scratch_folder("discs-board-packaged-"), "data")
    board = bh.Board(data, args=("--rate-limit", "0"), program=os.path.join(TREE, "usr/sbin/discs-board"))
    try:
        status, run = board.submit(bh.valid_game(100))
        assert status == 201, run
        status, body, _ = board.get(f"/runs/{run['id']}.mp4")
        assert status == 200 and body[4:8] == b"ftyp", (status, body[:200])
    finally:
        assert board.stop() == 0
    assert "no video" not in board.log_text(), board.log_text()


def nginx_accepts(site):
    folder = bh.scratch_folder("discs-nginx-check-")
    conf = bh.write_nginx_conf(folder, site)
    status, out = said("nginx", "-t", *bh.nginx_arguments(folder, conf))
    assert status == 0 and "test is successful" in out, out


def check_nginx_accepts_both_sites_of_the_readme():
    readme = open(README).read()
    for site in SITES:
        assert open(site).read() in readme, f"{site} is not the README's"
    nginx_accepts(open(SITES[0]).read())
    folder = bh.scratch_folder("discs-tls-")
    cert, key = os.path.join(folder, "board.pem"), os.path.join(folder, "board.key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                    "/CN=board.example.org", "-keyout", key, "-out", cert], check=True, capture_output=True)
    tls = open(SITES[1]).read()
    tls = tls.replace("/etc/ssl/certs/board.example.org.pem", cert)
    tls = tls.replace("/etc/ssl/private/board.example.org.key", key)
    assert cert in tls and key in tls, tls
    nginx_accepts(tls)


def check_the_board_component_installs_beside_the_game():
    root = os.path.join(scratch, "destdir")
    env = dict(os.environ, DESTDIR=root)
    for component in ([], ["--component", "board"]):
        subprocess.run(["cmake", "--install", bh.BUILD, "--prefix", "/usr/local", *component], check=True,
                       capture_output=True, env=env)
    prefix = os.path.join(root, "usr/local")
    for name in ("sbin/discs-board", "bin/discs-replay", "lib/systemd/system/discs-board.service",
                 "share/man/man8/discs-board.8.gz"):
        assert os.path.exists(os.path.join(prefix, name)), name
    # The board finds the renderer in the bin beside its sbin.
    data = os.path.join(bh.scratch_folder("discs-board-installed-"), "data")
    board = bh.Board(data, program=os.path.join(prefix, "sbin/discs-board"))
    assert board.stop() == 0
    assert "no video" not in board.log_text(), board.log_text()


if __name__ == "__main__":
    sys.exit(bh.run_checks([
        check_the_package_holds_the_board_and_its_papers,
        check_lintian_finds_no_warning,
        check_systemd_accepts_the_unit,
        check_the_manual_page_reads_without_warnings,
        check_the_packaged_board_renders_with_the_games_renderer,
        check_nginx_accepts_both_sites_of_the_readme,
        check_the_board_component_installs_beside_the_game,
    ]))
