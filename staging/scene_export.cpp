#include "staging/scene_export.h"

#include <cctype>
#include <cmath>

#include "choreography/scene_overlays.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
#include "model/io/dxf_export.h"
#include "model/io/export_file.h"
#include "model/io/obj_export.h"
#include "model/io/qtm_export.h"
#include "model/io/rib_export.h"
#include "model/segment/segment.h"
#include "staging/posed_scene.h"
#include "render/render_errors.h"
#include "staging/sequence_export.h"

namespace {

constexpr int kMsgTroubleSavingKuper = 14190;
constexpr int kStopped = 110;
constexpr const char* kExtensions[] = {"dxf", "rib", "obj", "kup", "qtm"};

// Every patch the pictures show, in scene order, with the side its normals face as the
// model's aligned patches have it.
template <typename Visit>
int ForEachShownPatch(const PosedScene& scene, Visit visit) {
    for (const PosedSegment& posed : scene.Segments()) {
        if (!posed.patches || !posed.Shown()) continue;
        AlignNormals(posed.segment);
        const int count = posed.segment->patches.Count();
        for (std::size_t i = 0; i < posed.patches->size(); ++i) {
            Patch patch = (*posed.patches)[i];
            if (static_cast<int>(i) < count)
                patch.flags = static_cast<std::uint16_t>((patch.flags & ~PATCH_REVERSED) |
                                                         (posed.segment->patches[static_cast<int>(i)].flags &
                                                          PATCH_REVERSED));
            if (!visit(patch)) return 0;
        }
    }
    return 1;
}

int WriteGeometry(const PosedScene& scene, SceneExportKind kind, const String& name, int number) {
    switch (kind) {
        case kSceneExportDxf: {
            if (!DxfBegin(name, number)) return 0;
            const int faces = WritePosedDxfFaces(scene);
            return DxfEnd() && faces;
        }
        case kSceneExportRib: {
            if (!ExportRibScene(name, number)) return 0;
            // Gone on every way out that did not complete it: memory refused to a segment's
            // normals leaves by an exception, and the file must not stay open until the next
            // export.
            struct Abandon {
                ~Abandon() { AbandonRibFile(); }
            } abandon;
            ForEachShownPatch(scene, [](const Patch& p) {
                WriteRibPatch(p);
                return 1;
            });
            return FinishRibFile();
        }
        case kSceneExportObj: {
            SetMotionFlag(false);
            if (!OpenMotFrameFile(name, number)) {
                MessageBoxRes(kTroubleSavingObjId, 0);
                return 0;
            }
            // Gone on every way out that did not complete it: memory refused to the corners
            // leaves by an exception, and the file must not stay open until the next export.
            struct Abandon {
                ~Abandon() { DiscardObj(); }
            } abandon;
            if (!ForEachShownPatch(scene, [](const Patch& p) { return AddPatchQuad(p); })) {
                // More corners than the writer holds: the old file stays.
                DiscardObj();
                MessageBoxRes(kTroubleSavingObjId, 0);
                return 0;
            }
            return ExportObj();
        }
        case kSceneExportQtm: {
            // The file, its maps and the removal of the maps it no longer needs take effect
            // together, once everything was written: an export that fails, or is refused
            // memory, leaves the older file and every older map as they were.
            ReplaceTogether together;
            if (!OpenQtmFrameFile(name, number)) {
                ReportQtmFailure();
                return 0;
            }
            // The same for memory refused to a patch's grid or map.
            struct Abandon {
                ~Abandon() { AbandonQtmFile(); }
            } abandon;
            // A map that could not be baked fails the close, which keeps the old file.
            ForEachShownPatch(scene, [](const Patch& p) { return ExportQtmPatch(p); });
            WriteQtmFrame();
            if (!CloseExportFile()) return 0;
            if (together.Commit()) return 1;
            ReportExportFilesNotPlaced(kTroubleSavingQtmId, together);
            return 0;
        }
        default:
            return 0;
    }
}

}  // namespace

SceneExportKind SceneExportKindOf(const std::string& extension) {
    std::string lower = extension;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (int i = 0; i < 5; ++i)
        if (lower == kExtensions[i]) return static_cast<SceneExportKind>(i);
    return kSceneExportNone;
}

std::string SceneExportName(const std::string& chosen, SceneExportKind kind) {
    if (kind == kSceneExportNone) return chosen;
    const std::size_t folder = LastSeparatorIndex(chosen, true);
    const std::size_t dot = chosen.rfind('.');
    const bool hasExtension = dot != std::string::npos && (folder == std::string::npos || dot > folder);
    return (hasExtension ? chosen.substr(0, dot) : chosen) + "." + kExtensions[kind];
}

int ExportChoreographyScene(Choreography* c, SceneExportKind kind, const std::string& name, float frame) {
    if (kind == kSceneExportKuper) return ExportFrameRange(c, name);
    if (kind == kSceneExportNone) return 0;
    BusyScope busy;
    PosedScene scene;
    // The scene is posed before any file is touched: a scene that cannot be posed writes
    // nothing.
    if (const int code = scene.PoseAtFrame(c, frame)) {
        if (code != kStopped) ShowRenderError(code);
        return 0;
    }
    const int written = WriteGeometry(scene, kind, String(name.c_str()), static_cast<int>(std::trunc(frame)));
    scene.Clear();
    return written ? 1 : 0;
}

int WriteExportFrame(const Choreography* c, float frame, std::FILE* stream) {
    const Vec3 p = CameraPositionAt(c, frame);
    // The motion-control rig reads Windows text: every line ends in CR LF, natively too.
    return std::fprintf(stream, "%12f %12f %12f\r\n", p.x, p.y, p.z) > 0;
}

int ExportFrameRange(Choreography* c, const std::string& path) {
    const String name(path.c_str());
    ReplacingFile file;
    if (!file.Open(name)) {
        MessageBoxRes(kMsgTroubleSavingKuper, 0);
        return 0;
    }
    std::FILE* f = file.Stream();
    // Frames go up by the step itself: truncating after each step would never leave a
    // frame when the step is below 1.
    const RenderRange range = MakeRenderRange(std::trunc(c->renderStart), c->renderEnd, c->frameStep);
    bool ok = true;
    for (int i = 0; ok && i < range.Count(); ++i) {
        if (Seam().AbortRequested()) break;  // Escape: the lines written so far stay
        ok = WriteExportFrame(c, range.FrameAt(i), f) != 0;
    }
    if (!ok) file.Fail();
    if (!file.Commit()) {
        MessageBoxRes(kMsgTroubleSavingKuper, 0);
        return 0;
    }
    return 1;
}
