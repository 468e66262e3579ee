/*
 * Joins a segment's model to its parent's by driving single control points from their partners.
 * The shared state is the segment's skin list: FindSkinPairs makes records that hold numbers
 * alone, BuildSkinJoints hangs a saved copy of the bound point on each, StitchSkinJoints
 * overwrites the bound points, and RemoveSegmentSkin puts the copies back. Building must come
 * before stitching, which skips records without a copy. Points are looked up by number on each
 * call, so a record whose point has gone is passed over.
 */
#include "character/skin_joints.h"

#include <cmath>
#include <new>

#include "model/io/skin_file.h"
#include "model/spline/spline_list.h"

namespace {

// Farthest apart two points of a skin pair may lie.
constexpr float kSkinReach = 3.0f;

SplineNode* ModelOf(Segment* s) {
    SplineNode** splines = s ? s->ModelSplines() : nullptr;
    return splines ? *splines : nullptr;
}

// Copies the place and the six tangent settings of one point onto another.
void CopyPointState(const ControlPoint& from, ControlPoint* to) {
    to->SetPosition(from.Position());
    to->alphaIn = from.alphaIn;
    to->gammaIn = from.gammaIn;
    to->magnitudeIn = from.magnitudeIn;
    to->alphaOut = from.alphaOut;
    to->gammaOut = from.gammaOut;
    to->magnitudeOut = from.magnitudeOut;
}

Vec3 Apply(const Transform& t, Vec3 p) {
    TransformPoint(t, &p);
    return p;
}

}  // namespace

ControlPoint* FindControlPointByNumber(SplineNode* splines, std::uint32_t number) {
    // Points without a number share this value, so a search for it could return an unrelated
    // point.
    if (number == kUnassignedNumber) return nullptr;
    ControlPoint* found = FindCpByNumber(splines, number);
    return found ? AttachChainHead(found) : nullptr;
}

bool SkinJointBuilt(const SkinRecord* record) { return record && record->items != nullptr; }

int BuildSkinJoints(Segment* parent, Segment* segment) {
    if (!parent || !segment) return 1;
    for (SkinRecord* r = segment->skins; r; r = r->next) {
        // A built joint must not be saved again: after a stitch the point holds its partner's
        // state, and the original would be lost.
        if (r->items) continue;
        ControlPoint* own = FindControlPointByNumber(ModelOf(segment), std::uint32_t(r->second));
        ControlPoint* partner = FindControlPointByNumber(ModelOf(parent), std::uint32_t(r->first));
        if (!own || !partner) continue;  // a joint whose points are gone joins nothing
        // The bound point as it was, to be put back when the skin goes.
        auto* item = new (std::nothrow) SkinItem{nullptr, NewControlPoint()};
        if (!item || !item->point) {
            if (item) FreeControlPoint(item->point);
            delete item;
            return 0;
        }
        item->point->number = own->number;
        CopyPointState(*own, item->point);
        r->items = item;
    }
    return 1;
}

int StitchSkinJoints(Segment* parent, const Transform& parentModel, Segment* segment, const Transform& worldToModel,
                     const Vec3& worldToModelOffset) {
    int moved = 0;
    for (SkinRecord* r = segment->skins; r; r = r->next) {
        if (!r->items) continue;
        ControlPoint* own = FindControlPointByNumber(ModelOf(segment), std::uint32_t(r->second));
        ControlPoint* partner = FindControlPointByNumber(ModelOf(parent), std::uint32_t(r->first));
        if (!own || !partner) continue;
        const Vec3 world = Apply(parentModel, partner->Position());
        Transform back = worldToModel;
        // The offset is subtracted before the point is transformed, so the translation is cleared
        // or it would be added as well. With no rotation, a partner at world (12, 0, 0) and an
        // offset of (10, 0, 0) give local (2, 0, 0).
        back.t = Vec3();
        const Vec3 local = Apply(back, world - worldToModelOffset);
        CopyPointState(*partner, own);
        // Must follow the copy, which also wrote the partner's position, still in the parent's
        // model space.
        own->SetPosition(local);
        // Every member of the bound point's attach chain sits at the same place.
        for (ControlPoint* m = own->attachNext; m; m = m->attachNext) m->SetPosition(local);
        UpdateTangentsAround(own);
        moved = 1;
    }
    if (moved) segment->fileFlag |= 0x40;
    return moved;
}

SkinRecord* FindSkinPairs(Segment* first, Segment* second) {
    SkinRecord* head = nullptr;
    SkinRecord** tail = &head;
    SplineNode* theirs = ModelOf(second);
    bool failed = false;
    ForEachListPoint(ModelOf(first), [&](ControlPoint* a) {
        if (failed || a->number == kUnassignedNumber) return;
        const Vec3 pa = Apply(first->modelTransform, a->Position());
        // Starts at the limit and the test below is strict: a gap of (1, 2, 2), length 3, gives no
        // pair, and of two equally near points the first met is kept.
        float best = kSkinReach;
        const ControlPoint* match = nullptr;
        ForEachListPoint(theirs, [&](ControlPoint* b) {
            if (b->number == kUnassignedNumber) return;
            // One spline's end meets the other's start.
            if ((a->next && b->next) || (a->prev && b->prev)) return;
            const Vec3 gap = pa - Apply(second->modelTransform, b->Position());
            const float d = float(std::sqrt(DotProduct(gap, gap)));
            if (d < best) {
                best = d;
                match = b;
            }
        });
        if (!match) return;
        // The matched point is not marked as taken, so several records may name it.
        auto* record = new (std::nothrow) SkinRecord{nullptr, std::int32_t(a->number), std::int32_t(match->number), nullptr};
        if (!record) {
            failed = true;
            return;
        }
        *tail = record;
        tail = &record->next;
    });
    // The walk cannot be broken off from inside, so after a failure the remaining points are
    // skipped and the partial list is freed here.
    if (failed) FreeSkinList(&head);
    return head;
}

void RemoveSegmentSkin(Segment* segment) {
    for (SkinRecord* r = segment->skins; r; r = r->next) {
        if (!r->items) continue;
        ControlPoint* own = FindControlPointByNumber(ModelOf(segment), std::uint32_t(r->second));
        if (!own) continue;
        CopyPointState(*r->items->point, own);
        for (ControlPoint* m = own->attachNext; m; m = m->attachNext) m->SetPosition(own->Position());
        UpdateTangentsAround(own);
    }
    // Freed after the loop, which still reads the saved points through these records.
    FreeSkinList(&segment->skins);
    segment->fileFlag &= std::uint8_t(~0x40);
}
