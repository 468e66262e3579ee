/*
 * Carries out the spine editing commands on a segment: choosing the spline, clearing it, dragging
 * a joint, shifting or deleting keys, and undoing one change. Edits go through the spine points'
 * holders into the shared cache, so they reach every segment bound to the same entry. A drag
 * starts with BeginSpineDrag, which records the joint's values and the mouse position; each later
 * step sets keys from that start, not from the previous step. Posed points are matched to the
 * model by their spline's place in the list, since spines are built on rest positions.
 */
#include "editors/spine_edit.h"

#include "character/figure.h"
#include "editors/motion_files.h"
#include "foundation/util/messages.h"
#include "model/channel/channel_eval.h"
#include "model/channel/channel_set.h"
#include "model/segment/segment.h"
#include "model/spline/control_point.h"
#include "model/spline/spline_edit.h"
#include "model/spline/spline_list.h"
#include "skeletal/action.h"
#include "skeletal/key_frames.h"

namespace {

constexpr int kMsgNoPointSelected = 51;
constexpr int kMsgRemoveSpine = 268;
constexpr int kMsgCannotMakeSpine = 124;

// One test for three cases that all mean "no keys here": no point, a point not bound to a node,
// and a node whose slot is empty or holds another type of record.
ChannelSet* SetOf(const SpinePoint* p) {
    ChannelSet* set = p && p->holder ? *p->holder : nullptr;
    return set && set->type == kChannelSetType ? set : nullptr;
}

// Visits only joints that have a set. Two segments bound to one entry reach the same sets, so
// running a shift for both would move the keys twice.
template <typename Fn>
void ForEachSpineSet(SegmentMotion* motion, Fn fn) {
    for (SpinePoint* p = motion ? motion->spinePoints : nullptr; p; p = p->next)
        if (ChannelSet* set = SetOf(p)) fn(set);
}

int KeyChannel(short channel, SpineDrag* drag, float value, SegmentMotion* motion, float frame, Action* action) {
    return SetSpineKey(channel, drag->point, frame, value, motion, action);
}

}  // namespace

SplineNode* RestSplineOfPoint(SegmentMotion* motion, const ControlPoint* cp) {
    if (!motion || !motion->segment || !cp || !motion->segment->ModelSplines()) return nullptr;
    SplineNode* rest = *motion->segment->ModelSplines();
    if (SplineNode* own = FindSplineOfCp(rest, cp)) return own;
    // A posed point: the rest spline at the same place in its list.
    SplineNode* posed = motion->segment->workingSplines;
    // A working-copy point is not in the model's own lists. Its spline is found in the working
    // list and both lists are stepped together: a point on the third posed spline gives the third
    // rest spline.
    const SplineNode* holder = FindSplineOfCp(posed, cp);
    for (; holder && rest && posed; rest = rest->next, posed = posed->next)
        if (posed == holder) return rest;
    return nullptr;
}

// The user is asked before anything changes, so a refusal leaves the spine and its keys as they
// were.
int DefineSpine(SegmentMotion* motion, ControlPoint* selected, float frame) {
    if (!motion || !motion->segment) return 0;
    if (!selected) {
        MessageBoxRes(kMsgNoPointSelected, 0);
        return 0;
    }
    if (motion->spinePoints) {
        if (MessageBoxRes(kMsgRemoveSpine, 3) != 1) return 0;
        // The old spine's bends go with it: its keys would otherwise bend the new joints.
        for (SpinePoint* p = motion->spinePoints; p; p = p->next)
            if (p->holder) ReleaseChannelSet(p->holder, ChannelPoolFree);
    }
    SplineNode* spline = RestSplineOfPoint(motion, selected);
    if (!spline || !MakeSpine(motion, spline, frame)) {
        MessageBoxRes(kMsgCannotMakeSpine, 0);
        return 0;
    }
    return 1;
}

// Changes an entry that already exists and never makes one; a segment without keys under the
// action is left alone.
void SetSpineFirstPointNumber(const Segment* segment, std::int32_t number, Action* action) {
    String record;
    if (!segment || !MotionKeysRecord(segment, action, &record)) return;
    if (SpineSegmentEntry* e = FindSpineSegmentEntry(FindSpineActionEntry(record), segment->name.c_str()))
        e->firstPointNumber = number;
}

void ClearSpine(SegmentMotion* motion, Action* action) {
    if (!motion || !motion->segment) return;
    // The sets must be released while the spine points still exist, since their holders are the
    // way to the slots. The entry itself stays in the cache with empty nodes.
    for (SpinePoint* p = motion->spinePoints; p; p = p->next)
        if (p->holder) ReleaseChannelSet(p->holder, ChannelPoolFree);
    FreeSegmentSpine(motion);
    // Without this, the next BindSpineEntry would find the old spline by its number and give the
    // segment its spine back.
    SetSpineFirstPointNumber(motion->segment, -1, action);
}

void ShiftSpineKeys(SegmentMotion* motion, int frame, int count) {
    ForEachSpineSet(motion, [&](ChannelSet* set) { ShiftKeys(set, frame, count, ChannelPoolFree); });
}

void DeleteSpineKeysAtFrame(SegmentMotion* motion, int frame) {
    ForEachSpineSet(motion, [&](ChannelSet* set) { DeleteKeyAtFrame(set, frame, ChannelPoolFree); });
}

void GetSpinePointValues(const SpinePoint* point, float frame, float values[kSpineChannelCount]) {
    ChannelSet* set = SetOf(point);
    // A set may have fewer than nine channels; those past its count read as the defaults instead
    // of beyond its end.
    for (short c = 0; c < kSpineChannelCount; ++c)
        values[c] = set && c < set->count ? GetChannelValue(set, c, frame) : GetSpineDefaults()[c];
}

SpinePoint* SpinePointOf(const ControlPoint* posed) {
    return posed ? posed->spinePoint : nullptr;
}

// The horizontal turns get start positions of their own, because DragSpineRotate moves them while
// the drag goes on.
void BeginSpineDrag(SpineDrag* drag, SpinePoint* point, float frame, int x, int y) {
    drag->point = point;
    GetSpinePointValues(point, frame, drag->values);
    drag->x = drag->yRotateX = drag->zRotateX = x;
    drag->y = y;
}

Vec3 SpineDragOffset(const Transform& view, float dx, float dy, bool depth) {
    Vec3 offset = depth ? Vec3(dx, 0, dy) : Vec3(dx, dy, 0);
    // For a pure turn the transpose is the inverse. The translation is dropped because an offset
    // is a direction, not a place.
    Transform back;
    TransposeTransform(view, &back);
    back.t = Vec3();
    TransformPoint(back, &offset);
    return offset;
}

// Adds the whole offset to the button-down value, so steps do not pile up: from 5, an offset of 2
// keys 7, and a following offset of 3 keys 8, not 10. If an axis fails, those before it keep their
// new keys.
int DragSpineTranslate(SpineDrag* drag, const Vec3& offset, std::uint32_t axes, SegmentMotion* motion,
                       float frame, Action* action) {
    if (!drag->point) return 0;
    for (short i = 0; i < 3; ++i)
        if ((axes & (kAxisMoveX << i)) &&
            !KeyChannel(kSpineTranslateX + i, drag, drag->values[kSpineTranslateX + i] + offset[i], motion, frame,
                        action))
            return 0;
    return 1;
}

int DragSpineScale(SpineDrag* drag, int x, std::uint32_t axes, SegmentMotion* motion, float frame,
                   Action* action) {
    if (!drag->point) return 0;
    // The motion is added to the start value as a factor, then keyed as percent: 25 pixels to the
    // right of a start at 100 gives 1.0 + 0.25, keyed as 125.
    const float change = float(x - drag->x) * 0.01f;
    // X, then Z, then Y, as the tool always went.
    for (short i : {0, 2, 1}) {
        if (!(axes & (kAxisScaleX << i))) continue;
        const float factor = drag->values[kSpineScaleX + i] * 0.01f + change;
        if (!KeyChannel(kSpineScaleX + i, drag, factor * 100.0f, motion, frame, action)) return 0;
    }
    return 1;
}

int DragSpineRotate(SpineDrag* drag, int x, int y, bool modifier, std::uint32_t axes, SegmentMotion* motion,
                    float frame, Action* action) {
    if (!drag->point) return 0;
    float now[kSpineChannelCount];
    // Read before this step sets any key, to hand the current value to whichever horizontal turn
    // is idle.
    GetSpinePointValues(drag->point, frame, now);
    if ((axes & kAxisRotateX) &&
        !KeyChannel(kSpineRotateX, drag, drag->values[kSpineRotateX] + float(y - drag->y) * 0.5f, motion, frame,
                    action))
        return 0;
    // With both Y and Z enabled the modifier chooses Y; with only one of them enabled the modifier
    // makes no difference.
    if ((axes & kAxisRotateY) && (modifier || !(axes & kAxisRotateZ))) {
        if (!KeyChannel(kSpineRotateX + 1, drag, drag->values[kSpineRotateX + 1] + float(x - drag->yRotateX) * 0.5f,
                        motion, frame, action))
            return 0;
        // Z goes on from here when the modifier is let go.
        drag->values[kSpineRotateX + 2] = now[kSpineRotateX + 2];
        drag->zRotateX = x;
    } else if (axes & kAxisRotateZ) {
        // Suppose Z stands at 20 when the modifier goes down. A Y step at x 150 stores 20 and 150
        // as Z's new start, so after release a step at x 160 keys Z at 25 instead of jumping by
        // the distance Y used.
        if (!KeyChannel(kSpineRotateX + 2, drag, drag->values[kSpineRotateX + 2] + float(x - drag->zRotateX) * 0.5f,
                        motion, frame, action))
            return 0;
        drag->values[kSpineRotateX + 1] = now[kSpineRotateX + 1];
        drag->yRotateX = x;
    }
    return 1;
}

// Keeps the address of the point, not a copy, so the record is usable only until the segment's
// chain is freed or rebuilt.
void SaveSpineUndo(SpineUndo* undo, SpinePoint* point, float frame) {
    undo->point = point;
    undo->frame = frame;
    SaveChannelFrameUndo(SetOf(point), kSpineChannelCount, GetSpineDefaults(), frame, &undo->channels);
}

int RestoreSpineUndo(SpineUndo* undo) {
    SpinePoint* p = undo->point;
    // Emptied before the checks, so a second undo returns 0 even when this one restores nothing.
    undo->point = nullptr;
    if (!p || !SetOf(p)) return 0;
    RestoreChannelFrameUndo(SetOf(p), undo->channels, undo->frame);
    return 1;
}

// The order matters: sets are released through the points, then the points are freed, and the
// motion data that leads to both goes last.
void FreeFigureSpineData(Figure* figure) {
    ForEachFigureSegment(nullptr, figure, 0, nullptr, [](void*, Segment* s, short, void*) {
        SegmentMotion* m = SegmentMotionOf(s, false);
        if (!m) return;
        for (SpinePoint* p = m->spinePoints; p; p = p->next)
            if (p->holder) ReleaseChannelSet(p->holder, ChannelPoolFree);
        FreeSegmentSpine(m);
        ForgetSegmentMotion(s);
    });
}

// The callback captures nothing, so the action travels through the visitor's untyped argument and
// is cast back here.
void VisitFigureSpineEntries(Figure* figure, Action* action) {
    ForEachFigureSegment(nullptr, figure, 0, action, [](void*, Segment* s, short, void* a) {
        SetSpineFirstPointNumber(s, -1, static_cast<Action*>(a));
    });
}
