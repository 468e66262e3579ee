#include "model/patch/map_file_paths.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "model/segment/text_lines.h"

namespace {

constexpr long kMaxCount = 1L << 24;
constexpr int kNewestSurfaceMap = 5;
constexpr int kNewestColorMap = 4;

// The lines of the file, walked in the order the readers take them.
class Walk {
public:
    explicit Walk(std::vector<std::string>* lines) : lines_(*lines) {}
    bool AtEnd() const { return at_ >= lines_.size(); }
    // The next line, to be changed in place; null past the end.
    std::string* Next() { return AtEnd() ? nullptr : &lines_[at_++]; }
    bool Skip(long count) {
        for (long i = 0; i < count; ++i)
            if (!Next()) return false;
        return true;
    }
    bool Count(long* n) {
        const std::string* line = Next();
        return line && std::sscanf(line->c_str(), "%ld", n) == 1 && *n >= 0 && *n <= kMaxCount;
    }

private:
    std::vector<std::string>& lines_;
    std::size_t at_ = 0;
};

using Rename = std::function<void(std::string*, int)>;

bool RenameInColorMap(Walk* walk, int version, int style, long count, const Rename& rename) {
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
                std::string* path = walk->Next();
                if (!path) return false;
                rename(path, style);
            }
        }
        if (!walk->Skip(entries)) return false;
    }
    return true;
}

bool RenameInSurfaceMap(Walk* walk, int version, int style, long count, const Rename& rename) {
    for (long decal = 0; decal < count; ++decal) {
        std::string* picture = walk->Next();
        if (!picture) return false;
        rename(picture, style);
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
            std::string* second = walk->Next();
            if (!second) return false;
            rename(second, style);
        }
        if (version >= 3 && !walk->Skip(1)) return false;  // the six settings
        long items;
        if (!walk->Count(&items) || !walk->Skip(items * 5)) return false;  // per item its ids and four lines
    }
    return true;
}

}  // namespace

bool CopyMapFileRenamingPaths(std::FILE* in, std::FILE* out, const Rename& rename) {
    std::vector<std::string> lines;
    TextLines reader(in);
    for (std::string line; reader.Next(&line);) lines.push_back(line);
    // A line too long for the format is no file the readers take.
    if (reader.Overlong() || std::ferror(in) || lines.empty()) return false;
    char magic[16];
    short v[6];
    if (std::sscanf(lines[0].c_str(), "%15s %hd %hd %hd %hd %hd %hd", magic, &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5]) != 7)
        return false;
    const bool surfaceMap = std::strncmp(magic, "SURF", 4) == 0, colorMap = std::strncmp(magic, "COLO", 4) == 0;
    const int version = v[0], style = v[2];
    if ((!surfaceMap && !colorMap) || version < 1 || version > (surfaceMap ? kNewestSurfaceMap : kNewestColorMap))
        return false;
    Walk walk(&lines);
    long count;
    if (!walk.Skip(2) || !walk.Count(&count)) return false;  // the header and the reserved line
    if (!(surfaceMap ? RenameInSurfaceMap(&walk, version, style, count, rename)
                     : RenameInColorMap(&walk, version, style, count, rename)))
        return false;
    // Lines after the last item (none in a file this program writes) go as they are.
    for (const std::string& line : lines)
        if (!WriteLine(out, "%s", line.c_str())) return false;
    return std::ferror(out) == 0;
}
