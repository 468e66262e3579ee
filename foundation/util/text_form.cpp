#include "foundation/util/text_form.h"

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

#include "foundation/util/file_io.h"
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

std::FILE* TextToRead(std::FILE* opened, TextForm* form, bool firstLinesOnly) {
    *form = TextForm::kAsWritten;
    if (!opened) return nullptr;
    bool marked = false;
    Encoding encoding = FirstBytes(opened, &marked);
    if (std::ferror(opened)) {
        *form = TextForm::kUnreadable;
        return opened;
    }
    if (encoding == Encoding::kCodePage || encoding == Encoding::kUtf8) {
        if (CodePageIsUtf8() || firstLinesOnly) return opened;
        // UTF-8 beyond ASCII, with its mark or without (as editors save it now), where the code
        // page is another: a text in the code page is seldom well-formed UTF-8, and the
        // program never writes one that is (its names are the code page's).
        Utf8Check check;
        unsigned char buffer[1 << 14];
        const std::int64_t start = FileStreamTell(opened);
        for (std::size_t n; check.Ok() && (n = std::fread(buffer, 1, sizeof buffer, opened)) > 0;)
            check.Take(buffer, n);
        // (A stream that cannot go back to the text's start after the look would read as
        // empty: unreadable, refused.)
        if (std::ferror(opened) || start < 0 || FileStreamSeek(opened, start, SEEK_SET) != 0) {
            *form = TextForm::kUnreadable;
            return opened;
        }
        std::clearerr(opened);  // (the end the look met is no end of the text)
        if (!check.WholeBeyondAscii()) return opened;
        encoding = Encoding::kUtf8;
    }
    const std::int64_t start = FileStreamTell(opened);
    std::FILE* converted = nullptr;
    try {
        *form = Convert(opened, encoding, &converted);
    } catch (const std::bad_alloc&) {
        *form = TextForm::kNoMemory;
    } catch (const std::length_error&) {
        *form = TextForm::kNoMemory;
    }
    // UTF-8 without its mark whose characters the code page has no place for was, after all,
    // no UTF-8 (a code page's text may look so, seldom): it is read as it stands.
    if (*form == TextForm::kNotInCodePage && encoding == Encoding::kUtf8 && !marked &&
        FileStreamSeek(opened, start, SEEK_SET) == 0) {
        std::clearerr(opened);
        *form = TextForm::kAsWritten;
        return opened;
    }
    if (*form == TextForm::kUnreadable) return opened;
    std::fclose(opened);
    return *form == TextForm::kConverted ? converted : nullptr;
}
