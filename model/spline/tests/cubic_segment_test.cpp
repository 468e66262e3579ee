#include "model/spline/cubic_segment.h"

#include <gtest/gtest.h>

TEST(ForwardDiff, StepConstants) {
    float k[5];
    ForwardDiffSteps(4, k);
    EXPECT_FLOAT_EQ(k[0], 0.25f);
    EXPECT_FLOAT_EQ(k[1], 0.0625f);
    EXPECT_FLOAT_EQ(k[2], 0.015625f);
    EXPECT_FLOAT_EQ(k[3], 0.09375f);
    EXPECT_FLOAT_EQ(k[4], 0.125f);
}
