#include "foundation/math/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/math/matrix3.h"
#include "foundation/math/tests/expect_vec.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void ExpectQuat(const Quaternion& expected, const Quaternion& actual, float tolerance) {
    ExpectVec(expected.v, actual.v, tolerance);
    EXPECT_NEAR(expected.w, actual.w, tolerance);
}

void ExpectMatrix(const Matrix3& expected, const Matrix3& actual, float tolerance) {
    for (int i = 0; i < 3; i++) ExpectVec(expected.row[i], actual.row[i], tolerance);
}

// Rodrigues' formula in double: the turn by angle radians about the unit axis n, acting on
// column vectors.
Matrix3 AxisAngleMatrix(const Vec3& n, double angle) {
    double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    double x = n.x, y = n.y, z = n.z;
    auto f = [](double a, double b, double d) {
        return Vec3(static_cast<float>(a), static_cast<float>(b), static_cast<float>(d));
    };
    return Matrix3(f(c + k * x * x, k * x * y - s * z, k * x * z + s * y),
                   f(k * x * y + s * z, c + k * y * y, k * y * z - s * x),
                   f(k * x * z - s * y, k * y * z + s * x, c + k * z * z));
}

struct Turn {
    Vec3 axis;  // unit
    double angle;
};
const Turn kTurns[] = {
    {{1, 0, 0}, 0.3},        {{0, 1, 0}, -1.2},        {{0, 0, 1}, kPi / 2},     {{1, 0, 0}, kPi},
    {{0, 1, 0}, kPi},        {{0, 0, 1}, kPi},          {{0.26726124f, 0.5345225f, 0.80178374f}, 2.9},
    {{0.8f, -0.6f, 0}, 3.0}, {{0, 0.6f, -0.8f}, 2.5},   {{-0.57735026f, 0.57735026f, 0.57735026f}, 1.7},
};

TEST(QuaternionTest, MatrixOfAQuaternionIsItsTurn) {
    for (const Turn& t : kTurns) {
        SCOPED_TRACE(testing::Message() << t.axis.x << " " << t.axis.y << " " << t.axis.z << " " << t.angle);
        const Quaternion q(static_cast<float>(t.angle), t.axis);
        const Matrix3 expected = AxisAngleMatrix(t.axis, t.angle);
        ExpectMatrix(expected, Matrix3(q), 1e-6f);
        // The quaternion's scale is removed.
        ExpectMatrix(expected, Matrix3(q * 3.0f), 1e-6f);
        // Turning a vector by the quaternion agrees with the matrix.
        Vec3 turned;
        RotateVector(&turned, q * 0.5f, Vec3(1, -2, 0.5f));
        ExpectVec(expected * Vec3(1, -2, 0.5f), turned, 1e-5f);
    }
    // Zero and pure-scalar quaternions give the identity.
    EXPECT_TRUE(Matrix3::Equal(Matrix3(), Matrix3(Quaternion(Vec3(0, 0, 0), 0))));
    EXPECT_TRUE(Matrix3::Equal(Matrix3(), Matrix3(Quaternion(2.0f))));
    // A quarter turn about Z carries x to y, as the transform builders do.
    ExpectVec(Vec3(0, 1, 0), Matrix3(Quaternion(static_cast<float>(kPi / 2), Vec3(0, 0, 1))) * Vec3(1, 0, 0),
              1e-7f);
}

TEST(QuaternionTest, QuaternionOfAMatrix) {
    for (const Turn& t : kTurns) {
        SCOPED_TRACE(testing::Message() << t.axis.x << " " << t.axis.y << " " << t.axis.z << " " << t.angle);
        const Quaternion q(static_cast<float>(t.angle), t.axis);
        Quaternion back(AxisAngleMatrix(t.axis, t.angle));
        // q and -q are the same turn.
        if (back.w * q.w + DotProduct(back.v, q.v) < 0) back = back * -1.0f;
        ExpectQuat(q, back, 2e-6f);
    }
    struct Case {
        Matrix3 m;
        Quaternion q;
    };
    const Case cases[] = {
        {Matrix3(), {{0, 0, 0}, 1}},                                    // trace branch
        {Matrix3(0.0f), {{0, 0, 0}, 0.5f}},                             // trace exactly 0 is non-negative
        {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{1, 0, 0}, 0}},          // half turn about X: i = 0
        {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{0, 1, 0}, 0}},          // i = 1
        {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, 0}},          // i = 2
        {{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{0.70710677f, 0, 0}, 0}},  // ties keep the lower index
        {{{-1, 0, 0}, {0, -0.5f, 0}, {0, 0, -0.5f}}, {{0, 0.70710677f, 0}, 0}},  // m11 = m22: i = 1
    };
    for (const Case& c : cases) ExpectQuat(c.q, Quaternion(c.m), 1e-7f);
}

TEST(QuaternionTest, HamiltonProduct) {
    const Quaternion i(Vec3(1, 0, 0), 0), j(Vec3(0, 1, 0), 0), k(Vec3(0, 0, 1), 0);
    ExpectQuat(k, i * j, 0);
    ExpectQuat(k * -1.0f, j * i, 0);
    ExpectQuat(i, j * k, 0);
    ExpectQuat(Quaternion(-1.0f), i * i, 0);
    const Quaternion q(Vec3(0.1f, -0.7f, 0.3f), 0.6f);
    ExpectQuat(q, Quaternion(1.0f) * q, 0);
    ExpectQuat(q, q * Quaternion(1.0f), 0);
    const Quaternion quarterZ(static_cast<float>(kPi / 2), Vec3(0, 0, 1));
    ExpectQuat(Quaternion(Vec3(0, 0, 1), 0), quarterZ * quarterZ, 1e-7f);
    // The product composes turns as matrices do: a * b turns by b first.
    for (const Turn& ta : kTurns) {
        const Quaternion a(static_cast<float>(ta.angle), ta.axis);
        const Quaternion b(1.1f, Vec3(0.6f, 0, 0.8f));
        ExpectMatrix(Matrix3(a) * Matrix3(b), Matrix3(a * b), 2e-6f);
    }
}

TEST(QuaternionTest, NormConjugateInverse) {
    const Quaternion q(Vec3(1, 2, -2), 4);
    EXPECT_EQ(25.0f, q.Norm());
    ExpectQuat(Quaternion(Vec3(0.04f, 0.08f, -0.08f), 0.16f), q.DivideByNorm(), 1e-8f);
    ExpectQuat(Quaternion(Vec3(-1, -2, 2), 4), q.Conjugate(), 0);
    ExpectQuat(Quaternion(1.0f), q * q.Inverse(), 1e-7f);
    ExpectQuat(Quaternion(Vec3(2, 4, -4), 8), q + q, 0);
    ExpectQuat(Quaternion(Vec3(0.5f, 1, -1), 2), q / 2.0f, 0);
    ExpectQuat(Quaternion(Vec3(2, 4, -4), 8), 2.0f * q, 0);
    // The zero quaternion has no inverse; it stays zero instead of turning into NaNs.
    const Quaternion zero(Vec3(0, 0, 0), 0);
    ExpectQuat(zero, zero.Inverse(), 0);
    ExpectQuat(zero, zero.DivideByNorm(), 0);
    Vec3 out(9, 9, 9);
    RotateVector(&out, zero, Vec3(1, 2, 3));
    EXPECT_EQ(ZeroVector, out);
}

TEST(QuaternionTest, AngleAndAxis) {
    const Quaternion fromAngle(1.0f, Vec3(0, 0, 2));  // the axis is not normalised
    ExpectQuat(Quaternion(Vec3(0, 0, 2 * std::sin(0.5f)), std::cos(0.5f)), fromAngle, 1e-7f);
    struct Case {
        Quaternion q;
        float angle;
        Vec3 axis;
    };
    const Case cases[] = {
        {{{0, 0, 0}, 1}, 0, {0, 0, 0}},
        {{{1, 0, 0}, 0}, static_cast<float>(kPi), {1, 0, 0}},
        {{{0.2f, 0, 0}, 1.0f}, 0, {0.2f, 0, 0}},  // w exactly 1: the vector part as it is
        {{{0, 0, 0.7071068f}, 0.7071068f}, static_cast<float>(kPi / 2), {0, 0, 1}},
        {{{0, 0.6f, 0}, 0.8f}, 2 * std::acos(0.8f), {0, 1, 0}},
        // No turn can be read from |w| = 1 or from w rounded just past 1: no NaN, no huge axis.
        {{{0.3f, 0, 0}, -1.0f}, static_cast<float>(2 * kPi), {0.3f, 0, 0}},
        {{{0, 0, 0}, 1.0000001f}, 0, {0, 0, 0}},
        {{{0, 0, 0}, -1.0000001f}, static_cast<float>(2 * kPi), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.q.v.x << " " << c.q.v.y << " " << c.q.v.z << " " << c.q.w);
        EXPECT_NEAR(c.angle, c.q.Angle(), 1e-6f);
        Vec3 axis;
        c.q.Axis(&axis);
        ExpectVec(c.axis, axis, 1e-6f);
    }
}

TEST(QuaternionTest, TurnBetweenTwoDirections) {
    struct Case {
        Vec3 a, b;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {1, 1, 0}},
        {{0, 0, 3}, {0.5f, -2, -1}},
        {{1, 2, 3}, {-3, 0.5f, 2}},
        {{1, 1, 1}, {1, 1, 1}},   // the cosine comes out just above 1 here
        {{0.5f, 0.1f, 0.5f}, {0.5000001192092896f, 0.10000001639127731f, 0.5000001192092896f}},  // and here
        {{1, 2, 3}, {2, 4, 6}},   // same direction, other length
        {{1, 0, 0}, {-1, 0, 0}},  // opposite directions: a half turn
        {{0, 0, 2}, {0, 0, -5}},
        {{1, 2, 3}, {-2, -4, -6}},
        {{1, 1, 1}, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.x << " " << c.a.y << " " << c.a.z << " to " << c.b.x << " "
                                        << c.b.y << " " << c.b.z);
        const Quaternion q(c.a, c.b);
        EXPECT_NEAR(1.0f, q.Norm(), 1e-6f);
        Vec3 turned;
        RotateVector(&turned, q, c.a);
        ExpectVec(c.b.Normalized(), turned.Normalized(), 1e-6f);
        EXPECT_NEAR(std::sqrt(DotProduct(c.a, c.a)), std::sqrt(DotProduct(turned, turned)), 1e-5);
        // The shortest turn: its angle is the angle between the directions.
        double cosine = DotProduct(c.a.Normalized(), c.b.Normalized());
        EXPECT_NEAR(std::acos(std::fmax(-1.0, std::fmin(1.0, cosine))), q.Angle(), 1e-3);
    }
    // Parallel directions give exactly no turn; a zero direction gives no turn either.
    ExpectQuat(Quaternion(1.0f), Quaternion(Vec3(1, 1, 1), Vec3(1, 1, 1)), 0);
    ExpectQuat(Quaternion(1.0f), Quaternion(ZeroVector, Vec3(1, 0, 0)), 0);
    ExpectQuat(Quaternion(1.0f), Quaternion(Vec3(0, 1, 0), ZeroVector), 0);
    // A quarter turn about Z, by the book.
    ExpectQuat(Quaternion(Vec3(0, 0, 0.70710677f), 0.70710677f), Quaternion(Vec3(2, 0, 0), Vec3(0, 3, 0)), 1e-7f);
}

TEST(Matrix3Test, Arithmetic) {
    const Matrix3 A(Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 10));
    const Matrix3 B(Vec3(0, 1, 0), Vec3(-1, 0, 2), Vec3(3, 0, 1));
    EXPECT_TRUE(Matrix3::Equal(Matrix3(Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)), Matrix3()));
    EXPECT_TRUE(Matrix3::Equal(Matrix3(Vec3(7, 7, 7), Vec3(7, 7, 7), Vec3(7, 7, 7)), Matrix3(7.0f)));
    // A*B by rows of A and columns of B, worked by hand.
    const Matrix3 AB(Vec3(7, 1, 7), Vec3(13, 4, 16), Vec3(22, 7, 26));
    EXPECT_TRUE(Matrix3::Equal(AB, A * B));
    Matrix3 C = A;
    C *= B;
    EXPECT_TRUE(Matrix3::Equal(AB, C));
    EXPECT_FALSE(Matrix3::Equal(A * B, B * A));
    EXPECT_TRUE(Matrix3::Equal(Matrix3(Vec3(1, 4, 7), Vec3(2, 5, 8), Vec3(3, 6, 10)), A.Transposed()));
    EXPECT_TRUE(Matrix3::Equal(Matrix3(Vec3(-1, -2, -3), Vec3(-4, -5, -6), Vec3(-7, -8, -10)), -A));
    EXPECT_TRUE(Matrix3::Equal(Matrix3(Vec3(1, 1, 3), Vec3(5, 5, 4), Vec3(4, 8, 9)), A - B));
    const Matrix3 twice(Vec3(2, 4, 6), Vec3(8, 10, 12), Vec3(14, 16, 20));
    EXPECT_TRUE(Matrix3::Equal(twice, Matrix3::Scale(A, 2)));
    EXPECT_TRUE(Matrix3::Equal(twice, Matrix3::Scale(2, A)));
    EXPECT_TRUE(Matrix3::Equal(A, twice / 2));
    C = twice;
    C /= 2;
    EXPECT_TRUE(Matrix3::Equal(A, C));
    // Equal is exact: one step of rounding is a difference.
    C.row[2].z = std::nextafter(10.0f, 11.0f);
    EXPECT_FALSE(Matrix3::Equal(A, C));
    Matrix3 P = A, Q = B;
    Matrix3Swap(&P, &Q);
    EXPECT_TRUE(Matrix3::Equal(B, P));
    EXPECT_TRUE(Matrix3::Equal(A, Q));
    // Both operand orders give M*v, never the row-vector product.
    const Vec3 v(1, -1, 2);
    EXPECT_EQ(Vec3(5, 11, 19), A * v);
    EXPECT_EQ(Vec3(5, 11, 19), v * A);
}

}  // namespace
