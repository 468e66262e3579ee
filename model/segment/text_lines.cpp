#include "model/segment/text_lines.h"

#include <cstdarg>

#include "foundation/util/file_io.h"
#include "foundation/util/stored_line.h"

namespace {
constexpr std::size_t kMaxLine = 255;
}

bool TextLines::Next(std::string* line) {
    line->clear();
    char text[kMaxLine];
    const LineBytes got = ReadLineBytes(file_, text, kMaxLine);
    // A read the system failed, also part way through the line, is no line and no end of the
    // file: the file a ReadingFile holds is refused whole (ReadFailed said so).
    if (got.failed || !got.any) {
        ended_ = ended_ || !got.failed;
        return false;
    }
    if (got.length > kMaxLine) {
        overlong_ = true;
        return false;
    }
    line->assign(text, got.length);
    return true;
}

bool TextLines::NextPath(std::string* line) {
    const PathLine got = ReadPathLine(file_, line);
    overlong_ = overlong_ || got == PathLine::kTooLong;
    ended_ = ended_ || got == PathLine::kEnd;
    return got == PathLine::kRead;
}

bool WriteLine(std::FILE* file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vfprintf(file, format, args);
    va_end(args);
    return n >= 0 && std::fputc('\n', file) != EOF;
}
