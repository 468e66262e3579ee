// Wire-frame lines of a view: two view-space points projected to window pixels, cut at the
// near plane of a perspective view and at the view rectangle (Liang-Barsky).
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/math/view_transform.h"

// Moves a along the line towards b onto the near plane z = -1.
void ClipToNearPlane(Vec3* a, const Vec3& b);

// One Liang-Barsky edge test with r = q / p; narrows [t0, t1] or fails.
bool ClipTest(int p, int q, float* t0, float* t1);

// Clips the pixel line (x0, y0)-(x1, y1) to the inclusive rectangle; false when nothing of
// it lies inside. Cut ends are truncated toward zero.
bool ClipLineToRect(int* x0, int* y0, int* x1, int* y1, int left, int right, int top, int bottom);

// The visible pixel line of the view-space line a-b: near-plane cut (which may move a or
// b), projection and rectangle clip. False when nothing is visible.
bool ProjectViewLine(const ViewGeometry& view, Vec3* a, Vec3* b, int* x0, int* y0, int* x1, int* y1);

// Hands plot(x, y) every pixel of the line (x0, y0)-(x1, y1), both ends included, in
// Bresenham's order from the first end. Clip the line first: the walk visits every pixel.
template <typename Plot>
void WalkPixelLine(int x0, int y0, int x1, int y1, Plot plot) {
    const int dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = -(y1 > y0 ? y1 - y0 : y0 - y1);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        plot(x0, y0);
        if (x0 == x1 && y0 == y1) return;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}
