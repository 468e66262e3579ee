#include "model/io/qtms_import.h"

#include <cstring>
#include <vector>

#include "foundation/util/file_io.h"
#include "foundation/util/reading_file.h"
#include "model/io/import_text.h"
#include "model/io/mesh_import.h"

namespace {

// Lines of a QTM file are at most this long.
constexpr int kQtmsLineSize = 1024;
// Lines that follow each "c" line of a patch grid: normals, four materials, three texture rows.
constexpr int kGridTrailingLines = 8;

bool StartsWith(const char* line, const char* prefix) {
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

int ReadQtmsSection(std::FILE* file, SplineNode** out) {
    std::vector<char> buffer(kQtmsLineSize);
    char* line = buffer.data();
    auto next = [&]() { return ReadLine(line, kQtmsLineSize, file) != nullptr; };

    bool found = false;
    while (!found && next()) found = line[0] != '#' && StartsWith(line, "CONTROL POINTS ");
    long n;
    if (!found || !ScanWholeInt(line + std::strlen("CONTROL POINTS "), &n) || n <= 0) return 0;
    std::vector<Vec3> points;
    for (long i = 0; i < n; ++i) {
        float xyz[3];
        if (!next() || !ScanFloats(line, xyz, 3)) {
            std::fprintf(stderr, "Unable to read all args to Control point definition!\n");
            return 0;
        }
        points.emplace_back(xyz[0], xyz[1], xyz[2]);
    }

    // Grid corners of each patch; a later "QTMS" block replaces an earlier one.
    std::vector<long> grids;
    while (next()) {
        if (!StartsWith(line, "QTMS ")) continue;
        long m;
        if (!ScanWholeInt(line + 5, &m) || m < 0) return 0;
        grids.clear();
        for (long p = 0; p < m; ++p) {
            long g[9];
            if (!next() || line[0] != 'c' || !ScanInts(line + 1, g, 9)) return 0;
            for (long index : g)
                if (index < 0 || index >= n) return 0;
            grids.insert(grids.end(), {g[0], g[2], g[8], g[6]});
            for (int k = 0; k < kGridTrailingLines; ++k)
                if (!next()) return 0;
        }
    }

    MeshImport mesh;
    for (std::size_t i = 0; i + 3 < grids.size(); i += 4) {
        if (!mesh.AddImportQuad(points[grids[i]], points[grids[i + 1]], points[grids[i + 2]], points[grids[i + 3]]))
            return 0;
    }
    if (!mesh.JoinImportedEdges()) return 0;
    *out = mesh.Release();
    return 1;
}

int ImportQtms(const String& path, SplineNode** out) {
    // A failed open or read, at any line, refuses the file, saying so (ReadingFile): the model
    // is never the part read before the failure.
    ReadingFile file(path);
    if (!file) return 0;
    const int read = ReadQtmsSection(file.get(), out);
    return file.Refused() ? 0 : read;
}
