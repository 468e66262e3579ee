#!/usr/bin/env python3
"""Every text the user reads comes from the string tables, so the Japanese interface shows
Japanese: no English text is built in the code. Prints each call that shows a user a string
literal with a word in it, and exits 1 when there is any.

The calls that show text: message boxes (ShowMessage, the seam's MessageBox, MessageBoxA),
prompts, the status line and progress text, captions and controls (SetWindowTextA, the
window name of CreateWindowExA, WM_SETTEXT and list strings sent as messages, titles of file
dialogs), menus and drawn text; and every function of the program that hands one of its
text parameters on to such a call (a helper that formats its message and shows it). A
literal reaches such a call directly, through a buffer formatted or a name bound to it just
before, or through a constant (a "k..." name or array) of the file.

Usage: check_texts.py [source root]"""
import os
import re
import sys

# Calls that show every text they are given.
SINKS = ["ProgressText", "SetStatusText", "ShowStatusText", "SetStatusMeter", "MessageBoxA", "SetDlgControlText",
         "SetEditBoxText", "SetWindowTextA", "SetDlgItemTextA", "ComboBoxAddString", "ListBoxAddString",
         "AppendMenuA", "ModifyMenuA", "InsertMenuA", "TextOutA", "DrawTextA", "ExtTextOutA", "SetMenuText",
         "ShowMessage", "MessageBox", "RequestText", "RequestString", "SelectDirectory", "LocateFile",
         "SetWindowTextString", "SetMenuItemText", "ListBoxAddText", "ListBoxInsertText", "ListBoxInsertString",
         "DrawTextInRect", "DrawFrameLabel"]
# Calls that show one of their arguments (counted from 0): the window's caption.
SHOWN_ARGUMENT = {"CreateWindowExA": 2, "CreateWindowA": 1}
# Messages that carry text to show: a call sending one of them shows its literals.
TEXT_MESSAGES = re.compile(r"\b(?:WM_SETTEXT|LB_ADDSTRING|LB_INSERTSTRING|CB_ADDSTRING|CB_INSERTSTRING|SB_SETTEXTA|"
                           r"TTM_ADDTOOLA|TTM_UPDATETIPTEXTA)\b")
MESSAGE_SENDERS = ["SendMessageA", "SendDlgItemMessageA", "PostMessageA"]
# Fields of Win32 structures the system shows: a file dialog's title and filter, a tip.
SHOWN_FIELDS = re.compile(r"\b(lpstrTitle|lpszTitle|lpstrFilter|lpszText|pszText|lpszCaption)\s*=\s*")
SKIP_DIRS = {"build", "tests", "journeys", "fuzz", "bench", "benchmarks", "testing", "scripts", "cmake"}
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
FORMAT = re.compile(r"\b(?:std::)?(?:snprintf|sprintf|wsprintfA)\s*\(")
# A name bound to an expression: "name = ...;", "type name(...);", "type name{...};".
BINDING = re.compile(r"\b([A-Za-z_][A-Za-z0-9_]*)\s*(?:\[[^\]\n]*\])?\s*(\+?=|\(|\{)")
CALL = re.compile(r"\b([A-Za-z_][A-Za-z0-9_]*)\s*\(")
WORD = re.compile(r"[A-Za-z]{2,}")
# printf conversions and escapes are no words.
CONVERSION = re.compile(r"%[-+ #0-9.]*(?:hh|h|ll|l|L|z|j|t)?[diouxXeEfgGcsp]|\\[ntr]")
LOOKAHEAD_LINES = 8
KEYWORDS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "alignof", "decltype", "static_assert",
            "defined", "assert", "new", "delete", "throw", "case", "else", "do", "operator"}
TEXT_PARAMETER = re.compile(r"\bchar\s*\*|\bstd::string\b|\bString\b|\bstring_view\b|\bLPCSTR\b|\bLPSTR\b")
# Literals that are no text for the user to read, with the reason: (file, literal) -> why.
OUT_OF_MEMORY = "shown only when the string table cannot be read as memory runs out (no pool request is made for it)"
ALLOWED = {
    ("foundation/frame/file_dialogs.cpp", "dummy"): "put in a file dialog that closes at once, never seen",
    ("foundation/util/load_scope.cpp", "Low Memory"): OUT_OF_MEMORY,
    ("foundation/util/load_scope.cpp", "KX3D Pro"): OUT_OF_MEMORY,
    ("foundation/util/save_scope.cpp", "KX3D Pro"): OUT_OF_MEMORY,
    ("imaging/image.cpp", "Not Enough Memory To Process The Task."): OUT_OF_MEMORY,
    ("imaging/image.cpp", "KX3D Pro"): OUT_OF_MEMORY,
    ("foundation/util/stored_path.cpp", "-Drive:"): "a project name offered for a whole disk (D-Drive:), kept in KX3D.ini",
}
# A new document's offered name ("untitled", "untitled.seg"), the same in every language.
OFFERED_NAME = re.compile(r"^[Uu]ntitled(\.[a-z]{3})?$")


def words(literal):
    return WORD.search(CONVERSION.sub(" ", literal)) is not None


def call_arguments(text, open_paren):
    """The text between a call's parentheses (strings and nesting taken into account)."""
    end = matching(text, open_paren)
    return text[open_paren + 1:end]


# A string or character literal, or a character that brackets or separates.
TOKEN = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|[()\[\]{};,]')


def outside_strings(text, start=0):
    """(index, character, bracket depth before it) of each bracket, ';' and ',' of text from
    start on that stands outside string and character literals."""
    depth = 0
    for m in TOKEN.finditer(text, start):
        c = m.group(0)
        if len(c) > 1:
            continue  # a literal
        yield m.start(), c, depth
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1


def matching(text, open_at):
    """The index of the bracket closing the one at open_at (the end of the text if none)."""
    for i, c, depth in outside_strings(text, open_at):
        if c in ")]}" and depth == 1:
            return i
    return len(text)


def split_arguments(args):
    """A call's arguments, split at the commas outside brackets and strings."""
    parts, start = [], 0
    for i, c, depth in outside_strings(args):
        if c == "," and depth == 0:
            parts.append(args[start:i])
            start = i + 1
    parts.append(args[start:])
    return parts


COMMENT_OR_LITERAL = re.compile(r'//[^\n]*|/\*.*?(?:\*/|\Z)|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def strip_comments(text):
    """The text without its comments (a block comment leaves its line breaks)."""
    def keep(m):
        found = m.group(0)
        if found.startswith("//"):
            return ""
        if found.startswith("/*"):
            return "\n" * found.count("\n")
        return found
    return COMMENT_OR_LITERAL.sub(keep, text)


def statement_end(text, at):
    """Where the statement that starts at `at` ends (its ';' outside brackets and strings, or
    the bracket that closes around it)."""
    for i, c, depth in outside_strings(text, at):
        if depth == 0 and (c == ";" or c in ")]}"):
            return i
    return len(text)


class Sinks:
    """The calls that show text, and which of their arguments they show (None: all)."""

    def __init__(self):
        self.shown = {name: None for name in SINKS}
        self.shown.update({name: {index} for name, index in SHOWN_ARGUMENT.items()})
        self.pattern = None

    def add(self, name, indexes):
        if name in self.shown and self.shown[name] is None:
            return False
        before = set(self.shown.get(name) or ())
        now = before | indexes
        if name in self.shown and now == before:
            return False
        self.shown[name] = now
        self.pattern = None
        return True

    def calls(self, text):
        """(name, start, arguments shown, as (index, text) pairs) of each call in text that
        shows text."""
        if self.pattern is None:
            names = sorted(set(self.shown) | set(MESSAGE_SENDERS), key=len, reverse=True)
            self.pattern = re.compile(r"\b(" + "|".join(map(re.escape, names)) + r")\s*\(")
        for m in self.pattern.finditer(text):
            name = m.group(1)
            args = split_arguments(call_arguments(text, m.end() - 1))
            if name in MESSAGE_SENDERS:
                if not any(TEXT_MESSAGES.search(a) for a in args):
                    continue
                shown = list(enumerate(args))
            else:
                indexes = self.shown[name]
                shown = [(i, a) for i, a in enumerate(args) if indexes is None or i in indexes]
            yield name, m.start(), shown
        for m in SHOWN_FIELDS.finditer(text):
            yield m.group(1), m.start(), [(0, text[m.end():statement_end(text, m.end())])]


def bound_names(expression_of, text, start, end):
    """Names bound within text[start:end] to an expression in which `expression_of` finds
    something: (name, the binding's offset)."""
    found = []
    for m in BINDING.finditer(text, start, end):
        name = m.group(1)
        if name in KEYWORDS:
            continue
        if m.group(2) == "=" and text[m.end():m.end() + 1] == "=":
            continue  # a comparison
        if text[m.start() - 1:m.start()] in (".", ">") or text[m.start() - 2:m.start()] == "::":
            continue
        close = statement_end(text, m.end()) if m.group(2) in ("=", "+=") else matching(text, m.end() - 1)
        if expression_of(text[m.end():close]):
            found.append((name, m.start()))
    # A buffer formatted from such an expression.
    for m in FORMAT.finditer(text, start, end):
        args = split_arguments(call_arguments(text, m.end() - 1))
        buffer = re.match(r"\s*([A-Za-z_][A-Za-z0-9_]*)", args[0])
        if buffer and any(expression_of(a) for a in args[1:]):
            found.append((buffer.group(1), m.start()))
    return found


def functions(text):
    """(name, parameters, body start, body end) of each function defined in text."""
    for m in CALL.finditer(text):
        name = m.group(1)
        if name in KEYWORDS:
            continue
        close = matching(text, m.end() - 1)
        after = re.match(r"\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:final\s*)?\{", text[close + 1:])
        if not after:
            continue
        before = text[max(0, m.start() - 2):m.start()]
        if before.endswith(".") or before.endswith("->"):
            continue
        params = split_arguments(text[m.end():close])
        body = close + 1 + after.end() - 1
        yield name, params, body, matching(text, body)


def parameter_name(param):
    param = param.split("=")[0].strip()
    m = re.search(r"([A-Za-z_][A-Za-z0-9_]*)\s*(?:\[[^\]]*\])?\s*$", param)
    return m.group(1) if m else None


def mentions(names):
    if not names:
        return lambda expression: False
    pattern = re.compile(r"\b(?:" + "|".join(map(re.escape, sorted(names))) + r")\b")
    return lambda expression: pattern.search(expression) is not None


def whole(names):
    """A test of whether an expression is one of the names as a whole (a name put into a
    text from the tables is not: it is the data the text shows)."""
    if not names:
        return lambda expression: False
    name = r"(?:" + "|".join(map(re.escape, sorted(names))) + r")"
    pattern = re.compile(r"^\s*(?:(?:String|std::string)\s*\(\s*)?" + name +
                         r"(?:\.c_str\(\)|\.Text\(\))?\s*\)?\s*$")
    return lambda expression: pattern.match(expression) is not None


def passed_whole(names, body):
    """The names bound, in body, to one of the names as a whole, or formatted from it (as a
    format), with the names themselves."""
    reaching = set(names)
    for _ in range(2):
        is_whole = whole(reaching)
        for m in BINDING.finditer(body):
            if m.group(2) == "=" and body[m.end():m.end() + 1] == "=":
                continue
            close = statement_end(body, m.end()) if m.group(2) in ("=", "+=") else matching(body, m.end() - 1)
            if is_whole(body[m.end():close]):
                reaching.add(m.group(1))
        for m in FORMAT.finditer(body):
            args = split_arguments(call_arguments(body, m.end() - 1))
            buffer = re.match(r"\s*([A-Za-z_][A-Za-z0-9_]*)", args[0])
            format_at = 1 if "sprintf" in m.group(0) and "snprintf" not in m.group(0) else 2
            if buffer and len(args) > format_at and is_whole(args[format_at]):
                reaching.add(buffer.group(1))
    return reaching


def derive_sinks(sources, sinks):
    """Adds the functions that hand a text parameter on, as the whole text or its format, to
    a call that shows it, until no more are found."""
    definitions = []
    for text in sources.values():
        for name, params, start, end in functions(text):
            texts = {}
            for i, p in enumerate(params):
                n = parameter_name(p)
                if n and TEXT_PARAMETER.search(p):
                    texts[n] = i
            if texts:
                definitions.append((name, texts, text[start:end]))
    changed = True
    while changed:
        changed = False
        for name, texts, body in definitions:
            for param, index in texts.items():
                if name in sinks.shown and (sinks.shown[name] is None or index in sinks.shown[name]):
                    continue
                test = whole(passed_whole({param}, body))
                if any(test(a) for _, _, shown in sinks.calls(body) for _, a in shown):
                    changed = sinks.add(name, {index}) or changed


def findings(path, text, sinks):
    found = []
    line_of = lambda at: text.count("\n", 0, at) + 1
    has_words = lambda expression: any(words(lit) for lit in LITERAL.findall(expression))
    # Literals handed to the call itself.
    for name, at, shown in sinks.calls(text):
        for _, arg in shown:
            for lit in LITERAL.findall(arg):
                if words(lit):
                    found.append((line_of(at), name, lit))
    # Literals bound to a name (a constant of the file anywhere, any other name just before).
    for bound, at in bound_names(has_words, text, 0, len(text)):
        constant = re.match(r"k[A-Z]", bound) is not None
        first = line_of(at)
        reach = len(text) if constant else sum(len(l) + 1 for l in text.split("\n")[:first - 1 + LOOKAHEAD_LINES])
        uses = re.compile(r"\b" + re.escape(bound) + r"\b")
        for name, call_at, shown in sinks.calls(text[:reach]):
            if call_at < at and not constant:
                continue
            if any(uses.search(a) for _, a in shown):
                end = statement_end(text, at)
                literal = next((l for l in LITERAL.findall(text[at:end]) if words(l)), "")
                found.append((first, name, literal))
                break
    return sorted({f for f in found if (path.replace(os.sep, "/"), f[2]) not in ALLOWED and not OFFERED_NAME.match(f[2])})


def read_sources(root):
    sources = {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and not d.startswith("."))
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    sources[os.path.relpath(path, root)] = strip_comments(f.read())
    return sources


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    sources = read_sources(os.path.abspath(root))
    sinks = Sinks()
    derive_sinks(sources, sinks)
    bad = []
    for rel in sorted(sources):
        bad += [(rel,) + f for f in findings(rel, sources[rel], sinks)]
    for rel, line, sink, lit in bad:
        print(f'{rel}:{line}: {sink} is given "{lit}": take the text from the string tables')
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
