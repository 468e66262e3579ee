// Forward kinematics of the Skeletal editor: poses a figure's segment tree from its
// skeletal channels at a frame and places the bone handles; builds the handle network and
// keeps it in step with the tree; lock and anchor.
#pragma once

#include "foundation/math/transform.h"
#include "skeletal/handles.h"

class Figure;
class Segment;

// Pose modes: every handle follows; only chain-top pivots move; dragging (anchored
// handles stay).
enum PoseMode { POSE_PLAIN = 0, POSE_PIVOTS = 1, POSE_DRAG = 2 };

// Evaluates the skeletal channels of every segment at frame and places the handles.
// Returns 1 (also for a figure without segments).
int ComputeSkeletonPose(IKState* state, Figure* figure, float frame, int mode);
// Pose values of a segment at frame from its skeletal channels (its rest angles where a
// channel has no keys), and its pose rotation without translation.
void EvaluateSegmentPose(Segment* segment, float frame, Transform* rotation);
// Places a segment under its parent as the pose pass does, from its evaluated pose values
// and rotation L: its frame M (parent x base, at the world pivot), its frame for the
// children C = M x L, and the scale the children inherit.
void ComposeSegmentFrame(const Segment* parent, Segment* segment, const Transform& P, const Vec3& Sp,
                         const Transform& L, float actionScale, Transform* M, Transform* C, Vec3* scale);
// Places one segment's handles from its final transform F.
void PlaceLinkHandles(IKState* state, const Transform& F, Segment* segment, bool forced, int mode);
// End of the segment's bone in its own frame, from its bounding box.
Vec3 SegmentEndPoint(const Segment* segment);
float PointDistance(const Vec3* a, const Vec3* b);

// Initial settings and the handle network of the figure. 1, or 0 when memory ran out
// (the network is then freed).
int InitSkeletalEditState(IKState* state, Figure* figure, float frame);
// Frees the network and clears the segments' links.
void FreeSkeletalEditState(IKState* state);

// Keeps chains in step after a segment's translate keys changed: a child moved straight
// below its parent joins the parent's chain; moved sideways, it starts its own.
void UpdateSegmentHandle(IKState* state, Segment* segment, float frame);

// 1 when an anchored end handle is reached from link before the first locked one; the
// link's flag LINK_ANCHORED_BELOW takes the result.
int UpdateAnchoredBelow(HandleLink* link);
void ToggleHandleLock(IKState* state, Handle* handle);
void ToggleHandleAnchor(IKState* state, Handle* handle);
void LockAllHandles(IKState* state);
void UnlockAllHandles(IKState* state);
void ClearSelectedHandle(IKState* state);
