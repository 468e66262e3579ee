#include "model/io/qtm_export.h"

#include <memory>
#include <string>
#include <vector>

#include "foundation/util/messages.h"
#include "foundation/util/stored_line.h"
#include "model/io/export_file.h"
#include "model/io/mapped_export.h"
#include "model/io/material_maps.h"
#include "model/io/vertex_table.h"
#include "model/patch/patch_eval.h"
#include "model/segment/segment.h"

namespace {

ExportFile g_out;
bool g_failed = false;
int g_frameCounter = 0;
int g_lastFrame = 0;
std::vector<std::unique_ptr<PatchGrid>> g_grids;
// Since the last file was opened: a map path too long for its line has been named to the user
// (material_maps.h), who is told nothing more of that export's failure.
LongPathRefusals g_refusalsSinceOpen;

std::string Blankless(const String& name) {
    std::string text = name.Text();
    for (char& c : text)
        if (c == ' ') c = '_';
    return text.empty() ? std::string("_") : text;
}

}  // namespace

int OpenQtmFrameFile(const String& name, int frame) {
    g_refusalsSinceOpen = LongPathRefusals();
    if (!OpenMappedExport(g_out, name, frame, ".qtm")) return 0;
    g_failed = false;
    g_frameCounter = 0;
    g_grids.clear();
    return 1;
}

int OpenQtmFile(const String& name) { return OpenQtmFrameFile(name, 0); }

std::FILE* OpenQtmFileHandle(const String& name) { return OpenQtmFrameFile(name, 0) ? g_out.Stream() : nullptr; }

void ReportQtmFailure() {
    if (!g_refusalsSinceOpen.Any()) MessageBoxRes(kTroubleSavingQtmId, 0);
}

int CloseExportFile() {
    g_grids.clear();
    if (!g_out.IsOpen()) return 0;
    if (g_failed) g_out.Fail();
    if (!g_out.Commit()) {
        ReportQtmFailure();
        return 0;
    }
    return 1;
}

int CloseQtmFile() { return CloseExportFile(); }

void AbandonQtmFile() {
    g_grids.clear();
    g_out.Discard();
    g_failed = false;
}

int ExportQtmPatch(const Patch& patch) {
    auto grid = std::make_unique<PatchGrid>();
    *grid = PatchGrid{};
    EvaluatePatchInto(patch, grid.get());
    g_grids.push_back(std::move(grid));
    int number = static_cast<int>(g_grids.size());
    if (!WriteSurfaceMaps(g_grids.back().get(), patch, PatchBoundaryOf(patch), true, number)) {
        g_failed = true;
        return 0;
    }
    return 1;
}

int WriteQtmFrame() {
    // The files in the way of the frame's maps, named together now its patches are walked.
    if (TellMapPlacesTaken()) g_failed = true;
    std::FILE* f = g_out.Stream();
    if (!f) {
        g_grids.clear();
        return 0;
    }
    VertexTable points(0.0001f), normals(0.0001f);
    for (auto& grid : g_grids)
        for (int k = 0; k < 9; ++k) {
            grid->pointNumbers[k] = InternVertex(points, grid->points[k]);
            grid->normalNumbers[k] = InternVertex(normals, grid->normals[k]);
        }
    WriteVectorTable(f, "CONTROL POINTS", points);
    WriteVectorTable(f, "NORMALS", normals);
    std::fprintf(f, "QTMS %d\n", static_cast<int>(g_grids.size()));
    for (auto& grid : g_grids) {
        WriteNumberLines(f, grid->pointNumbers, grid->normalNumbers, 9);
        WriteGridTail(f, *grid, 3);
    }
    g_grids.clear();
    return 1;
}

int ExportQtm(Segment* segment) {
    if (!segment || !FindSegmentPatches(segment, 0)) {
        // The section is missing: the file must not be completed as if it were whole.
        g_failed = true;
        return 0;
    }
    g_grids.clear();
    g_grids.reserve(static_cast<std::size_t>(segment->patches.Count()));
    for (int i = 0; i < segment->patches.Count(); ++i) ExportQtmPatch(segment->patches[i]);
    WriteQtmFrame();
    return g_failed ? 0 : 1;
}

int WriteQtmFile(Segment* segment, const String& name, const std::string& header, bool body) {
    // The file, its maps and the removal of the maps it no longer needs take effect together,
    // once everything was written (with the save they belong to, where one stands): an export
    // that fails leaves the older file and every older map as they were.
    ReplaceTogether together;
    std::FILE* f = OpenQtmFileHandle(name);
    if (!f) {
        ReportQtmFailure();
        return 0;
    }
    // Gone on every way out that did not complete it: memory refused to a patch's grid leaves
    // by an exception, and the file must not stay open until the next export.
    struct Abandon {
        ~Abandon() { AbandonQtmFile(); }
    } abandon;
    std::fputs(header.c_str(), f);
    // A failed section fails the close, which keeps the old file and says so.
    int written = body ? ExportQtm(segment) : 1;
    if (!CloseExportFile() || !written) return 0;
    if (together.Commit()) return 1;
    ReportExportFilesNotPlaced(kTroubleSavingQtmId, together);
    return 0;
}

int ExportSegmentQtm(Segment* segment, const String& name) { return WriteQtmFile(segment, name, "", true); }

void WriteActionHeader(const String& actionName, short length, float strideLength) {
    std::FILE* f = g_out.Stream();
    g_lastFrame = length;
    if (!f) return;
    std::fprintf(f, "ACTION NAME %s\nACTION LENGTH %d\nACTION STRIDE LENGTH %f\n", actionName.Text(), int(length),
                 strideLength);
}

void WriteFrameHeader() {
    ++g_frameCounter;
    if (g_out.Stream() && g_frameCounter <= g_lastFrame) std::fprintf(g_out.Stream(), "FRAME %d\n", g_frameCounter);
}

int WriteMatrixLines(const Transform& t, const String& segmentName, bool hasNextSibling, bool hasFirstChild) {
    std::FILE* f = g_out.Stream();
    if (!f || g_frameCounter > g_lastFrame) return 1;
    std::fprintf(f, "%s %d %d\n", Blankless(segmentName).c_str(), hasNextSibling ? 1 : 0, hasFirstChild ? 1 : 0);
    for (int r = 0; r < 3; ++r) std::fprintf(f, "%g %g %g 0\n", t.m[r][0], t.m[r][1], t.m[r][2]);
    std::fprintf(f, "%g %g %g 1\n", t.t.x, t.t.y, t.t.z);
    return 1;
}
