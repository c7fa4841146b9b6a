"""The game's layers in the order the build holds them (src/CMakeLists.txt):
each library links only layers below its own, compiles with no include root
of a layer above it and none of src/ as a whole, and only the platform and
what stands on it link the display, sound and network libraries. The
programs that need no display (the board, the rules' fuzzer) reach no layer
that has one. Read from the build's own target graph (layer_graph.txt,
written by CMake as it generates the build).

    test_layers.py BUILD_DIR SOURCE_DIR            the build's graph
    test_layers.py BUILD_DIR SOURCE_DIR --reaches  the check itself: each
        reach above a layer, put into the build's graph, is caught
    test_layers.py BUILD_DIR SOURCE_DIR --cycles   no two modules of src/
        (a header and its source) use each other, however indirectly
    test_layers.py BUILD_DIR SOURCE_DIR --loop     the screens reach the
        platform and the clock only through their loop (screens/screen_loop):
        no other file of src/screens includes a platform header or reads
        the clock, and the loop's header, which every screen includes, no
        platform header either: what it hands the screens is defined below
    test_layers.py BUILD_DIR SOURCE_DIR --loop-reaches  that check catching
        each way round the loop, put into the screens' own files
"""

import glob
import os
import re
import sys

LAYERS = ["rules", "system", "files", "platform", "pictures", "screens", "game"]
RANK = {f"discs_{layer}": rank for rank, layer in enumerate(LAYERS)}
PLATFORM_RANK = LAYERS.index("platform")
DEVICE_LIBRARIES = {"PkgConfig::ALLEGRO", "PkgConfig::JPGALLEG", "PkgConfig::SDL2_MIXER", "PkgConfig::X11",
                    "PkgConfig::CURL"}
# Programs with no display: the layer they may reach at most. discs-replay
# itself (info, verify) reads files; its renderer is a program of its own.
HIGHEST_LAYER_OF = {"board_core": "system", "discs-board": "system", "replay_fuzzer": "rules", "discs-replay": "files"}


def read_graph(path):
    graph = {}
    with open(path) as lines:
        for line in lines:
            target, kind, items = line.rstrip("\n").split("\t")
            graph.setdefault(target, {})[kind] = [item for item in items.split(";") if item]
    return graph


def reached(graph, target):
    seen, todo = set(), [target]
    while todo:
        for item in graph.get(todo.pop(), {}).get("links", []):
            if item not in seen:
                seen.add(item)
                todo.append(item)
    return seen


def layer_of_root(path, build_dir):
    parent, layer = os.path.split(os.path.normpath(path))
    return layer if parent == os.path.join(build_dir, "layers") and layer in LAYERS else None


def layer_faults(graph, build_dir, source_dir):
    faults = []
    src = os.path.join(source_dir, "src")
    for library, rank in RANK.items():
        links = graph[library]["links"]
        faults += [f"{library} links {item}, a layer not below it" for item in links if RANK.get(item, -1) >= rank]
        if rank < PLATFORM_RANK:
            faults += [f"{library} reaches {item}" for item in reached(graph, library) & DEVICE_LIBRARIES]
        for folder in graph[library]["includes"]:
            layer = layer_of_root(folder, build_dir)
            if layer and LAYERS.index(layer) > rank:
                faults.append(f"{library} compiles with the headers of {layer}, a layer above it")
            if os.path.normpath(folder).startswith(src):
                faults.append(f"{library} compiles with {folder}, which holds every layer")
    for program, highest in HIGHEST_LAYER_OF.items():
        too_high = [item for item in reached(graph, program) if RANK.get(item, -1) > LAYERS.index(highest)]
        faults += [f"{program} reaches {item}, above {highest}" for item in sorted(too_high)]
        faults += [f"{program} reaches {item}" for item in sorted(reached(graph, program) & DEVICE_LIBRARIES)]
    return faults


# Each a reach above a layer: (what it does, the target, the graph entry, the
# item added to it).
REACHES = [
    ("files links the screens", "discs_files", "links", "discs_screens"),
    ("rules link the system", "discs_rules", "links", "discs_system"),
    ("a layer links itself", "discs_pictures", "links", "discs_pictures"),
    ("files link Allegro", "discs_files", "links", "PkgConfig::ALLEGRO"),
    ("the board links the platform", "board_core", "links", "discs_platform"),
    ("the rules' fuzzer links the files", "replay_fuzzer", "links", "discs_files"),
    ("the replay tool links the platform", "discs-replay", "links", "discs_platform"),
    ("the platform sees the pictures' headers", "discs_platform", "includes", "{build}/layers/pictures"),
    ("the files see all of src/", "discs_files", "includes", "{source}/src"),
]


def check_reaches(graph, build_dir, source_dir):
    missed = []
    for what, target, kind, item in REACHES:
        doctored = {name: {k: list(v) for k, v in entry.items()} for name, entry in graph.items()}
        doctored[target][kind].append(item.format(build=build_dir, source=source_dir))
        caught = layer_faults(doctored, build_dir, source_dir)
        print(f"{'ok  ' if caught else 'MISS'} {what}" + (f": {caught[0]}" if caught else ""))
        if not caught:
            missed.append(what)
    return missed


INCLUDE = re.compile(r'^#include "([a-z_]+/[a-z_]+)\.h"', re.M)


def module_uses(source_dir):
    uses = {}
    for path in glob.glob(os.path.join(source_dir, "src", "*", "*.*")):
        folder, name = os.path.split(path)
        module = f"{os.path.basename(folder)}/{os.path.splitext(name)[0]}"
        with open(path) as text:
            uses.setdefault(module, set()).update(INCLUDE.findall(text.read()))
        uses[module].discard(module)
    return uses


def cycles(uses):
    """The groups of modules that reach each other (Tarjan's strongly
    connected components), each of more than one module."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(module):
        index[module] = low[module] = len(index)
        stack.append(module)
        on_stack.add(module)
        for used in sorted(uses.get(module, ())):
            if used not in index:
                visit(used)
                low[module] = min(low[module], low[used])
            elif used in on_stack:
                low[module] = min(low[module], index[used])
        if low[module] == index[module]:
            group = []
            while not group or group[-1] != module:
                group.append(stack.pop())
                on_stack.discard(group[-1])
            if len(group) > 1:
                found.append(sorted(group))

    for module in sorted(uses):
        if module not in index:
            visit(module)
    return found


LOOP_FILES = {"screen_loop.h", "screen_loop.cpp"}
# Each a way to the platform or the clock: (the pattern, what it does, the
# files that may).
ROUND_THE_LOOP = [
    (re.compile(r'^\s*#\s*include\s*[<"]platform/', re.M), "includes a platform header", {"screen_loop.cpp"}),
    (re.compile(r"\b(clock_ms|calendar_seconds)\s*\("), "reads the clock", LOOP_FILES),
]


def screen_files(source_dir):
    files = {}
    for path in sorted(glob.glob(os.path.join(source_dir, "src", "screens", "*.*"))):
        with open(path) as text:
            files[os.path.basename(path)] = text.read()
    return files


def loop_faults(files):
    return [f"screens/{name} {what}, not through the loop" for name, text in sorted(files.items())
            for pattern, what, allowed in ROUND_THE_LOOP if name not in allowed and pattern.search(text)]


# Each a way round the loop: (what it does, the file, the line added to it).
LOOP_REACHES = [
    ("a screen's source includes the sound", "end_screen.cpp", '#include "platform/sound.h"'),
    ("the screens' header includes the input", "screens.h", '#  include "platform/input.h"'),
    ("a screen reads the clock", "run_screens.cpp", "const int now = clock_ms();"),
    ("a screen reads the calendar", "storing_screen.cpp", "const auto today = calendar_seconds();"),
    ("the loop's header shows the screens the board client", "screen_loop.h", '#include "platform/board_client.h"'),
]


def check_loop_reaches(files):
    missed = []
    for what, name, line in LOOP_REACHES:
        caught = loop_faults({**files, name: files[name] + "\n" + line + "\n"})
        print(f"{'ok  ' if caught else 'MISS'} {what}" + (f": {caught[0]}" if caught else ""))
        if not caught:
            missed.append(what)
    # The loop itself is the screens' one way to the platform.
    loop_caught = loop_faults({**files, "screen_loop.cpp": files["screen_loop.cpp"] + '\n#include "platform/sound.h"\n'})
    print(f"{'MISS' if loop_caught else 'ok  '} the loop itself may include the platform")
    return missed + (["the loop itself"] if loop_caught else [])


def main(build_dir, source_dir, *mode):
    build_dir, source_dir = os.path.realpath(build_dir), os.path.realpath(source_dir)
    if mode in (("--loop",), ("--loop-reaches",)):
        files = screen_files(source_dir)
        faults = loop_faults(files)
        for fault in faults:
            print("FAIL", fault)
        if mode == ("--loop-reaches",):
            return 1 if faults or check_loop_reaches(files) else 0
        if not faults:
            print(f"ok   {len(files) - len(LOOP_FILES)} files of src/screens, through the loop alone")
        return 1 if faults else 0
    if mode == ("--cycles",):
        found = cycles(module_uses(source_dir))
        for group in found:
            print("FAIL these use each other:", " <-> ".join(group))
        return 1 if found else 0
    graph = read_graph(os.path.join(build_dir, "layer_graph.txt"))
    faults = layer_faults(graph, build_dir, source_dir)
    if mode == ("--reaches",):
        if faults:
            print("the build's own graph is not in order, so nothing can be shown:", *faults, sep="\n  ")
            return 1
        return 1 if check_reaches(graph, build_dir, source_dir) else 0
    for fault in faults:
        print("FAIL", fault)
    if not faults:
        print("ok   " + " -> ".join(LAYERS))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
