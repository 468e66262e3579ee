// The encodings a text document may come in from a user's editor, read as the program's own
// text: the system's code page (as the program writes), UTF-8 with or without its byte-order
// mark, and UTF-16 ("Unicode" in an editor's Save As) with or without its mark, either byte
// order. A text in the code page, or in UTF-8 that holds nothing but ASCII, is read as it
// stands (past the mark); any other is converted to the code page before a line of it is
// read, so every reader reads names and paths as the program writes them. A text holding a
// character the code page has no place for is never read with that character dropped or
// changed: it is refused whole.
//
// Native builds name files in UTF-8: their code page is UTF-8, so only UTF-16 is converted.
#pragma once

#include <cstdio>

enum class TextForm {
    kAsWritten,      // read as it stands, past an editor's UTF-8 byte-order mark
    kConverted,      // read from a scratch copy of its text in the code page
    kNotInCodePage,  // Unicode text holding a character the code page cannot hold
    kDamaged,        // Unicode text that is not whole (half a UTF-16 unit, a lone surrogate)
    kUnreadable,     // a read the system failed
    kNoMemory,       // memory refused to the converted text
};

// The stream a reader reads the text document `opened` from (a stream at the file's start,
// opened "rb"): `opened` itself for kAsWritten, standing at the text's first line; for
// kConverted a scratch stream holding the text in the code page ("\n" and "\r" as the file
// has them), `opened` closed; for kUnreadable (a read the system failed, or a scratch stream it
// did not give) `opened` itself, marked by the failed read where there was one, for the caller
// to refuse. Null for the others, `opened` closed.
// `firstLinesOnly`: the caller reads no more than a first few lines of ASCII (a kind's
// magic word, a model's bounds), which read alike in UTF-8 and the code page: only UTF-16 is
// converted, and the rest of the file is not looked through.
std::FILE* TextToRead(std::FILE* opened, TextForm* form, bool firstLinesOnly = false);

// Whether the text form refuses the file (kNotInCodePage, kDamaged).
inline bool RefusesText(TextForm form) { return form == TextForm::kNotInCodePage || form == TextForm::kDamaged; }
