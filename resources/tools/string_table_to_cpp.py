#!/usr/bin/env python3
"""Turns the English STRINGTABLE of a resource script into a C++ source file that
registers the same texts with RegisterStringTable, for engine code and native tests.
Usage: string_table_to_cpp.py strings_en.rc out.cpp
"""
import re
import sys

ENTRY = re.compile(r'^\s*(\d+)\s*,?\s*"((?:[^"]|"")*)"\s*$')


def cpp_literal(rc_text):
    # Resource scripts write a quote as "" and use C escapes otherwise; non-ASCII bytes
    # are written as octal escapes so the generated file is plain ASCII.
    out = []
    for byte in rc_text.replace('""', '\\"').encode("utf-8"):
        if byte < 0x80:
            out.append(chr(byte))
        else:
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"'


def main():
    source, target = sys.argv[1], sys.argv[2]
    entries = []
    inside = False
    with open(source, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            word = line.strip()
            if word == "BEGIN":
                inside = True
                continue
            if word == "END":
                inside = False
                continue
            if not inside or not word or word.startswith("//"):
                continue
            m = ENTRY.match(line)
            if not m:
                sys.exit("%s:%d: not a string-table entry: %s" % (source, number, word))
            entries.append((int(m.group(1)), m.group(2)))
    ids = [i for i, _ in entries]
    if len(ids) != len(set(ids)):
        sys.exit("%s: an id appears twice" % source)
    lines = [
        "// Generated from the English string table; edit the resource script, not this file.",
        '#include "resources/program_strings.h"',
        "",
        '#include "foundation/util/user_seam.h"',
        "",
        "namespace {",
        "const StringTableEntry kEntries[] = {",
    ]
    for i, text in sorted(entries):
        lines.append("    {%d, %s}," % (i, cpp_literal(text)))
    lines += [
        "};",
        "",
        "// Registered before main, so every program and test that links this table sees it.",
        "const bool kRegistered = (RegisterProgramStrings(), true);",
        "}  // namespace",
        "",
        "void RegisterProgramStrings() { RegisterStringTable(kEntries, sizeof kEntries / sizeof kEntries[0]); }",
        "",
        "std::size_t ProgramStringCount() { return (void)kRegistered, sizeof kEntries / sizeof kEntries[0]; }",
        "",
    ]
    with open(target, "w", encoding="ascii") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
