/*
 * Poses segments by setting keys on their skeletal channels at a frame, and also handles
 * single-level pose undo, stride lengths and handle picking. A drag starts by evaluating the pose
 * and storing it with the mouse position. Each later move works out new values from that stored
 * state, keys them and evaluates the segment again. Pose undo must be saved before the keys are
 * set, since it records each channel's value at the frame and whether a key stood there, and the
 * restore uses those records to choose between re-keying, removing one key and emptying the
 * channel.
 */
#include "skeletal/pose_tools.h"

#include <cmath>
#include <cstdlib>

#include "character/figure.h"
#include "character/pose.h"
#include "model/channel/channel_eval.h"
#include "model/channel/channel_set.h"
#include "model/segment/segment.h"
#include "skeletal/action.h"
#include "skeletal/forward_kinematics.h"
#include "skeletal/key_frames.h"
#include "skeletal/skeletal_channels.h"

// Drops the rotation the three-argument overload hands back, for callers that only need the
// segment's poseAngles and poseScale brought up to the frame.
void EvaluateSegmentPose(Segment* s, float frame) {
    if (!s) return;
    Transform rotation;
    EvaluateSegmentPose(s, frame, &rotation);
}

// Relies on the scale axis bits and the scale channel numbers both running x, y, z without gaps. A
// failure returns 0 at once, and axes keyed before it stay keyed.
int KeySegmentScale(Segment* s, const Vec3& percent, std::uint32_t axes, float frame, Action* action) {
    for (int i = 0; i < 3; ++i) {
        if (!(axes & (kAxisScaleX << i))) continue;
        if (!SetSkeletalChannelKey(SKEL_X_SCALE + i, s, frame, percent[i], 100.0f, action)) return 0;
    }
    return 1;
}

int KeySegmentTranslate(Segment* s, const Vec3& translate, std::uint32_t axes, float frame, Action* action) {
    for (int i = 0; i < 3; ++i) {
        if (!(axes & (kAxisMoveX << i))) continue;
        if (!SetSkeletalChannelKey(SKEL_X_TRANSLATE + i, s, frame, translate[i], 0.0f, action)) return 0;
    }
    return 1;
}

// Latitude is the x angle and longitude the y angle, in the rest pair as in poseAngles, but the
// call below takes longitude first.
int KeySegmentDirection(Segment* s, float latitude, float longitude, float frame, Action* action) {
    const float rest[2] = {s->orientation.x, s->orientation.y};
    return SetSegmentOrientKeys(s, frame, longitude, latitude, rest, action);
}

int KeySegmentRoll(Segment* s, float roll, float frame, Action* action) {
    return SetSkeletalChannelKey(SKEL_ROLL, s, frame, roll, s->orientation.z, action);
}

// Evaluates first so that the stored values are those at the frame. With no segment the drag still
// gets neutral values, and the drag functions then return 0.
void BeginPoseDrag(PoseDrag* d, Segment* s, float frame, int x, int y) {
    EvaluateSegmentPose(s, frame);
    d->segment = s;
    d->scale = s ? s->poseScale : Vec3(1, 1, 1);
    d->latitude = s ? s->poseAngles.x : 0;
    d->longitude = s ? s->poseAngles.y : 0;
    d->roll = s ? s->poseAngles.z : 0;
    d->x = d->longitudeX = x;
    d->y = y;
}

// Adds to the scale stored at the start, so repeated moves do not accumulate. A move 25 pixels
// right adds 0.25: a scale of 1.0 is keyed as 125 percent, and 2.0 as 225.
int DragPoseScale(PoseDrag* d, int x, std::uint32_t axes, float frame, Action* action) {
    if (!d->segment) return 0;
    const float change = float(x - d->x) * 0.01f;
    Vec3 percent;
    for (int i = 0; i < 3; ++i) percent[i] = (d->scale[i] + change) * 100.0f;
    if (!KeySegmentScale(d->segment, percent, axes, frame, action)) return 0;
    EvaluateSegmentPose(d->segment, frame);
    return 1;
}

// Half a unit of angle per pixel: 10 pixels up adds 5 to the stored latitude. Sideways movement
// drives either roll or longitude, never both in one call; roll wins with the modifier held or
// when the z axis is off. An axis that is not dragged is keyed at its evaluated value, because
// latitude and longitude are always keyed together.
int DragPoseRotate(PoseDrag* d, int x, int y, bool modifier, std::uint32_t axes, float frame, Action* action) {
    Segment* s = d->segment;
    if (!s) return 0;
    EvaluateSegmentPose(s, frame);
    float latitude = s->poseAngles.x, longitude = s->poseAngles.y;
    if (axes & kAxisRotateX) latitude = d->latitude - float(y - d->y) * 0.5f;
    if ((axes & kAxisRotateY) && (modifier || !(axes & kAxisRotateZ))) {
        const float roll = float(x - d->x) * 0.5f + d->roll;
        if (!KeySegmentRoll(s, roll, frame, action)) return 0;
        // The longitude goes on from here when the modifier is let go.
        d->longitude = longitude;
        d->longitudeX = x;
    } else if (axes & kAxisRotateZ) {
        longitude = float(x - d->longitudeX) * 0.5f + d->longitude;
        // Moves the roll's starting point along with the mouse, so pressing the modifier later
        // continues from the current roll without a jump.
        d->roll = s->poseAngles.z;
        d->x = x;
    }
    if (!KeySegmentDirection(s, latitude, longitude, frame, action)) return 0;
    EvaluateSegmentPose(s, frame);
    return 1;
}

// ---- Undo ------------------------------------------------------------------------------

void SaveChannelFrameUndo(ChannelSet* set, int count, const float* defaults, float frame,
                          ChannelFrameUndo* undo) {
    *undo = ChannelFrameUndo();
    undo->hadSet = set != nullptr;
    // Channels beyond kMaxChannels are not recorded, so the restore leaves them untouched.
    undo->count = count < ChannelFrameUndo::kMaxChannels ? count : ChannelFrameUndo::kMaxChannels;
    const int f = int(frame);
    for (int c = 0; c < undo->count; ++c) {
        // A missing set, or one with fewer channels, counts as unkeyed and resting at the
        // defaults.
        const bool has = set && c < set->count;
        undo->values[c] = has ? GetChannelValue(set, short(c), frame) : defaults[c];
        undo->anyKeys[c] = has && set->channels[c].first;
        if (!undo->anyKeys[c]) continue;
        const ControlPoint* first = set->channels[c].first;
        // The key list may be a ring or end in null; both end the walk. Key x is zero-based and
        // truncated, so x = 11.5 belongs to frame 12.
        for (const ControlPoint* k = first; k; k = k->next == first ? nullptr : k->next)
            if (int(k->vectors[0]) + 1 == f) undo->keyed[c] = true;
    }
}

void RestoreChannelFrameUndo(ChannelSet* set, const ChannelFrameUndo& undo, float frame) {
    if (!set) return;
    for (int c = 0; c < undo.count && c < set->count; ++c) {
        Channel& ch = set->channels[c];
        if (!undo.anyKeys[c]) {
            // The channel had no keys: whatever was keyed since goes.
            FreeChannelKeys(ch.first, ChannelPoolFree);
            ch.first = ch.cursor = nullptr;
        } else if (undo.keyed[c]) {
            SetChannelKey(set, short(c), frame, undo.values[c]);
        } else {
            // Only this channel's key at the frame goes.
            const ControlPoint* first = ch.first;
            for (ControlPoint* k = ch.first; k; k = k->next == first ? nullptr : k->next)
                if (int(k->vectors[0]) + 1 == int(frame) && int(frame) > 1) {
                    // The first key is treated as having no predecessor, since in a ring its prev
                    // would be the last key.
                    ControlPoint* prev = k == ch.first ? nullptr : k->prev;
                    ControlPoint* next = k->next == first ? nullptr : k->next;
                    if (prev) prev->next = next;
                    if (next) next->prev = prev;
                    if (k == ch.first) ch.first = next;
                    // Cutting the links confines the free to this key; the same call frees a whole
                    // list above.
                    k->next = k->prev = nullptr;
                    FreeChannelKeys(k, ChannelPoolFree);
                    break;
                }
            // The cursor may still point at the key just freed.
            ch.cursor = nullptr;
        }
    }
}

PoseUndo::PoseUndo() : watch_(this) {}

void PoseUndo::Clear() {
    kind = 0;
    entries.clear();
}

// One destroyed segment discards the whole undo, so no entry is left with a dangling pointer. The
// return is needed because Clear empties the vector being walked.
void PoseUndo::Watch::SegmentGone(const Segment* segment) {
    for (const Entry& e : undo_->entries)
        if (e.segment == segment) {
            undo_->Clear();
            return;
        }
}

// Overwrites the previous undo, so only one step is kept. A kind of 0 means nothing is saved, so
// callers need to pass another value.
void SavePoseUndo(PoseUndo* undo, int kind, const std::vector<Segment*>& segments, float frame) {
    undo->kind = kind;
    undo->frame = frame;
    undo->entries.clear();
    for (Segment* s : segments) {
        PoseUndo::Entry e{};
        e.segment = s;
        SaveChannelFrameUndo(SkeletalChannelsOf(s), kSkeletalChannelCount, GetSkeletalDefaults(), frame, &e.channels);
        undo->entries.push_back(e);
    }
}

// All or nothing: every saved segment must still be in this figure's tree. Saved pointers are only
// compared here, never followed.
bool PoseUndoApplies(const PoseUndo& undo, const Figure* figure) {
    if (undo.kind == 0 || !figure) return false;
    // A lambda cannot name itself, so it receives itself as self in order to recurse.
    const auto held = [](const Segment* first, const Segment* wanted, const auto& self) -> bool {
        for (const Segment* s = first; s; s = s->nextSibling)
            if (s == wanted || self(PosedChildren(s), wanted, self)) return true;
        return false;
    };
    for (const PoseUndo::Entry& e : undo.entries)
        if (!held(figure->rootSegment, e.segment, held)) return false;
    return true;
}

// Looks the channel sets up again, as keying may have created one since the save. The undo is
// cleared afterwards, so a second call returns 0.
int RestorePoseUndo(PoseUndo* undo, const Figure* figure) {
    if (!PoseUndoApplies(*undo, figure)) return 0;
    for (const PoseUndo::Entry& e : undo->entries) RestoreChannelFrameUndo(SkeletalChannelsOf(e.segment), e.channels, undo->frame);
    undo->Clear();
    return 1;
}

// Starts from the chain's top whichever of its handles is given.
std::vector<Segment*> ChainSegments(const Handle* handle) {
    std::vector<Segment*> out;
    if (!handle || !handle->chainTop || !handle->chainTop->handleLink) return out;
    for (const HandleLink* l = handle->chainTop->handleLink; l; l = l->nextInChain) {
        if (l->segment) out.push_back(l->segment);  // (none for a segment destroyed since the network was built)
        // Tested after the push, so the link that ends the chain still contributes its segment.
        if ((l->flags & LINK_CHAIN_END) || (l->end && (l->end->flags & HANDLE_LOCKED))) break;
    }
    return out;
}

// ---- Stride ----------------------------------------------------------------------------

void MarkStrideLength(Action* a, int length) {
    a->flags |= ACTION_CHANGED;
    // The end may be marked at a frame before the start: the stride is as long either way
    // (a negative one would walk the figure backwards).
    const int frames = std::abs(a->strideEndFrame - a->strideStartFrame);
    // Marks at the same frame give no rate to divide by, so the earlier strideLength stays.
    if (frames == 0) return;
    // Distance per frame times length: marks 30 apart over 10 frames with a length of 20 give 60.
    a->strideLength = PointDistance(&a->strideStart, &a->strideEnd) / float(frames) * float(length);
}

// Takes the distance between the marks as a radius and stores the circumference: 10 gives about
// 62.8.
void MarkWheelLength(Action* a) {
    a->strideLength = PointDistance(&a->strideStart, &a->strideEnd) * 2.0f * 3.1415927f;
    a->flags |= ACTION_CHANGED;
}

void ClearActionStride(Action* a) {
    a->strideStart = a->strideEnd = Vec3();
    a->strideStartFrame = a->strideEndFrame = 0;
    a->strideLength = 0;
    a->flags |= ACTION_CHANGED;
}

// ---- Picking ---------------------------------------------------------------------------

Handle* PickNearestHandle(IKState* state, const HandleProjector& project, int x, int y) {
    Handle* best = nullptr;
    // Distances are squared, so 1e8 leaves out handles more than 10,000 units from the point.
    double bestDistance = 1e8, bestDepth = 1e8;
    for (Handle* h = state ? state->handles : nullptr; h; h = h->next) {
        if (h->flags & HANDLE_CHAIN_TOP) continue;
        if (h->link && h->link->segment && (h->link->segment->drawMode & 0x80)) continue;
        float px = 0, py = 0, depth = 0;
        if (!project(h->position, &px, &py, &depth)) continue;
        const double d = double(px - float(x)) * (px - float(x)) + double(py - float(y)) * (py - float(y));
        // Handles at exactly the same distance are decided by the smaller depth, and at equal
        // depth the earlier one in the list stays.
        if (d < bestDistance || (d == bestDistance && depth < bestDepth)) {
            best = h;
            bestDistance = d;
            bestDepth = depth;
        }
    }
    return best;
}
