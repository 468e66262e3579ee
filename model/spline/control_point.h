// Control points and the three ways they are linked: along a spline (prev/next, closed
// by a loop-end point), in the attach chain of points that sit at one place, and as
// hooks riding on another spline's segment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/math/vec3.h"

struct SpinePoint;

// Flag bits of ControlPoint::flags. Bits not named here are carried unchanged.
enum : std::uint16_t {
    CP_SMOOTH = 0x01,         // both tangents follow the chord between the neighbours
    CP_FLIP_NORMALS = 0x02,   // the patches seeded here face the other way (Flip Normals)
    CP_LOOP_END = 0x04,       // last point of a closed spline; every walk stops after it
    CP_HOOK = 0x10,           // rides on another spline's segment
    CP_HIDDEN = 0x20,         // not drawn, not picked
    CP_SELECTED = 0x40,       // named by a selection list
    CP_WALK_STOP = 0x80,      // ends the whole-spline selection walk
    CP_TANGENT_PLANE = 0x800  // open end whose end tangent stays in its partners' plane
};

constexpr std::uint32_t kUnassignedNumber = 100000000;

// Layout of a point's vector block: position, In tangent, Out tangent.
constexpr int kVectorBlockFloats = 9;
// A hook point's block is longer; its hook parameter sits in element 21.
constexpr int kHookBlockFloats = 22;
constexpr int kHookParameter = 21;

struct ControlPoint {
    std::uint16_t flags;
    ControlPoint* prev;        // previous point; on a closed spline the first point's prev is the last
    ControlPoint* next;        // next point; on a closed spline the last point's next is the first
    ControlPoint* attachNext;  // next member of the attach chain
    ControlPoint* attachPrev;  // previous member; null at the chain's head
    float* vectors;            // position 0-2, In tangent 3-5, Out tangent 6-8 (hooks: parameter at 21)
    float* inTangent;          // vectors + 3: used on the segment from this point to next
    float* outTangent;         // vectors + 6: used on the segment from prev to this point
    float alphaIn, gammaIn, magnitudeIn;
    float alphaOut, gammaOut, magnitudeOut;
    std::uint32_t number;      // kUnassignedNumber until the model numbers it
    std::uint32_t extra;       // carried along by copies
    // End-tangent constraint of a CP_TANGENT_PLANE open end. These are kept apart from the
    // six settings so that the settings stay real angles in memory and in files. The two
    // partner tangents are found again in the attach chain at every use, so they never
    // point at a freed point.
    const float* planeTangentP;  // In tangent of the first other member of the chain
    const float* planeTangentQ;  // In tangent of the second other member
    float planeSign;             // -1 not yet decided, 1 reversed, 0 as computed
    float planeLength;           // end tangent length to keep; 0 = measure afresh
    // On the points of a posed model copy: the spine joint that bends the point, or null.
    SpinePoint* spinePoint;

    Vec3 Position() const { return Vec3(vectors[0], vectors[1], vectors[2]); }
    Vec3 In() const { return Vec3(inTangent[0], inTangent[1], inTangent[2]); }
    Vec3 Out() const { return Vec3(outTangent[0], outTangent[1], outTangent[2]); }
    void SetPosition(const Vec3& p) { vectors[0] = p.x; vectors[1] = p.y; vectors[2] = p.z; }
    void SetIn(const Vec3& t) { inTangent[0] = t.x; inTangent[1] = t.y; inTangent[2] = t.z; }
    void SetOut(const Vec3& t) { outTangent[0] = t.x; outTangent[1] = t.y; outTangent[2] = t.z; }
};

// Caller-supplied memory for curves that live outside pool A (channel keys).
// Memory handed out must be zero-filled; a null result means no memory.
using SplineAllocFn = void* (*)(std::size_t size);
using SplineFreeFn = void (*)(void* p);

// Pool A memory for point records and for vector blocks, spline nodes and other
// spline-side records. Zero-filled; null (or an out-of-memory throw at an armed
// recovery point) when the memory limit is reached.
void* AllocControlPointMem(std::size_t size);
void FreeControlPointMem(void* p);
void* SplineAlloc(std::size_t size);
void SplineFree(void* p);

// A zeroed record with a block of nine floats; null when either cannot be had.
ControlPoint* NewControlPoint();
// A zeroed record with a hook-sized block (parameter at element 21).
ControlPoint* NewHookControlPoint();
// Frees the vector block (when present) and the record. Null is ignored.
void FreeControlPoint(ControlPoint* cp);

// --- Building splines -------------------------------------------------------------------

// A new point after `after` (copying its smooth flag and six settings and taking over its
// loop-end flag), or a lone smooth point with default settings when `after` is null.
ControlPoint* InsertControlPoint(ControlPoint* after, const Vec3& position);
// A new point in front of `first`; *holder is set to it.
ControlPoint* PrependControlPoint(ControlPoint** holder, ControlPoint* first, const Vec3& position);
// Two-coordinate variant for open chains such as channel keys: memory from `allocate`;
// with `after` given the new point starts with flags 0 and copies the six settings.
// Tangents are left to the caller's own rule (see UpdateKeyTangents).
ControlPoint* InsertControlPointWith(ControlPoint* after, float x, float y, SplineAllocFn allocate,
                                     SplineFreeFn free);
// Unlinks cp from the spline held by *holder and from its attach chain, then frees it.
// Returns false, and changes nothing, when cp is not on that spline.
bool RemoveControlPoint(ControlPoint** holder, ControlPoint* cp);
// Frees every point of a spline (up to the loop end), each unlinked from its attach chain.
void FreeSpline(ControlPoint* first);

struct SplineCount {
    int count;
    bool closed;
};
// Points up to the loop end, and whether a loop-end point was met.
SplineCount CountSplinePoints(const ControlPoint* first);

// Next point of a walk along a spline: null after the loop end or at an open end.
inline ControlPoint* SplineWalkNext(const ControlPoint* cp) {
    return (cp->flags & CP_LOOP_END) ? nullptr : cp->next;
}

// --- Attach chains ----------------------------------------------------------------------

// Head of cp's attach chain (the member without attachPrev). Safe on a corrupted chain
// that loops: the walk is bounded.
ControlPoint* AttachChainHead(ControlPoint* cp);
// Links `cp` (alone in no chain) at the end of the chain that holds `member`.
void AttachPoint(ControlPoint* member, ControlPoint* cp);
// Takes cp out of its attach chain, relinking its neighbours.
void DetachPoint(ControlPoint* cp);

// --- Keeping tangents and hooks current (each works on cp's whole attach chain) -----------

void UpdateTangentsAround(ControlPoint* cp);
void UpdateHooks(ControlPoint* cp);
void UpdateHookNeighbourTangents(ControlPoint* cp);
// Start S of the segment S -> S.next that carries a hook, or null.
ControlPoint* FindHookSegmentStart(ControlPoint* hook);
// The hook parameter t of a hook point (element 21 of its block).
float HookParameter(const ControlPoint* hook);
void SetHookParameter(ControlPoint* hook, float t);
