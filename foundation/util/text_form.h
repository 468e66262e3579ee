// The encodings a text document may come in from a user's editor, read as the program's own
// text: the system's code page (as the program writes), UTF-8 with or without its byte-order
// mark, and UTF-16 ("Unicode" in an editor's Save As) with or without its mark, either byte
// order. A text in the code page, or in UTF-8 that holds nothing but ASCII, is read as it
// stands (past the mark); any other is converted to the code page before a line of it is
// read, so every reader reads names and paths as the program writes them. A text holding a
// character the code page has no place for is never read with that character dropped or
// changed: it is refused whole.
//
// Text without a mark is the code page's as the program writes it, read as written wherever it
// is well-formed there. Bytes beyond ASCII may be well-formed both as UTF-8 and in the code page
// (half-width katakana pairs such as ﾐｸ, D0 B8, in 932; "CafÃ©" in 1252): the program's own
// names are never read as other names on a guess. Such a text is read as UTF-8 only where that
// reading, and not the code page's, names what the document refers to: a file or folder that
// stands, named by a line of it (or a line's part after a tab) as a path, absolute, through a
// project the list knows, or relative to the document's own folder or to the folder its reader
// resolves stored paths against. Where nothing tells the two apart (a light's name, a group's)
// it is the code page's. UTF-8 that is not well-formed in the code page is UTF-8.
//
// Native builds name files in UTF-8: their code page is UTF-8, so only UTF-16 is converted.
#pragma once

#include <cstdio>

#include "foundation/util/text_string.h"

enum class TextForm {
    kAsWritten,      // read as it stands, past an editor's UTF-8 byte-order mark
    kConverted,      // read from a scratch copy of its text in the code page
    kNotInCodePage,  // Unicode text holding a character the code page cannot hold
    kDamaged,        // Unicode text that is not whole (half a UTF-16 unit, a lone surrogate)
    kUnreadable,     // a read the system failed
    kNoMemory,       // memory refused to the converted text
};

// The stream a reader reads the text document `opened` (at `path`) from (a stream at the file's start,
// opened "rb"): `opened` itself for kAsWritten, standing at the text's first line; for
// kConverted a scratch stream holding the text in the code page ("\n" and "\r" as the file
// has them), `opened` closed; for kUnreadable (a read the system failed, or a scratch stream it
// did not give) `opened` itself, marked by the failed read where there was one, for the caller
// to refuse. Null for the others, `opened` closed.
// `firstLinesOnly`: the caller reads no more than a first few lines of ASCII (a kind's
// magic word, a model's bounds), which read alike in UTF-8 and the code page: only UTF-16 is
// converted, and the rest of the file is not looked through. `path` is the document's name as it
// was opened, for the look at what its lines name; with none (empty), text well-formed both
// ways is read as the code page's.
std::FILE* TextToRead(std::FILE* opened, const String& path, TextForm* form, bool firstLinesOnly = false);

// Whether the text form refuses the file (kNotInCodePage, kDamaged).
inline bool RefusesText(TextForm form) { return form == TextForm::kNotInCodePage || form == TextForm::kDamaged; }
