// Number scanning shared by the import readers: whole-token conversions that reject
// trailing garbage, values out of range and numbers that are not finite.
#pragma once

#include <cstddef>

// Skips blanks and tabs.
const char* SkipBlanks(const char* text);
// A float from text up to the next blank (or the end): false for anything that is not a
// finite number in float range. *end (when given) is set after the number.
bool ScanFloat(const char* text, float* value, const char** end = nullptr);
// count floats separated by blanks; extra text after them is allowed.
bool ScanFloats(const char* text, float* values, int count);
// An int from text (blanks around it allowed, nothing else): false when it does not fit.
bool ScanWholeInt(const char* text, long* value);
// count ints separated by blanks, each in int range; extra text after them is allowed.
bool ScanInts(const char* text, long* values, int count);
// True when text, blanks around it ignored, is exactly word.
bool IsWord(const char* text, const char* word);

#include <cstdio>

// Closes its file on every way out of a reader.
class ScopedFile {
public:
    explicit ScopedFile(std::FILE* file) : file_(file) {}
    ~ScopedFile() {
        if (file_) std::fclose(file_);
    }
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;
    std::FILE* get() const { return file_; }

private:
    std::FILE* file_;
};
