#include "foundation/views/frame_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/views/view_lines.h"

void PlotFrameLine(FrameBuffer* frame, const ViewGeometry& view, int x0, int y0, int x1, int y1, std::uint32_t colour,
                   int width) {
    // Lines far outside the view are cut to the view first, so the walk stays short.
    if (!ClipLineToRect(&x0, &y0, &x1, &y1, view.left, view.right, view.top, view.bottom)) return;
    // A wide line is the line again beside itself, across its steeper direction.
    const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
    const int first = -(width - 1) / 2, last = first + std::max(width, 1) - 1;
    WalkPixelLine(x0, y0, x1, y1, [&](int x, int y) {
        for (int k = first; k <= last; ++k) frame->SetFrameBufferPixel(steep ? x + k : x, steep ? y : y + k, colour);
    });
}

void PlotFrameBox(FrameBuffer* frame, int x, int y, std::uint32_t colour) {
    for (int i = -1; i <= 1; ++i) {
        frame->SetFrameBufferPixel(x + i, y - 1, colour);
        frame->SetFrameBufferPixel(x + i, y + 1, colour);
    }
    frame->SetFrameBufferPixel(x - 1, y, colour);
    frame->SetFrameBufferPixel(x + 1, y, colour);
}

void PlotFrameGrid(FrameBuffer* frame, const ViewGeometry& view, float spacing, std::uint32_t colour) {
    const float g = spacing;
    if (!(g * view.scale > 5.0f)) return;
    const float ys = view.scale * view.aspect;
    const long firstX = static_cast<long>(std::floor(((view.left - view.centerX) / view.scale - view.panX) / g));
    for (long k = firstX;; ++k) {
        const int x = view.centerX + static_cast<int>(std::trunc((k * g + view.panX) * view.scale));
        if (x > view.right) break;
        if (x >= view.left) PlotFrameLine(frame, view, x, view.top, x, view.bottom, colour);
    }
    const long firstY = static_cast<long>(std::floor(((view.centerY - view.bottom) / ys - view.panY) / g));
    for (long k = firstY;; ++k) {
        const int y = view.centerY - static_cast<int>(std::trunc((k * g + view.panY) * ys));
        if (y < view.top) break;
        if (y <= view.bottom) PlotFrameLine(frame, view, view.left, y, view.right, y, colour);
    }
}

void PlotFramePolyline(FrameBuffer* frame, const ViewGeometry& view, const Vec3* points, int count,
                       std::uint32_t colour) {
    if (count < 1) return;
    int px = 0, py = 0;
    bool havePrevious = ProjectViewPoint(view, points[0], &px, &py);
    for (int i = 1; i < count; ++i) {
        int x = 0, y = 0;
        const bool shown = ProjectViewPoint(view, points[i], &x, &y);
        if (shown && havePrevious) PlotFrameLine(frame, view, px, py, x, y, colour);
        px = x;
        py = y;
        havePrevious = shown;
    }
}

void PlotFrameViewLine(FrameBuffer* frame, const ViewGeometry& view, Vec3 a, Vec3 b, std::uint32_t colour, int width) {
    int x0, y0, x1, y1;
    if (ProjectViewLine(view, &a, &b, &x0, &y0, &x1, &y1)) PlotFrameLine(frame, view, x0, y0, x1, y1, colour, width);
}

void PlotFrameShape(FrameBuffer* frame, const ViewGeometry& view, int x, int y, const std::int8_t (*points)[2],
                    int count, std::uint32_t colour) {
    for (int i = 1; i < count; ++i)
        PlotFrameLine(frame, view, x + points[i - 1][0], y + points[i - 1][1], x + points[i][0], y + points[i][1],
                      colour);
}

bool DrawDirectionMarker(FrameBuffer* frame, const ViewGeometry& view, const Transform& viewTransform,
                         const Vec3& point, const Vec3& direction) {
    constexpr std::uint32_t kYellow = 0x00FFFF;
    Vec3 p = point;
    TransformPoint(viewTransform, &p);
    int x = 0, y = 0;
    if (!ProjectViewPoint(view, p, &x, &y)) return false;
    if (!(view.left < x - 3 && view.right > x + 3 && view.top < y - 3 && view.bottom > y + 3)) return false;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            if (dx * dx + dy * dy <= 9) frame->SetFrameBufferPixel(x + dx, y + dy, kYellow);
    Transform turn = viewTransform;
    turn.t = Vec3();
    Vec3 d = direction;
    TransformPoint(turn, &d);
    PlotFrameLine(frame, view, x, y, x + int(std::lround(d.x)), y - int(std::lround(d.y)), kYellow);
    return true;
}
