#include "model/io/dxf_import.h"

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/util/checked_size.h"
#include "foundation/util/file_io.h"
#include "foundation/util/reading_file.h"
#include "model/io/import_text.h"
#include "model/io/mesh_import.h"

namespace {

// Group-code / value line pairs. A code line that is not a whole number, or a file that
// ends between a code and its value, is malformed.
class DxfPairs {
public:
    explicit DxfPairs(std::FILE* file) : file_(file) {}

    // The next pair; false at the end of the file or when the file is malformed (Bad()).
    bool Next() {
        if (pushed_) {
            pushed_ = false;
            return true;
        }
        char line[kLineSize];
        if (!ReadLine(line, sizeof line, file_)) return false;
        long code;
        if (!ScanWholeInt(line, &code) || !ReadLine(line, sizeof line, file_)) {
            bad_ = true;
            return false;
        }
        code_ = int(code);
        value_ = SkipBlanks(line);
        while (!value_.empty() && (value_.back() == ' ' || value_.back() == '\t')) value_.pop_back();
        return true;
    }
    // The pair just read is read again by the next Next.
    void PushBack() { pushed_ = true; }

    int Code() const { return code_; }
    const std::string& Value() const { return value_; }
    bool IsEntity(const char* name) const { return code_ == 0 && value_ == name; }
    bool Bad() const { return bad_; }

private:
    std::FILE* file_;
    int code_ = -1;
    std::string value_;
    bool pushed_ = false;
    bool bad_ = false;
};

// The pairs of one entity up to the next code 0 (left for the caller); calls fn(code,
// value) for each and fails when fn fails or the file ends first.
template <typename Fn>
bool ReadEntityGroups(DxfPairs& pairs, Fn fn) {
    while (pairs.Next()) {
        if (pairs.Code() == 0) {
            pairs.PushBack();
            return true;
        }
        if (!fn(pairs.Code(), pairs.Value().c_str())) return false;
    }
    return false;
}

// A 3DFACE: corners 1-3 need x, y and z; a missing fourth corner repeats the third.
bool ImportDxf3dFace(DxfPairs& pairs, MeshImport& mesh) {
    float c[4][3] = {};
    unsigned seen = 0;
    bool ok = ReadEntityGroups(pairs, [&](int code, const char* value) {
        int axis = code / 10 - 1, corner = code % 10;
        if (code < 10 || code > 33 || corner > 3) return true;  // handles, layer, colour ...
        seen |= 1u << (corner * 3 + axis);
        return ScanFloat(value, &c[corner][axis]);
    });
    if (!ok || (seen & 0777) != 0777) return false;
    if ((seen & 07000) == 0) {
        for (int k = 0; k < 3; ++k) c[3][k] = c[2][k];
    } else if ((seen & 07000) != 07000) {
        return false;
    }
    Vec3 v[4];
    for (int i = 0; i < 4; ++i) v[i] = Vec3(c[i][0], c[i][1], c[i][2]);
    return mesh.AddImportQuad(v[0], v[1], v[2], v[3]) != 0;
}

// One VERTEX of a POLYLINE: its place, its flags and, for a face record of a polyface
// mesh, its corner numbers (codes 71 to 74, counted from 1; 0 where unused).
struct DxfVertex {
    Vec3 place;
    long flags = 0;
    long corners[4] = {0, 0, 0, 0};
};

// Vertex flags: a face record of a polyface mesh has 128 without 64 (the mesh's places
// carry 192); a spline-fit polyline keeps its frame (16) beside its fitted points (8).
constexpr long kVertexFitted = 8, kVertexFrame = 16, kVertexMesh = 64, kVertexFace = 128;
// Polyline flags: closed (in M for a polygon mesh), polygon mesh, closed in N, polyface.
constexpr long kPolylineClosed = 1, kPolylineMesh = 16, kPolylineClosedN = 32, kPolylineFace = 64;

bool IsFaceRecord(const DxfVertex& v) { return (v.flags & kVertexFace) && !(v.flags & kVertexMesh); }

// The VERTEX entities of a POLYLINE up to its SEQEND; false when one does not read or the
// polyline does not end with SEQEND.
bool ReadDxfVertices(DxfPairs& pairs, std::vector<DxfVertex>* vertices) {
    while (pairs.Next()) {
        if (pairs.IsEntity("SEQEND")) return true;
        if (!pairs.IsEntity("VERTEX")) return false;
        DxfVertex v;
        float xyz[3] = {0, 0, 0};
        unsigned seen = 0;
        bool ok = ReadEntityGroups(pairs, [&](int code, const char* value) {
            if (code == 70) return ScanWholeInt(value, &v.flags);
            if (code >= 71 && code <= 74) return ScanWholeInt(value, &v.corners[code - 71]);
            if (code != 10 && code != 20 && code != 30) return true;
            seen |= 1u << (code / 10 - 1);
            return ScanFloat(value, &xyz[code / 10 - 1]);
        });
        // A face record names its corners; every other vertex needs a place.
        if (!ok || (!IsFaceRecord(v) && (seen & 3) != 3)) return false;
        v.place = Vec3(xyz[0], xyz[1], xyz[2]);
        vertices->push_back(v);
    }
    return false;
}

// A polyface mesh: its places, then face records naming three or four of them (a negative
// number only hides the edge in a drawing; the edge is still the face's side).
bool ImportDxfPolyface(const std::vector<DxfVertex>& vertices, MeshImport& mesh) {
    std::vector<Vec3> places;
    for (const DxfVertex& v : vertices)
        if (!IsFaceRecord(v)) places.push_back(v.place);
    for (const DxfVertex& v : vertices) {
        if (!IsFaceRecord(v)) continue;
        Vec3 corners[4];
        std::size_t count = 0;
        for (long k : v.corners) {
            if (k == 0) continue;
            // In 64 bits: the most negative corner number has no 32-bit opposite.
            const std::int64_t index = (k < 0 ? -std::int64_t(k) : std::int64_t(k)) - 1;
            if (std::uint64_t(index) >= places.size()) return false;  // names no place
            corners[count++] = places[std::size_t(index)];
        }
        if (!mesh.AddImportPolygon(corners, count)) return false;
    }
    return true;
}

// A polygon mesh of m rows of n places each: a quad between every two neighbouring rows
// and columns, round to the first row or column where the mesh is closed that way. M and N
// are the file's: their product is taken in 64 bits, where it cannot wrap to the number of
// places the file gave (1300 x 3303821 is 4 in 32 bits), and so is every index.
bool ImportDxfPolygonMesh(const std::vector<DxfVertex>& vertices, long flags, long m, long n, MeshImport& mesh) {
    if (m < 1 || n < 1) return false;
    const CheckedSize places = CheckedSize(m) * n;
    if (!places.Good() || places.Value() != vertices.size()) return false;
    auto at = [&](long i, long j) {
        return vertices[std::size_t(std::uint64_t(i % m) * std::uint64_t(n) + std::uint64_t(j % n))].place;
    };
    long rows = (flags & kPolylineClosed) ? m : m - 1;
    long columns = (flags & kPolylineClosedN) ? n : n - 1;
    for (long i = 0; i < rows; ++i)
        for (long j = 0; j < columns; ++j)
            if (!mesh.AddImportQuad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j))) return false;
    return true;
}

// A POLYLINE with its VERTEX entities up to SEQEND: a polyline (flag bit 0 closes it), a
// polyface mesh or a polygon mesh.
bool ImportDxfPolyline(DxfPairs& pairs, MeshImport& mesh) {
    long flags = 0, m = 0, n = 0;
    bool ok = ReadEntityGroups(pairs, [&](int code, const char* value) {
        if (code == 70) return ScanWholeInt(value, &flags);
        if (code == 71) return ScanWholeInt(value, &m);
        if (code == 72) return ScanWholeInt(value, &n);
        return true;
    });
    std::vector<DxfVertex> vertices;
    if (!ok || !ReadDxfVertices(pairs, &vertices)) return false;
    bool faceRecords = false, fitted = false;
    for (const DxfVertex& v : vertices) {
        faceRecords = faceRecords || IsFaceRecord(v);
        fitted = fitted || (v.flags & kVertexFitted);
    }
    if ((flags & kPolylineFace) || faceRecords) return ImportDxfPolyface(vertices, mesh);
    if (flags & kPolylineMesh) return ImportDxfPolygonMesh(vertices, flags, m, n, mesh);
    Vec3 first, previous;
    int count = 0;
    for (const DxfVertex& v : vertices) {
        // The frame of a spline-fit polyline steers its curve; the fitted points are the curve.
        if (fitted && (v.flags & kVertexFrame)) continue;
        if (count == 0) {
            first = v.place;
        } else if (!mesh.AddImportEdge(previous, v.place)) {
            return false;
        }
        previous = v.place;
        ++count;
    }
    return !((flags & kPolylineClosed) && count > 2 && !mesh.AddImportEdge(previous, first));
}

}  // namespace

int ReadDxf(std::FILE* file, SplineNode** out) {
    DxfPairs pairs(file);
    // Header: optional comments, then the first section.
    do {
        if (!pairs.Next()) return 0;
    } while (pairs.Code() == 999);
    if (!pairs.IsEntity("SECTION") || !pairs.Next() || pairs.Code() != 2) return 0;

    MeshImport mesh;
    bool sectionOpen = true;
    while (pairs.Next()) {
        if (pairs.Code() != 0) continue;
        const std::string& name = pairs.Value();
        if (name == "SECTION") {
            sectionOpen = true;
        } else if (name == "ENDSEC") {
            sectionOpen = false;
        } else if (name == "EOF") {
            break;
        } else if (name == "3DFACE") {
            if (!ImportDxf3dFace(pairs, mesh)) return 0;
        } else if (name == "POLYLINE") {
            if (!ImportDxfPolyline(pairs, mesh)) return 0;
        }
    }
    // A section still open at the end means the file was cut short.
    if (pairs.Bad() || sectionOpen) return 0;
    if (!mesh.JoinImportedEdges()) return 0;
    *out = mesh.Release();
    return 1;
}

int ImportDxf(const String& path, SplineNode** out) {
    // A failed open or read, at any line, refuses the file, saying so (ReadingFile): the model
    // is never the part read before the failure.
    ReadingFile file(path);
    if (!file) return 0;
    const int read = ReadDxf(file.get(), out);
    return file.Refused() ? 0 : read;
}
