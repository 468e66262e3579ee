// A text document as a user's editor may save it, for the tests of every reader of files a
// user may have edited: its lines ended by line feeds (as the program writes them), carriage
// returns and line feeds, carriage returns alone (an older Macintosh's editor, or one told to),
// or all three in turn; one or two blank lines, or a line of blanks, after the last line; an
// editor's Ctrl-Z after it (after any line end, in place of the last one, or filling the last
// block after a blank line); the last line's end dropped; each of these with the UTF-8
// byte-order mark before the first line; and UTF-16 ("Unicode" in an editor's Save As), with its
// mark in either byte order or without one, with each line end and with blank lines and Ctrl-Zs
// after the last.
//
// The one table of them: kEditorForms holds every form a reader reads exactly as the program's
// own, kFormsWithoutFinalLineEnd the forms whose last line lost its line end, which a reader
// takes for a file cut there where that line could be cut (a number, a name, a path: not a
// closing word read whole) and refuses, naming the file.
#pragma once

#include <cstdint>
#include <string>


struct EditorForm {
    const char* what;
    const char* mark;  // "" or the UTF-8 byte-order mark
    const char* end;   // what ends each line; null: "\n", "\r\n" and "\r" in turn
    enum Tail {
        kEnded,
        kNoFinalLineEnd,
        kOneBlankLine,
        kTwoBlankLines,
        kLineOfBlanks,
        kCtrlZ,
        kCtrlZWithoutLineEnd,  // the last line's end dropped, a Ctrl-Z in its place (DOS's copy)
        kBlankLineAndCtrlZs,   // a blank line, then Ctrl-Zs filling the last block
    } tail = kEnded;
    enum Encoding { kCodePage, kUtf16Little, kUtf16Big } encoding = kCodePage;
    bool utf16Mark = true;  // UTF-16: its mark before the text
};

#define KX_EDITOR_FORMS_OF(prefix, mark)                                                                    \
    {prefix "line feeds", mark, "\n"}, {prefix "carriage returns and line feeds", mark, "\r\n"},            \
        {prefix "carriage returns alone", mark, "\r"}, {prefix "line ends of every kind in turn", mark, nullptr}, \
        {prefix "one blank line after the last", mark, "\n", EditorForm::kOneBlankLine},                    \
        {prefix "two blank lines after the last (CR LF)", mark, "\r\n", EditorForm::kTwoBlankLines},        \
        {prefix "a line of blanks after the last", mark, "\n", EditorForm::kLineOfBlanks},                  \
        {prefix "a Ctrl-Z after the last line feed", mark, "\n", EditorForm::kCtrlZ},                       \
        {prefix "a Ctrl-Z after the last CR LF", mark, "\r\n", EditorForm::kCtrlZ},                      \
        {prefix "a Ctrl-Z after the last CR alone", mark, "\r", EditorForm::kCtrlZ},                       \
        {prefix "a Ctrl-Z in place of the last line end", mark, "\r\n", EditorForm::kCtrlZWithoutLineEnd}, \
        {prefix "two blank lines after the last (CR alone)", mark, "\r", EditorForm::kTwoBlankLines},      \
        {prefix "a blank line and Ctrl-Zs after the last", mark, "\r\n", EditorForm::kBlankLineAndCtrlZs}

inline const EditorForm kEditorForms[] = {
    KX_EDITOR_FORMS_OF("", ""),
    KX_EDITOR_FORMS_OF("a byte-order mark, ", "\xEF\xBB\xBF"),
    {"UTF-16 (little-endian, its mark), CR LF", "", "\r\n", EditorForm::kEnded, EditorForm::kUtf16Little},
    {"UTF-16 (big-endian, its mark), CR LF", "", "\r\n", EditorForm::kEnded, EditorForm::kUtf16Big},
    {"UTF-16 (little-endian, no mark), CR LF", "", "\r\n", EditorForm::kEnded, EditorForm::kUtf16Little, false},
    {"UTF-16 (big-endian, no mark), line feeds", "", "\n", EditorForm::kEnded, EditorForm::kUtf16Big, false},
    {"UTF-16 (little-endian, its mark), carriage returns alone", "", "\r", EditorForm::kEnded, EditorForm::kUtf16Little},
    {"UTF-16 (little-endian, its mark), two blank lines after the last", "", "\r\n", EditorForm::kTwoBlankLines,
     EditorForm::kUtf16Little},
    {"UTF-16 (big-endian, its mark), a blank line and Ctrl-Zs after the last", "", "\r\n",
     EditorForm::kBlankLineAndCtrlZs, EditorForm::kUtf16Big},
};

inline const EditorForm kFormsWithoutFinalLineEnd[] = {
    {"the last line's end dropped", "", "\n", EditorForm::kNoFinalLineEnd},
    {"a byte-order mark, the last line's end dropped", "\xEF\xBB\xBF", "\n", EditorForm::kNoFinalLineEnd},
    {"carriage returns alone, the last line's end dropped", "", "\r", EditorForm::kNoFinalLineEnd},
    {"UTF-16 (little-endian, its mark), CR LF, the last line's end dropped", "", "\r\n",
     EditorForm::kNoFinalLineEnd, EditorForm::kUtf16Little},
};

#undef KX_EDITOR_FORMS_OF

namespace editor_forms_detail {

// The code page's text as UTF-16 units: the system's own conversion on Windows; UTF-8 on
// native hosts, whose code page it is. False when the text is none of it (a native test's
// names in code page 932's bytes). (testing/editor_forms.cpp)
bool Utf16Units(const std::string& text, std::u16string* units);

}  // namespace editor_forms_detail

// The code page's text as UTF-8, as an editor saves it: the system's conversion on Windows;
// native builds' code page is UTF-8 (empty for a native test's names in code page 932's bytes).
// (testing/editor_forms.cpp)
std::string TextAsUtf8(const std::string& text);

// UTF-8 as the code page's text, as the program reads an editor's UTF-8: the system's
// conversion on Windows (empty where a character of it has no place in the code page); native
// builds' code page is UTF-8. (testing/editor_forms.cpp)
std::string Utf8AsText(const std::string& utf8);

// Whether the form can hold the text: false only for UTF-16 of a text that is not in the code
// page (a native test's names in code page 932's bytes), which a test passes by.
inline bool EditorFormHolds(const std::string& text, const EditorForm& form) {
    std::u16string units;
    return form.encoding == EditorForm::kCodePage || editor_forms_detail::Utf16Units(text, &units);
}

// The text, its lines ended by "\n" as the program writes them, in that form.
inline std::string InEditorForm(const std::string& text, const EditorForm& form) {
    // (A carriage return alone is never followed by a line feed's end: the two would be one.)
    static const char* const kInTurn[] = {"\r\n", "\n", "\r"};
    std::string out = form.mark;
    int line = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\n') {
            out += c;
            continue;
        }
        if ((form.tail == EditorForm::kNoFinalLineEnd || form.tail == EditorForm::kCtrlZWithoutLineEnd) &&
            i + 1 == text.size())
            break;
        out += form.end ? form.end : kInTurn[line++ % 3];
    }
    const std::string end = form.end ? form.end : "\n";
    switch (form.tail) {
        case EditorForm::kOneBlankLine: out += end; break;
        case EditorForm::kTwoBlankLines: out += end + end; break;
        case EditorForm::kLineOfBlanks: out += "  \t "; break;
        case EditorForm::kCtrlZ:
        case EditorForm::kCtrlZWithoutLineEnd: out += '\x1A'; break;
        case EditorForm::kBlankLineAndCtrlZs: out += end + "\x1A\x1A\x1A"; break;
        default: break;
    }
    if (form.encoding == EditorForm::kCodePage) return out;
    std::u16string units;
    if (!editor_forms_detail::Utf16Units(out, &units)) return std::string();
    std::string bytes;
    const bool little = form.encoding == EditorForm::kUtf16Little;
    if (form.utf16Mark) units.insert(units.begin(), char16_t(0xFEFF));
    for (char16_t u : units) {
        const char low = char(u & 0xFF), high = char(u >> 8);
        bytes += little ? low : high;
        bytes += little ? high : low;
    }
    return bytes;
}
