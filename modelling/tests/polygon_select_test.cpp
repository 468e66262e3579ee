// Lasso selection: closing the polygon, the row crossings against an independent
// point-in-polygon test on fixed and random polygons, and selecting points of a segment.
#include "modelling/polygon_select.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "modelling/tests/test_segment.h"

namespace {

// Even-odd rule by ray casting to the right, with the point at a pixel's centre.
bool RayInside(const std::vector<LassoCorner>& c, double px, double py) {
    bool inside = false;
    for (std::size_t i = 0; i + 1 < c.size(); ++i) {
        const double x0 = c[i].x, y0 = c[i].y, x1 = c[i + 1].x, y1 = c[i + 1].y;
        if ((y0 > py) != (y1 > py)) {
            const double x = x0 + (py - y0) * (x1 - x0) / (y1 - y0);
            if (px < x) inside = !inside;
        }
    }
    return inside;
}

double SegmentDistance(double px, double py, const LassoCorner& a, const LassoCorner& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = dx * dx + dy * dy;
    double t = len > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len : 0;
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// Compares the lasso with the ray test at every pixel more than 1.5 pixels from an edge
// (the lasso's own edge pixels are a matter of rounding).
void ExpectAgreesWithRayTest(const std::vector<LassoCorner>& corners, const std::string& name) {
    const LassoRows rows = LassoCrossings(corners);
    int checked = 0, wrong = 0;
    for (int y = -5; y <= 105; ++y) {
        for (int x = -5; x <= 105; ++x) {
            double nearest = 1e9;
            for (std::size_t i = 0; i + 1 < corners.size(); ++i)
                nearest = std::min(nearest, SegmentDistance(x, y, corners[i], corners[i + 1]));
            if (nearest <= 1.5) continue;
            ++checked;
            // Rows sit on whole pixels: test the ray a hair below the row so a vertex row
            // counts as the crossing rule counts it.
            if (InsideLasso(rows, x, y) != RayInside(corners, x, y + 1e-6)) ++wrong;
        }
    }
    EXPECT_GT(checked, 100) << name;
    EXPECT_EQ(0, wrong) << name;
}

std::vector<LassoCorner> Closed(std::vector<LassoCorner> c) {
    c.push_back(c.front());
    return c;
}

TEST(LassoCrossings, FixedPolygonsAgreeWithARayTest) {
    ExpectAgreesWithRayTest(Closed({{10, 10}, {90, 20}, {70, 90}, {20, 70}}), "convex");
    ExpectAgreesWithRayTest(Closed({{10, 10}, {90, 10}, {90, 90}, {50, 40}, {10, 90}}), "concave with a horizontal top");
    ExpectAgreesWithRayTest(Closed({{10, 90}, {50, 10}, {90, 90}}), "triangle pointing up");
    ExpectAgreesWithRayTest(Closed({{0, 0}, {50, 100}, {100, 0}}), "V");
    ExpectAgreesWithRayTest(Closed({{10, 10}, {60, 10}, {60, 50}, {30, 50}, {30, 80}, {80, 80}, {80, 95}, {10, 95}}),
                            "steps");
}

TEST(LassoCrossings, RandomPolygonsAgreeWithARayTest) {
    std::mt19937 random(11);
    for (int round = 0; round < 60; ++round) {
        std::vector<LassoCorner> c;
        const int n = 3 + static_cast<int>(random() % 8);
        for (int i = 0; i < n; ++i) c.push_back({static_cast<int>(random() % 101), static_cast<int>(random() % 101)});
        ExpectAgreesWithRayTest(Closed(c), "round " + std::to_string(round));
    }
}

TEST(Lasso, AClickThreePixelsFromTheFirstCornerClosesItFourDoNot) {
    Lasso lasso;
    BeginLasso(&lasso, {100, 100}, false);
    EXPECT_FALSE(AddLassoCorner(&lasso, {102, 101}));  // too soon: two corners only
    EXPECT_EQ(1u, lasso.corners.size());
    EXPECT_FALSE(AddLassoCorner(&lasso, {200, 100}));
    EXPECT_FALSE(AddLassoCorner(&lasso, {150, 200}));
    EXPECT_FALSE(AddLassoCorner(&lasso, {104, 100}));  // four pixels off: a corner
    EXPECT_EQ(4u, lasso.corners.size());
    EXPECT_TRUE(AddLassoCorner(&lasso, {97, 103}));  // three pixels: closes on the first corner
    ASSERT_EQ(5u, lasso.corners.size());
    EXPECT_EQ(100, lasso.corners.back().x);
    EXPECT_EQ(100, lasso.corners.back().y);
    EXPECT_TRUE(lasso.closed);
}

TEST(LassoSelect, PointsInsideJoinAndARemoveLassoTakesThemOut) {
    ModelBuilder b;
    b.AddSpline({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}});
    b.AttachCoincident();
    TestSegment t(b);
    std::vector<ControlPoint*> points;
    ForEachListPoint(t.Model(), [&](ControlPoint* cp) { points.push_back(cp); });
    points[3]->flags |= CP_HIDDEN;
    // Model x and y are the view's pixels here.
    const ViewProjector project = [](const Vec3& p, int* x, int* y) {
        *x = static_cast<int>(p.x);
        *y = static_cast<int>(p.y);
        return true;
    };
    Lasso lasso;
    BeginLasso(&lasso, {5, -5}, false);
    for (LassoCorner c : {LassoCorner{40, -5}, LassoCorner{40, 5}, LassoCorner{5, 5}}) AddLassoCorner(&lasso, c);
    ASSERT_TRUE(AddLassoCorner(&lasso, {6, -4}));
    LassoSelect(&t.segment, lasso, project);
    EXPECT_FALSE(points[0]->flags & CP_SELECTED);  // outside
    EXPECT_TRUE(points[1]->flags & CP_SELECTED);
    EXPECT_TRUE(points[2]->flags & CP_SELECTED);
    EXPECT_TRUE(t.Partner(points[2])->flags & CP_SELECTED);
    EXPECT_FALSE(points[3]->flags & CP_SELECTED);  // hidden
    lasso.remove = true;
    LassoSelect(&t.segment, lasso, project);
    EXPECT_EQ(nullptr, t.segment.editState->selection);
}

}  // namespace
