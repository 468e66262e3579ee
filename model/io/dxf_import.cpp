#include "model/io/dxf_import.h"

#include <string>

#include "foundation/util/file_io.h"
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

// A POLYLINE with its VERTEX entities up to SEQEND; flag bit 0 closes it.
bool ImportDxfPolyline(DxfPairs& pairs, MeshImport& mesh) {
    long flags = 0;
    bool ok = ReadEntityGroups(pairs, [&](int code, const char* value) {
        return code != 70 || ScanWholeInt(value, &flags);
    });
    if (!ok) return false;
    Vec3 first, previous;
    int count = 0;
    while (pairs.Next()) {
        if (pairs.IsEntity("SEQEND")) {
            if ((flags & 1) && count > 2 && !mesh.AddImportEdge(previous, first)) return false;
            return true;
        }
        if (!pairs.IsEntity("VERTEX")) return false;  // a polyline must end with SEQEND
        float xyz[3] = {0, 0, 0};
        long vertexFlags = 0;
        unsigned seen = 0;
        ok = ReadEntityGroups(pairs, [&](int code, const char* value) {
            if (code == 70) return ScanWholeInt(value, &vertexFlags);
            if (code != 10 && code != 20 && code != 30) return true;
            seen |= 1u << (code / 10 - 1);
            return ScanFloat(value, &xyz[code / 10 - 1]);
        });
        if (!ok || (seen & 3) != 3) return false;
        if (vertexFlags & 128) continue;  // a face record of a polyface mesh, not a place
        Vec3 v(xyz[0], xyz[1], xyz[2]);
        if (count == 0) {
            first = v;
        } else if (!mesh.AddImportEdge(previous, v)) {
            return false;
        }
        previous = v;
        ++count;
    }
    return false;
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
    ScopedFile file(FileOpenStream(path, "rb"));
    return file.get() ? ReadDxf(file.get(), out) : 0;
}
