// Quadric render objects: exact surfaces for procedural primitive segments. A sphere
// segment ("sphere.prm") is traced as a true sphere, a cone segment ("cone.prm") as the
// quadric A x^2 + B y^2 + C z^2 = D clipped to the segment's model box.
#pragma once

#include "foundation/math/transform.h"
#include "render/render_object.h"

#include <cmath>

class SceneSegment;

// The sphere test of QuadricPrimitive2: the ray parameter of the near side, or of the far
// side from inside (each beyond 0.01), in *t; false when the ray misses.
inline bool SphereHitDistance(const Vec3& centre, float radiusSquared, const Vec3& origin, const Vec3& dir,
                              float* t) {
    constexpr float kSphereNear = 0.01f;
    Vec3 oc = centre - origin;
    float b = static_cast<float>(DotProduct(dir, oc));
    float disc = radiusSquared - static_cast<float>(DotProduct(oc, oc)) + b * b;
    if (disc < 0) return false;
    float s = std::sqrt(disc);
    float t0 = b - s, t1 = b + s;
    if (t0 > kSphereNear)
        *t = t0;
    else if (t1 > kSphereNear)
        *t = t1;
    else
        return false;
    return true;
}

// Reports the hit at ray parameter t on a quadric to the query.
void ReportQuadricHit(RayContext* ctx, RenderObject* primitive, const Vec3& origin, const Vec3& dir, float t);

class QuadricPrimitive2 : public RenderObject {
public:
    void Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) override;
    void GetNormal(const RayHit& hit, Vec3* normal) override;
    std::uint16_t GetKind() const override { return kKindSphere; }

    Vec3 centre;
    float radiusSquared = 0;
    SceneSegment* segment = nullptr;
};

class QuadricPrimitive : public RenderObject {
public:
    void Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) override;
    void GetNormal(const RayHit& hit, Vec3* normal) override;

    float a = 0, b = 0, c = 0;
    Vec3 centre;  // where the model's origin stands in the world
    float d = 0, e = 0;
    Transform localRotation;  // world directions into the model space (no translation)
    Vec3 boxMin, boxMax;      // the model box that clips the surface
    SceneSegment* segment = nullptr;
};

// Shape code of the cone.
constexpr int kQuadricCone = 4;

// Attaches an exact sphere to a primitive segment: centre = the transform's translation,
// radius = half the model box's height turned by the transform. Sets the segment's box.
// A segment that has a sphere already keeps the object. Null when memory runs out (the
// caller reports 803).
QuadricPrimitive2* SetupSphere(SceneSegment* segment, const Transform& transform);
// Attaches a clipped quadric of the shape code in the segment's model space, placed by the
// transform (model to world); the segment's box is its placed model box. The cone is
// ex x^2 - ey y^2 + ez z^2 = 0 over the model box's extents.
QuadricPrimitive* SetupQuadric(SceneSegment* segment, const Transform& transform, int shape);
