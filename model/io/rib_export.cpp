#include "model/io/rib_export.h"

#include <string>

#include "model/io/export_file.h"
#include "model/io/patch_net.h"
#include "model/patch/patch_eval.h"
#include "model/segment/segment.h"

namespace {

ExportFile g_rib;
bool g_scene = false;

bool Fail() {
    g_rib.Discard();
    ReportExportFailure(kTroubleSavingRibId);
    return false;
}

// Text inside a RIB string: a renderer reads the file byte by byte, taking every "\" as the
// start of an escape and '"' as the string's end, whatever the code page. So both are
// escaped at every byte, also where "\" is the second byte of a character (ソ is 83 5C),
// and the renderer reads back the very bytes of the name. A line end is written as its
// escape too, so the statement keeps to its line.
std::string RibString(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\\' || *p == '"') out += '\\';
        if (*p == '\n')
            out += "\\n";
        else if (*p == '\r')
            out += "\\r";
        else
            out += *p;
    }
    return out;
}

}  // namespace

int ExportRibModel(Segment* segment, const String& name) {
    if (!segment) return Fail();
    // Everything the header asks memory for is made before the file: a refusal then leaves
    // by its exception with no file open.
    const String target = name.WithoutExtension() + ".rib";
    const std::string identifier = RibString(target.BaseName().Text());
    float lo[3], hi[3];
    SplineNode* splines = segment->workingSplines ? segment->workingSplines
                          : segment->ModelSplines()  ? *segment->ModelSplines()
                                                     : nullptr;
    ComputeMeshBounds(splines, lo, hi, false);
    if (!g_rib.Open(target)) return Fail();
    g_scene = false;
    std::FILE* f = g_rib.Stream();
    std::fprintf(f, "##RenderMan RIB-Structure 1.0 Entity\nversion 3.03\nAttributeBegin\n");
    std::fprintf(f, "Attribute \"identifier\" \"name\" \"%s_geometry\"\n", identifier.c_str());
    const float k = 0.01f;
    std::fprintf(f, "Bound [%g %g %g %g %g %g]\n", lo[0] * k, hi[0] * k, lo[1] * k, hi[1] * k, lo[2] * k, hi[2] * k);
    std::fprintf(f, "Basis \"bezier\" 3 \"bezier\" 3\n");
    return 1;
}

int ExportRibScene(const String& name, int frame) {
    // As above: the header's texts before the file.
    const String target = ExportFrameName(name, frame, ".rib");
    const std::string identifier = RibString(target.WithoutExtension().Text());
    if (!g_rib.Open(target)) return Fail();
    g_scene = true;
    std::FILE* f = g_rib.Stream();
    std::fprintf(f, "##RenderMan RIB-Structure 1.0\n##Scene %s\n", target.FileNamePart());
    std::fprintf(f, "##Creator Veldmark\n##CreationDate ... \n##For RenderMan VD user\n##Frames Unknown\n");
    std::fprintf(f, "version 3.03\nFormat 1024 768 1 #mandatory resolution\nProjection \"perspective\"\n");
    std::fprintf(f, "Clipping 10 10000.0\nFrameBegin %d\nWorldBegin\nAttributeBegin\n", frame);
    std::fprintf(f, "Attribute \"identifier\" \"name\" \"%s_geometry\"\n", identifier.c_str());
    return 1;
}

void WriteRibPatch(const Patch& patch) {
    std::FILE* f = g_rib.Stream();
    if (!f) return;
    PatchBoundary b = PatchBoundaryOf(patch);
    for (int i = 0; i < 4; ++i) {
        b.p[i] = b.p[i] * 0.01f;
        b.s[i] = b.s[i] * 0.01f;
        b.e[i] = b.e[i] * 0.01f;
    }
    // The net is built before any exchange of u and v, so a triangle's degenerate side
    // is recognised (corner 4 on corner 1) and keeps no tangent offsets wherever it lands.
    Vec3 g[16], net[16];
    BuildCtmPatchGrid(b, g);
    const bool reversed = (patch.flags & PATCH_REVERSED) != 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) net[4 * i + j] = reversed ? g[4 * (3 - j) + (3 - i)] : g[4 * i + j];
    std::fputs("Patch \"bicubic\" \"P\" [ ", f);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const Vec3& v = net[4 * i + j];
            std::fprintf(f, j ? " %g %g %g" : "%g %g %g", v.x, v.y, v.z);
        }
        std::fputs(i == 3 ? " ]\n" : "\n", f);
    }
}

void WriteRibPatches(const PatchArray& patches, int count) {
    for (int p = 0; p < count && p < patches.Count(); ++p) WriteRibPatch(patches[p]);
}

int FinishRibFile() {
    if (!g_rib.IsOpen()) return 0;
    std::fputs(g_scene ? "AttributeEnd\nWorldEnd\nFrameEnd\n" : "AttributeEnd\n", g_rib.Stream());
    if (!g_rib.Commit()) {
        ReportExportFailure(kTroubleSavingRibId);
        return 0;
    }
    return 1;
}

void AbandonRibFile() { g_rib.Discard(); }

int ExportSegmentRib(Segment* segment, const String& name) {
    if (!ExportRibModel(segment, name)) return 0;
    // The file goes on every way out that did not complete it: memory refused to the patches
    // leaves by an exception, and the file must not stay open until the next export.
    struct Abandon {
        ~Abandon() { AbandonRibFile(); }
    } abandon;
    if (!FindSegmentPatches(segment, 0)) return Fail();
    WriteRibPatches(segment->patches, segment->patches.Count());
    return FinishRibFile();
}
