#include "model/io/obj_import.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "foundation/util/file_io.h"
#include "foundation/util/reading_file.h"
#include "model/io/import_text.h"
#include "model/io/mesh_import.h"

namespace {

// Longest OBJ line; the rest of a longer line is skipped.
constexpr int kObjLineSize = 4096;

bool StartsWithKeyword(const char* line, char key) {
    return line[0] == key && (line[1] == ' ' || line[1] == '\t');
}

// The vertex number of one face token ("7", "7/2", "7//3", "-1/4/4"): the number before the
// first slash. False when the token does not start with one.
bool ScanFaceToken(const char*& text, long* k, bool* overflow) {
    const char* start = text;
    char* stop = nullptr;
    errno = 0;
    long v = std::strtol(start, &stop, 10);
    if (stop == start || (*stop && *stop != '/' && *stop != ' ' && *stop != '\t')) return false;
    *overflow = errno == ERANGE || v < INT_MIN || v > INT_MAX;
    *k = v;
    while (*stop && *stop != ' ' && *stop != '\t') ++stop;  // texture and normal numbers
    text = stop;
    return true;
}

}  // namespace

int ReadObj(std::FILE* file, SplineNode** out) {
    std::vector<Vec3> vertices;
    std::vector<std::size_t> faceStarts;  // faces' first entries in corners, then the end
    std::vector<std::size_t> corners;
    std::vector<char> line(kObjLineSize);
    while (ReadLine(line.data(), kObjLineSize, file)) {
        const char* text = line.data();
        if (StartsWithKeyword(text, 'v')) {
            float xyz[3];
            if (!ScanFloats(text + 2, xyz, 3)) return 0;
            vertices.emplace_back(xyz[0], xyz[1], xyz[2]);
        } else if (StartsWithKeyword(text, 'f')) {
            std::size_t start = corners.size();
            bool usable = true;
            for (text = SkipBlanks(text + 2); *text; text = SkipBlanks(text)) {
                long k;
                bool overflow;
                if (!ScanFaceToken(text, &k, &overflow)) return 0;
                // Negative numbers count back from the last vertex read so far.
                long long index = k > 0 ? (long long)k - 1 : (long long)vertices.size() + k;
                if (overflow || k == 0 || index < 0) {
                    std::fprintf(stderr, "Face referenced vertex #%ld out of storage range!\n", k);
                    usable = false;
                } else if (index >= (long long)vertices.size()) {
                    std::fprintf(stderr, "Face referenced vertex #%ld which does not exists!\n", k);
                    usable = false;
                } else {
                    corners.push_back(std::size_t(index));
                }
            }
            // A face with a side that names no vertex would have the wrong shape: it is left out.
            if (!usable || corners.size() - start < 2) {
                corners.resize(start);
            } else {
                faceStarts.push_back(start);
            }
        }
    }
    faceStarts.push_back(corners.size());

    MeshImport mesh;
    std::vector<Vec3> polygon;
    for (std::size_t f = 0; f + 1 < faceStarts.size(); ++f) {
        polygon.clear();
        for (std::size_t i = faceStarts[f]; i < faceStarts[f + 1]; ++i) polygon.push_back(vertices[corners[i]]);
        if (!mesh.AddImportPolygon(polygon.data(), polygon.size())) return 0;
    }
    if (!mesh.JoinImportedEdges()) return 0;
    *out = mesh.Release();
    return 1;
}

int ImportObj(const String& path, SplineNode** out) {
    // A failed open or read, at any line, refuses the file, saying so (ReadingFile): the model
    // is never the part read before the failure.
    ReadingFile file(path);
    if (!file) return 0;
    const int read = ReadObj(file.get(), out);
    return file.Refused() ? 0 : read;
}
