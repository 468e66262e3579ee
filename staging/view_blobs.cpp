/*
 * Carries world-space circles, points and lines through toView_ and view_ to pixel coordinates,
 * then hands them to the derived class's Plot and PixelLine; whatever fails to project is not
 * drawn.
 */
#include "staging/view_blobs.h"

#include <algorithm>
#include <cmath>

#include "foundation/views/view_lines.h"

void ViewBlobs::Circle(const Vec3& centre, float radius) {
    Vec3 q = centre;
    TransformPoint(toView_, &q);
    int x, y;
    // The centre decides for the whole circle.
    if (!ProjectViewPoint(view_, q, &x, &y)) return;
    float r = radius * view_.scale;
    // A centre at a depth of twice view_.perspective halves the radius.
    if (view_.IsPerspective()) r /= q.z / view_.perspective;
    const float pixels = r < 0 ? -r : r;
    if (pixels < 1) {
        Plot(x, y);
        return;
    }
    // Enough sides that no side is longer than about two pixels.
    const int sides = std::clamp(static_cast<int>(pixels * 3.2f), 8, 720);
    // The ring starts at angle 0; the last side, at a full turn, comes back here and closes it.
    int px = x + static_cast<int>(std::lround(pixels)), py = y;
    for (int i = 1; i <= sides; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(sides);
        const int nx = x + static_cast<int>(std::lround(pixels * std::cos(a)));
        const int ny = y - static_cast<int>(std::lround(pixels * std::sin(a)));
        PixelLine(px, py, nx, ny);
        px = nx;
        py = ny;
    }
}

void ViewBlobs::Point(const Vec3& at) {
    Vec3 q = at;
    TransformPoint(toView_, &q);
    int x, y;
    if (ProjectViewPoint(view_, q, &x, &y)) Plot(x, y);
}

void ViewBlobs::Line(const Vec3& from, const Vec3& to) {
    // Copies, because TransformPoint works in place and the arguments are const.
    Vec3 a = from, b = to;
    TransformPoint(toView_, &a);
    TransformPoint(toView_, &b);
    int x0, y0, x1, y1;
    if (ProjectViewLine(view_, &a, &b, &x0, &y0, &x1, &y1)) PixelLine(x0, y0, x1, y1);
}
