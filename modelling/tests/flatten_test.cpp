// The flattened view: a fixture segment unrolled around the view's vertical axis, compared
// with positions worked out by hand, and brought back from its model afterwards.
#include "modelling/flatten.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/segment/edit_state.h"
#include "model/segment/segment_file.h"
#include "model/spline/spline_list.h"
#include "modelling/tests/test_segment.h"

namespace {

constexpr float kPi = 3.14159265f;

std::string Data(const char* name) { return std::string(KX_TEST_DATA) + "/" + name; }

TEST(Flatten, FixtureSegmentUnrollsToHandComputedPositions) {
    // Seven points, every one 2 units from the origin: the mean radius is 2.
    Segment segment;
    ASSERT_EQ(1, LoadSegmentModel(&segment, Data("flatten_ring.seg")));
    segment.editState = new EditState;
    const Transform front;  // the front view looks down -z with no turn
    EXPECT_NEAR(2.0f, UnrollWorkingSplines(&segment, front), 1e-6);
    EXPECT_TRUE(segment.editState->flags & EDIT_UNROLLED);

    const struct {
        float x, y, z;
    } expected[] = {
        {0, 0, 0},                     // on +z: no arc, z - R
        {kPi, 0, -2},                  // on +x: a quarter turn, a R
        {2 * kPi, 0, -4},              // on -z: half a turn, x not negative
        {-kPi, 0, -2},                 // on -x: the other side
        {kPi, 2, -2},                  // on the vertical axis: a quarter turn, z = -R
        {2 * 0.6435011f, 0, -0.4f},    // (1.2, 0, 1.6): acos(0.8) R
        {-2 * 2.4980915f, 0, -3.6f},   // (-1.2, 0, -1.6): -acos(-0.8) R
    };
    const std::vector<Vec3> unrolled = Positions(segment.workingSplines);
    ASSERT_EQ(7u, unrolled.size());
    for (std::size_t i = 0; i < unrolled.size(); ++i) {
        EXPECT_NEAR(expected[i].x, unrolled[i].x, 1e-5) << i;
        EXPECT_NEAR(expected[i].y, unrolled[i].y, 1e-6) << i;
        EXPECT_NEAR(expected[i].z, unrolled[i].z, 1e-6) << i;
    }
    // The model splines never move; the next update brings the working splines back.
    ExpectSamePositions(Positions(*segment.ModelSplines()),
                        {Vec3(0, 0, 2), Vec3(2, 0, 0), Vec3(0, 0, -2), Vec3(-2, 0, 0), Vec3(0, 2, 0),
                         Vec3(1.2f, 0, 1.6f), Vec3(-1.2f, 0, -1.6f)});
    EXPECT_TRUE(RestoreUnrolledSplines(&segment));
    EXPECT_FALSE(segment.editState->flags & EDIT_UNROLLED);
    ExpectSamePositions(Positions(segment.workingSplines), Positions(*segment.ModelSplines()));
    EXPECT_FALSE(RestoreUnrolledSplines(&segment));
    // Unrolling again starts from the model positions, never from unrolled ones.
    UnrollWorkingSplines(&segment, front);
    EXPECT_NEAR(expected[5].x, Positions(segment.workingSplines)[5].x, 1e-5);
}

TEST(Flatten, ViewTransformTurnsPointsBeforeTheyUnroll) {
    // The right view turns +x towards the viewer: a point on +x is then straight ahead.
    ModelBuilder b;
    b.AddSpline({Vec3(3, 1, 0), Vec3(-3, 1, 0)});
    b.AttachCoincident();
    TestSegment t(b);
    Transform right;
    right.m[0][0] = 0;
    right.m[0][2] = -1;
    right.m[2][0] = 1;
    right.m[2][2] = 0;
    const float radius = UnrollWorkingSplines(&t.segment, right);
    EXPECT_NEAR(std::sqrt(10.0f), radius, 1e-5);
    const std::vector<Vec3> p = Positions(t.segment.workingSplines);
    EXPECT_NEAR(0, p[0].x, 1e-6);
    EXPECT_NEAR(3 - radius, p[0].z, 1e-5);
    EXPECT_NEAR(kPi * radius, p[1].x, 1e-4);
    EXPECT_NEAR(-3 - radius, p[1].z, 1e-5);
}

TEST(Flatten, MirroredPointsGetOppositeArcsAndACircleSpreadsOverAWholeTurn) {
    const float r = 5;
    Vec3 left(-3, 0.5f, 4), mirrored(3, 0.5f, 4);
    UnrollPoint(&left, r);
    UnrollPoint(&mirrored, r);
    EXPECT_EQ(-left.x, mirrored.x);
    EXPECT_EQ(left.z, mirrored.z);
    for (int k = -7; k <= 7; ++k) {
        const float a = k * kPi / 8;
        Vec3 p(r * std::sin(a), 0, r * std::cos(a));
        UnrollPoint(&p, r);
        EXPECT_NEAR(a * r, p.x, 1e-4) << k;
        EXPECT_NEAR(r * std::cos(a) - r, p.z, 1e-5) << k;
    }
    // An empty model unrolls nothing and has no radius.
    Segment empty;
    empty.editState = new EditState;
    EXPECT_EQ(0.0f, UnrollWorkingSplines(&empty, Transform()));
}

}  // namespace
