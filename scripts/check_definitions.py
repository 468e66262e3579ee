#!/usr/bin/env python3
"""One name, one definition: checks a built tree for names that two parts of one program define.

Static archives hide a clash: the linker takes the first definition it meets and never looks
at the second, so the program silently runs whichever one the link order happens to pick.
This check reads the tree's build.ninja and, for every executable and plug-in it links:

  * external symbols: every project library (and the program's own objects) is listed with
    nm; a strong definition (not a weak, inline or template copy) of one symbol in two of them
    is reported;
  * type names: the headers and sources that went into the program's objects (ninja's own
    dependency records) are scanned for class, struct, union and enum definitions at
    namespace scope; one qualified name defined in two files is reported.

Usage: check_definitions.py BUILD_DIR [--source ROOT]
Exit status 0 when nothing is defined twice, 1 otherwise (each clash printed), 2 on misuse.
"""

import argparse
import concurrent.futures
import functools
import os
import re
import shutil
import subprocess
import sys
from collections import defaultdict

LINK_RULE = re.compile(r"^build ([^:]+): (CXX|C)_(EXECUTABLE_LINKER|MODULE_LIBRARY_LINKER|SHARED_LIBRARY_LINKER)__\S+ (.*)$")
OBJECT_EXT = (".o", ".obj")


def parse_ninja(build_dir):
    """Yields (output, own objects, project libraries) for every linked program or module."""
    with open(os.path.join(build_dir, "build.ninja"), encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    archive_rule = re.compile(r"^build ([^:]+\.a): (CXX|C)_STATIC_LIBRARY_LINKER__\S+ (.*)$")
    archives = {}
    programs = []
    i = 0
    while i < len(lines):
        line = lines[i]
        m = archive_rule.match(line)
        if m:
            inputs = m.group(3).split(" | ")[0].split(" || ")[0].split()
            archives[m.group(1)] = [p for p in inputs if p.endswith(OBJECT_EXT)]
        m = LINK_RULE.match(line)
        if m:
            output = m.group(1)
            inputs = m.group(4).split(" | ")[0].split(" || ")[0].split()
            objects = [p for p in inputs if p.endswith(OBJECT_EXT)]
            libraries = []
            j = i + 1
            while j < len(lines) and lines[j].startswith("  "):
                var = lines[j].strip()
                if var.startswith("LINK_LIBRARIES = "):
                    for word in var[len("LINK_LIBRARIES = "):].split():
                        if word.endswith(".a") and not word.startswith("-") and word not in libraries:
                            libraries.append(word)
                j += 1
            programs.append((output, objects, libraries))
        i += 1
    # Only the project's own archives: GoogleTest and the system's are not ours to judge.
    for index, (output, objects, libraries) in enumerate(programs):
        programs[index] = (output, objects, [l for l in libraries if l in archives])
    return programs, archives


def tool(build_dir, name):
    """nm of the toolchain the tree was configured with."""
    cache = os.path.join(build_dir, "CMakeCache.txt")
    value = None
    if os.path.exists(cache):
        with open(cache, encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("CMAKE_NM:"):
                    value = line.split("=", 1)[1].strip()
    if name == "nm" and value and os.path.exists(value):
        return value
    return shutil.which(name)


def strong_symbols(nm, path, build_dir, memo):
    """External symbols that the file defines for good: no weak, COMDAT or inline copies."""
    if path not in memo:
        memo[path] = symbol_table(nm, path, build_dir)[0]
    return memo[path]


def symbol_table(nm, path, build_dir):
    """(strong symbols -> member objects, undefined symbols) of a file, from one nm run."""
    result = subprocess.run([nm, "-f", "sysv", path], cwd=build_dir, capture_output=True, text=True)
    symbols = defaultdict(set)  # symbol -> member objects
    undefined = set()
    member = path
    for line in result.stdout.splitlines():
        if line.startswith("Symbols from "):
            m = re.search(r"\[(.*)\]", line)
            member = m.group(1) if m else path
            continue
        parts = [p.strip() for p in line.split("|")]
        if len(parts) < 7:
            continue
        name, kind, section = parts[0], parts[2], parts[6]
        if kind == "U" or (kind in ("w", "v") and "UND" in section):
            undefined.add(name)
            continue
        # Uppercase is external; T text, D data, B bss, R read-only. W, V, u and lower case are
        # weak, unique or local. On PE/COFF, inline functions and template instances live in
        # COMDAT sections named ".text$<symbol>" (also .data$, .rdata$, .bss$): any copy may go.
        if kind not in ("T", "D", "B", "R", "C"):
            continue
        if "$" in section or section.startswith(".gnu.linkonce") or name.startswith(".refptr."):
            continue
        if name.startswith(".") or name.startswith("__"):
            continue
        symbols[name].add(member)
    return symbols, undefined


def demangle(names):
    cxxfilt = shutil.which("c++filt")
    if not cxxfilt or not names:
        return {n: n for n in names}
    out = subprocess.run([cxxfilt], input="\n".join(names), capture_output=True, text=True).stdout.splitlines()
    return dict(zip(names, out)) if len(out) == len(names) else {n: n for n in names}


# ---- Type names ------------------------------------------------------------------------

TOKEN = re.compile(r"[A-Za-z_]\w*|::|\S")


def strip_code(text):
    """Source text without comments, string and character literals or preprocessor lines."""
    out = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            # A directive, with its continuation lines.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    i += 1
                i += 1
            continue
        if c == "/" and i + 1 < n and text[i + 1] == "/":
            while i < n and text[i] != "\n":
                i += 1
            continue
        if c == "/" and i + 1 < n and text[i + 1] == "*":
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            out.append(" ")
            continue
        if c == "R" and i + 1 < n and text[i + 1] == '"':
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if m:
                end = text.find(")" + m.group(1) + '"', i)
                i = n if end < 0 else end + len(m.group(1)) + 2
                out.append('""')
                continue
        if c in "\"'":
            # A digit separator (1'000) is no character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
            continue
        if c == "\n":
            at_line_start = True
        elif not c.isspace():
            at_line_start = False
        out.append(c)
        i += 1
    return "".join(out)


def type_definitions(path, memo):
    """Qualified names of the classes, structs, unions and enums defined at namespace scope."""
    if path in memo:
        return memo[path]
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            tokens = TOKEN.findall(strip_code(f.read()))
    except OSError:
        tokens = []
    found = set()
    # Scope stack: ("ns", name), ("anon", None), ("extern", None) or ("block", None).
    stack = []
    i, n = 0, len(tokens)

    def at_namespace_scope():
        return all(kind in ("ns", "extern") for kind, _ in stack)

    while i < n:
        t = tokens[i]
        if t == "namespace":
            j = i + 1
            names = []
            while j < n and tokens[j] not in ("{", ";", "="):
                if tokens[j] != "::" and tokens[j] != "inline":
                    names.append(tokens[j])
                j += 1
            if j < n and tokens[j] == "{":
                # "namespace a::b {" is one scope that one brace closes.
                stack.append(("ns", "::".join(names)) if names else ("anon", None))
            i = j + 1
            continue
        if t == "extern" and i + 2 < n and tokens[i + 1] == '""' and tokens[i + 2] == "{":
            stack.append(("extern", None))
            i += 3
            continue
        if t in ("struct", "class", "union", "enum") and at_namespace_scope():
            if i > 0 and tokens[i - 1] in ("friend", "<", ",", "typename", "template"):
                i += 1
                continue
            j = i + 1
            if t == "enum" and j < n and tokens[j] in ("class", "struct"):
                j += 1
            while j < n and tokens[j] in ("alignas", "__attribute__", "[") :
                # Skip attributes: alignas(...), __attribute__((...)), [[...]].
                depth = 0
                while j < n:
                    if tokens[j] in ("(", "["):
                        depth += 1
                    elif tokens[j] in (")", "]"):
                        depth -= 1
                        if depth == 0:
                            j += 1
                            break
                    j += 1
            name = tokens[j] if j < n and re.match(r"[A-Za-z_]\w*$", tokens[j]) else None
            if name:
                k = j + 1
                if k < n and tokens[k] == "final":
                    k += 1
                defines = False
                if k < n and tokens[k] == "{":
                    defines = True
                elif k < n and tokens[k] == ":":
                    # A base list or an enum's underlying type, up to the opening brace.
                    k += 1
                    while k < n and tokens[k] not in ("{", ";", "(", ")", "="):
                        k += 1
                    defines = k < n and tokens[k] == "{"
                if defines:
                    scope = [entry[1] for entry in stack if entry[0] == "ns"]
                    found.add("::".join(scope + [name]))
            i += 1
            continue
        if t == "{":
            stack.append(("block", None))
        elif t == "}":
            if stack:
                stack.pop()
        i += 1
    memo[path] = found
    return found


def object_sources(build_dir, objects):
    """Project sources and headers that went into each object file (ninja's records)."""
    if not objects:
        return {}
    result = subprocess.run(["ninja", "-C", build_dir, "-t", "deps"] + sorted(objects),
                            capture_output=True, text=True)
    files = defaultdict(list)
    current = None
    for line in result.stdout.splitlines():
        if line and not line.startswith(" "):
            current = line.split(":")[0]
        elif line.strip() and current:
            files[current].append(line.strip())
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--source", help="source root (default: the tree's CMAKE_HOME_DIRECTORY)")
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build_dir)
    if not os.path.exists(os.path.join(build_dir, "build.ninja")):
        print(f"no build.ninja in {build_dir}", file=sys.stderr)
        return 2
    source_root = args.source
    if not source_root:
        with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("CMAKE_HOME_DIRECTORY:"):
                    source_root = line.split("=", 1)[1].strip()
    source_root = os.path.realpath(source_root)
    nm = tool(build_dir, "nm")
    if not nm:
        print("nm not found", file=sys.stderr)
        return 2

    programs, archives = parse_ninja(build_dir)
    programs = [p for p in programs if os.path.exists(os.path.join(build_dir, p[0]))]
    symbol_memo, type_memo = {}, {}
    every_object = set()
    for _, objects, libraries in programs:
        every_object.update(objects)
        for lib in libraries:
            every_object.update(archives.get(lib, []))
    sources = object_sources(build_dir, every_object)

    # Every program names the same few thousand headers: each is looked up once.
    @functools.lru_cache(maxsize=None)
    def project_file(path):
        full = os.path.realpath(os.path.join(build_dir, path))
        if not full.startswith(source_root + os.sep):
            return None
        rel = os.path.relpath(full, source_root)
        if rel.startswith("build") or "googletest" in rel:
            return None
        return rel

    # nm of every object and archive at once, a process per core; the loop below reads the memo.
    to_read = set()
    for _, objects, libraries in programs:
        to_read.update(o for o in objects if os.path.exists(os.path.join(build_dir, o)))
        to_read.update(l for l in libraries if os.path.exists(os.path.join(build_dir, l)))
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        list(pool.map(lambda path: strong_symbols(nm, path, build_dir, symbol_memo), sorted(to_read)))

    clashes = []
    for output, objects, libraries in programs:
        # Symbols, by the object file that defines them. One object may be linked twice (an
        # object library is put into an archive and into the program too): that is still one
        # definition.
        owners = defaultdict(set)  # symbol -> {(object, where)}
        for obj in objects:
            if os.path.exists(os.path.join(build_dir, obj)):
                for sym in strong_symbols(nm, obj, build_dir, symbol_memo):
                    owners[sym].add((obj, "(" + os.path.basename(output) + " objects)"))
        for lib in libraries:
            if not os.path.exists(os.path.join(build_dir, lib)):
                continue
            members = {}
            for obj in archives.get(lib, []):
                members.setdefault(os.path.basename(obj), []).append(obj)
            for sym, defined_in in strong_symbols(nm, lib, build_dir, symbol_memo).items():
                for member in defined_in:
                    paths = members.get(member, [])
                    owners[sym].add((paths[0] if len(paths) == 1 else lib + "(" + member + ")", lib))
        twice = sorted(s for s, found in owners.items() if len({obj for obj, _ in found}) > 1)
        names = demangle(twice)
        for sym in twice:
            where = sorted({lib for _, lib in owners[sym]})
            clashes.append(f"{output}: symbol {names[sym]} defined in {', '.join(where)}")

        # Type names: every project file that went into the program, scanned once.
        files = set()
        for obj in list(objects) + [o for lib in libraries for o in archives.get(lib, [])]:
            for dep in sources.get(obj, []):
                rel = project_file(dep)
                if rel:
                    files.add(rel)
        definers = defaultdict(set)
        for rel in files:
            for name in type_definitions(os.path.join(source_root, rel), type_memo):
                definers[name].add(rel)
        for name in sorted(n for n, where in definers.items() if len(where) > 1):
            clashes.append(f"{output}: type {name} defined in {', '.join(sorted(definers[name]))}")

    for line in clashes:
        print(line)
    print(f"one-definition check of {build_dir}: {len(programs)} programs, {len(clashes)} names defined twice")
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main())
