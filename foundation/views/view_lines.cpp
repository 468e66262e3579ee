/*
 * Reduces a view-space line to its visible pixels. ProjectViewLine cuts at the near plane before
 * it projects, while depth is still known, and then clips the pixel line; ClipLineToRect lets
 * ClipTest narrow one range t0..t1 edge by edge.
 */
#include "foundation/views/view_lines.h"

void ClipToNearPlane(Vec3* a, const Vec3& b) {
    // The ends must lie on different sides of the plane, or the divisor may be zero. For a.z =
    // -0.5 and b.z = -3, t is -2 / -2.5 = 0.8, measured from b.
    const float t = (1.0f + b.z) / (b.z - a->z);
    *a = b + (*a - b) * t;
    // Exactly on the plane, so rounding never puts the cut end behind the eye.
    a->z = kNearPlaneZ;
}

bool ClipTest(int p, int q, float* t0, float* t1) {
    if (p == 0) return q >= 0;  // parallel to the edge: inside or out altogether
    const float r = static_cast<float>(q) / static_cast<float>(p);
    if (p < 0) {
        if (r > *t1) return false;
        if (r > *t0) *t0 = r;
    } else {
        if (r < *t0) return false;
        if (r < *t1) *t1 = r;
    }
    return true;
}

bool ClipLineToRect(int* x0, int* y0, int* x1, int* y1, int left, int right, int top, int bottom) {
    const int dx = *x1 - *x0, dy = *y1 - *y0;
    float t0 = 0.0f, t1 = 1.0f;
    if (!ClipTest(-dx, *x0 - left, &t0, &t1) || !ClipTest(dx, right - *x0, &t0, &t1) ||
        !ClipTest(-dy, *y0 - top, &t0, &t1) || !ClipTest(dy, bottom - *y0, &t0, &t1))
        return false;
    const int ox = *x0, oy = *y0;
    if (t1 < 1.0f) {
        *x1 = ox + static_cast<int>(t1 * dx);
        *y1 = oy + static_cast<int>(t1 * dy);
    }
    if (t0 > 0.0f) {
        *x0 = ox + static_cast<int>(t0 * dx);
        *y0 = oy + static_cast<int>(t0 * dy);
    }
    return true;
}

bool ProjectViewLine(const ViewGeometry& view, Vec3* a, Vec3* b, int* x0, int* y0, int* x1, int* y1) {
    if (view.IsPerspective()) {
        if (a->z > kNearPlaneZ && b->z > kNearPlaneZ) return false;
        if (a->z > kNearPlaneZ) ClipToNearPlane(a, *b);
        // At most one end is in front by now, so the other is a valid anchor for the cut.
        if (b->z > kNearPlaneZ) ClipToNearPlane(b, *a);
    }
    if (!ProjectViewPoint(view, *a, x0, y0) || !ProjectViewPoint(view, *b, x1, y1)) return false;
    return ClipLineToRect(x0, y0, x1, y1, view.left, view.right, view.top, view.bottom);
}
