#include "modelling/board_drawing.h"

#include <cstring>

#include "model/patch/board_patch_list.h"
#include "foundation/math/view_transform.h"
#include "model/patch/patch_eval.h"
#include "model/segment/segment.h"

const float* GA_CALL EvaluatePatchForBoard(const Patch* patch) {
    return patch ? reinterpret_cast<const float*>(EvaluatePatch(*patch)) : nullptr;
}

namespace {

// The view z of a patch's centre (its corners' mean) under `toView`.
float CentreDepth(const Patch& patch, const Transform& toView) {
    Vec3 centre(0, 0, 0);
    for (const float* corner : patch.cornerPos)
        if (corner) centre = centre + Vec3(corner[0], corner[1], corner[2]) * 0.25f;
    TransformPoint(toView, &centre);
    return centre.z;
}

Transform ViewOfSegment(const Transform& view, const Segment* segment) {
    if (!segment) return view;
    Transform toView;
    MultiplyTransforms(view, segment->modelTransform, &toView);
    return toView;
}

}  // namespace

void TurnBoardList(const Transform& view) {
    RekeyBoardPatchList([&view](const BoardPatchRecord& r) {
        return r.patch ? CentreDepth(*r.patch, ViewOfSegment(view, r.segment)) : r.depth;
    });
}

bool AddSegmentToBoardList(Segment* segment, const Transform& view, bool posed) {
    if (!segment || !FindSegmentPatches(segment, 0)) return false;
    // The key is the depth the board itself computes when a Turn re-keys the list.
    ReserveBoardPatchList(GetBoardPatchCount() + segment->patchCount);
    // The board puts a record's patch where its segment's model transform says: a segment
    // drawn as it is goes into the list without one.
    const Segment* placed = posed ? segment : nullptr;
    const Transform toView = ViewOfSegment(view, placed);
    for (int i = 0; i < segment->patchCount; ++i) {
        Patch& patch = segment->patches[i];
        // The board re-keys a turned view from the patch's summary: patches found before the
        // board was chosen have none yet.
        if (!patch.extra) UpdateBoardPatchSummary(&patch);
        AddBoardPatch(nullptr, &patch, CentreDepth(patch, toView), placed);
    }
    return true;
}

bool AddPlacedSegmentToBoardList(Segment* segment, const Transform& view, const Transform& placement) {
    const bool posed = segment && std::memcmp(&placement, &segment->modelTransform, sizeof(Transform)) == 0;
    return AddSegmentToBoardList(segment, view, posed);
}
