/*
 * Drags a chain of bones toward a target and turns the solved handle positions back into joint
 * angles. The chain is found through state->current, whose chainTop leads to the first link, so a
 * caller picks a chain by setting that handle. SolveIKStep fills the state vector, runs the
 * integrator and copies the result to the handles. StoreIKPose then walks the figure from its
 * root, reads each solved bone as latitude and longitude, limits them if asked and sets keys.
 * ApplyAnchoredHandles runs these steps for chains below a segment by swapping the current handle
 * for a while.
 */
#include "skeletal/inverse_kinematics.h"

#include <cmath>

#include "character/figure.h"
#include "character/pose.h"
#include "model/channel/channel_eval.h"
#include "model/segment/segment.h"
#include "skeletal/forward_kinematics.h"
#include "skeletal/ik_integrator.h"
#include "skeletal/skeletal_channels.h"

namespace {

// Largest error estimate accepted for a step, applied to positions and velocities alike.
constexpr float kTolerance = 3.0f;
constexpr int kRelaxSteps = 50;

// A locked handle ends the chain here only while it is also the current one.
bool EndsChain(const HandleLink* l) {
    return (l->flags & LINK_CHAIN_END) || ((l->end->flags & HANDLE_LOCKED) && (l->end->flags & HANDLE_CURRENT)) ||
           !l->nextInChain;
}

// All or nothing: if one array cannot be had, the whole set is freed. The matrices need m * 3n
// floats, so 4 handles with 3 links take 36 each.
bool AllocateArrays(IKState* s, int n, int m) {
    FreeIKArrays(s);
    const int n6 = 6 * n, n3 = 3 * n, mn = m * n3;
    s->y = AllocFloatVector(0, n6);
    s->dydx = AllocFloatVector(0, n6);
    s->error = AllocFloatVector(0, n6);
    s->jacobian = AllocFloatVector(0, mn);
    s->jacobianRate = AllocFloatVector(0, mn);
    s->constraint = AllocFloatVector(0, m);
    s->constraintRate = AllocFloatVector(0, m);
    s->lambda = AllocFloatVector(0, m);
    s->accumulator = AllocFloatVector(0, m);
    s->qVelocity = AllocFloatVector(0, n3);
    s->qForce = AllocFloatVector(0, n3);
    if (!(s->y && s->dydx && s->error && s->jacobian && s->jacobianRate && s->constraint && s->constraintRate &&
          s->lambda && s->accumulator && s->qVelocity && s->qForce)) {
        FreeIKArrays(s);
        return false;
    }
    s->allocatedHandles = static_cast<std::int16_t>(n);
    s->allocatedConstraints = static_cast<std::int16_t>(m);
    return true;
}

// The values that stay the same through the whole recursion of Walk.
struct StoreWalk {
    float frame;
    float actionScale;
    Action* action;
    bool enforce;
    Segment* top;
    Vec3* scaleOut;
    Segment** parentOut;
};

// Keys the chain's segments in the pose order; false when a key could not be set.
bool Walk(const StoreWalk& w, Segment* first, const Transform& P, const Vec3& Sp, Segment* parent,
          const HandleLink* continuing) {
    // The whole tree is visited, although only chain segments get keys, because each segment's
    // frame builds on its parent's. A segment is in the chain when it is the top or when its link
    // is the one its parent passed down as continuing; side branches are posed but not keyed.
    for (Segment* s = first; s; s = s->nextSibling) {
        HandleLink* link = s->handleLink;
        const bool inChain = link && (s == w.top || link == continuing);
        if (s == w.top) {
            if (w.scaleOut) *w.scaleOut = Sp;
            if (w.parentOut) *w.parentOut = parent;
        }
        Transform L;
        EvaluateSegmentPose(s, w.frame, &L);
        if (inChain) {
            Transform frame;
            MultiplyTransforms(P, s->cogTransform, &frame);
            Transform back;
            TransposeTransform(frame, &back);
            // The bone direction is brought into the segment's own frame before angles are read.
            // There (0, -1, 0) is latitude 0, and (0, 0, -1) is latitude 90 at longitude 0. The
            // square root keeps the latitude within 0 to 180; negative ones arise in
            // ApplyJointLimits.
            Vec3 d = link->end->position - link->start->position;
            TransformPoint(back, &d);
            d.Normalize();
            if (link->flags & LINK_NEGATE) d = VectorNegate(d);
            float lon = float(Atan2Degrees(-d.x, -d.z));
            float lat = float(Atan2Degrees(std::sqrt(double(d.x) * d.x + double(d.z) * d.z), -d.y));
            if (w.enforce) ApplyJointLimits(&lat, &lon, s->limits[2], s->limits[3], s->limits[0], s->limits[1]);
            const float rest[2] = {s->orientation.x, s->orientation.y};
            if (!SetSegmentOrientKeys(s, w.frame, lon, lat, rest, w.action)) return false;
            // A direction fixes two angles and says nothing about twist, so the roll comes from
            // its channel, or from the rest orientation when the segment has no channels.
            ChannelSet* set = SkeletalChannelsOf(s);
            const float roll = set ? GetChannelValue(set, SKEL_ROLL, w.frame) : s->orientation.z;
            s->poseAngles = Vec3(lat, lon, roll);
            // L is rebuilt from the new angles before the frame is composed, so the children are
            // measured against the solved pose and not the old one.
            MakeTransformYXY(&L, ZeroVector, s->poseAngles);
        }
        Transform M, C;
        Vec3 scale;
        ComposeSegmentFrame(parent, s, P, Sp, L, w.actionScale, &M, &C, &scale);
        const HandleLink* next = nullptr;
        if (inChain && !(link->flags & LINK_CHAIN_END) && !(link->end->flags & HANDLE_LOCKED))
            next = link->nextInChain;
        if (!Walk(w, PosedChildren(s), C, scale, s, next)) return false;
    }
    return true;
}

}  // namespace

HandleLink* GetCurrentChain(const IKState* state) {
    if (!state->current || !state->current->chainTop) return nullptr;
    return state->current->chainTop->handleLink;
}

// Counts links up to the chain's end and adds one for the pivot, so three links give 4.
int CountChainHandles(const IKState* state) {
    int n = 0;
    for (HandleLink* l = GetCurrentChain(state); l; l = l->nextInChain) {
        ++n;
        if (EndsChain(l)) break;
    }
    return n ? n + 1 : 0;
}

int SolveIKStep(IKState* s) {
    HandleLink* chain = GetCurrentChain(s);
    const int n = CountChainHandles(s);
    if (!chain || n < 2) return 0;
    const int m = n - 1;
    s->handleCount = static_cast<std::int16_t>(n);
    s->constraintCount = static_cast<std::int16_t>(m);
    // Testing the handle count is enough, since m is always n - 1. A shorter chain reuses the
    // larger arrays.
    if (s->allocatedHandles < n && !AllocateArrays(s, n, m)) return 0;
    auto fill = [&](const Handle* h, int i) {
        float* v = s->y + 6 * i;
        for (int k = 0; k < 3; ++k) v[k] = h->position[k], v[3 + k] = h->velocity[k];
    };
    int i = 0;
    // The m link ends fill slots 0 to m - 1 and the target slot m. The pivot is left out, so there
    // are still n slots of six floats, the layout EvaluateIKDerivatives expects.
    for (HandleLink* l = chain; i < m; l = l->nextInChain) fill(l->end, i++);
    fill(&s->target, m);
    SetIKChain(s, chain);
    // A target beyond the chain's reach is pulled in to it along the line from the pivot:
    // a mouse spring stretched far past the chain would otherwise tear the bones apart.
    const Vec3 target = s->target.position;
    float reach = 0;
    i = 0;
    for (HandleLink* l = chain; i < m; l = l->nextInChain, ++i) reach += l->restLength;
    const Vec3 toTarget = target - chain->start->position;
    const float distance = float(std::sqrt(DotProduct(toTarget, toTarget)));
    // Three bones of 40 reach 120; a target 150 away is scaled by 0.8 onto that sphere. The
    // caller's target is put back before returning.
    if (distance > reach && distance > 0) s->target.position = chain->start->position + toTarget * (reach / distance);
    // The integrator moves the handles while it evaluates; they go back if it fails.
    struct Saved {
        Vec3 position, velocity, force;
    };
    // Nine floats per link hold one Saved, which relies on Vec3 being three packed floats. The
    // copy must be taken before the first evaluation, because that already overwrites the forces.
    Saved* saved = reinterpret_cast<Saved*>(AllocFloatVector(0, 9 * m));
    if (!saved) {
        s->target.position = target;
        return 0;
    }
    i = 0;
    for (HandleLink* l = chain; i < m; l = l->nextInChain, ++i) saved[i] = {l->end->position, l->end->velocity, l->end->force};
    EvaluateIKDerivatives(s->time, s->y, s->dydx);
    float done = 0;
    const int stepped =
        IntegrateAdaptiveRK(s->y, s->dydx, 6 * n, &s->time, s->step, kTolerance, s->error, &done, &s->step,
                            EvaluateIKDerivatives);
    // After an accepted step the handles still hold the integrator's last trial stage, so the
    // result has to be copied from y. Fixed handles keep their positions.
    i = 0;
    for (HandleLink* l = chain; i < m; l = l->nextInChain, ++i) {
        Handle* h = l->end;
        if (!stepped) {
            h->position = saved[i].position;
            h->velocity = saved[i].velocity;
            h->force = saved[i].force;
        } else if (HandleIsFree(h)) {
            const float* v = s->y + 6 * i;
            h->position = Vec3(v[0], v[1], v[2]);
            h->velocity = Vec3(v[3], v[4], v[5]);
        }
    }
    FreeFloatVector(reinterpret_cast<float*>(saved), 0, 9 * m);
    s->target.position = target;
    return 1;
}

float IKResidual(const IKState* s) {
    float r = 0;
    if (!s->constraint) return 0;
    // These values carry the factor -20 from ApplyConstraintForces, so a bone 0.25 off its length
    // counts as 5.
    for (int i = 0; i < s->constraintCount; ++i) r += std::fabs(s->constraint[i]);
    return r;
}

// Clears the grabbed handle and does not restore it; a caller that goes on dragging must set
// dragLink.end again.
int SolveIK(IKState* s) {
    s->dragLink.end = nullptr;
    int steps = 0;
    while (steps < kRelaxSteps) {
        if (!SolveIKStep(s)) break;
        ++steps;
        if (IKResidual(s) <= 5.0f * s->constraintCount) break;
    }
    return steps;
}

// Positions and the step size are kept, so the next solve starts from rest in the same pose.
void ClearHandleOffsets(IKState* s) {
    for (Handle* h = s->handles; h; h = h->next) h->velocity = h->force = Vec3();
    s->target.velocity = s->target.force = Vec3();
    s->time = 0;
}

int StoreIKPose(IKState* state, Figure* figure, float frame, Action* action, bool enforceLimits, Vec3* scaleOut,
                Segment** parentOut) {
    // Having nothing to key counts as success; scaleOut and parentOut are then left untouched.
    if (!state->current || !state->current->chainTop || !figure) return 1;
    StoreWalk w{frame, figure->actionScale, action, enforceLimits, state->current->chainTop, scaleOut, parentOut};
    return Walk(w, figure->rootSegment, Transform(), UnitVector, nullptr, nullptr) ? 1 : 0;
}

namespace {

bool IsAnchoredChain(const Segment* s) {
    const HandleLink* l = s->handleLink;
    return l && (l->flags & LINK_ANCHORED_BELOW) && (l->start->flags & HANDLE_CHAIN_TOP);
}

// Visits a segment before its children, so an upper chain is handled before the chains below it.
template <typename Visit>
void ForEachBelow(Segment* first, Visit visit) {
    for (Segment* s = first; s; s = s->nextSibling) {
        visit(s);
        ForEachBelow(PosedChildren(s), visit);
    }
}

}  // namespace

void ApplyAnchoredHandles(IKState* state, Figure* figure, Segment* top, float frame, Action* action, int store,
                          bool enforceLimits) {
    if (!top) return;
    bool posed = false;
    ForEachBelow(PosedChildren(top), [&](Segment* s) {
        if (!IsAnchoredChain(s)) return;
        // The skeleton is posed once, at the first anchored chain found, and not at all when there
        // is none.
        if (!posed) {
            ComputeSkeletonPose(state, figure, frame, POSE_PIVOTS);
            posed = true;
        }
        Handle* previous = state->current;
        // SolveIKStep and StoreIKPose both find their chain through state->current, so it must
        // point into this chain for both calls.
        state->current = s->handleLink->end;
        SolveIKStep(state);
        if (store) StoreIKPose(state, figure, frame, action, enforceLimits, nullptr, nullptr);
        state->current = previous;
    });
}

int HasAnchoredChains(Segment* top) {
    int found = 0;
    if (top) ForEachBelow(PosedChildren(top), [&](Segment* s) { found |= IsAnchoredChain(s) ? 1 : 0; });
    return found;
}

void ClampAngle(float* v, float min, float max) {
    if (*v < min) *v = min;
    else if (*v > max) *v = max;
}

// Degrees by which a lies outside the range, trying a and a - 360. For the range -30 to 30, 350
// gives 0 because it equals -10. No turn is added, so an angle below the range must be raised by
// the caller.
float LongitudeOutside(float a, float min, float max) {
    auto outside = [&](float x) { return x > max ? x - max : x < min ? min - x : 0.0f; };
    const float d = outside(a);
    if (d == 0) return 0;
    const float d2 = outside(a - 360.0f);
    return d2 < d ? d2 : d;
}

// Moves to the nearest edge on whichever turn is closer, and may change the turn. For the range 20
// to 60, 350 is 290 away but -10 only 30, so the result is 20.
void ClampLongitude(float* lon, float min, float max) {
    auto gap = [&](float x) { return x > max ? max - x : x < min ? min - x : 0.0f; };
    const float d = gap(*lon);
    if (d == 0) return;
    const float d2 = gap(*lon - 360.0f);
    if (std::fabs(d2) < std::fabs(d)) *lon = (*lon - 360.0f) + d2;
    else *lon += d;
}

// Works on the direction seen along the y axis, as a point in the x-z plane. The limit corners
// span two edges, and a point beyond one of them moves to its nearest point there. With limits of
// -30 to 30 in latitude and -20 to 20 in longitude, one edge lies at x = 0.171; latitude 60,
// longitude -90 maps to (0.866, 0), lands on (0.171, 0) and becomes latitude 9.8, longitude -90.
void ProjectToLimitEdges(float* lat, float* lon, float latMin, float latMax, float lonMin, float lonMax) {
    if (lonMin == lonMax) {
        *lon = lonMin;
        return;
    }
    // Beyond 90 degrees the sine falls again and a corner would fold back inward.
    if (latMin < -90) latMin = -90;
    if (latMax > 90) latMax = 90;
    auto image = [](float la, float lo) {
        const double a = la * DegreesToRadians, o = lo * DegreesToRadians;
        return Vec3(float(-std::sin(a) * std::sin(o)), 0, float(-std::sin(a) * std::cos(o)));
    };
    const Vec3 P = image(*lat, *lon);
    const Vec3 edges[2][2] = {{image(latMax, lonMin), image(latMin, lonMax)},
                              {image(latMax, lonMax), image(latMin, lonMin)}};
    for (const auto& edge : edges) {
        const Vec3 C1 = edge[0];
        const Vec3 E = edge[1] - C1;
        // Both factors are the same line test, for the centre and for P. A negative product means
        // the edge lies between them, so P is outside.
        const float side = (E.z * C1.x - E.x * C1.z) * (-E.x * (C1.z - P.z) + (C1.x - P.x) * E.z);
        if (side >= 0) continue;
        const float e2 = E.x * E.x + E.z * E.z;
        if (e2 == 0) continue;
        float t = ((P.x - C1.x) * E.x + (P.z - C1.z) * E.z) / e2;
        // The nearest point of the edge itself, inside the unit circle, so the latitude
        // stays a number.
        if (t < 0) t = 0;
        if (t > 1) t = 1;
        const Vec3 Q(C1.x + t * E.x, 0, C1.z + t * E.z);
        const double r2 = double(Q.x) * Q.x + double(Q.z) * Q.z;
        *lon = float(Atan2Degrees(-Q.x, -Q.z));
        *lat = float(Atan2Degrees(std::sqrt(r2), std::sqrt(r2 < 1.0 ? 1.0 - r2 : 0.0)));
        return;
    }
}

// The same direction can be written as (lat, lon) or as (-lat, lon + 180), so a longitude outside
// its range may fit in the other form. For latitude limits -60 to 60 and longitude limits -30 to
// 30, (40, 200) becomes (-40, 20) and needs no clamping.
void ApplyJointLimits(float* lat, float* lon, float latMin, float latMax, float lonMin, float lonMax) {
    // Moves a negative longitude to the turn a mostly positive range uses: for 90 to 270, -170
    // becomes 190, which is inside.
    if ((lonMin + lonMax) / 2 >= 0 && *lon < 0) *lon += 360.0f;
    auto flip = [](float l) { return l <= 180.0f ? l + 180.0f : l - 180.0f; };
    if (latMin < 0) {
        const float d0 = LongitudeOutside(*lon, lonMin, lonMax);
        if (d0 == 0) {
            ClampAngle(lat, latMin, latMax);
            return;
        }
        const float flipped = flip(*lon);
        const float d1 = LongitudeOutside(flipped, lonMin, lonMax);
        if (d1 == 0) {
            *lon = flipped;
            *lat = -*lat;
            ClampAngle(lat, latMin, latMax);
            return;
        }
        // Neither form fits, so the one nearer to the longitude range is used from here on.
        if (d1 < d0) {
            *lon = flipped;
            *lat = -*lat;
        }
        // The projection sees only the sine of the latitude, which cannot tell 120 from 60. Past
        // 90 the two angles are therefore clamped separately.
        if (std::fabs(*lat) <= 90) {
            ProjectToLimitEdges(lat, lon, latMin, latMax, lonMin, lonMax);
            ClampAngle(lat, latMin, latMax);
        } else {
            ClampAngle(lat, latMin, latMax);
            ClampLongitude(lon, lonMin, lonMax);
        }
        return;
    }
    // Without negative latitudes the flip still helps a narrow range: with latitude limits 0 to 90
    // and longitude limits -30 to 30, (20, 170) becomes (-20, 350) and is clamped to latitude 0.
    // The bone stops at the pole instead of swinging round to a longitude edge.
    if (lonMax - lonMin < 90) {
        const float flipped = flip(*lon);
        if (LongitudeOutside(flipped, lonMin, lonMax) == 0) {
            *lon = flipped;
            *lat = -*lat;
            ClampAngle(lat, latMin, latMax);
            return;
        }
    }
    ClampAngle(lat, latMin, latMax);
    ClampLongitude(lon, lonMin, lonMax);
}
