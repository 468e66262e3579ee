// The mathematics of one spline segment: tangents from the neighbours shaped by alpha,
// gamma and magnitude, the cubic between two points, and forward differencing.
//
// Tangents point backwards along the spline. The segment from A to B = A.next is the
// cubic with Bezier points A, A - A.inTangent/3, B + B.outTangent/3, B.
#pragma once

#include "foundation/math/transform.h"
#include "foundation/math/vec3.h"
#include "model/spline/control_point.h"

// Single-precision third used by every Bezier conversion.
constexpr float kOneThird = 0.33333334f;

// The point at t of the segment p0 -> p1 with tangents t0 (at p0) and t1 (at p1).
void EvalCubicSegment(Vec3 p0, Vec3 t0, Vec3 t1, Vec3 p1, float t, Vec3& out);

// The four Bezier points of the part of the segment between s and t, over its own 0..1.
void EvalCubicSegmentFull(Vec3 p0, Vec3 t0, Vec3 t1, Vec3 p1, float s, float t, Vec3& out1, Vec3& out2,
                          Vec3& out3, Vec3& out4);

// Hermite rows f(s) = a s^3 + b s^2 + c s + d with f(0) = p0, f(1) = p1, f'(0) = t0, f'(1) = t1.
void HermiteCoefficients(Vec3& a, Vec3& b, Vec3& c, Vec3& d, const Vec3& p0, const Vec3& p1, const Vec3& t0,
                         const Vec3& t1);

// Forward-difference state: value, first, second and third difference.
struct ForwardDiffState {
    Vec3 value;
    Vec3 first;
    Vec3 second;
    Vec3 third;
};

// h, h^2, h^3, 6h^3, 2h^2 with h = 1/n. n must be positive; n <= 0 is taken as 1.
void ForwardDiffSteps(short n, float out[5]);
// State of f at s = 0 for steps of 1/n.
void ForwardDiffInit(ForwardDiffState& state, const Vec3& p0, const Vec3& p1, const Vec3& t0, const Vec3& t1,
                     short n);
// One step: value += first, first += second, second += third.
void ForwardDiffStep(ForwardDiffState& state);

// Position through the whole transform; tangents through its 3x3 part only.
void TransformControlPoint(const Transform& transform, ControlPoint* cp);

// --- Tangents ---------------------------------------------------------------------------

// Recomputes cp's two tangents from its neighbours and its settings.
void ComputeTangents(ControlPoint* cp);
// The unshaped tangents (smooth chord split, or half chords).
void BaseTangents(ControlPoint* cp);
// The axis both sides of cp are turned about (not normalised; zero for a lone point).
Vec3 ComputeTangentAxes(const ControlPoint* cp);
// Turns T by alpha towards the axis, then by gamma within the plane, and scales it.
void ApplyTangentSettings(Vec3& tangent, float alpha, float gamma, float magnitude, const Vec3& axis);
// Quarter-by-quarter normalised blend from u towards v by an angle in degrees (not an
// exact rotation: exact at whole quarters). A full turn of 360 counts as 0.
Vec3 TurnTowards(const Vec3& u, const Vec3& v, float angle);
