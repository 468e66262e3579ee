#include "model/segment/segment.h"

#include <cstring>

#include "foundation/util/code_page.h"
#include "model/patch/board_patch_list.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/user_seam.h"
#include "model/patch/align_normals.h"
#include "model/patch/patch_finder.h"
#include "model/segment/edit_state.h"
#include "model/spline/spline_edit.h"
#include "foundation/util/linked_list.h"
#include "foundation/util/messages.h"

namespace {
constexpr int kMsgAligningNormals = 568;  // "Aligning Normals: "
constexpr int kMsgFindingPatches = 574;   // "Finding Patches: "
constexpr int kMsgTooManyPatches = 575;   // "Finding Patches: too many patches, the rest are left out"
}  // namespace

namespace {

ModelRecord* g_records = nullptr;
// The listeners, latest first (a plain pointer: listeners made before or after the program's
// statics may still end).
SegmentGoneListener* g_listeners = nullptr;
SegmentRecordsRelease g_recordsRelease = nullptr;
float g_defaultMin[3] = {-10, -10, -10};
float g_defaultMax[3] = {10, 10, 10};

}  // namespace

ModelRecord* NewModelRecord() {
    auto* r = new ModelRecord;
    ModelRecord** link = &g_records;
    while (*link) link = &(*link)->next;
    *link = r;
    return r;
}

ModelRecord* NewEmptyModelRecord() {
    ModelRecord* r = NewModelRecord();
    r->shareCount = 1;
    return r;
}

void ReleaseModelRecord(ModelRecord* record) {
    if (!record) return;
    if (record->shareCount > 1) {
        --record->shareCount;
        return;
    }
    for (ModelRecord** link = &g_records; *link; link = &(*link)->next) {
        if (*link == record) {
            *link = record->next;
            break;
        }
    }
    FreeAttachedSplines(&record->splines);
    delete record;
}

void ClearModelRecords() {
    while (g_records) {
        ModelRecord* r = g_records;
        g_records = r->next;
        FreeAttachedSplines(&r->splines);
        delete r;
    }
}

int CountModelRecords() {
    int n = 0;
    for (ModelRecord* r = g_records; r; r = r->next) ++n;
    return n;
}

SegmentGoneListener::SegmentGoneListener() : next_(g_listeners) {
    if (next_) next_->previous_ = this;
    g_listeners = this;
}

SegmentGoneListener::~SegmentGoneListener() {
    if (previous_) {
        previous_->next_ = next_;
    } else {
        g_listeners = next_;
    }
    if (next_) next_->previous_ = previous_;
}

void SetSegmentRecordsRelease(SegmentRecordsRelease release) { g_recordsRelease = release; }

void NotifySegmentGone(const Segment* segment) {
    for (SegmentGoneListener* l = g_listeners; l; l = l->next_) l->SegmentGone(segment);
}

Segment::Segment() = default;

Segment::~Segment() {
    if (g_recordsRelease) g_recordsRelease(this);
    // The stamps of what it read go with it: a segment made later at its address read none.
    ForgetFileStampsOf(this);
    NotifySegmentGone(this);
    // The selection names points of both lists: it goes first. Maps leave the patches
    // before the patches and the maps go.
    delete editState;
    editState = nullptr;
    FreePatchArray(this);
    FreeAttachedSplines(&workingSplines);
    FreePatchMapList(&surfaceMap);
    FreeColorMapList(&colorMap);
    FreeGroupList(&groups);
    ReleaseModelRecord(record);
    record = nullptr;
}

void Segment::SetModelRecord(ModelRecord* r) {
    if (r == record) return;
    ReleaseModelRecord(record);
    record = r;
}

void RenderObjectDelete(Segment* segment) { delete segment; }

bool CopyModelToWorking(Segment* segment) {
    SplineNode* copy = nullptr;
    if (!CopySplines(segment->ModelSplines() ? *segment->ModelSplines() : nullptr, &copy)) return false;
    FreePatchArray(segment);
    FreeAttachedSplines(&segment->workingSplines);
    segment->workingSplines = copy;
    UpdateSplines(copy);
    segment->flags = std::uint16_t((segment->flags & ~SEG_POSE_BENT) | SEG_PATCHES_STALE);
    return true;
}

void InitDefaultBounds() {
    for (int i = 0; i < 3; ++i) {
        g_defaultMin[i] = -10;
        g_defaultMax[i] = 10;
    }
}

void ComputeMeshBounds(SplineNode* splines, float min[3], float max[3], bool skipHidden) {
    for (int i = 0; i < 3; ++i) {
        min[i] = 1e8f;
        max[i] = -1e8f;
    }
    ForEachListPoint(splines, [&](ControlPoint* cp) {
        if (skipHidden && (cp->flags & CP_HIDDEN)) return;
        for (int i = 0; i < 3; ++i) {
            if (cp->vectors[i] < min[i]) min[i] = cp->vectors[i];
            if (cp->vectors[i] > max[i]) max[i] = cp->vectors[i];
        }
    });
    if (min[0] == 1e8f) {
        std::memcpy(min, g_defaultMin, sizeof g_defaultMin);
        std::memcpy(max, g_defaultMax, sizeof g_defaultMax);
    }
}

void FreePatchArray(Segment* segment) {
    UnbindPatchMaps(segment->surfaceMap, segment->patches);
    // The board plug-in's list points at these patches, and each may own a board summary.
    FreeBoardPatchList();
    for (int i = 0; i < segment->patches.Count(); ++i) FreeBoardPatchSummary(&segment->patches[i]);
    // Colours are references into the colour map; nothing of theirs is owned by a patch.
    segment->patches.Clear();
    segment->patchCount = 0;
    segment->flags &= ~SEG_PATCHES_STALE;
}

int FindSegmentPatches(Segment* segment, int /*mode*/) {
    if ((segment->flags & SEG_PATCHES_STALE) && segment->patchCount > 0) FreePatchArray(segment);
    if (segment->patchCount > 0 || !segment->workingSplines) {
        segment->flags &= ~SEG_PATCHES_STALE;
        return 1;
    }
    if (Seam().AbortRequested()) return 0;
    // Taken down on every way out: memory refused to the search or to the maps leaves by an
    // exception, and the status line must not go on saying the search runs.
    const ProgressTextScope finding(ResString(kMsgFindingPatches).Text() + FileNameOf(segment->name));
    int count = 0;
    bool truncated = false, stopped = false;
    FindPatches(segment->workingSplines, segment->colorMap, &segment->patches, &count, 1, &truncated, &stopped);
    ++segment->finderRuns;
    if (stopped) {
        // Escape: no part of a net stands for the whole; the next need searches again.
        segment->patchCount = count;
        FreePatchArray(segment);
        return 0;
    }
    segment->patchCount = count;
    // New patches carry no alignment marks: they want a run of their own.
    segment->flags = static_cast<std::uint16_t>((segment->flags & ~SEG_PATCHES_STALE) | SEG_ALIGN_NORMALS);
    if (truncated) Seam().ProgressText(ResString(kMsgTooManyPatches).Text());
    bool aligned = false;
    if (BindPatchMaps(segment->surfaceMap, segment->patches)) {
        AlignNormals(segment);
        aligned = true;
    }
    bool kind3 = false;
    for (std::uint8_t kind : segment->typedItems) kind3 |= kind == 3;
    if (kind3) {
        for (int i = 0; i < count; ++i) segment->patches[i].flags |= PATCH_MAPPED;
        if (!aligned) AlignNormals(segment);
    }
    UpdateSegmentBoardSummaries(segment->patches);
    return 1;
}

bool AlignNormals(Segment* segment) {
    if (!(segment->flags & SEG_ALIGN_NORMALS)) return true;
    std::string base = FileNameOf(segment->name);
    const std::size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.erase(dot);
    Seam().ProgressText(ResString(kMsgAligningNormals).Text() + base);
    if (Seam().AbortRequested()) return false;
    // Escape leaves the text standing, so the status line says which run stopped; memory
    // refused to the run leaves by an exception and takes the text with it.
    bool aligned;
    try {
        aligned = AlignPatchOrientation(segment->patches, [] { return Seam().AbortRequested(); });
    } catch (...) {
        Seam().ProgressText("");
        throw;
    }
    if (!aligned) return false;
    Seam().ProgressText("");
    segment->flags &= ~SEG_ALIGN_NORMALS;
    return true;
}

int NewGroupRecord(const std::vector<ControlPoint*>& points, const std::string& name, GroupRecord** list,
                   const float value[3]) {
    auto* g = new GroupRecord;
    g->name = name;
    for (int i = 0; i < 3; ++i) g->value[i] = value[i];
    for (ControlPoint* cp : points) g->members.push_back(cp->number);
    GroupRecord** link = list;
    while (*link) link = &(*link)->next;
    *link = g;
    return 1;
}

void FreeGroupList(GroupRecord** list) {
    DeleteList(list);
}
