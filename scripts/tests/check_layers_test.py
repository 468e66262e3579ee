#!/usr/bin/env python3
"""Test of the layer check: the project's own tree passes; a small tree with a planted upward
include fails and the check names the file, its line and the include; tests may use the whole
program, but no program file may include a test; a source file in a folder the table does
not place is refused."""
import os
import subprocess
import sys
import tempfile

from expectations import expect, finish

here = os.path.dirname(os.path.abspath(__file__))
check = os.path.join(here, "..", "check_layers.py")


def run(root):
    return subprocess.run([sys.executable, check, "--root", root], capture_output=True, text=True)


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


project = run(os.path.join(here, "..", ".."))
print(project.stdout, end="")
expect(project.returncode == 0, "the project's tree keeps the order")

with tempfile.TemporaryDirectory() as root:
    write(root, "foundation/util/text.h", "#pragma once\n")
    write(root, "model/spline/spline.h", '#pragma once\n#include "foundation/util/text.h"\n')
    write(root, "program/main.cpp", '#include "model/spline/spline.h"\n#include "foundation/util/text.h"\n')
    write(root, "program/tests/main_test.cpp", '#include "program/main.cpp"\n')
    clean = run(root)
    expect(clean.returncode == 0, "a tree that includes only downwards passes")

    write(root, "foundation/util/text.cpp", '#include "foundation/util/text.h"\n#include "model/spline/spline.h"\n')
    planted = run(root)
    print(planted.stdout, end="")
    expect(planted.returncode == 1, "planted upward include: the check fails")
    expect('foundation/util/text.cpp:2: includes "model/spline/spline.h"' in planted.stdout,
           "planted: the file, its line and the include are named")
    expect("from layer 1 foundation/util" in planted.stdout, "planted: both layers are named")
    os.remove(os.path.join(root, "foundation/util/text.cpp"))

    write(root, "model/spline/tests/spline_test.cpp", '#include "program/main.cpp"\n')
    expect(run(root).returncode == 0, "a test may use the whole program")
    write(root, "model/spline/draw.cpp", '#include "model/spline/tests/helper.h"\n')
    write(root, "model/spline/tests/helper.h", "#pragma once\n")
    into_test = run(root)
    expect(into_test.returncode == 1 and "(test code)" in into_test.stdout, "program code including a test fails")
    os.remove(os.path.join(root, "model/spline/draw.cpp"))

    write(root, "newfolder/thing.cpp", '#include "foundation/util/text.h"\n')
    homeless = run(root)
    expect(homeless.returncode == 2 and "newfolder/thing.cpp: stands in no folder" in homeless.stdout,
           "a folder the table does not place is refused")

# Calls: a file that declares a higher layer's function itself (no include shows it) and calls
# it is found in the built objects.
with tempfile.TemporaryDirectory() as root:
    write(root, "foundation/util/tidy.cpp", "void Reorder();\nvoid Tidy() { Reorder(); }\n")
    write(root, "program/order.cpp", "void Tidy();\nvoid Reorder() {}\nvoid Start() { Tidy(); }\n")
    build = os.path.join(root, "build")
    for source, target in (("foundation/util/tidy.cpp", "foundation/util/CMakeFiles/kx_util.dir/tidy.cpp.o"),
                           ("program/order.cpp", "program/CMakeFiles/kx_program.dir/order.cpp.o")):
        os.makedirs(os.path.dirname(os.path.join(build, target)), exist_ok=True)
        subprocess.run(["c++", "-c", os.path.join(root, source), "-o", os.path.join(build, target)], check=True)
    calls = subprocess.run([sys.executable, check, "--root", root, "--calls", build], capture_output=True, text=True)
    print(calls.stdout, end="")
    expect(calls.returncode == 1, "planted upward call: the check fails")
    expect("foundation/util/tidy.cpp: calls Reorder() of program/order.cpp" in calls.stdout,
           "planted call: the caller, the name and the file that defines it are named")
    expect("program/order.cpp: calls" not in calls.stdout, "a downward call is no breach")

finish()
