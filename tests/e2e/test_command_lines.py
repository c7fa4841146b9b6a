"""The command lines of discs and discs-replay as a player types them:
--help and --version answer on standard output with status 0 (without a
display: the game opens no window for them), an unknown option gets the
usage on standard error and status 2, and a bad value is named."""

import os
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
    (["discs", "--version"], 0, f"discs {VERSION}\n", None),
    (["discs", "--bogus"], USAGE, "", "discs: unknown option --bogus"),
    (["discs", "--help", "--version"], USAGE, "", "discs: unknown option --help"),
    (["discs", "a.rep", "b.rep"], USAGE, "", "discs: more than one file"),
    (["discs", "--", "-odd.rep", "b.rep"], USAGE, "", "discs: more than one file"),
    (["discs", "--scale", "0"], USAGE, "", SCALE_WANTED),
    (["discs", "--scale", "17"], USAGE, "", SCALE_WANTED),
    (["discs", "--scale=2x"], USAGE, "", SCALE_WANTED),
    (["discs", "--fullscreen", "--scale"], USAGE, "", SCALE_WANTED),
]
REPLAY_TOOL = [
    (["discs-replay", "--help"], 0, "usage: discs-replay", None),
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
            assert err_lines[0] == err_first and any(line.startswith("usage:") for line in err_lines), (args, result)


def check_the_games_options():
    answers(DISCS)


def check_the_replay_tools_options():
    answers(REPLAY_TOOL)


def main():
    return run_checks([check_the_games_options, check_the_replay_tools_options])


if __name__ == "__main__":
    sys.exit(main())
