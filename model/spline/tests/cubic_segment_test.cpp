#include "model/spline/cubic_segment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/spline/tests/spline_fixtures.h"

namespace {

void ExpectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

struct D3 {
    double x, y, z;
};
D3 Lerp(const D3& a, const D3& b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
D3 ToD(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 ToF(const D3& v) { return Vec3(float(v.x), float(v.y), float(v.z)); }

// The Bezier points of the segment A -> B by the tangent convention, in double.
std::vector<D3> BezierOf(const Vec3& a, const Vec3& aIn, const Vec3& bOut, const Vec3& b) {
    return {ToD(a), {a.x - aIn.x / 3.0, a.y - aIn.y / 3.0, a.z - aIn.z / 3.0},
            {b.x + bOut.x / 3.0, b.y + bOut.y / 3.0, b.z + bOut.z / 3.0}, ToD(b)};
}

// De Casteljau in double: the reference every evaluation is checked against.
D3 DeCasteljau(std::vector<D3> p, double t) {
    for (int level = 3; level > 0; --level)
        for (int i = 0; i < level; ++i) p[i] = Lerp(p[i], p[i + 1], t);
    return p[0];
}

struct Segment {
    Vec3 a, aIn, bOut, b;
};
const Segment kSegments[] = {
    {Vec3(0, 0, 0), Vec3(-3, 0, 0), Vec3(-3, 0, 0), Vec3(3, 0, 0)},
    {Vec3(1, 2, 3), Vec3(-4, 6, 1), Vec3(2, -5, 7), Vec3(-2, 8, 0.5f)},
    {Vec3(100, -50, 25), Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(-40, 10, 90)},
};

TEST(CubicSegment, EvaluationMatchesBezierPoints) {
    for (const Segment& s : kSegments) {
        const std::vector<D3> bezier = BezierOf(s.a, s.aIn, s.bOut, s.b);
        for (float t : {0.0f, 0.125f, 0.3f, 0.5f, 0.77f, 1.0f}) {
            Vec3 out;
            EvalCubicSegment(s.a, s.aIn, s.bOut, s.b, t, out);
            ExpectNear(out, ToF(DeCasteljau(bezier, t)), 1e-4f);
        }
        // The part from s to t has the Bezier points of the same curve taken over s..t.
        for (float from : {0.0f, 0.25f, 0.6f}) {
            for (float to : {from, 0.5f, 1.0f}) {
                if (to < from) continue;
                Vec3 o1, o2, o3, o4;
                EvalCubicSegmentFull(s.a, s.aIn, s.bOut, s.b, from, to, o1, o2, o3, o4);
                const std::vector<D3> part = {ToD(o1), ToD(o2), ToD(o3), ToD(o4)};
                for (double u : {0.0, 0.4, 1.0})
                    ExpectNear(ToF(DeCasteljau(part, u)), ToF(DeCasteljau(bezier, from + u * (to - from))), 1e-3f);
                // Its start tangent by the convention: 3 (out1 - out2) = (to - from) times the derivative.
                if (from == 0.0f && to == 1.0f) {
                    ExpectNear(o1, s.a);
                    ExpectNear(o2, ToF(bezier[1]));
                    ExpectNear(o3, ToF(bezier[2]));
                    ExpectNear(o4, s.b);
                }
                if (from == 0.0f) {
                    Vec3 at;
                    EvalCubicSegment(s.a, s.aIn, s.bOut, s.b, to, at);
                    ExpectNear(o4, at, 1e-4f);
                }
            }
        }
    }
}

TEST(ForwardDiff, StepsWalkTheHermiteCurve) {
    float k[5];
    ForwardDiffSteps(4, k);
    EXPECT_EQ(k[0], 0.25f);
    EXPECT_EQ(k[1], 0.0625f);
    EXPECT_EQ(k[2], 0.015625f);
    EXPECT_EQ(k[3], 0.09375f);
    EXPECT_EQ(k[4], 0.125f);
    ForwardDiffSteps(0, k);  // refused count: one step, no division by zero
    EXPECT_EQ(k[0], 1.0f);

    // Drawing steps a segment from B back to A: the same curve as the Bezier form, reversed.
    for (const Segment& s : kSegments) {
        ForwardDiffState state;
        ForwardDiffInit(state, s.b, s.a, s.bOut, s.aIn, 8);
        const std::vector<D3> bezier = BezierOf(s.a, s.aIn, s.bOut, s.b);
        ExpectNear(state.value, s.b);
        for (int step = 1; step <= 8; ++step) {
            ForwardDiffStep(state);
            ExpectNear(state.value, ToF(DeCasteljau(bezier, 1.0 - step / 8.0)), 1e-3f);
        }
        ExpectNear(state.value, s.a, 1e-3f);
    }
}

struct TangentCase {
    const char* name;
    std::vector<Vec3> points;  // the spline, open
    int at;                    // the point whose tangents are computed
    bool smooth;
    Vec3 in, out;
};

TEST(Tangents, BaseRules) {
    const TangentCase cases[] = {
        {"smooth, even, in line", {Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(4, 0, 0)}, 1, true, Vec3(-2, 0, 0),
         Vec3(-2, 0, 0)},
        // chord (0,0,0)-(3,4,0) = length 5 split by the chord lengths 2 and 3.
        {"smooth, uneven", {Vec3(0, 0, 0), Vec3(0, 2, 0), Vec3(3, 4, 0)}, 1, true,
         Vec3(-3, -4, 0) * (3.6056f / (2 + 3.6056f)), Vec3(-3, -4, 0) * (2 / (2 + 3.6056f))},
        {"smooth, neighbours coincide", {Vec3(1, 1, 1), Vec3(5, 0, 0), Vec3(1, 1, 1)}, 1, true, Vec3(), Vec3()},
        {"peaked", {Vec3(0, 0, 0), Vec3(2, 2, 0), Vec3(4, 0, 0)}, 1, false, Vec3(-1, 1, 0), Vec3(-1, -1, 0)},
        {"open start", {Vec3(0, 0, 0), Vec3(4, 2, 0)}, 0, true, Vec3(-2, -1, 0), Vec3(-2, -1, 0)},
        {"open end", {Vec3(0, 0, 0), Vec3(4, 2, 0)}, 1, true, Vec3(-2, -1, 0), Vec3(-2, -1, 0)},
    };
    for (const TangentCase& c : cases) {
        SCOPED_TRACE(c.name);
        ControlPoint* first = nullptr;
        ControlPoint* last = nullptr;
        for (const Vec3& p : c.points) {
            last = InsertControlPoint(last, p);
            if (!first) first = last;
        }
        ControlPoint* cp = first;
        for (int i = 0; i < c.at; ++i) cp = cp->next;
        if (!c.smooth) cp->flags &= ~CP_SMOOTH;
        ComputeTangents(cp);
        ExpectNear(cp->In(), c.in, 1e-3f);
        ExpectNear(cp->Out(), c.out, 1e-3f);
        FreeSpline(first);
    }
    // A lone point keeps its In tangent and copies it.
    ControlPoint* lone = InsertControlPoint(nullptr, Vec3(1, 1, 1));
    lone->SetIn(Vec3(1, 2, 3));
    ComputeTangents(lone);
    ExpectNear(lone->In(), Vec3(1, 2, 3));
    ExpectNear(lone->Out(), Vec3(1, 2, 3));
    FreeControlPoint(lone);
}

TEST(Tangents, EvenlySpacedSmoothPointsGiveThirds) {
    ControlPoint* first = MakeSpline({0, 3, 6, 9}, false);
    ControlPoint* mid = first->next;
    ControlPoint* end = mid->next;
    ExpectNear(mid->In(), Vec3(-3, 0, 0));
    ExpectNear(mid->Out(), Vec3(-3, 0, 0));
    const std::vector<D3> bezier = BezierOf(mid->Position(), mid->In(), end->Out(), end->Position());
    EXPECT_NEAR(bezier[1].x, 4.0, 1e-5);
    EXPECT_NEAR(bezier[2].x, 5.0, 1e-5);
    FreeSpline(first);
}

TEST(Tangents, TurnTowardsIsAQuarterWiseBlend) {
    const Vec3 u(1, 0, 0), v(0, 1, 0);
    const float h = std::sqrt(0.5f);
    struct Case {
        float angle;
        Vec3 expected;
    };
    const Case cases[] = {
        {0, u},
        {45, Vec3(h, h, 0)},
        // A blend, not a rotation: 30 degrees is a third of the way, then normalised.
        {30, Vec3(2.0f / 3, 1.0f / 3, 0) * (1 / std::sqrt(5.0f / 9))},
        {90, v},
        {180, Vec3(-1, 0, 0)},
        {270, Vec3(0, -1, 0)},
        {360, u},
        {-90, Vec3(0, -1, 0)},
        {-90.5f, Vec3(0, -1, 0)},  // whole degrees below 0
        {-0.5f, u},
        {450.7f, v},               // whole degrees above 360
        {359.5f, Vec3(89.5f / 90, -0.5f / 90, 0).Normalized()},  // fractions kept inside 0..360
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        ExpectNear(TurnTowards(u, v, c.angle), c.expected, 1e-5f);
    }
    ExpectNear(TurnTowards(u, v, NAN), u);
}

TEST(Tangents, SettingsShapeATangent) {
    const Vec3 axis(0, 0, 2);  // not normalised: its length does not matter to alpha 90
    Vec3 t(3, 4, 0);
    ApplyTangentSettings(t, 0, 0, 1, axis);
    EXPECT_EQ(t, Vec3(3, 4, 0));
    ApplyTangentSettings(t, 90, 0, 1, axis);
    ExpectNear(t, Vec3(0, 0, 5));
    Vec3 a(3, 4, 0), b(3, 4, 0);
    ApplyTangentSettings(a, 360, 0, 1, axis);
    ApplyTangentSettings(b, 0, 0, 1, axis);
    ExpectNear(a, b);
    Vec3 g(2, 0, 0);
    ApplyTangentSettings(g, 0, 90, 2, Vec3(0, 0, 1));  // gamma turns within the plane
    ExpectNear(g, Vec3(0, 4, 0));
    Vec3 zero;
    ApplyTangentSettings(zero, 45, 45, 3, axis);
    EXPECT_EQ(zero, Vec3());
}

TEST(Tangents, EndTangentHeldInThePartnersPlane) {
    // An open end at the origin with two partner points whose In tangents span the x-y plane.
    ControlPoint* end = MakeSpline({0, 0}, false);
    end->next->SetPosition(Vec3(0, 3, 4));
    ControlPoint* p = MakeSpline({0, 1}, false);
    ControlPoint* q = MakeSpline({0, 1}, false);
    p->next->SetPosition(Vec3(-2, 0, 0));
    q->next->SetPosition(Vec3(0, -2, 0));
    ComputeTangents(p);
    ComputeTangents(q);
    AttachPoint(end, p);
    AttachPoint(end, q);
    end->flags |= CP_TANGENT_PLANE;
    end->alphaIn = 45;  // skipped while the constraint holds
    ComputeTangents(end);
    // E = (0,-3,-4)/2 with length 2.5; its part in the plane is (0,-1.5,0), scaled to 2.5.
    EXPECT_EQ(end->planeLength, 2.5f);
    EXPECT_EQ(end->planeSign, 0.0f);
    ExpectNear(end->In(), Vec3(0, -2.5f, 0));
    // Measured once: a later move keeps the stored length.
    end->next->SetPosition(Vec3(0, 30, 40));
    ComputeTangents(end);
    ExpectNear(end->In(), Vec3(0, -2.5f, 0));
    // With one partner gone the constraint cannot hold: ordinary shaping instead.
    DetachPoint(q);
    ComputeTangents(end);
    EXPECT_NE(end->In(), Vec3(0, -2.5f, 0));
    DetachPoint(p);
    for (ControlPoint* s : {end, p, q}) FreeSpline(s);
}

TEST(Tangents, TransformMovesPositionsButNotDirections) {
    ControlPoint* cp = InsertControlPoint(nullptr, Vec3(1, 0, 0));
    cp->SetIn(Vec3(1, 0, 0));
    cp->SetOut(Vec3(0, 1, 0));
    Transform t;
    t.m[0][0] = 0;
    t.m[0][1] = -1;
    t.m[1][0] = 1;
    t.m[1][1] = 0;  // a quarter turn about z
    t.t = Vec3(10, 20, 30);
    TransformControlPoint(t, cp);
    ExpectNear(cp->Position(), Vec3(10, 21, 30));
    ExpectNear(cp->In(), Vec3(0, 1, 0));
    ExpectNear(cp->Out(), Vec3(-1, 0, 0));
    FreeControlPoint(cp);
}

}  // namespace
