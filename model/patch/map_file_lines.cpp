/*
 * Opens a map file by checking its header and reading the item count, and later confirms its end;
 * all calls share one line reader, so Begin has to come first.
 */
#include "model/patch/map_file_lines.h"

#include <cstring>

#include "foundation/util/stored_line.h"

namespace {
constexpr long kMaxCount = 1L << 24;
}

MapReadResult MapFileLines::Begin(const char* magic, int newest, long* count) {
    std::string line;
    char word[16];
    short v[6];
    // Fifteen characters and the terminator fill word; just the first four are compared with
    // magic.
    if (!lines_.Next(&line) ||
        std::sscanf(line.c_str(), "%15s %hd %hd %hd %hd %hd %hd", word, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 7 ||
        std::strncmp(word, magic, 4) != 0)
        return kMapOtherKind;
    version_ = v[0];
    style_ = v[2];
    if (version_ > newest) return kMapTooNew;
    if (version_ < 1) return kMapOtherKind;
    long reserved;
    if (!Scan("%ld", 1, &reserved) || !ScanCount(count)) return kMapMalformed;
    return kMapOk;
}

bool MapFileLines::ScanCount(long* count) { return Scan("%ld", 1, count) && *count >= 0 && *count <= kMaxCount; }

bool MapFileLines::AtEnd() {
    return EndOfCountedRecords(lines_.Stream(), LastLine::kCouldBeCut) == RecordsEnd::kEnd;
}
