// Line reading shared by the colour-map and surface-map readers: the header and count
// lines that open both files, and lines scanned with a fixed number of fields.
#pragma once

#include <cstdio>
#include <string>

#include "model/segment/text_lines.h"

// kMapOtherKind: the header line is not the kind's (another kind of file); kMapMalformed: what
// follows it does not read (cut short or damaged), or memory ran out.
enum MapReadResult { kMapOk, kMapMalformed, kMapTooNew, kMapOtherKind };

class MapFileLines {
public:
    explicit MapFileLines(std::FILE* file) : lines_(file) {}

    // The header "MAGIC version 0 style 0 0 0" (versions 1 to newest), the reserved line
    // and the count of items that follow.
    MapReadResult Begin(const char* magic, int newest, long* count);
    int Version() const { return version_; }
    // Stored-path style of the file (the header's fourth number).
    int Style() const { return style_; }

    bool Next(std::string* line) { return lines_.Next(line); }
    // The next line, one that holds a path, read whole (TextLines::NextPath).
    bool NextPath(std::string* line) { return lines_.NextPath(line); }
    // The next line scanned with format; false unless exactly `fields` fields were read.
    template <typename... Args>
    bool Scan(const char* format, int fields, Args... args) {
        std::string line;
        return lines_.Next(&line) && std::sscanf(line.c_str(), format, args...) == fields;
    }
    // A count line: 0 up to more than any file this program writes holds.
    bool ScanCount(long* count);
    // After the items the file counts: true unless the last line, a number or a path, lost
    // its line end, where it was cut (EndOfCountedRecords).
    bool AtEnd();

private:
    TextLines lines_;
    int version_ = 0;
    int style_ = 1;
};
