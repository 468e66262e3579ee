/*
 * Gives each String one pool block and replaces it whole instead of growing it: copies, joins,
 * cuts and printed numbers all build a fresh text through CopyText or StringAlloc before the old
 * one is freed. The path methods look for a separator, colon or dot and hand the position they
 * find to Left. FileNamePart and ExtensionPtr point into the owned block, so what they return must
 * not be used after the String is assigned, appended to or cut. Null and "" stay apart throughout,
 * except in CompareText and EqualNoCase, which treat them alike.
 */
#include "foundation/util/text_string.h"

#include <cstdio>
#include <cstring>

#include "foundation/util/code_page.h"
#include "foundation/util/memory_pool.h"

namespace {


// A fresh pool text holding n bytes of source and a NUL; null when memory runs out.
char* CopyText(const char* source, std::size_t n) {
    // Only the n bytes are copied below, so the closing NUL has to come with the block from
    // StringAlloc; += depends on the same.
    char* text = StringAlloc(n + 1);
    if (text && n) std::memcpy(text, source, n);
    return text;
}

// Index just after the last separator or ":", 0 when there is none (on whole characters:
// the second byte of ソ is "\").
std::size_t FileNameStart(const char* text) {
    const char* last = LastSeparator(text, true);
    return last ? static_cast<std::size_t>(last - text) + 1 : 0;
}

// A number printed into a fresh pool text.
template <class Number>
char* FormatNumber(const char* format, Number value) {
    char text[84];
    std::snprintf(text, sizeof text, format, value);
    return CopyText(text, std::strlen(text));
}

}  // namespace

String::String(const char* text) {
    if (text) text_ = CopyText(text, std::strlen(text));
}

String::String(const String& other) {
    if (other.text_) text_ = CopyText(other.text_, std::strlen(other.text_));
}

String::String(char c) {
    char text[2] = {c, 0};
    text_ = CopyText(text, c ? 1 : 0);
}

String::String(short n) : text_(FormatNumber("%hd", n)) {}

String::String(int n) : text_(FormatNumber("%d", n)) {}

String::String(long n) : text_(FormatNumber("%ld", n)) {}

String::String(float x) : text_(FormatNumber("%g", static_cast<double>(x))) {}

String::String(double x) : String(static_cast<float>(x)) {}

String::~String() {
    StringFree(text_);
    text_ = nullptr;
}

// Frees before it stores, so a caller must have finished reading the old text. The pointer test
// keeps a text that is handed back to its owner alive.
void String::Adopt(char* text) {
    if (text_ != text) StringFree(text_);
    text_ = text;
}

String& String::operator=(const String& other) {
    if (this == &other) return *this;
    Adopt(other.text_ ? CopyText(other.text_, std::strlen(other.text_)) : nullptr);
    return *this;
}

String& String::operator=(String&& other) noexcept {
    if (this != &other) {
        // The block changes hands without a copy, so a move cannot run out of memory; other is
        // left as the empty String.
        StringFree(text_);
        text_ = other.text_;
        other.text_ = nullptr;
    }
    return *this;
}

String& String::operator=(const char* text) {
    if (text == text_) return *this;
    // A pointer into the own text works, as in s = s.FileNamePart(): the copy is made before Adopt
    // frees the block it points into. If memory runs out the String ends up empty, not unchanged
    // as with +=.
    Adopt(text ? CopyText(text, std::strlen(text)) : nullptr);
    return *this;
}

std::size_t String::Length() const { return text_ ? std::strlen(text_) : 0; }

// Length() walks the text at every call, so indexing through a whole text this way takes quadratic
// time.
char String::operator[](std::size_t index) const { return index < Length() ? text_[index] : 0; }

bool String::operator==(const String& other) const { return *this == other.text_; }

bool String::operator==(const char* other) const {
    if (!text_ || !other) return !text_ && !other;
    return CompareNoCaseChars(text_, other) == 0;
}

bool String::operator>(const String& other) const {
    if (!text_) return false;
    if (!other.text_) return true;
    return CompareNoCaseChars(text_, other.text_) >= 1;
}

String& String::operator+=(const String& right) { return *this += right.text_; }

String& String::operator+=(const char* right) {
    if (!right) return *this;
    std::size_t own = Length(), add = std::strlen(right);
    // The sum is built in a new block while the old one still stands, so s += s reads valid bytes.
    // Appending "" to the empty String allocates one byte and turns it into an owned empty text.
    char* text = StringAlloc(own + add + 1);
    if (!text) return *this;  // out of memory: left as it was
    if (own) std::memcpy(text, text_, own);
    if (add) std::memcpy(text + own, right, add);
    Adopt(text);
    return *this;
}

String operator+(const String& left, const String& right) {
    String sum(left);
    sum += right;
    return sum;
}

String operator+(const String& left, const char* right) {
    String sum(left);
    sum += right;
    return sum;
}

String String::Left(std::size_t n) const {
    std::size_t length = Length();
    if (!text_) return String();
    String part;
    part.text_ = CopyText(text_, n < length ? n : length);
    return part;
}

String String::Right(std::size_t n) const {
    std::size_t length = Length();
    if (!text_) return String();
    // Without the clamp, length - n would wrap below zero and the copy would start outside the
    // text.
    if (n > length) n = length;
    String part;
    part.text_ = CopyText(text_ + length - n, n);
    return part;
}

void String::MakeUpper() { UpperAsciiChars(text_); }

void String::AppendPathPart(const String& part) {
    if (Length() > 0) *this += "\\";
    *this += part;
}

void String::StripFileName() {
    if (!text_) return;
    // A directory separator is dropped but a drive's colon is kept, hence the + 1 for the colon
    // alone: C:\a.seg has its separator at 2 and keeps 2 characters, C:, while Data:a.seg has its
    // colon at 4 and keeps 5, Data:. With neither, cut stays 0.
    std::size_t cut = 0;
    if (const char* separator = LastSeparator(text_))
        cut = static_cast<std::size_t>(separator - text_);
    else if (const char* colon = std::strrchr(text_, ':'))  // ":" is never a character's second byte
        cut = static_cast<std::size_t>(colon - text_) + 1;
    *this = Left(cut);
}

String String::Directory() const {
    String copy(*this);
    copy.StripFileName();
    return copy;
}

const char* String::FileNamePart() const { return text_ ? text_ + FileNameStart(text_) : nullptr; }

String String::FileName() const { return String(FileNamePart()); }

const char* String::ExtensionPtr() const {
    if (!text_) return nullptr;
    const char* dot = std::strrchr(text_ + FileNameStart(text_), '.');
    return dot ? dot + 1 : nullptr;
}

String String::Extension() const { return String(ExtensionPtr()); }

void String::StripExtension() {
    const char* extension = ExtensionPtr();
    // ExtensionPtr stands one past the dot, so one is taken off: in C:\x\arm.seg it is at 9, and
    // the cut at 8 leaves C:\x\arm.
    if (extension) *this = Left(static_cast<std::size_t>(extension - 1 - text_));
}

String String::WithoutExtension() const {
    String copy(*this);
    copy.StripExtension();
    return copy;
}

String String::BaseName() const {
    if (!text_) return String("");
    return FileName().WithoutExtension();
}

int CompareText(const String& a, const String& b) { return CompareText(a.c_str(), b.c_str()); }

int CompareText(const String& a, const char* b) { return CompareText(a.c_str(), b); }

int CompareText(const char* a, const char* b) {
    // strcmp promises only a sign, so its result is brought down to -1, 0 or 1.
    int d = std::strcmp(a ? a : "", b ? b : "");
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

bool EqualNoCase(const char* a, const char* b) { return CompareNoCaseChars(a ? a : "", b ? b : "") == 0; }

void ReplaceSpacesWithUnderscores(char* text) {
    if (!text) return;
    for (; *text; ++text)
        if (*text == ' ') *text = '_';
}

String JoinPath(const String& directory, const String& part) {
    String joined(directory);
    joined.AppendPathPart(part);
    return joined;
}
