/*
 * Traces sphere and cone segments as exact surfaces instead of patches. The setup functions put
 * one quadric on a segment as its only child, reusing an object of the right kind, and keep the
 * boxes of segment and quadric equal. Intersect then reports at most one hit per ray to the query,
 * and GetNormal works from that hit's world-space point. Spheres are solved in world space, while
 * the other quadric takes each ray into the segment's model space.
 */
#include "render/quadric.h"

#include <cmath>

#include "render/render_scene.h"

namespace {

constexpr float kQuadricNear = 0.001f;

// Applies only the matrix part, so directions are not shifted. Any scale in it stays, so the
// result need not keep v's length.
Vec3 Rotate(const Transform& T, const Vec3& v) {
    Vec3 r = v;
    Transform R = T;
    R.t = Vec3();
    TransformPoint(R, &r);
    return r;
}

bool InsideBox(const Vec3& p, const Vec3& lo, const Vec3& hi) {
    for (int a = 0; a < 3; ++a)
        if (!(p[a] >= lo[a] && p[a] <= hi[a])) return false;
    return true;
}

}  // namespace

void ReportQuadricHit(RayContext* ctx, RenderObject* primitive, const Vec3& origin, const Vec3& dir, float t) {
    RayHit hit;
    hit.distance = t;
    hit.point = origin + dir * t;
    hit.primitive = primitive;
    AddHitRecord(ctx, hit);
}

namespace {

// The segment's quadric of that kind, to be set up again, or a new one in its place.
template <class T>
T* QuadricFor(SceneSegment* segment, std::uint16_t kind) {
    // The cast relies on the kind alone, so `kind` must be the one T reports.
    if (segment->quadric && segment->quadric->GetKind() == kind) return static_cast<T*>(segment->quadric);
    T* q = NewRenderObject<T>();
    if (!q) return nullptr;
    // The old quadric goes only once the new one exists, so a failed allocation leaves the segment
    // as it was. The callers then replace firstChild, which may still point to the deleted object.
    if (segment->quadric) DeleteRenderObject(segment->quadric);
    segment->quadric = q;
    return q;
}

}  // namespace

QuadricPrimitive2* SetupSphere(SceneSegment* segment, const Transform& transform) {
    auto* s = QuadricFor<QuadricPrimitive2>(segment, kKindSphere);
    if (!s) return nullptr;
    s->centre = transform.t;
    // Only the height sets the radius: a model box 2 high under a uniform scale of 3 gives a half
    // height of length 3, so radiusSquared is 9.
    Vec3 half = Rotate(transform, Vec3(0, (segment->modelMax.y - segment->modelMin.y) * 0.5f, 0));
    float r = std::sqrt(static_cast<float>(DotProduct(half, half)));
    s->radiusSquared = r * r;
    s->segment = segment;
    s->boundsMin = s->centre - Vec3(r, r, r);
    s->boundsMax = s->centre + Vec3(r, r, r);
    segment->boundsMin = s->boundsMin;
    segment->boundsMax = s->boundsMax;
    segment->firstChild = s;
    segment->childCount = 1;
    return s;
}

QuadricPrimitive* SetupQuadric(SceneSegment* segment, const Transform& transform, int shape) {
    auto* q = QuadricFor<QuadricPrimitive>(segment, kKindPlain);
    if (!q) return nullptr;
    // The surface lives in the segment's model space: rays are taken there by the inverse
    // of the placement, so the model box clips it however the segment is turned or scaled.
    Transform inverse;
    InvertTransform(transform, &inverse);
    q->localRotation = inverse;
    // Intersect subtracts `centre` before rotating, so a translation here would be applied twice.
    q->localRotation.t = Vec3();
    q->centre = transform.t;
    q->segment = segment;
    Vec3 ext = segment->modelMax - segment->modelMin;
    if (shape == kQuadricCone) {
        // The apex is at the model origin. Extents 2, 2, 2 give x^2 + z^2 = y^2, a circle of
        // radius 1 at height 1.
        q->a = ext.x;
        q->b = -ext.y;
        q->c = ext.z;
    }
    q->boxMin = segment->modelMin;
    q->boxMax = segment->modelMax;
    // The segment's box is its model box carried into the world, so the query reaches the cone.
    Vec3 lo(kFarDistance, kFarDistance, kFarDistance), hi(-kFarDistance, -kFarDistance, -kFarDistance);
    // Bits 0, 1 and 2 of i pick the maximum in x, y and z: corner 5 is max x, min y, max z.
    for (int i = 0; i < 8; ++i) {
        Vec3 p((i & 1) ? segment->modelMax.x : segment->modelMin.x,
               (i & 2) ? segment->modelMax.y : segment->modelMin.y,
               (i & 4) ? segment->modelMax.z : segment->modelMin.z);
        p = Rotate(transform, p) + q->centre;
        for (int a = 0; a < 3; ++a) {
            if (p[a] < lo[a]) lo[a] = p[a];
            if (p[a] > hi[a]) hi[a] = p[a];
        }
    }
    q->boundsMin = segment->boundsMin = lo;
    q->boundsMax = segment->boundsMax = hi;
    segment->firstChild = q;
    segment->childCount = 1;
    return q;
}

void QuadricPrimitive2::Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) {
    float t;
    // The distance test does not divide by the direction's squared length, so `dir` must be a unit
    // vector.
    if (SphereHitDistance(centre, radiusSquared, origin, dir, &t)) ReportQuadricHit(ctx, this, origin, dir, t);
}

void QuadricPrimitive2::GetNormal(const RayHit& hit, Vec3* normal) {
    Vec3 n = hit.point - centre;
    n.Normalize();
    *normal = n;
}

void QuadricPrimitive::Intersect(const Vec3& origin, const Vec3& dir, RayContext* ctx) {
    // The direction is not normalized again, so t means the same in model and world space and can
    // be reported with the world ray.
    Vec3 qd = Rotate(localRotation, dir);
    Vec3 o = Rotate(localRotation, origin - centre);
    double qa, h, qc;
    if (e != 0) {
        qa = a * qd.x * qd.x + c * qd.z * qd.z;
        h = a * o.x * qd.x + c * o.z * qd.z - e * qd.y;
        qc = a * o.x * o.x + c * o.z * o.z - e * o.y - d;
    } else {
        qa = a * qd.x * qd.x + b * qd.y * qd.y + c * qd.z * qd.z;
        h = a * o.x * qd.x + b * o.y * qd.y + c * o.z * qd.z;
        qc = a * o.x * o.x + b * o.y * o.y + c * o.z * o.z - d;
    }
    double qb = 2 * h;
    float t1, t2;
    if (qa == 0) {
        // A ray along a generator line: the equation is linear in t.
        if (qb == 0) return;
        t1 = t2 = static_cast<float>(-qc / qb);
    } else {
        // With a = 2, b = -2, c = 2, a ray from (0, 0.5, -3) along +z has qa = 2, qb = -12, qc =
        // 17.5, so disc = 4 and the roots are 3.5 and 2.5.
        double disc = qb * qb - 4 * qa * qc;
        if (disc < 0) return;
        double s = std::sqrt(disc);
        t1 = static_cast<float>((s - qb) / (2 * qa));
        t2 = static_cast<float>(-(s + qb) / (2 * qa));
    }
    // A root outside the box becomes -1, which the near limit rejects. The other root can still
    // count, so a ray entering through the open end hits the inner wall.
    if (!InsideBox(o + qd * t1, boxMin, boxMax)) t1 = -1;
    if (!InsideBox(o + qd * t2, boxMin, boxMax)) t2 = -1;
    if (t1 <= kQuadricNear && t2 <= kQuadricNear) return;
    float t;
    // A negative qa swaps the order of the roots, so both orders are handled to take the nearer
    // usable one.
    if (t2 <= t1)
        t = t2 > kQuadricNear ? t2 : t1;
    else
        t = t1 >= kQuadricNear ? t1 : t2;
    ReportQuadricHit(ctx, this, origin, dir, t);
}

void QuadricPrimitive::GetNormal(const RayHit& hit, Vec3* normal) {
    Vec3 p = Rotate(localRotation, hit.point - centre);
    // Half the gradient is enough, since the result is normalized.
    Vec3 g(a * p.x, b * p.y, c * p.z);
    // The gradient goes back to the world through the transpose of the inverse placement.
    Transform back;
    TransposeTransform(localRotation, &back);
    Vec3 n = Rotate(back, g);
    n.Normalize();
    *normal = n;
}
