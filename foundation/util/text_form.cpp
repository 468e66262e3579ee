#include "foundation/util/text_form.h"

#include <climits>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/util/host_files.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/windows_system.h"

namespace {

enum class Encoding { kCodePage, kUtf8, kUtf16Little, kUtf16Big };

// The system's code page is UTF-8 itself: its text needs no converting. (Native builds name
// files in UTF-8.)
bool CodePageIsUtf8() {
#ifdef _WIN32
    return GetACP() == CP_UTF8;
#else
    return true;
#endif
}

// UTF-8 checked as it comes, in pieces: every sequence whole and shortest, no surrogate, none
// past U+10FFFF.
class Utf8Check {
public:
    void Take(const unsigned char* p, std::size_t n) {
        for (std::size_t i = 0; i < n && valid_; ++i) Take(p[i]);
    }
    // Well-formed so far (a sequence may go on in the next piece).
    bool Ok() const { return valid_; }
    // Well-formed to its end, and some character beyond ASCII in it.
    bool WholeBeyondAscii() const { return valid_ && need_ == 0 && beyondAscii_; }

private:
    void Take(unsigned char c) {
        if (need_ > 0) {
            if (c < low_ || c > high_) {
                valid_ = false;
                return;
            }
            low_ = 0x80, high_ = 0xBF;
            --need_;
            return;
        }
        if (c < 0x80) return;
        beyondAscii_ = true;
        low_ = 0x80, high_ = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            need_ = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need_ = 2;
            if (c == 0xE0) low_ = 0xA0;   // no shorter form of a shorter sequence
            if (c == 0xED) high_ = 0x9F;  // no surrogate
        } else if (c >= 0xF0 && c <= 0xF4) {
            need_ = 3;
            if (c == 0xF0) low_ = 0x90;
            if (c == 0xF4) high_ = 0x8F;  // nothing past U+10FFFF
        } else {
            valid_ = false;
        }
    }
    bool valid_ = true;
    bool beyondAscii_ = false;
    int need_ = 0;
    unsigned char low_ = 0x80, high_ = 0xBF;
};

// The UTF-16 units of the text (its mark taken off), in the machine's order; false for half a
// unit or a surrogate without its other half.
bool Utf16Units(const std::string& bytes, bool little, std::u16string* units) {
    if (bytes.size() % 2 != 0) return false;
    units->resize(bytes.size() / 2);
    for (std::size_t i = 0; i < units->size(); ++i) {
        const unsigned a = static_cast<unsigned char>(bytes[2 * i]), b = static_cast<unsigned char>(bytes[2 * i + 1]);
        (*units)[i] = static_cast<char16_t>(little ? (a | (b << 8)) : ((a << 8) | b));
    }
    for (std::size_t i = 0; i < units->size(); ++i) {
        const char16_t u = (*units)[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units->size() || (*units)[i + 1] < 0xDC00 || (*units)[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

#ifdef _WIN32
// The units in the system's code page; false when one of them has no place there.
bool InCodePage(const std::u16string& units, std::string* text) {
    text->clear();
    if (units.empty()) return true;
    const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
    const int count = static_cast<int>(units.size());
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, count, nullptr, 0, nullptr, &usedDefault);
    if (n <= 0 || usedDefault) return false;
    text->resize(static_cast<std::size_t>(n));
    return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, count, &(*text)[0], n, nullptr, &usedDefault) ==
               n &&
           !usedDefault;
}

// Whether the bytes (whole characters: they end at a line end or the text's end) are
// well-formed in the system's code page, as its own conversion takes them: no lead byte
// without its second, no code the code page leaves unassigned.
bool WellFormedInCodePage(const char* bytes, std::size_t n) {
    if (n == 0) return true;
    if (n > static_cast<std::size_t>(INT_MAX)) return false;
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(n), nullptr, 0) > 0;
}

bool Utf8ToUnits(const std::string& bytes, std::u16string* units) {
    units->clear();
    if (bytes.empty()) return true;
    const int count = static_cast<int>(bytes.size());
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), count, nullptr, 0);
    if (n <= 0) return false;
    units->resize(static_cast<std::size_t>(n));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), count,
                               reinterpret_cast<wchar_t*>(&(*units)[0]), n) == n;
}
#else
// The units as UTF-8, the code page of native builds (every unit has its place).
bool InCodePage(const std::u16string& units, std::string* text) {
    text->clear();
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF) c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        if (c < 0x80) {
            *text += static_cast<char>(c);
        } else if (c < 0x800) {
            *text += static_cast<char>(0xC0 | (c >> 6));
            *text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *text += static_cast<char>(0xE0 | (c >> 12));
            *text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *text += static_cast<char>(0xF0 | (c >> 18));
            *text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return true;
}

// (Never asked: the native code page is UTF-8.)
bool WellFormedInCodePage(const char*, std::size_t) {
    return true;
}
#endif

// The stream put back to `start`, where `n` bytes `read` from it began: sought there, or (a
// stream that cannot seek, as a socket) the bytes pushed back.
void PutBack(std::FILE* stream, std::int64_t start, const unsigned char* read, std::size_t n) {
    // (The end met on the way is no end of the text: every system's C library forgets it.)
    if (FileStreamSeek(stream, start, SEEK_SET) == 0) {
        std::clearerr(stream);
        return;
    }
    std::clearerr(stream);
    while (n > 0) std::ungetc(read[--n], stream);
}

// The encoding the file's first bytes say, the stream left past its mark (or at its start).
// A text of the program's formats begins with an ASCII character, so a zero byte beside the
// first one is UTF-16 saved without its mark.
Encoding FirstBytes(std::FILE* stream, bool* marked) {
    unsigned char head[3] = {0, 0, 0};
    const std::size_t n = std::fread(head, 1, sizeof head, stream);
    *marked = false;
    std::size_t mark = 0;
    Encoding encoding = Encoding::kCodePage;
    if (n >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
        encoding = Encoding::kUtf16Little, mark = 2, *marked = true;
    } else if (n >= 2 && head[0] == 0xFE && head[1] == 0xFF) {
        encoding = Encoding::kUtf16Big, mark = 2, *marked = true;
    } else if (n == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
        encoding = Encoding::kUtf8, mark = 3, *marked = true;
    } else if (n >= 2 && head[0] != 0 && head[0] < 0x80 && head[1] == 0) {
        encoding = Encoding::kUtf16Little;
    } else if (n >= 2 && head[0] == 0 && head[1] != 0 && head[1] < 0x80) {
        encoding = Encoding::kUtf16Big;
    }
    // (A read the system failed is left marked on the stream, for the caller to meet.)
    if (!std::ferror(stream)) PutBack(stream, mark, head + mark, n - mark);
    return encoding;
}

// Where a piece of the text can be converted up to: past its last line end (a unit of its own
// in every encoding, never half of a character or of a pair of surrogates); 0 for none yet.
// Looked for from `from` on only: the bytes before it (what was left after the last line end
// met) hold none, so a long line costs its length once, not once per piece read.
std::size_t WholeLinesIn(const std::string& bytes, Encoding encoding, std::size_t from) {
    if (encoding == Encoding::kUtf8) {
        for (std::size_t i = bytes.size(); i-- > from;)
            if (bytes[i] == '\r' || bytes[i] == '\n') return i + 1;
        return 0;
    }
    const bool little = encoding == Encoding::kUtf16Little;
    for (std::size_t i = bytes.size() / 2; i-- > from / 2;) {
        const char low = bytes[2 * i + (little ? 0 : 1)], high = bytes[2 * i + (little ? 1 : 0)];
        if (high == 0 && (low == '\n' || low == '\r')) return 2 * i + 2;
    }
    return 0;
}

// The code page's reading of a line of UTF-8; false where a character of it has no place in
// the code page.
bool Utf8InCodePage(const std::string& utf8, std::string* text) {
#ifdef _WIN32
    std::u16string units;
    return Utf8ToUnits(utf8, &units) && InCodePage(units, text);
#else
    *text = utf8;
    return true;
#endif
}

// Text without a mark checked, as it comes in pieces, for being well-formed in the code page,
// whole lines at a time (a line end is a character of its own in every code page, never the
// second byte of one). What is held at once is a piece read and a line; a line of nothing but
// ASCII so far is not held (each of its bytes a whole character, none waiting for a second).
class CodePageCheck {
public:
    // (Memory refused to the line held leaves by std::bad_alloc.)
    void Take(const unsigned char* p, std::size_t n) {
        if (!valid_) return;
        const std::size_t from = pending_.size();
        pending_.append(reinterpret_cast<const char*>(p), n);
        const std::size_t whole = WholeLinesIn(pending_, Encoding::kUtf8, from);
        if (whole > 0) {
            valid_ = WellFormedInCodePage(pending_.data(), whole);
            pending_.erase(0, whole);
            // (What is left came in this piece.)
            beyondAscii_ = BeyondAscii(pending_.data(), pending_.size());
        } else if (!beyondAscii_) {
            beyondAscii_ = BeyondAscii(pending_.data() + from, n);
        }
        if (!beyondAscii_) pending_.clear();
    }
    // The text's end: its last line, ended or not.
    void End() {
        if (valid_) valid_ = WellFormedInCodePage(pending_.data(), pending_.size());
    }
    bool Ok() const { return valid_; }

private:
    static bool BeyondAscii(const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(p[i]) >= 0x80) return true;
        return false;
    }
    std::string pending_;
    bool beyondAscii_ = false;  // a byte beyond ASCII among those held
    bool valid_ = true;
};

// What a name a line holds stands for on the disk: a file or a folder, nothing, or no answer
// (the system failed the look).
enum class Named { kNothing, kThere, kNoAnswer };

// What `name` (in the code page) names, looked for as a reader resolves a stored path: as it
// stands where absolute, through a project the list knows, else in each of `folders` (the
// first the document's own). Nothing is asked of the user.
Named WhatItNames(const std::string& name, const String* folders, int count) {
    if (name.empty()) return Named::kNothing;
    const String text(name.c_str());
    String looked;
    for (int k = 0; k < count; ++k) {
        const String at = PathNamedWithoutAsking(text, folders[k]);
        // (An absolute path is the same in every folder: looked at once.)
        if (at.IsEmpty() || SameFilePath(at.Text(), looked.Text()) ||
            CheckFileName(at.Text()) != kFileNameSound)
            continue;
        bool answered = true;
        const HostEntry entry = HostEntryAt(at, &answered);
        if (!answered) return Named::kNoAnswer;
        if (entry != HostEntry::kNothing) return Named::kThere;
        looked = at;
    }
    return Named::kNothing;
}

// The names a line may hold: the whole line, its line end and trailing blanks taken off, and
// (a project list's "name<tab>folder") its part after its first tab, leading blanks taken off.
int NamesOfLine(std::string line, std::string names[2]) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    names[0] = line;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) return 1;
    const std::size_t start = line.find_first_not_of(" \t", tab);
    if (start == std::string::npos) return 1;
    names[1] = line.substr(start);
    return 2;
}

// Whether text without a mark that is well-formed both as UTF-8 and in the code page is the
// UTF-8 an editor saved: its UTF-8 reading names at least one file or folder that stands (a
// line of it holding bytes beyond ASCII, the only lines the two readings differ on) and its
// code page's reading names none. Where nothing tells them apart, or both name something, it
// is the code page's: the program's own names are never read as others on a guess. A look the
// system gives no answer to counts for the code page's reading. The stream is read from its
// place to its end; *form says a read the system failed (kUnreadable) or memory refused to a
// name looked at (kNoMemory). (Memory refused to a line held leaves by std::bad_alloc.)
bool Utf8ReadingNamesWhatTheDocumentDoes(std::FILE* stream, const String& path, TextForm* form) {
    if (path.IsEmpty()) return false;
    const long long failed = FailedPoolRequests();
    // The document's own folder, and the folder its reader resolves stored paths against (a
    // muscle file's names are its segment's folder's).
    String folders[2] = {path.Directory(), GetResolvedBaseDirectory()};
    const int count = folders[1].IsEmpty() || SameFilePath(folders[0].Text(), folders[1].Text()) ? 1 : 2;
    bool utf8Names = false;
    // Whether the line read names what the document refers to in the code page's reading (the
    // answer is then the code page's, whatever the other lines name).
    const auto codePageNames = [&](const std::string& line) {
        std::string names[2];
        const int n = NamesOfLine(line, names);
        for (int i = 0; i < n; ++i)
            if (WhatItNames(names[i], folders, count) != Named::kNothing) return true;
        std::string inCodePage;
        for (int i = 0; i < n && !utf8Names; ++i)
            utf8Names = Utf8InCodePage(names[i], &inCodePage) &&
                        WhatItNames(inCodePage, folders, count) == Named::kThere;
        return false;
    };
    // What memory refused to a name looked at leaves unknown fails the read.
    const auto answer = [&](bool utf8) {
        if (FailedPoolRequests() != failed) *form = TextForm::kNoMemory;
        return utf8;
    };
    std::string line;
    bool beyondAscii = false, tooLong = false;
    // The line read so far, at its end (or the text's): true when its code page's reading
    // names something.
    const auto lineEnds = [&] {
        const bool named = beyondAscii && !tooLong && codePageNames(line);
        line.clear();
        beyondAscii = tooLong = false;
        return named;
    };
    unsigned char buffer[1 << 14];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, stream);
        if (std::ferror(stream)) {
            *form = TextForm::kUnreadable;
            return false;
        }
        if (n == 0) return answer(!lineEnds() && utf8Names);
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char c = buffer[i];
            // (Readers read no further than an editor's Ctrl-Z.)
            if (c == kEndOfTextMark) return answer(!lineEnds() && utf8Names);
            if (c == '\r' || c == '\n') {
                if (lineEnds()) return answer(false);
                continue;
            }
            beyondAscii = beyondAscii || c >= 0x80;
            // A line longer than any path a reader takes names nothing.
            if (line.size() < kPathLineBytes)
                line += static_cast<char>(c);
            else
                tooLong = true;
        }
    }
}

// One piece of the text (whole lines, or the rest at its end) converted and written on.
TextForm ConvertPiece(const std::string& bytes, Encoding encoding, std::FILE* scratch) {
    std::u16string units;
    if (encoding == Encoding::kUtf8) {
#ifdef _WIN32
        if (!Utf8ToUnits(bytes, &units)) return TextForm::kDamaged;
#endif
    } else if (!Utf16Units(bytes, encoding == Encoding::kUtf16Little, &units)) {
        return TextForm::kDamaged;
    }
    std::string text;
    if (!InCodePage(units, &text)) return TextForm::kNotInCodePage;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), scratch) != text.size())
        return TextForm::kUnreadable;
    return TextForm::kConverted;
}

// The text converted from the stream's place on, line by line (what is held at once is a piece
// read and a line), into a scratch stream given in *out, at its start.
TextForm Convert(std::FILE* opened, Encoding encoding, std::FILE** out) {
    std::FILE* scratch = OpenScratchFile();
    if (!scratch) return TextForm::kUnreadable;
    struct Closer {
        std::FILE* stream;
        ~Closer() {
            if (stream) std::fclose(stream);
        }
    } closer{scratch};
    std::string pending;
    char buffer[1 << 14];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, opened);
        if (std::ferror(opened)) return TextForm::kUnreadable;
        const std::size_t from = pending.size();
        pending.append(buffer, n);
        const std::size_t whole = n == 0 ? pending.size() : WholeLinesIn(pending, encoding, from);
        if (whole > 0) {
            const TextForm piece = ConvertPiece(pending.substr(0, whole), encoding, scratch);
            if (piece != TextForm::kConverted) return piece;
            pending.erase(0, whole);
        }
        if (n == 0) break;
    }
    if (std::fflush(scratch) != 0 || FileStreamSeek(scratch, 0, SEEK_SET) != 0) return TextForm::kUnreadable;
    closer.stream = nullptr;
    *out = scratch;
    return TextForm::kConverted;
}

}  // namespace

std::FILE* TextToRead(std::FILE* opened, const String& path, TextForm* form, bool firstLinesOnly) {
    *form = TextForm::kAsWritten;
    if (!opened) return nullptr;
    bool marked = false;
    Encoding encoding = FirstBytes(opened, &marked);
    if (std::ferror(opened)) {
        *form = TextForm::kUnreadable;
        return opened;
    }
    // Memory refused to a line held while the text is looked through or converted.
    const auto noMemory = [&] {
        *form = TextForm::kNoMemory;
        std::fclose(opened);
        return nullptr;
    };
    if (encoding == Encoding::kCodePage || encoding == Encoding::kUtf8) {
        if (CodePageIsUtf8() || firstLinesOnly) return opened;
        // UTF-8 beyond ASCII, with its mark or without (as editors save it now), where the code
        // page is another. One look through the text asks whether it is well-formed UTF-8 and,
        // without a mark, whether it is well-formed in the code page too.
        Utf8Check check;
        CodePageCheck inCodePage;
        unsigned char buffer[1 << 14];
        const std::int64_t start = FileStreamTell(opened);
        try {
            for (std::size_t n; check.Ok() && (n = std::fread(buffer, 1, sizeof buffer, opened)) > 0;) {
                check.Take(buffer, n);
                if (!marked) inCodePage.Take(buffer, n);
            }
            if (check.Ok()) inCodePage.End();
        } catch (const std::bad_alloc&) {
            return noMemory();
        } catch (const std::length_error&) {
            return noMemory();
        }
        // (A stream that cannot go back to the text's start after the look would read as
        // empty: unreadable, refused.)
        const auto backToStart = [&] {
            if (std::ferror(opened) || start < 0 || FileStreamSeek(opened, start, SEEK_SET) != 0)
                return false;
            std::clearerr(opened);  // (the end the look met is no end of the text)
            return true;
        };
        if (!backToStart()) {
            *form = TextForm::kUnreadable;
            return opened;
        }
        // Not UTF-8 (or nothing but ASCII): the code page's, as the program writes it.
        if (!check.WholeBeyondAscii()) return opened;
        if (!marked && inCodePage.Ok()) {
            // Well-formed both ways: the code page's reading unless the UTF-8 reading alone
            // names what the document refers to.
            bool utf8 = false;
            try {
                utf8 = Utf8ReadingNamesWhatTheDocumentDoes(opened, path, form);
            } catch (const std::bad_alloc&) {
                return noMemory();
            } catch (const std::length_error&) {
                return noMemory();
            }
            if (*form == TextForm::kNoMemory) return noMemory();
            if (*form == TextForm::kUnreadable || !backToStart()) {
                *form = TextForm::kUnreadable;
                return opened;
            }
            if (!utf8) return opened;
        }
        encoding = Encoding::kUtf8;
    }
    std::FILE* converted = nullptr;
    try {
        *form = Convert(opened, encoding, &converted);
    } catch (const std::bad_alloc&) {
        *form = TextForm::kNoMemory;
    } catch (const std::length_error&) {
        *form = TextForm::kNoMemory;
    }
    // (UTF-8 a character of which the code page has no place for is refused, with its mark or
    // without: read as the code page's bytes, its names would be others.)
    if (*form == TextForm::kUnreadable) return opened;
    std::fclose(opened);
    return *form == TextForm::kConverted ? converted : nullptr;
}
