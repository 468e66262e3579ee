// Inverse kinematics of the Skeletal editor: the chain of the dragged handle is a chain of
// point masses held at their bone lengths; a spring pulls the grabbed handle toward the
// mouse target, the motion is integrated over a short step, and the solved handle
// positions are turned back into orientation keys with optional joint limits.
#pragma once

#include "skeletal/handles.h"

class Figure;
class Segment;
struct Action;

// First link of the current handle's chain, and its handle count n (links + 1); null and
// 0 without a current handle.
HandleLink* GetCurrentChain(const IKState* state);
int CountChainHandles(const IKState* state);

// One integration step of the current chain. 1, or 0 without a current handle or when
// memory runs out (the arrays are then freed and the handles unchanged).
int SolveIKStep(IKState* state);
// Relaxes the current chain without the mouse spring: up to 50 steps, until the mean
// bone-length error is at most 0.25; a failed step ends it. Returns the steps taken.
int SolveIK(IKState* state);
// Sum of the absolute (scaled) constraint values of the last evaluation.
float IKResidual(const IKState* state);
// Zeroes velocity and force of every handle and of the target, and the time.
void ClearHandleOffsets(IKState* state);

// Keys the solved directions of the current chain's segments at frame. The chain-top
// segment's inherited scale and parent come back through the out-parameters (either may
// be null). 1, or 0 when a key could not be set (earlier segments keep their keys).
int StoreIKPose(IKState* state, Figure* figure, float frame, Action* action, bool enforceLimits, Vec3* scaleOut,
                Segment** parentOut);

// Chains below top (not top itself) that start at a pivot and hold an anchored handle
// follow a moved pivot: the pivots are posed at frame, then each such chain gets one
// solve step toward its anchor, and its pose is keyed when store is set. The current
// handle is put back afterwards.
void ApplyAnchoredHandles(IKState* state, Figure* figure, Segment* top, float frame, Action* action, int store,
                          bool enforceLimits);
// 1 when such a chain exists below top.
int HasAnchoredChains(Segment* top);

// Joint limits on a direction (degrees).
void ApplyJointLimits(float* latitude, float* longitude, float latMin, float latMax, float lonMin, float lonMax);
void ClampAngle(float* v, float min, float max);
float LongitudeOutside(float a, float min, float max);
void ClampLongitude(float* lon, float min, float max);
void ProjectToLimitEdges(float* lat, float* lon, float latMin, float latMax, float lonMin, float lonMax);
