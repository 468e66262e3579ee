#include "foundation/math/view_transform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/math/tests/expect_vec.h"

namespace {

ViewGeometry MakeView(float panX, float panY, float scale, float aspect, float perspective) {
    ViewGeometry v;
    SetViewRect(&v, 5, 5, 404, 303);
    v.panX = panX;
    v.panY = panY;
    v.scale = scale;
    v.aspect = aspect;
    v.perspective = perspective;
    return v;
}

TEST(ViewRect, CentreAndSizeFromInclusiveRectangle) {
    ViewGeometry v;
    SetViewRect(&v, 5, 5, 404, 303);
    EXPECT_EQ(400, v.width);
    EXPECT_EQ(299, v.height);
    EXPECT_EQ(404 - 200, v.centerX);
    EXPECT_EQ(303 - 149, v.centerY);
}

TEST(MouseToView, ParallelAndPerspectiveCases) {
    struct Case {
        float perspective, depth, panX, panY;
        float x, y;
    } cases[] = {
        // Parallel: the depth changes nothing; -0 counts as parallel.
        {0.0f, -50.0f, 0, 0, 10.0f, 5.0f},
        {-0.0f, -50.0f, 0, 0, 10.0f, 5.0f},
        {0.0f, 0.0f, 1, 2, 9.0f, 3.0f},
        // Depth exactly at the near plane gives the parallel result.
        {4.0f, -1.0f, 0, 0, 10.0f, 5.0f},
        // Depth -2 with distance 4: both terms times -0.5.
        {4.0f, -2.0f, 0, 0, -5.0f, -2.5f},
        // With a pan the pan comes off before the depth factor.
        {4.0f, -2.0f, 1, 1, -4.5f, -2.0f},
    };
    for (const Case& c : cases) {
        ViewGeometry v = MakeView(c.panX, c.panY, 2.0f, 1.0f, c.perspective);
        v.mouseX = static_cast<std::int16_t>(v.centerX + 20);
        v.mouseY = static_cast<std::int16_t>(v.centerY - 10);
        float x = 0, y = 0;
        MouseToView(v, &x, &y, c.depth);
        EXPECT_FLOAT_EQ(c.x, x) << c.perspective << " " << c.depth;
        EXPECT_FLOAT_EQ(c.y, y) << c.perspective << " " << c.depth;
    }
}

// Mouse -> view -> screen lands on the mouse pixel, and view -> screen -> view lands
// within a pixel of the point, in parallel and panned perspective views alike.
TEST(MouseToView, RoundTripsWithTheDrawingProjection) {
    const ViewGeometry views[] = {
        MakeView(0, 0, 2.0f, 1.0f, 0.0f),     MakeView(3.5f, -7.25f, 1.5f, 1.2f, 0.0f),
        MakeView(0, 0, 4.0f, 1.0f, 4.0f),     MakeView(12.0f, -9.0f, 4.0f, 0.9f, 4.0f),
        MakeView(-30.0f, 25.0f, 0.75f, 1.1f, -2.5f),
    };
    const float depths[] = {-1.5f, -3.0f, -40.0f};
    for (const ViewGeometry& base : views) {
        for (float depth : depths) {
            for (int mx = 5; mx < 400; mx += 37) {
                for (int my = 5; my < 300; my += 41) {
                    ViewGeometry v = base;
                    v.mouseX = static_cast<std::int16_t>(mx);
                    v.mouseY = static_cast<std::int16_t>(my);
                    float x, y;
                    MouseToView(v, &x, &y, depth);
                    int sx, sy;
                    ASSERT_TRUE(ProjectViewPoint(v, Vec3(x, y, depth), &sx, &sy));
                    EXPECT_NEAR(mx, sx, 1) << v.panX << " " << v.perspective << " " << depth;
                    EXPECT_NEAR(my, sy, 1) << v.panX << " " << v.perspective << " " << depth;

                    // And back: the pixel's view point is within one pixel of (x, y).
                    v.mouseX = static_cast<std::int16_t>(sx);
                    v.mouseY = static_cast<std::int16_t>(sy);
                    float x2, y2;
                    MouseToView(v, &x2, &y2, depth);
                    const float f = v.IsPerspective() ? std::fabs(depth / v.perspective) : 1.0f;
                    EXPECT_NEAR(x, x2, 1.01f * f / v.scale);
                    EXPECT_NEAR(y, y2, 1.01f * f / (v.scale * v.aspect));
                }
            }
        }
    }
}

TEST(ProjectViewPoint, ParallelExampleAndNearPlane) {
    ViewGeometry v;
    v.centerX = 100;
    v.centerY = 80;
    v.scale = 2;
    int x, y;
    ASSERT_TRUE(ProjectViewPoint(v, Vec3(10, 5, 0), &x, &y));
    EXPECT_EQ(120, x);
    EXPECT_EQ(70, y);
    ASSERT_TRUE(ProjectViewPoint(v, Vec3(-10, 5, 0), &x, &y));
    EXPECT_EQ(80, x);
    // The integer part is taken before the centre is added: -0.75 px rounds to the centre.
    ASSERT_TRUE(ProjectViewPoint(v, Vec3(-0.375f, 0, 0), &x, &y));
    EXPECT_EQ(100, x);

    v.perspective = 4;
    EXPECT_FALSE(ProjectViewPoint(v, Vec3(1, 1, -0.5f), &x, &y));
    ASSERT_TRUE(ProjectViewPoint(v, Vec3(1, 1, -1.0f), &x, &y));  // the near plane is visible
    EXPECT_EQ(100 + static_cast<int>(1 / (-1.0f / 4) * 2), x);
}

// Guide markers and far-off points: a pixel past what the view can reach is held at its end,
// never wrapped round into the view nor overflowed.
TEST(ProjectViewPoint, FarOffPixelsAreHeldNotWrapped) {
    ViewGeometry v;
    v.centerX = 100;
    v.centerY = 80;
    struct Case {
        float scale, panX, x;
        int marker;  // ViewXToScreen
        int point;   // ProjectViewPoint
    } cases[] = {
        {1, 0, 10, 110, 110},
        // 65546 pixels right of the centre once wrapped round to column 110, inside the view.
        {1, 0, 65546, 32767, 100 + 65546},
        {1, 0, -65546, -32768, 100 - 65546},
        {1e10f, 0, 1, 32767, 100 + 10000000},
        {1, 1e12f, 0, 32767, 100 + 10000000},
        {1, -1e30f, 0, -32768, 100 - 10000000},
    };
    for (const Case& c : cases) {
        v.scale = c.scale;
        v.panX = c.panX;
        EXPECT_EQ(c.marker, ViewXToScreen(v, c.x)) << c.scale << " " << c.panX << " " << c.x;
        int x = 0, y = 0;
        ASSERT_TRUE(ProjectViewPoint(v, Vec3(c.x, 0, 0), &x, &y));
        EXPECT_EQ(c.point, x) << c.scale << " " << c.panX << " " << c.x;
    }
    EXPECT_EQ(-10000000, TruncatePixel(std::nan("")));
    EXPECT_EQ(-2, TruncatePixel(-2.9));
}

TEST(MultiplyTransforms, IdentityTranslationsAndComposition) {
    Transform a;
    MakeTransformXZY(&a, Vec3(1, 2, 3), Vec3(30, 45, -20));
    Transform b;
    MakeTransformXZY(&b, Vec3(-4, 0.5f, 7), Vec3(-10, 80, 15));
    const Transform identity;

    Transform out;
    MultiplyTransforms(a, identity, &out);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(a.m[i][j], out.m[i][j]);
        EXPECT_FLOAT_EQ(a.t[i], out.t[i]);
    }
    MultiplyTransforms(identity, b, &out);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(b.m[i][j], out.m[i][j]);
        EXPECT_FLOAT_EQ(b.t[i], out.t[i]);
    }

    Transform t1, t2;
    t1.t = Vec3(1, 2, 3);
    t2.t = Vec3(10, -20, 0.5f);
    MultiplyTransforms(t1, t2, &out);
    ExpectVec(Vec3(11, -18, 3.5f), out.t);

    // (a x b) p == a (b p), also when the product is written over one of its operands.
    MultiplyTransforms(a, b, &out);
    Vec3 p(0.3f, -2, 5), q = p;
    TransformPoint(out, &p);
    TransformPoint(b, &q);
    TransformPoint(a, &q);
    ExpectVec(q, p, 1e-5f);
    Transform aliased = a;
    MultiplyTransforms(aliased, b, &aliased);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(out.t[i], aliased.t[i]);
}

TEST(CurrentTransforms, ObjectTransformComposesWithTheViewOnly) {
    Transform view;
    view.t = Vec3(100, 0, 0);
    Transform first, second;
    first.t = Vec3(1, 0, 0);
    second.t = Vec3(0, 2, 0);
    MakeViewTransformCurrent(&view);
    EXPECT_EQ(&view, &CurrentDrawingTransform());
    MakeObjectTransformCurrent(first);
    MakeObjectTransformCurrent(second);
    ExpectVec(Vec3(100, 2, 0), CurrentDrawingTransform().t);
    EXPECT_EQ(&view, &CurrentViewTransform());
    MakeViewTransformCurrent(nullptr);
    ExpectVec(Vec3(0, 0, 0), CurrentDrawingTransform().t);
}

}  // namespace
