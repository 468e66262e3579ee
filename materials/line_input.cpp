#include "materials/line_input.h"

#include <cstdarg>
#include <cstring>

bool ReadMaterialLine(FILE* stream, char* buf) {
    int n = 0, c;
    bool any = false;
    while ((c = std::fgetc(stream)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (n < kMaterialLineSize - 1) buf[n++] = static_cast<char>(c);
    }
    if (n > 0 && buf[n - 1] == '\r') --n;
    buf[n] = '\0';
    return any;
}

int ScanLine(FILE* stream, const char* format, ...) {
    char buf[kMaterialLineSize];
    if (!ReadMaterialLine(stream, buf)) return -1;
    va_list args;
    va_start(args, format);
    int fields = std::vsscanf(buf, format, args);
    va_end(args);
    return fields < 0 ? 0 : fields;
}
