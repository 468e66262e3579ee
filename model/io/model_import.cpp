#include "model/io/model_import.h"

#include "foundation/util/file_stamps.h"
#include "foundation/util/file_utils.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "model/io/dxf_import.h"
#include "model/io/obj_import.h"
#include "model/io/qtms_import.h"
#include "model/segment/edit_state.h"
#include "model/segment/segment.h"
#include "model/segment/segment_file.h"
#include "model/spline/spline_edit.h"

int ReadMeshFile(const String& path, SplineNode** out) {
    if (FileHasMagic(path, "SQTM")) return ImportQtms(path, out);
    String extension = path.Extension();
    if (extension == "QTM") return ImportQtms(path, out);
    if (extension == "OBJ") return ImportObj(path, out);
    return ImportDxf(path, out);
}

int ImportModelSplines(const String& path, SplineNode** model) {
    LoadScope scope;
    SplineNode* imported = nullptr;
    if (!ReadMeshFile(path, &imported) || scope.Failed()) {
        FreeAttachedSplines(&imported);
        MessageBoxRes(kTroubleOpeningSegmentId, 0);
        return 0;
    }
    FreeAttachedSplines(model);
    *model = imported;
    return 1;
}

namespace {

int ReplaceSegmentSplines(Segment* segment, const String& path) {
    LoadScope scope;
    SplineNode* imported = nullptr;
    if (!ReadMeshFile(path, &imported) || scope.Failed()) {
        FreeAttachedSplines(&imported);
        return 0;
    }
    if (!segment->record) segment->SetModelRecord(NewEmptyModelRecord());
    if (!segment->record) {
        FreeAttachedSplines(&imported);
        return 0;
    }
    // The selection and the current point name points of the lists about to go.
    if (EditState* state = segment->editState) {
        ClearSelection(&state->selection);
        state->currentPoint = state->currentPartner = nullptr;
        state->flags &= ~EDIT_CURRENT_SELECTED;
    }
    const float* pivot = segment->Pivot();
    OffsetMesh(imported, Vec3(pivot[0], pivot[1], pivot[2]));
    // The old model stays until the working copy of the new one exists.
    SplineNode** model = segment->ModelSplines();
    SplineNode* old = *model;
    *model = imported;
    if (scope.Failed() || !CopyModelToWorking(segment)) {
        *model = old;
        FreeAttachedSplines(&imported);
        return 0;
    }
    FreeAttachedSplines(&old);
    std::int32_t highest = 0;
    ForEachListPoint(imported, [&highest](ControlPoint*) { ++highest; });
    segment->highestNumber = highest;
    segment->flags |= SEG_MODEL_CHANGED;
    return 1;
}

}  // namespace

int LoadModelFile(Segment* segment, const std::string& name) {
    LoadScope scope(kMsgSegmentNeedsMemory);
    // The stamp of what this segment read: another document's reading is its own.
    KeepFileStamp(String(name.c_str()), segment);
    const bool qtms = FileHasMagic(String(name.c_str()), "SQTM");
    if (scope.Failed()) return 0;
    if (!qtms) return LoadSegmentModel(segment, name);
    // The QTMS reader skips the "SQTM" header line on its way to the control points.
    SplineNode* list = nullptr;
    if (!ImportQtms(String(name.c_str()), &list) || scope.Failed()) {
        FreeAttachedSplines(&list);
        MessageBoxRes(kTroubleOpeningSegmentId, 0);
        return 0;
    }
    ModelRecord* record = NewEmptyModelRecord();
    SplineNode* copy = nullptr;
    if (!record || !CopySplines(list, &copy) || scope.Failed()) {
        FreeAttachedSplines(&copy);
        // The model read, but its working copy does not fit under the memory limit.
        FreeAttachedSplines(&list);
        if (record) ReleaseModelRecord(record);
        MessageBoxRes(kMsgSegmentNeedsMemory, 0);
        return 0;
    }
    record->name = name;
    record->splines = list;
    if (EditState* state = segment->editState) {
        ClearSelection(&state->selection);
        state->currentPoint = state->currentPartner = nullptr;
        state->flags &= ~EDIT_CURRENT_SELECTED;
    }
    FreePatchArray(segment);
    FreeAttachedSplines(&segment->workingSplines);
    segment->SetModelRecord(record);
    segment->workingSplines = copy;
    segment->name = name;
    segment->highestNumber = static_cast<std::int32_t>(MaxCpNumber(list));
    ComputeMeshBounds(list, segment->boundsMin, segment->boundsMax, false);
    segment->flags |= SEG_PATCHES_STALE | SEG_ALIGN_NORMALS;
    return 1;
}

int ImportIntoSegment(Segment* segment, const String& path) {
    LoadScope scope;
    const bool segmentFile = path.Extension() == "SEG" && FileHasMagic(path, "SCUL");
    if (scope.Failed()) return 0;
    if (segmentFile) {
        // The segment reader shows its own message when the file does not read.
        return ImportSegmentModel(segment, path.Text());
    }
    if (ReplaceSegmentSplines(segment, path)) return 1;
    MessageBoxRes(kTroubleOpeningSegmentId, 0);
    return 0;
}
