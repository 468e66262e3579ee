#!/usr/bin/env python3
"""Layers: a folder includes only folders at its level or below.

The table below is the project's order of folders, bottom to top. A source file belongs to the
longest folder of the table its path starts with; an include of a project file ("model/...")
is allowed when the included file's folder stands at the same level or lower. Each subsystem's
win32/ folder stands above its engine, so the engine never reaches its windows. Tests,
journeys, fuzz targets and benchmarks stand above the code they test (a window's tests run it
in the whole program's frame), so the order does not bind them; no program file includes
them, nor the shared test helpers of testing/.

With --calls BUILD_DIR it checks a built tree as well: a program file may call only functions
(and use only data) that files of its own layer or lower layers define, so no file calls up
through a declaration it was handed some other way. Every object of the tree's libraries is
listed with the toolchain's nm.

Usage: check_layers.py [--root ROOT] [--table] [--calls BUILD_DIR]
Exit status 0 when every include (and call) keeps the order, 1 otherwise (each breach printed
with the file, line and include, or the file, the name and the file that defines it), 2 when a
source file stands in no folder of the table.
"""

import argparse
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# Bottom to top; the folders of one row may include each other.
LAYERS = [
    # The engine, platform-free but for the window framework.
    ("ground", ["resources", "foundation/util", "foundation/math"]),
    ("pictures", ["imaging"]),
    ("window framework", ["foundation/windows", "foundation/views", "foundation/gassist",
                          "foundation/frame", "imaging/win32"]),
    ("splines and channels", ["model/spline", "model/channel"]),
    ("material trees", ["materials"]),
    ("segments and model files", ["model/segment", "model/patch", "model/io"]),
    ("channel editing", ["editors/channel"]),
    ("renderer", ["render", "render/preview"]),
    ("segment editing", ["modelling"]),
    ("figures", ["character"]),
    ("a segment's materials", ["materials/segment"]),
    ("actions", ["skeletal"]),
    ("muscles and spines", ["editors"]),
    ("choreography", ["choreography"]),
    ("the scene staged for the renderer", ["staging"]),
    # The windows, each above the engines it shows.
    ("render, Material and Channel windows", ["render/win32", "render/preview/win32", "materials/win32",
                                              "editors/channel/win32"]),
    ("Sculpture window and the spline-edit windows' base", ["modelling/win32"]),
    ("Character window", ["character/win32"]),
    ("Skeletal window", ["skeletal/win32"]),
    ("Muscle and Spine windows", ["editors/win32"]),
    ("Direction window and the render run", ["choreography/win32", "staging/win32"]),
    ("graphics-assist plug-ins", ["plugins"]),
    ("program", ["program"]),
    # The sample scenes and their maker, which builds them through every engine.
    ("sample scenes", ["samples"]),
]

# Shared helpers of the tests: any test may take them, no program code may.
TEST_HELPERS = "testing"
TEST_FOLDERS = {"tests", "journeys", "fuzz", "bench", "benchmarks"}
SOURCE_EXT = (".c", ".cpp", ".h", ".rc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path, folders):
    """The longest folder of the table that holds `path` (a path relative to the root)."""
    best = None
    for folder in folders:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def is_test_file(path):
    return any(part in TEST_FOLDERS for part in path.split("/")[:-1])


def source_files(root):
    for top, dirs, files in os.walk(root):
        rel_top = os.path.relpath(top, root)
        dirs[:] = sorted(d for d in dirs if not d.startswith((".", "build")))
        if rel_top == ".":
            dirs[:] = [d for d in dirs if d not in ("scripts", "cmake")]
        for name in sorted(files):
            if name.endswith(SOURCE_EXT):
                yield os.path.normpath(os.path.join(rel_top, name)).replace(os.sep, "/")


def resolve(root, including, target):
    """The included file relative to the root, or None for a header outside the project."""
    for base in ("", os.path.dirname(including)):
        candidate = os.path.normpath(os.path.join(base, target)).replace(os.sep, "/")
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def check(root, layers=LAYERS):
    level = {}
    for index, (_, folders) in enumerate(layers):
        for folder in folders:
            level[folder] = index
    breaches, homeless = [], []
    for path in source_files(root):
        if path.startswith(TEST_HELPERS + "/"):
            continue
        own = folder_of(path, level)
        if own is None:
            homeless.append(path)
            continue
        if is_test_file(path):
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(root, path, match.group(1))
                if target is None:
                    continue
                if target.startswith(TEST_HELPERS + "/") or is_test_file(target):
                    breaches.append((path, number, target, own, None))
                    continue
                theirs = folder_of(target, level)
                if theirs is None:
                    homeless.append(target)
                elif level[theirs] > level[own]:
                    breaches.append((path, number, target, own, theirs))
    return breaches, sorted(set(homeless)), level


def object_sources(build_dir):
    """(object file, the source it was compiled from) for every object of a CMake target."""
    for top, dirs, files in os.walk(build_dir):
        rel = os.path.relpath(top, build_dir).replace(os.sep, "/")
        parts = rel.split("/")
        if "CMakeFiles" not in parts:
            continue
        at = parts.index("CMakeFiles")
        if len(parts) <= at + 1 or not parts[at + 1].endswith(".dir"):
            continue
        source_dir = "/".join(parts[:at] + parts[at + 2:])
        for name in files:
            for ext in (".o", ".obj"):
                if name.endswith(ext) and name[: -len(ext)].endswith(SOURCE_EXT):
                    source = os.path.normpath(os.path.join(source_dir, name[: -len(ext)])).replace(os.sep, "/")
                    yield os.path.join(top, name), source


def check_calls(root, build_dir, level):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from check_definitions import demangle, symbol_table, tool

    nm = tool(build_dir, "nm")
    objects = [(obj, source) for obj, source in object_sources(build_dir)
               if folder_of(source, level) is not None and not is_test_file(source)
               and os.path.isfile(os.path.join(root, source))]

    def symbols_of(item):
        obj, source = item
        strong, undefined = symbol_table(nm, obj, build_dir)
        return source, strong, undefined

    defined, wanted = {}, {}
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for source, strong, undefined in pool.map(symbols_of, objects):
            for symbol in strong:
                defined.setdefault(symbol, set()).add(source)
            wanted[source] = undefined
    breaches = []
    for source, symbols in sorted(wanted.items()):
        mine = level[folder_of(source, level)]
        for symbol in sorted(symbols):
            for definer in sorted(defined.get(symbol, ())):
                theirs = folder_of(definer, level)
                if level[theirs] > mine:
                    breaches.append((source, symbol, definer))
    names = demangle(sorted({b[1] for b in breaches}))
    for source, symbol, definer in breaches:
        print(f"{source}: calls {names.get(symbol, symbol)} of {definer} (layer {level[folder_of(definer, level)] + 1})")
    print(f"{len(breaches)} calls break the layer order ({len(wanted)} objects)")
    return breaches


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--table", action="store_true", help="print the layers, bottom to top")
    parser.add_argument("--calls", metavar="BUILD_DIR", help="also check the calls of a built tree")
    args = parser.parse_args()
    if args.table:
        for index, (name, folders) in enumerate(LAYERS, 1):
            print(f"{index:2d} {name}: {', '.join(folders)}")
        return 0
    breaches, homeless, level = check(os.path.abspath(args.root))
    for path in homeless:
        print(f"{path}: stands in no folder of the layer table (scripts/check_layers.py)")
    for path, number, target, own, theirs in breaches:
        what = "test code" if theirs is None else f"layer {level[theirs] + 1} {theirs}"
        print(f'{path}:{number}: includes "{target}" ({what}) from layer {level[own] + 1} {own}')
    print(f"{len(breaches)} includes break the layer order")
    if homeless:
        return 2
    if args.calls and check_calls(os.path.abspath(args.root), os.path.abspath(args.calls), level):
        return 1
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
