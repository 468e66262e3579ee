/*
 * Asks for a file name and type, then hands the scene at the given frame to the exporter. A
 * cancelled dialog, or an extension with no export kind, gives 0 before the exporter is called.
 */
#include "choreography/win32/export_command.h"

#include <string>

#include "choreography/choreography.h"
#include "staging/scene_export.h"
#include "foundation/frame/file_dialogs.h"

namespace {

constexpr int kMsgExportTitle = 299;   // "Export Choreography"
constexpr int kMsgExportFilter = 397;  // DXF, RIB, OBJ, Kuper, QTM

}  // namespace

int ExportChoreographyCommand(float frame) {
    Choreography& c = GetChoreography();
    std::string path = c.filePath.Text();
    std::string extension = "dxf";
    if (!SaveFileDialog(kMsgExportTitle, kMsgExportFilter, &path, &extension, "EXP", 0)) return 0;
    const SceneExportKind kind = SceneExportKindOf(extension);
    if (kind == kSceneExportNone) return 0;
    return ExportChoreographyScene(&c, kind, SceneExportName(path, kind), frame);
}
