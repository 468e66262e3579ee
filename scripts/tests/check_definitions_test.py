#!/usr/bin/env python3
"""Test of the one-definition check: a program whose two libraries define one symbol and
one type name twice links without complaint, and the check names both; the same program
without the planted names passes."""
import os
import subprocess
import sys
import tempfile

from expectations import expect, finish

here = os.path.dirname(os.path.abspath(__file__))
check = os.path.join(here, "..", "check_definitions.py")
fixture = os.path.join(here, "one_definition")


with tempfile.TemporaryDirectory() as root:
    for plant in ("ON", "OFF"):
        build = os.path.join(root, plant)
        subprocess.run(["cmake", "-S", fixture, "-B", build, "-G", "Ninja", f"-DPLANT={plant}",
                        "-DCMAKE_CXX_COMPILER_LAUNCHER="], check=True, capture_output=True)
        linked = subprocess.run(["cmake", "--build", build], capture_output=True, text=True)
        expect(linked.returncode == 0, f"PLANT={plant}: the program links")
        result = subprocess.run([sys.executable, check, build], capture_output=True, text=True)
        print(result.stdout, end="")
        if plant == "ON":
            expect(result.returncode == 1, "planted: the check fails")
            expect("symbol PlantedTwice() defined in libfirst.a, libsecond.a" in result.stdout,
                   "planted: the symbol and both libraries are named")
            expect("type PlantedRecord defined in first.h, second_planted.h" in result.stdout,
                   "planted: the type and both headers are named")
            expect("SharedInline" not in result.stdout and "Private" not in result.stdout,
                   "planted: inline functions and file-own types are no clash")
        else:
            expect(result.returncode == 0, "clean: the check passes")
            expect("0 names defined twice" in result.stdout, "clean: nothing reported")

finish()
