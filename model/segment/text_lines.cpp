#include "model/segment/text_lines.h"

#include <cstdarg>

#include "foundation/util/reading_file.h"
#include "foundation/util/stored_line.h"

namespace {
constexpr std::size_t kMaxLine = 255;
}

namespace {
// The stream belongs to one reader: its characters are taken without a lock each.
int NextChar(std::FILE* file) {
#ifdef _WIN32
    return _getc_nolock(file);
#else
    return getc_unlocked(file);
#endif
}
}  // namespace

bool TextLines::Next(std::string* line) {
    line->clear();
    int c;
    bool any = false;
    while ((c = NextChar(file_)) != EOF) {
        any = true;
        if (c == '\n') break;
        line->push_back(static_cast<char>(c));
        if (line->size() > kMaxLine + 1) {
            overlong_ = true;
            return false;
        }
    }
    // A read the system failed, also part way through the line, is no line and no end of the
    // file: the file a ReadingFile holds is refused whole (ReadFailed says so).
    if (c == EOF && ReadFailed(file_)) {
        line->clear();
        return false;
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    if (line->size() > kMaxLine) {
        overlong_ = true;
        return false;
    }
    return any;
}

bool TextLines::NextPath(std::string* line) {
    const PathLine got = ReadPathLine(file_, line);
    overlong_ = overlong_ || got == PathLine::kTooLong;
    return got == PathLine::kRead;
}

bool WriteLine(std::FILE* file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vfprintf(file, format, args);
    va_end(args);
    return n >= 0 && std::fputc('\n', file) != EOF;
}
