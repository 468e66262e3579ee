/*
 * Scans numbers and words for the import readers, refusing a number token that runs straight into
 * other characters. The list forms feed each number's end back as the next start, so values before
 * a failing one stay written.
 */
#include "model/io/import_text.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool ScanInt(const char* text, long* value, const char** end) {
    text = SkipBlanks(text);
    char* stop = nullptr;
    // strtol leaves errno alone on success, so an old ERANGE would refuse a good number.
    errno = 0;
    long v = std::strtol(text, &stop, 10);
    // Where long has 64 bits, 3000000000 raises no ERANGE; the INT_MAX test refuses it.
    if (stop == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    if (*stop && !IsBlank(*stop)) return false;
    *value = v;
    if (end) *end = stop;
    return true;
}

}  // namespace

const char* SkipBlanks(const char* text) {
    while (IsBlank(*text)) ++text;
    return text;
}

bool ScanFloat(const char* text, float* value, const char** end) {
    text = SkipBlanks(text);
    char* stop = nullptr;
    double v = std::strtod(text, &stop);
    // Checked before narrowing: 1e39 is finite as a double but exceeds float.
    if (stop == text || !std::isfinite(v) || std::fabs(v) > FLT_MAX) return false;
    if (*stop && !IsBlank(*stop)) return false;
    *value = float(v);
    if (end) *end = stop;
    return true;
}

bool ScanFloats(const char* text, float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!ScanFloat(text, &values[i], &text)) return false;
    return true;
}

bool ScanWholeInt(const char* text, long* value) {
    const char* end = nullptr;
    return ScanInt(text, value, &end) && *SkipBlanks(end) == 0;
}

bool ScanInts(const char* text, long* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!ScanInt(text, &values[i], &text)) return false;
    return true;
}

bool IsWord(const char* text, const char* word) {
    text = SkipBlanks(text);
    std::size_t n = std::strlen(word);
    // A match proves text holds n characters, so text + n stays inside it.
    return std::strncmp(text, word, n) == 0 && *SkipBlanks(text + n) == 0;
}
