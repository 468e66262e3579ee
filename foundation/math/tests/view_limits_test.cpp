#include "foundation/math/view_limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The view numbers that once hung a drawing or overflowed its pixels, and what the view
// keeps of them: the zoom in its range, the pan moved in until the view's middle lies within
// 2^22 pixels of the origin, numbers that are none reset.
TEST(ViewLimits, ExtremeNumbersAreBroughtIntoRange) {
    struct Case {
        float scale, panX, panY, aspect;
        float wantScale, wantPanX, wantPanY, wantAspect;
        bool unchanged;
    } cases[] = {
        {1, 10, -20, 1, 1, 10, -20, 1, true},
        {1e8f, 0, 0, 1, kMaxViewScale, 0, 0, 1, false},
        {1e10f, 0, 0, 1, kMaxViewScale, 0, 0, 1, false},
        {1e30f, 0, 0, 1, kMaxViewScale, 0, 0, 1, false},
        {kInf, 0, 0, 1, kMaxViewScale, 0, 0, 1, false},
        {0, 0, 0, 1, kMinViewScale, 0, 0, 1, false},
        {-5, 0, 0, 1, kMinViewScale, 0, 0, 1, false},
        {kNaN, 0, 0, 1, 1, 0, 0, 1, false},
        // Pans: at zoom 1 the view's middle stays within 2^22 units of the origin.
        {1, 1e11f, 0, 1, 1, kMaxViewPanPixels, 0, 1, false},
        {1, 0, 1e12f, 1, 1, 0, kMaxViewPanPixels, 1, false},
        {1, -1e30f, 0, 1, 1, -kMaxViewPanPixels, 0, 1, false},
        {1, kNaN, -kInf, 1, 1, 0, -kMaxViewPanPixels, 1, false},
        // At the smallest zoom the pan's own bound holds.
        {0.001f, 1e12f, 0, 1, 0.001f, kMaxViewPan, 0, 1, false},
        // At zoom 100 the pan reaches 41943.04 units; the vertical one counts the aspect.
        {100, 5e4f, 5e4f, 2, 100, 41943.04f, 20971.52f, 2, false},
        {1, 0, 0, 1e9f, 1, 0, 0, kMaxViewAspect, false},
        {1, 0, 0, 0, 1, 0, 0, kMinViewAspect, false},
    };
    for (const Case& c : cases) {
        float scale = c.scale, panX = c.panX, panY = c.panY, aspect = c.aspect;
        EXPECT_EQ(c.unchanged, KeepViewNumbersInRange(&scale, &panX, &panY, &aspect)) << c.scale << " " << c.panX;
        EXPECT_FLOAT_EQ(c.wantScale, scale) << c.scale << " " << c.panX << " " << c.panY;
        EXPECT_FLOAT_EQ(c.wantPanX, panX) << c.scale << " " << c.panX;
        EXPECT_FLOAT_EQ(c.wantPanY, panY) << c.scale << " " << c.panY;
        EXPECT_FLOAT_EQ(c.wantAspect, aspect) << c.aspect;
        EXPECT_LE(std::fabs(panX) * scale, kMaxViewPanPixels);
        EXPECT_LE(std::fabs(panY) * scale * aspect, kMaxViewPanPixels);
    }
}

// Zooming in keeps the pan: the zoom stops where the pan would stop being exact.
TEST(ViewLimits, ZoomStopsWhereThePanWouldLoseItsPixels) {
    EXPECT_FLOAT_EQ(50.0f, LimitZoomToPan(50, 1000, -1000, 1));
    EXPECT_FLOAT_EQ(kMaxViewPanPixels / 1e5f, LimitZoomToPan(1e4f, 1e5f, 0, 1));
    EXPECT_FLOAT_EQ(kMaxViewPanPixels / (1e5f * 4), LimitZoomToPan(1e4f, 0, -1e5f, 4));
    EXPECT_FLOAT_EQ(kMaxViewScale, LimitZoomToPan(1e30f, 0, 0, 1));
    // A pan past every zoom: the smallest zoom, the pan left for KeepViewInRange to move.
    EXPECT_FLOAT_EQ(kMinViewScale, LimitZoomToPan(1, 1e12f, 0, 1));
}

}  // namespace
