"""The programs built on the rules library alone load no Allegro, X11 or
SDL library: the rules need no window, no sound and no picture. Read off
what the dynamic loader resolves for each (ldd), and also with no display
to reach."""

import subprocess
import sys

FORBIDDEN = ("liballeg", "libjpgalleg", "libX", "libxcb", "libSDL")


def loaded_libraries(program):
    result = subprocess.run(["ldd", program], capture_output=True, text=True, check=True)
    return [line.split()[0] for line in result.stdout.splitlines() if line.strip()]


def main(programs):
    failed = False
    for program in programs:
        found = [lib for lib in loaded_libraries(program) if lib.startswith(FORBIDDEN)]
        print(f"{'FAIL' if found else 'ok  '} {program}" + (f": {', '.join(found)}" if found else ""))
        failed = failed or bool(found)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
