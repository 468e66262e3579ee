/*
 * Derives the tangents of control points from their neighbours and evaluates the cubic that they
 * define. ComputeTangents drives the first part: BaseTangents writes raw In and Out vectors, then
 * either the plane constraint fixes an open end or alpha, gamma and magnitude shape both sides
 * about a common axis. Evaluation uses Bezier weights for a chosen parameter, or forward
 * differences for evenly spaced points. The latter needs ForwardDiffInit first, after which
 * ForwardDiffStep advances state.value point by point.
 */
#include "model/spline/cubic_segment.h"

#include <cmath>

void EvalCubicSegment(Vec3 p0, Vec3 t0, Vec3 t1, Vec3 p1, float t, Vec3& out) {
    const float u = 1.0f - t;
    const Vec3 b1 = p0 - t0 * kOneThird;
    const Vec3 b2 = p1 + t1 * kOneThird;
    out = p0 * (u * u * u) + b1 * (3.0f * t * u * u) + b2 * (3.0f * t * t * u) + p1 * (t * t * t);
}

void EvalCubicSegmentFull(Vec3 p0, Vec3 t0, Vec3 t1, Vec3 p1, float s, float t, Vec3& out1, Vec3& out2,
                          Vec3& out3, Vec3& out4) {
    const Vec3 b0 = p0;
    const Vec3 b1 = p0 + t0 * -kOneThird;
    const Vec3 b2 = p1 + t1 * kOneThird;
    const Vec3 b3 = p1;
    const float s1 = 1.0f - s;
    const float t1w = 1.0f - t;
    // Polar values of the cubic at (s,s,s), (s,s,t), (s,t,t), (t,t,t), summed B0..B3 in order.
    auto blend = [&](float w0, float w1, float w2, float w3) { return b0 * w0 + b1 * w1 + b2 * w2 + b3 * w3; };
    // Mixing s and t gives the inner Bezier points directly, without subdividing twice. With s = 0
    // and t = 0.5, out2 has the weights 0.5, 0.5, 0, 0, which is the midpoint of b0 and b1.
    out1 = blend(s1 * s1 * s1, 3 * s * s1 * s1, 3 * s * s * s1, s * s * s);
    out2 = blend(s1 * s1 * t1w, s1 * (t + s * (2 - 3 * t)), s * (2 * t + s * (1 - 3 * t)), s * s * t);
    out3 = blend(s1 * t1w * t1w, t1w * (2 * t + s * (1 - 3 * t)), t * (t + s * (2 - 3 * t)), s * t * t);
    out4 = blend(t1w * t1w * t1w, 3 * t * t1w * t1w, 3 * t * t * t1w, t * t * t);
}

void HermiteCoefficients(Vec3& a, Vec3& b, Vec3& c, Vec3& d, const Vec3& p0, const Vec3& p1, const Vec3& t0,
                         const Vec3& t1) {
    a = (p0 - p1) * 2.0f + t0 + t1;
    b = (p1 - p0) * 3.0f - t0 * 2.0f - t1;
    c = t0;
    d = p0;
}

void ForwardDiffSteps(short n, float out[5]) {
    if (n <= 0) n = 1;  // a step count of 0 would divide by zero
    const float h = static_cast<float>(1.0 / n);
    const float h2 = h * h;
    const float h3 = h2 * h;
    out[0] = h;
    out[1] = h2;
    out[2] = h3;
    // The third difference of a s^3 is 6 a h^3 and the second difference of b s^2 is 2 b h^2. For
    // n = 8 these factors are 0.01171875 and 0.03125.
    out[3] = 6.0f * h3;
    out[4] = 2.0f * h2;
}

void ForwardDiffInit(ForwardDiffState& state, const Vec3& p0, const Vec3& p1, const Vec3& t0, const Vec3& t1,
                     short n) {
    Vec3 a, b, c, d;
    HermiteCoefficients(a, b, c, d, p0, p1, t0, t1);
    float k[5];
    ForwardDiffSteps(n, k);
    state.value = d;
    // In one dimension with p0 = 0, p1 = 1, zero tangents and n = 2, first is 0.5, second 0 and
    // third -1.5; two steps then give 0.5 and 1.
    state.first = a * k[2] + b * k[1] + c * k[0];
    state.second = a * k[3] + b * k[4];
    state.third = a * k[3];
}

void ForwardDiffStep(ForwardDiffState& state) {
    // The order matters: each sum must use the next difference before that difference is itself
    // advanced.
    state.value += state.first;
    state.first += state.second;
    state.second += state.third;
}

void TransformControlPoint(const Transform& transform, ControlPoint* cp) {
    Vec3 p = cp->Position();
    TransformPoint(transform, &p);
    cp->SetPosition(p);
    Vec3 in = cp->In();
    TransformPoint(transform, &in);
    cp->SetIn(in - transform.t);
    Vec3 out = cp->Out();
    TransformPoint(transform, &out);
    cp->SetOut(out - transform.t);
}

// --- Tangents ---------------------------------------------------------------------------

void BaseTangents(ControlPoint* cp) {
    ControlPoint* prev = cp->prev;
    ControlPoint* next = cp->next;
    const Vec3 pos = cp->Position();
    if ((cp->flags & CP_SMOOTH) && prev && next) {
        Vec3 chord = prev->Position() - next->Position();
        const float length = chord.Normalize();
        // Neighbours at the same position give no chord direction, and length is a divisor below.
        if (length == 0) {
            cp->SetIn(Vec3());
            cp->SetOut(Vec3());
            return;
        }
        Vec3 toNext = pos - next->Position();
        Vec3 toPrev = prev->Position() - pos;
        const float l1 = toNext.Normalize();
        const float l2 = toPrev.Normalize();
        // The chord divided in the ratio of the two adjacent chord lengths.
        const float share = (l1 + l2) / length;
        // The two tangent lengths add up to the chord length, and the nearer neighbour gets the
        // shorter one. With distances of 3 to next and 4 to prev and a chord of 5, share is 1.4,
        // so In is about 2.14 long and Out about 2.86.
        cp->SetIn(chord * (l1 / share));
        cp->SetOut(chord * (l2 / share));
        return;
    }
    // Open ends come here even when smooth. A side without a neighbour copies the other side, so
    // the copies must follow these two assignments.
    if (next) cp->SetIn((pos - next->Position()) * 0.5f);
    if (prev) cp->SetOut((prev->Position() - pos) * 0.5f);
    if (!next && prev) cp->SetIn(cp->Out());
    if (!prev) cp->SetOut(cp->In());  // a lone point keeps its In tangent
}

Vec3 ComputeTangentAxes(const ControlPoint* cp) {
    const ControlPoint* prev = cp->prev;
    const ControlPoint* next = cp->next;
    const Vec3 pos = cp->Position();
    const Vec3 xAxis(1, 0, 0);
    if (prev && next) {
        // Both directions run backwards along the spline, so the product is normal to the bend and
        // as long as the sine of its angle. Neighbours in a straight line give a zero axis.
        const Vec3 a = (pos - next->Position()).Normalized();
        const Vec3 b = (prev->Position() - pos).Normalized();
        return CrossProduct(a, b);
    }
    if (prev) return CrossProduct(xAxis, (pos - prev->Position()).Normalized());
    if (next) return CrossProduct(xAxis, (pos - next->Position()).Normalized());
    return Vec3();
}

Vec3 TurnTowards(const Vec3& u, const Vec3& v, float angle) {
    // Bring the angle into [0, 360): outside that range whole degrees only.
    if (!std::isfinite(angle)) angle = 0;
    if (angle < 0) {
        // For example -30.7 becomes 330. An angle such as -0.5 truncates to zero and comes out as
        // exactly 360, which the test below folds back to 0.
        angle = std::fmod(std::trunc(angle), 360.0f) + 360.0f;
    } else if (angle > 360) {
        angle = std::fmod(std::trunc(angle), 360.0f);
    }
    if (angle == 360) angle = 0;
    Vec3 start, target;
    float within;
    if (angle < 90) {
        start = u;
        target = v;
        within = angle;
    } else if (angle < 180) {
        start = v;
        target = VectorNegate(u);
        within = angle - 90;
    } else if (angle < 270) {
        start = VectorNegate(u);
        target = VectorNegate(v);
        within = angle - 180;
    } else {
        start = VectorNegate(v);
        target = u;
        within = angle - 270;
    }
    Vec3 out = start;
    if (within != 0) {
        // The blend follows the straight line between the two directions. For perpendicular unit
        // vectors an angle of 30 goes a third of the way, which is a real turn of about 26.6
        // degrees.
        const float fraction = static_cast<float>(within * 0.011111111111111112);
        out = start + (target - start) * fraction;
    }
    out.Normalize();
    return out;
}

void ApplyTangentSettings(Vec3& tangent, float alpha, float gamma, float magnitude, const Vec3& axis) {
    Vec3 t = tangent;
    const float length = t.Normalize();
    if (length == 0) return;
    const Vec3 u = CrossProduct(axis, t);
    const Vec3 w = TurnTowards(t, axis, alpha);  // alpha turns out of the curve's plane
    t = TurnTowards(w, u, gamma);                // gamma turns within it
    tangent = t * (length * magnitude);
}

namespace {

// Inputs of the end-tangent constraint: the In tangents of the first two other members
// of the attach chain. False when the chain has fewer than two other members.
bool FindPlanePartners(ControlPoint* cp) {
    const float* found[2] = {nullptr, nullptr};
    int count = 0;
    ControlPoint* m = AttachChainHead(cp);
    for (int guard = 0; m && count < 2 && guard < 1 << 16; ++guard, m = m->attachNext) {
        if (m != cp && m->inTangent) found[count++] = m->inTangent;
    }
    cp->planeTangentP = found[0];
    cp->planeTangentQ = found[1];
    return count == 2;
}

Vec3 Load(const float* v) { return Vec3(v[0], v[1], v[2]); }

// Holds an open end's tangent in the plane of its two partners' tangents. False when the
// constraint cannot apply (fewer than two partners): the point is then shaped as usual.
bool ApplyTangentPlane(ControlPoint* cp) {
    if (!FindPlanePartners(cp)) return false;
    float* end = cp->next ? cp->inTangent : cp->outTangent;
    Vec3 e = Load(end);
    // A zero length means not yet captured. The first length is kept because ComputeTangents has
    // BaseTangents rewrite this tangent before coming here, and -1 marks the sign as undecided.
    if (cp->planeLength == 0) {
        cp->planeLength = std::sqrt(static_cast<float>(DotProduct(e, e)));
        cp->planeSign = -1.0f;
    }
    const Vec3 p = Load(cp->planeTangentP);
    const Vec3 q = Load(cp->planeTangentQ);
    const Vec3 n = CrossProduct(q, p);
    Vec3 v = CrossProduct(n, CrossProduct(e, n));  // the component of E in the plane
    v.Normalize();
    v = v * cp->planeLength;
    if (cp->planeSign == -1.0f) cp->planeSign = DotProduct(e, v) < 0 ? 1.0f : 0.0f;
    if (cp->planeSign != 0) v = VectorNegate(v);
    end[0] = v.x;
    end[1] = v.y;
    end[2] = v.z;
    return true;
}

}  // namespace

void ComputeTangents(ControlPoint* cp) {
    // Starting from fresh raw tangents keeps the turns from piling up when a point with neighbours
    // is updated repeatedly. An end held by the plane constraint returns before its alpha, gamma
    // and magnitude are applied.
    BaseTangents(cp);
    if ((cp->flags & CP_TANGENT_PLANE) && (!cp->next || !cp->prev) && ApplyTangentPlane(cp)) return;
    const Vec3 axis = ComputeTangentAxes(cp);
    Vec3 in = cp->In();
    ApplyTangentSettings(in, cp->alphaIn, cp->gammaIn, cp->magnitudeIn, axis);
    cp->SetIn(in);
    Vec3 out = cp->Out();
    ApplyTangentSettings(out, cp->alphaOut, cp->gammaOut, cp->magnitudeOut, axis);
    cp->SetOut(out);
}
