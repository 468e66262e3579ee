// The quadric objects of primitive segments: the clipped cone in its model space, placed,
// turned and scaled, against an independent march along the ray; the primitive builders.
#include "render/quadric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "render_fixtures.h"

namespace {

// The cone of a model box: ex x^2 - ey y^2 + ez z^2 (0 on the surface).
float ConeField(const Vec3& p, const Vec3& ext) {
    return ext.x * p.x * p.x - ext.y * p.y * p.y + ext.z * p.z * p.z;
}

bool Inside(const Vec3& p, const Vec3& lo, const Vec3& hi) {
    for (int k = 0; k < 3; ++k)
        if (p[k] < lo[k] - 1e-4f || p[k] > hi[k] + 1e-4f) return false;
    return true;
}

// A world point in the model space of a placement that turns about z, scales by s and
// moves by t, undone step by step.
Vec3 ToModel(const Vec3& w, float angleDeg, float s, const Vec3& t) {
    double a = -angleDeg * 3.14159265358979 / 180;
    Vec3 p = w - t;
    Vec3 r(static_cast<float>(std::cos(a) * p.x - std::sin(a) * p.y),
           static_cast<float>(std::sin(a) * p.x + std::cos(a) * p.y), p.z);
    return r * (1 / s);
}

// The first crossing of the cone inside the box along the world ray, found by stepping in
// the model space, then halving the step.
std::optional<float> MarchCone(const Vec3& origin, const Vec3& dir, float angleDeg, float s, const Vec3& t,
                               const Vec3& lo, const Vec3& hi) {
    auto toModel = [&](const Vec3& w) { return ToModel(w, angleDeg, s, t); };
    Vec3 ext = hi - lo;
    const float step = 1e-3f;
    float prev = ConeField(toModel(origin), ext);
    for (float d = step; d < 200; d += step) {
        Vec3 p = toModel(origin + dir * d);
        float f = ConeField(p, ext);
        if ((f <= 0) != (prev <= 0) && Inside(p, lo, hi) && d > 0.01f) {
            float l = d - step, r = d;
            for (int i = 0; i < 40; ++i) {
                float m = (l + r) / 2;
                float fm = ConeField(toModel(origin + dir * m), ext);
                if ((fm <= 0) == (prev <= 0))
                    l = m;
                else
                    r = m;
            }
            return (l + r) / 2;
        }
        prev = f;
    }
    return std::nullopt;
}

Transform Placement(float angleDeg, float s, const Vec3& t) {
    Transform T;
    MakeTransformXZY(&T, t, Vec3(0, angleDeg, 0));  // the second angle turns about z
    ScaleTransformColumns(Vec3(s, s, s), &T);
    return T;
}

struct ConeScene {
    TestScene scene;
    SceneSegment* cone;
    ConeScene(const Vec3& lo, const Vec3& hi, const Transform& T) {
        cone = scene.figure->AddSegment();
        cone->name = "cone.prm";
        cone->modelMin = lo;
        cone->modelMax = hi;
        EXPECT_NE(SetupQuadric(cone, T, kQuadricCone), nullptr);
        EXPECT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    }
    std::optional<RayHit> Trace(const Vec3& o, const Vec3& d) {
        RayContext ctx;
        RayHit hit;
        if (!IntersectRenderScene(&ctx, o, d, &hit, kFarDistance)) return std::nullopt;
        return hit;
    }
};

TEST(Cone, TurnedAndScaledConeAgreesWithAnIndependentMarch) {
    const Vec3 lo(-1, 0, -1), hi(1, 2, 1);
    const float angle = 90, s = 2;
    const Vec3 t(10, 0, 0);
    ConeScene c(lo, hi, Placement(angle, s, t));
    // The model's +y (the cone's axis) now points along world -x, from the apex at (10, 0, 0).
    EXPECT_NEAR(c.cone->boundsMin.x, 6, 1e-4);
    EXPECT_NEAR(c.cone->boundsMax.x, 10, 1e-4);
    EXPECT_NEAR(c.cone->boundsMin.y, -2, 1e-4);
    EXPECT_NEAR(c.cone->boundsMax.y, 2, 1e-4);
    EXPECT_NEAR(c.cone->boundsMin.z, -2, 1e-4);
    EXPECT_NEAR(c.cone->boundsMax.z, 2, 1e-4);
    int hits = 0;
    for (float x : {6.5f, 7.0f, 8.0f, 9.0f, 9.5f}) {
        for (float y : {-1.5f, -0.5f, 0.0f, 0.7f}) {
            Vec3 o(x, y, 20), d = Vec3(0.05f, 0.02f, -1).Normalized();
            std::optional<float> want = MarchCone(o, d, angle, s, t, lo, hi);
            std::optional<RayHit> got = c.Trace(o, d);
            ASSERT_EQ(got.has_value(), want.has_value()) << x << "," << y;
            if (!want) continue;
            ++hits;
            EXPECT_NEAR(got->distance, *want, 2e-3) << x << "," << y;
            // The normal is the field's gradient carried into the world: a small step along
            // it crosses the surface, a step along the surface does not.
            Vec3 n;
            got->primitive->GetNormal(*got, &n);
            EXPECT_NEAR(DotProduct(n, n), 1, 1e-4);
            auto field = [&](const Vec3& w) { return ConeField(ToModel(w, angle, s, t), hi - lo); };
            EXPECT_LT(field(got->point + n * 1e-2f) * field(got->point - n * 1e-2f), 0) << x << "," << y;
        }
    }
    EXPECT_GE(hits, 6);  // most rays meet the wall
}

TEST(Cone, NormalsPointAcrossTheSurface) {
    // Untouched placement: the cone x^2 + z^2 = y^2 of a 2 x 2 x 2 box.
    ConeScene c(Vec3(-1, 0, -1), Vec3(1, 2, 1), Transform());
    std::optional<RayHit> hit = c.Trace(Vec3(5, 0.5f, 0), Vec3(-1, 0, 0));
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.x, 0.5f, 1e-4);
    Vec3 n;
    hit->primitive->GetNormal(*hit, &n);
    Vec3 expect = Vec3(1, -1, 0).Normalized();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[k], expect[k], 1e-4);
}

TEST(Cone, RayAlongAGeneratorLineHitsOnce) {
    // A ray parallel to the side x = y: the quadratic term vanishes and the hit comes from
    // the linear equation, at t = -(ox + oy) / (2 qx) with no division by zero.
    ConeScene c(Vec3(-1, -1, -1), Vec3(1, 1, 1), Transform());
    Vec3 d = Vec3(1, 1, 0).Normalized();
    std::optional<RayHit> hit = c.Trace(Vec3(0.5f, -0.9f, 0), d);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 0.4f / (2 * d.x), 1e-4);
    EXPECT_NEAR(std::fabs(hit->point.x), std::fabs(hit->point.y), 1e-4);
    EXPECT_TRUE(std::isfinite(hit->distance));
}

TEST(Cone, TheModelBoxClipsTheInfiniteCone) {
    ConeScene c(Vec3(-1, 0, -1), Vec3(1, 2, 1), Transform());
    // Crossing the infinite cone below the box (y < 0: the other nappe): no hit.
    EXPECT_FALSE(c.Trace(Vec3(5, -0.5f, 0), Vec3(-1, 0, 0)));
    // Above the box: the cone is wider than the box there, no hit either.
    EXPECT_FALSE(c.Trace(Vec3(5, 3, 0), Vec3(-1, 0, 0)));
    // Inside the box near the rim the wall is met.
    EXPECT_TRUE(c.Trace(Vec3(5, 0.9f, 0), Vec3(-1, 0, 0)));
}

}  // namespace
