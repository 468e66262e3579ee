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

namespace {

// A spline list a reader made, freed on every way out before it is handed over: a failure,
// or memory the system refuses (an exception) on the way.
struct HeldSplines {
    SplineNode* list = nullptr;
    HeldSplines() = default;
    HeldSplines(const HeldSplines&) = delete;
    HeldSplines& operator=(const HeldSplines&) = delete;
    ~HeldSplines() { Free(); }
    void Free() { FreeAttachedSplines(&list); }
    SplineNode* Release() {
        SplineNode* handed = list;
        list = nullptr;
        return handed;
    }
};

}  // namespace

int ImportModelSplines(const String& path, SplineNode** model) {
    LoadScope scope;
    HeldSplines imported;
    if (!ReadMeshFile(path, &imported.list) || scope.Failed()) {
        imported.Free();
        MessageBoxRes(kTroubleOpeningSegmentId, 0);
        return 0;
    }
    FreeAttachedSplines(model);
    *model = imported.Release();
    return 1;
}

namespace {

int ReplaceSegmentSplines(Segment* segment, const String& path) {
    LoadScope scope;
    HeldSplines imported;
    if (!ReadMeshFile(path, &imported.list) || scope.Failed()) return 0;
    if (!segment->record) segment->SetModelRecord(NewEmptyModelRecord());
    if (!segment->record) return 0;
    // The selection and the current point name points of the lists about to go.
    if (EditState* state = segment->editState) {
        ClearSelection(&state->selection);
        state->currentPoint = state->currentPartner = nullptr;
        state->flags &= ~EDIT_CURRENT_SELECTED;
    }
    const float* pivot = segment->Pivot();
    OffsetMesh(imported.list, Vec3(pivot[0], pivot[1], pivot[2]));
    // The old model stays until the working copy of the new one exists; memory refused on
    // the way (an exception) gives it back as well.
    SplineNode** model = segment->ModelSplines();
    SplineNode* old = *model;
    *model = imported.list;
    bool copied = false;
    try {
        copied = !scope.Failed() && CopyModelToWorking(segment);
    } catch (...) {
        *model = old;
        throw;
    }
    if (!copied) {
        *model = old;
        return 0;
    }
    SplineNode* taken = imported.Release();
    FreeAttachedSplines(&old);
    std::int32_t highest = 0;
    ForEachListPoint(taken, [&highest](ControlPoint*) { ++highest; });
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
    if (!qtms) {
        if (!LoadSegmentModel(segment, name)) return 0;
        segment->companionsUnread = true;
        return 1;
    }
    // The QTMS reader skips the "SQTM" header line on its way to the control points.
    HeldSplines list;
    if (!ImportQtms(String(name.c_str()), &list.list) || scope.Failed()) {
        list.Free();
        MessageBoxRes(kTroubleOpeningSegmentId, 0);
        return 0;
    }
    // The record and the copy are the segment's only once it takes them.
    struct HeldRecord {
        ModelRecord* record;
        ~HeldRecord() { ReleaseModelRecord(record); }
    } held{NewEmptyModelRecord()};
    HeldSplines copy;
    if (!held.record || !CopySplines(list.list, &copy.list) || scope.Failed()) {
        // The model read, but its working copy does not fit under the memory limit.
        copy.Free();
        list.Free();
        MessageBoxRes(kMsgSegmentNeedsMemory, 0);
        return 0;
    }
    ModelRecord* record = held.record;
    SplineNode* splines = list.Release();
    record->splines = splines;
    record->name = name;
    if (EditState* state = segment->editState) {
        ClearSelection(&state->selection);
        state->currentPoint = state->currentPartner = nullptr;
        state->flags &= ~EDIT_CURRENT_SELECTED;
    }
    FreePatchArray(segment);
    FreeAttachedSplines(&segment->workingSplines);
    segment->SetModelRecord(record);
    held.record = nullptr;
    segment->workingSplines = copy.Release();
    segment->name = name;
    segment->highestNumber = static_cast<std::int32_t>(MaxCpNumber(splines));
    ComputeMeshBounds(splines, segment->boundsMin, segment->boundsMax, false);
    segment->flags |= SEG_PATCHES_STALE | SEG_ALIGN_NORMALS;
    segment->companionsUnread = true;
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
