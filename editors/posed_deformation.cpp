/*
 * Bends a segment's working copy by its muscle keys and its spine, and restores it when nothing
 * bends it any more. Each bend starts again from the model's points, so bends do not pile up from
 * frame to frame. SEG_POSE_BENT records that the copy was left bent, which is how a later call
 * knows there is something to undo. The functions reach the posing code as hooks set by
 * InstallFigureDeformation.
 */
#include "editors/posed_deformation.h"

#include "character/pose.h"
#include "editors/motion_files.h"
#include "editors/muscle_keys.h"
#include "editors/spine.h"
#include "model/patch/board_patch_list.h"
#include "model/segment/segment.h"
#include "model/spline/spline_edit.h"
#include "model/spline/spline_list.h"

namespace {

bool HasMuscleKeys(const SegmentMotion* m) {
    return m && m->muscleLinks && m->muscleLinks->keys && m->muscleLinks->keys->entries;
}

// The working copy's points from the model's, tangents and hook points derived again.
bool ResetWorkingCopy(Segment* segment) {
    SplineNode** model = segment->ModelSplines();
    if (!model) return false;
    if (!segment->workingSplines) return CopyModelToWorking(segment);
    CopyCpStates(*model, segment->workingSplines);
    return true;
}

// The patches point into the working copy and follow it; the board's summaries of them are
// taken again.
void PatchesFollow(Segment* segment) {
    if (segment->patchCount > 0) UpdateSegmentBoardSummaries(segment->patches);
}

void EvaluateSegmentSpine(Segment* segment, float frame) {
    SegmentMotion* m = SegmentMotionOf(segment, false);
    if (m && m->spinePoints) EvaluateSpine(m->spinePoints, frame);
}

}  // namespace

bool BendPosedModel(Segment* segment, float frame, bool withSpine, bool spineEvaluated) {
    if (!segment || !segment->record || !ResetWorkingCopy(segment)) return false;
    SegmentMotion* m = SegmentMotionOf(segment, false);
    const bool muscles = HasMuscleKeys(m);
    const bool spine = withSpine && m && m->spinePoints;
    // Muscle keys go first: they set points outright from the model, so after the spine they would
    // overwrite its result at the keyed points.
    if (muscles) ApplyMuscleKeys(m, frame);
    if (spine) {
        if (!spineEvaluated) EvaluateSpine(m->spinePoints, frame);
        ApplySpineToModel(m);
    }
    // Runs after both steps, because the tangents depend on where the points ended up.
    UpdateSplines(segment->workingSplines);
    if (m) ++m->bends;
    if (muscles || spine)
        segment->flags |= SEG_POSE_BENT;
    else
        segment->flags &= std::uint16_t(~SEG_POSE_BENT);
    PatchesFollow(segment);
    return muscles || spine;
}

void UnbendPosedModel(Segment* segment) {
    if (!segment || !(segment->flags & SEG_POSE_BENT)) return;
    // Cleared before the reset, so the flag is off even when the copy cannot be restored.
    segment->flags &= std::uint16_t(~SEG_POSE_BENT);
    if (!ResetWorkingCopy(segment)) return;
    UpdateSplines(segment->workingSplines);
    if (SegmentMotion* m = SegmentMotionOf(segment, false)) ++m->bends;
    PatchesFollow(segment);
}

void BendPosedSegment(Segment* segment, float frame, bool animating) {
    if (!segment) return;
    if (animating) {
        const SegmentMotion* m = SegmentMotionOf(segment, false);
        // The flag is tested as well, so a segment that has just lost its keys gets one more pass,
        // which resets the copy and clears the flag. The last argument says the spine is already
        // evaluated, so the evaluate hook has to run for this frame before this one.
        if (HasMuscleKeys(m) || (m && m->spinePoints) || (segment->flags & SEG_POSE_BENT))
            BendPosedModel(segment, frame, true, true);
        return;
    }
    UnbendPosedModel(segment);
}

void InstallFigureDeformation() {
    InstallMotionFileHooks();
    MotionPosing posing;
    posing.evaluate = EvaluateSegmentSpine;
    posing.place = PlaceOnSpine;
    posing.bend = BendPosedSegment;
    SetMotionPosing(posing);
}
