/*
 * Turns changes made on the posed copy of a segment into keys, and searches, deletes and shifts
 * those keys. In a selection entry, point is the model's control point and partner the posed one;
 * translate keys come from the difference between them. The rotate and scale functions move only
 * partners, so a drag can save the posed positions, restore them and apply a new total before
 * anything is keyed. Translation belongs to the head of an attach chain, bias to each point
 * itself.
 */
#include "editors/muscle_edit.h"

#include <algorithm>

#include "model/channel/channel_set.h"
#include "skeletal/key_frames.h"
#include "model/spline/control_point.h"
#include "model/spline/spline_edit.h"

int KeySelectedTranslations(SegmentMotion* motion, const SelectionNode* selection, std::uint32_t axisLocks,
                            float frame, Action* action) {
    for (const SelectionNode* n = selection; n; n = n->next) {
        if (!n->point || !n->partner) continue;
        const Vec3 offset = n->partner->Position() - n->point->Position();
        ControlPoint* head = AttachChainHead(n->point);
        const float values[3] = {offset.x, offset.y, offset.z};
        for (short axis = 0; axis < 3; ++axis) {
            // A set bit lets its axis through: 0x05 keys X and Z and skips Y.
            if (!(axisLocks & (1u << axis))) continue;
            if (!SetTranslateKey(motion, axis, head, values[axis], frame, 0.0f, action)) return 0;
        }
    }
    return 1;
}

// Gamma on the Out side of a point that is not smooth gives 1 + 3 = 4; on a smooth point it gives
// 1. A null point counts as not smooth.
short BiasChannelOf(BiasSetting setting, const ControlPoint* point, bool inSide) {
    const bool in = inSide || (point && (point->flags & CP_SMOOTH));
    return static_cast<short>(static_cast<int>(setting) + (in ? 0 : 3));
}

float BiasValueOf(BiasSetting setting, const ControlPoint* model, const ControlPoint* posed, bool inSide) {
    // With either point missing, the answer is the value that means no change: ratio 1 or
    // difference 0.
    if (!model || !posed) return setting == BiasSetting::kMagnitude ? 1.0f : 0.0f;
    // A smooth point's settings are its In side's.
    const bool in = inSide || (model->flags & CP_SMOOTH);
    switch (setting) {
        case BiasSetting::kAlpha: return in ? posed->alphaIn - model->alphaIn : posed->alphaOut - model->alphaOut;
        case BiasSetting::kGamma: return in ? posed->gammaIn - model->gammaIn : posed->gammaOut - model->gammaOut;
        case BiasSetting::kMagnitude: {
            const float base = in ? model->magnitudeIn : model->magnitudeOut;
            const float now = in ? posed->magnitudeIn : posed->magnitudeOut;
            // A model magnitude of 40 posed at 60 gives 1.5, which KeySelectedBias keys as 150. A
            // zero base has no ratio, so it reads as unchanged.
            return base != 0.0f ? now / base : 1.0f;
        }
    }
    return 0.0f;
}

int KeySelectedBias(SegmentMotion* motion, const SelectionNode* selection, short channel, float value, float frame,
                    Action* action) {
    if (channel < 0 || channel >= kBiasChannelCount) return 0;
    const bool magnitude = channel == 2 || channel == 5;
    // A ratio of 0.01 is raised to 0.05 and keyed as 5; an angle of 200 is keyed as 180.
    const float keyed = magnitude ? std::max(value, 0.05f) * 100.0f : std::clamp(value, -180.0f, 180.0f);
    for (const SelectionNode* n = selection; n; n = n->next) {
        if (!n->point) continue;
        if (!SetBiasKey(motion, channel, n->point, keyed, frame, magnitude ? 100.0f : 0.0f, action)) return 0;
    }
    return 1;
}

namespace {

// Every whole key frame of the segment's entries, passed to visit.
template <typename Fn>
void ForEachMuscleKeyFrame(const SegmentMotion* motion, Fn visit) {
    if (!motion || !motion->muscleLinks || !motion->muscleLinks->keys) return;
    for (const MuscleEntry* e = motion->muscleLinks->keys->entries; e; e = e->next) {
        for (const ChannelSet* set : {e->bias, e->translate}) {
            if (!set || !set->channels) continue;
            for (int c = 0; c < set->count; ++c) {
                const ControlPoint* first = set->channels[c].first;
                const ControlPoint* k = first;
                // The key list may end in null or loop back to its first key; the guard bounds the
                // walk if it does neither.
                for (int guard = 0; k && guard < 1000000; ++guard) {
                    // A key stored at time 0 is reported as frame 1, which leaves 0 free to mean
                    // that no key was found.
                    visit(int(k->vectors[0]) + 1);
                    if (!k->next || k->next == first) break;
                    k = k->next;
                }
            }
        }
    }
}

}  // namespace

int PrevMuscleKeyFrame(const SegmentMotion* motion, float frame) {
    int best = 0;
    ForEachMuscleKeyFrame(motion, [&](int f) {
        // The comparison is strict, so a key on the current frame is passed over: with keys at 5,
        // 12 and 20, frame 12 leads back to 5 and on to 20.
        if (float(f) < frame && f > best) best = f;
    });
    return best;
}

int NextMuscleKeyFrame(const SegmentMotion* motion, float frame) {
    int best = 0;
    ForEachMuscleKeyFrame(motion, [&](int f) {
        if (float(f) > frame && (best == 0 || f < best)) best = f;
    });
    return best;
}

namespace {

// Tries both numbers because bias entries carry the point's own number and translate entries that
// of its chain head.
bool Selects(const SelectionNode* selection, std::int32_t number) {
    for (const SelectionNode* n = selection; n; n = n->next) {
        if (!n->point) continue;
        if (std::int32_t(n->point->number) == number) return true;
        if (std::int32_t(AttachChainHead(n->point)->number) == number) return true;
    }
    return false;
}

}  // namespace

void DeleteMuscleKeysAtFrame(SegmentMotion* motion, int frame, const SelectionNode* selection) {
    if (!motion || !motion->muscleLinks || !motion->muscleLinks->keys) return;
    for (MuscleEntry* e = motion->muscleLinks->keys->entries; e; e = e->next) {
        if (!Selects(selection, e->number)) continue;
        // Only keys go; the entry stays linked in the list even if its sets end up empty.
        if (e->bias && e->bias->type == kChannelSetType) DeleteKeyAtFrame(e->bias, frame, ChannelPoolFree);
        if (e->kind == MUSCLE_BIAS_TRANSLATE && e->translate && e->translate->type == kChannelSetType)
            DeleteKeyAtFrame(e->translate, frame, ChannelPoolFree);
    }
}

void ShiftMuscleKeys(SegmentMotion* motion, int frame, int count) {
    if (!motion || !motion->muscleLinks || !motion->muscleLinks->keys || count == 0) return;
    for (MuscleEntry* e = motion->muscleLinks->keys->entries; e; e = e->next) {
        if (e->bias && e->bias->type == kChannelSetType) ShiftKeys(e->bias, frame, count, ChannelPoolFree);
        if (e->kind == MUSCLE_BIAS_TRANSLATE && e->translate && e->translate->type == kChannelSetType)
            ShiftKeys(e->translate, frame, count, ChannelPoolFree);
    }
}

std::vector<Vec3> SavePosedPositions(const SelectionNode* selection) {
    std::vector<Vec3> saved;
    // An entry without a partner still stores a placeholder, so saved positions stay in step with
    // the list. The selection must keep its order until they are restored.
    for (const SelectionNode* n = selection; n; n = n->next) saved.push_back(n->partner ? n->partner->Position() : Vec3());
    return saved;
}

namespace {

// Starts from the head whichever member is given, so all attached points stay at one place.
void PlacePosedChain(ControlPoint* member, const Vec3& p) {
    ControlPoint* head = AttachChainHead(member);
    int guard = 0;
    for (ControlPoint* m = head; m && guard < 100000; m = m->attachNext, ++guard) {
        m->SetPosition(p);
        if (m->attachNext == head) break;
    }
}

// Keeps a place from being mapped twice. In an open chain A, B, C with A and C selected, A is
// passed over and C moves all three.
bool LaterMemberSelected(const ControlPoint* cp) {
    int guard = 0;
    for (const ControlPoint* m = cp->attachNext; m && m != cp && guard < 100000; m = m->attachNext, ++guard)
        if (m->flags & CP_SELECTED) return true;
    return false;
}

// Gives map the offset from the pivot, in view space when toView is given. fromView must undo
// toView, so pass both or neither. With the pivot at x 10, a point at 12 and a factor of 2, the
// offset 2 becomes 4 and the point lands at 14.
template <typename Map>
void MapPosedSelection(SelectionNode* selection, const Vec3& pivot, const Transform* toView, const Transform* fromView,
                       Map map) {
    Vec3 centre = pivot;
    if (toView) TransformPoint(*toView, &centre);
    for (SelectionNode* n = selection; n; n = n->next) {
        if (!n->partner || LaterMemberSelected(n->partner)) continue;
        Vec3 p = n->partner->Position();
        if (toView) TransformPoint(*toView, &p);
        p = map(p - centre) + centre;
        if (fromView) TransformPoint(*fromView, &p);
        PlacePosedChain(n->partner, p);
    }
    // Runs once after all positions are final, since a curve can depend on several moved points.
    UpdateSelectedPoints(selection);
}

}  // namespace

// Puts back positions only; the curves are not updated here, but a following rotate or scale does
// that.
void RestorePosedPositions(SelectionNode* selection, const std::vector<Vec3>& saved) {
    std::size_t i = 0;
    for (SelectionNode* n = selection; n && i < saved.size(); n = n->next, ++i)
        if (n->partner) PlacePosedChain(n->partner, saved[i]);
}

void RotatePosedSelection(SelectionNode* selection, const Vec3& pivot, const Vec3& angles, const Transform* toView,
                          const Transform* fromView) {
    Transform turn;
    // Y and Z change places for the X, Z, Y order: angles (10, 20, 30) are passed as (10, 30, 20).
    MakeTransformXZY(&turn, Vec3(), Vec3(angles.x, angles.z, angles.y));
    MapPosedSelection(selection, pivot, toView, fromView, [&](Vec3 d) {
        TransformPoint(turn, &d);
        return d;
    });
}

// A factor of 1 leaves its axis alone, 0 flattens the selection onto the pivot, and a negative one
// mirrors it.
void ScalePosedSelection(SelectionNode* selection, const Vec3& pivot, const Vec3& factors, const Transform* toView,
                         const Transform* fromView) {
    MapPosedSelection(selection, pivot, toView, fromView,
                      [&](const Vec3& d) { return Vec3(d.x * factors.x, d.y * factors.y, d.z * factors.z); });
}
