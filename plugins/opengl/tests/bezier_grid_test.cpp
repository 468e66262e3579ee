/*
 * Checks that the control points handed to OpenGL describe the same shapes as the program's own
 * Hermite mathematics. A block of four corners and eight tangents goes through
 * BuildPatchControlArray, and the resulting grid is compared with HermiteCoefficients along the
 * edges and with fixed rules inside. Spline segments go through BuildSegmentControlArray and are
 * compared with SegmentPiecePoints. No OpenGL context is needed, as the tests evaluate the Bezier
 * curves themselves.
 */
#include "plugins/opengl/bezier_grid.h"

#include <gtest/gtest.h>

#include "model/spline/control_point.h"
#include "model/spline/cubic_segment.h"
#include "model/spline/spline_draw.h"

namespace {

// Point i of a packed array; row r, column c of a patch grid is point 4 * r + c, so point 6 is row
// 1, column 2.
Vec3 At(const float* a, int i) { return Vec3(a[3 * i], a[3 * i + 1], a[3 * i + 2]); }

// The four weights add up to 1; at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
Vec3 Bezier(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, float t) {
    const float u = 1 - t;
    return a * (u * u * u) + b * (3 * t * u * u) + c * (3 * t * t * u) + d * (t * t * t);
}

void ExpectNear(const Vec3& want, const Vec3& got, const char* what) {
    EXPECT_NEAR(want.x, got.x, 1e-4f) << what;
    EXPECT_NEAR(want.y, got.y, 1e-4f) << what;
    EXPECT_NEAR(want.z, got.z, 1e-4f) << what;
}

// A curved patch: corners and tangents of no special shape.
void CurvedBlock(GaVec3 block[12]) {
    // The first row holds the corners V0 to V3, the other two the tangents V4 to V11.
    const float v[12][3] = {{0, 0, 0},  {3, 0.5f, 1}, {3.5f, 3, -1}, {-0.5f, 2.5f, 0.5f},
                            {2, 1, 0},  {0.5f, 3, 1}, {4, 0, 1},     {-1, 3, 0},
                            {3, -1, 2}, {1, 2, -2},   {3, 1, -1},    {0, 2, 1}};
    for (int i = 0; i < 12; ++i) block[i] = {v[i][0], v[i][1], v[i][2]};
}

Vec3 V(const GaVec3& g) { return Vec3(g.x, g.y, g.z); }

// The four edges of the Bezier surface are the program's Hermite edges: V0 to V1 with
// tangents V4, V8; V3 to V2 with V6, V10; V0 to V3 with V7, V11; V1 to V2 with V5, V9.
TEST(BezierGrid, EdgesAreTheHermiteEdgesOfThePatch) {
    GaVec3 block[12];
    CurvedBlock(block);
    float g[48];
    BuildPatchControlArray(block, true, g);
    const struct {
        int p0, p1, t0, t1;
        int grid[4];
    } edges[] = {{0, 1, 4, 8, {0, 1, 2, 3}},
                 {3, 2, 6, 10, {12, 13, 14, 15}},
                 {0, 3, 7, 11, {0, 4, 8, 12}},
                 {1, 2, 5, 9, {3, 7, 11, 15}}};
    for (const auto& e : edges) {
        Vec3 a, b, c, d;
        HermiteCoefficients(a, b, c, d, V(block[e.p0]), V(block[e.p1]), V(block[e.t0]), V(block[e.t1]));
        // Two cubics that agree at four values of t are the same curve, so five samples settle the
        // whole edge within the tolerance.
        for (int i = 0; i <= 4; ++i) {
            const float t = i * 0.25f;
            const Vec3 hermite = a * (t * t * t) + b * (t * t) + c * t + d;
            ExpectNear(hermite, Bezier(At(g, e.grid[0]), At(g, e.grid[1]), At(g, e.grid[2]), At(g, e.grid[3]), t),
                       "edge");
        }
    }
    // Inner points: parallelograms on the corners.
    ExpectNear(At(g, 1) + At(g, 4) - At(g, 0), At(g, 5), "g11");
    // This rule makes the mixed derivative at the corner zero: g12 = g02 + g13 - g03.
    ExpectNear(At(g, 2) + At(g, 7) - At(g, 3), At(g, 6), "g12");
    ExpectNear(At(g, 13) + At(g, 8) - At(g, 12), At(g, 9), "g21");
    ExpectNear(At(g, 14) + At(g, 11) - At(g, 15), At(g, 10), "g22");
}

TEST(BezierGrid, ClearedOrientationFlagMirrorsEachRow) {
    GaVec3 block[12];
    CurvedBlock(block);
    float kept[48], mirrored[48];
    BuildPatchControlArray(block, true, kept);
    BuildPatchControlArray(block, false, mirrored);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) ExpectNear(At(kept, 4 * r + 3 - c), At(mirrored, 4 * r + c), "mirror");
}

TEST(BezierGrid, ThreeSidedPatchCollapsesItsFirstColumn) {
    GaVec3 block[12];
    CurvedBlock(block);
    // Equal corners V0 and V3 mark the patch as three-sided. Their tangents V7 and V11 are not
    // zero, yet the whole column must sit on the corner.
    block[3] = block[0];
    float g[48];
    BuildPatchControlArray(block, true, g);
    ExpectNear(V(block[0]), At(g, 4), "g10");
    ExpectNear(V(block[0]), At(g, 8), "g20");
    // With the first column collapsed, the inner points next to it lie at one and two thirds of
    // the way from point 1 to point 13.
    ExpectNear(At(g, 1) + (At(g, 13) - At(g, 1)) * (1.0f / 3), At(g, 5), "g11");
    ExpectNear(At(g, 13) + (At(g, 1) - At(g, 13)) * (1.0f / 3), At(g, 9), "g21");
    ExpectNear(V(block[0]), At(g, 12), "g30");
}

TEST(BezierGrid, EvaluatorStepsDoubleEveryTwoLevels) {
    // The values follow 2 to the power of level / 2, cut to a whole number: level 5 gives 5.66, so
    // 5. Levels below 0 give 1 and those above 16 stay at 256.
    const int cases[][2] = {{-10, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 4}, {5, 5}, {6, 8}, {8, 16}, {16, 256}, {99, 256}};
    for (const auto& c : cases) EXPECT_EQ(c[1], PatchEvaluatorSteps(c[0])) << c[0];
}

// The curve runs from the next point back to the point and lies on the program's own
// drawing of the same segment.
TEST(BezierGrid, SegmentCurveFollowsTheProgramsDrawing) {
    // Position, incoming tangent and outgoing tangent, three floats each; the control points only
    // point into these arrays.
    float va[9] = {0, 0, 0, 3, 1, 0, -2, 2, 1};
    float vb[9] = {4, 1, -1, 1, -3, 2, 2, 0, 3};
    ControlPoint a{}, b{};
    a.vectors = va;
    a.inTangent = va + 3;
    a.outTangent = va + 6;
    b.vectors = vb;
    b.inTangent = vb + 3;
    b.outTangent = vb + 6;
    a.next = &b;
    b.prev = &a;
    float curve[16];
    ASSERT_TRUE(BuildSegmentControlArray(a, curve));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(1.0f, curve[4 * i + 3]);
    Vec3 drawn[kSegmentPieces + 1];
    SegmentPiecePoints(Transform(), &a, drawn);
    auto p = [&](int i) { return Vec3(curve[4 * i], curve[4 * i + 1], curve[4 * i + 2]); };
    // Comparing equal indices checks the direction as well as the shape.
    for (int i = 0; i <= kSegmentPieces; ++i)
        ExpectNear(drawn[i], Bezier(p(0), p(1), p(2), p(3), static_cast<float>(i) / kSegmentPieces), "segment");
    EXPECT_FALSE(BuildSegmentControlArray(b, curve));  // the last point of an open spline
}

}  // namespace
