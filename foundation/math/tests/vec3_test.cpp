/*
 * Checks the vector type's arithmetic, normalisation, products and comparison against small
 * hand-worked values. Most checks go through ExpectVec, whose default tolerance of 0 demands equal
 * components; normalisation allows 1e-7 for rounding.
 */
#include "foundation/math/vec3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/math/tests/expect_vec.h"

namespace {

TEST(Vec3Test, DefaultAndProgramConstants) {
    ExpectVec(Vec3(0, 0, 0), Vec3());
    ExpectVec(Vec3(1, 1, 1), UnitVector);
    ExpectVec(Vec3(0, 0, 0), ZeroVector);
}

TEST(Vec3Test, Normalize) {
    struct Case {
        Vec3 in;
        float length;
        Vec3 unit;
    };
    // The last two rows need a range wider than float: 1e-30 squared would underflow to 0 and 1e30
    // squared would overflow to infinity.
    const Case cases[] = {
        {{3, 4, 0}, 5, {0.6f, 0.8f, 0}},
        {{0, 0, -2}, 2, {0, 0, -1}},
        {{0, 0, 0}, 0, {0, 0, 0}},  // the zero vector stays put
        {{1e-30f, 0, 0}, 1e-30f, {1, 0, 0}},  // no tolerance: a tiny vector is still divided
        {{1e30f, -1e30f, 0}, 1.4142135e30f, {0.70710677f, -0.70710677f, 0}},  // no overflow on the way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << " " << c.in.y << " " << c.in.z);
        Vec3 copy;
        c.in.Normalized(&copy);
        ExpectVec(c.unit, copy, 1e-7f);
        ExpectVec(c.unit, c.in.Normalized(), 1e-7f);
        Vec3 v = c.in;
        // Normalize changes v and returns the length it had before, 5 for (3, 4, 0), so it works
        // on a copy of the const case.
        EXPECT_FLOAT_EQ(c.length, v.Normalize());
        ExpectVec(c.unit, v, 1e-7f);
    }
}

TEST(Vec3Test, ArithmeticByValueAndInPlace) {
    const Vec3 a(1, -2, 3), b(4, 5, -6);
    ExpectVec(Vec3(5, 3, -3), a + b);
    ExpectVec(Vec3(-3, -7, 9), a - b);
    ExpectVec(Vec3(2, -4, 6), a * 2.0f);
    ExpectVec(Vec3(2, -4, 6), 2.0f * a);
    ExpectVec(Vec3(-1, 2, -3), VectorNegate(a));
    ExpectVec(Vec3(4, -10, -18), VectorMultiply(a, b));
    Vec3 sum = a;
    sum += b;
    ExpectVec(Vec3(5, 3, -3), sum);
    Vec3 p = a, q = b;
    VectorSwap(&p, &q);
    ExpectVec(b, p);
    ExpectVec(a, q);
    EXPECT_EQ(-2.0f, a[1]);
    // Writing through the index must reach the named component, so operator[] has to give access
    // to the vector's own storage.
    p[2] = 7;
    EXPECT_EQ(7.0f, p.z);
}

TEST(Vec3Test, DotProductIsNotRoundedToFloat) {
    // 4097^2 = 16785409 needs 25 bits; as a float it would be 16785408.
    EXPECT_EQ(16785409.0, DotProduct(Vec3(4097, 0, 0), Vec3(4097, 0, 0)));
    EXPECT_EQ(32.0, DotProduct(Vec3(1, 2, 3), Vec3(4, 5, 6)));
}

TEST(Vec3Test, CrossProductIsRightHanded) {
    const Vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    ExpectVec(z, CrossProduct(x, y));
    ExpectVec(x, CrossProduct(y, z));
    ExpectVec(y, CrossProduct(z, x));
    // By components: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6, 1*5 - 2*4 = -3.
    ExpectVec(Vec3(-3, 6, -3), CrossProduct(Vec3(1, 2, 3), Vec3(4, 5, 6)));
    // PreCross takes its argument as the left operand: b x this.
    Vec3 v = y;
    // With the operands the other way round this would be y x x, which is -z.
    v.PreCross(x);
    ExpectVec(z, v);
    Vec3 w(4, 5, 6);
    w.PreCross(Vec3(1, 2, 3));
    ExpectVec(CrossProduct(Vec3(1, 2, 3), Vec3(4, 5, 6)), w);
}

TEST(Vec3Test, InequalityComponentByComponent) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Vec3 a, b;
        bool differ;
    };
    // In the last two rows the NaN pair counts as no difference, so z alone decides: 3 against 3
    // is equal, 3 against 4 differs.
    const Case cases[] = {
        {{1, 2, 3}, {1, 2, 3}, false},  {{1, 2, 3}, {0, 2, 3}, true}, {{1, 2, 3}, {1, 2.5f, 3}, true},
        {{1, 2, 3}, {1, 2, -3}, true},  {{0.0f, 0, 0}, {-0.0f, 0, 0}, false},
        {{nan, 2, 3}, {1, 2, 3}, false},  // a NaN component is neither smaller nor larger
        {{nan, 2, 3}, {1, 2, 4}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.differ, c.a != c.b) << c.a.x << " " << c.a.y << " " << c.a.z;
        // == must stay the exact opposite of !=, even for NaN, unlike == on plain floats.
        EXPECT_EQ(!c.differ, c.a == c.b);
    }
}

}  // namespace
