// A text document as a user's editor may save it: the UTF-8 byte-order mark before its first
// line, its lines ended by carriage returns alone (an older Macintosh's editor, or one told
// to), or both; the program itself writes "\n" alone and no mark. For the tests of every reader
// of files a user may have edited.
#pragma once

#include <string>

struct EditorForm {
    const char* what;
    const char* mark;  // "" or the byte-order mark
    const char* end;   // what ends each line
};

inline constexpr EditorForm kEditorForms[] = {
    {"a byte-order mark, line feeds", "\xEF\xBB\xBF", "\n"},
    {"carriage returns alone", "", "\r"},
    {"a byte-order mark, carriage returns alone", "\xEF\xBB\xBF", "\r"},
    {"a byte-order mark, carriage returns and line feeds", "\xEF\xBB\xBF", "\r\n"},
};

// The text, its lines ended by "\n", in that form.
inline std::string InEditorForm(const std::string& text, const EditorForm& form) {
    std::string out = form.mark;
    for (char c : text) out += c == '\n' ? std::string(form.end) : std::string(1, c);
    return out;
}
