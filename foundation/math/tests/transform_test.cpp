#include "foundation/math/transform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/math/tests/expect_vec.h"

namespace {

// Reference matrices in double, built here from the elementary turns, independently of
// the builders' closed forms.
struct M3 {
    double e[3][3];
};

M3 Mul(const M3& a, const M3& b) {
    M3 out{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++) out.e[i][j] += a.e[i][k] * b.e[k][j];
    return out;
}

double Rad(double degrees) { return degrees * 0.01745329237161969; }

M3 Rx(double d) {
    double c = std::cos(Rad(d)), s = std::sin(Rad(d));
    return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}
M3 Ry(double d) {
    double c = std::cos(Rad(d)), s = std::sin(Rad(d));
    return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
M3 Rz(double d) {
    double c = std::cos(Rad(d)), s = std::sin(Rad(d));
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

void ExpectRotation(const M3& expected, const Transform& T, const Vec3& translation) {
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_NEAR(expected.e[i][j], T.m[i][j], 2e-7) << "m" << i << j;
    EXPECT_EQ(translation, T.t);
}

Transform Rows(const M3& r, const Vec3& t) {
    Transform T;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) T.m[i][j] = static_cast<float>(r.e[i][j]);
    T.t = t;
    return T;
}

const Vec3 kAngles[] = {{0, 0, 0},      {90, 0, 0},      {0, 90, 0},   {0, 0, 90},      {30, -45, 60},
                        {-170, 10, 250}, {12.5f, 33, -71}, {180, 180, 0}, {45, 720, -360}, {-90, 90, 90}};

TEST(TransformTest, XzyBuilderIsRxRzRy) {
    const Vec3 position(1, -2, 3.5f);
    for (const Vec3& d : kAngles) {
        SCOPED_TRACE(testing::Message() << d.x << " " << d.y << " " << d.z);
        Transform T;
        MakeTransformXZY(&T, position, d);
        ExpectRotation(Mul(Rx(d.x), Mul(Rz(d.y), Ry(d.z))), T, position);
    }
}

TEST(TransformTest, YxyBuilderIsRyRxRyFromTheFirstTurn) {
    const Vec3 position(-4, 0, 2);
    for (const Vec3& d : kAngles) {
        SCOPED_TRACE(testing::Message() << d.x << " " << d.y << " " << d.z);
        Transform T;
        MakeTransformYXY(&T, position, d);
        ExpectRotation(Mul(Ry(d.y), Mul(Rx(d.x), Ry(d.z - d.y))), T, position);
        // With no tilt the two turns about Y add up to the third angle, whatever the second.
        MakeTransformYXY(&T, position, Vec3(0, d.y, d.z));
        ExpectRotation(Ry(d.z), T, position);
        // With no turns it is the plain tilt.
        MakeTransformYXY(&T, position, Vec3(d.x, 0, 0));
        ExpectRotation(Rx(d.x), T, position);
    }
}

TEST(TransformTest, BuildersMapPointsInTheirOrder) {
    struct Case {
        bool yxy;
        Vec3 degrees, in, out;
    };
    const Case cases[] = {
        {false, {0, 90, 0}, {1, 0, 0}, {0, 1, 0}},   // about Z: x to y
        {false, {90, 0, 0}, {0, 1, 0}, {0, 0, 1}},   // about X: y to z
        {false, {0, 0, 90}, {0, 0, 1}, {1, 0, 0}},   // about Y: z to x
        {false, {90, 0, 90}, {1, 0, 0}, {0, 1, 0}},  // Y first (x to -z), then X (-z to y)
        {false, {0, 90, 90}, {0, 0, 1}, {0, 1, 0}},  // Y first (z to x), then Z (x to y)
        {false, {90, 90, 0}, {1, 0, 0}, {0, 0, 1}},  // Z first (x to y), then X (y to z)
        {true, {0, 90, 90}, {0, 0, 1}, {1, 0, 0}},   // no tilt: one turn of 90 about Y
        {true, {90, 0, 0}, {0, 1, 0}, {0, 0, 1}},    // tilt about X
        {true, {90, 90, 90}, {0, 1, 0}, {1, 0, 0}},  // tilt y to z, then the turn about Y: z to x
        {true, {90, 90, 0}, {1, 0, 0}, {0, -1, 0}},  // Ry(-90): x to z, tilt z to -y, Ry(90) keeps -y
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.yxy << " " << c.degrees.x << " " << c.degrees.y << " " << c.degrees.z);
        Transform T;
        (c.yxy ? MakeTransformYXY : MakeTransformXZY)(&T, Vec3(10, 20, 30), c.degrees);
        Vec3 p = c.in;
        TransformPoint(T, &p);
        ExpectVec(c.out + Vec3(10, 20, 30), p, 1e-5f);
    }
}

TEST(TransformTest, DegreesUseTheProgramsOwnConstant) {
    // 90 * 0.01745329237161969 falls 1.335e-8 short of pi/2, so cos is not ~6e-17 but this.
    const double expected = std::cos(90 * 0.01745329237161969);
    EXPECT_NEAR(1.3349e-8, expected, 1e-12);
    Transform T;
    MakeTransformXZY(&T, ZeroVector, Vec3(90, 0, 0));
    EXPECT_EQ(static_cast<float>(expected), T.m[1][1]);
    EXPECT_EQ(0.01745329237161969, DegreesToRadians);
}

TEST(TransformTest, TransformPointRotatesThenTranslates) {
    const M3 r = Mul(Rx(20), Mul(Rz(-35), Ry(110)));
    const Vec3 t(1, 2, 3);
    const Transform T = Rows(r, t);
    const Vec3 points[] = {{0, 0, 0}, {1, 0, 0}, {-2.5f, 4, 7}};
    for (const Vec3& p : points) {
        double q[3] = {p.x, p.y, p.z};
        double after[3], before[3];
        for (int i = 0; i < 3; i++) {
            double rot = 0, pre = 0;
            for (int j = 0; j < 3; j++) {
                rot += T.m[i][j] * q[j];
                pre += T.m[i][j] * (q[j] + t[j]);
            }
            after[i] = rot + t[i];
            before[i] = pre;
        }
        Vec3 v = p, w = p;
        TransformPoint(T, &v);
        TransformPointPreTranslate(T, &w);
        ExpectVec(Vec3(after[0], after[1], after[2]), v, 1e-6f);
        ExpectVec(Vec3(before[0], before[1], before[2]), w, 1e-6f);
    }
    // The origin goes to the translation, or to the rotated translation.
    const Transform quarterZ = Rows({{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}, t);
    Vec3 origin;
    TransformPoint(quarterZ, &origin);
    EXPECT_EQ(Vec3(1, 2, 3), origin);
    origin = ZeroVector;
    TransformPointPreTranslate(quarterZ, &origin);
    EXPECT_EQ(Vec3(-2, 1, 3), origin);
}

TEST(TransformTest, TransposeUndoesARotation) {
    Transform T, back;
    MakeTransformXZY(&T, Vec3(5, 6, 7), Vec3(25, -60, 140));
    TransposeTransform(T, &back);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_EQ(T.m[j][i], back.m[i][j]);
    EXPECT_EQ(ZeroVector, back.t);
    const Vec3 p(1.5f, -2, 0.25f);
    Vec3 q = p;
    T.t = ZeroVector;
    TransformPoint(T, &q);
    TransformPoint(back, &q);
    ExpectVec(p, q, 1e-6f);
    // Transposing in place works as well.
    Transform same = T;
    TransposeTransform(same, &same);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_EQ(back.m[i][j], same.m[i][j]);
}

TEST(TransformTest, ScaleColumnsAndUnscaleRows) {
    Transform T;
    MakeTransformXZY(&T, Vec3(1, 2, 3), Vec3(10, 20, 30));
    const Transform R = T;
    const Vec3 scale(2, -0.5f, 4);
    ScaleTransformColumns(scale, &T);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_EQ(R.m[i][j] * scale[j], T.m[i][j]);
    EXPECT_EQ(R.t, T.t);
    // The scale acts on the point before the rotation.
    Vec3 p(1, 1, 1), q = VectorMultiply(Vec3(1, 1, 1), scale);
    TransformPoint(T, &p);
    TransformPoint(R, &q);
    ExpectVec(q, p, 1e-6f);

    // Rows divided by the scale; a flat component multiplies its row by 1e8 instead.
    struct Case {
        Vec3 scale;
        double factor[3];
    };
    const Case cases[] = {
        {{2, 4, 0.5f}, {0.5, 0.25, 2}},
        {{0.0f, 1, -0.0f}, {1e8, 1, 1e8}},
        {{-2, 0, 1}, {-0.5, 1e8, 1}},
    };
    for (const Case& c : cases) {
        T = R;
        UnscaleTransformRows(c.scale, &T);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                EXPECT_FLOAT_EQ(static_cast<float>(R.m[i][j] * c.factor[i]), T.m[i][j]) << i << j;
        EXPECT_EQ(R.t, T.t);
    }
}

TEST(Transform, InvertTransformUndoesTurnScaleAndMove) {
    Transform T;
    MakeTransformXZY(&T, Vec3(5, -3, 12), Vec3(30, -45, 110));
    ScaleTransformColumns(Vec3(2, 0.5f, 3), &T);
    Transform inverse;
    ASSERT_TRUE(InvertTransform(T, &inverse));
    for (Vec3 p : {Vec3(0, 0, 0), Vec3(1, 2, 3), Vec3(-40, 7, 0.25f)}) {
        Vec3 q = p;
        TransformPoint(T, &q);
        TransformPoint(inverse, &q);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(q[k], p[k], 1e-4) << k;
    }
    // A flattening transform has no inverse: the identity comes back.
    Transform flat;
    flat.m[2][2] = 0;
    flat.t = Vec3(1, 1, 1);
    EXPECT_FALSE(InvertTransform(flat, &inverse));
    EXPECT_EQ(inverse.t, Vec3());
    EXPECT_EQ(inverse.m[2][2], 1);
}

TEST(DirectionToAngles, ElevationAndHeadingOfADirection) {
    const struct {
        Vec3 direction, angles;
    } cases[] = {
        {Vec3(0, 1, 0), Vec3(90, 0, 0)},   {Vec3(0, 2, 0), Vec3(90, 0, 0)},  {Vec3(1, 0, 0), Vec3(0, 0, -90)},
        {Vec3(-1, 0, 0), Vec3(0, 0, 90)},  {Vec3(0, 0, -1), Vec3(0, 0, 0)},  {Vec3(0, -3, 0), Vec3(-90, 0, 0)},
        {Vec3(0, 0, 0), Vec3(0, 0, 0)},
    };
    for (const auto& c : cases) {
        const Vec3 a = DirectionToAngles(c.direction);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(c.angles[k], a[k], 1e-3) << c.direction.x << " " << c.direction.y << " " << c.direction.z;
    }
}

}  // namespace
