/*
 * Reads a line into a local buffer, then scans it there.
 */
#include "materials/line_input.h"

#include <cstdarg>

#include "foundation/util/file_io.h"

int ScanLine(FILE* stream, const char* format, ...) {
    char buf[kLineSize];
    if (!ReadLine(buf, kLineSize, stream)) return -1;
    va_list args;
    va_start(args, format);
    int fields = std::vsscanf(buf, format, args);
    va_end(args);
    // vsscanf answers EOF for a blank line; turning that into 0 keeps -1 for "no line".
    return fields < 0 ? 0 : fields;
}
