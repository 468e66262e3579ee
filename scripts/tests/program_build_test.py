#!/usr/bin/env python3
"""The run command's build: a fresh x86_64 Windows tree configured as scripts/run.sh makes it
(no tests) needs no GoogleTest, and building KX3DPro in it makes the program, both plug-ins,
the board's NVAPI.dll stand-in and the sample beside the program, and compiles or links
nothing of the tests (no file of a tests/, journeys/ or fuzz/ folder, nothing of testing/ or
GoogleTest, no test executable). The tree is configured in a temporary folder; nothing is
built."""
import os
import re
import subprocess
import sys
import tempfile

from expectations import expect, finish

here = os.path.dirname(os.path.abspath(__file__))
source = os.path.abspath(os.path.join(here, "..", ".."))


with tempfile.TemporaryDirectory() as tree:
    # The options scripts/build.sh gives the win64 tree, with the tests off as the run command
    # has them, and GoogleTest's sources somewhere they are not.
    configured = subprocess.run(
        ["cmake", "-S", source, "-B", tree, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(source, "cmake", "toolchain-x86_64-mingw.cmake"),
         "-DKX_BUILD_TESTS=OFF", "-DKX_GTEST_SOURCE=" + os.path.join(tree, "no-googletest")],
        capture_output=True, text=True)
    if configured.returncode != 0:
        print(configured.stdout[-3000:], configured.stderr[-3000:])
    expect(configured.returncode == 0, "the tree without tests configures without GoogleTest")
    if configured.returncode != 0:
        sys.exit(1)

    commands = subprocess.run(["ninja", "-C", tree, "-t", "commands", "KX3DPro"],
                              capture_output=True, text=True).stdout.splitlines()
    print("building KX3DPro takes %d steps" % len(commands))

    def made(name):
        return any(re.search(r"(^|[\s/])" + re.escape(name) + r"(\s|$)", c) for c in commands)

    for name in ("KX3DPro.exe", "opengl.gas", "boardassist.gas", "NVAPI.dll", "KX3DDecode.exe"):
        expect(made(name), "building KX3DPro links " + name)
    expect(any("samples/lamp" in c and "copy_directory" in c for c in commands),
           "building KX3DPro puts the lamp sample beside the program")
    expect(any(re.search(r"copy_if_different .*opengl\.gas .*boardassist\.gas", c) for c in commands),
           "building KX3DPro puts the plug-ins beside the program")
    expect(any(re.search(r"copy_if_different .*KX3DDecode\.exe", c) for c in commands),
           "building KX3DPro puts the movie decoder's worker beside the program")

    test_input = re.compile(r"/(tests|journeys|fuzz)/[^ ]*\.(cpp|c|rc)\b|/testing/|googletest|gtest|gmock"
                            r"|_tests\.exe|kx_probe")
    found = [c for c in commands if test_input.search(c)]
    for c in found[:5]:
        print("  " + c[:300])
    expect(not found, "building KX3DPro compiles and links nothing of the tests")

finish()
