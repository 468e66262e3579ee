#include "model/io/dxf_export.h"

#include "foundation/util/user_seam.h"
#include "imaging/numbered_name.h"
#include "model/io/export_file.h"

namespace {

ExportFile g_dxf;

class DxfSink : public QuadSink {
public:
    int AddQuad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) override {
        return DxfWriteFace(a, b, c, d);
    }
};

DxfSink g_sink;

void WriteCorner(std::FILE* f, int index, const Vec3& p) {
    std::fprintf(f, "1%d\n%g\n2%d\n%g\n3%d\n%g\n", index, p.x, index, p.y, index, p.z);
}

}  // namespace

int DxfBegin(const String& stem, int frame) {
    String name(MakeNumberedFileName(stem.Text(), frame).c_str());
    if (!g_dxf.Open(name)) {
        ReportExportFailure(kTroubleSavingDxfId);
        return 0;
    }
    std::fputs("0\nSECTION\n2\nENTITIES\n", g_dxf.Stream());
    return 1;
}

int DxfWriteFace(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    std::FILE* f = g_dxf.Stream();
    if (!f) return 0;
    std::fprintf(f, "0\n3DFACE\n8\n%d\n", 2);
    WriteCorner(f, 0, b);
    WriteCorner(f, 1, c);
    WriteCorner(f, 2, d);
    WriteCorner(f, 3, a);
    return 1;
}

int DxfEnd() {
    if (!g_dxf.IsOpen()) return 0;
    // The file ends with the line feed after "EOF": no stray byte, so strict readers
    // accept it and readers that stop at "EOF" see the same file.
    std::fputs("0\nENDSEC\n0\nEOF\n", g_dxf.Stream());
    if (!g_dxf.Commit()) {
        ReportExportFailure(kTroubleSavingDxfId);
        return 0;
    }
    return 1;
}

void DxfAbandon() {
    g_dxf.Discard();
}

QuadSink& DxfQuadSink() { return g_sink; }

int ExportSegmentDxf(Segment* segment, const String& name) {
    if (!DxfBegin(name, 0)) return 0;
    // The file goes on every way out that did not complete it: memory refused to the
    // quadrilaterals leaves by an exception, and the file must not stay open until the next
    // export.
    struct Abandon {
        ~Abandon() { DxfAbandon(); }
    } abandon;
    int sent;
    {
        const BusyScope busy;
        sent = SendSegmentQuads(segment, g_sink);
    }
    if (!sent) {
        DxfAbandon();
        ReportExportFailure(kTroubleSavingDxfId);
        return 0;
    }
    return DxfEnd();
}
