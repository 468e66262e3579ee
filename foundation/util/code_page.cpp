#include "foundation/util/code_page.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "foundation/util/windows_system.h"

namespace {

std::atomic<int> g_simulated{0};

bool IsAsciiSeparator(char c) { return c == '\\' || c == '/'; }

unsigned AsciiUpper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }
unsigned AsciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

#ifdef _WIN32
// The lead bytes of the system's code page, asked once: the code page never changes while
// the program runs.
const bool* LeadBytes() {
    static const struct Table {
        bool lead[256];
        Table() {
            for (int c = 0; c < 256; ++c) lead[c] = IsDBCSLeadByte(static_cast<BYTE>(c)) != 0;
        }
    } table;
    return table.lead;
}

// The character of `bytes` bytes at p in the system's upper case, as the file system
// compares names: converted from the code page as the opens convert it (without refusing
// anything: a code the code page leaves unassigned, 85 40 in 932, is the "・" every open
// makes of it), folded without regard to any language (Windows' file names ignore the
// user's locale). The UTF-16 units side by side, 16 bits each.
std::uint64_t SystemFolded(const char* p, int bytes) {
    wchar_t wide[4];
    const int n = MultiByteToWideChar(CP_ACP, 0, p, bytes, wide, 4);
    if (n <= 0) {
        // Nothing the system converts: the bytes stand for themselves, apart from any code.
        std::uint64_t raw = 1ull << 63;
        for (int i = 0; i < bytes; ++i) raw |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
        return raw;
    }
    std::uint64_t code = 0;
    for (int i = 0; i < n; ++i) {
        wchar_t upper = wide[i];
        if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, &wide[i], 1, &upper, 1) != 1) upper = wide[i];
        code = (code << 16) | static_cast<std::uint16_t>(upper);
    }
    return code;
}

// Single bytes folded once.
std::uint64_t FoldedSingle(unsigned char c) {
    static const struct Table {
        std::uint64_t folded[256];
        Table() {
            for (int c = 0; c < 256; ++c) {
                const char byte = static_cast<char>(c);
                folded[c] = c < 0x80 ? AsciiUpper(static_cast<unsigned char>(c)) : SystemFolded(&byte, 1);
            }
        }
    } table;
    return table.folded[c];
}
#endif

// The bytes of the character at p (0 at the end).
std::size_t CharBytes(const char* p) {
    if (!*p) return 0;
    return IsLeadByte(*p) && p[1] ? 2 : 1;
}

// The character at p as one code to compare: folded as the file system folds names on
// Windows; natively the bytes themselves, or with A-Z folded when `foldAscii`.
std::uint64_t CharCode(const char* p, std::size_t bytes, bool foldAscii) {
    const unsigned char first = static_cast<unsigned char>(p[0]);
#ifdef _WIN32
    (void)foldAscii;
    if (bytes == 1) return FoldedSingle(first);
    return SystemFolded(p, static_cast<int>(bytes));
#else
    if (bytes == 1) return foldAscii ? AsciiUpper(first) : first;
    return 0x10000u | (std::uint64_t(first) << 8) | static_cast<unsigned char>(p[1]);
#endif
}

// Whether file names fold case here.
constexpr bool kFileNamesFold =
#ifdef _WIN32
    true;
#else
    false;
#endif

// Walks both texts while their characters match; the bytes of each that matched.
void MatchingStart(const char* a, const char* b, bool foldAscii, std::size_t* inA, std::size_t* inB) {
    std::size_t i = 0, j = 0;
    for (;;) {
        const std::size_t na = CharBytes(a + i), nb = CharBytes(b + j);
        if (na == 0 || nb == 0) break;
        if (CharCode(a + i, na, foldAscii) != CharCode(b + j, nb, foldAscii)) break;
        i += na;
        j += nb;
    }
    *inA = i;
    *inB = j;
}

}  // namespace

bool IsLeadByte(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
#ifdef _WIN32
    return LeadBytes()[byte];
#else
    // Code page 932: 81-9F and E0-FC begin a character of two bytes.
    return g_simulated.load(std::memory_order_relaxed) == 932 &&
           ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC));
#endif
}

const char* NextChar(const char* p) { return p + CharBytes(p); }

const char* LastSeparator(const char* text, bool colonToo) {
    if (!text) return nullptr;
    const char* last = nullptr;
    for (const char* p = text; *p; p = NextChar(p))
        if (IsAsciiSeparator(*p) || (colonToo && *p == ':')) last = p;
    return last;
}

bool EndsWithSeparator(const char* text) {
    const char* last = LastSeparator(text);
    return last && last[1] == 0;
}

std::size_t WholeCharsWithin(const char* text, std::size_t bytes) {
    if (!text) return 0;
    std::size_t kept = 0;
    for (const char* p = text; *p;) {
        const char* next = NextChar(p);
        if (static_cast<std::size_t>(next - text) > bytes) break;
        kept = static_cast<std::size_t>(next - text);
        p = next;
    }
    return kept;
}

bool EndsInHalfChar(const char* text) {
    if (!text || !*text) return false;
    const char* last = text;
    for (const char* p = text; *p; p = NextChar(p)) last = p;
    return IsLeadByte(*last) && last[1] == 0;
}

std::size_t SystemUnits(const char* text) {
    if (!text) return 0;
#ifdef _WIN32
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    return n > 0 ? static_cast<std::size_t>(n - 1) : std::strlen(text);
#else
    return std::strlen(text);
#endif
}

std::size_t SystemUnitsWithin(const char* text, std::size_t units) {
#ifdef _WIN32
    if (!text) return 0;
    std::size_t bytes = 0, counted = 0;
    for (const char* p = text; *p;) {
        const std::size_t n = CharBytes(p);
        wchar_t wide[4];
        const int w = MultiByteToWideChar(CP_ACP, 0, p, static_cast<int>(n), wide, 4);
        // A character the system cannot convert is counted at its widest.
        const std::size_t next = counted + (w > 0 ? static_cast<std::size_t>(w) : n);
        if (next > units) break;
        counted = next;
        bytes += n;
        p += n;
    }
    return bytes;
#else
    return WholeCharsWithin(text, units);
#endif
}

std::size_t NameStartWithin(const char* name, std::size_t limit) {
#ifdef _WIN32
    if (!name) return 0;
    std::size_t bytes = 0, units = 0, utf8 = 0;
    for (const char* p = name; *p;) {
        const std::size_t n = CharBytes(p);
        wchar_t wide[2];
        const int w = MultiByteToWideChar(CP_ACP, 0, p, static_cast<int>(n), wide, 2);
        const int u = w > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, w, nullptr, 0, nullptr, nullptr) : 0;
        // A character the system cannot convert is counted at its widest.
        const std::size_t nextUnits = units + (w > 0 ? static_cast<std::size_t>(w) : n);
        const std::size_t nextUtf8 = utf8 + (u > 0 ? static_cast<std::size_t>(u) : 3 * n);
        if (bytes + n > limit || nextUnits > limit || nextUtf8 > limit) break;
        bytes += n;
        units = nextUnits;
        utf8 = nextUtf8;
        p += n;
    }
    return bytes;
#else
    return WholeCharsWithin(name, limit);
#endif
}

int CompareNoCaseChars(const char* a, const char* b) {
    for (;;) {
        const std::size_t na = CharBytes(a), nb = CharBytes(b);
        const int ca = na == 1 ? AsciiLower(static_cast<unsigned char>(*a)) : static_cast<unsigned char>(*a);
        const int cb = nb == 1 ? AsciiLower(static_cast<unsigned char>(*b)) : static_cast<unsigned char>(*b);
        if (ca != cb || ca == 0) return ca - cb;
        // The same first byte begins characters of the same length, unless one text ends
        // after it: then the second bytes (one of them the end) differ below.
        if (na == 2 || nb == 2) {
            const int sa = static_cast<unsigned char>(a[1]), sb = static_cast<unsigned char>(b[1]);
            if (sa != sb) return sa - sb;
        }
        a += na;
        b += nb;
    }
}

void UpperAsciiChars(char* text) {
    if (!text) return;
    for (char* p = text; *p; p = NextChar(p))
        if (CharBytes(p) == 1) *p = static_cast<char>(AsciiUpper(static_cast<unsigned char>(*p)));
}

bool SameFileName(const char* a, const char* b) {
    a = a ? a : "";
    b = b ? b : "";
    if (!kFileNamesFold) return std::strcmp(a, b) == 0;
    std::size_t i = 0, j = 0;
    MatchingStart(a, b, true, &i, &j);
    return a[i] == 0 && b[j] == 0;
}

std::string FileNameKey(const char* name) {
    name = name ? name : "";
    if (!kFileNamesFold) return name;
    std::string key;
    for (const char* p = name; *p;) {
        const std::size_t n = CharBytes(p);
        const std::uint64_t code = CharCode(p, n, true);
        if (code < 0x80) {
            key += static_cast<char>(code);
        } else {
            // A byte no ASCII code takes, then the code's eight bytes.
            key += '\xFF';
            for (int shift = 56; shift >= 0; shift -= 8) key += static_cast<char>((code >> shift) & 0xFF);
        }
        p += n;
    }
    return key;
}

std::size_t FileNamePrefixLength(const char* text, const char* prefix) {
    if (!text || !prefix || !*prefix) return 0;
    std::size_t i = 0, j = 0;
    if (kFileNamesFold) {
        MatchingStart(text, prefix, true, &i, &j);
    } else {
        // Byte by byte, but a match must end on a whole character of the text.
        const std::size_t n = std::strlen(prefix);
        if (std::strncmp(text, prefix, n) != 0) return 0;
        i = WholeCharsWithin(text, n);
        j = i == n ? n : 0;
    }
    return prefix[j] == 0 ? i : 0;
}

void CommonNameStart(const char* a, const char* b, std::size_t* inA, std::size_t* inB) {
    MatchingStart(a ? a : "", b ? b : "", true, inA, inB);
}

std::size_t LastSeparatorIndex(const std::string& text, bool colonToo) {
    const char* last = LastSeparator(text.c_str(), colonToo);
    return last ? static_cast<std::size_t>(last - text.c_str()) : std::string::npos;
}

std::string FileNameOf(const std::string& path) {
    const std::size_t cut = LastSeparatorIndex(path, true);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

const char* FirstCharOf(const char* text, const char* set) {
    if (!text || !set) return nullptr;
    for (const char* p = text; *p; p = NextChar(p))
        if (CharBytes(p) == 1 && std::strchr(set, *p)) return p;
    return nullptr;
}

namespace {

// A character of a path as SameFilePath compares it. "/" is never a character's second byte,
// so it is read as "\" wherever it stands.
std::uint64_t PathCharCode(const char* p, std::size_t bytes) {
    return bytes == 1 && *p == '/' ? CharCode("\\", 1, true) : CharCode(p, bytes, true);
}

}  // namespace

bool SameFilePath(const char* a, const char* b) {
    a = a ? a : "";
    b = b ? b : "";
    auto code = PathCharCode;
    for (;;) {
        const std::size_t na = CharBytes(a), nb = CharBytes(b);
        if (na == 0 || nb == 0) return na == nb;
        if (code(a, na) != code(b, nb)) return false;
        a += na;
        b += nb;
    }
}

std::string FilePathKey(const char* path) {
    std::string key;
    for (const char* p = path ? path : ""; *p;) {
        const std::size_t n = CharBytes(p);
        const std::uint64_t code = PathCharCode(p, n);
        if (code < 0x80) {
            key += static_cast<char>(code);
        } else {
            // A byte no ASCII code takes, then the code's eight bytes.
            key += '\xFF';
            for (int shift = 56; shift >= 0; shift -= 8) key += static_cast<char>((code >> shift) & 0xFF);
        }
        p += n;
    }
    return key;
}

void SimulateCodePageForTests(int codePage) { g_simulated = codePage; }
