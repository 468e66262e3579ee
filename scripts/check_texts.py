#!/usr/bin/env python3
"""Every text the user reads comes from the string tables, so the Japanese interface shows
Japanese: no English text is built in the code. Prints each call that hands a user-visible
sink (status line, progress text, message box, control, menu, drawn text) a string literal
with a word in it, directly or through a buffer formatted just before; exits 1 when any.

Usage: check_texts.py [source root]"""
import os
import re
import sys

SINKS = ["ProgressText", "SetStatusText", "ShowStatusText", "SetStatusMeter", "MessageBoxA", "SetDlgControlText",
         "SetEditBoxText", "SetWindowTextA", "SetDlgItemTextA", "ComboBoxAddString", "ListBoxAddString",
         "AppendMenuA", "ModifyMenuA", "InsertMenuA", "TextOutA", "DrawTextA", "ExtTextOutA", "SetMenuText"]
SKIP_DIRS = {"build", "tests", "journeys", "fuzz", "bench", "benchmarks", "testing", "scripts", "cmake"}
SINK = re.compile(r"\b(" + "|".join(SINKS) + r")\s*\(")
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
FORMAT = re.compile(r"\b(?:std::)?snprintf\s*\(\s*([A-Za-z_][A-Za-z0-9_.]*)\s*,[^,]*,\s*\"((?:[^\"\\\n]|\\.)*)\"")
WORD = re.compile(r"[A-Za-z]{2,}")
# printf conversions and escapes are no words.
CONVERSION = re.compile(r"%[-+ #0-9.]*(?:hh|h|ll|l|L|z|j|t)?[diouxXeEfgGcsp]|\\[ntr]")
LOOKAHEAD_LINES = 8
# Literals that are no text for the user to read, with the reason: (file, literal) -> why.
ALLOWED = {
    ("character/win32/segment_dialogs.cpp", "untitled"): "the offered file name, the same in every language",
    ("foundation/frame/file_dialogs.cpp", "dummy"): "put in a file dialog that closes at once, never seen",
}


def words(literal):
    return WORD.search(CONVERSION.sub(" ", literal)) is not None


def call_arguments(text, open_paren):
    """The text between a call's parentheses (strings and nesting taken into account)."""
    depth, i, quote = 0, open_paren, None
    while i < len(text):
        c = text[i]
        if quote:
            if c == "\\":
                i += 1
            elif c == quote:
                quote = None
        elif c in "\"'":
            quote = c
        elif c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                return text[open_paren + 1:i]
        i += 1
    return text[open_paren + 1:]


def strip_comments(text):
    out, i, quote = [], 0, None
    while i < len(text):
        c = text[i]
        if quote:
            out.append(c)
            if c == "\\" and i + 1 < len(text):
                out.append(text[i + 1])
                i += 1
            elif c == quote:
                quote = None
        elif c in "\"'":
            quote = c
            out.append(c)
        elif text.startswith("//", i):
            while i < len(text) and text[i] != "\n":
                i += 1
            continue
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = len(text) if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        else:
            out.append(c)
        i += 1
    return "".join(out)


def findings(path, text):
    text = strip_comments(text)
    found = []
    line_of = lambda at: text.count("\n", 0, at) + 1
    for m in SINK.finditer(text):
        args = call_arguments(text, m.end() - 1)
        for lit in LITERAL.findall(args):
            if words(lit):
                found.append((line_of(m.start()), m.group(1), lit))
    lines = text.split("\n")
    for m in FORMAT.finditer(text):
        buffer, fmt = m.group(1), m.group(2)
        if not words(fmt):
            continue
        first = line_of(m.start())
        after = "\n".join(lines[first - 1:first - 1 + LOOKAHEAD_LINES])
        for s in SINK.finditer(after):
            if re.search(r"\b" + re.escape(buffer) + r"\b", call_arguments(after, s.end() - 1)):
                found.append((first, s.group(1), fmt))
                break
    return [f for f in found if (path.replace(os.sep, "/"), f[2]) not in ALLOWED]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    root = os.path.abspath(root)
    bad = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and not d.startswith("."))
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                rel = os.path.relpath(path, root)
                bad += [(rel,) + f for f in findings(rel, f.read())]
    for rel, line, sink, lit in bad:
        print(f'{rel}:{line}: {sink} is given "{lit}": take the text from the string tables')
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
