#!/usr/bin/env python3
"""Test of the text check: the project's own tree passes; a small tree with English handed
to the status line, to a message box through a buffer formatted just before, or to a
control fails and the check names the file, the line and the text; numbers, formats without
words, comments and texts from the tables pass."""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
check = os.path.join(here, "..", "check_texts.py")
failures = 0


def expect(condition, what):
    global failures
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures += 1


def run(root):
    return subprocess.run([sys.executable, check, root], capture_output=True, text=True)


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


project = run(os.path.join(here, "..", ".."))
print(project.stdout, end="")
expect(project.returncode == 0, "the project's tree takes its texts from the tables")

with tempfile.TemporaryDirectory() as root:
    write(root, "model/clean.cpp", '''void F(int n) {
    Seam().ProgressText(ResString(574).Text() + name);  // "Finding Patches: " from the table
    char text[32];
    std::snprintf(text, sizeof text, "%d %g", n, 1.5);
    SetStatusText(text);
    SetEditBoxValue(dialog, 10, "%hd", n);
    /* SetStatusText("Not code"); */
}
''')
    write(root, "model/tests/test.cpp", 'void T() { SetStatusText("Tests may say anything"); }\n')
    clean = run(root)
    print(clean.stdout, end="")
    expect(clean.returncode == 0, "texts from the tables, numbers and formats without words pass")

    write(root, "model/direct.cpp", 'void G() {\n    Seam().ProgressText("Saving Segment [" + name + "]");\n}\n')
    write(root, "views/formatted.cpp", '''void H(int w) {
    char text[64];
    std::snprintf(text, sizeof text, "Width: %d", w);
    ShowStatusText(text);
}
''')
    write(root, "views/control.cpp", 'void K() { SetDlgControlText(d, 5, "Key Color"); }\n')
    planted = run(root)
    print(planted.stdout, end="")
    expect(planted.returncode == 1, "planted English texts: the check fails")
    expect('model/direct.cpp:2: ProgressText is given "Saving Segment ["' in planted.stdout,
           "a literal handed to the status line is named with its file and line")
    expect('views/formatted.cpp:3: ShowStatusText is given "Width: %d"' in planted.stdout,
           "a buffer formatted from English and then shown is named")
    expect('views/control.cpp:1: SetDlgControlText is given "Key Color"' in planted.stdout,
           "a literal put in a control is named")

sys.exit(1 if failures else 0)
