#include "model/io/export_switches.h"

#include <cstdio>
#include <string>

#include "model/io/ctm_export.h"
#include "model/io/export_file.h"
#include "model/io/mapped_export.h"
#include "model/io/material_maps.h"
#include "model/io/obj_export.h"
#include "model/io/qtm_export.h"
#include "model/segment/segment.h"
#include "model/segment/segment_file.h"

namespace {

int g_exportQtm = 0, g_exportCtm = 0, g_exportObj = 0;

// The two lines that open an export form.
std::string HeaderLines(const char* magic, const float* bmin, const float* bmax) {
    char text[256];
    std::snprintf(text, sizeof text, "#%s 3 %hd %hd %hd %hd %hd\n#BOUNDS %g %g %g %g %g %g\n", magic, short(0),
                  short(1), short(0), short(0), short(0), bmin[0], bmin[1], bmin[2], bmax[0], bmax[1], bmax[2]);
    return text;
}

int WriteObjForm(Segment* segment, const String& name, const float* bmin, const float* bmax) {
    std::FILE* f = OpenObjFile(name);
    if (!f) {
        ReportExportFailure(kTroubleSavingObjId);
        return 0;
    }
    std::fputs(HeaderLines("OBJ", bmin, bmax).c_str(), f);
    if (!ExportObjFrame(segment)) {
        DiscardObj();
        ReportExportFailure(kTroubleSavingObjId);
        return 0;
    }
    return ExportObj();
}

}  // namespace

void SetExportQtm(int on) {
    g_exportQtm = on;
    SetModelExportForm(WriteModelExportForm, ExportFormLinesFit);
}
void SetExportCtm(int on) {
    g_exportCtm = on;
    SetModelExportForm(WriteModelExportForm, ExportFormLinesFit);
}
void SetExportObj(int on) {
    g_exportObj = on;
    SetModelExportForm(WriteModelExportForm, ExportFormLinesFit);
}
int GetExportQtm() { return g_exportQtm; }
int GetExportCtm() { return g_exportCtm; }
int GetExportObj() { return g_exportObj; }

void SetExportSubdivisions(int count) { SetMapSize(count); }
int ExportSubdivisions() { return MapSize(); }

int WriteModelExportForm(Segment* segment, const std::string& name, const float boundsMin[3],
                         const float boundsMax[3]) {
    // Only a segment has patches to export; a bare spline list writes no export form.
    if (!segment || !(g_exportQtm || g_exportCtm || g_exportObj)) return 1;
    String target(name.c_str());
    const bool ghost = IsGhostExportName(name.c_str());
    if (g_exportQtm) return WriteQtmFile(segment, target, HeaderLines("QTM", boundsMin, boundsMax), !ghost);
    if (g_exportCtm) return ExportCtm(segment, target, boundsMin, boundsMax);
    return WriteObjForm(segment, target, boundsMin, boundsMax);
}

int ExportFormLinesFit(Segment* segment, const std::string& name) {
    // The OBJ form keeps no map lines, and a ghost's form only its header lines.
    if (!segment || !(g_exportQtm || g_exportCtm) || IsGhostExportName(name.c_str())) return 1;
    // The maps are named as the form's export names them. A name refused memory, or patches
    // that cannot be found, fail the export itself, which says so.
    String target;
    if (!NameMappedExport(String(name.c_str()), 0, g_exportQtm ? ".qtm" : ".ctm", &target)) return 1;
    if (!FindSegmentPatches(segment, 0)) return 1;
    // Both forms number their grids from 1 in the patches' order. Every patch is tried, so
    // the files in the way of its maps are named together.
    bool fit = true;
    for (int i = 0; i < segment->patches.Count(); ++i)
        if (!MapLinesFit(segment->patches[i], i + 1)) fit = false;
    if (TellMapPlacesTaken()) fit = false;
    return fit ? 1 : 0;
}
