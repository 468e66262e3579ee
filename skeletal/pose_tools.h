// The posing tools of the Skeletal window as keys: the current segment scaled, rotated and
// translated by mouse drags or typed values (every change keyed at the window's frame in
// its action), the single-level undo of a pose edit, the stride that Mark Stride and Mark
// Wheel measure, and picking the handle nearest the mouse.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/math/vec3.h"
#include "model/segment/edit_state.h"  // the axis bits
#include "model/segment/segment.h"
#include "skeletal/handles.h"

class Figure;
class Segment;
struct Action;
struct ChannelSet;

// The segment's pose values at frame from its skeletal channels: poseTranslate, poseScale
// (fractions) and poseAngles (latitude, longitude, roll in degrees); the forward
// kinematics' own evaluation without its rotation.
void EvaluateSegmentPose(Segment* segment, float frame);

// Keys the scale (percent) of the axes whose scale bit is set (rest 100). 1, or 0 when a
// key could not be set.
int KeySegmentScale(Segment* segment, const Vec3& percent, std::uint32_t axes, float frame, Action* action);
// Keys the translate of the axes whose move bit is set (rest 0).
int KeySegmentTranslate(Segment* segment, const Vec3& translate, std::uint32_t axes, float frame, Action* action);
// Keys the bone direction of (latitude, longitude), the segment's rest direction as rest.
int KeySegmentDirection(Segment* segment, float latitude, float longitude, float frame, Action* action);
// Keys the roll (degrees), the segment's rest roll as rest.
int KeySegmentRoll(Segment* segment, float roll, float frame, Action* action);

// One drag of the Scale or Rotate tool: the values at the button-down and the mouse there.
struct PoseDrag {
    Segment* segment = nullptr;
    Vec3 scale{1, 1, 1};  // fractions
    float latitude = 0, longitude = 0, roll = 0;
    int x = 0, y = 0;
    int longitudeX = 0;  // where the longitude is measured from
};
void BeginPoseDrag(PoseDrag* drag, Segment* segment, float frame, int x, int y);
// Scale: 0.01 per pixel of horizontal motion on every enabled axis. 1, or 0 on a failed key.
int DragPoseScale(PoseDrag* drag, int x, std::uint32_t axes, float frame, Action* action);
// Rotate: half a degree per pixel; vertical motion turns the latitude, horizontal motion the
// roll (rotate Y on and a modifier held, or rotate Z off) or else the longitude.
int DragPoseRotate(PoseDrag* drag, int x, int y, bool modifier, std::uint32_t axes, float frame, Action* action);

// ---- Single-level undo ----------------------------------------------------------------

// What an edit changes of one channel set at one frame: per channel the value there and
// whether a key was there (or any key at all). Shared by the pose, muscle and spine edits.
struct ChannelFrameUndo {
    static constexpr int kMaxChannels = 16;
    bool hadSet = false;
    int count = 0;
    float values[kMaxChannels] = {};
    bool keyed[kMaxChannels] = {};
    bool anyKeys[kMaxChannels] = {};
};
// Saves the first count channels of set (defaults while it has none) at frame.
void SaveChannelFrameUndo(ChannelSet* set, int count, const float* defaults, float frame,
                          ChannelFrameUndo* undo);
// Puts the saved values back into set at frame: a channel that had a key there is keyed
// again, a key added since goes, and a channel that had no keys loses those keyed since.
void RestoreChannelFrameUndo(ChannelSet* set, const ChannelFrameUndo& undo, float frame);

// What a pose edit changes at one frame: the channels of each segment it touched. A segment it
// names destroyed (the paste buffer letting go of a cut, a Revert reading the figure again,
// Delete) empties it at once: its Undo has nothing left to do, and reads nothing freed.
struct PoseUndo {
    PoseUndo();
    int kind = 0;  // 0 nothing, 6 a handle chain, 7 one segment
    float frame = 1;
    struct Entry {
        Segment* segment;
        ChannelFrameUndo channels;
    };
    std::vector<Entry> entries;
    // Nothing to undo.
    void Clear();

private:
    struct Watch : SegmentGoneListener {
        explicit Watch(PoseUndo* undo) : undo_(undo) {}
        void SegmentGone(const Segment* segment) override;
        PoseUndo* undo_;
    } watch_;
};
// Saves the segments' channels at frame under kind.
void SavePoseUndo(PoseUndo* undo, int kind, const std::vector<Segment*>& segments, float frame);
// True when the record holds an edit whose every segment the figure's posed tree holds (its
// attached figures' too): one cut into the paste buffer is not the figure's until pasted back.
bool PoseUndoApplies(const PoseUndo& undo, const Figure* figure);
// Puts the saved values back (keys added since at that frame go); the record is emptied.
// 1 when something was restored; 0, nothing changed, when the record is empty or does not
// apply to the figure (PoseUndoApplies).
int RestorePoseUndo(PoseUndo* undo, const Figure* figure);
// The segments of the chain of a handle: from its chain-top segment down the chain.
std::vector<Segment*> ChainSegments(const Handle* handle);

// ---- Stride ----------------------------------------------------------------------------

// Mark Stride's button-up: marks the action changed and, when the marked frames differ,
// stride = |start - end| / (end frame - start frame) x length.
void MarkStrideLength(Action* action, int actionLength);
// Mark Wheel's: the wheel's circumference |centre - outside| x 2 pi.
void MarkWheelLength(Action* action);
// Both marks, both frames and the stride cleared; the action marked changed.
void ClearActionStride(Action* action);

// ---- Picking ---------------------------------------------------------------------------

// Projects a figure point into window pixels with its depth; false when it is not seen.
using HandleProjector = std::function<bool(const Vec3& point, float* x, float* y, float* depth)>;
// The handle nearest (x, y) that is not a chain-top pivot and whose segment is not hidden;
// ties go to the nearer one. Null when none projects.
Handle* PickNearestHandle(IKState* state, const HandleProjector& project, int x, int y);
