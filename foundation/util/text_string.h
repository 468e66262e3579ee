// String: the program's one text type. It owns a single NUL-terminated byte text on
// memory pool A, or nothing at all. The two empty states differ and both matter:
// the empty String (no text, c_str() is null) and an empty text ("" that is owned).
// Paths use "\" between directories and ":" after a drive or logical drive; "/" is
// accepted as a directory separator too, since native builds use it. Paths are scanned on
// whole characters of the system's code page (foundation/util/code_page.h): a byte "\"
// that ends a character of two bytes separates nothing.
#pragma once

#include <cstddef>

class String {
public:
    String() = default;
    String(const char* text);  // null gives the empty String; "" an empty text
    String(const String& other);
    String(String&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
    explicit String(char c);     // a one-character text; the character 0 gives an empty text
    explicit String(short n);    // "%hd"
    explicit String(int n);      // "%d"
    explicit String(long n);     // "%ld"
    explicit String(float x);    // "%g" (six significant digits): 0.5 gives 0.5, 1.0 gives 1
    explicit String(double x);   // formatted like the float it narrows to
    ~String();

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(const char* text);

    // The owned text, or null for the empty String.
    const char* c_str() const { return text_; }
    // The text, or "" for the empty String: for printf and friends.
    const char* Text() const { return text_ ? text_ : ""; }
    // Writable text (null for the empty String), for in-place edits of its bytes.
    char* Data() { return text_; }
    bool IsEmpty() const { return text_ == nullptr; }
    std::size_t Length() const;

    // The byte at index; an index outside the text reads as 0.
    char operator[](std::size_t index) const;

    // Case-insensitive (A-Z folded to a-z; a character of two bytes in the system's code
    // page is compared whole, see code_page.h). The empty String equals only the empty
    // String; an empty text equals every empty text.
    bool operator==(const String& other) const;
    bool operator!=(const String& other) const { return !(*this == other); }
    bool operator==(const char* other) const;  // null counts as the empty String
    bool operator!=(const char* other) const { return !(*this == other); }
    // Case-insensitive order; the empty String sorts before every other String.
    bool operator>(const String& other) const;
    bool operator<(const String& other) const { return other > *this; }

    // Appends right; the empty String appends nothing. Left unchanged when memory runs out.
    String& operator+=(const String& right);
    String& operator+=(const char* right);

    // First / last n characters (n is clamped to the length).
    String Left(std::size_t n) const;
    String Right(std::size_t n) const;
    // Letters a-z to upper case, in place (never the second byte of a character).
    void MakeUpper();

    // Appends "\" (when this String is not empty) and then part.
    void AppendPathPart(const String& part);
    // Cuts off the file name and its separator: C:\dir\a.seg -> C:\dir, C:\a.seg -> C:,
    // Data:a.seg -> Data:, a.seg -> an empty text. The empty String stays empty.
    void StripFileName();
    String Directory() const;
    // Pointer just after the last separator or ":", the whole text without either; null
    // for the empty String.
    const char* FileNamePart() const;
    String FileName() const;
    // Pointer just after the last "." of the file name (a dot in a directory name does
    // not count); null when the file name has no dot.
    const char* ExtensionPtr() const;
    // The text after the dot: the empty String without a dot, an empty text for "name.".
    String Extension() const;
    // Cuts the file name at its last dot (the dot goes too).
    void StripExtension();
    String WithoutExtension() const;
    // File name without extension (C:\x\arm.seg -> arm); an empty text for the empty String.
    String BaseName() const;

private:
    void Adopt(char* text);  // frees the own text and keeps text
    char* text_ = nullptr;
};

String operator+(const String& left, const String& right);
String operator+(const String& left, const char* right);

// strcmp-style comparison of unsigned bytes (case matters): -1, 0 or 1. An empty String
// or null text compares as "".
int CompareText(const String& a, const String& b);
int CompareText(const String& a, const char* b);
int CompareText(const char* a, const char* b);

// Case-insensitive equality of two C texts (null counts as "").
bool EqualNoCase(const char* a, const char* b);

// Every blank becomes "_", in place.
void ReplaceSpacesWithUnderscores(char* text);

// directory + "\" + part; an empty directory gives part alone.
String JoinPath(const String& directory, const String& part);

// True for the characters that separate directories ("\" and "/").
inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }
