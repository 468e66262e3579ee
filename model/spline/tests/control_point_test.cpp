#include "model/spline/control_point.h"

#include <gtest/gtest.h>

TEST(ControlPoint, LonePointHasDefaults) {
    ControlPoint* cp = InsertControlPoint(nullptr, Vec3(1, 2, 3));
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(cp->flags, CP_SMOOTH);
    EXPECT_EQ(cp->number, kUnassignedNumber);
    EXPECT_EQ(cp->magnitudeIn, 1.0f);
    EXPECT_EQ(cp->Position(), Vec3(1, 2, 3));
    FreeSpline(cp);
}
