"""discs-replay info and verify load no library but the C++ runtime: none
of the drawing, window, sound, network or encoding libraries that render
needs, which the render program alone loads. Read off what the dynamic
loader loads while each command runs (LD_DEBUG), for the longest game a
file holds; and render, run the same way, still writes its file."""

import glob
import os
import re
import subprocess
import sys
import tempfile

import game_facts

BUILD = os.path.abspath(sys.argv[1])
TOOL = os.path.join(BUILD, "discs-replay")
FACTS = game_facts.load(BUILD)
# The C library and the C++ runtime, by the names of their files, and the
# sanitizers' runtimes, which a sanitizer build links into every program.
RUNTIME = re.compile(r"^(libc|libm|libstdc\+\+|libgcc_s|libasan|libubsan)\.so(\.\d+)*$")
LOADED = re.compile(r"\bfile=(\S+) \[\d+\];\s+(?:needed by|dynamically loaded by)")


def loaded_libraries(folder, *args):
    """The libraries the loader loads while the tool runs with args, and
    its exit status."""
    trace = os.path.join(folder, "trace")
    env = dict(os.environ, LD_DEBUG="files", LD_DEBUG_OUTPUT=trace)
    result = subprocess.run([TOOL, *args], env=env, capture_output=True)
    names = set()
    for path in glob.glob(trace + ".*"):
        with open(path) as f:
            names |= {os.path.basename(name) for name in LOADED.findall(f.read())}
        os.remove(path)
    return names, result.returncode


def main():
    failed = False
    with tempfile.TemporaryDirectory() as folder:
        game = os.path.join(folder, "longest.rep")
        with open(game, "wb") as f:
            f.write(game_facts.caught_game(BUILD, FACTS.replay.recorded_frames - FACTS.replay.trailing_entries))
        for command in ("info", "verify"):
            names, status = loaded_libraries(folder, command, game)
            extra = sorted(name for name in names if not RUNTIME.match(name))
            ok = status == 0 and names and not extra
            print(f"{'ok  ' if ok else 'FAIL'} {command}: status {status}, loaded {', '.join(sorted(names))}")
            failed = failed or not ok
        out = os.path.join(folder, "run.gif")
        names, status = loaded_libraries(folder, "render", game, out, "--to", "10")
        ok = status == 0 and os.path.getsize(out) > 0 and any(name.startswith("liballeg") for name in names)
        print(f"{'ok  ' if ok else 'FAIL'} render: status {status}, the drawing library loaded for it")
        failed = failed or not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
