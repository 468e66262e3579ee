#!/usr/bin/env python3
"""Names the functions behind "module.exe+0x1baeb5" addresses in a report (the guarded
blocks' reports, foundation/util/guarded_blocks.h), reading the x86_64 build's symbols.

Usage: scripts/symbolize.py [build/win64] < report
"""
import bisect
import os
import re
import subprocess
import sys

build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build", "win64")
tables = {}


def table(module):
    if module in tables:
        return tables[module]
    tables[module] = None
    for folder, _, files in os.walk(build):
        if module in files:
            path = os.path.join(folder, module)
            header = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], capture_output=True, text=True).stdout
            base = int(re.search(r"ImageBase\s+([0-9a-fA-F]+)", header).group(1), 16)
            listing = subprocess.run(["x86_64-w64-mingw32-nm", "-C", "--defined-only", path],
                                     capture_output=True, text=True).stdout
            symbols = []
            for line in listing.splitlines():
                parts = line.split(" ", 2)
                if len(parts) == 3 and parts[1] in "tT":
                    symbols.append((int(parts[0], 16) - base, parts[2]))
            symbols.sort()
            tables[module] = ([s[0] for s in symbols], symbols)
            break
    return tables[module]


def name(match):
    module, offset = match.group(1), int(match.group(2), 16)
    found = table(module)
    if not found:
        return match.group(0)
    starts, symbols = found
    i = bisect.bisect_right(starts, offset) - 1
    if i < 0:
        return match.group(0)
    return "%s (%s+0x%x)" % (match.group(0), symbols[i][1], offset - symbols[i][0])


for line in sys.stdin:
    line = re.sub(r"([\w.-]+\.exe)\+0x([0-9a-f]+)", name, line)
    # One frame a line reads better than a run of them.
    sys.stdout.write(line.replace(") ", ")\n    "))
