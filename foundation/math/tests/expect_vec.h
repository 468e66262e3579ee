// Component-wise expectations shared by the math tests.
#pragma once

#include <gtest/gtest.h>

#include "foundation/math/vec3.h"

inline void ExpectVec(const Vec3& expected, const Vec3& actual, float tolerance = 0) {
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}
