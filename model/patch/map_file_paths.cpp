#include "model/patch/map_file_paths.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "foundation/util/stored_line.h"
#include "model/segment/text_lines.h"

namespace {

constexpr long kMaxCount = 1L << 24;
constexpr int kNewestSurfaceMap = 5;
constexpr int kNewestColorMap = 4;

// The lines of the file, read in the order the readers take them: a line that holds a path
// whole (as the readers read it, up to kPathLineBytes), every other line as long as theirs.
// Each line is kept, in order, to be written out as it reads or as it was renamed.
class Walk {
public:
    explicit Walk(std::FILE* in) : reader_(in) {}
    // The next line, to be changed in place; null past the end or on a line too long.
    std::string* Next() { return Read(false); }
    // The next line, one that names a file.
    std::string* NextPath() { return Read(true); }
    bool Skip(long count) {
        for (long i = 0; i < count; ++i)
            if (!Next()) return false;
        return true;
    }
    bool Count(long* n) {
        const std::string* line = Next();
        return line && std::sscanf(line->c_str(), "%ld", n) == 1 && *n >= 0 && *n <= kMaxCount;
    }
    // After the items the file counts, as its readers take the end (EndOfCountedRecords): false
    // where the last line, a number or a path, lost its line end (cut there), or a read failed.
    bool ItemsEnded() {
        return EndOfCountedRecords(reader_.Stream(), LastLine::kCouldBeCut) == RecordsEnd::kEnd;
    }
    // The rest of the file, which no reader reads, kept as it is (a line up to kPathLineBytes).
    bool ReadRest() {
        while (Read(true)) {
        }
        return !reader_.Overlong();
    }
    const std::deque<std::string>& Lines() const { return lines_; }

private:
    std::string* Read(bool path) {
        std::string line;
        if (!(path ? reader_.NextPath(&line) : reader_.Next(&line))) return nullptr;
        lines_.push_back(std::move(line));
        return &lines_.back();
    }
    TextLines reader_;
    std::deque<std::string> lines_;  // where a line stays while later ones are read
};

using Rename = std::function<bool(std::string*, int)>;
using Renumber = std::function<void(std::int32_t[4])>;

// `count` lines of corner ids, each followed by `following` lines of its own: each ids line is
// given to `renumber` (when there is one) and written anew where its ids changed.
bool RenumberIdLines(Walk* walk, long count, long following, const Renumber& renumber) {
    for (long i = 0; i < count; ++i) {
        std::string* line = walk->Next();
        if (!line) return false;
        if (renumber) {
            long read[4];
            if (std::sscanf(line->c_str(), "%ld %ld %ld %ld", &read[0], &read[1], &read[2], &read[3]) != 4)
                return false;
            // Taken as the readers take them.
            std::int32_t ids[4], before[4];
            for (int k = 0; k < 4; ++k) ids[k] = before[k] = static_cast<std::int32_t>(read[k]);
            renumber(ids);
            if (std::memcmp(ids, before, sizeof ids) != 0) {
                char text[64];
                std::snprintf(text, sizeof text, "%ld %ld %ld %ld", static_cast<long>(ids[0]),
                              static_cast<long>(ids[1]), static_cast<long>(ids[2]),
                              static_cast<long>(ids[3]));
                *line = text;
            }
        }
        if (!walk->Skip(following)) return false;
    }
    return true;
}

bool RenameInColorMap(Walk* walk, int version, int style, long count, const Rename& rename,
                      const Renumber& renumber) {
    for (long node = 0; node < count; ++node) {
        long entries;
        if (!walk->Count(&entries)) return false;
        if (version == 1) {
            if (!walk->Skip(1)) return false;  // the colour
        } else {
            if (version == 3 && !walk->Skip(1)) return false;  // the name
            const std::string* kindLine = walk->Next();
            long kind;
            if (!kindLine || std::sscanf(kindLine->c_str(), "%ld", &kind) != 1) return false;
            if (kind == 0) {
                if (!walk->Skip(version == 4 ? 2 : 1)) return false;  // the name in version 4, the colour
            } else {
                std::string* path = walk->NextPath();
                if (!path || !rename(path, style)) return false;
            }
        }
        if (!RenumberIdLines(walk, entries, 0, renumber)) return false;
    }
    return true;
}

bool RenameInSurfaceMap(Walk* walk, int version, int style, long count, const Rename& rename,
                        const Renumber& renumber) {
    for (long decal = 0; decal < count; ++decal) {
        std::string* picture = walk->NextPath();
        if (!picture || !rename(picture, style)) return false;
        if (version >= 4 && !walk->Skip(1)) return false;  // the picture's colour
        const std::string* kindLine = walk->Next();
        if (!kindLine) return false;
        // As the reader takes the line: without a parameter the mode stays a new decal's (0);
        // with a parameter alone it is 1.
        short kind = 0, flags = 0, mode = 0;
        float parameter = 0;
        const int fields = std::sscanf(kindLine->c_str(), "%hd %hd %f %hd", &kind, &flags, &parameter, &mode);
        if (fields < 1) return false;
        if (fields == 3) mode = 1;
        if (static_cast<std::uint8_t>(mode) == 2) {
            std::string* second = walk->NextPath();
            if (!second || !rename(second, style)) return false;
        }
        if (version >= 3 && !walk->Skip(1)) return false;  // the six settings
        long items;
        // Per item its ids and four lines.
        if (!walk->Count(&items) || !RenumberIdLines(walk, items, 4, renumber)) return false;
    }
    return true;
}

}  // namespace

bool CopyMapFileRenamingPaths(std::FILE* in, std::FILE* out, const Rename& rename, const Renumber& renumber,
                              MapReadResult* why) {
    MapReadResult unused;
    MapReadResult& fault = why ? *why : unused;
    // Until the header read, the text is another kind of file, as the readers take it.
    fault = kMapOtherKind;
    Walk walk(in);
    const std::string* header = walk.Next();
    if (!header) return false;
    char magic[16];
    short v[6];
    if (std::sscanf(header->c_str(), "%15s %hd %hd %hd %hd %hd %hd", magic, &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5]) != 7)
        return false;
    const bool surfaceMap = std::strncmp(magic, "SURF", 4) == 0, colorMap = std::strncmp(magic, "COLO", 4) == 0;
    const int version = v[0], style = v[2];
    if ((!surfaceMap && !colorMap) || version < 1) return false;
    if (version > (surfaceMap ? kNewestSurfaceMap : kNewestColorMap)) {
        fault = kMapTooNew;
        return false;
    }
    fault = kMapMalformed;
    long count;
    if (!walk.Skip(1) || !walk.Count(&count)) return false;  // the reserved line
    // The paths are renamed once the whole file has read: a rename copies the file it names,
    // which a file given up on later would leave behind.
    std::vector<std::pair<std::string*, int>> paths;
    const Rename noted = [&paths](std::string* path, int pathStyle) {
        paths.emplace_back(path, pathStyle);
        return true;
    };
    if (!(surfaceMap ? RenameInSurfaceMap(&walk, version, style, count, noted, renumber)
                     : RenameInColorMap(&walk, version, style, count, noted, renumber)))
        return false;
    // Lines after the last item (none in a file this program writes, an editor's end in one a
    // user saved) go as they are. A last item cut, or a line too long for the format, is no
    // file the readers take.
    if (!walk.ItemsEnded() || !walk.ReadRest() || std::ferror(in)) return false;
    fault = kMapOk;
    for (const auto& [path, pathStyle] : paths)
        if (!rename(path, pathStyle)) return false;
    for (const std::string& line : walk.Lines())
        if (!WriteLine(out, "%s", line.c_str())) return false;
    return std::ferror(out) == 0;
}
