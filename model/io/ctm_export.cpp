#include "model/io/ctm_export.h"

#include <vector>

#include "foundation/util/messages.h"
#include "foundation/util/stored_line.h"
#include "model/io/export_file.h"
#include "model/io/mapped_export.h"
#include "model/io/material_maps.h"
#include "model/io/patch_net.h"
#include "model/io/vertex_table.h"
#include "model/patch/patch_eval.h"
#include "model/segment/segment.h"

namespace {

constexpr int kMsgTroubleSavingCtm = 763;  // "Trouble Saving CTM"

ExportFile g_ctm;
bool g_failed = false;

struct CtmRecord {
    PatchGrid lines;  // only the four material lines are used
    Vec3 points[16];
    int pointIndex[16];
    Vec3 normals[16];
    int normalIndex[16];
};

// Unit surface normals at the 16 net positions, on the side the patch's own grid normals
// face; where the surface pinches (a triangle's apex) the patch's mean normal stands in.
void NetNormals(const Patch& patch, const Vec3 net[16], Vec3 out[16]) {
    PatchGrid grid;
    EvaluatePatchInto(patch, &grid);
    Vec3 mean;
    for (const Vec3& n : grid.normals) mean += n;
    if (mean.Normalize() == 0) mean = Vec3(0, 0, 1);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            Vec3 n = NetNormal(net, i / 3.0f, j / 3.0f);
            if (n == Vec3()) n = mean;
            if (DotProduct(n, mean) < 0) n = VectorNegate(n);
            out[4 * i + j] = n;
        }
}

}  // namespace

int OpenCtmFile(const String& name, int frame) {
    if (!OpenMappedExport(g_ctm, name, frame, ".ctm")) return 0;
    g_failed = false;
    return 1;
}

int ExportCtmFrame(Segment* segment) {
    std::FILE* f = g_ctm.Stream();
    if (!f || !segment || !FindSegmentPatches(segment, 0)) return 0;
    const int count = segment->patches.Count();
    std::vector<CtmRecord> records(static_cast<std::size_t>(count));
    VertexTable points(0.0001f), normals(0.0001f);
    for (int p = 0; p < count; ++p) {
        const Patch& patch = segment->patches[p];
        CtmRecord& r = records[static_cast<std::size_t>(p)];
        r.lines = PatchGrid{};
        PatchBoundary b = PatchBoundaryOf(patch);
        BuildCtmPatchGrid(b, r.points);
        NetNormals(patch, r.points, r.normals);
        if (!WriteSurfaceMaps(&r.lines, patch, b, true, p + 1)) g_failed = true;
        for (int k = 0; k < 16; ++k) {
            r.pointIndex[k] = InternVertex(points, r.points[k]);
            r.normalIndex[k] = InternVertex(normals, r.normals[k]);
        }
    }
    // The files in the way of its maps, named together now its patches are walked.
    if (TellMapPlacesTaken()) g_failed = true;
    WriteVectorTable(f, "CONTROL POINTS", points);
    WriteVectorTable(f, "NORMALS", normals);
    std::fprintf(f, "CTMS %d\n", count);
    for (const CtmRecord& r : records) {
        WriteNumberLines(f, r.pointIndex, r.normalIndex, 16);
        WriteGridTail(f, r.lines, 4);
    }
    return g_failed ? 0 : 1;
}

int CloseCtmFile() {
    if (!g_ctm.IsOpen()) return 0;
    if (g_failed) g_ctm.Fail();
    return g_ctm.Commit() ? 1 : 0;
}

int ExportCtm(Segment* segment, const String& name) {
    return ExportCtm(segment, name, segment->boundsMin, segment->boundsMax);
}

int ExportCtm(Segment* segment, const String& name, const float boundsMin[3], const float boundsMax[3]) {
    // The file, its maps and the removal of the maps it no longer needs take effect together
    // (with the save they belong to, where one stands).
    ReplaceTogether together;
    // A map path too long for its line has been named to the user (material_maps.h), who is
    // told nothing more of the export's failure.
    const LongPathRefusals tooLong;
    if (!OpenCtmFile(name, 0)) {
        MessageBoxRes(kMsgTroubleSavingCtm, 0);
        return 0;
    }
    // The file goes on every way out that did not complete it: memory refused to the patches
    // or their maps leaves by an exception, and the file must not stay open until the next
    // export.
    struct Abandon {
        ~Abandon() { g_ctm.Discard(); }
    } abandon;
    std::FILE* f = g_ctm.Stream();
    std::fprintf(f, "#CTM 3 %hd %hd %hd %hd %hd\n", short(0), short(1), short(0), short(0), short(0));
    std::fprintf(f, "#BOUNDS %g %g %g %g %g %g\n", boundsMin[0], boundsMin[1], boundsMin[2], boundsMax[0],
                 boundsMax[1], boundsMax[2]);
    if (!IsGhostExportName(name.Text()) && !ExportCtmFrame(segment)) g_ctm.Fail();
    if (!CloseCtmFile()) {
        if (!tooLong.Any()) MessageBoxRes(kMsgTroubleSavingCtm, 0);
        return 0;
    }
    if (together.Commit()) return 1;
    ReportExportFilesNotPlaced(kMsgTroubleSavingCtm, together);
    return 0;
}
