// Pose arithmetic: where every segment of a figure stands, from its placement (offset,
// scale, orientation, COG rotation) and its parent's frame, at rest or animated by the
// skeletal channels of an action at a frame.
//
// Conventions: a x b acts with b first; angles are degrees; orientation is latitude
// (x, away from the rest axis), longitude (y, about the vertical) and roll (z), built as
// Ry(longitude) Rx(latitude) Ry(roll - longitude); ordinary skeletal channels build
// Rx Rz Ry; channel scales are percentages.
#pragma once

#include "foundation/math/transform.h"
#include "foundation/math/view_transform.h"  // MultiplyTransforms
#include "model/segment/segment.h"

struct ChannelSet;

// Skeletal channel sets of this kind aim the segment along a direction (channels 6-8)
// with a roll (channel 9) instead of three angles.
constexpr int kDirectionChannelKind = 16;

// atan2(y, x) in degrees; 0 when both are zero.
double Atan2Degrees(double y, double x);

// Pose values of a segment from its channels at frame: translate, scale and angles (the
// angles keep the values already in *angles where a channel has no keys), and the pose
// rotation (with translate as its translation). Returns 1.
int EvaluateSegmentChannels(Vec3* translate, Vec3* scale, Vec3* angles, ChannelSet* channels, Transform* out,
                            float frame);

// Muscle keys and spines bend a segment's posed model, and a spine carries the segment's
// children along with it. The motion editors install these; without them nothing bends.
struct MotionPosing {
    // Bends the segment's spine to the frame, before its children are placed.
    void (*evaluate)(Segment* segment, float frame) = nullptr;
    // Where a child sits on its parent's bent spine, in the parent's frame: its offset, the
    // turn the spine gives it there and the spine's scale. False when the parent has no spine.
    bool (*place)(const Segment* parent, const Segment* child, Vec3* offset, Transform* turn, Vec3* scale) = nullptr;
    // Animated: the segment's posed model (its working copy) made from its model and bent by
    // its muscle keys and spine at the frame. At rest: the model as it is, unbent.
    void (*bend)(Segment* segment, float frame, bool animating) = nullptr;
};
void SetMotionPosing(const MotionPosing& posing);

// Places a segment under its parent: *position := parentTransform((*position + offset) x
// parentScale); *out := parentTransform x cogTransform (rotation, parent's translation).
// Animated, under a parent with a spine, the offset, turn and scale are those the bent spine
// gives (*outScale, when given, receives the parent scale the segment is then placed with).
void ComputeSegmentMatrix(const Segment* parent, const Segment* segment, const Vec3& parentScale,
                          const Transform& parentTransform, Transform* out, Vec3* position, bool animating = false,
                          Vec3* outScale = nullptr);

// Poses a list and everything below it (through attachedRoot where set). Each segment
// receives posePosition, childFrame, modelTransform and inverseFrame. Frame 0 (either
// sign) uses the segment's action default frame. The built skin joints of each segment are
// stitched to its parent as it is placed. With `deform`, each segment's posed model is then
// bent by its muscle keys and spine (animated) or put back at rest: what every view, frame
// and export of the figure shows.
void PoseFigureAtFrame(const Segment* parent, const Transform& parentFrame, const Vec3& parentScale,
                       Segment* first, float frame, bool animating, bool deform = true);

// The frame and scale a segment is posed under, for expressing motion in its parent's space.
struct SegmentPose {
    const Segment* parent = nullptr;
    Transform parentFrame;
    Vec3 parentScale{1, 1, 1};
    Vec3 position;
    Transform transform;
};
// Walks like PoseFigureAtFrame and fills *out when it meets wanted; false when not found.
bool FindSegmentPose(Segment* first, const Segment* wanted, float frame, bool animating, SegmentPose* out);

// Loads every model of the tree that is not loaded yet, sets bounds and size from its points
// and builds the skin joints not built yet. 0 when a model failed to load, else 1.
int UpdateSegmentBounds(Segment* first);

// Keeps angles (latitude x, longitude y) within the segment's limits: latitude between
// limits[2] and limits[3], longitude between limits[0] and limits[1]. Roll is free.
void ClampToSegmentLimits(const Segment* segment, Vec3* angles);
