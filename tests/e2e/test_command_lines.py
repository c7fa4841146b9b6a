"""The command lines of discs and discs-replay as a player types them:
--help and --version answer on standard output with status 0 (without a
display: the game opens no window for them), an unknown option or a bad
value is named in one line on standard error, with where the help is and
status 2. What each program says of itself is what its manual page and the
README's tables say."""

import os
import re
import subprocess
import sys

from harness import BUILD, run_checks

VERSION = sys.argv[2]
USAGE = 2
SCALE_WANTED = "discs: --scale needs a whole number from 1 to 16"

# program and arguments, status, what standard output starts with, the first
# line of standard error (None: nothing there)
DISCS = [
    (["discs", "--help"], 0, "usage: discs", None),
    (["discs", "-h"], 0, "usage: discs", None),
    (["discs", "--version"], 0, f"discs {VERSION}\n", None),
    (["discs", "--bogus"], USAGE, "", "discs: unknown option --bogus"),
    (["discs", "--help", "--version"], USAGE, "", "discs: unknown option --help"),
    (["discs", "a.rep", "b.rep"], USAGE, "", "discs: more than one file"),
    (["discs", "--", "-odd.rep", "b.rep"], USAGE, "", "discs: more than one file"),
    (["discs", "--scale", "0"], USAGE, "", SCALE_WANTED),
    (["discs", "--scale", "17"], USAGE, "", SCALE_WANTED),
    (["discs", "--scale=2x"], USAGE, "", SCALE_WANTED),
    (["discs", "--scale=0"], USAGE, "", SCALE_WANTED),
    (["discs", "--board=ftp://board"], USAGE, "", "discs: --board needs an http:// or https:// address"),
    (["discs", "--board=http://127.0.0.1:8080", "--scale=0"], USAGE, "", SCALE_WANTED),
    (["discs", "--fullscreen", "--scale"], USAGE, "", SCALE_WANTED),
]
REPLAY_TOOL = [
    (["discs-replay", "--help"], 0, "usage: discs-replay", None),
    (["discs-replay", "-h"], 0, "usage: discs-replay", None),
    (["discs-replay", "--version"], 0, f"discs-replay {VERSION}\n", None),
    (["discs-replay", "--bogus"], USAGE, "", "discs-replay: unknown option --bogus"),
    (["discs-replay", "verify", "--fast", "game.rep"], USAGE, "", "discs-replay: unknown option --fast"),
    (["discs-replay", "render", "game.rep", "out.gif", "--from", "10", "--to", "5"], USAGE, "",
     "discs-replay: --to is before --from"),
    (["discs-replay", "render", "game.rep", "out.gif", "--to", "-3"], USAGE, "",
     "discs-replay: --to needs a frame number, 0 or more"),
    (["discs-replay", "render", "game.rep", "out.gif", "--slow"], USAGE, "", "discs-replay: unknown option --slow"),
]


def answers(cases):
    env = {name: value for name, value in os.environ.items() if name != "DISPLAY"}
    for args, status, out_start, err_first in cases:
        result = subprocess.run([os.path.join(BUILD, args[0]), *args[1:]], capture_output=True, text=True, env=env,
                                timeout=30)
        err_lines = result.stderr.splitlines()
        assert result.returncode == status and result.stdout.startswith(out_start), (args, result)
        if err_first is None:
            assert not result.stderr, (args, result)
        else:
            assert err_lines == [err_first, f"Try '{args[0]} --help'."], (args, result)


def check_the_games_options():
    answers(DISCS)


def check_the_replay_tools_options():
    answers(REPLAY_TOOL)


# Each with its manual page's section.
PROGRAMS = {"discs": 6, "discs-replay": 6, "discs-board": 8}
README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")


def said_by(*args, env=None):
    return subprocess.run(args, capture_output=True, text=True, check=True, env=env).stdout


def help_options(program):
    """The options --help lists: the first word of each of its option lines."""
    help_text = said_by(os.path.join(BUILD, program), "--help")
    listed = help_text.split("\nOptions:\n", 1)[1].split("\n\n", 1)[0]
    return re.findall(r"^  (--\S+)", listed, re.M)


def manual_section(program, name):
    """A section of the built manual page as man shows it, 80 columns wide."""
    page = said_by("man", "-l", os.path.join(BUILD, "data", f"{program}.{PROGRAMS[program]}"),
                   env=dict(os.environ, MANWIDTH="80"))
    assert f"\n{name}\n" in page, (program, name)
    return re.split(r"\n(?=\S)", page.split(f"\n{name}\n", 1)[1], maxsplit=1)[0]


def check_the_manual_pages_list_every_option_of_help():
    for program in PROGRAMS:
        options = help_options(program)
        assert "--help" in options and "--version" in options, options
        listed = re.findall(r"^       (--\S+)", manual_section(program, "OPTIONS"), re.M)
        assert listed == options, (program, listed, options)


def check_the_readme_tables_are_the_programs_own():
    readme = open(README).read()
    for program in PROGRAMS:
        for table in said_by(os.path.join(BUILD, "manual_page"), "markdown", program).strip().split("\n\n"):
            assert table in readme, f"the README's table is not {program}'s own:\n{table}"


def main():
    return run_checks([check_the_games_options, check_the_replay_tools_options,
                       check_the_manual_pages_list_every_option_of_help, check_the_readme_tables_are_the_programs_own])


if __name__ == "__main__":
    sys.exit(main())
