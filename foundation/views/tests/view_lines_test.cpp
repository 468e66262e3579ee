#include "foundation/views/view_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

struct Line {
    int x0, y0, x1, y1;
};

TEST(ClipLineToRect, Table) {
    // Rectangle left 10, right 100, top 20, bottom 80.
    struct Case {
        Line in;
        bool visible;
        Line out;
    } cases[] = {
        {{20, 30, 90, 70}, true, {20, 30, 90, 70}},       // wholly inside: unchanged
        {{0, 50, 200, 50}, true, {10, 50, 100, 50}},      // crosses both sides
        {{200, 50, 0, 50}, true, {100, 50, 10, 50}},      // the same the other way round
        {{0, 0, 5, 5}, false, {}},                        // wholly outside
        {{5, 30, 5, 70}, false, {}},                      // vertical, left of the rectangle
        {{50, 0, 50, 200}, true, {50, 20, 50, 80}},       // vertical inside: cut only in y
        {{0, 0, 110, 110}, true, {20, 20, 80, 80}},       // diagonal through two corners' edges
        {{10, 20, 100, 80}, true, {10, 20, 100, 80}},     // edges are inside
        {{0, 21, 30, 35}, true, {10, 25, 30, 35}},        // entry point truncated toward zero
        {{101, 20, 101, 80}, false, {}},                  // one pixel right of the rectangle
    };
    for (const Case& c : cases) {
        Line l = c.in;
        EXPECT_EQ(c.visible, ClipLineToRect(&l.x0, &l.y0, &l.x1, &l.y1, 10, 100, 20, 80))
            << c.in.x0 << "," << c.in.y0 << " " << c.in.x1 << "," << c.in.y1;
        if (c.visible) {
            EXPECT_EQ(c.out.x0, l.x0);
            EXPECT_EQ(c.out.y0, l.y0);
            EXPECT_EQ(c.out.x1, l.x1);
            EXPECT_EQ(c.out.y1, l.y1);
        }
    }
}

TEST(ClipTest, EdgeRules) {
    float t0 = 0, t1 = 1;
    EXPECT_FALSE(ClipTest(0, -1, &t0, &t1));  // parallel and outside
    EXPECT_TRUE(ClipTest(0, 0, &t0, &t1));    // parallel on the edge
    EXPECT_TRUE(ClipTest(-10, -5, &t0, &t1)); // entering: t0 rises to 0.5
    EXPECT_FLOAT_EQ(0.5f, t0);
    EXPECT_TRUE(ClipTest(10, 8, &t0, &t1));   // leaving: t1 falls to 0.8
    EXPECT_FLOAT_EQ(0.8f, t1);
    EXPECT_FALSE(ClipTest(10, 4, &t0, &t1));  // would leave before entering
}

ViewGeometry ExampleView(float perspective) {
    ViewGeometry v;
    SetViewRect(&v, 0, 0, 200, 160);
    v.centerX = 100;
    v.centerY = 80;
    v.scale = 2;
    v.aspect = 1;
    v.perspective = perspective;
    return v;
}

TEST(ProjectViewLine, ParallelExample) {
    const ViewGeometry v = ExampleView(0);
    Vec3 a(10, 5, 0), b(-10, 5, 0);
    int x0, y0, x1, y1;
    ASSERT_TRUE(ProjectViewLine(v, &a, &b, &x0, &y0, &x1, &y1));
    EXPECT_EQ(120, x0);
    EXPECT_EQ(70, y0);
    EXPECT_EQ(80, x1);
    EXPECT_EQ(70, y1);
}

TEST(ProjectViewLine, NearPlaneCut) {
    const ViewGeometry v = ExampleView(-4);
    int x0, y0, x1, y1;
    // Both ends in front of the near plane: nothing.
    Vec3 a(1, 1, -0.5f), b(2, 2, -0.5f);
    EXPECT_FALSE(ProjectViewLine(v, &a, &b, &x0, &y0, &x1, &y1));
    // One end in front: drawn from the point where the line meets z = -1.
    a = Vec3(0, 0, -0.5f);
    b = Vec3(5, 0, -3.0f);
    ASSERT_TRUE(ProjectViewLine(v, &a, &b, &x0, &y0, &x1, &y1));
    EXPECT_FLOAT_EQ(-1.0f, a.z);
    EXPECT_FLOAT_EQ(1.0f, a.x);  // a fifth of the way along
    EXPECT_EQ(100 + static_cast<int>(1.0f / (-1.0f / -4.0f) * 2), x0);
    EXPECT_EQ(100 + static_cast<int>(5.0f / (-3.0f / -4.0f) * 2), x1);
    // The other end in front.
    a = Vec3(5, 0, -3.0f);
    b = Vec3(0, 0, -0.5f);
    ASSERT_TRUE(ProjectViewLine(v, &a, &b, &x0, &y0, &x1, &y1));
    EXPECT_FLOAT_EQ(-1.0f, b.z);
    // Exactly on the plane counts as visible and is not moved.
    a = Vec3(0, 0, -1.0f);
    b = Vec3(0, 3, -1.0f);
    ASSERT_TRUE(ProjectViewLine(v, &a, &b, &x0, &y0, &x1, &y1));
    EXPECT_FLOAT_EQ(0.0f, a.x);
    EXPECT_EQ(80 - 3 * 4 * 2, y1);
}

TEST(ProjectViewLine, FarOffLinesAreClippedWithoutOverflow) {
    const ViewGeometry v = ExampleView(0);
    Vec3 a(-1e30f, 0, 0), b(1e30f, 0, 0);
    int x0, y0, x1, y1;
    ASSERT_TRUE(ProjectViewLine(v, &a, &b, &x0, &y0, &x1, &y1));
    EXPECT_NEAR(0, x0, 1);
    EXPECT_NEAR(200, x1, 1);
}

TEST(WalkPixelLine, EveryPixelOnceFromEndToEndInSteps) {
    // Steep, shallow, diagonal, backwards and single-pixel lines.
    const Line lines[] = {{0, 0, 7, 3}, {5, 9, 2, -4}, {3, 3, -3, -3}, {10, 2, 0, 2}, {4, 4, 4, 4}};
    for (const Line& l : lines) {
        std::vector<std::pair<int, int>> pixels;
        WalkPixelLine(l.x0, l.y0, l.x1, l.y1, [&](int x, int y) { pixels.emplace_back(x, y); });
        const int n = std::max(std::abs(l.x1 - l.x0), std::abs(l.y1 - l.y0)) + 1;
        ASSERT_EQ(static_cast<std::size_t>(n), pixels.size()) << l.x0 << "," << l.y0;
        EXPECT_EQ(std::make_pair(l.x0, l.y0), pixels.front());
        EXPECT_EQ(std::make_pair(l.x1, l.y1), pixels.back());
        for (std::size_t i = 1; i < pixels.size(); ++i) {
            EXPECT_LE(std::abs(pixels[i].first - pixels[i - 1].first), 1);
            EXPECT_LE(std::abs(pixels[i].second - pixels[i - 1].second), 1);
        }
    }
}

}  // namespace
